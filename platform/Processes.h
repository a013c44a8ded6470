// The running processes of the machine: list them, terminate one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct ProcessEntry {
  std::int64_t id = 0;
  std::string imageName{};  // the program's file name without folder ("qlm.exe", "qlm")
};

class Processes {
 public:
  virtual ~Processes() = default;

  // None when the list cannot be taken.
  virtual std::optional<std::vector<ProcessEntry>> list() = 0;
  // Ends the process at once, without asking it to close; false when it could not be ended.
  virtual bool terminate(std::int64_t id) = 0;
};

}  // namespace platform
