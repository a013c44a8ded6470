// The site's request log: one JSON object per line for every request, written with a single
// write() per line so that a test can read the file while the site runs.
//   {"time":"2026-01-05T10:00:00.123Z","method":"GET","path":"/MiniPortal/gateway/CheckRw.asp",
//    "query":"rndYzm=AB23CD&uid=demo&pass=***&...","status":200}
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace site {

// The query as it arrived, with the value of every parameter whose name holds "pass" (in any
// case: pass, oldpass, password ...) replaced by "***".
std::string maskSecrets(std::string_view query);

// One log line without its line break.
std::string requestLogLine(std::string_view time, std::string_view method, std::string_view path,
                           std::string_view query, int status);

class RequestLog {
 public:
  // Opens the file for appending, creating it; throws std::runtime_error when that fails.
  explicit RequestLog(const std::filesystem::path& file);
  ~RequestLog();
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  void record(std::string_view method, std::string_view path, std::string_view query, int status);

 private:
  int fd_ = -1;
  std::mutex mutex_;
};

}  // namespace site
