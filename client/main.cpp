// qlm, the client. This is the one place that picks the desktop it runs on.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "client/ClientProgram.h"

#ifdef QLM_LINUX_DESKTOP
#include "client/core/App.h"
#include "platform/gtk/GtkDesktop.h"
#include "platform/posix/PosixServices.h"
#endif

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
  if (error.empty())
    error = client::takeClientArguments(arguments, executableFolder(argv[0]), settings);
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
#ifdef QLM_LINUX_DESKTOP
  if (auto desktop = platform::gtk::makeGtkDesktop()) {
    auto services = platform::posix::installServices({.ui = desktop.get()});
    client::App app(*desktop, settings);
    app.Form1.get();
    return desktop->loop().run();
  }
  std::cerr << "qlm: no display to open; run it with --headless\n";
#else
  std::cerr << "qlm: this build has no screen desktop; run it with --headless\n";
#endif
  return 2;
}
