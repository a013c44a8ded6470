// The demo site's building blocks: GBK and MD5 text, the request log's lines and masking, and
// the data files (members, timeline) with their error messages.
#include <gtest/gtest.h>

#include <algorithm>

#include "SiteTesting.h"
#include "site/DemoSite.h"
#include "site/Members.h"
#include "site/RequestLog.h"
#include "site/Text.h"
#include "site/Timeline.h"

namespace {

using sitetest::TempDir;

// `load` must refuse its input with a SiteDataError whose message holds `message`.
template <typename Load>
void expectRefused(const Load& load, const std::string& input, const std::string& message) {
  // If `load` returns normally, ADD_FAILURE records a non-fatal failure and the test goes on,
  // while an exception of any other type escapes this try and fails the whole test; only the
  // message substring is checked, not its full text.
  try {
    load();
    ADD_FAILURE() << "accepted: " << input;
  } catch (const site::SiteDataError& e) {
    EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
  }
}

TEST(SiteText, GbkOnTheWireIsTwoBytesPerChineseCharacter) {
  // "密码错误" in GBK, from the code page's table.
  EXPECT_EQ(site::utf8ToGbk("密码错误"), "\xC3\xDC\xC2\xEB\xB4\xED\xCE\xF3");
  // `back` is reused by the failing call on the last line, so its contents after a false return
  // are not checked.
  std::string back;
  ASSERT_TRUE(site::gbkToUtf8("\xC3\xDC\xC2\xEB\xB4\xED\xCE\xF3", back));
  EXPECT_EQ(back, "密码错误");
  // A character that GBK cannot hold becomes "?" rather than failing the page.
  EXPECT_EQ(site::utf8ToGbk("a\xF0\x9F\x98\x80z"), "a?z");
  // A lone first byte of the pair used above is an incomplete GBK character, so decoding reports
  // failure instead of guessing.
  EXPECT_FALSE(site::gbkToUtf8("\xC3", back));
}

TEST(SiteText, TextFromOutsideIsReadAsUtf8ThenGbk) {
  EXPECT_EQ(site::asUtf8("李华"), "李华");
  // GBK bytes for these characters are not valid UTF-8, so asUtf8 falls back to reading them as
  // GBK and gives the same UTF-8 text as the line above.
  EXPECT_EQ(site::asUtf8(sitetest::toGbk("李华")), "李华");
  // A byte that neither reading accepts is replaced in the output rather than making the call
  // fail.
  EXPECT_EQ(site::asUtf8("a\xFF"), "a\xEF\xBF\xBD");
}

TEST(SiteText, Md5TextIsUpperCaseOverGbkBytes) {
  struct Case {
    const char* text;
    const char* md5;
  };
  const Case cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"demo123", "62CC2D8B4BF2D8728120D052163A77DF"},
      // Over the GBK bytes; the UTF-8 bytes would give 6FFBED74E887E6F53ECD5513BF136FE7.
      {"芝麻开门88", "BE78225746184083DF9BC3019A382EB9"},
  };
  // Digests are compared as upper-case hex strings, so a lower-case result would fail even when
  // the bytes agree.
  for (const Case& c : cases) EXPECT_EQ(site::md5OfGbk(c.text), c.md5) << c.text;
}

TEST(SiteText, FieldListsAndAmounts) {
  // Spaces around keys and values are trimmed but kept inside a value, and an empty value is still
  // a field.
  site::FieldList fields = site::parseFieldList(" title = 两个 词 | price=1.5|x= ");
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0], (std::pair<std::string, std::string>{"title", "两个 词"}));
  EXPECT_EQ(fields[1], (std::pair<std::string, std::string>{"price", "1.5"}));
  EXPECT_EQ(fields[2], (std::pair<std::string, std::string>{"x", ""}));
  // A piece with no '=' is refused, and so is a piece whose key is empty after trimming.
  EXPECT_THROW(site::parseFieldList("title"), site::SiteDataError);
  EXPECT_THROW(site::parseFieldList("a=1 | =2"), site::SiteDataError);

  struct Amount {
    const char* text;
    bool ok;
    long long cents;
  };
  // Amounts need digits on both sides of an optional dot and at most two decimals: "88.50" gives
  // 88*100+50 = 8850, and "1.5" gives 150; signs, exponents and empty text are refused.
  const Amount amounts[] = {
      {"0", true, 0},    {"1.5", true, 150}, {"88.50", true, 8850}, {"1234.05", true, 123405},
      {"1.", false, 0},  {".5", false, 0},   {"1.234", false, 0},   {"-1", false, 0},
      {"1e3", false, 0}, {"", false, 0}};
  for (const Amount& a : amounts) {
    // Seeded with -1 so that a successful parse that never writes `cents` fails the comparison.
    long long cents = -1;
    EXPECT_EQ(site::parseCents(a.text, cents), a.ok) << a.text;
    if (a.ok) {
      EXPECT_EQ(cents, a.cents) << a.text;
    }
  }
  // Cents are always shown with two decimals, padded with zeros: 7 becomes "0.07".
  EXPECT_EQ(site::formatCents(123405), "1234.05");
  EXPECT_EQ(site::formatCents(7), "0.07");
}

