// The machine's own shell operations on Linux, used by the headless desktop when it runs with a
// real shell: start a program, move a file to the freedesktop.org trash, list and end processes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Processes.h"
#include "platform/Shell.h"

namespace platform::headless {

// Starts the program; without `wait` it is detached (never left as a zombie) and `started` says
// whether it could be executed.
StartResult startHostProgram(const StartRequest& request);

// The trash folder to use: `configured` when given, else $XDG_DATA_HOME/Trash, else
// ~/.local/share/Trash.
std::string trashFolderFor(const std::string& configured);

// Moves the file into trashFolder/files with its trashFolder/info/NAME.trashinfo record.
bool moveFileToTrash(const std::string& path, const std::string& trashFolder);

std::optional<std::vector<ProcessEntry>> listHostProcesses();
bool terminateHostProcess(std::int64_t id);

}  // namespace platform::headless
