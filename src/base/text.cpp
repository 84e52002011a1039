#include "base/text.h"

#include <cstdint>
#include <optional>

namespace vorlane::base {

namespace {

// Decodes one UTF-8 sequence at s[i]; on malformed input takes the single byte as is.
std::uint32_t nextCodePoint(std::string_view s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  int extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : 0;
  if (extra == 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
    ++i;
    return b;
  }
  std::uint32_t cp = b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return b;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i += static_cast<std::size_t>(extra) + 1;
  return cp;
}

void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

namespace {

bool endsLine(std::uint32_t cp) { return cp == 0x00 || cp == 0x0A || cp == 0x0D; }

// The marked form's body: UTF-8, with the characters a line ends at or drops as overlong pairs.
std::string markedBody(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 8);
  std::size_t i = 0;
  while (i < utf8.size()) {
    const std::uint32_t cp = nextCodePoint(utf8, i);
    if (endsLine(cp)) {
      out += '\xC0';
      out += static_cast<char>(0x80 | cp);
    } else {
      appendUtf8(out, cp);
    }
  }
  return out;
}

// Reads markedBody back; nullopt for bytes markedBody would not have written.
std::optional<std::string> fromMarkedBody(std::string_view body) {
  std::string text;
  text.reserve(body.size());
  std::size_t i = 0;
  while (i < body.size()) {
    if (body[i] == '\xC0' && i + 1 < body.size()) {
      const auto cp = static_cast<unsigned char>(body[i + 1]) & 0x7Fu;
      if ((static_cast<unsigned char>(body[i + 1]) & 0xC0) == 0x80 && endsLine(cp)) {
        text += static_cast<char>(cp);
        i += 2;
        continue;
      }
    }
    appendUtf8(text, nextCodePoint(body, i));
  }
  // Malformed or overlong bytes decode to a text that writes back otherwise.
  if (markedBody(text) != body) return std::nullopt;
  return text;
}

}  // namespace

bool isMarkedText(std::string_view utf8) {
  std::size_t i = 0;
  std::string head;
  while (i < utf8.size()) {
    const std::uint32_t cp = nextCodePoint(utf8, i);
    if (cp > 0xFF || endsLine(cp)) return true;
    if (head.size() < kMarkedLine.size()) head += static_cast<char>(cp);
  }
  return head == kMarkedLine;
}

std::string toFileLine(std::string_view utf8) {
  if (isMarkedText(utf8)) return std::string(kMarkedLine) + markedBody(utf8);
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) out += static_cast<char>(nextCodePoint(utf8, i));
  return out;
}

std::string fromFileLine(std::string_view bytes) {
  if (bytes.starts_with(kMarkedLine)) {
    if (auto text = fromMarkedBody(bytes.substr(kMarkedLine.size()))) return std::move(*text);
  }
  return fromFileBytes(bytes);
}

std::string fromFileBytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) appendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

std::string withFileDetail(std::string_view message, std::string_view file, std::string_view reason) {
  std::string out(message);
  out += '\n';
  out += file;
  out += ": ";
  out += reason;
  return out;
}

std::string toUtf8(std::uint32_t codePoint) {
  std::string out;
  appendUtf8(out, codePoint);
  return out;
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace vorlane::base
