// The main window's start-up, its portal browser and the command links of the start page.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "ClientFixture.h"
#include "common/cy.h"

namespace client_test {
namespace {

// A resource fragment, read the same way the client reads the panel texts it writes.
std::string fragment(const std::string& name) {
  return cy::readTextFile(QLM_RES_DIR "/" + name);
}

// The panel texts written into the start page's element since a mark.
std::vector<std::string> panelsSince(ClientRun& run, std::size_t from) {
  std::vector<std::string> panels;
  for (const TraceEvent& e : run.eventsSince(from, "document.write", "mainWb")) {
    if (e.get("target") == "userinfro_leftdiv") panels.push_back(e.get("value"));
  }
  return panels;
}

// The index of the first event with this name and, when a key is given, this field value; when
// there is none it returns the size, which sorts after every real index, so any ordering check
// involving a missing event fails.
std::size_t indexOf(const std::vector<TraceEvent>& events, const std::string& event,
                    const std::string& key = "", const std::string& value = "") {
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].event() == event && (key.empty() || events[i].get(key) == value)) return i;
  }
  return events.size();
}

// Start-up without auto-login runs in a fixed order (window created, menu skinned, tray icon, tip,
// start page, login panel, window shown) and leaves no site request, no login and no task window.
TEST(StartUp, WithoutAutoLoginShowsTheLoginPanelAndAsksTheSiteNothing) {
  ClientRun run;
  run.start();
  const std::vector<TraceEvent> events = run.trace();
  const std::size_t created = indexOf(events, "window.create", "window", "Form1");
  const std::size_t menuSkinned = indexOf(events, "skin", "op", "menuEnableSkin");
  const std::size_t iconAdded = indexOf(events, "tray.add", "icon", run.localPage("24.ico"));
  const std::size_t tip = indexOf(events, "tray.tip", "tip", "Quillmere");
  const std::size_t startPage = indexOf(events, "browser.navigate", "url", run.localPage("i.htm"));
  const std::size_t panel = indexOf(events, "document.write", "target", "userinfro_leftdiv");
  const std::size_t shown = indexOf(events, "window.show", "window", "Form1");
  ASSERT_LT(shown, events.size());
  EXPECT_LT(created, menuSkinned);
  EXPECT_LT(menuSkinned, iconAdded);
  EXPECT_LT(iconAdded, tip);
  EXPECT_LT(tip, startPage);
  EXPECT_LT(startPage, panel);
  EXPECT_LT(panel, shown);
  EXPECT_EQ(events[panel].get("value"), fragment("needlogin.txt"));

  EXPECT_TRUE(run.site.targets().empty());
  EXPECT_FALSE(run.app().state.loggedIn);
  EXPECT_EQ(run.app().state.remindersOn, "1");
  EXPECT_EQ(run.app().state.configPath, (run.home / "config.ini").string());
  EXPECT_EQ(run.desktop().findWindow("rwForm"), nullptr);
}

// The markers are kept as strings exactly as stored, so "00234" keeps its leading zeros; the key
// "Msgmeid " is written with its trailing space, and Pub_newTs is not taken from the file.
TEST(StartUp, ReadsThePollerMarkersOfTheSettingsFile) {
  ClientRun run;
  run.writeConfig("Pub_Rw_Lastid", "00234");
  run.writeConfig("GL_Rw_Lastid", "7");
  run.writeConfig("Pub_noticeid", "12");
  run.writeConfig("Msgmeid ", "99");
  run.writeConfig("User_TGid", "5");
  run.writeConfig("Pub_newTs", "3");
  run.start();
  const client::ClientState& s = run.app().state;
  EXPECT_EQ(s.pubRwLastId, "00234");
  EXPECT_EQ(s.glRwLastId, "7");
  EXPECT_EQ(s.pubNoticeId, "12");
  EXPECT_EQ(s.msgMeId, "99");
  EXPECT_EQ(s.userTgId, "5");
  EXPECT_EQ(s.pubNewTs, "");  // counters start empty in every run
  EXPECT_EQ(s.taskBaseUrl, run.taskBase());
  EXPECT_EQ(s.portalBaseUrl, run.portalBase());
  EXPECT_EQ(s.siteBaseUrl, run.site.root());
  EXPECT_EQ(s.clientVersion, "1025");
}