TEST(SiteRequestLog, MasksEveryPasswordValueAndNothingElse) {
  struct Case {
    const char* query;
    const char* logged;
  };
  // A key is masked when it is a password key in any letter case, even percent-encoded, and with
  // prefixes such as old or new; a value that merely contains "pass", or a key with no '=', stays
  // as it is.
  const Case cases[] = {
      {"uid=demo&pass=62CC2D8B&idkey=AB", "uid=demo&pass=***&idkey=AB"},
      {"pass=SECRET", "pass=***"},
      {"PASS=SECRET&Pass=x", "PASS=***&Pass=***"},
      {"p%61ss=SECRET", "p%61ss=***"},
      {"oldpass=a&newpass=b&password=c", "oldpass=***&newpass=***&password=***"},
      {"pass=", "pass=***"},
      {"uid=pass&note=passing", "uid=pass&note=passing"},
      {"pass", "pass"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(site::maskSecrets(c.query), c.logged) << c.query;
}

TEST(SiteRequestLog, LineIsOneJsonObjectWithEscapedText) {
  // The timestamp is passed in so the line is fixed; the GBK name in the query comes out as UTF-8
  // and the masked value swallows the trailing newline.
  std::string line = site::requestLogLine("2026-01-05T10:00:00.000Z", "GET", "/a\"b",
                                          "uid=" + sitetest::toGbk("李华") + "&pass=X\n", 200);
  EXPECT_EQ(line,
            "{\"time\":\"2026-01-05T10:00:00.000Z\",\"method\":\"GET\",\"path\":\"/a\\\"b\","
            "\"query\":\"uid=李华&pass=***\",\"status\":200}");
  // One record per line is what lets the log be read line by line.
  EXPECT_EQ(line.find('\n'), std::string::npos);
}

TEST(SiteRequestLog, AppendsLinesThatAreReadableAtOnce) {
  TempDir dir;
  auto file = dir.path() / "requests.jsonl";
  // The earlier line must survive, so opening the log appends instead of truncating.
  dir.write("requests.jsonl", "earlier line\n");
  site::RequestLog log(file);
  log.record("GET", "/x", "pass=1", 200);
  auto lines = sitetest::readLines(file);  // read while the log is still open
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "earlier line");
  EXPECT_NE(lines[1].find("\"query\":\"pass=***\""), std::string::npos) << lines[1];
  // A path whose folder is missing fails at construction, not at the first record.
  EXPECT_THROW(site::RequestLog(dir.path() / "no-such-folder" / "log"), std::runtime_error);
}

TEST(SiteMembers, ReadsMembersAndRejectsBrokenOnes) {
  TempDir dir;
  auto good = dir.write("members.txt",
                        "# comment\n\n"
                        "account=li | password=芝麻开门88 | id=7 | nickname=李华 | money=1.5 | "
                        "level=2 | grade=9\n");
  // Comment and blank lines are skipped, the password is stored as its GBK MD5 (the same digest as
  // in the hashing test) and 1.5 is stored as 150 cents.
  auto members = site::loadMembers(good);
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].account, "li");
  EXPECT_EQ(members[0].passwordHash, "BE78225746184083DF9BC3019A382EB9");
  EXPECT_EQ(members[0].moneyCents, 150);
  EXPECT_EQ(members[0].grade, 9);

  struct Bad {
    const char* content;
    const char* message;
  };
  // Each message carries the file name and line number; the conflict case is reported against its
  // second line.
  const Bad bad[] = {
      {"account=a | id=1\n", "members.txt:1: a member needs an account and a password"},
      {"account=a | password=p | id=x1\n", "members.txt:1: a member id is digits only"},
      {"account=a | password=p | id=1 | money=lots\n", "members.txt:1: money must be"},
      {"account=a | password=p | id=1 | colour=red\n", "members.txt:1: unknown member field"},
      {"account=a | password=p | id=1\naccount=1 | password=q | id=2\n",
       "members.txt:2: account or id"},
      {"# only a comment\n", "no members"},
      {"account=\xC0\xC0 | password=p | id=1\n", "members.txt:1: the file must be UTF-8"},
  };
  for (const Bad& b : bad) {
    auto file = dir.write("members.txt", b.content);
    // The content string is passed only so that an accepted file is named in the failure.
    expectRefused([&] { site::loadMembers(file); }, b.content, b.message);
  }
  // A missing file is reported as a data error like the broken ones.
  EXPECT_THROW(site::loadMembers(dir.path() / "missing.txt"), site::SiteDataError);
}

