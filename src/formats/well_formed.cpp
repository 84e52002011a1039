#include "formats/well_formed.h"

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "base/text.h"
#include "formats/tiled_read.h"

namespace vorlane::formats::tiled {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

[[noreturn]] void refuseAt(std::string_view text, std::size_t at, const std::string& what, const std::string& problem) {
  refuse("broken " + what + " at " + textPlace(text, at) + ": " + problem);
}

// The length of the UTF-8 sequence at `at`, or 0 when it is not one (overlong forms,
// surrogates and code points past U+10FFFF included).
std::size_t utf8Length(std::string_view s, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[at + k]); };
  const unsigned char b = byte(0);
  if (b < 0x80) return 1;
  std::size_t n = 0;
  std::uint32_t low = 0, code = 0;
  if ((b & 0xE0) == 0xC0) n = 2, low = 0x80, code = b & 0x1Fu;
  else if ((b & 0xF0) == 0xE0) n = 3, low = 0x800, code = b & 0x0Fu;
  else if ((b & 0xF8) == 0xF0) n = 4, low = 0x10000, code = b & 0x07u;
  else return 0;
  if (at + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(k) & 0x3Fu);
  }
  if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool nameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

// The XML declaration at the start of `text` (after any byte order mark): version first,
// then encoding and standalone, each at most once and in that order. Returns the encoding
// it names ("" for none); `end` is set past it.
std::string readDeclaration(std::string_view text, std::size_t start, std::size_t& end, const std::string& what) {
  std::size_t i = start + 5;
  const char* order[] = {"version", "encoding", "standalone"};
  std::size_t next = 0;
  std::string encoding;
  bool versioned = false;
  auto bad = [&](const std::string& problem) { refuseAt(text, i, what, "the XML declaration " + problem); };
  for (;;) {
    const std::size_t before = i;
    while (i < text.size() && space(text[i])) ++i;
    if (text.substr(i, 2) == "?>") break;
    if (i == before) bad("is not written as XML writes it");
    std::size_t nameEnd = i;
    while (nameEnd < text.size() && nameChar(text[nameEnd])) ++nameEnd;
    const std::string_view name = text.substr(i, nameEnd - i);
    while (next < 3 && name != order[next]) ++next;
    if (next == 3) bad("holds '" + std::string(name) + "' where only version, encoding and standalone go, in that order");
    i = nameEnd;
    while (i < text.size() && space(text[i])) ++i;
    if (i >= text.size() || text[i] != '=') bad("is not written as XML writes it");
    ++i;
    while (i < text.size() && space(text[i])) ++i;
    if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) bad("is not written as XML writes it");
    const std::size_t close = text.find(text[i], i + 1);
    if (close == std::string_view::npos) bad("is not closed");
    const std::string_view value = text.substr(i + 1, close - i - 1);
    const bool fine = next == 0   ? value.size() >= 3 && value.substr(0, 2) == "1." &&
                                      value.find_first_not_of("0123456789", 2) == std::string_view::npos
                      : next == 1 ? !value.empty() && std::isalpha(static_cast<unsigned char>(value[0])) &&
                                      std::all_of(value.begin(), value.end(), nameChar)
                                  : value == "yes" || value == "no";
    if (!fine) bad("gives " + std::string(name) + " the value '" + std::string(value) + "'");
    if (next == 0) versioned = true;
    if (next == 1) encoding = value;
    i = close + 1;
    ++next;
  }
  if (!versioned) bad("has no version first");
  end = i + 2;
  return encoding;
}

// Whether `encoding` (as a declaration names it) describes UTF-8 text.
bool encodingMatches(const std::string& encoding, bool ascii) {
  const std::string name = base::asciiLower(encoding);
  if (name.empty() || name == "utf-8" || name == "utf8") return true;
  // Text of plain ASCII reads the same in the encodings a declaration might name for it.
  return ascii && name.rfind("utf-16", 0) != 0 && name.rfind("utf-32", 0) != 0 && name.rfind("ucs", 0) != 0;
}

