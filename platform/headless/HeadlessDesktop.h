// The desktop without a screen: windows are records, browsers are page models of local files,
// timers run on a virtual clock, and everything a person would see is written to a trace.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "platform/Desktop.h"

namespace platform::headless {

struct HeadlessOptions {
  Size screenSize{1280 * 15, 800 * 15};
  Rect workArea{0, 0, 1280 * 15, 760 * 15};  // a 40-pixel taskbar at the bottom
  int twipsPerPixel = 15;
  // Virtual time a local page takes to load; 0 puts the page in place when navigate() returns
  // (its NavigateComplete2 still comes as a pending event).
  Milliseconds pageLoadTime{0};
  // Start programs and move files to the trash for real (they are traced either way).
  bool realShell = true;
  // Where moved files go; empty: the user's trash ($XDG_DATA_HOME/Trash).
  std::string trashFolder;
  // The trace: one JSON object per line. None: nothing is traced.
  std::ostream* trace = nullptr;
};

std::unique_ptr<Desktop> makeHeadlessDesktop(const HeadlessOptions& options = {});

}  // namespace platform::headless
