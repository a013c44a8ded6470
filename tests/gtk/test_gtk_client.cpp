// The client on the Linux desktop against the demo site, driven with the real keyboard and mouse:
// the start page with its login panel, a login that docks the task window, command links in both
// views, hiding and the tray icon, the menu. A screenshot of each state is saved.
#include <gtest/gtest.h>

#include "GtkTestSupport.h"
#include "TestSupport.h"
#include "client/core/App.h"
#include "platform/posix/PosixServices.h"
#include "site/DemoSite.h"

namespace {

using namespace gtk_test;
using namespace platform;

// Twips to the nearest pixel, as the desktop places windows.
int pixels(Twips t) {
  return (t + 7) / 15;
}

// The screen position (pixels) of a point inside a window, given in twips from its corner.
std::string at(Window& window, Twips x, Twips y) {
  const Rect b = window.bounds();
  return std::to_string((b.left + x) / 15) + " " + std::to_string((b.top + y) / 15);
}

// Clicks a control with the real mouse, a little inside its top-left corner.
void click(Control& control) {
  const Rect b = control.bounds();
  shell("xdotool mousemove " + at(control.window(), b.left + 90, b.top + 90) + " click 1");
}

// The demo site without its timed events: the tests decide what happens.
site::SiteOptions quietSite() {
  site::SiteOptions options;
  options.timelineFile = "/dev/null";
  return options;
}

class GtkClient : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = site_.start(0);
    services_ = posix::installServices({.keyFile = home_ / "credential.key", .ui = &desktop()});
    client::RunSettings settings;
    settings.folder = home_.path().string();
    settings.resFolder = QLM_RES_DIR;
    settings.siteUrl = "http://127.0.0.1:" + std::to_string(port_) + "/";
    settings.taskServerUrl = settings.siteUrl;
    app_ = std::make_unique<client::App>(desktop(), settings);
  }
  void TearDown() override {
    app_.reset();
    settle(200ms);
    site_.stop();
  }

  client::Form1& main() { return *app_->Form1; }
  std::string taskBase() const { return "http://127.0.0.1:" + std::to_string(port_) + "/V4.0/"; }

  // Logs in by hand: the keyboard fills the panel, Enter in the password field follows the
  // page's own login link.
  void loginWithKeyboard(const std::string& account, const std::string& password) {
    Browser& wb = main().mainWb;
    const Rect b = wb.bounds();
    // No window manager gives the clicked window the keyboard here: the test does.
    shell("xdotool search --name '^Quillmere$' windowfocus --sync");
    // Into the panel's title, then on with Tab: the account field, the password field.
    shell("xdotool mousemove " + at(main().window(), b.left + 300, b.top + 300) + " click 1");
    settle();
    shell("xdotool key Tab type '" + account + "'");
    shell("xdotool key Tab type '" + password + "'");
    ASSERT_TRUE(waitUntil([&] { return wb.elementValue("uid") == account; }))
        << "typed into the account field: " << wb.elementValue("uid").value_or("(none)");
    shell("xdotool key Return");
  }

  test_support::TempFolder home_;
  site::DemoSite site_{quietSite()};
  int port_ = 0;
  std::unique_ptr<posix::ServiceSet> services_;
  std::unique_ptr<client::App> app_;
};

TEST_F(GtkClient, StartsWithTheLoginPanelLogsInAndDocksTheTaskWindow) {
  main();  // the start-up
  ASSERT_TRUE(waitUntil([&] { return main().mainWb.elementValue("uid").has_value(); }));
  EXPECT_TRUE(main().window().visible());
  EXPECT_EQ(main().mainWb.elementChecked("inpAutoLogin"), false);
  settle();
  Shot("client-start");

  loginWithKeyboard("demo", "demo123");
  // The user summary replaces the panel and the task window docks to the right.
  Window& task = app_->rwForm->window();
  ASSERT_TRUE(waitUntil([&] { return task.visible(); }));
  ASSERT_TRUE(waitUntil([&] { return !main().mainWb.elementValue("uid").has_value(); }));
  const Rect m = main().window().bounds();
  EXPECT_EQ(task.bounds(), (Rect{m.left + m.width, m.top, 9400, m.height}));
  EXPECT_EQ(app_->rwForm->rwWb.bounds(), (Rect{2, 495, 9350, m.height - 1000}));
  ASSERT_TRUE(waitUntil([&] {
    return app_->rwForm->rwWb.locationUrl().find("rightWindowlogin.asp") != std::string::npos;
  }));
  shell("xdotool mousemove 1 799");  // no tooltip in the picture
  settle(800ms);
  // Both windows are on the screen side by side (the task window may run off the screen's edge).
  const int right = std::min(1279, pixels(m.left + m.width + 9400) - 1);
  auto docked =
      shotWhen("client-logged-in", [&](const Shot& s) { return s.litBox().right == right; });
  EXPECT_EQ(docked->litBox().left, pixels(m.left));
  EXPECT_EQ(docked->litBox().right, right);
  EXPECT_EQ(docked->litBox().top, pixels(m.top));
}

