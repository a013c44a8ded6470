// The Linux desktop on a real (virtual) X screen: windows where the twips say, regions, the
// WebKit browser with its events and document access, menus, the tray icon, timers, the shell
// and the process list.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <fstream>
#include <thread>

#include "GtkTestSupport.h"
#include "LoopbackServer.h"
#include "TestSupport.h"
#include "platform/posix/PosixServices.h"

namespace {

using namespace gtk_test;
using namespace platform;

constexpr int kTpp = 15;

WindowSpec spec(const std::string& name, Rect bounds, Border border = Border::None) {
  WindowSpec s;
  s.name = name;
  s.caption = name;
  s.bounds = bounds;
  s.border = border;
  return s;
}

Rect px(int left, int top, int width, int height) {
  return {left * kTpp, top * kTpp, width * kTpp, height * kTpp};
}

// Shows the window and waits until the screen has it.
void showAndSettle(Window& window) {
  window.show();
  settle(400ms);
}

TEST(GtkScreen, TwipsPerPixelAndAreasOfTheVirtualScreen) {
  const Screen screen = desktop().screen();
  EXPECT_EQ(screen.twipsPerPixelX, kTpp);  // 96 dots per inch
  EXPECT_EQ(screen.size, (Size{1280 * kTpp, 800 * kTpp}));
  // No window manager on the test screen: the work area is the whole screen.
  EXPECT_EQ(screen.workArea, (Rect{0, 0, 1280 * kTpp, 800 * kTpp}));
}

// A skinned, borderless window lands where its twips say, and its region cuts it down on the
// screen; the region grows like the pop-up's rise.
TEST(GtkWindow, PlacedInPixelsFromTwipsAndCutByItsRegion) {
  auto window = desktop().createWindow(spec("Probe", px(150, 100, 200, 120)));
  desktop().skin().subclassWindow(*window, "msg");
  window->setRegion(Rect{0, 80 * kTpp, 200 * kTpp, 200 * kTpp});
  showAndSettle(*window);
  {
    auto shot = shotWhen("window-region-band", [](const Shot& s) { return s.litBox().top == 180; });
    ASSERT_TRUE(shot->valid());
    const auto box = shot->litBox();
    EXPECT_EQ(box.left, 150);
    EXPECT_EQ(box.top, 180);  // only the bottom 40 rows
    EXPECT_EQ(box.right, 349);
    EXPECT_EQ(box.bottom, 219);
  }
  window->setRegion(Rect{0, 0, 200 * kTpp, 200 * kTpp});
  {
    auto shot =
        shotWhen("window-region-whole", [](const Shot& s) { return s.litBox().top == 100; });
    const auto box = shot->litBox();
    EXPECT_EQ(box.top, 100);
    EXPECT_EQ(box.bottom, 219);
  }
  window->move(400 * kTpp, 300 * kTpp);
  settle();
  EXPECT_EQ(window->bounds(), px(400, 300, 200, 120));
  auto moved = shotWhen("window-moved", [](const Shot& s) { return s.litBox().left == 400; });
  EXPECT_EQ(moved->litBox().left, 400);
  EXPECT_EQ(moved->litBox().top, 300);
}

TEST(GtkWindow, HiddenWindowLeavesTheScreenAndCloseRequestsGoToTheForm) {
  auto window = desktop().createWindow(spec("Closable", px(10, 10, 100, 80)));
  desktop().skin().subclassWindow(*window, "alertmsg");
  int closeRequests = 0;
  window->onCloseRequest = [&] { ++closeRequests; };
  showAndSettle(*window);
  EXPECT_TRUE(window->visible());
  // A close request from outside (the window system's delete message).
  EXPECT_TRUE(requestClose("Closable"));
  ASSERT_TRUE(waitUntil([&] { return closeRequests == 1; }));
  EXPECT_TRUE(window->visible());  // the form decides; nothing closed it
  window->hide();
  settle();
  EXPECT_FALSE(window->visible());
  auto shot = shotWhen("window-hidden", [](const Shot& s) { return s.litBox().right == -1; });
  EXPECT_EQ(shot->litBox().right, -1);  // nothing left on the black screen
}

// Setting a window that is already normal to normal (as docking does on every task page) leaves
// the stacking alone: a window opened in front of it, such as an alert, stays in front.
TEST(GtkWindow, NormalStateOfANormalWindowDoesNotRaiseIt) {
  auto back = desktop().createWindow(spec("Back", px(100, 100, 200, 120)));
  auto front = desktop().createWindow(spec("Front", px(150, 130, 200, 120)));
  desktop().skin().subclassWindow(*front, "msg");
  showAndSettle(*back);
  showAndSettle(*front);
  back->setState(WindowState::Normal);
  settle();
  // (250, 200) lies in both windows, (330, 200) only in the front one, (120, 200) only in the back.
  auto shot = shotWhen("window-stacking",
                       [](const Shot& s) { return s.pixel(250, 200) == s.pixel(330, 200); });
  EXPECT_EQ(shot->pixel(250, 200), shot->pixel(330, 200));
  EXPECT_NE(shot->pixel(250, 200), shot->pixel(120, 200));
}

TEST(GtkWindow, ButtonsClickAndTheSurfaceReportsMouseMovesOutsideControls) {
  auto window = desktop().createWindow(spec("Clicks", px(100, 100, 300, 200)));
  desktop().skin().subclassWindow(*window, "mainFrame");
  Button& button = window->addButton({"btn_Close", px(20, 40, 100, 30)});
  desktop().skin().subclassWindow(button, "button.queding");
  desktop().skin().setSubItemValue(button, "text.normal", "确定", 1);
  int clicks = 0;
  button.onClick = [&] { ++clicks; };
  std::vector<Point> moves;
  window->onMouseMove = [&](Point p) { moves.push_back(p); };
  showAndSettle(*window);

  EXPECT_EQ(shell("xdotool mousemove 170 155 click 1"), 0);  // on the button
  ASSERT_TRUE(waitUntil([&] { return clicks == 1; }));
  EXPECT_TRUE(moves.empty());
  EXPECT_EQ(shell("xdotool mousemove 290 240 sleep 0.1 mousemove 300 250"), 0);  // the surface
  ASSERT_TRUE(waitUntil([&] { return !moves.empty() && moves.back().x == 200 * kTpp; }));
  EXPECT_EQ(moves.back(), (Point{200 * kTpp, 150 * kTpp}));

  button.setEnabled(false);
  settle();
  EXPECT_EQ(shell("xdotool mousemove 170 155 click 1"), 0);
  settle();
  EXPECT_EQ(clicks, 1);  // a disabled button takes no clicks
}

// The main window's way of moving: every mouse move over its surface starts a caption drag, which
// goes ahead only while the left button is down.
TEST(GtkWindow, CaptionDragFromTheSurfaceMovesTheWindow) {
  auto window = desktop().createWindow(spec("Dragged", px(100, 100, 200, 150)));
  desktop().skin().subclassWindow(*window, "mainFrame");
  window->onMouseMove = [&](Point) { window->beginCaptionDrag(); };
  showAndSettle(*window);
  EXPECT_EQ(shell("xdotool mousemove 150 150 sleep 0.2 mousemove 155 155"), 0);
  settle();
  EXPECT_EQ(window->bounds(), px(100, 100, 200, 150));  // no button down: no drag
  // Small first steps start the drag, then the window follows the pointer by 100, 50.
  // The loop runs while the user drags.
  later(0ms,
        "xdotool mousedown 1 sleep 0.2 mousemove 156 156 sleep 0.1 mousemove 157 157 "
        "sleep 0.1 mousemove 200 180 sleep 0.1 mousemove 257 207 sleep 0.2 mouseup 1");
  ASSERT_TRUE(waitUntil([&] { return window->bounds().left >= 199 * kTpp; }));
  settle();
  const Rect moved = window->bounds();
  EXPECT_NEAR(moved.left, 200 * kTpp, kTpp);
  EXPECT_NEAR(moved.top, 150 * kTpp, kTpp);
  EXPECT_EQ(moved.width, 200 * kTpp);
  auto shot = shotWhen("window-dragged",
                       [&](const Shot& s) { return s.litBox().left == moved.left / kTpp; });
  EXPECT_EQ(shot->litBox().left, moved.left / kTpp);
  EXPECT_EQ(shot->litBox().top, moved.top / kTpp);
}

// Whole-window opacity shows where a compositing manager runs.
TEST(GtkWindow, OpacityBlendsTheWindowUnderACompositor) {
  test_support::TempFolder folder;
  const std::string pid = (folder / "compositor.pid").string();
  shell("xcompmgr -n >/dev/null 2>&1 & echo $! > '" + pid + "'");
  auto window = desktop().createWindow(spec("Faded", px(300, 300, 200, 150)));
  desktop().skin().subclassWindow(*window, "msg");
  showAndSettle(*window);
  // The compositor paints its own background behind the windows once it runs.
  const unsigned opaque = shotWhen("window-opaque", [](const Shot& s) {
                            return s.pixel(1200, 780) != 0;
                          })->pixel(400, 400);
  window->setOpacity(128);
  auto faded = shotWhen("window-faded", [&](const Shot& s) { return s.pixel(400, 400) != opaque; });
  shell("kill $(cat '" + pid + "')");
  const unsigned behind = faded->pixel(1200, 780);
  for (int shift : {16, 8, 0}) {
    const int full = static_cast<int>((opaque >> shift) & 0xFF);
    const int back = static_cast<int>((behind >> shift) & 0xFF);
    const int half = static_cast<int>((faded->pixel(400, 400) >> shift) & 0xFF);
    EXPECT_GT(std::abs(full - back), 40) << "channel at bit " << shift;
    EXPECT_NEAR(half, (full + back) / 2, 6) << "channel at bit " << shift;
  }
}

// A local page with a form and a link of the client's scheme.
struct LocalPage {
  test_support::TempFolder folder;
  std::string path;

