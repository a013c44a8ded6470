/*
 * Reads the client's command-line options into RunSettings and starts the client on the headless
 * desktop. takeClientArguments sets both folders from the executable's folder, then consumes
 * option and value pairs, and returns an error message, or an empty string on success.
 * runHeadlessClient installs the services and hands runHeadless a start callback that attaches
 * those services, builds the App and ties the script's quit to the main window's closeAll.
 */
#include "client/ClientProgram.h"

#include <memory>

#include "client/core/App.h"
#include "platform/posix/PosixServices.h"

namespace client {

std::string usage() {
  return "usage: qlm [--headless [--script FILE|-] [--trace FILE|-]] [--home DIR] [--res DIR]\n"
         "           [--site URL] [--task-server URL] [--client-key KEY]\n";
}

// Each argument must be one of the five options followed by its value. The first unknown option,
// or an option with no value after it, stops parsing with a message; settings may then be partly
// filled and arguments are not cleared. A repeated option overwrites the earlier value.
std::string takeClientArguments(std::vector<std::string>& arguments,
                                const std::string& executableFolder, RunSettings& settings) {
  settings.folder = executableFolder;
  settings.resFolder = executableFolder + "/res";
  bool siteGiven = false;
  bool taskServerGiven = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    if (option != "--home" && option != "--res" && option != "--site" &&
        option != "--task-server" && option != "--client-key") {
      return "unknown argument \"" + option + "\"";
    }
    if (i + 1 >= arguments.size()) return option + " needs a value";
    const std::string& value = arguments[++i];
    if (option == "--home") settings.folder = value;
    if (option == "--res") settings.resFolder = value;
    if (option == "--site") {
      settings.siteUrl = value;
      siteGiven = true;
    }
    if (option == "--task-server") {
      settings.taskServerUrl = value;
      taskServerGiven = true;
    }
    if (option == "--client-key") settings.clientKey = value;
  }
  if (siteGiven && !taskServerGiven) {
    settings.taskServerUrl = settings.siteUrl;
  }
  // Cleared only on success, so the caller sees that every argument was consumed.
  arguments.clear();
  return {};
}

int runHeadlessClient(const platform::headless::HeadlessCommandLine& commandLine,
                      const RunSettings& settings, std::ostream& errors) {
  using namespace platform::headless;
  // services lives until runHeadless returns, and start borrows it by reference.
  auto services = platform::posix::installServices();
  auto start = [&](HeadlessDesktop& desktop, ScriptOptions& script) {
    desktop.attachServices(services->services());
    // The quit callback below holds a plain pointer to this App and does not own it; the shared
    // pointer returned from start is what owns it.
    auto app = std::make_shared<App>(desktop, settings);
    app->Form1.get();
    // The script's "quit" is the menu's "退出".
    script.onQuit = [client = app.get()] { client->Form1->closeAll(); };
    return app;
  };
  return runHeadless(commandLine, {}, start, errors);
}

}  // namespace client
