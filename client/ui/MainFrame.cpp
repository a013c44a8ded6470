// The main window's frame: its fixed size and the docking of the task window, dragging, the
// title-bar and toolbar buttons, the network check and the orderly end of the client.
#include "client/core/App.h"
#include "client/core/Form1.h"
#include "client/core/Portal.h"
#include "client/notify/Popup.h"
#include "client/taskwin/RwForm.h"
#include "client/ui/Skins.h"
#include "client/ui/Tray.h"
#include "common/net.h"

namespace client {
namespace {

constexpr platform::Twips kMainWidth = 3450;
constexpr platform::Twips kMainHeight = 7900;
constexpr platform::Twips kBelowBrowser = 2300;

}  // namespace

void Form1::wireFrame() {
  auto taskPage = [this](const char* path) {
    return [this, path] { openTaskPage(app, app.state.taskBaseUrl + path); };
  };
  Command1.onClick = taskPage("User_addAdvice.asp?v=soft");
  IDC_BTN_MENU.onClick = [this] { popupMenu(false); };
  Command2.onClick = [this] { hideWindows(); };
  btn_Close.onClick = [this] { hideWindows(); };
  Toolbar_myspace.onClick = taskPage("User_Account.asp?status=1&v=soft");
  toolbar_letter.onClick = taskPage("User_AdviceList_me.asp?status=1&v=soft");
  IDC_BTN_TASK.onClick = taskPage("User_MyMissionList.asp?status=1&v=soft");
  IDC_BTN_SKIN.onClick = [this] { toggleSkinWindow(app); };
  toolbar_allmenu.onClick = [this] { popupMenu(true); };
  btn_notice_bottom.onClick = [this] {
    openExternal(app, app.state.siteBaseUrl + "news/140.html");
  };

  window_->onMouseMove = [this](platform::Point) { Form_MouseMove(); };
  window_->onResize = [this] { AjustMainRight(); };
  // The system's close button hides the windows like the title-bar buttons; only the menu's
  // "退出" ends the client.
  window_->onCloseRequest = [this] { hideWindows(); };
}

void Form1::onUnload() {
  trayRemoveIcon(app);
}

void Form1::addTray() {
  trayAddIcon(app, *window_, app.menuForm->menu_demo);
  traySetTip(app, "Quillmere");
}

void Form1::AjustMainRight() {
  platform::Window& task = app.rwForm->window();
  if (window_->state() != platform::WindowState::Normal ||
      task.state() != platform::WindowState::Normal) {
    return;
  }
  // Setting the size it already has would only raise another resize event.
  const platform::Rect current = window_->bounds();
  if (current.width != kMainWidth || current.height != kMainHeight) {
    window_->resize(kMainWidth, kMainHeight);
  }
  const platform::Rect main = window_->bounds();
  mainWb.setHeight(main.height - kBelowBrowser);
  if (app.state.loggedIn) task.move(main.right(), main.top);
}

void Form1::Form_MouseMove() {
  window_->beginCaptionDrag();
  AjustMainRight();
}

void Form1::hideWindows() {
  window_->hide();
  app.rwForm->window().hide();
}

void Form1::popupMenu(bool withMenuSkinItem) {
  platform::SkinEngine& skin = app.desktop.skin();
  if (withMenuSkinItem) skin.menuSetCurrentSkin("menu");
  skin.menuEnableSkin(1);
  app.menuForm->menu_demo.popup(*window_);
  skin.menuEnableSkin(0);
  skin.menuSetCurrentSkin("");
}

void Form1::Timer_checkNetStatus_Timer() {
  if (!net::isOnline()) app.rwForm->rwWb.navigate(app.localFile("neterror.htm"));
}

void Form1::closeAll() {
  app.alertForm.unload();
  app.Form1.unload();
  unloadSkinWindow(app);
  app.menuForm.unload();
  app.rwForm.unload();
  unloadPopup(app);
  app.desktop.loop().quit(0);
}

}  // namespace client