  explicit LocalPage(const std::string& body) {
    path = (folder / "page.htm").string();
    std::ofstream(path) << "<html><head><meta charset='utf-8'></head><body>" << body
                        << "</body></html>";
  }
};

// A window with one browser filling it, and the browser's events as they came.
struct BrowserWindow {
  std::unique_ptr<Window> window;
  Browser* browser = nullptr;
  std::vector<std::string> before;
  std::vector<std::string> completed;
  std::vector<std::pair<std::string, int>> errors;
  std::function<void(BeforeNavigate&)> decide;

  explicit BrowserWindow(const std::string& name, Rect bounds = px(0, 0, 400, 300)) {
    window = desktop().createWindow(spec(name, bounds));
    browser = &window->addBrowser({"wb", Rect{0, 0, bounds.width, bounds.height}});
    browser->onBeforeNavigate = [this](BeforeNavigate& event) {
      before.push_back(event.url);
      if (decide) decide(event);
    };
    browser->onNavigateComplete = [this](const std::string& url) { completed.push_back(url); };
    browser->onNavigateError = [this](const std::string& url, int status) {
      errors.emplace_back(url, status);
    };
  }

  bool load(const std::string& url) {
    const std::size_t done = completed.size() + errors.size();
    browser->navigate(url);
    return waitUntil([&] { return completed.size() + errors.size() > done; });
  }
};

TEST(GtkBrowser, DocumentAccessOnALocalPage) {
  LocalPage page(
      "<div id='userinfro_leftdiv'>old</div><input id='uid' value='a&quot;b'>"
      "<input type='checkbox' id='inpAutoLogin' checked><input type='checkbox' id='off'>"
      "<textarea id='echo'></textarea>");
  BrowserWindow w("DomPage");
  // Nothing loaded yet: every access fails.
  EXPECT_EQ(w.browser->elementValue("uid"), std::nullopt);
  w.browser->navigate(page.path);
  // Written right after navigate(): the write waits for the page and lands in it.
  const DocumentWrite first[] = {
      DocumentWrite::bodyAttribute("scroll", "no"), DocumentWrite::bodyStyle("border", "0px"),
      DocumentWrite::innerHtml("userinfro_leftdiv", "<input id='fresh' value='新的'>")};
  EXPECT_EQ(w.browser->writeDocument(first), 3u);
  EXPECT_EQ(w.browser->elementValue("fresh"), "新的");
  EXPECT_EQ(w.browser->elementValue("uid"), "a\"b");
  EXPECT_EQ(w.browser->elementChecked("inpAutoLogin"), true);
  EXPECT_EQ(w.browser->elementChecked("off"), false);
  EXPECT_EQ(w.browser->elementValue("nothing"), std::nullopt);
  EXPECT_EQ(w.browser->elementChecked("nothing"), std::nullopt);
  EXPECT_EQ(w.browser->elementChecked("userinfro_leftdiv"), std::nullopt);  // not a field
  EXPECT_TRUE(w.browser->locationUrl().starts_with("file:///"));

  // A group stops at its first failure and says how far it got.
  const DocumentWrite broken[] = {DocumentWrite::innerHtml("echo", "one"),
                                  DocumentWrite::innerHtml("missing", "two"),
                                  DocumentWrite::innerHtml("echo", "three")};
  EXPECT_EQ(w.browser->writeDocument(broken), 1u);
  EXPECT_EQ(w.browser->elementValue("echo"), "one");
}

// Values reach the page as data, whatever they contain: quotes, backslashes, script ends, line
// separators, Chinese, bytes that are not UTF-8.
TEST(GtkBrowser, ValuesTravelAsDataNeverAsScript) {
  LocalPage page("<textarea id='echo'></textarea><div id='flag'>untouched</div>");
  BrowserWindow w("Hostile");
  ASSERT_TRUE(w.load(page.path));
  struct Case {
    std::string written;
    std::string readBack;
  } cases[] = {
      {"plain", "plain"},
      {"quote \" and ' and \\ backslash", "quote \" and ' and \\ backslash"},
      {"\"); document.getElementById('flag').id = 'hacked'; (\"",
       "\"); document.getElementById('flag').id = 'hacked'; (\""},
      {"</script><script>x</script>", "</script><script>x</script>"},
      {"line\u2028separator\u2029end", "line\u2028separator\u2029end"},
      {"需要人数：5单价：0.50元", "需要人数：5单价：0.50元"},
      {"bad \xff\xfe bytes", "bad \uFFFD\uFFFD bytes"},
      {"tab\tnew\nline", "tab\tnew\nline"},
  };
  for (const Case& c : cases) {
    const DocumentWrite write[] = {DocumentWrite::innerHtml("echo", c.written)};
    EXPECT_EQ(w.browser->writeDocument(write), 1u) << c.written;
    EXPECT_EQ(w.browser->elementValue("echo"), c.readBack) << c.written;
  }
  EXPECT_EQ(w.browser->elementValue("hacked"), std::nullopt);
  const DocumentWrite probe[] = {DocumentWrite::innerHtml("flag", "<input id='alive' value='y'>")};
  EXPECT_EQ(w.browser->writeDocument(probe), 1u);
  EXPECT_EQ(w.browser->elementValue("alive"), "y");
}

TEST(GtkBrowser, ClientLinksAreCancelledAndReportedClickedOrScripted) {
  LocalPage page(
      "<a id='go' href='qlm://login/' style='display:block;width:380px;height:200px'>login</a>"
      "<div id='slot'></div><input id='stay' value='here'>");
  BrowserWindow w("Links", px(0, 0, 400, 300));
  w.decide = [](BeforeNavigate& e) { e.cancel = e.url.find("qlm://") != std::string::npos; };
  w.window->show();
  ASSERT_TRUE(w.load(page.path));
  const std::string location = w.browser->locationUrl();
  settle();
  Shot before("browser-local-page");

  // A real click on the link.
  EXPECT_EQ(shell("xdotool mousemove 100 100 click 1"), 0);
  ASSERT_TRUE(waitUntil([&] { return w.before.back() == "qlm://login/"; }));
  // A script navigation, as a page's own code makes one.
  const DocumentWrite script[] = {DocumentWrite::innerHtml(
      "slot", "<img src='no-such-image.png' onerror=\"location.href='qlm://refresh_index/'\">")};
  EXPECT_EQ(w.browser->writeDocument(script), 1u);
  ASSERT_TRUE(waitUntil([&] { return w.before.back() == "qlm://refresh_index/"; }));

  settle();
  EXPECT_EQ(w.browser->locationUrl(), location);  // the page stays as it was
  EXPECT_EQ(w.browser->elementValue("stay"), "here");
  EXPECT_TRUE(w.errors.empty());
  EXPECT_EQ(w.completed.size(), 1u);
}

TEST(GtkBrowser, OrdinaryLinksAreFollowedAndHttpErrorsReported) {
  test_support::LoopbackServer site;
  site.server().Get("/next", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><body><input id='where' value='next'></body></html>", "text/html");
  });
  site.server().Get("/gone", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("<html><body>not here</body></html>", "text/html");
  });
  LocalPage page("<a id='go' href='" + site.url("/next") +
                 "' style='display:block;width:380px;height:200px'>next</a>");
  BrowserWindow w("Follow");
  w.window->show();
  ASSERT_TRUE(w.load(page.path));
  settle();
  EXPECT_EQ(shell("xdotool mousemove 100 100 click 1"), 0);
  ASSERT_TRUE(waitUntil([&] { return w.completed.size() == 2; }));
  EXPECT_EQ(w.before.back(), site.url("/next"));
  EXPECT_EQ(w.completed.back(), site.url("/next"));
  EXPECT_EQ(w.browser->elementValue("where"), "next");

  ASSERT_TRUE(w.load(site.url("/gone")));
  ASSERT_EQ(w.errors.size(), 1u);
  EXPECT_EQ(w.errors[0], (std::pair{site.url("/gone"), 404}));

  // Nobody listens on the port of a stopped server.
  int deadPort = 0;
  {
    test_support::LoopbackServer stopped;
    deadPort = stopped.port();
  }
  ASSERT_TRUE(w.load("http://127.0.0.1:" + std::to_string(deadPort) + "/"));
  ASSERT_EQ(w.errors.size(), 2u);
  EXPECT_LT(w.errors[1].second, 0);
  EXPECT_EQ(w.completed.size(), 2u);
}