// The flag is read with surrounding spaces ignored, so " 1 " logs in while "11" and "yes" do not;
// the stored userid and pass are sent as they stand.
TEST(StartUp, AutoLoginOnlyWhenTheFlagIsExactlyOne) {
  const struct {
    std::string flag;
    bool logsIn;
  } cases[] = {{"1", true},  {" 1 ", true}, {"yes", false},
               {"0", false}, {"", false},   {"11", false}};
  for (const auto& c : cases) {
    ClientRun run;
    run.writeConfig("autologin", c.flag);
    run.writeConfig("userid", "1234");
    run.writeConfig("pass", "0123456789ABCDEF0123456789ABCDEF");
    run.site.reply(kLoginPath, run.successReply());
    run.start();
    const auto requests = run.site.targetsTo(kLoginPath);
    ASSERT_EQ(requests.size(), c.logsIn ? 1u : 0u) << "autologin=\"" << c.flag << "\"";
    if (!c.logsIn) continue;
    EXPECT_NE(requests[0].find("&uid=1234&pass=0123456789ABCDEF0123456789ABCDEF&"),
              std::string::npos)
        << requests[0];
    EXPECT_TRUE(run.app().state.loggedIn);
  }
}

// Two panel writes, the login panel at start and then the summary; the task window is signed in
// through the portal with v=soft and docked at the main window's right edge, with matching tops.
TEST(StartUp, SuccessfulAutoLoginShowsTheSummaryAndDocksTheSignedInTaskWindow) {
  ClientRun run;
  run.writeConfig("autologin", "1");
  run.writeConfig("userid", "1234");
  run.writeConfig("pass", "0123456789ABCDEF0123456789ABCDEF");
  run.site.reply(kLoginPath, run.successReply());
  run.start();

  const std::vector<std::string> panels = panelsSince(run, 0);
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_EQ(panels[1], fragment("havelogin.txt"));
  const auto signIn = run.navigationsSince(0, "rwWb");
  ASSERT_FALSE(signIn.empty());
  EXPECT_TRUE(
      signIn.back().starts_with(run.portalBase() + "gateway/rightWindowlogin.asp?v=soft&rndYzm="))
      << signIn.back();
  platform::Window& main = run.app().Form1->window();
  platform::Window& task = run.app().rwForm->window();
  EXPECT_TRUE(main.visible());
  EXPECT_TRUE(task.visible());
  EXPECT_EQ(task.bounds().left, main.bounds().right());
  EXPECT_EQ(task.bounds().top, main.bounds().top);
}

// Neither a userid nor a credential that can be opened stops the request: it goes out with empty
// uid and pass, and the site's error is shown.
TEST(StartUp, AutoLoginWithoutUserIdOrReadableCredentialStillAsks) {
  ClientRun run;
  run.writeConfig("autologin", "1");
  run.writeConfig("pass", "sealed1:00ff");  // a protected value that cannot be opened
  run.site.reply(kLoginPath, "error:账号或密码错误");
  run.start();
  const auto requests = run.site.targetsTo(kLoginPath);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].find("&uid=&pass=&clientVersion=1025&"), std::string::npos) << requests[0];
  EXPECT_EQ(run.alertShown(), "账号或密码错误");
  EXPECT_FALSE(run.app().state.loggedIn);
}

// The command links of the main window, with a user logged in.
struct LinkCase {
  std::string link;
  // Receives the run, the mark taken before the link, and the signed query as it was before the
  // link was followed.
  std::function<void(ClientRun&, std::size_t mark, const std::string& queryBefore)> check;
};

