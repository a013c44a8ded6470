// Module Tray: the notification-area icon of the main window and what its clicks do.
#pragma once

#include <string>

#include "platform/Desktop.h"

namespace client {

struct App;

// Adds the icon ("24.ico" of the res folder) for the window and keeps the menu it pops up.
void trayAddIcon(App& app, platform::Window& window, platform::Menu& menu);
void traySetTip(App& app, const std::string& text);
void trayRemoveIcon(App& app);

// Left click: the main window comes back, with the task window docked when a user is logged in.
void trayLeftClick(App& app);
// Right click: the main menu, skinned or plain as the menu-skin switch stands.
void trayRightClick(App& app);

}  // namespace client