// The task window's rewrite: the site sees only the rewritten address, once, even when the
// handler would rewrite every address it is shown.
TEST(GtkBrowser, RewrittenAddressIsLoadedInsteadAndOnlyOnce) {
  test_support::LoopbackServer site;
  site.server().Get("/page", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><body><input id='got' value='page'></body></html>", "text/html");
  });
  BrowserWindow w("Rewrite");
  int rewrites = 0;
  w.decide = [&](BeforeNavigate& e) {
    ++rewrites;
    e.rewrittenUrl = e.url + (e.url.find('?') != std::string::npos ? "&" : "?") + "sjs=AbCd1234";
  };
  ASSERT_TRUE(w.load(site.url("/page")));
  settle();
  EXPECT_EQ(rewrites, 1);
  EXPECT_EQ(site.targets(), std::vector<std::string>{"/page?sjs=AbCd1234"});
  EXPECT_EQ(w.browser->locationUrl(), site.url("/page?sjs=AbCd1234"));
  EXPECT_EQ(w.browser->elementValue("got"), "page");
}

// The engine's processes whose parent is this test process.
int webProcessesOfThisProcess() {
  auto list = desktop().processes().list();
  if (!list) return -1;
  int count = 0;
  const std::string self = std::to_string(getpid());
  for (const ProcessEntry& p : *list) {
    if (p.imageName != "WebKitWebProcess") continue;
    std::ifstream stat("/proc/" + std::to_string(p.id) + "/stat");
    std::string id, name, state, parent;
    stat >> id >> name >> state >> parent;
    if (parent == self) ++count;
  }
  return count;
}