// Exactly one task-window navigation, to taskBase + path + "&sjs=" + eight code characters; the
// length check adds 5 for "&sjs=" and 8 for the code.
std::function<void(ClientRun&, std::size_t, const std::string&)> opensTaskPage(
    const std::string& path) {
  return [path](ClientRun& run, std::size_t mark, const std::string&) {
    const auto urls = run.navigationsSince(mark, "rwWb");
    ASSERT_EQ(urls.size(), 1u);
    // The task window adds its own cache-buster to every web address it opens.
    const std::string expected = run.taskBase() + path;
    EXPECT_TRUE(urls[0].starts_with(expected + "&sjs=")) << urls[0];
    EXPECT_EQ(urls[0].size(), expected.size() + 5 + 8) << urls[0];
    EXPECT_TRUE(run.app().rwForm->window().visible());
  };
}

// Exactly one panel write since the mark, holding the named fragment.
std::function<void(ClientRun&, std::size_t, const std::string&)> writesPanel(
    const std::string& name) {
  return [name](ClientRun& run, std::size_t mark, const std::string&) {
    EXPECT_EQ(panelsSince(run, mark), std::vector<std::string>{fragment(name)});
  };
}

// Exactly one external open, of the address built from the query before the click, and no
// navigation of the main browser.
std::function<void(ClientRun&, std::size_t, const std::string&)> opensExternally(
    const std::function<std::string(ClientRun&, const std::string&)>& url) {
  return [url](ClientRun& run, std::size_t mark, const std::string& queryBefore) {
    const auto opened = run.eventsSince(mark, "url.open");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].get("url"), traced(url(run, queryBefore)));
    EXPECT_TRUE(run.navigationsSince(mark, "mainWb").empty());
  };
}

