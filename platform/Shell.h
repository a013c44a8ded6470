// What the programs ask of the desktop shell: open an address in the default browser, start a
// program, move a file to the trash. (The message box is UiHooks::messageBox.)
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class ShowMode { Hidden, Normal };

struct StartRequest {
  std::string program{};  // full path of the program
  std::vector<std::string> arguments{};
  std::string workingFolder{};  // empty: the current folder
  ShowMode show = ShowMode::Normal;
  bool wait = false;  // wait for the program to end
};

struct StartResult {
  bool started = false;
  std::optional<int> exitCode{};  // when waited for and it ended normally
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Opens the address with its default handler in a normal window; false when that failed.
  virtual bool openUrl(const std::string& url) = 0;
  virtual StartResult startProgram(const StartRequest& request) = 0;
  // Moves one file to the user's trash (recoverable); false when it could not be moved.
  virtual bool moveToTrash(const std::string& path) = 0;
};

}  // namespace platform
