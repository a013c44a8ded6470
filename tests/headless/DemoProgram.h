// A small program written against the desktop seam the way the real forms are: two forms with the
// lifecycle of common/ui, a browser showing a local page, a timer, a tray icon and a pop-up menu.
// The driver tests run it in-process and as a real process.
#pragma once

#include <memory>
#include <string>

#include "common/ui/Form.h"
#include "platform/Desktop.h"

namespace demo {

struct Settings {
  std::string pageFile;    // the local page the main browser opens
  std::string configFile;  // where the side form's slider writes its value
  std::string fetchUrl;    // what the side form's fetch button requests
};

class App;

class MainForm {
 public:
  MainForm(App& app);
  void onLoad();
  void onUnload();
  platform::Window& window() { return *window_; }

  int loads = 0;
  int ticks = 0;

 private:
  void beforeNavigate(platform::BeforeNavigate& navigation);
  void popupMenu();

  App& app_;
  std::unique_ptr<platform::Window> window_;
  platform::Browser& web_;
  platform::Button& side_;
  platform::Button& menuButton_;
  platform::Menu& menu_;
  std::unique_ptr<platform::Timer> tick_;
  std::unique_ptr<platform::TrayIcon> tray_;
};

class SideForm {
 public:
  SideForm(App& app);
  void onLoad();
  bool queryUnload() { return !locked; }
  platform::Window& window() { return *window_; }

  bool locked = false;  // refuses to unload while set
  int clicks = 0;       // state that an unload loses

 private:
  App& app_;
  std::unique_ptr<platform::Window> window_;
  platform::Slider& level_;
};

class App {
 public:
  App(platform::Desktop& desktop, Settings settings);

  platform::Desktop& desktop;
  Settings settings;
  int sideLoads = 0;
  ui::FormSlot<MainForm> main;
  ui::FormSlot<SideForm> side;

  void quit();
};

}  // namespace demo
