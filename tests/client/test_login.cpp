// The login by hand, the signed query, the summary panel, the avatar, the check-in and logout,
// against replies of every shape.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "ClientFixture.h"
#include "Md5Reference.h"
#include "client/core/CredentialStore.h"
#include "common/Gbk.h"
#include "common/cy.h"
#include "common/ini.h"
#include "platform/headless/Widgets.h"

namespace client_test {
namespace {

// One character of the random codes the client draws; the patterns below repeat it six times for
// rndYzm and eight times for sjs, so a code with any other length or character breaks the match.
const std::string kCode = "[2-9A-HJKMNP-T]";

// Turns every document.write on the main browser after the mark into "target=value", in trace
// order, so a test can compare the whole ordered sequence of page writes an action caused.
std::vector<std::string> writesSince(ClientRun& run, std::size_t mark) {
  std::vector<std::string> writes;
  for (const TraceEvent& e : run.eventsSince(mark, "document.write", "mainWb")) {
    writes.push_back(e.get("target") + "=" + e.get("value"));
  }
  return writes;
}

// Same idea for "setting" events, giving "key=value" in the order the settings file was written;
// in this trace the credential appears only as "pass=***".
std::vector<std::string> settingsSince(ClientRun& run, std::size_t mark) {
  std::vector<std::string> keys;
  for (const TraceEvent& e : run.eventsSince(mark, "setting")) {
    keys.push_back(e.get("key") + "=" + e.get("value"));
  }
  return keys;
}

// A remembered login by hand, checked end to end: the exact request, the eight page writes in
// order, the settings order, the protected credential on disk, the saved avatar, the state, and
// the absence of the password and its digest from every traced value.
TEST(Login, ByHandSignsTheRequestAndShowsTheSummary) {
  ClientRun run;
  // The summary's avatar address is root + "img/1234.jpg" (see the touxiang write below);
  // registering these bytes lets the test check they are copied to home/1234.jpg.
  run.site.replyBytes("/img/1234.jpg", "\xFF\xD8 picture bytes");
  run.start();
  run.site.reply(kLoginPath, run.successReply());
  // Taken after start, so the login panel written during start-up is not part of the expected
  // writes.
  const std::size_t mark = run.mark();
  run.loginByHand("user@example.com", "secret", true);

  const auto requests = run.site.targetsTo(kLoginPath);
  ASSERT_EQ(requests.size(), 1u);
  // The idkey is the MD5 of the build's client key followed by the account, the same rule the
  // IdKey test checks on makeIdKey.
  const std::string idKey = referenceMd5Hex(std::string(build::kClientKey) + "user@example.com");
  // Field order is fixed: six-character code, the account as typed, the password's MD5 hex, the
  // version, the idkey, empty colour, gray and alpha, skinid 0, then an eight-character sjs; the
  // dot in the account is escaped for the regex.
  const std::regex signedRequest(std::string(kLoginPath) + "\\?rndYzm=" + kCode +
                                 "{6}&uid=user@example\\.com&pass=" + referenceMd5Hex("secret") +
                                 "&clientVersion=1025&idkey=" + idKey +
                                 "&color=&gray=&alpha=&skinid=0&sjs=" + kCode + "{8}");
  EXPECT_TRUE(std::regex_match(requests[0], signedRequest)) << requests[0];

  // Scroll and border come from the page-completion handling, then the summary fragment, then its
  // five elements; money 150.5 is at least 100, so the VIP icon is chosen; the avatar src is
  // unquoted with two spaces before class.
  EXPECT_EQ(writesSince(run, mark),
            (std::vector<std::string>{
                "scroll=no", "border=0px",
                "userinfro_leftdiv=" + cy::readTextFile(QLM_RES_DIR "/havelogin.txt"),
                "usernickname=小明(1234)", "isVip=<img src=\"images/ico-vip.gif\">", "money=150.5",
                "dengji=3",
                "touxiang=<img src=" + run.site.root() + "img/1234.jpg  class='use_img' />"}));

  // "autologin" is written before anything else; the credential only in protected form.
  EXPECT_EQ(settingsSince(run, mark),
            (std::vector<std::string>{"autologin=1", "userid=1234", "pass=***"}));
  // The id comes from the reply, not from the typed account.
  EXPECT_EQ(run.config("userid"), "1234");
  // Whole reads the raw ini value; it must carry the "sealed1:" prefix, and opening it through
  // loadStoredCredential must give back the MD5 digest, not the typed password.
  const std::string stored =
      cy::iniRead(run.home / "config.ini", "User", "pass", cy::IniValue::Whole);
  EXPECT_TRUE(stored.starts_with("sealed1:")) << stored;
  EXPECT_EQ(client::loadStoredCredential((run.home / "config.ini").string()),
            referenceMd5Hex("secret"));
  // The avatar is stored as id + ".jpg", following avatarFileName's rule of id plus the address's
  // last four characters.
  EXPECT_EQ(test_support::readBytes(run.home / "1234.jpg"), "\xFF\xD8 picture bytes");

  const client::ClientState& s = run.app().state;
  EXPECT_TRUE(s.loggedIn);
  // userGrade and userLevel come from the default success reply; userLevel is the integer behind
  // the "dengji=3" write.
  EXPECT_EQ(s.userGrade, "5");
  EXPECT_EQ(s.userLevel, 3);
  EXPECT_EQ(s.credential, referenceMd5Hex("secret"));

  // The typed password never reaches the trace or the settings file.
  for (const TraceEvent& e : run.trace()) {
    for (const auto& [key, value] : e.fields) {
      EXPECT_EQ(value.find("secret"), std::string::npos) << e.event() << " " << key;
    }
  }
  // Nor the credential: every address that carries it shows "pass=***".
  bool maskedNavigation = false;
  // A second pass looks for the digest; maskedNavigation also requires at least one navigation
  // that carried the masked credential, so the test cannot pass just because the credential was
  // never sent.
  for (const TraceEvent& e : run.trace()) {
    for (const auto& [key, value] : e.fields) {
      EXPECT_EQ(value.find(referenceMd5Hex("secret")), std::string::npos)
          << e.event() << " " << key;
    }
    maskedNavigation |=
        e.event() == "browser.navigate" && e.get("url").find("&pass=***&") != std::string::npos;
  }
  EXPECT_TRUE(maskedNavigation);
  // Raw bytes of the settings file, so an encoded or commented copy of the password would also be
  // found.
  EXPECT_EQ(test_support::readBytes(run.home / "config.ini").find("secret"), std::string::npos);
}

// Each case is rejected before any request: offline is checked before the remember flag is
// written, while the empty-account, hint-text and empty-password checks come after "autologin=1"
// is stored.
TEST(Login, TheFormIsCheckedAfterTheRememberFlagIsWritten) {
  const struct {
    std::string account, password;
    bool online;
    std::string alert;
  } cases[] = {
      {"user@example.com", "secret", false, "您现在未联网， 请检查您的网络连接  "},
      {"", "secret", true, "请输入账号，可以是邮箱或者ID"},
      {"邮箱/ID", "secret", true, "请输入账号，可以是邮箱或者ID"},
      {"user@example.com", "", true, "请输入密码"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alert + " / " + c.account);
    ClientRun run;
    run.site.reply(kLoginPath, run.successReply());
    run.start();
    // A script command that turns the simulated network off before the attempt.
    if (!c.online) run.run("network off");
    const std::size_t mark = run.mark();
    run.loginByHand(c.account, c.password, true);
    EXPECT_EQ(run.alertShown(), c.alert);
    // Empty targets: not even the login address was asked.
    EXPECT_TRUE(run.site.targets().empty());
    EXPECT_FALSE(run.app().state.loggedIn);
    // Offline nothing is read or written; otherwise the flag is stored before the check.
    EXPECT_EQ(settingsSince(run, mark),
              c.online ? std::vector<std::string>{"autologin=1"} : std::vector<std::string>{});
  }
}

// Only the password is filled; the account field still holds its hint, which counts as no account.
// With the remember box left unticked, the flag is stored as "0" before the check rejects the
// form.
TEST(Login, TheHintTextInTheUntouchedFieldCountsAsEmpty) {
  ClientRun run;
  run.start();
  run.run("fill Form1.mainWb pass secret\nfollow Form1.mainWb qlm://login/");
  EXPECT_EQ(run.alertShown(), "请输入账号，可以是邮箱或者ID");
  EXPECT_EQ(run.config("autologin"), "0");
}

// The login reply in eleven shapes. Every "error:" is removed from the shown text and wins over
// "success:"; no marker, an empty body, status 500 or a marker in capitals log nobody in and show
// nothing; "success:" alone, a huge body, invalid GBK bytes and repeated or unclosed fields still
// log in.
TEST(Login, RepliesOfEveryShape) {
  // A nickname two million characters long, to show size alone does not stop a successful login.
  const std::string huge = "success:[nickname]" + std::string(2'000'000, 'x') + "[/nickname]";
  const struct {
    std::string name;
    std::string reply;  // sent in GBK, or as it stands when `raw`
    bool raw;
    int status;
    bool loggedIn;
    std::optional<std::string> alert;
  } cases[] = {
      {"error", "error:密码错误", false, 200, false, "密码错误"},
      {"error twice", "error:a error:b", false, 200, false, "a b"},
      {"both markers", "success:[id]1[/id]error:账号已冻结", false, 200, false,
       "success:[id]1[/id]账号已冻结"},
      {"no marker", "welcome", false, 200, false, std::nullopt},
      {"empty", "", false, 200, false, std::nullopt},
      {"status 500", "success:[id]1[/id]", false, 500, false, std::nullopt},
      {"marker in capitals", "SUCCESS:[id]1[/id]", false, 200, false, std::nullopt},
      {"success alone", "success:", false, 200, true, std::nullopt},
      {"huge", huge, false, 200, true, std::nullopt},
      {"invalid GBK", "success:[nickname]\x81\xFF\x80[/nickname][id]9[/id]", true, 200, true,
       std::nullopt},
      {"fields repeated and unclosed", "success:[id]7[/id][id]8[/id][money]12", false, 200, true,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClientRun run;
    // Text cases are converted to GBK before sending; the invalid-GBK case is sent byte for byte
    // so its bad sequence reaches the client unchanged.
    run.site.replyBytes(kLoginPath, c.raw ? c.reply : cy::toGbk(c.reply), c.status);
    run.start();
    run.loginByHand("user@example.com", "secret");
    EXPECT_EQ(run.app().state.loggedIn, c.loggedIn);
    EXPECT_EQ(run.alertShown(), c.alert);
    // On failure the stored userid stays empty; on success it matches the state, so the test does
    // not fix which of the repeated ids is taken.
    EXPECT_EQ(run.config("userid"), c.loggedIn ? run.app().state.userId : "");
  }
}

// "success:" with no fields still writes all eight values: empty nickname and id give "()", empty
// money is not at least 100 so the common icon is chosen, money and level show "--", and the
// avatar src is empty.
TEST(Login, SuccessWithoutFieldsLogsInWithAnEmptySummary) {
  ClientRun run;
  run.site.reply(kLoginPath, "success:");
  run.start();
  const std::size_t mark = run.mark();
  run.loginByHand("user@example.com", "secret");
  ASSERT_TRUE(run.app().state.loggedIn);
  const auto writes = writesSince(run, mark);
  ASSERT_EQ(writes.size(), 8u);
  EXPECT_EQ(writes[3], "usernickname=()");
  EXPECT_EQ(writes[4], "isVip=<img src=\"images/ico-common.gif\">");
  EXPECT_EQ(writes[5], "money=--");
  EXPECT_EQ(writes[6], "dengji=--");
  EXPECT_EQ(writes[7], "touxiang=<img src=  class='use_img' />");
  EXPECT_EQ(run.config("userid"), "");
  // No address, no picture: nothing was fetched and no file was written.
  EXPECT_EQ(run.site.targets().size(), 1u);
  // The home folder holds only the settings file and key, so no avatar file was created for the
  // empty id.
  EXPECT_EQ(test_support::listFolder(run.home.path()),
            (std::vector<std::string>{"config.ini", "key"}));
}

// The VIP icon is chosen from 100 upward (99.99 is below); unparsable money is shown as sent,
// while a level that is not an integer shows "--"; empty money also shows "--".
TEST(Login, UnknownBalanceAndLevelAndTheVipThreshold) {
  const struct {
    std::string money, level, icon, moneyShown, levelShown;
  } cases[] = {
      {"100", "1", "ico-vip", "100", "1"},
      {"99.99", "2", "ico-common", "99.99", "2"},
      {"abc", "x", "ico-common", "abc", "--"},
      {"", "", "ico-common", "--", "--"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.money + "/" + c.level);
    ClientRun run;
    run.site.reply(kLoginPath, run.successReply(c.money, c.level));
    run.start();
    const std::size_t mark = run.mark();
    run.loginByHand("user@example.com", "secret");
    ASSERT_TRUE(run.app().state.loggedIn);
    const auto writes = writesSince(run, mark);
    ASSERT_EQ(writes.size(), 8u);
    EXPECT_NE(writes[4].find(c.icon), std::string::npos) << writes[4];
    EXPECT_EQ(writes[5], "money=" + c.moneyShown);
    EXPECT_EQ(writes[6], "dengji=" + c.levelShown);
  }
}

// Markup in site values must end up as text: the nickname, id and money are entity-escaped, and
// the avatar address is escaped so it stays one unquoted attribute value (space becomes &#32;, "="
// becomes &#61;).
TEST(Login, SiteValuesShowAsTextInTheSummary) {
  ClientRun run;
  run.site.reply(kLoginPath,
                 "success:[nickname]<img src=x onerror=alert(1)>[/nickname][id]12&3[/id]"
                 "[money]<b>1</b>[/money][txurl]x.jpg onerror=alert(2)[/txurl]");
  run.start();
  const std::size_t mark = run.mark();
  run.loginByHand("user@example.com", "secret");
  const auto writes = writesSince(run, mark);
  ASSERT_EQ(writes.size(), 8u);
  EXPECT_EQ(writes[3], "usernickname=&lt;img src=x onerror=alert(1)&gt;(12&amp;3)");
  EXPECT_EQ(writes[5], "money=&lt;b&gt;1&lt;/b&gt;");
  EXPECT_EQ(writes[7], "touxiang=<img src=x.jpg&#32;onerror&#61;alert(2)  class='use_img' />");
  // What the page now holds: the written text, not new elements.
  auto* page = dynamic_cast<platform::headless::HeadlessBrowser&>(run.app().Form1->mainWb).page();
  ASSERT_NE(page, nullptr);
  const platform::headless::Node* nickname = page->elementById("usernickname");
  ASSERT_NE(nickname, nullptr);
  EXPECT_EQ(nickname->textContent(), "<img src=x onerror=alert(1)>(12&3)");
}

// Ids and picture addresses with "..", separators, a drive prefix or an absolute path: the name
// rule rejects each one, so the picture is never asked for, nothing appears in the home folder,
// its parent or /tmp, and the login itself still succeeds.
TEST(Login, AvatarNeverLandsOutsideTheClientFolder) {
  const struct {
    std::string id, picture;
  } cases[] = {
      {"../escaped", "img/a.jpg"}, {"..", "img/a.jpg"},       {"sub/x", "img/a.jpg"},
      {"a\\b", "img/a.jpg"},       {"C:", "img/a.jpg"},       {"7", "img/..//"},
      {"7", "x/../../.."},         {"/tmp/abs", "img/a.jpg"}, {"7", "a/b\\.."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + " " + c.picture);
    ClientRun run;
    run.site.replyBytes("/" + c.picture, "PICTURE");
    run.site.reply(kLoginPath, "success:[id]" + c.id + "[/id][txurl]" + run.site.root() +
                                   c.picture + "[/txurl]");
    run.start();
    run.loginByHand("user@example.com", "secret");
    ASSERT_TRUE(run.app().state.loggedIn);
    EXPECT_EQ(test_support::listFolder(run.home.path()),
              (std::vector<std::string>{"config.ini", "key"}));
    EXPECT_FALSE(std::filesystem::exists(run.home.path().parent_path() / "escaped.jpg"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/abs.jpg"));
    // Zero requests to the picture address: the file name is checked before any fetch.
    EXPECT_EQ(run.site.targetsTo("/" + c.picture).size(), 0u);
  }
}

// An avatar address that cannot be fetched: the login still completes, the id is stored, no file
// is written, exactly one message box is shown and the task window is visible.
TEST(Login, AvatarThatCannotBeFetchedLeavesTheRestOfTheLogin) {
  ClientRun run;
  run.site.reply(kLoginPath, "success:[id]55[/id][txurl]http://127.0.0.1:9/a.jpg[/txurl]");
  run.start();
  run.loginByHand("user@example.com", "secret");
  EXPECT_TRUE(run.app().state.loggedIn);
  EXPECT_EQ(run.config("userid"), "55");
  EXPECT_FALSE(std::filesystem::exists(run.home / "55.jpg"));
  EXPECT_EQ(run.eventsSince(0, "messagebox").size(), 1u);
  EXPECT_TRUE(run.app().rwForm->window().visible());
}

// An "error:" reply to a refresh shows the message but leaves the existing login in place.
TEST(Login, ErrorOnRefreshKeepsTheUserLoggedIn) {
  ClientRun run;
  run.start();
  run.loginAsUser();
  run.site.reply(kLoginPath, "error:服务器维护中");
  run.run("follow Form1.mainWb qlm://refresh_index/");
  EXPECT_TRUE(run.app().state.loggedIn);
  EXPECT_EQ(run.alertShown(), "服务器维护中");
}

// The signed query is built from the state as it stands: the account is not URL-encoded (space and
// "&" stay), the idkey hashes the account's GBK bytes, and the skin values appear as plain
// decimals; the stored query carries no sjs.
TEST(SignedQuery, NineFieldsInOrderWithTheSkinAndNoEncoding) {
  ClientRun run;
  run.start();
  run.loginAsUser();
  client::ClientState& s = run.app().state;
  s.account = "张 三&x";
  s.credential = "ABC";
  s.skinColor = -12;
  s.skinGray = 0;
  s.skinAlpha = 100;
  s.skinId = 105;
  const std::size_t mark = run.mark();
  run.run("follow Form1.mainWb qlm://allmission/");
  ASSERT_EQ(run.navigationsSince(mark, "rwWb").size(), 1u);
  const std::string query = s.signedQuery;
  const std::regex fields("rndYzm=" + kCode + "{6}&uid=张 三&x&pass=ABC&clientVersion=1025&idkey=" +
                          referenceMd5Hex(std::string(build::kClientKey) + cy::toGbk("张 三&x")) +
                          "&color=-12&gray=0&alpha=100&skinid=105");
  EXPECT_TRUE(std::regex_match(query, fields)) << query;

  // Each build draws a new code.
  run.run("follow Form1.mainWb qlm://allmission/");
  // The first 13 characters are "rndYzm=" plus the six-character code, so a difference shows a new
  // code was drawn for the second build.
  EXPECT_NE(s.signedQuery.substr(0, 13), query.substr(0, 13));
}

// Check-in: "success:" is removed when it stands alone, but once an "error:" is present only the
// error markers are removed, as "success:x y" shows. The check-in request carries the code and
// account, and the summary refresh that follows shows the new money, 200.75.
TEST(CheckIn, MessageOfTheSiteThenTheSummaryIsFetchedAgain) {
  const struct {
    std::string reply, alert;
  } cases[] = {
      {"success:签到成功，获得1积分", "签到成功，获得1积分"},
      {"error:今天已经签到过了", "今天已经签到过了"},
      {"success:x error:y", "success:x y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    ClientRun run;
    run.start();
    run.loginAsUser();
    run.site.reply(kAssignPath, c.reply);
    run.site.reply(kLoginPath, run.successReply("200.75"));
    const std::size_t mark = run.mark();
    run.run("follow Form1.mainWb qlm://qiandao/");
    EXPECT_EQ(run.alertShown(), c.alert);
    ASSERT_EQ(run.site.targetsTo(kAssignPath).size(), 1u);
    EXPECT_TRUE(
        std::regex_search(run.site.targetsTo(kAssignPath)[0],
                          std::regex("\\?rndYzm=" + kCode + "{6}&uid=user@example\\.com&")));
    const auto writes = writesSince(run, mark);
    EXPECT_NE(std::find(writes.begin(), writes.end(), "money=200.75"), writes.end());
  }
}

// Without a user the check-in is refused with a login prompt and the assign address is not asked,
// but the refresh after it still asks the login address once, with an empty account.
TEST(CheckIn, SilentReplyAndNoUser) {
  ClientRun run;
  run.start();
  run.run("follow Form1.mainWb qlm://qiandao/");
  EXPECT_EQ(run.alertShown(), "您还没有登录哦~ 请输入账号密码登录。");
  EXPECT_TRUE(run.site.targetsTo(kAssignPath).empty());
  // The refresh that follows the check-in still asks the site (with an empty account).
  EXPECT_EQ(run.site.targetsTo(kLoginPath).size(), 1u);

  // Closing the first alert, so the nullopt check further down refers only to the second check-in.
  run.run("click alertForm.btn_close");
  run.loginAsUser();
  // A reply with no marker produces no alert at all.
  run.site.reply(kAssignPath, "签到成功");  // no marker: nothing to say
  run.run("follow Form1.mainWb qlm://qiandao/");
  EXPECT_EQ(run.alertShown(), std::nullopt);
}

TEST(Logout, ClearsTheUserAndSignsTheTaskWindowOut) {
  ClientRun run;
  run.start();
  run.loginByHand("user@example.com", "secret", true);
  run.site.reply(kLoginPath, run.successReply());
  run.loginByHand("user@example.com", "secret", true);
  ASSERT_TRUE(run.app().state.loggedIn);
  // Captured before logout clears the state, because the task window's sign-out address carries
  // the departing query.
  const std::string departing = run.app().state.signedQuery;
  const std::size_t mark = run.mark();
  run.run("follow Form1.mainWb qlm://logout/");

  const client::ClientState& s = run.app().state;
  EXPECT_FALSE(s.loggedIn);
  EXPECT_EQ(s.account, "");
  EXPECT_EQ(s.credential, "");
  EXPECT_EQ(s.userId, "");
  // Logout clears userid and pass before writing the flag as "0".
  EXPECT_EQ(settingsSince(run, mark),
            (std::vector<std::string>{"userid=", "pass=", "autologin=0"}));
  const auto urls = run.navigationsSince(mark, "rwWb");
  ASSERT_EQ(urls.size(), 1u);
  // The sign-out address is compared in the form the trace records, and is followed by the task
  // window's own sjs.
  EXPECT_TRUE(urls[0].starts_with(
      traced(run.taskBase() + "gateway/logout.asp?status=5&" + departing) + "&sjs="))
      << urls[0];
  EXPECT_FALSE(run.app().rwForm->window().visible());
  const auto writes = writesSince(run, mark);
  // Three writes: scroll and border from the page handling, then the login panel in place of the
  // summary.
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[2], "userinfro_leftdiv=" + cy::readTextFile(QLM_RES_DIR "/needlogin.txt"));

  // A task page now asks for a login first.
  run.run("follow Form1.mainWb qlm://mymission_needfinish/");
  EXPECT_EQ(run.alertShown(), "您还没有登录哦~ 请输入账号密码登录。");
}

}  // namespace
}  // namespace client_test
