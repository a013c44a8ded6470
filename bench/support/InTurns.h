// Two pieces of work timed in turns within one benchmark, so that whatever else the machine does
// weighs on both alike; a yardstick and what is measured against it.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace bench_support {

struct TurnTimes {
  double firstMicros = 0;  // mean per iteration
  double secondMicros = 0;
};

template <class First, class Second>
TurnTimes timeInTurns(benchmark::State& state, First first, Second second) {
  using Clock = std::chrono::steady_clock;
  Clock::duration firstTotal{};
  Clock::duration secondTotal{};
  for (auto _ : state) {
    const auto start = Clock::now();
    first();
    const auto middle = Clock::now();
    second();
    secondTotal += Clock::now() - middle;
    firstTotal += middle - start;
  }
  const auto mean = [&](Clock::duration total) {
    return std::chrono::duration<double, std::micro>(total).count() /
           static_cast<double>(state.iterations());
  };
  return {mean(firstTotal), mean(secondTotal)};
}

}  // namespace bench_support
