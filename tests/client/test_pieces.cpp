// The client's small pure pieces: the avatar file name rule, HTML escaping of site values, the
// summary panel's contents, the id key and the version text.
#include <gtest/gtest.h>

#include "Md5Reference.h"
#include "client/core/ClientState.h"
#include "client/core/Html.h"
#include "client/core/Login.h"
#include "client/core/Portal.h"
#include "client/ui/MenuForm.h"

namespace {

TEST(AvatarFileName, KeepsTheFileInTheClientFolder) {
  struct Case {
    std::string id, url;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"1234", "http://site/img/a.jpg", "1234.jpg"},
      {"1234", "http://site/img/a.jpeg", "1234jpeg"},
      {"1234", "http://site/a.gif?x=1", "1234?x=1"},
      {"", "http://site/a.png", ".png"},
      {"1234", "a.b", "1234a.b"},
      {"1234", "http://site/我的头像图片", "1234头像图片"},
      // Path tricks in the id or the address's last four characters.
      {"../x", "http://site/a.jpg", std::nullopt},
      {"..", "http://site/a.jpg", std::nullopt},
      {"x/y", "http://site/a.jpg", std::nullopt},
      {"x\\y", "http://site/a.jpg", std::nullopt},
      {"C:", "http://site/a.jpg", std::nullopt},
      {"1234", "http://site/a/..", std::nullopt},
      {"1234", "http://site/../b", std::nullopt},
      {"1234", "http://site/x\\.j", std::nullopt},
      {"1234", "http://site:80", std::nullopt},
      {"/etc", "http://site/a.jpg", std::nullopt},
      {"1234.", "http://site/a.jpg", std::nullopt},  // "1234..jpg" holds ".."
      {"", ".", std::nullopt},
      {"", "", std::nullopt},
      {"1234", "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(client::avatarFileName(c.id, c.url), c.name) << c.id << " + " << c.url;
  }
}

// Each of < > & " ' becomes an entity; other characters, including non-ASCII text, pass through
// unchanged.
TEST(Escaping, SiteTextCannotAddMarkup) {
  EXPECT_EQ(client::escapeText("<b>小明</b> & \"x\" 'y'"),
            "&lt;b&gt;小明&lt;/b&gt; &amp; &quot;x&quot; &#39;y&#39;");
  EXPECT_EQ(client::escapeText("plain 文本"), "plain 文本");
}

// Numeric references for "=", "&", space, < > ` ' and ", so none of the characters that could end
// an unquoted attribute remain; "?", ":", "/", "." and parentheses are kept.
TEST(Escaping, AddressStaysOneUnquotedAttributeValue) {
  EXPECT_EQ(client::escapeUnquotedAttribute("http://site/img/a.jpg?x=1&y=2"),
            "http://site/img/a.jpg?x&#61;1&#38;y&#61;2");
  const std::string hostile = client::escapeUnquotedAttribute("x onerror=alert(1) ><script>`'\"");
  EXPECT_EQ(hostile.find_first_of(" <>\"'`="), std::string::npos) << hostile;
  EXPECT_EQ(hostile, "x&#32;onerror&#61;alert(1)&#32;&#62;&#60;script&#62;&#96;&#39;&#34;");
}

// A state with a fixed nickname, id and avatar address, varying only the money.
client::ClientState userWith(const std::string& money) {
  client::ClientState state;
  state.nickname = "小明";
  state.userId = "1234";
  state.money = money;
  state.avatarUrl = "http://site/img/1234.jpg";
  return state;
}

// The icon is VIP when the money reads as a number of at least 100: "100.00", "1500", " 120 " and
// "1e9" qualify, while "-100", "inf", "abc" and "100元" do not. The money is always shown exactly
// as sent, except that empty shows "--".
TEST(Summary, FiveElementsWithTheVipRuleAtOneHundred) {
  const client::Summary vip = client::summaryOf(userWith("100"), "3");
  EXPECT_EQ(vip.usernickname, "小明(1234)");
  EXPECT_EQ(vip.isVip, R"(<img src="images/ico-vip.gif">)");
  EXPECT_EQ(vip.money, "100");
  EXPECT_EQ(vip.dengji, "3");
  EXPECT_EQ(vip.touxiang, "<img src=http://site/img/1234.jpg  class='use_img' />");

  struct Case {
    std::string money;
    bool vip;
    std::string shown;
  };
  const Case cases[] = {
      {"99.99", false, "99.99"}, {"100.00", true, "100.00"}, {"1500", true, "1500"},
      {" 120 ", true, " 120 "},  {"-100", false, "-100"},    {"abc", false, "abc"},
      {"1e9", true, "1e9"},      {"inf", false, "inf"},      {"", false, "--"},
      {"100元", false, "100元"},
  };
  for (const Case& c : cases) {
    const client::Summary s = client::summaryOf(userWith(c.money), "1");
    EXPECT_EQ(s.isVip.find("ico-vip") != std::string::npos, c.vip) << c.money;
    EXPECT_EQ(s.money, c.shown) << c.money;
  }
}

// parseLevel accepts a signed 32-bit integer with surrounding spaces; 2147483648 is one past the
// largest value and is refused, as are fractions, empty text and non-digits. The shown level is
// the parsed number (" 12 " becomes "12"), otherwise "--".
TEST(Summary, LevelThatIsMissingOrNotAnIntegerShowsDashes) {
  struct Case {
    std::string level;
    std::optional<std::int32_t> parsed;
    std::string shown;
  };
  const Case cases[] = {
      {"7", 7, "7"},
      {" 12 ", 12, "12"},
      {"-3", -3, "-3"},
      {"2147483647", 2147483647, "2147483647"},
      {"2147483648", std::nullopt, "--"},
      {"", std::nullopt, "--"},
      {"3.5", std::nullopt, "--"},
      {"高级", std::nullopt, "--"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(client::parseLevel(c.level), c.parsed) << c.level;
    EXPECT_EQ(client::summaryOf(userWith("1"), c.level).dengji, c.shown) << c.level;
  }
}

// Each value is escaped for where it goes: text for the nickname, id and money, and the
// unquoted-attribute rule for the avatar address.
TEST(Summary, HostileSiteValuesAreEscaped) {
  client::ClientState state = userWith("<i>9</i>");
  state.nickname = "<script>x()</script>";
  state.userId = "1\"2";
  state.avatarUrl = "a.jpg onerror=x()";
  const client::Summary s = client::summaryOf(state, "1");
  EXPECT_EQ(s.usernickname, "&lt;script&gt;x()&lt;/script&gt;(1&quot;2)");
  EXPECT_EQ(s.money, "&lt;i&gt;9&lt;/i&gt;");
  EXPECT_EQ(s.touxiang, "<img src=a.jpg&#32;onerror&#61;x()  class='use_img' />");
}

// makeIdKey is the MD5 of the key followed by the value; an empty value gives the digest of the
// key alone, and a different key gives a different result.
TEST(IdKey, IsTheDigestOfTheClientKeyFollowedByTheValue) {
  const std::string key = "qlmDemoKey-2026-Xq7Lw3Z";
  EXPECT_EQ(client::makeIdKey(key, "1234"), client_test::referenceMd5Hex(key + "1234"));
  EXPECT_EQ(client::makeIdKey(key, ""), client_test::referenceMd5Hex(key));
  EXPECT_NE(client::makeIdKey(key, "1234"), client::makeIdKey("other-key", "1234"));
}

// The version is the number divided by 1000 with trailing zeros removed: 1025 gives 1.025, 1100
// gives 1.1, 2000 gives 2; text that is not a number gives 0.
TEST(VersionText, ClientVersionInThousandsWithoutTrailingZeros) {
  EXPECT_EQ(client::versionText("1025"), "Quillmere  软件版本号：Ver1.025");
  EXPECT_EQ(client::versionText("1100"), "Quillmere  软件版本号：Ver1.1");
  EXPECT_EQ(client::versionText("2000"), "Quillmere  软件版本号：Ver2");
  EXPECT_EQ(client::versionText("abc"), "Quillmere  软件版本号：Ver0");
}

// Every occurrence is removed in one left-to-right pass and the result is not scanned again: in
// "erroerror:r:" removing the inner marker leaves "error:", which stays.
TEST(Markers, EveryOccurrenceGoesWithoutRescanning) {
  EXPECT_EQ(client::withoutMarker("error:密码错误", "error:"), "密码错误");
  EXPECT_EQ(client::withoutMarker("a error:b error:", "error:"), "a b ");
  EXPECT_EQ(client::withoutMarker("erroerror:r:", "error:"), "error:");
  EXPECT_EQ(client::withoutMarker("", "error:"), "");
}

}  // namespace
