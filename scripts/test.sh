#!/usr/bin/env bash
# Builds everything from scratch and runs every test: the regular build, the sanitizer build,
# short fuzz runs and a brief pass over the benchmarks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh

jobs=$(nproc)
section() { printf '\n=== %s ===\n' "$*"; }

section "build: debug"
rm -rf build/debug
cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build build/debug -j "$jobs"

section "tests: debug"
ctest --test-dir build/debug --output-on-failure -j "$jobs"

section "build: address and undefined sanitizers"
rm -rf build/asan
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQLM_SANITIZE=ON
cmake --build build/asan -j "$jobs"

section "tests: address and undefined sanitizers"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"

section "fuzz: short runs"
bash scripts/fuzz.sh 30

section "benchmarks: brief"
bash scripts/bench.sh brief