TEST(GtkBrowser, SecondViewSharesTheFirstViewsWebProcess) {
  LocalPage page("<input id='x' value='1'>");
  BrowserWindow main("MainView");
  ASSERT_TRUE(main.load(page.path));
  BrowserWindow task("TaskView");
  ASSERT_TRUE(task.load(page.path));
  EXPECT_EQ(task.browser->elementValue("x"), "1");
  EXPECT_EQ(webProcessesOfThisProcess(), 1);
}

TEST(GtkMenu, PopsUpAtThePointerAndRunsTheChosenItemBeforeReturning) {
  auto window = desktop().createWindow(spec("MenuOwner", px(100, 100, 200, 150)));
  std::vector<std::string> chosen;
  MenuItem root;
  root.name = "menu_demo";
  MenuItem task{"menu_rw", "任务", {}, {}};
  task.children.push_back({"menu_allMission", "领取任务", {}, [&] { chosen.push_back("all"); }});
  root.children.push_back(task);
  root.children.push_back({"menu_account", "我的账户", {}, [&] { chosen.push_back("account"); }});
  root.children.push_back({"menu_sep1", "-", {}, {}});
  root.children.push_back({"menu_quit", "退出", {}, [&] { chosen.push_back("quit"); }});
  Menu& menu = window->addMenu(root);

  // A window that has never been on the screen pops nothing up.
  menu.popup(*window);
  EXPECT_TRUE(chosen.empty());

  showAndSettle(*window);
  EXPECT_EQ(shell("xdotool mousemove 150 150"), 0);
  later(600ms, "import -window root '" + (screenshotFolder() / "menu-open.png").string() +
                   "'; xdotool key Down Down Return");
  menu.popup(*window);
  EXPECT_EQ(chosen, std::vector<std::string>{"account"});

  // Into the submenu.
  later(600ms, "xdotool key Down Right Return");
  menu.popup(*window);
  EXPECT_EQ(chosen, (std::vector<std::string>{"account", "all"}));

  // Escape closes the menu with nothing chosen.
  later(600ms, "xdotool key Escape");
  menu.popup(*window);
  EXPECT_EQ(chosen.size(), 2u);

  // Skinned menus take the skin's tint; plain ones the theme's look.
  const auto skinnedShot = (screenshotFolder() / "menu-skinned.png").string();
  desktop().skin().menuEnableSkin(1);
  later(600ms, "import -window root '" + skinnedShot + "'; xdotool key Escape");
  menu.popup(*window);
  desktop().skin().menuEnableSkin(0);
  GdkPixbuf* plain =
      gdk_pixbuf_new_from_file((screenshotFolder() / "menu-open.png").string().c_str(), nullptr);
  GdkPixbuf* skinned = gdk_pixbuf_new_from_file(skinnedShot.c_str(), nullptr);
  ASSERT_TRUE(plain && skinned);
  const auto at = [](GdkPixbuf* image, int x, int y) {
    const guchar* p = gdk_pixbuf_get_pixels(image) + y * gdk_pixbuf_get_rowstride(image) +
                      x * gdk_pixbuf_get_n_channels(image);
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  const auto plainColour = at(plain, 156, 197);  // left of the second item's text
  const auto skinnedColour = at(skinned, 156, 197);
  EXPECT_NE(plainColour, skinnedColour);
  EXPECT_GT(skinnedColour[2], skinnedColour[0]);  // the fallback skin is blue
  g_object_unref(plain);
  g_object_unref(skinned);
}

TEST(GtkTray, ClicksOnTheIconInATrayHostReachTheProgram) {
  test_support::TempFolder folder;
  // A 16 x 16 icon file.
  const std::string icon = (folder / "24.png").string();
  ASSERT_EQ(shell("convert -size 16x16 xc:'#e03030' '" + icon + "'"), 0);
  shell(
      "trayer --edge top --align left --widthtype pixel --width 40 --heighttype pixel "
      "--height 24 --SetDockType false --transparent false >/dev/null 2>&1 & echo $! > '" +
      (folder / "trayer.pid").string() + "'");
  auto window = desktop().createWindow(spec("TrayOwner", px(500, 500, 100, 100)));
  settle(1s);
  auto tray = desktop().addTrayIcon(*window, icon);
  tray->setTip("Quillmere");
  int left = 0;
  int right = 0;
  tray->onLeftClick = [&] { ++left; };
  tray->onRightClick = [&] { ++right; };
  // The icon's red is in the tray somewhere near the top-left corner.
  const auto showsIcon = [](const Shot& shot) {
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 40; ++x)
        if (shot.pixel(x, y) == 0xE03030) return true;
    return false;
  };
  EXPECT_TRUE(showsIcon(*shotWhen("tray-icon", showsIcon)));
  const bool clickedLeft = waitUntil(
      [&] {
        shell("xdotool mousemove 12 12 click 1");
        settle(200ms);
        return left > 0;
      },
      8s);
  EXPECT_TRUE(clickedLeft);
  EXPECT_EQ(shell("xdotool mousemove 12 12 click 3"), 0);
  EXPECT_TRUE(waitUntil([&] { return right == 1; }));
  tray.reset();
  shell("kill $(cat '" + (folder / "trayer.pid").string() + "')");
}