// For each link, a logged-in client follows it once; the main browser must cancel that navigation
// exactly once before the case's own check runs.
TEST(CommandLinks, EveryRowOfTheTable) {
  const LinkCase cases[] = {
      {"qlm://changetouxiang/", opensTaskPage("User_Photo.asp?status=1&v=soft")},
      {"qlm://login/",
       [](ClientRun& run, std::size_t, const std::string&) {
         // The summary panel holds no login form: the password reads as empty.
         EXPECT_EQ(run.alertShown(), "请输入密码");
         // The summary panel has no password field, so the empty password is reported; the flag
         // was written as "0" before that check.
         EXPECT_EQ(run.config("autologin"), "0");
       }},
      {"qlm://showreg/", writesPanel("needreg.txt")},
      {"qlm://showlogin/", writesPanel("needlogin.txt")},
      {"qlm://reg/",
       [](ClientRun& run, std::size_t mark, const std::string&) {
         // Registration runs a script, cancels the navigation and quits, and these three events
         // alone follow the mark, in this order.
         std::vector<std::string> seen;
         for (const TraceEvent& e : run.traceSince(mark)) seen.push_back(e.event());
         EXPECT_EQ(seen, (std::vector<std::string>{"script", "browser.cancel", "quit"}));
       }},
      {"qlm://refresh_index/",
       [](ClientRun& run, std::size_t, const std::string&) {
         // Two login requests: the one made by loginAsUser and the refresh.
         EXPECT_EQ(run.site.targetsTo(kLoginPath).size(), 2u);
       }},
      {"qlm://logout/", [](ClientRun& run, std::size_t,
                           const std::string&) { EXPECT_FALSE(run.app().state.loggedIn); }},
      {"qlm://qiandao/",
       [](ClientRun& run, std::size_t, const std::string&) {
         // The check-in, its message, then the refresh of the summary.
         std::vector<std::string> gateway;
         // Gateway targets with their queries cut off: the login of loginAsUser, the check-in,
         // then the refresh.
         for (const std::string& target : run.site.targets()) {
           if (target.find("/gateway/") != std::string::npos) {
             gateway.push_back(target.substr(0, target.find('?')));
           }
         }
         EXPECT_EQ(gateway, (std::vector<std::string>{kLoginPath, kAssignPath, kLoginPath}));
         EXPECT_EQ(run.alertShown(), "签到成功");
       }},
      {"qlm://allmission/", opensTaskPage("Hall.asp?missionorder=time&v=soft")},
      {"qlm://mymission_needfinish/", opensTaskPage("User_MymissionList.asp?status=1&v=soft")},
      {"qlm://myaccount/", opensTaskPage("User_Account.asp?status=1&v=soft")},
      {"qlm://qlm_ie/", opensExternally([](ClientRun& run, const std::string& query) {
         return run.portalBase() + "gateway/rightWindowlogin.asp?v=ie&" + query + "&fr=client1025";
       })},
      {"qlm://reg_inie/", opensExternally([](ClientRun& run, const std::string&) {
         // The address carries "fr" twice, as the client builds it.
         return run.site.root() + "reg.asp?fr=soft&v=1025&fr=client1025";
       })},
      {"qlm://getpass_inie/", opensExternally([](ClientRun& run, const std::string&) {
         return run.site.root() + "getpassword.asp?fr=soft&v=1025&fr=client1025";
       })},
      {"qlm://user_edituser/", opensTaskPage("User_EditUser.asp?v=soft")},
      {"qlm://caiwu_txlist/", opensTaskPage("User_TixianList.asp?v=soft")},
      {"qlm://caiwu_czlist/", opensTaskPage("User_ChongzhiList.asp?v=soft")},
      {"qlm://agent_missionlist/", opensTaskPage("Agent_missionList.asp?v=soft")},
      {"qlm://accountsafe_editpass/", opensTaskPage("User_Editpass.asp?v=soft")},
      {"qlm://accountsafe_bindtel/", opensTaskPage("User_AddMobile.asp?v=soft")},
      {"qlm://user_top/", opensTaskPage("Top_UserInComeToday.asp?v=soft")},
      {"qlm://user_advice/", opensTaskPage("User_AdviceList_me.asp?v=soft")},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.link);
    ClientRun run;
    run.site.reply(kAssignPath, "success:签到成功");
    run.start();
    run.loginAsUser();
    ASSERT_TRUE(run.app().state.loggedIn);
    const std::string queryBefore = run.app().state.signedQuery;
    const std::size_t mark = run.mark();
    run.run("follow Form1.mainWb " + c.link);
    const auto cancelled = run.eventsSince(mark, "browser.cancel", "mainWb");
    ASSERT_EQ(cancelled.size(), 1u);
    EXPECT_EQ(cancelled[0].get("url"), c.link);
    c.check(run, mark, queryBefore);
  }
}

TEST(CommandLinks, CapitalsAreAnOrdinaryAddressThatFailsToTheBlankPage) {
  ClientRun run;
  run.start();
  const std::size_t mark = run.mark();
  run.run("follow Form1.mainWb QLM://LOGIN/");
  EXPECT_TRUE(run.eventsSince(mark, "browser.cancel").empty());
  EXPECT_EQ(run.navigationsSince(mark, "mainWb"),
            (std::vector<std::string>{"QLM://LOGIN/", run.localPage("blank.htm")}));
  EXPECT_TRUE(run.site.targets().empty());
  EXPECT_EQ(run.alertShown(), std::nullopt);
}

