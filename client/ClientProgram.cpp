#include "client/ClientProgram.h"

#include <fstream>
#include <iostream>

#include "client/core/App.h"
#include "platform/posix/PosixServices.h"

namespace client {

std::string usage() {
  return "usage: qlm [--headless [--script FILE|-] [--trace FILE|-]] [--home DIR] [--res DIR]\n"
         "           [--site URL] [--task-server URL] [--client-key KEY]\n";
}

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
  arguments.clear();
  return {};
}

int runHeadlessClient(const platform::headless::HeadlessCommandLine& commandLine,
                      const RunSettings& settings, std::ostream& errors) {
  using namespace platform::headless;
  std::ofstream traceFile;
  if (commandLine.trace && *commandLine.trace != "-") {
    traceFile.open(*commandLine.trace, std::ios::binary | std::ios::trunc);
    if (!traceFile) {
      errors << "qlm: cannot write the trace file " << *commandLine.trace << "\n";
      return 2;
    }
  }
  std::ifstream scriptFile;
  if (commandLine.script && *commandLine.script != "-") {
    scriptFile.open(*commandLine.script, std::ios::binary);
    if (!scriptFile) {
      errors << "qlm: cannot read the script file " << *commandLine.script << "\n";
      return 2;
    }
  }
  HeadlessOptions options;
  if (commandLine.trace) options.trace = traceFile.is_open() ? &traceFile : &std::cout;

  auto services = platform::posix::installServices();
  auto desktop = makeHeadlessDesktop(options);
  desktop->attachServices(services->services());
  // The forms go before the desktop they live on.
  App app(*desktop, settings);
  app.Form1.get();
  desktop->processPendingEvents();
  if (!commandLine.script) return desktop->loop().run();
  ScriptOptions script;
  // The script's "quit" is the menu's "退出".
  script.onQuit = [&app] { app.Form1->closeAll(); };
  std::istream& input = scriptFile.is_open() ? static_cast<std::istream&>(scriptFile) : std::cin;
  return runScript(*desktop, input, errors, script);
}

}  // namespace client
