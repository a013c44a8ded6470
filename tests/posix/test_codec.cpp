// GBK conversion with code-page-936 semantics.
#include <gtest/gtest.h>

#include "platform/posix/PosixTextCodec.h"

namespace {

// These bytes stand in the expected gbkToUtf8 output for each byte that cannot be decoded as GBK.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct CodecCase {
  const char* name;
  std::string gbk;
  std::string utf8;
};

// Each case is converted both ways, so both directions must give back exactly the other string.
// 0x80 alone is the euro sign, as in code page 936, and 0x81 0x40 is an extension-area pair. The
// embedded NUL is kept through the length-3 string, and empty input gives empty output.
TEST(PosixTextCodec, ConvertsBothWays) {
  platform::posix::PosixTextCodec codec;
  const CodecCase cases[] = {
      {"ASCII", "success:[id]1[/id]", "success:[id]1[/id]"},
      {"Chinese", "\xD6\xD0\xCE\xC4", "中文"},
      {"mixed",
       "a\xD6\xD0"
       "b\xCE\xC4"
       "c",
       "a中b文c"},
      {"code page 936 euro sign", "\x80", "€"},
      {"GBK extension character", "\x81\x40", "丂"},
      {"full-width punctuation", "\xA3\xA1", "！"},
      {"embedded NUL", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"empty", "", ""},
  };
  for (const CodecCase& c : cases) {
    EXPECT_EQ(codec.gbkToUtf8(c.gbk), c.utf8) << c.name;
    EXPECT_EQ(codec.utf8ToGbk(c.utf8), c.gbk) << c.name;
  }
}

// A lead byte that cannot be completed costs a single replacement. The byte after it, when it
// cannot end a pair (as '!' or '\r' here), is kept as itself rather than swallowed. Each 0xFF gets
// its own replacement.
TEST(PosixTextCodec, BadGbkBytesBecomeReplacementCharacters) {
  platform::posix::PosixTextCodec codec;
  const std::string r(kReplacement);
  const CodecCase cases[] = {
      {"byte that is never GBK",
       "a\xFF"
       "b",
       "a" + r + "b"},
      {"lead byte cut off at the end", "ab\x81", "ab" + r},
      {"lead byte before a byte that cannot end it", "\x81!", r + "!"},
      {"lead byte before a line end", "\xD6\r\n", r + "\r\n"},
      {"only bad bytes", "\xFF\xFF\xFF", r + r + r},
  };
  for (const CodecCase& c : cases) EXPECT_EQ(codec.gbkToUtf8(c.gbk), c.utf8) << c.name;
}

TEST(PosixTextCodec, CharactersGbkCannotCarryBecomeQuestionMarks) {
  platform::posix::PosixTextCodec codec;
  const CodecCase cases[] = {
      {"emoji", "a?b", "a😀b"},
      {"Thai", "??", "ไท"},
      {"broken UTF-8 lead byte at the end", "a?", "a\xC3"},
      {"lead byte before ASCII", "?A",
       "\xE4"
       "A"},
      {"stray continuation byte", "?x", "\x80x"},
  };
  for (const CodecCase& c : cases) EXPECT_EQ(codec.utf8ToGbk(c.utf8), c.gbk) << c.name;
}

TEST(PosixTextCodec, LongTextsLargerThanOneConversionStep) {
  platform::posix::PosixTextCodec codec;
  std::string utf8, gbk;
  // 20000 rounds make 80000 UTF-8 bytes (three for the character, one for 'a') and 60000 GBK
  // bytes.
  for (int k = 0; k < 20000; ++k) {
    utf8 += "中a";
    gbk +=
        "\xD6\xD0"
        "a";
  }
  // The bad byte is placed at the very end, so it must still be handled after all the good input
  // before it.
  utf8 += "\xFF";
  gbk += "?";
  EXPECT_EQ(codec.utf8ToGbk(utf8), gbk);
  // Going back, the GBK text has its trailing '?' swapped for 0xFF, and the expected UTF-8 text
  // ends in the replacement sequence instead of its own 0xFF.
  EXPECT_EQ(codec.gbkToUtf8(gbk.substr(0, gbk.size() - 1) + "\xFF"),
            utf8.substr(0, utf8.size() - 1) + std::string(kReplacement));
}

}  // namespace
