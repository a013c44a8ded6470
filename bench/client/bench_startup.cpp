// Start-up of the client on the headless desktop, up to the login panel written into the start
// page: in process (services, desktop, the main window's load) and as a whole program run.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <vector>

#include "TestSupport.h"
#include "client/core/App.h"
#include "common/ui/Form.h"
#include "platform/headless/HeadlessDesktop.h"
#include "platform/posix/PosixServices.h"

namespace {

void BM_StartupToLoginPanel(benchmark::State& state) {
  test_support::TempFolder home;
  for (auto _ : state) {
    auto services = platform::posix::installServices({.keyFile = home / "key"});
    auto desktop = platform::headless::makeHeadlessDesktop({.realShell = false});
    desktop->attachServices(services->services());
    client::RunSettings settings;
    settings.folder = home.path().string();
    settings.resFolder = QLM_RES_DIR;
    settings.siteUrl = settings.taskServerUrl = "http://127.0.0.1:9/";
    auto app = std::make_unique<client::App>(*desktop, settings);
    app->Form1.get();  // its load writes the login panel
    desktop->processPendingEvents();
    state.PauseTiming();
    app.reset();
    desktop.reset();
    services.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartupToLoginPanel)->Unit(benchmark::kMillisecond);

#ifdef QLM_PROGRAM
double childCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The whole program: process start with its libraries, start-up to the login panel, the script's
// "quit" and the end. Timed as the CPU the child process used.
void BM_ProgramStartToQuit(benchmark::State& state) {
  test_support::TempFolder work;
  test_support::writeBytes(work / "script.txt", "quit\n");
  const std::string config = "XDG_CONFIG_HOME=" + (work / "config").string();
  std::vector<std::string> words = {
      QLM_PROGRAM, "--headless",         "--script", (work / "script.txt").string(),
      "--home",    work.path().string(), "--site",   "http://127.0.0.1:9/"};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  char* envp[] = {const_cast<char*>(config.c_str()), nullptr};
  for (auto _ : state) {
    const double before = childCpuSeconds();
    pid_t child = 0;
    int status = 0;
    if (posix_spawn(&child, QLM_PROGRAM, nullptr, nullptr, argv.data(), envp) != 0 ||
        waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("qlm failed");
      break;
    }
    state.SetIterationTime(childCpuSeconds() - before);
  }
}
BENCHMARK(BM_ProgramStartToQuit)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
