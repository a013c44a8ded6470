/*
 * Carries out shell operations on the host with POSIX calls. Programs start through fork and exec,
 * and a close-on-exec pipe tells the parent whether exec succeeded; detached programs go through
 * an intermediate child, so the parent reaps only that one. A move to the trash first claims an
 * info record exclusively, then moves the file, and deletes the record again on failure. Processes
 * are read from /proc and ended with SIGKILL.
 */
#include "platform/headless/HostShell.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/PercentEncoding.h"

namespace platform::headless {

namespace fs = std::filesystem;

namespace {

// Runs in the child after fork(): only async-signal-safe calls until exec. A failure is reported
// to the parent as errno through the close-on-exec pipe.
[[noreturn]] void execChild(const StartRequest& request, char* const argv[], int reportFd) {
  // If chdir fails, exec is skipped and chdir's errno is the one reported.
  if (request.workingFolder.empty() || chdir(request.workingFolder.c_str()) == 0)
    execv(request.program.c_str(), argv);
  const int error = errno;
  [[maybe_unused]] const ssize_t reported = write(reportFd, &error, sizeof error);
  _exit(127);
}

// Reads what the child reported through the close-on-exec pipe: nothing means exec succeeded.
bool execSucceeded(int readFd) {
  int error = 0;
  ssize_t got;
  do {
    // Blocks until every holder of the write end has exec'd or exited. End of file means no errno
    // was written; a written errno or a read error counts as failure.
    got = read(readFd, &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(readFd);
  return got == 0;
}

std::optional<int> waitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  // A program ended by a signal has no exit code.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return std::nullopt;
}

bool plainInPath(unsigned char c) {
  return std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
}

std::string deletionDate() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// Reserves a name in the trash by creating its info file exclusively; returns the name.
std::optional<std::string> reserveTrashName(const fs::path& info, const std::string& base,
                                            const std::string& record) {
  // Tries base, base.2, base.3 and so on up to base.9999. O_EXCL makes checking and claiming one
  // step, so two movers cannot take the same name. Any open error other than an existing name ends
  // the search.
  for (int attempt = 1; attempt < 10000; ++attempt) {
    const std::string name = attempt == 1 ? base : base + "." + std::to_string(attempt);
    const fs::path infoFile = info / (name + ".trashinfo");
    const int fd = open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    const bool written =
        write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
    close(fd);
    if (!written) {
      fs::remove(infoFile);
      return std::nullopt;
    }
    return name;
  }
  return std::nullopt;
}

}  // namespace

StartResult startHostProgram(const StartRequest& request) {
  std::vector<std::string> words{request.program};
  words.insert(words.end(), request.arguments.begin(), request.arguments.end());
  std::vector<char*> argv;
  // argv points into words, which lives past both fork and the parent's waits.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return {};
  const pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return {};
  }
  if (child == 0) {
    close(report[0]);
    if (request.wait) execChild(request, argv.data(), report[1]);
    // Detached: the grandchild runs the program, so nothing is left for us to reap.
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      // setsid gives the program its own session, apart from the caller's terminal.
      setsid();
      execChild(request, argv.data(), report[1]);
    }
    // Once the intermediate child exits, the orphaned grandchild is reparented and never becomes
    // this process's zombie.
    _exit(grandchild < 0 ? 127 : 0);
  }
  // The parent must close its write end, or the read would never see end of file.
  close(report[1]);
  const bool started = execSucceeded(report[0]);
  if (!request.wait) {
    const std::optional<int> intermediate = waitFor(child);
    // Detached, started needs both a successful exec and an intermediate exit status of 0.
    return {started && intermediate == 0, std::nullopt};
  }
  const std::optional<int> exitCode = waitFor(child);
  // After a failed exec the status is the child's 127, not the program's, so it is dropped.
  return {started, started ? exitCode : std::nullopt};
}

std::string trashFolderFor(const std::string& configured) {
  if (!configured.empty()) return configured;
  // An empty XDG_DATA_HOME counts as unset; without HOME the folder goes under /tmp.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
    return (fs::path(data) / "Trash").string();
  const char* home = std::getenv("HOME");
  return (fs::path(home ? home : "/tmp") / ".local/share/Trash").string();
}

bool moveFileToTrash(const std::string& path, const std::string& trashFolder) {
  std::error_code error;
  const fs::path source = fs::absolute(path, error);
  // symlink_status looks at a link itself, so a dangling symbolic link can still be trashed.
  if (error || !fs::exists(fs::symlink_status(source, error))) return false;
  const fs::path files = fs::path(trashFolder) / "files";
  const fs::path info = fs::path(trashFolder) / "info";
  fs::create_directories(files, error);
  fs::create_directories(info, error);
  if (error) return false;
  const std::string record = "[Trash Info]\nPath=" + percentEncode(source.string(), plainInPath) +
                             "\nDeletionDate=" + deletionDate() + "\n";
  const std::optional<std::string> name =
      reserveTrashName(info, source.filename().string(), record);
  if (!name) return false;
  const fs::path target = files / *name;
  fs::rename(source, target, error);
  // Rename cannot cross file systems; the copy is removed from the source only when it completed.
  if (error == std::errc::cross_device_link) {
    // Another file system: copy into the trash, then remove the original.
    error.clear();
    fs::copy(source, target, fs::copy_options::recursive, error);
    if (!error) fs::remove_all(source, error);
  }
  if (error) {
    // Removing the record keeps the trash from listing an entry that has no file.
    fs::remove(info / (*name + ".trashinfo"));
    return false;
  }
  return true;
}

std::optional<std::vector<ProcessEntry>> listHostProcesses() {
  std::error_code error;
  fs::directory_iterator entries("/proc", error);
  if (error) return std::nullopt;
  std::vector<ProcessEntry> processes;
  for (const auto& entry : entries) {
    const std::string id = entry.path().filename().string();
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
    // The program's file name: the first word of its command line, else the kernel's short name.
    std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
    std::string first;
    // cmdline holds NUL-separated arguments; the file name of the first is kept. Kernel threads
    // have an empty cmdline, so comm's short name is used instead.
    std::getline(cmdline, first, '\0');
    std::string image = fs::path(first).filename().string();
    if (image.empty()) {
      std::ifstream comm(entry.path() / "comm");
      std::getline(comm, image);
    }
    if (image.empty()) continue;  // gone meanwhile
    processes.push_back({std::stoll(id), image});
  }
  return processes;
}

bool terminateHostProcess(std::int64_t id) {
  // kill with 0 or a negative id signals a group or every permitted process, so such ids are
  // refused.
  if (id <= 0) return false;
  return kill(static_cast<pid_t>(id), SIGKILL) == 0;
}

}  // namespace platform::headless
