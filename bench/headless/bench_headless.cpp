// A day of virtual time on the headless desktop: the client's four timers (10 s, 10 s, 60 s and a
// one-shot 50 ms), driven by a script line "wait 86400000", each tick writing into a page and
// into the trace. The figure to watch is the CPU time of one day (it must stay under 1 s).
#include <benchmark/benchmark.h>

#include <ostream>
#include <sstream>
#include <streambuf>

#include "platform/headless/HeadlessDesktop.h"
#include "platform/headless/ScriptDriver.h"
#include "platform/headless/VirtualLoop.h"

namespace {

using platform::DocumentWrite;
using platform::Milliseconds;

// A trace that goes nowhere, so the figure is the desktop's and not the disk's.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

struct FourTimers {
  explicit FourTimers(platform::Desktop& desktop)
      : window(desktop.createWindow({.name = "Form1"})),
        browser(window->addBrowser({.name = "mainWb"})) {
    browser.navigate("about:blank");
    const long intervals[] = {10000, 10000, 60000, 50};
    for (long interval : intervals) {
      auto timer = desktop.loop().createTimer();
      platform::Timer* raw = timer.get();
      const bool oneShot = interval == 50;
      timer->onTick = [this, raw, oneShot] {
        ++ticks;
        const DocumentWrite write =
            DocumentWrite::bodyAttribute("data-ticks", std::to_string(ticks));
        browser.writeDocument({&write, 1});
        if (oneShot) raw->setEnabled(false);
      };
      timer->setInterval(Milliseconds(interval));
      timer->setEnabled(true);
      timers.push_back(std::move(timer));
    }
  }

  std::unique_ptr<platform::Window> window;
  platform::Browser& browser;
  std::vector<std::unique_ptr<platform::Timer>> timers;
  long ticks = 0;
};

void DayOfVirtualTimeFromAScript(benchmark::State& state) {
  NullBuffer nowhere;
  std::ostream trace(&nowhere);
  long ticks = 0;
  for (auto _ : state) {
    auto desktop = platform::headless::makeHeadlessDesktop({.trace = &trace});
    FourTimers program(*desktop);
    std::istringstream script("wait 86400000\n");
    std::ostringstream errors;
    platform::headless::runScript(*desktop, script, errors);
    ticks = program.ticks;
  }
  state.counters["ticks"] = static_cast<double>(ticks);  // 8640 + 8640 + 1440 + 1
}
BENCHMARK(DayOfVirtualTimeFromAScript)->Unit(benchmark::kMillisecond);

void DayOfVirtualTimeOnTheBareClock(benchmark::State& state) {
  for (auto _ : state) {
    platform::headless::VirtualLoop loop;
    long ticks = 0;
    std::vector<std::unique_ptr<platform::Timer>> timers;
    for (long interval : {10000L, 10000L, 60000L, 50L}) {
      auto timer = loop.createTimer();
      platform::Timer* raw = timer.get();
      timer->onTick = [&ticks, raw, interval] {
        ++ticks;
        if (interval == 50) raw->setEnabled(false);
      };
      timer->setInterval(Milliseconds(interval));
      timer->setEnabled(true);
      timers.push_back(std::move(timer));
    }
    loop.advance(Milliseconds(86400000));
    benchmark::DoNotOptimize(ticks);
  }
}
BENCHMARK(DayOfVirtualTimeOnTheBareClock)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
