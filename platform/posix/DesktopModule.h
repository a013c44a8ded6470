// A screen desktop built as a loadable module beside the program. The module defines the entry
// point below, which opens the display and returns the desktop, or nothing when there is no
// display to open.
#pragma once

#include <memory>
#include <string>

#include "platform/Desktop.h"

extern "C" platform::Desktop* qlmOpenDesktop();

namespace platform::posix {

inline constexpr char kDesktopModuleEntry[] = "qlmOpenDesktop";

struct LoadedDesktop {
  std::unique_ptr<Desktop> desktop;  // none when it could not be opened
  std::string why;                   // then: what went wrong, for the user
};

// Loads the module at `path` and opens its desktop. The module stays loaded for the rest of the
// process, since the desktop's code lives in it.
LoadedDesktop openDesktopModule(const std::string& path);

}  // namespace platform::posix
