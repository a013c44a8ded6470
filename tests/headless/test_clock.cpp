// The virtual clock: timers fire at their virtual times and in order, never overlap themselves,
// and fire inside processPendingEvents while a loop lets pending events run.
#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "platform/headless/VirtualLoop.h"

namespace {

using platform::Milliseconds;
using platform::Timer;
using platform::headless::VirtualLoop;

using Tick = std::pair<int, long>;  // timer number, virtual time

std::unique_ptr<Timer> makeTimer(VirtualLoop& loop, int number, long interval,
                                 std::vector<Tick>& ticks, bool oneShot = false) {
  auto timer = loop.createTimer();
  Timer* raw = timer.get();
  timer->onTick = [&loop, &ticks, number, raw, oneShot] {
    ticks.push_back({number, static_cast<long>(loop.now().count())});
    if (oneShot) raw->setEnabled(false);
  };
  timer->setInterval(Milliseconds(interval));
  timer->setEnabled(true);
  return timer;
}

TEST(VirtualClock, TheClientsFourTimersFireAtTheirTimesInOrder) {
  VirtualLoop loop;
  std::vector<Tick> ticks;
  auto poll = makeTimer(loop, 0, 10000, ticks);
  auto net = makeTimer(loop, 1, 10000, ticks);
  auto login = makeTimer(loop, 2, 60000, ticks);
  auto color = makeTimer(loop, 3, 50, ticks, true);

  loop.advance(Milliseconds(120000));

  EXPECT_EQ(loop.now(), Milliseconds(120000));
  std::vector<long> pollTimes, netTimes, loginTimes, colorTimes;
  for (auto [number, time] : ticks) {
    std::vector<long>* times[] = {&pollTimes, &netTimes, &loginTimes, &colorTimes};
    times[number]->push_back(time);
  }
  std::vector<long> everyTen;
  for (long t = 10000; t <= 120000; t += 10000) everyTen.push_back(t);
  EXPECT_EQ(pollTimes, everyTen);
  EXPECT_EQ(netTimes, everyTen);
  EXPECT_EQ(loginTimes, (std::vector<long>{60000, 120000}));
  EXPECT_EQ(colorTimes, (std::vector<long>{50}));
  for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_LE(ticks[i - 1].second, ticks[i].second);
  // At one due time the timers go in the order they were scheduled.
  EXPECT_EQ(ticks[0], Tick(3, 50));
  EXPECT_EQ(ticks[1], Tick(0, 10000));
  EXPECT_EQ(ticks[2], Tick(1, 10000));
}

TEST(VirtualClock, TimerSettingsFollowTheTimerControl) {
  struct Case {
    const char* what;
    std::function<void(VirtualLoop&, Timer&)> act;  // after arming a 100 ms timer at 0
    std::vector<long> expected;                     // tick times within 0..350 ms
  };
  const Case cases[] = {
      {"plain", [](VirtualLoop&, Timer&) {}, {100, 200, 300}},
      {"interval 0 never ticks",
       [](VirtualLoop&, Timer& t) { t.setInterval(Milliseconds(0)); },
       {}},
      {"disabled never ticks", [](VirtualLoop&, Timer& t) { t.setEnabled(false); }, {}},
      {"re-enabling starts the count afresh",
       [](VirtualLoop& loop, Timer& t) {
         loop.advance(Milliseconds(50));
         t.setEnabled(false);
         t.setEnabled(true);
       },
       {150, 250, 350}},
      {"enabling an enabled timer changes nothing",
       [](VirtualLoop& loop, Timer& t) {
         loop.advance(Milliseconds(50));
         t.setEnabled(true);
       },
       {100, 200, 300}},
      {"a new interval starts the count afresh",
       [](VirtualLoop& loop, Timer& t) {
         loop.advance(Milliseconds(30));
         t.setInterval(Milliseconds(150));
       },
       {180, 330}},
  };
  for (const Case& c : cases) {
    VirtualLoop loop;
    std::vector<Tick> ticks;
    auto timer = makeTimer(loop, 0, 100, ticks);
    c.act(loop, *timer);
    loop.advance(Milliseconds(350) - loop.now());
    std::vector<long> times;
    for (auto tick : ticks) times.push_back(tick.second);
    EXPECT_EQ(times, c.expected) << c.what;
  }
}

TEST(VirtualClock, TimersFireInsideProcessPendingEventsDuringALoop) {
  VirtualLoop loop;
  std::vector<Tick> ticks;
  auto fade = makeTimer(loop, 0, 50, ticks);
  std::vector<int> iterationsWithTick;
  loop.post([&] {
    // A loop in a callback, like the pop-up's fade-out: pause, then let pending events run.
    for (int i = 0; i < 10; ++i) {
      const std::size_t before = ticks.size();
      loop.pause(Milliseconds(20));
      EXPECT_EQ(ticks.size(), before) << "a pause runs nothing";
      loop.processPendingEvents();
      if (ticks.size() > before) iterationsWithTick.push_back(i);
    }
  });
  loop.processPendingEvents();

  EXPECT_EQ(iterationsWithTick, (std::vector<int>{2, 4, 7, 9}));
  std::vector<long> times;
  for (auto tick : ticks) times.push_back(tick.second);
  EXPECT_EQ(times, (std::vector<long>{60, 100, 160, 200}));
}

TEST(VirtualClock, ATickNeverOverlapsItselfAndLateTicksMerge) {
  VirtualLoop loop;
  std::vector<Tick> ticks;
  int depth = 0;
  int deepest = 0;
  bool firstTick = true;
  auto other = makeTimer(loop, 1, 50, ticks);
  auto slow = loop.createTimer();
  slow->onTick = [&] {
    ticks.push_back({0, static_cast<long>(loop.now().count())});
    deepest = std::max(deepest, ++depth);
    if (firstTick) {
      firstTick = false;
      // A long step inside the tick that lets pending events run: the other timer fires here,
      // this one does not start again although it falls due twice meanwhile.
      for (int i = 0; i < 5; ++i) {
        loop.pause(Milliseconds(50));
        loop.processPendingEvents();
      }
    }
    --depth;
  };
  slow->setInterval(Milliseconds(100));
  slow->setEnabled(true);

  loop.advance(Milliseconds(500));

  EXPECT_EQ(deepest, 1);
  std::vector<long> slowTimes, otherTimes;
  for (auto [number, time] : ticks) (number == 0 ? slowTimes : otherTimes).push_back(time);
  // Due at 200 and 300 while the first tick ran (until 350): one late tick at 350, then on time.
  EXPECT_EQ(slowTimes, (std::vector<long>{100, 350, 450}));
  // The other timer was due at 100 while the slow tick held the thread until its first pause
  // ended: it ticks once, late, at 150.
  EXPECT_EQ(otherTimes, (std::vector<long>{50, 150, 200, 250, 300, 350, 400, 450, 500}));
}

TEST(VirtualClock, ATimerMayBeDestroyedByItsOwnTick) {
  VirtualLoop loop;
  int ticks = 0;
  auto timer = loop.createTimer();
  timer->onTick = [&] {
    ++ticks;
    timer.reset();
  };
  timer->setInterval(Milliseconds(10));
  timer->setEnabled(true);
  loop.advance(Milliseconds(100));
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(timer, nullptr);
}

TEST(VirtualClock, PostedWorkRunsInOrderAlsoWhenPostedFromAnotherThread) {
  VirtualLoop loop;
  std::vector<int> order;
  loop.post([&] {
    order.push_back(1);
    loop.post([&] { order.push_back(3); });
  });
  std::thread other([&] { loop.post([&] { order.push_back(2); }); });
  other.join();
  EXPECT_TRUE(order.empty());
  loop.processPendingEvents();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(VirtualClock, RunEndsAtQuitOrWhenNothingCanHappen) {
  VirtualLoop idle;
  bool ran = false;
  idle.post([&] { ran = true; });
  EXPECT_EQ(idle.run(), 0);
  EXPECT_TRUE(ran);
  EXPECT_EQ(idle.now(), Milliseconds(0));

  VirtualLoop busy;
  int ticks = 0;
  auto timer = busy.createTimer();
  timer->onTick = [&] {
    if (++ticks == 3) busy.quit(7);
  };
  timer->setInterval(Milliseconds(10000));
  timer->setEnabled(true);
  EXPECT_EQ(busy.run(), 7);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(busy.now(), Milliseconds(30000));
}

}  // namespace
