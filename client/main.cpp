// qlm, the client. This is the one place that picks the desktop it runs on.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "client/ClientProgram.h"
#include "client/core/App.h"
#include "platform/posix/DesktopModule.h"
#include "platform/posix/PosixServices.h"

namespace {

std::string executableFolder(const char* argv0) {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) self = std::filesystem::absolute(argv0, error);
  return self.parent_path().string();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  platform::headless::HeadlessCommandLine headless;
  std::string error = platform::headless::takeHeadlessArguments(arguments, headless);
  client::RunSettings settings;
  const std::string programFolder = executableFolder(argv[0]);
  if (error.empty()) error = client::takeClientArguments(arguments, programFolder, settings);
  if (!error.empty()) {
    std::cerr << "qlm: " << error << "\n" << client::usage();
    return 2;
  }
  // The client's folder holds its settings and the avatar: a run given a new one makes it, so
  // nothing it saves is lost.
  std::error_code made;
  std::filesystem::create_directories(settings.folder, made);
  if (made) {
    std::cerr << "qlm: cannot use the folder \"" << settings.folder << "\": " << made.message()
              << "\n";
    return 2;
  }
  if (headless.headless) return client::runHeadlessClient(headless, settings, std::cerr);
  // The screen desktop is loaded only now, so that a headless run never loads the toolkit.
  platform::posix::LoadedDesktop screen =
      platform::posix::openDesktopModule(programFolder + "/qlm_desktop_gtk.so");
  if (!screen.desktop) {
    std::cerr << "qlm: " << screen.why << "; run it with --headless\n";
    return 2;
  }
  auto services = platform::posix::installServices({.ui = screen.desktop.get()});
  client::App app(*screen.desktop, settings);
  app.Form1.get();
  return screen.desktop->loop().run();
}
