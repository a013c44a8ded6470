// The Linux desktop: GTK 3 windows drawn from the skin kit's items, WebKitGTK views for the
// browsers, a notification-area icon, GTK pop-up menus and timers on the GLib main loop.
#pragma once

#include <memory>

#include "platform/Desktop.h"

namespace platform::gtk {

struct GtkOptions {
  // Twips per pixel; 0 takes it from the screen's resolution (15 at 96 dots per inch).
  int twipsPerPixel = 0;
  // Longest wait of a document access for a page that is still loading and for the page's answer.
  Milliseconds documentWait{5000};
};

// Opens the display named by the environment; none when there is no display to open.
std::unique_ptr<Desktop> makeGtkDesktop(const GtkOptions& options = {});

}  // namespace platform::gtk