TEST(GtkLoop, TimersTickOnTheMainLoopWithoutReenteringThemselves) {
  EventLoop& loop = desktop().loop();
  auto timer = loop.createTimer();
  int ticks = 0;
  int depth = 0;
  int deepest = 0;
  timer->onTick = [&] {
    ++ticks;
    deepest = std::max(deepest, ++depth);
    loop.pause(30ms);  // longer than the interval
    loop.processPendingEvents();
    --depth;
  };
  timer->setInterval(10ms);
  settle(200ms);
  EXPECT_EQ(ticks, 0);  // not enabled yet
  timer->setEnabled(true);
  ASSERT_TRUE(waitUntil([&] { return ticks >= 3; }));
  EXPECT_EQ(deepest, 1);
  timer->setInterval(0ms);  // never ticks
  const int stopped = ticks;
  settle(200ms);
  EXPECT_EQ(ticks, stopped);

  // A timer destroyed by its own tick.
  auto doomed = loop.createTimer();
  int doomedTicks = 0;
  doomed->onTick = [&] {
    ++doomedTicks;
    doomed.reset();
  };
  doomed->setInterval(5ms);
  doomed->setEnabled(true);
  ASSERT_TRUE(waitUntil([&] { return doomed == nullptr; }));
  settle(100ms);
  EXPECT_EQ(doomedTicks, 1);
}