// Trailing text after "login/" makes the link a task key rather than the login command: without a
// user it asks for a login and shows the login panel; with one, the task window is docked and
// shown though nothing is opened.
TEST(CommandLinks, TrailingTextMakesThePageKeyAndAsksForALogin) {
  ClientRun run;
  run.start();
  std::size_t mark = run.mark();
  run.run("follow Form1.mainWb qlm://login/now");
  EXPECT_EQ(run.eventsSince(mark, "browser.cancel").size(), 1u);
  EXPECT_EQ(run.alertShown(), "您还没有登录哦~ 请输入账号密码登录。");
  EXPECT_EQ(panelsSince(run, mark), std::vector<std::string>{fragment("needlogin.txt")});
  EXPECT_TRUE(run.site.targets().empty());

  // Closing the alert before logging in.
  run.run("click alertForm.Command1");
  run.loginAsUser();
  mark = run.mark();
  // Hidden first, so visible() afterwards shows the link itself brought the window up.
  run.app().rwForm->window().hide();
  run.run("follow Form1.mainWb qlm://login/now");
  // A key the task window does not know opens nothing, but the window is docked and shown.
  EXPECT_TRUE(run.navigationsSince(mark, "rwWb").empty());
  EXPECT_TRUE(run.app().rwForm->window().visible());
}

// A key not in the table goes to the task window as taskBase + "User/?" + signed query + sjs; a
// newly created task window first loads the blank page, giving two navigations.
TEST(CommandLinks, UnlistedKeyGoesToTheTaskWindowUnchanged) {
  ClientRun run;
  run.start();
  const std::size_t mark = run.mark();
  run.run("follow Form1.mainWb qlm://user/");
  const auto urls = run.navigationsSince(mark, "rwWb");
  ASSERT_EQ(urls.size(), 2u);  // the blank page of the new window, then the user page
  EXPECT_EQ(urls[0], run.localPage("blank.htm"));
  const std::string expected = traced(run.taskBase() + "User/?" + run.app().state.signedQuery);
  EXPECT_TRUE(urls[1].starts_with(expected + "&sjs=")) << urls[1];
  EXPECT_TRUE(urls[1].starts_with(run.taskBase() + "User/?rndYzm=")) << urls[1];
}

// An ordinary web address is followed as it is, with no cancel.
TEST(CommandLinks, OrdinaryLinkIsFollowedUnchanged) {
  ClientRun run;
  run.start();
  const std::size_t mark = run.mark();
  const std::string page = run.site.root() + "news/1.html?a=1";
  run.run("follow Form1.mainWb " + page);
  EXPECT_EQ(run.navigationsSince(mark, "mainWb"), std::vector<std::string>{page});
  EXPECT_TRUE(run.eventsSince(mark, "browser.cancel").empty());
}

// Each completed page gets three writes in this order: the scroll attribute, then the border and
// margin styles.
TEST(PortalBrowser, EveryCompletedPageLosesScrollBarsBorderAndMargin) {
  ClientRun run;
  run.start();
  const std::size_t mark = run.mark();
  run.run("follow Form1.mainWb " + run.localPage("i.htm"));
  std::vector<std::string> writes;
  for (const TraceEvent& e : run.eventsSince(mark, "document.write", "mainWb")) {
    writes.push_back(e.get("kind") + " " + e.get("target") + "=" + e.get("value"));
  }
  EXPECT_EQ(writes, (std::vector<std::string>{"bodyAttribute scroll=no", "bodyStyle border=0px",
                                              "bodyStyle margin=0px"}));
}

// A navigation error sends the main browser to the blank page once; when the blank page is
// missing, that failed fallback and a later error event add no further navigation, so the failure
// does not loop.
TEST(PortalBrowser, FailedNavigationShowsTheBlankPageOnce) {
  ClientRun run;
  run.start();
  std::size_t mark = run.mark();
  run.run("event Form1.mainWb error 404");
  EXPECT_EQ(run.navigationsSince(mark, "mainWb"),
            std::vector<std::string>{run.localPage("blank.htm")});

  // Without a blank page the failure does not repeat itself.
  test_support::TempFolder res;
  std::filesystem::copy(QLM_RES_DIR, res.path(), std::filesystem::copy_options::recursive);
  std::filesystem::remove(res / "blank.htm");
  // A client whose resources come from a copied folder without the blank page.
  ClientRun broken({.resFolder = res.path().string()});
  broken.start();
  mark = broken.mark();
  broken.run("follow Form1.mainWb " + broken.site.root() + "missing\nwait 1000");
  broken.run("event Form1.mainWb error 500\nwait 1000");
  EXPECT_EQ(
      broken.navigationsSince(mark, "mainWb"),
      (std::vector<std::string>{broken.site.root() + "missing", broken.localPage("blank.htm")}));
}

