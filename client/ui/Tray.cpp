/*
 * The tray icon's state lives in app.tray. trayAddIcon records the window and menu and creates the
 * icon with its click handlers. trayRemoveIcon removes it and leaves its destruction to the event
 * loop.
 */
#include "client/ui/Tray.h"

#include <memory>

#include "client/core/App.h"
#include "client/core/Login.h"
#include "client/taskwin/RwForm.h"

namespace client {

void trayAddIcon(App& app, platform::Window& window, platform::Menu& menu) {
  TrayState& tray = app.tray;
  tray.window = &window;
  tray.menu = &menu;
  tray.icon = app.desktop.addTrayIcon(window, app.localFile("24.ico"));
  tray.icon->onLeftClick = [&app] { trayLeftClick(app); };
  tray.icon->onRightClick = [&app] { trayRightClick(app); };
}

void traySetTip(App& app, const std::string& text) {
  // Before trayAddIcon, or after a removal, this does nothing.
  if (app.tray.icon) app.tray.icon->setTip(text);
}

void trayRemoveIcon(App& app) {
  if (!app.tray.icon) return;
  app.tray.icon->remove();
  // The icon may be the one whose click is running now: it goes once that callback has returned.
  std::shared_ptr<platform::TrayIcon> departing(std::move(app.tray.icon));
  // The posted task holds the last reference, so the icon object is destroyed on a later pass of
  // the loop.
  app.desktop.loop().post([departing]() mutable { departing.reset(); });
}

void trayLeftClick(App& app) {
  platform::Window& main = app.Form1->window();
  main.setState(platform::WindowState::Normal);
  main.show();
  main.focus();
  // When requireLogin gives false, only the main window comes back.
  if (requireLogin(app)) {
    dockTaskWindow(app);
    app.rwForm->window().show();
  }
  main.show();
  app.Form1->AjustMainRight();
}

void trayRightClick(App& app) {
  // The menu pops up over the window recorded by trayAddIcon.
  if (app.tray.menu) app.tray.menu->popup(*app.tray.window);
}

}  // namespace client