TEST(GtkLoop, WorkPostedFromAnotherThreadRunsOnTheLoopInOrder) {
  EventLoop& loop = desktop().loop();
  const auto uiThread = std::this_thread::get_id();
  std::vector<int> order;
  std::atomic<bool> allOnUiThread = true;
  std::thread poster([&] {
    for (int i = 0; i < 50; ++i)
      loop.post([&, i] {
        order.push_back(i);
        if (std::this_thread::get_id() != uiThread) allOnUiThread = false;
      });
  });
  poster.join();
  ASSERT_TRUE(waitUntil([&] { return order.size() == 50; }));
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  EXPECT_TRUE(allOnUiThread);

  // quit() before run() ends the next run at once with its code.
  loop.post([&] { loop.quit(7); });
  EXPECT_EQ(loop.run(), 7);
}

// The update download: the GET runs beside the loop (timers go on ticking), the states come in
// order on the loop, the body is read back in chunks.
TEST(GtkTransfer, DownloadsBesideTheLoopAndReportsItsStatesInOrder) {
  test_support::TempFolder folder;
  auto services = posix::installServices({.keyFile = folder / "key", .ui = &desktop()});
  test_support::LoopbackServer site;
  std::string archive(300000, '\0');
  for (std::size_t i = 0; i < archive.size(); ++i) archive[i] = static_cast<char>(i * 7 % 251);
  site.server().Get("/qlm.rar", [&](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(600ms);
    res.set_content(archive, "application/octet-stream");
  });
  auto ticker = desktop().loop().createTimer();
  int ticks = 0;
  ticker->onTick = [&] { ++ticks; };
  ticker->setInterval(20ms);
  ticker->setEnabled(true);

  auto transfer = desktop().createTransfer();
  std::vector<int> states;
  transfer->onStateChanged = [&](int state) { states.push_back(state); };
  ASSERT_TRUE(transfer->execute(site.url("/qlm.rar")));
  EXPECT_FALSE(transfer->execute(site.url("/qlm.rar")));  // one download at a time
  ASSERT_TRUE(waitUntil([&] { return !states.empty() && states.back() >= kTransferError; }));
  EXPECT_GE(ticks, 10);  // the loop ran while the site took its time
  EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 12}));
  EXPECT_EQ(transfer->responseCode(), 200);
  EXPECT_EQ(transfer->header("content-length"), "300000");
  std::string received;
  for (Bytes chunk = transfer->getChunk(65536); !chunk.empty(); chunk = transfer->getChunk(65536))
    received.append(chunk.begin(), chunk.end());
  EXPECT_EQ(received, archive);

  // A server that is gone: the error state, with the transport's words.
  int deadPort = 0;
  {
    test_support::LoopbackServer stopped;
    deadPort = stopped.port();
  }
  states.clear();
  ASSERT_TRUE(transfer->execute("http://127.0.0.1:" + std::to_string(deadPort) + "/qlm.rar"));
  ASSERT_TRUE(waitUntil([&] { return !states.empty() && states.back() >= kTransferError; }));
  EXPECT_EQ(states.back(), kTransferError);
  EXPECT_FALSE(transfer->responseInfo().empty());

  // Destroyed while its GET is under way: nothing is reported afterwards.
  states.clear();
  ASSERT_TRUE(transfer->execute(site.url("/qlm.rar")));
  transfer.reset();
  settle(1s);
  EXPECT_TRUE(std::all_of(states.begin(), states.end(), [](int s) { return s <= 6; }));
}

