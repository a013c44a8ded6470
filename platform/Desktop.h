// The desktop seam: everything of the screen that the two programs use, behind small interfaces.
//
// How a form uses it. A form is a plain class that holds a reference to the Desktop and, as
// members, its Window (from Desktop::createWindow, created hidden), references to the controls it
// adds to that window (buttons, browser, sliders, ...; the window owns them) and its Timers
// (from loop().createTimer()). In its constructor it creates the window and the controls and sets
// their event callbacks (onClick, onMouseMove, onResize, the browser's events, the timers' onTick);
// its load handler does what the form does when it loads (skin calls, placing, first navigation).
// The form lifecycle in common/ui/Form.h creates the form on first reference, runs its load
// handler once, and on unload runs its unload handler and destroys it (the window with it).
//
// Rules every backend keeps:
// - One thread. Every callback runs on the user-interface thread, one at a time; callbacks may call
//   back into the seam (create windows, navigate, let pending events run).
// - Lengths are twips everywhere; screen().twipsPerPixel converts when a form reasons in pixels.
// - Nothing reports errors by exceptions; operations that can fail say so in their result.
// - Document access of the browser, message boxes and menus are synchronous for the caller; a
//   backend may run the event loop inside them while it waits.
#pragma once

#include <memory>
#include <string>

#include "platform/Browser.h"
#include "platform/EventLoop.h"
#include "platform/Geometry.h"
#include "platform/Menu.h"
#include "platform/Processes.h"
#include "platform/Services.h"
#include "platform/Shell.h"
#include "platform/SkinEngine.h"
#include "platform/Transfer.h"
#include "platform/Tray.h"
#include "platform/Window.h"

namespace platform {

struct Screen {
  Size size{};      // the whole screen
  Rect workArea{};  // the screen less the taskbar and docked bars
  int twipsPerPixelX = 15;
  int twipsPerPixelY = 15;
};

// A desktop backend. It is also the UiHooks of the OS services (processPendingEvents runs the
// event loop's pending work; messageBox shows a modal system message box).
class Desktop : public UiHooks {
 public:
  virtual EventLoop& loop() = 0;
  virtual Screen screen() = 0;

  virtual std::unique_ptr<Window> createWindow(const WindowSpec& spec) = 0;
  // Adds a notification-area icon for the window with a 16 x 16 icon from the file (an icon that
  // cannot be loaded leaves the icon empty; the icon is added all the same).
  virtual std::unique_ptr<TrayIcon> addTrayIcon(Window& owner, const std::string& iconPath) = 0;
  virtual std::unique_ptr<Transfer> createTransfer() = 0;

  virtual Shell& shell() = 0;
  virtual Processes& processes() = 0;
  virtual SkinEngine& skin() = 0;

  void processPendingEvents() override { loop().processPendingEvents(); }
};

}  // namespace platform