TEST_F(GtkClient, ClientLinksInEitherViewAreCancelledAndCarriedOut) {
  main();
  ASSERT_TRUE(waitUntil([&] { return main().mainWb.elementValue("uid").has_value(); }));
  loginWithKeyboard("demo", "demo123");
  Browser& rwWb = app_->rwForm->rwWb;
  ASSERT_TRUE(
      waitUntil([&] { return rwWb.locationUrl().find("rightWindowlogin") != std::string::npos; }));
  const std::string mainPage = main().mainWb.locationUrl();

  // A link of the main view, followed by the page's own script.
  const DocumentWrite mainLink[] = {DocumentWrite::innerHtml(
      "userinfro_leftdiv", "<img src='none.png' onerror=\"location.href='qlm://myaccount/'\">")};
  EXPECT_EQ(main().mainWb.writeDocument(mainLink), 1u);
  ASSERT_TRUE(waitUntil([&] {
    return rwWb.locationUrl().starts_with(taskBase() + "User_Account.asp?status=1&v=soft&sjs=");
  }));
  EXPECT_EQ(main().mainWb.locationUrl(), mainPage);  // the main view stays on its page

  // A link of the task view opens the task hall in the task view itself.
  const std::string before = rwWb.locationUrl();
  const DocumentWrite taskLink[] = {DocumentWrite::bodyAttribute("data-x", "1")};
  ASSERT_EQ(rwWb.writeDocument(taskLink), 1u);
  rwWb.navigate("qlm://allmission/");
  // The task view loads the hall with its cache-buster (the address without it shows only
  // while the rewrite is under way).
  ASSERT_TRUE(waitUntil([&] {
    const std::string url = rwWb.locationUrl();
    return url.starts_with(taskBase() + "AllMission/?") && url.find("&sjs=") != std::string::npos;
  }));
  EXPECT_NE(rwWb.locationUrl(), before);
  settle(500ms);
  Shot("client-task-hall");
}

TEST_F(GtkClient, HiddenByItsButtonAndBroughtBackByTheTrayIcon) {
  shell(
      "trayer --edge top --align left --widthtype pixel --width 40 --heighttype pixel "
      "--height 24 --SetDockType false --transparent false >/dev/null 2>&1 & echo $! > '" +
      (home_ / "trayer.pid").string() + "'");
  settle(1s);
  main();
  ASSERT_TRUE(waitUntil([&] { return main().mainWb.elementValue("uid").has_value(); }));
  settle(500ms);
  click(main().Command2);  // btn_Close lies beyond the narrow window's right edge
  ASSERT_TRUE(waitUntil([&] { return !main().window().visible(); }));
  {
    auto hidden = shotWhen("client-hidden", [](const Shot& s) { return s.litBox().right < 40; });
    EXPECT_LT(hidden->litBox().right, 40);  // only the tray is left on the screen
  }
  const bool back = waitUntil(
      [&] {
        shell("xdotool mousemove 12 12 click 1");
        settle(200ms);
        return main().window().visible();
      },
      8s);
  EXPECT_TRUE(back);
  settle(500ms);
  Shot("client-tray-restored");
  // Nobody is logged in: the tray asks for a login and the task window stays hidden.
  EXPECT_TRUE(app_->alertForm.loaded());
  EXPECT_FALSE(app_->rwForm->window().visible());

  // The menu button pops the main menu up; Escape closes it.
  app_->alertForm.unload();
  later(700ms, "import -window root '" + (screenshotFolder() / "client-menu.png").string() +
                   "'; xdotool key Escape");
  click(main().IDC_BTN_MENU);
  settle(1500ms);
  shell("kill $(cat '" + (home_ / "trayer.pid").string() + "')");
}

}  // namespace
