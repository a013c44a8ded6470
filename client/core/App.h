// The client as one object: the desktop it runs on, its run settings, the process-wide record,
// the notification-area icon and its forms, each created on its first reference.
#pragma once

#include <memory>
#include <string>

#include "client/core/ClientState.h"
#include "client/core/Form1.h"
#include "client/core/RunSettings.h"
#include "client/notify/AlertForm.h"
#include "client/taskwin/RwForm.h"
#include "client/ui/MenuForm.h"
#include "common/ui/Form.h"
#include "platform/Desktop.h"

namespace client {

// Module Tray: the icon, the window that owns it and the menu it pops up.
struct TrayState {
  platform::Window* window = nullptr;
  platform::Menu* menu = nullptr;
  std::unique_ptr<platform::TrayIcon> icon;
};

struct App {
  App(platform::Desktop& desktop, RunSettings settings);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // A local page or fragment of the client's "res" folder, by file name.
  std::string localFile(const std::string& name) const;

  platform::Desktop& desktop;
  RunSettings settings;
  ClientState state;

  ui::FormSlot<client::Form1> Form1;
  ui::FormSlot<client::rwForm> rwForm;
  ui::FormSlot<client::menuForm> menuForm;
  ui::FormSlot<client::alertForm> alertForm;

  TrayState tray;  // after the forms: the icon goes before the window that owns it
};

}  // namespace client
