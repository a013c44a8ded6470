#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given seconds on its seed corpus
# (tests/fuzz/corpus/TARGET); new inputs go to a scratch folder, the kept corpus is not changed.
set -euo pipefail
seconds=${1:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

rm -rf build/fuzz
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQLM_FUZZ=ON -DQLM_GTK=OFF
cmake --build build/fuzz -j "$(nproc)" --target fuzz_targets

for target in build/fuzz/tests/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  scratch=$(mktemp -d)
  echo "fuzz: $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -print_final_stats=0 "$scratch" "tests/fuzz/corpus/${name#fuzz_}" 2>&1 | tail -n 3
  rm -rf "$scratch"
done
