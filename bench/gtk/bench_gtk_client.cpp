// Whole-program figures of the client on the Linux desktop, against the demo site:
//   start-up: process start to the start page with its login panel, for the client and for the
//             smallest GTK + WebKitGTK program that shows the same page;
//   memory:   proportional set size of the client and its engine processes, both views loaded;
//   idle CPU: share of one core over all those processes, logged in and polling.
// Needs a display: run it as  tests/gtk/under-xvfb.sh build/.../bench_gtk_client
// QLM_IDLE_SECONDS sets the idle window (60 s by default).
#include <benchmark/benchmark.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gtk/GtkDesktop.h"
#include "site/DemoSite.h"

namespace {

using Clock = std::chrono::steady_clock;

// A program started with its standard output on a pipe.
class Child {
 public:
  explicit Child(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    GError* error = nullptr;
    started_ = g_spawn_async_with_pipes(nullptr, args.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                                        nullptr, nullptr, &pid_, nullptr, &out_, nullptr, &error);
    g_clear_error(&error);
  }
  ~Child() {
    if (!started_) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    close(out_);
  }
  bool started() const { return started_; }
  pid_t pid() const { return pid_; }

  // Waits for a line; false at the end of the output or after the limit.
  bool waitFor(const std::string& line, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      const auto newline = buffer_.find('\n');
      if (newline != std::string::npos) {
        const std::string got = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        if (got == line) return true;
        continue;
      }
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char chunk[256];
      const ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    return false;
  }

 private:
  bool started_ = false;
  GPid pid_ = 0;
  int out_ = -1;
  std::string buffer_;
};

std::string here() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

struct Site {
  site::DemoSite demo{[] {
    site::SiteOptions options;
    options.timelineFile = "/dev/null";
    return options;
  }()};
  std::string url;
  Site() { url = "http://127.0.0.1:" + std::to_string(demo.start(0)) + "/"; }
};

Site& site() {
  static Site instance;
  return instance;
}

std::string freshHome() {
  char pattern[] = "/tmp/qlm-bench-XXXXXX";
  return mkdtemp(pattern);
}

bool haveDisplay(benchmark::State& state) {
  if (std::getenv("DISPLAY")) return true;
  state.SkipWithError("no display: run under tests/gtk/under-xvfb.sh");
  return false;
}

// Milliseconds from starting the program to its "ready"; negative when it never got there.
double millisecondsToReady(const std::vector<std::string>& argv) {
  const auto start = Clock::now();
  Child child(argv);
  if (!child.started() || !child.waitFor("ready")) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The two programs in turns, so that whatever else the machine does weighs on both alike.
void BM_StartClientAgainstMinimalProgram(benchmark::State& state) {
  if (!haveDisplay(state)) return;
  double minimal = 0;
  double client = 0;
  for (auto _ : state) {
    const double m = millisecondsToReady({here() + "/minimal_page", QLM_RES_DIR});
    const double c =
        millisecondsToReady({here() + "/client_probe", QLM_RES_DIR, freshHome(), site().url});
    if (m < 0 || c < 0) {
      state.SkipWithError("a program did not show the page");
      return;
    }
    minimal += m;
    client += c;
    state.SetIterationTime((m + c) / 1000);
  }
  const double rounds = static_cast<double>(state.iterations());
  state.counters["minimal_ms"] = minimal / rounds;
  state.counters["client_ms"] = client / rounds;
  state.counters["client_to_minimal"] = client / minimal;
}
BENCHMARK(BM_StartClientAgainstMinimalProgram)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);

// The process and everything it started, by parent links in /proc.
std::vector<pid_t> tree(pid_t root) {
  std::vector<pid_t> all{root};
  bool grew = true;
  while (grew) {
    grew = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      std::getline(stat, line);
      const auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 2));
      char st;
      pid_t parent = 0;
      rest >> st >> parent;
      const pid_t pid = std::stoi(name);
      if (std::find(all.begin(), all.end(), parent) != all.end() &&
          std::find(all.begin(), all.end(), pid) == all.end()) {
        all.push_back(pid);
        grew = true;
      }
    }
  }
  return all;
}

double pssMegabytes(const std::vector<pid_t>& pids) {
  double kb = 0;
  for (pid_t pid : pids) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line))
      if (line.starts_with("Pss:")) kb += std::stod(line.substr(4));
  }
  return kb / 1024;
}

double cpuSeconds(const std::vector<pid_t>& pids) {
  double ticks = 0;
  for (pid_t pid : pids) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 13; ++i) rest >> field;  // state .. cmajflt
    double user = 0;
    double system = 0;
    rest >> user >> system;
    ticks += user + system;
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void BM_LoggedInMemoryAndIdleCpu(benchmark::State& state) {
  if (!haveDisplay(state)) return;
  const char* idle = std::getenv("QLM_IDLE_SECONDS");
  const int seconds = idle ? std::atoi(idle) : 60;
  for (auto _ : state) {
    Child child({here() + "/client_probe", QLM_RES_DIR, freshHome(), site().url, "--login"});
    if (!child.started() || !child.waitFor("logged-in")) {
      state.SkipWithError("the client did not log in");
      return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));  // both pages settle
    const auto pids = tree(child.pid());
    state.counters["processes"] = static_cast<double>(pids.size());
    state.counters["pss_MB"] = pssMegabytes(pids);
    const double before = cpuSeconds(pids);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    state.counters["idle_cpu_percent"] = 100 * (cpuSeconds(tree(child.pid())) - before) / seconds;
  }
}
BENCHMARK(BM_LoggedInMemoryAndIdleCpu)->Unit(benchmark::kSecond)->Iterations(1);

// One read of a field of the page through the seam: a script in the page's engine process and
// the main loop run until its answer is back.
void BM_DocumentAccess(benchmark::State& state) {
  if (!haveDisplay(state)) return;
  static auto desktop = platform::gtk::makeGtkDesktop();
  platform::WindowSpec spec;
  spec.name = "Bench";
  spec.bounds = {0, 0, 3450, 7900};
  auto window = desktop->createWindow(spec);
  platform::Browser& browser = window->addBrowser({"mainWb", {0, 0, 3450, 7900}});
  browser.navigate(std::string(QLM_RES_DIR) + "/i.htm");
  const platform::DocumentWrite panel[] = {
      platform::DocumentWrite::innerHtml("userinfro_leftdiv", "<input id='uid' value='demo'>")};
  if (browser.writeDocument(panel) != 1) {
    state.SkipWithError("the page did not load");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(browser.elementValue("uid"));
}
BENCHMARK(BM_DocumentAccess)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
