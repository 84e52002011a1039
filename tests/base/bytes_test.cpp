#include "base/bytes.h"

#include <gtest/gtest.h>


#include "base/text.h"

namespace vorlane::base {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Bytes, WritesLittleEndianAndCrLfLines) {
  ByteWriter w;
  w.int32(-1);
  w.int32(32);
  w.float32(1.0f);
  w.byte(0x1FF);
  w.line("ab");
  const std::vector<std::uint8_t> expected = {0xFF, 0xFF, 0xFF, 0xFF, 0x20, 0, 0, 0, 0, 0, 0x80, 0x3F, 0xFF, 'a', 'b', 0x0D, 0x0A};
  EXPECT_EQ(w.data(), expected);
}

TEST(Bytes, LatinOneLinesAreOneBytePerCharacter) {
  ByteWriter w;
  w.line("\xC3\xA9 \xC3\xBF");  // U+00E9, U+00FF
  EXPECT_EQ(w.data(), (std::vector<std::uint8_t>{0xE9, ' ', 0xFF, 0x0D, 0x0A}));
  auto data = bytesOf(std::string("\xE9x\r\n", 4));
  ByteReader r(data);
  EXPECT_EQ(r.line(), "\xC3\xA9x");
}

TEST(Bytes, LineEndsAtLineFeedNulOrEndAndDropsEveryCarriageReturn) {
  auto data = bytesOf(std::string("a\rb\nc\0d\r", 8));
  ByteReader r(data);
  EXPECT_EQ(r.line(), "ab");
  EXPECT_EQ(r.line(), "c");
  EXPECT_EQ(r.line(), "d");
  EXPECT_TRUE(r.atEnd());
  EXPECT_EQ(r.line(), "");  // the end simply ends a line
}

// Every text comes back as it was. Latin-1 texts keep one byte per character; any other is
// marked (EF BB BF, then UTF-8 with NUL, LF and CR as C0 80, C0 8A, C0 8D), and so is a
// Latin-1 text that begins as a marked line does.
TEST(Bytes, EveryTextReadsBackAsItWasWritten) {
  struct Case {
    std::string text;
    std::string bytes;  // of the line, before CR LF
  };
  const std::string mark = "\xEF\xBB\xBF";
  const Case cases[] = {
      {"", ""},
      {"C:/maps/grass.png 3", "C:/maps/grass.png 3"},
      {"caf\xC3\xA9 \xC3\xBF", "caf\xE9 \xFF"},
      {"\xC3\xAF\xC2\xBB", "\xEF\xBB"},  // "ï»": only the start of the mark
      {"x\xC3\xAF\xC2\xBB\xC2\xBF", "x\xEF\xBB\xBF"},  // the mark's characters, not at the start
      {"caf\xC3\xA9 \xE2\x82\xAC", mark + "caf\xC3\xA9 \xE2\x82\xAC"},  // "café €"
      {"\xE5\x9C\xB0\xE5\x9B\xBE/grass.png", mark + "\xE5\x9C\xB0\xE5\x9B\xBE/grass.png"},
      {"x\xE4\xB8\x8A", mark + "x\xE4\xB8\x8A"},  // its low byte would be LF
      {"\xF0\x9F\x98\x80", mark + "\xF0\x9F\x98\x80"},
      {"a\nb", mark + "a\xC0\x8A" "b"},
      {"a\rb", mark + "a\xC0\x8D" "b"},
      {std::string("a\0b", 3), mark + "a\xC0\x80" "b"},
      // Texts that look like a marked line are marked themselves.
      {"\xC3\xAF\xC2\xBB\xC2\xBF", mark + "\xC3\xAF\xC2\xBB\xC2\xBF"},
      {"\xC3\xAF\xC2\xBB\xC2\xBF" "abc", mark + "\xC3\xAF\xC2\xBB\xC2\xBF" "abc"},
      {"\xC3\xAF\xC2\xBB\xC2\xBF\n", mark + "\xC3\xAF\xC2\xBB\xC2\xBF\xC0\x8A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isMarkedText(c.text), c.bytes.starts_with(mark));
    ByteWriter w;
    w.line(c.text);
    w.line("next");
    EXPECT_EQ(std::string(w.data().begin(), w.data().end()), c.bytes + "\r\nnext\r\n");
    ByteReader r(w.data());
    EXPECT_EQ(r.line(), c.text);
    EXPECT_EQ(r.line(), "next");
  }
}

// A line that begins with the mark but was not written so (a peer's 8-bit text) is read as
// Latin-1, byte for byte.
TEST(Bytes, AMarkedLineThatDoesNotDecodeIsLatinOne) {
  for (std::string raw : {std::string("\xEF\xBB\xBF\xE9t\xE9"), std::string("\xEF\xBB\xBF\xC0\x81"),
                          std::string("\xEF\xBB\xBF\xC1\xA9")}) {
    SCOPED_TRACE(raw);
    EXPECT_EQ(fromFileLine(raw), fromFileBytes(raw));
  }
}

TEST(Bytes, ReadingPastTheEndIsAStreamError) {
  auto data = bytesOf("abc");
  ByteReader r(data);
  EXPECT_THROW(r.int32(), StreamError);
  EXPECT_EQ(r.byte(), 'a');
  EXPECT_THROW(r.require(3), StreamError);
  try {
    r.float32();
    FAIL();
  } catch (const StreamError& e) {
    EXPECT_STREQ(e.what(), "Error reading from stream");
  }
}

}  // namespace
}  // namespace vorlane::base
