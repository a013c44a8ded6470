#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "common/cy.h"

namespace cy {
namespace {

// The process-wide generator: a splitmix64 sequence whose state absorbs the clock at each
// re-seed instead of being replaced by it, so two draws in the same clock tick still differ.
struct Generator {
  std::mutex mutex;
  std::uint64_t state = 0x9E3779B97F4A7C15ull;

  static std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  void reseedFromClock() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    state ^= mix(static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
  }

  // Uniform in [0, 1).
  double draw() {
    state += 0x9E3779B97F4A7C15ull;
    return static_cast<double>(mix(state) >> 11) * 0x1.0p-53;
  }
};

Generator& generator() {
  static Generator g;
  return g;
}

}  // namespace

int randomInt(int low, int high) {
  Generator& g = generator();
  double r;
  {
    std::lock_guard lock(g.mutex);
    g.reseedFromClock();
    r = g.draw();
  }
  const double span = static_cast<double>(high) - static_cast<double>(low) + 1.0;
  const double value = std::floor(r * span + static_cast<double>(low));
  // Rounding can reach high + 1 for very wide ranges.
  return value > static_cast<double>(high) ? high : static_cast<int>(value);
}

std::string randomCode(int length) {
  std::string code;
  for (int i = 0; i < length; ++i) {
    const int position = randomInt(1, static_cast<int>(kCodeAlphabet.size()) - 1);
    code += kCodeAlphabet[static_cast<size_t>(position - 1)];
  }
  return code;
}

}  // namespace cy
