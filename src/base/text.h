#pragma once
// Editor strings are UTF-8; a file line keeps Latin-1 text one byte per character.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlane::base {

// A file line holds Latin-1 text one byte per character, so that files stay readable by
// every 8-bit reader. Any other text (a character above 255, a NUL, LF or CR, which a line
// ends at or drops, or a text that begins as a marked line does) is written as a marked
// line: the bytes EF BB BF (the UTF-8 signature, "ï»¿" to an 8-bit reader), then the text
// in UTF-8 with NUL, LF and CR as the overlong pairs C0 80, C0 8A and C0 8D, which leave no
// byte a line ends at. Each text has one form, and a reader tells the two apart by the
// first three bytes, so every text comes back as it was.
inline constexpr std::string_view kMarkedLine = "\xEF\xBB\xBF";

// The line's bytes for a text (without the line end).
std::string toFileLine(std::string_view utf8);
// The text of a line's bytes: a marked line that decodes as toFileLine writes is its UTF-8
// text; any other line is Latin-1, each byte the character with that code.
std::string fromFileLine(std::string_view bytes);
// True when toFileLine marks the text: an 8-bit reader would see other characters.
bool isMarkedText(std::string_view utf8);

// Each byte as the character with that code (ISO 8859-1), in UTF-8.
std::string fromFileBytes(std::string_view bytes);

// An error box's text: the message as the user knows it, and below it the file concerned
// and what was wrong with it.
std::string withFileDetail(std::string_view message, std::string_view file, std::string_view reason);

// One character as UTF-8.
std::string toUtf8(std::uint32_t codePoint);

// Letters A to Z turned into a to z, nothing else.
std::string asciiLower(std::string_view text);

}  // namespace vorlane::base
