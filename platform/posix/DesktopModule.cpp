/*
 * Loads the screen desktop module with dlopen, finds its C entry point by name and calls it; each
 * failing step yields no desktop and a message for the user.
 */
#include "platform/posix/DesktopModule.h"

#include <dlfcn.h>

#include <filesystem>

namespace platform::posix {

LoadedDesktop openDesktopModule(const std::string& path) {
  // Checked before dlopen so a build without the module gets its own message instead of dlerror's.
  if (!std::filesystem::exists(path)) return {nullptr, "this build has no screen desktop"};
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return {nullptr, std::string("the screen desktop cannot be loaded: ") + dlerror()};
  auto open = reinterpret_cast<decltype(&qlmOpenDesktop)>(dlsym(module, kDesktopModuleEntry));
  if (!open) return {nullptr, "the screen desktop module has no entry point"};
  std::unique_ptr<Desktop> desktop(open());
  if (!desktop) return {nullptr, "no display to open"};
  return {std::move(desktop), {}};
}

}  // namespace platform::posix
