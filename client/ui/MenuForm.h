// menuForm: the form that holds the client's one pop-up menu, menu_demo. It is never shown.
#pragma once

#include <memory>
#include <string>

#include "platform/Desktop.h"

namespace client {

struct App;

class menuForm {
 public:
  explicit menuForm(App& app);

  platform::Window& window() { return *window_; }
  // Switches menu skinning on and pops the menu up once.
  void onLoad();

 private:
  App& app;
  std::unique_ptr<platform::Window> window_;

 public:
  platform::Menu& menu_demo;
};

// "Quillmere  软件版本号：Ver" and the client version divided by 1000 without trailing zeros.
std::string versionText(const std::string& clientVersion);

}  // namespace client
