#pragma once
// What the XML and JSON libraries let through but other readers of these files refuse: text
// that is not UTF-8, a second root, entities nobody declared, nesting deep enough to end a
// reader that recurses. Checked before a file is read and before a map is written, so that
// nothing goes in that no other reader accepts and nothing comes out that way either.
#include <cstddef>
#include <string>
#include <string_view>

namespace vorlane::formats::tiled {

// Elements or JSON values inside one another: deeper is refused. Tiled's own files stay far
// below (groups nest at most 64 deep); the writers walk the tree by recursion.
inline constexpr std::size_t kMaxNesting = 512;

enum class TextEncoding { utf8, utf16le, utf16be };

// The text of an XML file as UTF-8: UTF-16 (by its byte order mark, or by its first '<') is
// converted into `storage`, its declaration then naming UTF-8; anything else is taken as it
// is. `found` receives which it was. Throws Refusal when UTF-16 text is cut, pairs its
// surrogates wrongly, or declares another encoding.
std::string_view asUtf8(std::string_view bytes, std::string& storage, TextEncoding& found);

// Throws Refusal naming `what` and the place (line and column) of the first fault: bytes
// that are not UTF-8, an XML declaration out of place or not written as XML writes it, an
// encoding it names that the text is not in, a second DOCTYPE, an entity reference other
// than XML's five and character references, elements or text after the root element, or
// elements nested deeper than kMaxNesting. The rest is pugixml's to find.
void checkXml(std::string_view text, const std::string& what);

// Throws Refusal naming `what` and the place when arrays and objects nest deeper than
// kMaxNesting; nlohmann checks the rest.
void checkJsonNesting(std::string_view text, const std::string& what);

// Why a map about to be written would not read back as XML (or JSON): "" when it would.
std::string unreadableMap(std::string_view text, bool xml);

}  // namespace vorlane::formats::tiled