TEST(SiteTimeline, ReadsEventsInTimeOrder) {
  TempDir dir;
  auto file = dir.write("timeline.txt",
                        "20 complaint member=demo\n"
                        "# comment\n"
                        "5.5 task title=问卷 | content=五分钟 | allfen=3 | price=0.5\n"
                        "5.5 notice title=维护\n"
                        "0 paid title=问卷 | price=1234.5 | member=10001\n");
  // Events are sorted by their seconds with a stable order: 0, then the two 5.5 events as written,
  // then 20.
  auto events = site::loadTimeline(file);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].kind, site::EventKind::Paid);
  EXPECT_EQ(events[1].kind, site::EventKind::Task);  // equal times keep the file's order
  EXPECT_EQ(events[1].at, 5.5);
  EXPECT_EQ(events[1].field("content"), "五分钟");
  EXPECT_EQ(events[2].kind, site::EventKind::Notice);
  EXPECT_EQ(events[3].kind, site::EventKind::Complaint);
  EXPECT_EQ(events[3].field("member"), "demo");
}

TEST(SiteTimeline, RejectsBrokenLinesWithFileAndLine) {
  struct Bad {
    const char* line;
    const char* message;
  };
  const Bad bad[] = {
      {"soon task title=x", "timeline.txt:2: a line starts with the seconds"},
      {"-1 task title=x", "timeline.txt:2: a line starts with the seconds"},
      {"inf task title=x", "timeline.txt:2: a line starts with the seconds"},
      {"10", "timeline.txt:2: the event kind is missing"},
      {"10 party title=x", "timeline.txt:2: unknown event kind \"party\""},
      {"10 task content=x", "timeline.txt:2: a task event needs title"},
      {"10 task title=x | colour=red", "timeline.txt:2: a task event has no field \"colour\""},
      {"10 task title=x | price=cheap", "timeline.txt:2: price must be an amount"},
      {"10 task title=x | allfen=many", "timeline.txt:2: allfen must be a whole number"},
      {"10 review count=0", "timeline.txt:2: count must be a whole number above 0"},
      {"10 paid title=x", "timeline.txt:2: a paid event needs price"},
      {"10 message member=demo", "timeline.txt:2: a message event needs text"},
      {"10 complaint member=ghost", "timeline.txt:2: no member \"ghost\""},
  };
  TempDir dir;
  // `check` runs on each loaded event, so a complaint naming an account not in this one-member
  // list is refused.
  std::vector<site::Member> members = {site::parseMember("account=demo | password=p | id=1")};
  for (const Bad& b : bad) {
    auto file = dir.write("timeline.txt", std::string("0 task title=first\n") + b.line + "\n");
    auto check = [&](const site::Event& e) { site::checkMemberReference(members, e); };
    expectRefused([&] { site::loadTimeline(file, check); }, b.line, b.message);
  }
}

TEST(SiteData, ShippedMembersAndTimelineAreValid) {
  // The site's own data folder: constructing the site reads and checks both files.
  EXPECT_NO_THROW(site::DemoSite(site::SiteOptions{}));
  auto members = site::loadMembers(site::defaultDataDir() / "members.txt");
  // A byte at or above 0x80 means the nickname is not plain ASCII, so the shipped file must
  // contain at least one such nickname.
  auto chinese = [](const site::Member& m) {
    return std::any_of(m.nickname.begin(), m.nickname.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  };
  EXPECT_TRUE(std::any_of(members.begin(), members.end(), chinese));
  // Members keep the file's order, so the shipped file must list demo first, with the digest of
  // its known password.
  EXPECT_EQ(members.front().account, "demo");
  EXPECT_EQ(members.front().passwordHash, site::md5OfGbk("demo123"));
}

}  // namespace
