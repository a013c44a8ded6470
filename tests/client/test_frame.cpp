// The main window's frame, the tray icon, the main menu, the alert dialog and the end of the
// client.
#include <gtest/gtest.h>

#include "ClientFixture.h"
#include "client/notify/AlertForm.h"

namespace client_test {
namespace {

// The alert text shown when an action needs a user but nobody is logged in.
const std::string kLoginPrompt = "您还没有登录哦~ 请输入账号密码登录。";

// Reduces skin and popup trace events to short strings. A "skin" event becomes its op, a blank,
// then its enable and item fields run together, so enable=1 gives "menuEnableSkin 1" and item=menu
// gives "menuSetCurrentSkin menu". A "menu.popup" event becomes "popup" and its window.
std::vector<std::string> skinCallsSince(ClientRun& run, std::size_t mark) {
  std::vector<std::string> calls;
  for (const TraceEvent& e : run.traceSince(mark)) {
    if (e.event() == "skin") calls.push_back(e.get("op") + " " + e.get("enable") + e.get("item"));
    if (e.event() == "menu.popup") calls.push_back("popup " + e.get("window"));
  }
  return calls;
}

// The action asks for a login while nobody is logged in, and opens the task page for a user.
void expectTaskPageForAUserOnly(const std::string& action, const std::string& page) {
  SCOPED_TRACE(action);
  ClientRun run;
  run.start();
  run.run(action);
  // Nobody is logged in yet, so the login prompt shows and the task window has not been created.
  EXPECT_EQ(run.alertShown(), kLoginPrompt);
  EXPECT_EQ(run.desktop().findWindow("rwForm"), nullptr);
  // The prompt is dismissed before logging in.
  run.run("click alertForm.Command1");
  run.loginAsUser();
  // Marked after the login so that only the second action's navigations count.
  const std::size_t mark = run.mark();
  run.run(action);
  const auto urls = run.navigationsSince(mark, "rwWb");
  ASSERT_EQ(urls.size(), 1u);
  // Only the start of the URL is compared; the text after "&sjs=" is not checked.
  EXPECT_TRUE(urls[0].starts_with(run.taskBase() + page + "&sjs=")) << urls[0];
}

TEST(Frame, FixedSizeAndTheTaskWindowFollowsWhenLoggedIn) {
  ClientRun run;
  run.start();
  platform::Window& main = run.app().Form1->window();
  EXPECT_EQ(main.bounds().width, 3450);
  EXPECT_EQ(main.bounds().height, 7900);

  main.resize(5000, 9000);  // the user pulls the frame; the resize event puts it back
  run.desktop().processPendingEvents();
  EXPECT_EQ(main.bounds().width, 3450);
  EXPECT_EQ(main.bounds().height, 7900);
  EXPECT_EQ(run.app().Form1->mainWb.bounds().height, 5600);
  // Without a user the task window stays where it is.
  EXPECT_NE(run.app().rwForm->window().bounds().left, main.bounds().right());

  run.loginAsUser();
  // The drag moves the window once the mouse-move handler has returned; the task window catches up
  // at the next movement of the mouse over the main window.
  const platform::Rect start = main.bounds();
  run.run("drag Form1 -600 300\nmouse Form1");
  const platform::Rect moved = main.bounds();
  // The window moved by exactly the drag and kept its size. The task window's left edge now sits
  // at the main window's right edge, with their tops aligned.
  EXPECT_EQ(moved, (platform::Rect{start.left - 600, start.top + 300, 3450, 7900}));
  EXPECT_EQ(run.app().rwForm->window().bounds().left, moved.right());
  EXPECT_EQ(run.app().rwForm->window().bounds().top, moved.top);
}

TEST(Frame, NothingMovesWhileTheTaskWindowIsMaximised) {
  ClientRun run;
  run.start();
  run.loginAsUser();
  run.app().rwForm->window().setState(platform::WindowState::Maximized);
  run.app().Form1->mainWb.setHeight(1000);
  const platform::Rect task = run.app().rwForm->window().bounds();
  // With the task window maximised, moving the mouse over the main window neither resizes mainWb
  // (set to 1000 above) nor moves the task window.
  run.run("mouse Form1");
  EXPECT_EQ(run.app().Form1->mainWb.bounds().height, 1000);
  EXPECT_EQ(run.app().rwForm->window().bounds(), task);
}

TEST(Frame, TitleButtonsAndSystemCloseOnlyHide) {
  for (const std::string action :
       {"click Form1.Command2", "click Form1.btn_Close", "close Form1"}) {
    SCOPED_TRACE(action);
    ClientRun run;
    run.start();
    run.loginAsUser();
    ASSERT_TRUE(run.app().rwForm->window().visible());
    run.run(action);
    EXPECT_FALSE(run.app().Form1->window().visible());
    EXPECT_FALSE(run.app().rwForm->window().visible());
    EXPECT_TRUE(run.eventsSince(0, "window.destroy").empty());
    EXPECT_TRUE(run.eventsSince(0, "tray.remove").empty());
  }
}

TEST(Frame, ToolbarOpensTaskPagesForAUser) {
  const struct {
    std::string button, page;
  } cases[] = {
      {"Command1", "User_addAdvice.asp?v=soft"},
      {"Toolbar_myspace", "User_Account.asp?status=1&v=soft"},
      {"toolbar_letter", "User_AdviceList_me.asp?status=1&v=soft"},
      {"IDC_BTN_TASK", "User_MyMissionList.asp?status=1&v=soft"},
  };
  // Each button is checked in its own client runs, once without a user and once with one.
  for (const auto& c : cases) expectTaskPageForAUserOnly("click Form1." + c.button, c.page);
}

TEST(Frame, HiddenButtonsAndTheirActions) {
  ClientRun run;
  run.start();
  client::Form1& form = run.app().Form1.get();
  EXPECT_FALSE(form.toolbar_allmenu.visible());
  EXPECT_FALSE(form.btn_notice_bottom.visible());
  const std::size_t mark = run.mark();
  // The button is hidden, so its handler is called directly; it opens a site news URL through
  // url.open, carrying the fr=client1025 query.
  form.btn_notice_bottom.onClick();
  const auto opened = run.eventsSince(mark, "url.open");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].get("url"), run.site.root() + "news/140.html?fr=client1025");
}