// The reference at `at` ('&'): XML's five names, or a character XML allows by number.
bool knownReference(std::string_view text, std::size_t at) {
  const std::size_t semicolon = text.find(';', at);
  if (semicolon == std::string_view::npos || semicolon - at > 12) return false;
  const std::string_view name = text.substr(at + 1, semicolon - at - 1);
  if (name == "lt" || name == "gt" || name == "amp" || name == "quot" || name == "apos") return true;
  if (name.size() < 2 || name[0] != '#') return false;
  const bool hex = name[1] == 'x';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty() || digits.size() > 8) return false;
  std::uint32_t code = 0;
  for (char c : digits) {
    const int d = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10 : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return false;
    code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
  }
  // Control characters pass here: the reader names them once decoded.
  return (code >= 0x1 && code < 0x20) || (code >= 0x20 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD) ||
         (code >= 0x10000 && code <= 0x10FFFF);
}

void checkReference(std::string_view text, std::size_t at, const std::string& kind) {
  if (knownReference(text, at)) return;
  const std::size_t end = text.find_first_of("; \t\r\n<\"'", at + 1);
  const std::size_t shown = std::min<std::size_t>(end == std::string_view::npos ? text.size() - at : end - at + 1, 16);
  refuseAt(text, at, kind, "the reference " + std::string(text.substr(at, shown)) +
                               " is not one XML defines (only &lt; &gt; &amp; &quot; &apos; and character numbers are read)");
}

// Past the markup that starts at `at` and ends with `close`; the end of the text when it
// does not (pugixml then says what is wrong).
std::size_t past(std::string_view text, std::size_t at, std::string_view close) {
  const std::size_t end = text.find(close, at);
  return end == std::string_view::npos ? text.size() : end + close.size();
}

// Past a tag starting at `at`: its '>' outside quoted values.
std::size_t pastTag(std::string_view text, std::size_t at, bool& selfClosing) {
  char quote = 0;
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      selfClosing = text[i - 1] == '/';
      return i + 1;
    }
  }
  selfClosing = false;
  return text.size();
}

}  // namespace

