// The headless event loop: a virtual clock that moves only when told to, timers that fire in order
// as it moves, and a queue of posted work. Nothing ever waits in real time.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/EventLoop.h"

namespace platform::headless {

class VirtualTimer;

class VirtualLoop final : public EventLoop {
 public:
  VirtualLoop() = default;
  ~VirtualLoop() override;

  Milliseconds now() const override { return now_; }
  std::unique_ptr<Timer> createTimer() override;
  void post(std::function<void()> task) override;
  void processPendingEvents() override;
  // Moves the clock without handling events; what falls due runs at the next processPendingEvents.
  void pause(Milliseconds duration) override { now_ += duration; }
  // Moves the clock until quit() or until nothing can happen any more (no posted work, no enabled
  // timer), firing each timer at its due time.
  int run() override;
  void quit(int exitCode) override;

  // Moves the clock forward by `duration`, stopping at each timer's due time to fire it (and
  // running posted work between), then lets pending events run at the end time. Stops early when
  // quit() is called.
  void advance(Milliseconds duration);

  bool quitRequested() const { return quitRequested_; }
  int exitCode() const { return exitCode_; }

  // Drops queued work without running it (the desktop ends before the program's last tasks).
  void discardPosted();

 private:
  friend class VirtualTimer;

  void runPosted();
  void fireDueTimers();
  VirtualTimer* nextDue() const;  // the enabled, idle timer with the earliest due time
  void fire(VirtualTimer& timer);

  Milliseconds now_{0};
  std::mutex postedMutex_;
  std::deque<std::function<void()>> posted_;
  std::vector<VirtualTimer*> timers_;
  std::uint64_t nextOrder_ = 0;
  bool quitRequested_ = false;
  int exitCode_ = 0;
};

}  // namespace platform::headless