TEST(Frame, OfflineTheTaskWindowShowsTheNetworkPageEveryTenSeconds) {
  ClientRun run;
  run.start();
  std::size_t mark = run.mark();
  // With the network up, thirty seconds pass without any task window navigation.
  run.run("wait 30000");
  EXPECT_TRUE(run.navigationsSince(mark, "rwWb").empty());
  run.run("network off");
  mark = run.mark();
  run.run("wait 30000");
  const std::string page = run.localPage("neterror.htm");
  // Thirty seconds offline at one reload every ten seconds gives three error pages, after the
  // blank page of the newly created window.
  const auto urls = run.navigationsSince(mark, "rwWb");
  // The first use creates the (hidden) task window with its blank page.
  EXPECT_EQ(urls, (std::vector<std::string>{run.localPage("blank.htm"), page, page, page}));
  // The error page is loaded into the task window without showing it.
  EXPECT_FALSE(run.app().rwForm->window().visible());
  mark = run.mark();
  // Back online, no further navigation happens.
  run.run("network on\nwait 30000");
  EXPECT_TRUE(run.navigationsSince(mark, "rwWb").empty());
}

TEST(Tray, LeftClickWithoutAUserAsksForALogin) {
  ClientRun run;
  run.start();
  // The main window is hidden and minimised first, so the tray click has to bring it back and
  // restore it.
  run.run("click Form1.btn_Close");
  run.app().Form1->window().setState(platform::WindowState::Minimized);
  const std::size_t mark = run.mark();
  run.run("tray left");
  EXPECT_TRUE(run.app().Form1->window().visible());
  EXPECT_EQ(run.app().Form1->window().state(), platform::WindowState::Normal);
  EXPECT_FALSE(run.eventsSince(mark, "window.focus", "Form1").empty());
  EXPECT_EQ(run.alertShown(), kLoginPrompt);
  EXPECT_FALSE(run.app().rwForm->window().visible());
  bool loginPanel = false;
  // The login panel counts as written when any document.write into mainWb contains the uid field.
  for (const TraceEvent& e : run.eventsSince(mark, "document.write", "mainWb")) {
    loginPanel |= e.get("value").find("id=\"uid\"") != std::string::npos;
  }
  EXPECT_TRUE(loginPanel);
}

TEST(Tray, LeftClickWithAUserBringsBothWindowsBack) {
  ClientRun run;
  run.start();
  run.loginAsUser();
  run.run("click Form1.btn_Close\ntray left");
  EXPECT_TRUE(run.app().Form1->window().visible());
  EXPECT_TRUE(run.app().rwForm->window().visible());
  // The task window returns docked at the main window's right edge, and no login prompt appears.
  EXPECT_EQ(run.app().rwForm->window().bounds().left, run.app().Form1->window().bounds().right());
  EXPECT_EQ(run.alertShown(), std::nullopt);
}