// The registration panel is written only while the network is on; offline the link writes nothing.
TEST(Panels, RegistrationPanelOnlyWhileOnline) {
  ClientRun run;
  run.start();
  std::size_t mark = run.mark();
  run.run("network off\nfollow Form1.mainWb qlm://showreg/");
  EXPECT_TRUE(panelsSince(run, mark).empty());
  mark = run.mark();
  run.run("network on\nfollow Form1.mainWb qlm://showreg/");
  EXPECT_EQ(panelsSince(run, mark), std::vector<std::string>{fragment("needreg.txt")});
}

// Missing fragments: the panel gets a notice naming the missing file, start-up goes on, and a
// later login still succeeds and shows the task window.
TEST(Panels, MissingFragmentShowsANoticeAndTheClientGoesOn) {
  test_support::TempFolder res;
  std::filesystem::copy(QLM_RES_DIR, res.path(), std::filesystem::copy_options::recursive);
  std::filesystem::remove(res / "needlogin.txt");
  std::filesystem::remove(res / "havelogin.txt");
  ClientRun run({.resFolder = res.path().string()});
  run.site.reply(kLoginPath, run.successReply());
  run.start();
  const auto panels = panelsSince(run, 0);
  ASSERT_EQ(panels.size(), 1u);
  EXPECT_NE(panels[0].find("needlogin.txt"), std::string::npos) << panels[0];

  // Without the summary fragment the login still succeeds; its elements are simply not there.
  const std::size_t mark = run.mark();
  run.run("follow Form1.mainWb qlm://refresh_index/");
  EXPECT_TRUE(run.app().state.loggedIn);
  const auto summary = panelsSince(run, mark);
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_NE(summary[0].find("havelogin.txt"), std::string::npos) << summary[0];
  EXPECT_TRUE(run.app().rwForm->window().visible());
}

// The timer ticks every 60000 ms and counts from start-up whether or not anyone is logged in: five
// ticks before the login and five after reach the tenth, which refreshes; the count then restarts,
// so the refresh after that comes ten ticks later.
TEST(AutoRefresh, TheTenthMinuteRefreshesALoggedInUser) {
  ClientRun run;
  run.start();
  run.run("wait 300000");  // five ticks before the login
  run.loginAsUser();
  ASSERT_EQ(run.site.targetsTo(kLoginPath).size(), 1u);
  run.run("wait 299999");
  EXPECT_EQ(run.site.targetsTo(kLoginPath).size(), 1u);
  run.run("wait 1");  // the tenth tick
  EXPECT_EQ(run.site.targetsTo(kLoginPath).size(), 2u);
  run.run("wait 540000");  // nine more
  EXPECT_EQ(run.site.targetsTo(kLoginPath).size(), 2u);
  run.run("wait 60000");
  EXPECT_EQ(run.site.targetsTo(kLoginPath).size(), 3u);
  // After a refresh tick the counter is back at zero.
  EXPECT_EQ(run.app().state.autoRefreshTicks, 0);
}

// Twenty minutes with nobody logged in ask the site nothing, and the counter ends at zero.
TEST(AutoRefresh, NobodyLoggedInNothingAsked) {
  ClientRun run;
  run.start();
  run.run("wait 1200000");
  EXPECT_TRUE(run.site.targets().empty());
  EXPECT_EQ(run.app().state.autoRefreshTicks, 0);
}

}  // namespace
}  // namespace client_test
