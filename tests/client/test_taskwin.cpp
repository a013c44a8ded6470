// The task window: openTaskPage by key and by address, docking, its own command links, the local
// error pages, progress, back and next.
#include <gtest/gtest.h>

#include "ClientFixture.h"
#include "client/taskwin/RwForm.h"

namespace client_test {
namespace {

// The alert text that openTaskPage shows when a key needs a logged-in user who is not there.
const std::string kLoginPrompt = "您还没有登录哦~ 请输入账号密码登录。";

// The address after the task window's cache-buster is taken off; fails when there is none.
std::string withoutCacheBuster(const std::string& url) {
  // rfind takes the last sjs=, so an sjs inside the page's own query is not mistaken for the
  // cache-buster.
  const std::size_t at = url.rfind("sjs=");
  EXPECT_NE(at, std::string::npos) << url;
  EXPECT_EQ(url.size(), at + 4 + 8) << url;
  EXPECT_TRUE(url[at - 1] == '&' || url[at - 1] == '?') << url;
  // The separator is dropped too, so p?a=1&sjs=… gives back p?a=1 and page?sjs=… gives back page.
  return url.substr(0, at - 1);
}

// The task window, loaded and with its blank start page in place.
client::rwForm& loadedTaskWindow(ClientRun& run) {
  client::rwForm& form = run.app().rwForm.get();
  // Pumping events lets the blank start page's navigation reach the trace before the caller marks
  // it.
  run.desktop().processPendingEvents();
  return form;
}

void openTaskPage(ClientRun& run, const std::string& key) {
  client::openTaskPage(run.app(), key);
  // Pumped here as well, so the navigations openTaskPage causes are in the trace when the test
  // reads it.
  run.desktop().processPendingEvents();
}

// Without a user, only the exact keys allmission and user open a page. Matching is case-sensitive,
// so ALLMISSION gets the prompt, and so do an empty key and an outside address.
TEST(OpenTaskPage, KeysWithoutAUser) {
  const struct {
    std::string key;
    std::string page;  // empty: the login prompt instead
  } cases[] = {
      {"allmission", "AllMission/?"},
      {"user", "User/?"},
      {"mymission_needfinish", ""},
      {"mymission_back", ""},
      {"User_touxiang", ""},
      {"http://elsewhere.example/x", ""},
      {"ALLMISSION", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ClientRun run;
    run.start();
    // The mark limits navigationsSince to what this call caused, not the start-up.
    const std::size_t mark = run.mark();
    openTaskPage(run, c.key);
    const auto urls = run.navigationsSince(mark, "rwWb");
    if (c.page.empty()) {
      EXPECT_EQ(run.alertShown(), kLoginPrompt);
      EXPECT_TRUE(urls.empty());
      // A refused key creates no task window at all.
      EXPECT_EQ(run.desktop().findWindow("rwForm"), nullptr);
      continue;
    }
    EXPECT_EQ(run.alertShown(), std::nullopt);
    ASSERT_EQ(urls.size(), 2u);  // the new window's blank page, then the task page
    EXPECT_EQ(urls[0], run.localPage("blank.htm"));
    EXPECT_EQ(withoutCacheBuster(urls[1]),
              traced(run.taskBase() + c.page + run.app().state.signedQuery));
    // With nobody logged in, the signed query carries an empty uid and pass.
    EXPECT_NE(run.app().state.signedQuery.find("&uid=&pass=&"), std::string::npos);
    EXPECT_TRUE(run.app().rwForm->window().visible());
  }
}

// With a user, the member keys map to their own pages; both mymission keys lead to the same
// status=5 list. A full address is navigated as given. ALLMISSION still navigates nothing, but
// with no prompt.
TEST(OpenTaskPage, KeysWithAUser) {
  const struct {
    std::string key;
    std::string page;  // "=": the key itself unchanged; empty: nothing navigated
  } cases[] = {
      {"allmission", "AllMission/?"},
      {"user", "User/?"},
      {"mymission_needfinish", "Mission/User_MymissionList.asp?status=5&"},
      {"mymission_back", "Mission/User_MymissionList.asp?status=5&"},
      {"User_touxiang", "User_touxiang/?1=1&"},
      {"http://elsewhere.example/Hall.asp?missionorder=time&v=soft", "="},
      {"ALLMISSION", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ClientRun run;
    run.start();
    run.loginAsUser();
    // Hiding the window first means the final visibility check proves openTaskPage shows it again.
    run.app().rwForm->window().hide();
    const std::string before = run.app().state.signedQuery;
    const std::size_t mark = run.mark();
    openTaskPage(run, c.key);
    EXPECT_EQ(run.alertShown(), std::nullopt);
    // The query is rebuilt on every call, even for keys that navigate nowhere.
    EXPECT_NE(run.app().state.signedQuery, before);  // built anew on every call
    const auto urls = run.navigationsSince(mark, "rwWb");
    if (c.page.empty()) {
      EXPECT_TRUE(urls.empty());
    } else {
      ASSERT_EQ(urls.size(), 1u);
      EXPECT_EQ(
          withoutCacheBuster(urls[0]),
          c.page == "=" ? c.key : traced(run.taskBase() + c.page + run.app().state.signedQuery));
    }
    EXPECT_TRUE(run.app().rwForm->window().visible());
  }
}

TEST(Docking, TaskWindowBesideTheMainWindow) {
  ClientRun run;
  run.start();
  run.loginAsUser();
  platform::Window& main = run.app().Form1->window();
  // Rect is left, top, width, height, as the drag test shows.
  main.setBounds({1000, 500, 3450, 7900});
  client::dockTaskWindow(run.app());
  // The task window's left is 1000+3450 = 4450, the main window's right edge. It keeps the main
  // window's top 500 and height 7900 and takes a width of 9400.
  EXPECT_EQ(run.app().rwForm->window().bounds(), (platform::Rect{4450, 500, 9400, 7900}));
  // The browser fills the window inside a 2-unit left margin, 495 units below the top.
  EXPECT_EQ(run.app().rwForm->rwWb.bounds(), (platform::Rect{2, 495, 9350, 6900}));
  EXPECT_TRUE(run.app().rwForm->window().visible());
  EXPECT_EQ(run.app().rwForm->window().state(), platform::WindowState::Normal);
}

TEST(Docking, NothingWhileTheMainWindowIsMinimisedOrMaximised) {
  // For both states, the window must stay hidden and keep its old bounds, even after the main
  // window has moved.
  for (auto state : {platform::WindowState::Minimized, platform::WindowState::Maximized}) {
    ClientRun run;
    run.start();
    run.loginAsUser();
    run.app().rwForm->window().hide();
    const platform::Rect before = run.app().rwForm->window().bounds();
    run.app().Form1->window().setState(state);
    run.app().Form1->window().move(100, 100);
    client::dockTaskWindow(run.app());
    EXPECT_FALSE(run.app().rwForm->window().visible());
    EXPECT_EQ(run.app().rwForm->window().bounds(), before);
  }
}

TEST(TaskWindow, LoadSkinsItAndShowsTheBlankPage) {
  ClientRun run;
  run.start();
  const std::size_t mark = run.mark();
  loadedTaskWindow(run);
  std::vector<std::string> calls;
  for (const TraceEvent& e : run.traceSince(mark)) {
    if (e.event() == "skin") {
      // item and subItem are joined without a space, and an empty text leaves a trailing space,
      // which the expected strings below reproduce.
      calls.push_back(e.get("op") + " " + e.get("widget") + " " + e.get("item") + e.get("subItem") +
                      " " + e.get("text"));
    }
  }
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "subclassWindow rwForm mainRight ",
                       "subclassWindow rwForm.btn_Close btn.close ",
                       "subclassWindow rwForm.IDC_BTN_DOWNLOAD right.btn.download ",
                       "subclassWindow rwForm.IDC_BTN_BACK right.btn.back ",
                       "subclassWindow rwForm.IDC_BTN_NEXT right.btn.next ",
                       "subclassWindow rwForm.IDC_STATIC_WEB static.link ",
                       "setSubItemValue rwForm.IDC_STATIC_WEB text.normal Quillmere网页版",
                       "setSubItemValue rwForm.IDC_STATIC_WEB text.over Quillmere网页版",
                       "subclassWindow rwForm.ProgressBar1 downloadlist.progress ",
                   }));
  // Loading navigates only to the local blank page, and leaves the window, the progress bar and
  // the site link hidden.
  EXPECT_EQ(run.navigationsSince(mark, "rwWb"),
            std::vector<std::string>{run.localPage("blank.htm")});
  EXPECT_FALSE(run.app().rwForm->window().visible());
  EXPECT_FALSE(run.app().rwForm->ProgressBar1.visible());
  EXPECT_FALSE(run.app().rwForm->IDC_STATIC_WEB.visible());
}

TEST(TaskWindow, ItsOwnCommandLinks) {
  ClientRun run;
  run.start();
  run.loginAsUser();
  std::size_t mark = run.mark();
  // Both links lead to the same picture page, and each cancels the browser's own navigation, so
  // exactly one cancel per link is expected.
  for (const std::string link : {"qlm://changetouxiang/", "qlm://User_touxiang/"}) {
    mark = run.mark();
    run.run("follow rwForm.rwWb " + link);
    const auto urls = run.navigationsSince(mark, "rwWb");
    ASSERT_EQ(urls.size(), 1u) << link;
    EXPECT_EQ(withoutCacheBuster(urls[0]),
              traced(run.taskBase() + "User_touxiang/?1=1&" + run.app().state.signedQuery));
    EXPECT_EQ(run.eventsSince(mark, "browser.cancel", "rwWb").size(), 1u);
  }

  mark = run.mark();
  run.run("follow rwForm.rwWb qlm://allmission/");
  ASSERT_EQ(run.navigationsSince(mark, "rwWb").size(), 1u);
  EXPECT_TRUE(run.navigationsSince(mark, "rwWb")[0].starts_with(run.taskBase() + "AllMission/?"));

  run.run("follow rwForm.rwWb qlm://refresh_index/");
  // The refresh link makes the site see a second request to the login path.
  EXPECT_EQ(run.site.targetsTo(kLoginPath).size(), 2u);

  // The task window's login link reads the main window's page, which shows the summary now.
  run.run("follow rwForm.rwWb qlm://login/");
  EXPECT_EQ(run.alertShown(), "请输入密码");
}

TEST(TaskWindow, EveryWebAddressGetsACacheBuster) {
  ClientRun run;
  run.start();
  loadedTaskWindow(run);
  const struct {
    std::string url, separator;
  } cases[] = {{run.site.root() + "page", "?sjs="}, {run.site.root() + "p?a=1", "&sjs="}};
  for (const auto& c : cases) {
    const std::size_t mark = run.mark();
    run.run("follow rwForm.rwWb " + c.url);
    const auto urls = run.navigationsSince(mark, "rwWb");
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_TRUE(urls[0].starts_with(c.url + c.separator)) << urls[0];
    EXPECT_EQ(withoutCacheBuster(urls[0]), c.url);
  }
  // Local pages are left as they are.
  const std::size_t mark = run.mark();
  run.run("follow rwForm.rwWb " + run.localPage("404.htm"));
  EXPECT_EQ(run.navigationsSince(mark, "rwWb"), std::vector<std::string>{run.localPage("404.htm")});
}

TEST(TaskWindow, NavigateErrorShowsTheLocalErrorPages) {
  const struct {
    std::string status;
    std::vector<std::string> pages;
  } cases[] = {
      {"404", {"500.htm", "404.htm"}}, {"403", {"500.htm"}}, {"-2146697211", {"500.htm"}},
      {"500", {"500.htm", "500.htm"}}, {"200", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    ClientRun run;
    run.start();
    loadedTaskWindow(run);
    // The error is raised while an ordinary site page is shown, not the local blank page.
    run.run("follow rwForm.rwWb " + run.site.root() + "page");
    const std::size_t mark = run.mark();
    run.run("event rwForm.rwWb error " + c.status);
    std::vector<std::string> expected;
    for (const std::string& page : c.pages) expected.push_back(run.localPage(page));
    EXPECT_EQ(run.navigationsSince(mark, "rwWb"), expected);
  }
}

TEST(TaskWindow, ErrorPageThatCannotLoadIsNotRetried) {
  test_support::TempFolder res;
  std::filesystem::copy(QLM_RES_DIR, res.path(), std::filesystem::copy_options::recursive);
  // The res copy lacks 500.htm, so the error page cannot load.
  std::filesystem::remove(res / "500.htm");
  ClientRun run({.resFolder = res.path().string()});
  run.start();
  loadedTaskWindow(run);
  const std::size_t mark = run.mark();
  // The wait gives a retry time to happen: the test expects one navigation to 500.htm and only the
  // scripted error event.
  run.run("event rwForm.rwWb error 403\nwait 1000");
  EXPECT_EQ(run.navigationsSince(mark, "rwWb"), std::vector<std::string>{run.localPage("500.htm")});
  EXPECT_EQ(run.eventsSince(mark, "browser.error", "rwWb").size(), 1u);
}

TEST(TaskWindow, ProgressOfPageLoading) {
  const struct {
    std::string name;
    bool barVisible;
    long progress, max;
    int maximum, value;
  } cases[] = {
      {"start of loading", false, -1, 300, 300, 0},
      {"a third", false, 100, 300, 300, 100},
      {"just under a third", true, 99, 300, 300, 99},
      {"done while hidden", false, 300, 300, 100, 0},
      {"done while shown", true, 300, 300, 100, 100},  // 285 held to the bar's maximum
      {"two thirds shown", true, 200, 1000, 1000, 200},
      {"nothing to load", true, 5, 0, 100, 0},
      {"over a third with a wide bar", true, 700, 1000, 100, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClientRun run;
    run.start();
    platform::ProgressBar& bar = loadedTaskWindow(run).ProgressBar1;
    bar.setVisible(c.barVisible);
    run.run("event rwForm.rwWb progress " + std::to_string(c.progress) + " " +
            std::to_string(c.max));
    EXPECT_EQ(bar.maximum(), c.maximum);
    EXPECT_EQ(bar.value(), c.value);
  }
}

TEST(TaskWindow, ProgressAboveAThirdJumpsToNearlyDone) {
  ClientRun run;
  run.start();
  platform::ProgressBar& bar = loadedTaskWindow(run).ProgressBar1;
  bar.setVisible(true);
  // The first event, 10 of 1000, sets the maximum to 1000. The second, 500 of 1000, is above a
  // third, so the value becomes 95 percent of 1000, or 950.
  run.run("event rwForm.rwWb progress 10 1000\nevent rwForm.rwWb progress 500 1000");
  EXPECT_EQ(bar.maximum(), 1000);
  EXPECT_EQ(bar.value(), 950);
  // A completed navigation hides the bar again.
  run.run("follow rwForm.rwWb " + run.localPage("blank.htm"));
  EXPECT_FALSE(bar.visible());
}

TEST(TaskWindow, BackAndNextFollowTheCommandState) {
  ClientRun run;
  run.start();
  client::rwForm& task = loadedTaskWindow(run);
  const std::string first = run.localPage("404.htm");
  const std::string second = run.localPage("500.htm");
  // Two local pages are visited, so there is history to go back to but none ahead.
  run.run("follow rwForm.rwWb " + first + "\nfollow rwForm.rwWb " + second);
  EXPECT_TRUE(task.IDC_BTN_BACK.enabled());
  EXPECT_FALSE(task.IDC_BTN_NEXT.enabled());
  std::size_t mark = run.mark();
  run.run("click rwForm.IDC_BTN_BACK");
  EXPECT_EQ(run.navigationsSince(mark, "rwWb"), std::vector<std::string>{first});
  EXPECT_TRUE(task.IDC_BTN_NEXT.enabled());
  mark = run.mark();
  run.run("click rwForm.IDC_BTN_NEXT");
  EXPECT_EQ(run.navigationsSince(mark, "rwWb"), std::vector<std::string>{second});

  // These events carry a command id and a state. Id 2 with state 0 turns back off, and id 1 with
  // state 1 turns next on. The id -1 event that follows leaves back off.
  run.run("event rwForm.rwWb command 2 0");
  EXPECT_FALSE(task.IDC_BTN_BACK.enabled());
  run.run("event rwForm.rwWb command 1 1\nevent rwForm.rwWb command -1 0");
  EXPECT_TRUE(task.IDC_BTN_NEXT.enabled());
  EXPECT_FALSE(task.IDC_BTN_BACK.enabled());
}

TEST(TaskWindow, DownloadBeginKeepsAnOrdinaryPageShown) {
  ClientRun run;
  run.start();
  loadedTaskWindow(run);
  // The download event comes while a site page is shown, and the browser must stay visible.
  run.run("follow rwForm.rwWb " + run.site.root() + "page\nevent rwForm.rwWb downloadbegin");
  EXPECT_TRUE(run.app().rwForm->rwWb.visible());
}

TEST(TaskWindow, CloseButtonUnloadsAndTheNextUseStartsAfresh) {
  ClientRun run;
  run.start();
  run.loginAsUser();
  std::size_t mark = run.mark();
  run.run("click rwForm.btn_Close");
  // The close button destroys the window, not just hides it.
  EXPECT_EQ(run.eventsSince(mark, "window.destroy", "rwForm").size(), 1u);
  mark = run.mark();
  run.run("follow Form1.mainWb qlm://myaccount/");
  // The next use of the task window from the main window creates it again, starting with the blank
  // page before the account page.
  EXPECT_EQ(run.eventsSince(mark, "window.create", "rwForm").size(), 1u);
  const auto urls = run.navigationsSince(mark, "rwWb");
  ASSERT_EQ(urls.size(), 2u);
  EXPECT_EQ(urls[0], run.localPage("blank.htm"));
  EXPECT_TRUE(run.app().rwForm->window().visible());
}

TEST(TaskWindow, SiteLinkOpensTheHomePageInTheDefaultBrowser) {
  ClientRun run;
  run.start();
  loadedTaskWindow(run);
  const std::size_t mark = run.mark();
  run.run("click rwForm.IDC_STATIC_WEB");
  const auto opened = run.eventsSince(mark, "url.open");
  ASSERT_EQ(opened.size(), 1u);
  std::string home = run.site.root();
  // The default-browser address is the site root without its trailing slash, followed by
  // ?fr=client1025.
  home.pop_back();
  EXPECT_EQ(opened[0].get("url"), home + "?fr=client1025");
}

TEST(TaskWindow, DraggedByItsBody) {
  ClientRun run;
  run.start();
  run.app().rwForm->window().show();
  const platform::Rect before = run.app().rwForm->window().bounds();
  // Dragging the window body moves it by 300 right and 150 up, keeping its width and height.
  run.run("drag rwForm 300 -150");
  EXPECT_EQ(run.app().rwForm->window().bounds(),
            (platform::Rect{before.left + 300, before.top - 150, before.width, before.height}));
}

}  // namespace
}  // namespace client_test
