// The program qlm: its command line and its runs. main() picks the desktop; everything else is
// here so that tests can run the program the same way.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "client/core/RunSettings.h"
#include "platform/headless/ScriptDriver.h"

namespace client {

// Takes the client's own options out of `arguments`: --home DIR, --res DIR, --site URL,
// --task-server URL, --client-key KEY. The folder defaults to the executable's folder, the task
// server to the site when only --site is given. Returns an error text, empty on success; an
// unknown argument is an error.
std::string takeClientArguments(std::vector<std::string>& arguments,
                                const std::string& executableFolder, RunSettings& settings);

// The options, for --help and for errors.
std::string usage();

// Runs the client on the headless desktop, with the script driver when a script is given.
int runHeadlessClient(const platform::headless::HeadlessCommandLine& commandLine,
                      const RunSettings& settings, std::ostream& errors);

}  // namespace client
