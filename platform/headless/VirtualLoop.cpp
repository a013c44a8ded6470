#include "platform/headless/VirtualLoop.h"

#include <algorithm>
#include <utility>

namespace platform::headless {

class VirtualTimer final : public Timer {
 public:
  explicit VirtualTimer(VirtualLoop& loop) : loop_(loop) { loop_.timers_.push_back(this); }
  ~VirtualTimer() override {
    std::erase(loop_.timers_, this);
    if (alive_) *alive_ = false;
  }

  void setInterval(Milliseconds interval) override {
    interval_ = interval;
    restart();
  }
  Milliseconds interval() const override { return interval_; }
  void setEnabled(bool enabled) override {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    restart();
  }
  bool enabled() const override { return enabled_; }

  bool armed() const { return enabled_ && interval_.count() > 0 && !running_; }

  Milliseconds due{0};
  std::uint64_t order = 0;  // ties at one due time go in the order the timers were armed
  bool running_ = false;
  bool* alive_ = nullptr;  // set while a tick runs, so the tick sees its timer destroyed

 private:
  void restart() {
    due = loop_.now_ + interval_;
    order = loop_.nextOrder_++;
  }

  VirtualLoop& loop_;
  Milliseconds interval_{0};
  bool enabled_ = false;
};

VirtualLoop::~VirtualLoop() {
  discardPosted();
}

std::unique_ptr<Timer> VirtualLoop::createTimer() {
  return std::make_unique<VirtualTimer>(*this);
}

void VirtualLoop::post(std::function<void()> task) {
  std::lock_guard lock(postedMutex_);
  posted_.push_back(std::move(task));
}

void VirtualLoop::discardPosted() {
  // Destroying a task may destroy a form whose window posts again: repeat until nothing is left.
  for (;;) {
    std::deque<std::function<void()>> dropped;
    {
      std::lock_guard lock(postedMutex_);
      if (posted_.empty()) return;
      dropped.swap(posted_);
    }
  }
}

void VirtualLoop::processPendingEvents() {
  runPosted();
  fireDueTimers();
  runPosted();
}

void VirtualLoop::runPosted() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(postedMutex_);
      if (posted_.empty()) return;
      task = std::move(posted_.front());
      posted_.pop_front();
    }
    task();
  }
}

VirtualTimer* VirtualLoop::nextDue() const {
  VirtualTimer* best = nullptr;
  for (VirtualTimer* timer : timers_) {
    if (!timer->armed()) continue;
    if (!best || timer->due < best->due || (timer->due == best->due && timer->order < best->order))
      best = timer;
  }
  return best;
}

void VirtualLoop::fireDueTimers() {
  while (VirtualTimer* timer = nextDue()) {
    if (timer->due > now_) return;
    fire(*timer);
  }
}

void VirtualLoop::fire(VirtualTimer& timer) {
  // The next due time: one interval on, or one interval from now when the tick comes late (ticks
  // that fell due meanwhile are merged into this one).
  const Milliseconds interval = timer.interval();
  timer.due = timer.due + interval > now_ ? timer.due + interval : now_ + interval;
  timer.order = nextOrder_++;
  if (!timer.onTick) return;
  bool alive = true;
  timer.alive_ = &alive;
  timer.running_ = true;
  auto tick = timer.onTick;  // the handler may replace onTick while it runs
  tick();
  if (!alive) return;
  timer.running_ = false;
  timer.alive_ = nullptr;
}

void VirtualLoop::advance(Milliseconds duration) {
  const Milliseconds end = now_ + duration;
  runPosted();
  while (!quitRequested_) {
    VirtualTimer* timer = nextDue();
    if (!timer || timer->due > end) break;
    now_ = std::max(now_, timer->due);
    fire(*timer);
    runPosted();
  }
  if (quitRequested_) return;
  now_ = std::max(now_, end);
  processPendingEvents();
}

int VirtualLoop::run() {
  runPosted();
  while (!quitRequested_) {
    VirtualTimer* timer = nextDue();
    if (!timer) {
      bool idle;
      {
        std::lock_guard lock(postedMutex_);
        idle = posted_.empty();
      }
      if (idle) break;
      runPosted();
      continue;
    }
    now_ = std::max(now_, timer->due);
    fire(*timer);
    runPosted();
  }
  return exitCode_;
}

void VirtualLoop::quit(int exitCode) {
  quitRequested_ = true;
  exitCode_ = exitCode;
}

}  // namespace platform::headless
