// Helpers for tests that talk to the demo site: temporary folders, GBK decoding and MD5 done
// independently of the site's own code, the client's signed query, and the site program run as
// a real process on a free port.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace sitetest {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& name, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& file);
std::vector<std::string> readLines(const std::filesystem::path& file);

// GBK bytes to UTF-8 and back (iconv); a conversion that fails makes the test fail loudly.
std::string fromGbk(const std::string& gbk);
std::string toGbk(const std::string& utf8);

// MD5 of bytes as 32 upper-case hexadecimal digits.
std::string md5Upper(const std::string& bytes);

// The client's signed query for an account: the nine fields in their order, with `passHash`
// as the credential and idkey = MD5 of the GBK bytes of key + account.
std::string signedQuery(const std::string& account, const std::string& passHash,
                        const std::string& clientKey);

// The bracketed field of a reply ("[name]value[/name]"), or "<missing>".
std::string replyField(const std::string& reply, const std::string& name);

// The demo site program running as a child process on 127.0.0.1.
class SiteProcess {
 public:
  // Starts the program with `args` (and "--port 0" unless they name a port) and waits up to
  // 10 s for its first line "listening 127.0.0.1:PORT". Throws std::runtime_error, with what
  // the program wrote to standard error, when it ends or says anything else first.
  explicit SiteProcess(const std::vector<std::string>& args);
  ~SiteProcess();
  SiteProcess(const SiteProcess&) = delete;
  SiteProcess& operator=(const SiteProcess&) = delete;

  int port() const { return port_; }
  std::string baseUrl() const;  // "http://127.0.0.1:PORT/"

  // Sends SIGTERM and waits up to 10 s; returns the exit status (-1 when it had to be killed).
  int stop();

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::filesystem::path stderrFile_;
};

struct ProgramRun {
  int exitCode = -1;
  std::string out, err;
};

// Runs the site program to its end (at most 10 s) with `args`, capturing both outputs.
ProgramRun runSiteProgram(const std::vector<std::string>& args);

}  // namespace sitetest
