#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them. "brief" runs each only long enough to
# prove it works (as CI does); without it the figures are measured properly.
set -euo pipefail
mode=${1:-full}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQLM_GTK=ON >/dev/null
# Only the benchmarks and the programs they measure; the tests are built by the other builds.
targets=$(ninja -C build/release -t targets all | sed -n 's/^\(bench_[A-Za-z0-9_]*\): phony$/\1/p')
cmake --build build/release -j "$(nproc)" --target $targets qlm-demo-site

min_time=1
[ "$mode" = brief ] && min_time=0.01
# The desktop's whole-program figures watch the client idle for a minute; briefly, a few seconds.
[ "$mode" = brief ] && export QLM_IDLE_SECONDS=5
for b in build/release/bench/*/bench_*; do
  [ -x "$b" ] || continue
  echo "bench: $(basename "$b")"
  run=("$b")
  # The Linux desktop's benchmarks run on a virtual screen of their own.
  [[ $b == */bench/gtk/* ]] && run=(tests/gtk/under-xvfb.sh "$b")
  "${run[@]}" --benchmark_min_time="$min_time"
done

load_seconds=10
[ "$mode" = brief ] && load_seconds=2
bash bench/site/poll_load.sh build/release/site/qlm-demo-site "$load_seconds"