TEST(GtkShell, ProgramsStartWaitAndAreListedAndTerminated) {
  test_support::TempFolder folder;
  Shell& shell = desktop().shell();
  StartResult waited = shell.startProgram({"/bin/sh",
                                           {"-c", "pwd > where.txt; exit 7"},
                                           folder.path().string(),
                                           ShowMode::Hidden,
                                           true});
  EXPECT_TRUE(waited.started);
  EXPECT_EQ(waited.exitCode, 7);
  EXPECT_EQ(test_support::readBytes(folder / "where.txt"), folder.path().string() + "\n");
  EXPECT_FALSE(
      shell.startProgram({(folder / "missing").string(), {}, "", ShowMode::Normal, false}).started);

  // A program of a name of its own, started without waiting, then found and ended.
  const auto sleeper = folder / "qlmsleeper";
  std::filesystem::copy_file("/bin/sleep", sleeper);
  ASSERT_TRUE(shell.startProgram({sleeper.string(), {"30"}, "", ShowMode::Normal, false}).started);
  std::int64_t id = 0;
  ASSERT_TRUE(waitUntil([&] {
    const auto list = desktop().processes().list();
    for (const ProcessEntry& p : list.value())
      if (p.imageName == "qlmsleeper") id = p.id;
    return id != 0;
  }));
  EXPECT_TRUE(desktop().processes().terminate(id));
  EXPECT_TRUE(waitUntil([&] { return !std::filesystem::exists("/proc/" + std::to_string(id)); }));
  EXPECT_FALSE(desktop().processes().terminate(id));

  // This very process is in the list under its program's name.
  bool self = false;
  const auto list = desktop().processes().list();
  ASSERT_TRUE(list);
  for (const ProcessEntry& p : *list) self |= p.id == getpid() && p.imageName == "test_gtk_seam";
  EXPECT_TRUE(self);
}

