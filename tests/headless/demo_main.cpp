// The demo program on the headless desktop:
//   headless_demo --headless [--script FILE|-] [--trace FILE|-] --page FILE --config FILE --fetch
//   URL
#include <iostream>
#include <string>
#include <vector>

#include "DemoProgram.h"
#include "platform/headless/ScriptDriver.h"
#include "platform/posix/PosixServices.h"

// Exit code 2 means the headless arguments failed to parse or --headless was absent.
int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  platform::headless::HeadlessCommandLine commandLine;
  if (std::string error = platform::headless::takeHeadlessArguments(arguments, commandLine);
      !error.empty() || !commandLine.headless) {
    std::cerr << (error.empty() ? "this program runs only with --headless" : error) << "\n";
    return 2;
  }
  demo::Settings settings;
  // What takeHeadlessArguments leaves is read in flag/value pairs stepping by two. A flag is
  // honoured only at an even index, a trailing flag without a value is ignored, and a repeated
  // flag keeps its last value.
  for (std::size_t i = 0; i + 1 < arguments.size(); i += 2) {
    if (arguments[i] == "--page") settings.pageFile = arguments[i + 1];
    if (arguments[i] == "--config") settings.configFile = arguments[i + 1];
    if (arguments[i] == "--fetch") settings.fetchUrl = arguments[i + 1];
  }
  auto services = platform::posix::installServices();
  return platform::headless::runHeadless(
      commandLine, {},
      [&](platform::headless::HeadlessDesktop& desktop, platform::headless::ScriptOptions& script) {
        desktop.attachServices(services->services());
        // main.get() builds the main form at startup. onQuit holds a raw pointer, while the
        // returned shared_ptr keeps the App alive for the run.
        auto app = std::make_shared<demo::App>(desktop, settings);
        app->main.get();
        script.onQuit = [app = app.get()] { app->quit(); };
        return app;
      },
      std::cerr);
}
