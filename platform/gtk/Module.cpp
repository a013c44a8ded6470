// The Linux desktop as a module that qlm loads only when it opens windows: a headless run then
// never loads the toolkit and the browser engine (some 180 libraries, most of its start-up).
#include "platform/gtk/GtkDesktop.h"
#include "platform/posix/DesktopModule.h"

extern "C" platform::Desktop* qlmOpenDesktop() {
  return platform::gtk::makeGtkDesktop().release();
}
