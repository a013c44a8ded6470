/*
 * Supports tests that drive the demo site: temporary folders, file reading, GBK and UTF-8
 * conversion through iconv, upper-case MD5 through OpenSSL, building the client's signed query and
 * extracting bracketed reply fields. The site program is started with posix_spawn, with its
 * standard output and error sent to given descriptors. SiteProcess keeps the child running, reads
 * the port from its first output line, and stops it in stop() or its destructor. runSiteProgram
 * instead waits for the program to end and collects both outputs from files in a TempDir.
 */
#include "SiteTesting.h"

#include <fcntl.h>
#include <iconv.h>
#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace sitetest {

namespace {

// Converts all of `in` in one iconv call and throws on any failure, so a partial result is never
// returned; the descriptor is closed before throwing.
std::string iconvAll(const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  // The output buffer is four bytes per input byte plus four, so 3 input bytes get a 16-byte
  // buffer.
  std::string out(in.size() * 4 + 4, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) {
    throw std::runtime_error(std::string("not convertible from ") + from + " to " + to);
  }
  // dstLeft counts the unused tail, so this keeps only the bytes iconv wrote.
  out.resize(out.size() - dstLeft);
  return out;
}

// posix_spawn of the site program with standard output and error sent to the given files.
pid_t spawnSite(const std::vector<std::string>& args, int outFd, int errFd) {
  std::vector<std::string> argv = {QLM_DEMO_SITE_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  // raw points into the strings of argv, so argv must stay alive until posix_spawn returns;
  // execution needs the final null entry.
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 in the child clears close-on-exec on descriptors 1 and 2, so the program keeps them even
  // though the sources were opened with O_CLOEXEC.
  posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

// Waits for the child up to `seconds`; returns its exit status, or -1 after killing it.
int waitFor(pid_t pid, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  // Checks every 10 ms without blocking, so a hung child can be killed once the deadline passes.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Death by a signal gives -1, the same result as a timeout.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int openForWriting(const std::filesystem::path& file) {
  // O_CLOEXEC keeps these descriptors out of other children spawned meanwhile.
  return ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

}  // namespace

TempDir::TempDir() {
  std::random_device random;
  // The process id plus a random number keeps folders of concurrent test runs apart.
  path_ = std::filesystem::temp_directory_path() /
          ("qlm-site-test-" + std::to_string(getpid()) + "-" + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& content) const {
  std::filesystem::path file = path_ / name;
  std::filesystem::create_directories(file.parent_path());
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete when its path is returned.
  std::ofstream(file, std::ios::binary) << content;
  return file;
}

std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

std::vector<std::string> readLines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::istringstream in(readFile(file));
  // getline drops each '\n'; a last line without one is still kept.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string fromGbk(const std::string& gbk) {
  return iconvAll("UTF-8", "GBK", gbk);
}
std::string toGbk(const std::string& utf8) {
  return iconvAll("GBK", "UTF-8", utf8);
}

std::string md5Upper(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  std::string hex;
  char pair[3];
  // Each digest byte becomes two upper-case hex digits, so MD5's 16 bytes give 32 characters.
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%02X", digest[i]);
    hex += pair;
  }
  return hex;
}

std::string signedQuery(const std::string& account, const std::string& passHash,
                        const std::string& clientKey) {
  // account and passHash go in as given, without escaping.
  return "rndYzm=K7M2QP&uid=" + account + "&pass=" + passHash +
         "&clientVersion=1025&idkey=" + md5Upper(toGbk(clientKey + account)) +
         "&color=&gray=&alpha=&skinid=101";
}

std::string replyField(const std::string& reply, const std::string& name) {
  std::string open = "[" + name + "]", close = "[/" + name + "]";
  size_t begin = reply.find(open);
  // Example: reply "[uid]42[/uid]" and name "uid" give begin 5, end 7, result "42".
  if (begin == std::string::npos) return "<missing>";
  begin += open.size();
  size_t end = reply.find(close, begin);
  if (end == std::string::npos) return "<missing>";
  return reply.substr(begin, end - begin);
}

SiteProcess::SiteProcess(const std::vector<std::string>& args) {
  std::vector<std::string> all = args;
  bool hasPort = false;
  // Any argument starting with "--port", such as "--port=8080", counts as naming a port.
  for (const std::string& a : args) hasPort = hasPort || a.starts_with("--port");
  if (!hasPort) all.insert(all.end(), {"--port", "0"});
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  stderrFile_ = std::filesystem::temp_directory_path() /
                ("qlm-site-stderr-" + std::to_string(getpid()) + "-" +
                 std::to_string(reinterpret_cast<uintptr_t>(this)));
  int err = openForWriting(stderrFile_);
  pid_ = spawnSite(all, out[1], err);
  // The parent's write end must be closed so that read returns end of file once the child exits.
  close(out[1]);
  close(err);
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  char c = 0;
  // Reads one byte at a time until a newline, end of file or the 10 s deadline; polling in 100 ms
  // slices lets the deadline be checked even when nothing arrives.
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd wait{out[0], POLLIN, 0};
    if (::poll(&wait, 1, 100) <= 0) continue;
    if (read(out[0], &c, 1) != 1 || c == '\n') break;
    line += c;
  }
  close(out[0]);
  const std::string prefix = "listening 127.0.0.1:";
  if (!line.starts_with(prefix)) {
    int status = stop();
    std::string errors = readFile(stderrFile_);
    std::filesystem::remove(stderrFile_);
    throw std::runtime_error("the site did not start (status " + std::to_string(status) +
                             "), first line \"" + line + "\", stderr: " + errors);
  }
  port_ = std::atoi(line.c_str() + prefix.size());
}

SiteProcess::~SiteProcess() {
  stop();
  std::error_code ignored;
  std::filesystem::remove(stderrFile_, ignored);
}

std::string SiteProcess::baseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

int SiteProcess::stop() {
  // pid_ becomes -1 after the first stop, so the destructor after an explicit stop() only removes
  // the stderr file.
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int status = waitFor(pid_, 10);
  pid_ = -1;
  return status;
}

ProgramRun runSiteProgram(const std::vector<std::string>& args) {
  // The out and err files live in dir and are removed when it goes out of scope, after both have
  // been read.
  TempDir dir;
  int out = openForWriting(dir.path() / "out");
  int err = openForWriting(dir.path() / "err");
  pid_t pid = spawnSite(args, out, err);
  close(out);
  close(err);
  ProgramRun run;
  run.exitCode = waitFor(pid, 10);
  run.out = readFile(dir.path() / "out");
  run.err = readFile(dir.path() / "err");
  return run;
}

}  // namespace sitetest
