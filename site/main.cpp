// qlm-demo-site: runs the demo site on 127.0.0.1 until it receives SIGINT or SIGTERM. The first
// line on standard output is "listening 127.0.0.1:PORT", so a script that asked for port 0 learns
// which port it got.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>

#include "site/DemoSite.h"

namespace {

// A printf format whose one %s receives defaultDataDir() when --help is given.
const char kUsage[] = R"(Usage: qlm-demo-site [options]

Runs the demo site on 127.0.0.1 until interrupted (SIGINT or SIGTERM). The first line it prints
is "listening 127.0.0.1:PORT".

Options:
  --port N             port to listen on; 0 picks a free port (default 0)
  --data DIR           folder with members.txt, timeline.txt and avatars/
                       (default: the site's own data folder, %s)
  --timeline FILE      timed events to publish (default: DIR/timeline.txt)
  --request-log FILE   append one JSON line per request to FILE (default: no log)
  --client-key KEY     client key shared with the client (default: the build's client key)
  --help               show this text

Events can also be published at once, from this machine only:
  curl --data 'task title=... | price=1.50' http://127.0.0.1:PORT/admin/publish
)";

// Exit status for bad options or values; a failure while the site runs exits with 1 instead.
constexpr int kUsageError = 2;

// Accepts both "--name=value" and "--name value". A repeated option keeps its last value, and
// --help takes no value. Returns false, after a message on standard error, for an unknown option
// or a missing value.
bool parseArguments(int argc, char** argv, std::map<std::string, std::string>& values) {
  static const char* const kOptions[] = {"--port", "--data", "--timeline", "--request-log",
                                         "--client-key"};
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    size_t eq = arg.find('=');
    if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    bool known = arg == "--help";
    for (const char* option : kOptions) known = known || arg == option;
    if (!known) {
      std::cerr << "qlm-demo-site: unknown option " << arg << " (see --help)\n";
      return false;
    }
    // Without "=", the next argument is taken as the value even when it starts with "--".
    if (arg != "--help" && eq == std::string::npos) {
      if (i + 1 == argc) {
        std::cerr << "qlm-demo-site: " << arg << " needs a value\n";
        return false;
      }
      value = argv[++i];
    }
    values[arg] = value;
  }
  return true;
}

// Accepts only a decimal number from 0 to 65535 with nothing after it: "8080" passes, while "",
// "8080x" and "70000" fail.
bool parsePort(const std::string& text, int& port) {
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 0 || value > 65535) return false;
  port = static_cast<int>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> args;
  if (!parseArguments(argc, argv, args)) return kUsageError;
  // Help is answered before the port is checked, so --help wins over a bad --port.
  if (args.count("--help")) {
    std::printf(kUsage, site::defaultDataDir().c_str());
    return 0;
  }
  int port = 0;
  if (args.count("--port") && !parsePort(args["--port"], port)) {
    std::cerr << "qlm-demo-site: --port takes a number from 0 to 65535\n";
    return kUsageError;
  }
  site::SiteOptions options;
  // An absent option reads as the empty text here. clientKey, by contrast, is set only when given,
  // so otherwise SiteOptions keeps its own value.
  options.dataDir = args["--data"];
  options.timelineFile = args["--timeline"];
  options.requestLogFile = args["--request-log"];
  if (args.count("--client-key")) options.clientKey = args["--client-key"];

  // Every thread inherits the blocked signals; only the wait below receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    site::DemoSite demo(options);
    int bound = demo.start(port);
    std::printf("listening 127.0.0.1:%d\n", bound);
    // Flushed at once because standard output to a pipe is fully buffered, and a waiting script
    // needs this line while the site still runs.
    std::fflush(stdout);
    int received = 0;
    // Blocks until SIGINT or SIGTERM arrives; the signal number is not used, since either one
    // leads to the same stop.
    sigwait(&stopSignals, &received);
    demo.stop();
  } catch (const std::exception& e) {
    std::cerr << "qlm-demo-site: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
