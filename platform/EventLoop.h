// The one user-interface thread: its clock, its timers and its queue of pending work.
// Every callback of the seam runs on this thread, one at a time.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

using Milliseconds = std::chrono::milliseconds;

// A timer control: it ticks every interval while it is enabled. Setting the interval, or enabling
// a disabled timer, starts the count afresh. An interval of 0 never ticks. A tick never starts
// while the previous tick of the same timer is still running (a tick that lets pending events run
// cannot re-enter itself); ticks that fall due meanwhile are merged into one.
class Timer {
 public:
  virtual ~Timer() = default;

  virtual void setInterval(Milliseconds interval) = 0;
  virtual Milliseconds interval() const = 0;
  virtual void setEnabled(bool enabled) = 0;
  virtual bool enabled() const = 0;

  std::function<void()> onTick;
};

class EventLoop {
 public:
  virtual ~EventLoop() = default;

  // Time since the loop was made: virtual on the headless desktop, monotonic real time elsewhere.
  virtual Milliseconds now() const = 0;

  // Destroying the timer stops it.
  virtual std::unique_ptr<Timer> createTimer() = 0;

  // Queues work to run on the user-interface thread after the current callback, in the order
  // posted. The one call of the seam that may be made from another thread.
  virtual void post(std::function<void()> task) = 0;

  // Lets pending window events, posted work and due timers run, as long loops do between steps.
  virtual void processPendingEvents() = 0;

  // Blocks the thread for a while without handling events (the pop-up's pause between fade steps).
  // Timers that fall due meanwhile tick at the next processPendingEvents.
  virtual void pause(Milliseconds duration) = 0;

  // Runs events until quit(); returns the exit code that quit() was given.
  virtual int run() = 0;
  virtual void quit(int exitCode) = 0;
};

}  // namespace platform
