/*
 * Writes the request log: each request becomes one JSON line built by requestLogLine from a UTC
 * timestamp with milliseconds, the method, the path and a query whose password-like values
 * maskSecrets hides. Parameter names are percent-decoded and lower-cased before the "pass" test.
 * RequestLog owns an append-mode descriptor that its constructor opens and its destructor closes.
 * record formats the whole line before taking the mutex, then writes it under the lock, retrying
 * partial and interrupted writes and dropping the line when a write fails.
 */
#include "site/RequestLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "site/Text.h"

namespace site {

namespace {

// The value of one hex digit in either case, or -1 so that the caller copies a malformed escape as
// plain text.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A parameter name as the server reads it: "%70ass" and "pass" are the same name.
std::string decodedName(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    // A '%' needs two hex digits after it. The test i + 2 < size keeps both reads in bounds, so a
    // short or invalid escape such as "%7" or "%zz" is copied literally.
    if (name[i] == '%' && i + 2 < name.size() && hexValue(name[i + 1]) >= 0 &&
        hexValue(name[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(name[i + 1]) * 16 + hexValue(name[i + 2]));
      i += 2;
    } else {
      // '+' decodes to a space, as in form encoding.
      out += name[i] == '+' ? ' ' : name[i];
    }
  }
  return out;
}

std::string utcNow() {
  auto now = std::chrono::system_clock::now();
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
  std::time_t seconds = static_cast<std::time_t>(millis.count() / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  // The remainder of the millisecond count becomes the three-digit fraction after the seconds that
  // strftime wrote, so 123 ms past the second gives ".123Z".
  std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(millis.count() % 1000));
  return text;
}

}  // namespace

std::string maskSecrets(std::string_view query) {
  std::string out;
  size_t start = 0;
  // The test is <= rather than <, so an empty query or a trailing '&' still produces one final
  // empty part: "a=1&" comes back as "a=1&", and "" comes back as "".
  while (start <= query.size()) {
    size_t amp = query.find('&', start);
    // With no '&' left, a length of npos takes the rest of the query.
    std::string_view part = query.substr(start, amp == std::string_view::npos ? amp : amp - start);
    size_t eq = part.find('=');
    // Only the value is replaced, and the name and '=' are kept as they arrived: "PassWord=x&u=1"
    // becomes "PassWord=***&u=1". A part without '=' is never masked.
    if (eq != std::string_view::npos &&
        asciiLower(decodedName(part.substr(0, eq))).find("pass") != std::string::npos) {
      out.append(part.substr(0, eq + 1)).append("***");
    } else {
      out.append(part);
    }
    if (amp == std::string_view::npos) break;
    out += '&';
    start = amp + 1;
  }
  return out;
}

std::string requestLogLine(std::string_view time, std::string_view method, std::string_view path,
                           std::string_view query, int status) {
  // The time field is only escaped. The other text fields go through asUtf8 and then jsonEscape,
  // so GBK or broken bytes still give a valid JSON string. Masking runs on the raw query before
  // that conversion.
  return "{\"time\":\"" + jsonEscape(time) + "\",\"method\":\"" + jsonEscape(asUtf8(method)) +
         "\",\"path\":\"" + jsonEscape(asUtf8(path)) + "\",\"query\":\"" +
         jsonEscape(asUtf8(maskSecrets(query))) + "\",\"status\":" + std::to_string(status) + "}";
}

RequestLog::RequestLog(const std::filesystem::path& file) {
  // O_APPEND makes every write land at the current end of the file. O_CLOEXEC keeps the descriptor
  // out of any child process.
  fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    throw std::runtime_error("cannot open the request log " + file.string() + ": " +
                             std::strerror(errno));
  }
}

RequestLog::~RequestLog() {
  ::close(fd_);
}

void RequestLog::record(std::string_view method, std::string_view path, std::string_view query,
                        int status) {
  // The time is taken before the lock, so lines from concurrent requests can appear slightly out
  // of time order.
  std::string line = requestLogLine(utcNow(), method, path, query, status) + "\n";
  std::lock_guard lock(mutex_);
  size_t done = 0;
  while (done < line.size()) {
    // After a partial write, the next write resumes at offset done.
    ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a full disk loses log lines, never a reply
    done += static_cast<size_t>(n);
  }
}

}  // namespace site
