// alertForm: the one small dialog through which the client tells the user things.
#pragma once

#include <memory>
#include <string>

#include "platform/Desktop.h"

namespace client {

struct App;

class alertForm {
 public:
  explicit alertForm(App& app);

  platform::Window& window() { return *window_; }
  // Skins the dialog and shows `alertText` as it stands now; a later text does not replace it.
  void onLoad();

 private:
  void close();

  App& app;
  std::unique_ptr<platform::Window> window_;

 public:
  platform::Button& IDC_STATIC_TITLE;
  platform::Button& btn_close;
  platform::Button& msgcontent;
  platform::Button& Command1;
};

// Sets `alertText` and shows the dialog with the keyboard focus (not modal). While a dialog is
// open it keeps showing its first text.
void showAlert(App& app, const std::string& text);

}  // namespace client
