// The shell of the Linux desktop (default handlers and the trash through GIO, programs through
// GLib's spawning) and the process list from /proc.
#include <gio/gio.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/gtk/GtkInternal.h"

namespace platform::gtk {
namespace {

class GioShell final : public Shell {
 public:
  bool openUrl(const std::string& url) override {
    GError* error = nullptr;
    const bool opened = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
    g_clear_error(&error);
    return opened;
  }

  // Programs on Linux have no show mode to pass on: hidden and normal start alike.
  StartResult startProgram(const StartRequest& request) override {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(request.program.c_str()));
    for (const std::string& argument : request.arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const char* folder = request.workingFolder.empty() ? nullptr : request.workingFolder.c_str();
    GError* error = nullptr;
    StartResult result;
    if (!request.wait) {
      result.started = g_spawn_async(folder, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr,
                                     nullptr, nullptr, &error);
    } else {
      int status = 0;
      result.started = g_spawn_sync(folder, argv.data(), nullptr, G_SPAWN_CHILD_INHERITS_STDIN,
                                    nullptr, nullptr, nullptr, nullptr, &status, &error);
      if (result.started && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    }
    g_clear_error(&error);
    return result;
  }

  bool moveToTrash(const std::string& path) override {
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    const bool moved = g_file_trash(file, nullptr, &error);
    g_clear_error(&error);
    g_object_unref(file);
    return moved;
  }
};

// The program's file name: from the executable link where it can be read, else from the first
// word of the command line, else the kernel's (shortened) name.
std::string imageName(const std::filesystem::path& process) {
  std::error_code ec;
  std::string exe = std::filesystem::read_symlink(process / "exe", ec).string();
  constexpr std::string_view deleted = " (deleted)";
  if (!ec && exe.ends_with(deleted)) exe.resize(exe.size() - deleted.size());
  if (!ec && !exe.empty()) return std::filesystem::path(exe).filename().string();
  std::ifstream cmdline(process / "cmdline", std::ios::binary);
  std::string first;
  std::getline(cmdline, first, '\0');
  if (!first.empty()) return std::filesystem::path(first).filename().string();
  std::ifstream comm(process / "comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

bool allDigits(const std::string& s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

class ProcProcesses final : public Processes {
 public:
  std::optional<std::vector<ProcessEntry>> list() override {
    std::error_code ec;
    std::filesystem::directory_iterator entries("/proc", ec);
    if (ec) return std::nullopt;
    std::vector<ProcessEntry> processes;
    for (const auto& entry : entries) {
      const std::string id = entry.path().filename().string();
      if (!allDigits(id)) continue;
      std::string name = imageName(entry.path());
      if (name.empty()) continue;  // ended while the list was taken
      processes.push_back({std::stoll(id), std::move(name)});
    }
    return processes;
  }

  bool terminate(std::int64_t id) override {
    if (id <= 0) return false;
    return kill(static_cast<pid_t>(id), SIGKILL) == 0;
  }
};

}  // namespace

std::unique_ptr<Shell> makeShell() {
  return std::make_unique<GioShell>();
}
std::unique_ptr<Processes> makeProcesses() {
  return std::make_unique<ProcProcesses>();
}

}  // namespace platform::gtk
