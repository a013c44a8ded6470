// What the tests of the shared library share: a temporary folder, a stand-in for the desktop's
// hooks that records message boxes, an observer of written settings, and the real Linux services
// installed for the test's lifetime.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Services.h"
#include "platform/posix/PosixServices.h"

namespace test_support {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string readBytes(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, const std::string& bytes);
// The names of the entries of a folder, sorted.
std::vector<std::string> listFolder(const std::filesystem::path& folder);

struct MessageBoxShown {
  std::string text;
  std::string title;
  platform::MessageIcon icon;
};

// The screen's part of the desktop: records message boxes and counts pending-event runs.
class RecordingUi : public platform::UiHooks {
 public:
  void processPendingEvents() override;
  void messageBox(const std::string& text, const std::string& title,
                  platform::MessageIcon icon) override;

  int pendingEventRuns = 0;
  std::function<void()> onPendingEvents;  // runs inside each pending-event run when set
  std::vector<MessageBoxShown> boxes;
};

struct SettingWritten {
  std::string file, section, key, value;
};

class RecordingObserver : public platform::Observer {
 public:
  void settingWritten(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& value) override;
  std::vector<SettingWritten> written;
};

// The real Linux services with the recording hooks, the key file in a temporary folder.
class InstalledServices {
 public:
  InstalledServices();

  TempFolder temp;
  RecordingUi ui;
  RecordingObserver observer;
  std::filesystem::path keyFile;
  std::unique_ptr<platform::posix::ServiceSet> set;
};

}  // namespace test_support
