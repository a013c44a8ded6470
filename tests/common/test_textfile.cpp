// Reading text files: GBK, CR and CR LF line ends, pending events after each line.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "common/cy.h"

namespace {

using test_support::InstalledServices;

// bytes is written to the file raw; expected is the UTF-8 text read back; lines is how often
// pending events must have run.
struct FileCase {
  const char* name;
  std::string bytes;
  std::string expected;
  int lines;
};

// Per the cases, CR LF or a lone CR ends a line and a lone LF stays inside it. Lines are joined
// with CR LF, with none after the last line, so "a\r\n\r\n" reads as "a" and an empty line. GBK is
// decoded, and an undecodable byte becomes U+FFFD.
TEST(ReadTextFile, JoinsLinesWithCrLfAndNoneAtTheEnd) {
  const FileCase cases[] = {
      {"CR LF after each line", "a\r\nb\r\n", "a\r\nb", 2},
      {"empty last line", "a\r\n\r\n", "a\r\n", 2},
      {"CR alone ends a line", "a\rb", "a\r\nb", 2},
      {"lone LF stays in the line", "a\nb", "a\nb", 1},
      {"LF before CR LF", "a\n\r\nb", "a\n\r\nb", 2},
      {"only a line end", "\r\n", "", 1},
      {"two empty lines", "\r\n\r\n", "\r\n", 2},
      {"no final line end", "a\r\nb\r\nc", "a\r\nb\r\nc", 3},
      {"empty file", "", "", 0},
      {"GBK text", "\xD6\xD0\xCE\xC4\r\n<b>\xD6\xD0</b>", "中文\r\n<b>中</b>", 2},
      {"bytes that are not GBK", "a\xFF\r\nb", "a\xEF\xBF\xBD\r\nb", 2},
  };
  for (const FileCase& c : cases) {
    // Fresh services per case, so pendingEventRuns counts only this file's lines, e.g. "\r\n"
    // gives 1.
    InstalledServices s;
    const auto file = s.temp / "fragment.txt";
    test_support::writeBytes(file, c.bytes);
    EXPECT_EQ(cy::readTextFile(file.string()), c.expected) << c.name;
    EXPECT_EQ(s.ui.pendingEventRuns, c.lines) << c.name;
  }
}

TEST(ReadTextFile, MissingOrUnreadableFileGivesEmptyText) {
  InstalledServices s;
  EXPECT_EQ(cy::readTextFile((s.temp / "missing.txt").string()), "");
  // Reading a folder fails like a missing file: empty text and no pending-event run.
  EXPECT_EQ(cy::readTextFile(s.temp.path().string()), "");  // a folder
  EXPECT_EQ(s.ui.pendingEventRuns, 0);
}

}  // namespace
