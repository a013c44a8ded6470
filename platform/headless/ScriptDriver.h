// The script driver: runs a program on the headless desktop from a script of user actions and
// clock steps, one per line, while the desktop writes the trace. The syntax is in the README
// (Headless runs and scripts).
#pragma once

#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/headless/HeadlessDesktop.h"

namespace platform::headless {

// A program's own script action: gets the words after the action's name, returns an error text
// (empty on success).
using ScriptAction = std::function<std::string(const std::vector<std::string>& words)>;

struct ScriptOptions {
  std::map<std::string, ScriptAction> actions{};  // extra actions the program offers
  std::function<void()> onQuit{};                 // the program's orderly end, run by `quit`
};

// Runs the script. Returns 0 when it ran to its end or to `quit`, the program's exit code when the
// program ended itself (the rest of the script is not run), and 2 after writing "script line N:
// ..." to `errors` when a line is malformed, names an unknown action or the action cannot be done.
int runScript(HeadlessDesktop& desktop, std::istream& script, std::ostream& errors,
              const ScriptOptions& options = {});

// The headless part of a program's command line: --headless, --script FILE|-, --trace FILE|-.
struct HeadlessCommandLine {
  bool headless = false;
  std::optional<std::string> script{};  // "-": standard input
  std::optional<std::string> trace{};   // "-": standard output
};

// Takes the headless options out of `arguments` (leaving the program's own). Returns an error text
// for a missing file name or --script/--trace without --headless; empty on success.
std::string takeHeadlessArguments(std::vector<std::string>& arguments, HeadlessCommandLine& out);

// What a program's start gives back: its objects, destroyed before the desktop goes.
using ProgramObjects = std::shared_ptr<void>;

// Runs a program headless: opens the trace and the script, makes the desktop, lets `start` attach
// the services, create the program's first form and fill in the program's script options (its own
// actions, its quit), then runs the script (or, without one, the virtual clock until the program
// quits or nothing more can happen). Returns the exit code; 2 when a file cannot be opened.
int runHeadless(const HeadlessCommandLine& commandLine, HeadlessOptions options,
                const std::function<ProgramObjects(HeadlessDesktop&, ScriptOptions&)>& start,
                std::ostream& errors);

}  // namespace platform::headless