std::string_view asUtf8(std::string_view bytes, std::string& storage, TextEncoding& found) {
  found = TextEncoding::utf8;
  std::size_t start = 0;
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') found = TextEncoding::utf16le, start = 2;
  else if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') found = TextEncoding::utf16be, start = 2;
  else if (bytes.size() >= 2 && bytes[0] == '<' && bytes[1] == '\0') found = TextEncoding::utf16le;
  else if (bytes.size() >= 2 && bytes[0] == '\0' && bytes[1] == '<') found = TextEncoding::utf16be;
  if (found == TextEncoding::utf8) return bytes;
  const bool big = found == TextEncoding::utf16be;
  auto unit = [&](std::size_t i) {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<std::uint32_t>(big ? (a << 8) | b : (b << 8) | a);
  };
  storage.clear();
  storage.reserve(bytes.size());
  for (std::size_t i = start; i < bytes.size(); i += 2) {
    if (i + 1 >= bytes.size()) refuse("the UTF-16 text breaks off in the middle of a character (byte " + std::to_string(i) + ")");
    std::uint32_t code = unit(i);
    if (code >= 0xD800 && code <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      refuse("the UTF-16 text holds half a character at byte " + std::to_string(i));
    }
    if (code < 0x80) {
      storage += static_cast<char>(code);
    } else if (code < 0x800) {
      storage += static_cast<char>(0xC0 | (code >> 6));
      storage += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      storage += static_cast<char>(0xE0 | (code >> 12));
      storage += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      storage += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      storage += static_cast<char>(0xF0 | (code >> 18));
      storage += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      storage += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      storage += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  // The text is UTF-8 now, and its declaration says so.
  if (storage.rfind("<?xml", 0) == 0) {
    const std::size_t end = storage.find("?>");
    const std::size_t name = storage.substr(0, end).find("encoding");
    const std::size_t open = name == std::string::npos ? name : storage.find_first_of("\"'", name);
    const std::size_t close = open == std::string::npos ? open : storage.find(storage[open], open + 1);
    if (close != std::string::npos && close < end) {
      const std::string declared = base::asciiLower(storage.substr(open + 1, close - open - 1));
      if (declared.rfind("utf-16", 0) != 0 && declared != "utf16")
        refuse("the text is UTF-16, but its XML declaration names the encoding " + storage.substr(open + 1, close - open - 1));
      storage.replace(open + 1, close - open - 1, "UTF-8");
    }
  }
  return storage;
}

void checkXml(std::string_view text, const std::string& what) {
  const std::string kind = "XML in the " + what;
  bool ascii = true;
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    ascii = false;
    const std::size_t n = utf8Length(text, i);
    if (n == 0) refuseAt(text, i, kind, "the bytes are not UTF-8 text");
    i += n;
  }
  std::size_t i = text.substr(0, 3) == kUtf8Mark ? 3 : 0;
  if (text.substr(i, 5) == "<?xml" && i + 5 < text.size() && (space(text[i + 5]) || text[i + 5] == '?')) {
    const std::size_t at = i;
    const std::string declared = readDeclaration(text, at, i, kind);
    if (!encodingMatches(declared, ascii))
      refuseAt(text, at, kind, "the XML declaration names the encoding " + declared + ", but the text is UTF-8");
  }
  std::size_t depth = 0, doctypes = 0;
  bool rootSeen = false;
  std::string root;
  while (i < text.size()) {
    const std::size_t at = text.find_first_of("<&", i);
    const std::size_t textEnd = at == std::string_view::npos ? text.size() : at;
    if (depth == 0)
      for (std::size_t k = i; k < textEnd; ++k)
        if (!space(text[k]))
          refuseAt(text, k, kind, rootSeen ? "there is text after the end of <" + root + ">" : "there is text before the first element");
    if (at == std::string_view::npos) break;
    if (text[at] == '&') {
      checkReference(text, at, kind);
      i = at + 1;
      continue;
    }
    const std::string_view rest = text.substr(at);
    bool selfClosing = false;
    if (rest.substr(0, 4) == "<!--") {
      i = past(text, at + 4, "-->");
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      i = past(text, at + 9, "]]>");
    } else if (rest.substr(0, 2) == "<?") {
      std::size_t end = at + 2;
      while (end < text.size() && nameChar(text[end])) ++end;
      if (base::asciiLower(text.substr(at + 2, end - at - 2)) == "xml")
        refuseAt(text, at, kind, "an XML declaration stands elsewhere than at the start");
      i = past(text, at + 2, "?>");
    } else if (rest.substr(0, 9) == "<!DOCTYPE") {
      if (++doctypes > 1) refuseAt(text, at, kind, "there is a second DOCTYPE");
      if (rootSeen) refuseAt(text, at, kind, "the DOCTYPE stands after the first element");
      const std::size_t subset = text.find_first_of("[>", at);
      i = subset != std::string_view::npos && text[subset] == '[' ? past(text, past(text, subset, "]"), ">") : past(text, at, ">");
    } else if (rest.substr(0, 2) == "</") {
      i = pastTag(text, at, selfClosing);
      if (depth > 0) --depth;
    } else {
      if (depth == 0 && rootSeen) refuseAt(text, at, kind, "there is an element after the end of <" + root + ">");
      if (depth == 0) {
        std::size_t end = at + 1;
        while (end < text.size() && !space(text[end]) && text[end] != '>' && text[end] != '/') ++end;
        root = text.substr(at + 1, end - at - 1);
      }
      rootSeen = true;
      i = pastTag(text, at, selfClosing);
      // References in attribute values.
      for (std::size_t amp = text.find('&', at); amp < i; amp = text.find('&', amp + 1)) checkReference(text, amp, kind);
      if (!selfClosing && ++depth > kMaxNesting)
        refuseAt(text, at, kind, "elements are nested more than " + std::to_string(kMaxNesting) + " deep");
    }
  }
}

void checkJsonNesting(std::string_view text, const std::string& what) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxNesting)
        refuseAt(text, i, "JSON in the " + what, "lists and objects are nested more than " + std::to_string(kMaxNesting) + " deep");
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
}

std::string unreadableMap(std::string_view text, bool xml) {
  try {
    if (xml) {
      checkXml(text, "lit map");
      pugi::xml_document doc;
      if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8)) return "broken XML";
    } else {
      checkJsonNesting(text, "lit map");
      if (!nlohmann::json::accept(text)) return "broken JSON";
    }
  } catch (const Refusal& e) {
    return e.what();
  }
  return "";
}

}  // namespace vorlane::formats::tiled
