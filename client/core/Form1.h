// Form1, the main window: the portal browser mainWb with its start page and command links, the
// login, the frame with its toolbar, and the four timers that keep the client going.
#pragma once

#include <memory>
#include <string>

#include "platform/Desktop.h"

namespace client {

struct App;
struct Summary;

class Form1 {
 public:
  explicit Form1(App& app);

  platform::Window& window() { return *window_; }

  // The start-up sequence.
  void onLoad();
  // Removes the notification-area icon.
  void onUnload();

  // The login form of the start page, the login request, the check-in and the refresh.
  void login();
  void login_Do();
  void assign();
  void refresh_index();

  // The frame: the fixed size and the docking of the task window; the orderly end of the client.
  void addTray();
  void AjustMainRight();
  void closeAll();

 private:
  void mainWb_BeforeNavigate2(platform::BeforeNavigate& navigation);
  void mainWb_NavigateComplete2();
  void mainWb_NavigateError(const std::string& url);
  void wireFrame();
  void Timer_autologin_Timer();
  void Timer_checkNetStatus_Timer();
  void Form_MouseMove();
  void hideWindows();
  void popupMenu(bool withMenuSkinItem);
  void writeSummary(const std::string& fragment, const Summary& summary);

  App& app;
  std::unique_ptr<platform::Window> window_;

 public:
  platform::Button& IDC_STATIC_TITLE;
  platform::Button& Btn_UserName;
  platform::Button& Command1;
  platform::Button& IDC_BTN_MENU;
  platform::Button& Command2;
  platform::Button& btn_Close;
  platform::Button& Toolbar_myspace;
  platform::Button& toolbar_letter;
  platform::Button& IDC_BTN_TASK;
  platform::Button& IDC_BTN_SKIN;
  platform::Browser& mainWb;
  platform::Button& toolbar_allmenu;
  platform::Button& btn_notice_bottom;

  std::unique_ptr<platform::Timer> Timer_rw;
  std::unique_ptr<platform::Timer> Timer_setColor;
  std::unique_ptr<platform::Timer> Timer_autologin;
  std::unique_ptr<platform::Timer> Timer_checkNetStatus;
};

}  // namespace client