TEST(Tray, RightClickShowsTheMenuAsTheMenuSkinSwitchStands) {
  ClientRun run;
  run.start();
  std::size_t mark = run.mark();
  run.run("tray right");
  auto popups = run.eventsSince(mark, "menu.popup");
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0].get("window"), "Form1");
  EXPECT_EQ(popups[0].get("menu"), "menu_demo");
  EXPECT_EQ(popups[0].get("skinned"), "true");  // switched on when the menu form loaded

  // Clicking the menu button ends with the menu skin switched off, so the next tray popup is
  // unskinned.
  run.run("click Form1.IDC_BTN_MENU");
  mark = run.mark();
  run.run("tray right choose menu_version");
  popups = run.eventsSince(mark, "menu.popup");
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0].get("skinned"), "false");
  EXPECT_EQ(run.alertShown(), "Quillmere  软件版本号：Ver1.025");
}

TEST(Menu, TriggersSwitchTheMenuSkinAroundThePopup) {
  ClientRun run;
  // Marked before start, so the menu form's popup during loading is included.
  const std::size_t atStart = run.mark();
  run.start();
  EXPECT_EQ(skinCallsSince(run, atStart),
            (std::vector<std::string>{"menuEnableSkin 1", "popup menuForm"}));

  std::size_t mark = run.mark();
  // The menu button enables the skin and pops up the menu, then disables the skin and clears the
  // current skin name, which leaves the item empty.
  run.run("click Form1.IDC_BTN_MENU");
  EXPECT_EQ(skinCallsSince(run, mark),
            (std::vector<std::string>{"menuEnableSkin 1", "popup Form1", "menuEnableSkin 0",
                                      "menuSetCurrentSkin "}));
  mark = run.mark();
  // The hidden all-menu button first selects the "menu" skin, then follows the same pattern.
  run.app().Form1->toolbar_allmenu.onClick();
  EXPECT_EQ(skinCallsSince(run, mark),
            (std::vector<std::string>{"menuSetCurrentSkin menu", "menuEnableSkin 1", "popup Form1",
                                      "menuEnableSkin 0", "menuSetCurrentSkin "}));
}

TEST(Menu, ReminderItemsOnlyChangeTheSwitchInMemory) {
  ClientRun run;
  run.start();
  run.run("click Form1.IDC_BTN_MENU choose menu_closetx");
  EXPECT_EQ(run.app().state.remindersOn, "0");
  EXPECT_EQ(run.alertShown(), "已经关闭提醒 ");
  // The dialog is closed between choices because it keeps its first text; a second close leaves
  // the switch at "0".
  run.run("click alertForm.Command1\nclick Form1.IDC_BTN_MENU choose menu_closetx");
  EXPECT_EQ(run.app().state.remindersOn, "0");
  EXPECT_EQ(run.alertShown(), "已经关闭提醒 ");
  run.run("click alertForm.Command1\ntray right choose menu_opentx");
  EXPECT_EQ(run.app().state.remindersOn, "1");
  EXPECT_EQ(run.alertShown(), "已经开启提醒 ");
  // The whole trace holds no setting event, so the switch lives only in app state.
  EXPECT_TRUE(run.eventsSince(0, "setting").empty());
}

TEST(Menu, ItemsAndTheirActions) {
  const struct {
    std::string item, page;
  } pages[] = {
      {"menu_allMission", "Hall.asp?missionorder=time&v=soft"},
      {"menu_myMission", "User_MymissionList.asp?status=1&v=soft"},
      {"menu_account", "User_Account.asp?status=1&v=soft"},
      {"menu_addAdvice", "User_addAdvice.asp?v=soft"},
  };
  // Page items go through the same login check as the toolbar buttons.
  for (const auto& c : pages) {
    expectTaskPageForAUserOnly("click Form1.IDC_BTN_MENU choose " + c.item, c.page);
  }
  const struct {
    std::string item, alert;
  } alerts[] = {
      {"menu_skinmore", "更多皮肤开发中，敬请期待。"},
      {"menu_version", "Quillmere  软件版本号：Ver1.025"},
  };
  // Alert items work without a user, each in a fresh client.
  for (const auto& c : alerts) {
    ClientRun run;
    run.start();
    run.run("click Form1.IDC_BTN_MENU choose " + c.item);
    EXPECT_EQ(run.alertShown(), c.alert);
  }
}

