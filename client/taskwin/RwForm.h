// rwForm, the task window docked to the right of the main window, and openTaskPage, the one way
// the client shows a task page.
#pragma once

#include <memory>
#include <string>

#include "platform/Desktop.h"

namespace client {

struct App;

class rwForm {
 public:
  explicit rwForm(App& app);

  platform::Window& window() { return *window_; }
  void onLoad();
  // Sends the browser to the local blank page.
  void goBlank();

 private:
  void rwWb_BeforeNavigate2(platform::BeforeNavigate& navigation);
  void rwWb_NavigateComplete2();
  void rwWb_DownloadBegin();
  void rwWb_NavigateError(const std::string& url, int statusCode);
  void rwWb_ProgressChange(long progress, long progressMax);
  void rwWb_CommandStateChange(int command, bool enable);

  App& app;
  std::unique_ptr<platform::Window> window_;

 public:
  platform::Button& btn_Close;
  platform::Button& IDC_BTN_DOWNLOAD;
  platform::Button& IDC_BTN_BACK;
  platform::Button& IDC_BTN_NEXT;
  platform::Button& IDC_STATIC_WEB;
  platform::ProgressBar& ProgressBar1;
  platform::Browser& rwWb;
};

// Opens a task page by key ("allmission", "user", "mymission_needfinish", "mymission_back",
// "User_touxiang") or by full address, asks for a login where the page needs one, and docks the
// task window.
void openTaskPage(App& app, const std::string& key);

// Re-applies the current skin to both windows, then docks the task window.
void prepareTaskWindow(App& app);

// Places the task window against the main window's right edge and shows both, unless the main
// window is minimised or maximised.
void dockTaskWindow(App& app);

}  // namespace client
