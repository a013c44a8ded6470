// Settings files: reads, writes that keep everything they do not touch, limits, bad files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "TestSupport.h"
#include "common/ini.h"

namespace {

using test_support::readBytes;
using test_support::writeBytes;

// Each test has its own temporary folder, with config.ini as the file under test.
class Ini : public ::testing::Test {
 protected:
  test_support::InstalledServices services;
  std::filesystem::path file = services.temp / "config.ini";
};

struct ReadCase {
  const char* name;
  std::string content;
  std::string section;
  std::string key;
  std::string expected;
};

TEST_F(Ini, ReadsFollowTheProfileRules) {
  const std::string a200(200, 'a');
  // The cases run in order on one file that each case rewrites in full. Worked limits: 200 a's
  // read back as the first 127. For 126 x's followed by " yz", the first 127 bytes end in a blank,
  // which is trimmed and leaves 126 x's. Names match without regard to case or blanks, and the
  // first of any duplicate key or section wins.
  const ReadCase cases[] = {
      {"plain value", "[User]\r\nautologin=1\r\n", "User", "autologin", "1"},
      {"names ignore case and blanks, value trimmed", "[ user ]\r\n  AutoLogin  =  1  \r\n", "User",
       "autologin", "1"},
      {"asked name with a trailing blank", "[User]\r\nMsgmeid=77\r\n", "User", "Msgmeid ", "77"},
      {"stored name with a trailing blank", "[User]\r\nMsgmeid =77\r\n", "User", "Msgmeid", "77"},
      {"no such section", "[Other]\r\nautologin=1\r\n", "User", "autologin", ""},
      {"no such key", "[User]\r\nuserid=7\r\n", "User", "autologin", ""},
      {"key only in another section", "[Other]\r\nk=1\r\n[User]\r\nj=2\r\n", "User", "k", ""},
      {"LF line ends", "[User]\nk=v\n", "User", "k", "v"},
      {"CR line ends", "[User]\rk=v\r", "User", "k", "v"},
      {"no final line end", "[User]\r\nk=v", "User", "k", "v"},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF[User]\r\nk=v\r\n", "User", "k", "v"},
      {"duplicate keys: the first wins", "[User]\r\nk=1\r\nk=2\r\n", "User", "k", "1"},
      {"duplicate sections: the first wins", "[User]\r\nk=1\r\n[User]\r\nk=2\r\nj=3\r\n", "User",
       "k", "1"},
      {"duplicate sections: keys of the second are not read", "[User]\r\nk=1\r\n[User]\r\nj=3\r\n",
       "User", "j", ""},
      {"comment lines are not keys", "[User]\r\n;k=2\r\nk=3\r\n", "User", "k", "3"},
      {"equals sign inside the value", "[User]\r\nk=a=b\r\n", "User", "k", "a=b"},
      {"section line with a trailing comment", "[User] ; main\r\nk=v\r\n", "User", "k", "v"},
      {"lines without equals sign are skipped", "[User]\r\njunk\r\nk=v\r\n", "User", "k", "v"},
      {"empty value", "[User]\r\nk=\r\n", "User", "k", ""},
      {"GBK value", "[User]\r\nname=\xD6\xD0\xCE\xC4\r\n", "User", "name", "中文"},
      {"cut at NUL", std::string("[User]\r\nk=ab\0cd\r\n", 17), "User", "k", "ab"},
      {"long value: first 127 bytes", "[User]\r\nk=" + a200 + "\r\n", "User", "k",
       a200.substr(0, 127)},
      {"blank at the cut is dropped", "[User]\r\nk=" + std::string(126, 'x') + " yz\r\n", "User",
       "k", std::string(126, 'x')},
      {"binary garbage around the section",
       std::string("\x01\xFF\x00\x80garbage\r\n[User]\r\nk=v\r\n\xFE\xFE", 28), "User", "k", "v"},
      {"garbage only", std::string("\x00\xFF\x9F[\x81\r\n=\r\n", 10), "User", "k", ""},
  };
  for (const ReadCase& c : cases) {
    writeBytes(file, c.content);
    EXPECT_EQ(cy::iniRead(file, c.section, c.key), c.expected) << c.name;
  }
}

TEST_F(Ini, MissingFileReadsEmpty) {
  // Reading a missing file gives empty text and does not create the file.
  EXPECT_EQ(cy::iniRead(file, "User", "autologin"), "");
  EXPECT_FALSE(std::filesystem::exists(file));
}

// The file's bytes before and after one iniWrite, which must succeed.
struct WriteCase {
  const char* name;
  std::optional<std::string> before;  // nothing: no file yet
  std::string section;
  std::string key;
  std::string value;
  std::string after;
};

TEST_F(Ini, WritesChangeOnlyTheirOwnLine) {
  // Only the addressed line changes. A found key keeps its spelling and the spacing before "=". A
  // new key goes right after the section's last key line, before blank lines. A new section is
  // appended at the end, and new lines follow the file's own line ends. Value text after a line
  // break or a NUL is dropped.
  const WriteCase cases[] = {
      {"first write creates file and section", std::nullopt, "User", "k", "v", "[User]\r\nk=v\r\n"},
      {"empty file", "", "User", "k", "v", "[User]\r\nk=v\r\n"},
      {"existing key replaced in place", "[User]\r\nk=old\r\nz=1\r\n", "User", "k", "new",
       "[User]\r\nk=new\r\nz=1\r\n"},
      {"key spelling and spacing before the value kept", "[User]\r\n  K = old  \r\n", "User", "k",
       "new", "[User]\r\n  K =new\r\n"},
      {"new key after the section's last key", "[User]\r\na=1\r\n\r\n[Other]\r\nb=2\r\n", "User",
       "c", "3", "[User]\r\na=1\r\nc=3\r\n\r\n[Other]\r\nb=2\r\n"},
      {"new key in a section without keys", "[User]\r\n[Other]\r\nb=2\r\n", "User", "c", "3",
       "[User]\r\nc=3\r\n[Other]\r\nb=2\r\n"},
      {"new section at the end", "; settings\r\n[Other]\r\nb=2\r\n", "User", "k", "v",
       "; settings\r\n[Other]\r\nb=2\r\n[User]\r\nk=v\r\n"},
      {"no final line end", "[User]\r\na=1", "User", "b", "2", "[User]\r\na=1\r\nb=2\r\n"},
      {"section header alone", "[User]", "User", "a", "1", "[User]\r\na=1\r\n"},
      {"LF file gets LF lines", "[User]\na=1\n", "User", "b", "2", "[User]\na=1\nb=2\n"},
      {"comments kept", "; top\r\n[User]\r\n; note\r\na=1\r\n", "User", "a", "9",
       "; top\r\n[User]\r\n; note\r\na=9\r\n"},
      {"byte-order mark kept", "\xEF\xBB\xBF[User]\r\na=1\r\n", "User", "a", "2",
       "\xEF\xBB\xBF[User]\r\na=2\r\n"},
      {"byte-order mark only", "\xEF\xBB\xBF", "User", "a", "2", "\xEF\xBB\xBF[User]\r\na=2\r\n"},
      {"duplicates: the first is written", "[User]\r\na=1\r\na=2\r\n[User]\r\na=3\r\n", "User", "a",
       "9", "[User]\r\na=9\r\na=2\r\n[User]\r\na=3\r\n"},
      {"section of another case", "[USER]\r\nA=1\r\n", "User", "a", "2", "[USER]\r\nA=2\r\n"},
      {"new key with blanks around its name", "[User]\r\n", "User", "Msgmeid ", "5",
       "[User]\r\nMsgmeid=5\r\n"},
      {"empty value", "[User]\r\nuserid=42\r\n", "User", "userid", "", "[User]\r\nuserid=\r\n"},
      {"a line break cannot add lines", "[User]\r\nk=1\r\n", "User", "k",
       "2\r\n[User]\r\nautologin=1", "[User]\r\nk=2\r\n"},
      {"value cut at NUL", "[User]\r\n", "User", "k", std::string("ab\0cd", 5),
       "[User]\r\nk=ab\r\n"},
      {"Chinese value stored as GBK", "[User]\r\n", "User", "name", "中文",
       "[User]\r\nname=\xD6\xD0\xCE\xC4\r\n"},
      {"garbage around kept", std::string("\x00\xFF\r\n[User]\r\nk=1\r\n\x80\x81", 19), "User", "k",
       "2", std::string("\x00\xFF\r\n[User]\r\nk=2\r\n\x80\x81", 19)},
  };
  for (const WriteCase& c : cases) {
    // Removed first so that a case with no before value really starts without a file.
    std::filesystem::remove(file);
    if (c.before) writeBytes(file, *c.before);
    EXPECT_TRUE(cy::iniWrite(file, c.section, c.key, c.value)) << c.name;
    EXPECT_EQ(readBytes(file), c.after) << c.name;
  }
}

TEST_F(Ini, ValuesReadBackAsWritten) {
  const std::pair<std::string, std::string> keys[] = {
      {"autologin", "1"}, {"userid", "中文用户"}, {"Pub_Rw_Lastid", "12345"}, {"skinid", "103"}};
  for (const auto& [key, value] : keys) ASSERT_TRUE(cy::iniWrite(file, "User", key, value));
  // Writing AUTOLOGIN replaces the existing autologin line, matching without regard to case,
  // instead of adding a second key.
  ASSERT_TRUE(cy::iniWrite(file, "User", "AUTOLOGIN", "0"));
  EXPECT_EQ(cy::iniRead(file, "User", "autologin"), "0");
  for (const auto& [key, value] : keys) {
    if (key != "autologin") {
      EXPECT_EQ(cy::iniRead(file, "user", key), value) << key;
    }
  }
}

TEST_F(Ini, LimitsOfStandardAndWholeValues) {
  const std::string long200(200, 'z');
  ASSERT_TRUE(cy::iniWrite(file, "User", "k", long200));
  // A standard write stores the first 128 characters, yet a standard read returns only 127 bytes
  // of them.
  EXPECT_EQ(readBytes(file), "[User]\r\nk=" + std::string(128, 'z') + "\r\n");
  EXPECT_EQ(cy::iniRead(file, "User", "k"), std::string(127, 'z'));

  // 128 characters, not bytes: Chinese characters count once each.
  std::string chinese;
  // 130 Chinese characters are stored as 128 two-byte GBK pairs (256 bytes), which shows that the
  // write limit counts characters.
  for (int k = 0; k < 130; ++k) chinese += "中";
  ASSERT_TRUE(cy::iniWrite(file, "User", "c", chinese));
  std::string gbk128;
  for (int k = 0; k < 128; ++k) gbk128 += "\xD6\xD0";
  EXPECT_NE(readBytes(file).find("c=" + gbk128 + "\r\n"), std::string::npos);

  // Whole writes and reads skip both limits, while the same 200-byte value read the standard way
  // is cut to 127.
  ASSERT_TRUE(cy::iniWrite(file, "User", "pass", long200, cy::IniValue::Whole));
  EXPECT_EQ(cy::iniRead(file, "User", "pass", cy::IniValue::Whole), long200);
  EXPECT_EQ(cy::iniRead(file, "User", "pass"), std::string(127, 'z'));
}

TEST_F(Ini, ObserverHearsEachStoredValue) {
  // The observer hears the value as it was stored, cut at the line break.
  ASSERT_TRUE(cy::iniWrite(file, "User", "k", "1\r\nmore"));
  ASSERT_EQ(services.observer.written.size(), 1u);
  const auto& w = services.observer.written[0];
  EXPECT_EQ(w.file, file.string());
  EXPECT_EQ(w.section, "User");
  EXPECT_EQ(w.key, "k");
  EXPECT_EQ(w.value, "1");
}

TEST_F(Ini, FailedWritesChangeNothing) {
  writeBytes(file, "[User]\r\nk=1\r\n");
  // None of these may succeed: a missing folder, a folder as the file, a section name with "]", a
  // key with "=", or a key with a line break. The file stays unchanged, the observer hears nothing
  // and no temporary file is left.
  EXPECT_FALSE(cy::iniWrite(services.temp / "no-such-folder" / "config.ini", "User", "k", "2"));
  EXPECT_FALSE(cy::iniWrite(services.temp.path(), "User", "k", "2"));  // a folder
  EXPECT_FALSE(cy::iniWrite(file, "Us]er", "k", "2"));
  EXPECT_FALSE(cy::iniWrite(file, "User", "k=j", "2"));
  EXPECT_FALSE(cy::iniWrite(file, "User", "a\r\nb", "2"));
  EXPECT_EQ(readBytes(file), "[User]\r\nk=1\r\n");
  EXPECT_TRUE(services.observer.written.empty());
  EXPECT_EQ(test_support::listFolder(services.temp.path()), std::vector<std::string>{"config.ini"});
}

TEST_F(Ini, ReplacesTheFileWholeAndKeepsItsPermissions) {
  writeBytes(file, "[User]\r\nk=1\r\n");
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  ASSERT_TRUE(cy::iniWrite(file, "User", "k", "2"));
  struct stat after {};
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  // The inode changes and the 0600 mode carries over to the new file.
  EXPECT_NE(before.st_ino, after.st_ino);  // a new file took the old one's name
  EXPECT_EQ(after.st_mode & 0777, 0600u);
  EXPECT_EQ(test_support::listFolder(services.temp.path()), std::vector<std::string>{"config.ini"});
}

TEST_F(Ini, LongLinesAndManyKeys) {
  std::string content = "[User]\r\n";
  // A 1 MiB line followed by 2000 keys: the last key is still found, and a write changes only the
  // line of key1000.
  content += "junk=" + std::string(1 << 20, 'j') + "\r\n";
  for (int k = 0; k < 2000; ++k)
    content += "key" + std::to_string(k) + "=" + std::to_string(k) + "\r\n";
  writeBytes(file, content);
  EXPECT_EQ(cy::iniRead(file, "User", "key1999"), "1999");
  ASSERT_TRUE(cy::iniWrite(file, "User", "key1000", "x"));
  std::string expected = content;
  // 12 is the length of "key1000=1000".
  expected.replace(expected.find("key1000=1000"), 12, "key1000=x");
  EXPECT_EQ(readBytes(file), expected);
}

TEST(SettingsFilePath, JoinsWithoutDoublingTheSeparator) {
  const std::pair<std::string, std::string> cases[] = {
      {"/opt/qlm", "/opt/qlm/config.ini"},
      {"/", "/config.ini"},
      {"/ab", "/ab/config.ini"},
      {"/opt/qlm/", "/opt/qlm/config.ini"},
  };
  for (const auto& [folder, expected] : cases) {
    // A folder given with or without a final slash, the root included, yields exactly one
    // separator.
    EXPECT_EQ(cy::settingsFilePath(folder, "config.ini"), expected) << folder;
  }
}

}  // namespace