TEST(Menu, QuitUnloadsEveryWindowInOrderAndEndsTheClient) {
  ClientRun run;
  run.start();
  run.loginAsUser();
  // An alert is opened first so that alertForm exists and its destruction is part of the order.
  client::showAlert(run.app(), "x");
  const std::size_t mark = run.mark();
  run.run("click Form1.IDC_BTN_MENU choose menu_quit");
  std::vector<std::string> order;
  for (const TraceEvent& e : run.traceSince(mark)) {
    if (e.event() == "window.destroy" || e.event() == "tray.remove") {
      order.push_back(e.event() + " " + e.get("window"));
    }
  }
  // Compared exactly: the tray icon is removed before any window is destroyed.
  EXPECT_EQ(order, (std::vector<std::string>{"tray.remove Form1", "window.destroy alertForm",
                                             "window.destroy Form1", "window.destroy menuForm",
                                             "window.destroy rwForm"}));
  const auto quit = run.eventsSince(mark, "quit");
  ASSERT_EQ(quit.size(), 1u);
  EXPECT_EQ(quit[0].get("exitCode"), "0");
  EXPECT_EQ(run.desktop().windows().size(), 0u);
}

TEST(Alert, OneDialogThatKeepsItsFirstText) {
  ClientRun run;
  run.start();
  std::size_t mark = run.mark();
  // Two alerts in a row: the dialog is created once and focused twice. It keeps showing the first
  // text, while state.alertText holds the last one.
  client::showAlert(run.app(), "第一条");
  client::showAlert(run.app(), "第二条");
  run.desktop().processPendingEvents();
  EXPECT_EQ(run.eventsSince(mark, "window.create", "alertForm").size(), 1u);
  EXPECT_EQ(run.eventsSince(mark, "window.focus", "alertForm").size(), 2u);
  EXPECT_EQ(run.alertShown(), "第一条");
  EXPECT_EQ(run.app().state.alertText, "第二条");

  std::vector<std::string> calls;
  // Each skin event becomes its op, widget, item and subItem joined, text and flag. The expected
  // calls are five subclassWindow calls for the dialog and its controls, then the message set for
  // the normal and over states with flag 1.
  for (const TraceEvent& e : run.eventsSince(mark, "skin")) {
    calls.push_back(e.get("op") + " " + e.get("widget") + " " + e.get("item") + e.get("subItem") +
                    " " + e.get("text") + " " + e.get("flag"));
  }
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "subclassWindow alertForm alertmsg  ",
                       "subclassWindow alertForm.IDC_STATIC_TITLE alertTitle  ",
                       "subclassWindow alertForm.btn_close btn.close  ",
                       "subclassWindow alertForm.msgcontent static.alertcontent  ",
                       "subclassWindow alertForm.Command1 button.queding  ",
                       "setSubItemValue alertForm.msgcontent text.normal 第一条 1",
                       "setSubItemValue alertForm.msgcontent text.over 第一条 1",
                   }));

  // Closing empties the text, so the second message is never shown; the next one is.
  run.run("click alertForm.btn_close");
  EXPECT_EQ(run.alertShown(), std::nullopt);
  EXPECT_EQ(run.app().state.alertText, "");
  mark = run.mark();
  // After the close, a new alert creates the dialog again and shows its own text.
  client::showAlert(run.app(), "第三条");
  EXPECT_EQ(run.eventsSince(mark, "window.create", "alertForm").size(), 1u);
  EXPECT_EQ(run.alertShown(), "第三条");
  // The OK button also empties the stored text.
  run.run("click alertForm.Command1");
  EXPECT_EQ(run.alertShown(), std::nullopt);
  EXPECT_EQ(run.app().state.alertText, "");
}

TEST(Alert, EmptyTextKeepsTheSkinsOwnMessageArea) {
  ClientRun run;
  run.start();
  const std::size_t mark = run.mark();
  // With empty text no setSubItemValue is sent, so the skin keeps its own message area, yet the
  // dialog is still created.
  client::showAlert(run.app(), "");
  for (const TraceEvent& e : run.eventsSince(mark, "skin")) {
    EXPECT_NE(e.get("op"), "setSubItemValue");
  }
  EXPECT_TRUE(run.desktop().findWindow("alertForm") != nullptr);
}

}  // namespace
}  // namespace client_test
