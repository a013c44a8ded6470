/*
 * Implements the shared test helpers: a temporary folder made with mkdtemp and removed with its
 * contents on destruction, whole-file byte reads and writes, and a sorted folder listing. The
 * recording hooks keep every message box, every pending-event run and every written setting for
 * the test to inspect. InstalledServices installs the real POSIX services with those hooks and a
 * key file inside the temporary folder.
 */
#include "TestSupport.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace test_support {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qlm-test-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so pattern then holds the created folder's
  // name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code form of remove_all keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string readBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // The extra parentheses keep this from parsing as a function declaration; a file that cannot be
  // opened gives an empty string.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> listFolder(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void RecordingUi::processPendingEvents() {
  ++pendingEventRuns;
  if (onPendingEvents) onPendingEvents();
}

void RecordingUi::messageBox(const std::string& text, const std::string& title,
                             platform::MessageIcon icon) {
  boxes.push_back({text, title, icon});
}

void RecordingObserver::settingWritten(const std::string& file, const std::string& section,
                                       const std::string& key, const std::string& value) {
  written.push_back({file, section, key, value});
}

// Depends on member order: temp, ui and observer are built before keyFile and set, which use the
// folder's path and the hooks' addresses.
InstalledServices::InstalledServices()
    : keyFile(temp / "config" / "qlm" / "credential.key"),
      set(platform::posix::installServices(
          {.keyFile = keyFile, .ui = &ui, .observer = &observer})) {}

}  // namespace test_support