TEST(GtkShell, MovesFilesToTheUsersTrash) {
  const char* data = std::getenv("XDG_DATA_HOME");
  ASSERT_NE(data, nullptr);
  const std::filesystem::path home(data);
  std::filesystem::create_directories(home);
  const auto file = home.parent_path() / "qlm-old-client.exe";
  test_support::writeBytes(file, "old");
  ASSERT_TRUE(desktop().shell().moveToTrash(file.string()));
  EXPECT_FALSE(std::filesystem::exists(file));
  bool inTrash = false;
  for (const auto& entry : std::filesystem::directory_iterator(home / "Trash" / "files"))
    inTrash |= entry.path().filename().string().starts_with("qlm-old-client") &&
               test_support::readBytes(entry.path()) == "old";
  EXPECT_TRUE(inTrash);
  EXPECT_FALSE(desktop().shell().moveToTrash(file.string()));  // gone already
}

TEST(GtkShell, MessageBoxIsModalUntilTheUserAnswers) {
  later(800ms, "xdotool search --sync --name '^Quillmere notice$' windowfocus --sync key Return");
  const auto start = std::chrono::steady_clock::now();
  desktop().messageBox("找不到组件", "Quillmere notice", MessageIcon::Warning);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 700ms);  // it waited for the key
}

}  // namespace
