#!/usr/bin/env bash
# Load on the demo site's poll: starts the site on a free loopback port (with its request log on,
# as in a real run), drives the poll URL of the demo member with wrk for a bounded time and
# prints the requests per second. The site must answer at least 1,000 polls a second so that it
# is never the bottleneck of a measurement.
#
#   bash bench/site/poll_load.sh [SITE_PROGRAM] [SECONDS] [THREADS] [CONNECTIONS]
#
# SITE_PROGRAM defaults to build/release/site/qlm-demo-site, built here when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:-$root/build/release/site/qlm-demo-site}
seconds=${2:-10}
threads=${3:-2}
connections=${4:-10}

if [ ! -x "$program" ]; then
  cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQLM_GTK=OFF >/dev/null
  cmake --build "$root/build/release" -j2 --target qlm-demo-site
fi

work=$(mktemp -d)
site_pid=
cleanup() {
  if [ -n "$site_pid" ]; then
    kill "$site_pid" 2>/dev/null || true
    wait "$site_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

key=qlm-bench-key-23-chars!
"$program" --port 0 --client-key "$key" --request-log "$work/requests.jsonl" >"$work/out" 2>"$work/err" &
site_pid=$!
for _ in $(seq 100); do
  grep -q '^listening ' "$work/out" && break
  kill -0 "$site_pid" 2>/dev/null || { cat "$work/err" >&2; exit 1; }
  sleep 0.05
done
port=$(sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/out")
[ -n "$port" ] || { echo "poll_load: the site did not say its port" >&2; exit 1; }

md5() { printf '%s' "$1" | md5sum | cut -d' ' -f1 | tr a-f A-F; }
query="rndYzm=K7M2QP&uid=demo&pass=$(md5 demo123)&clientVersion=1025&idkey=$(md5 "${key}demo")"
query+="&color=&gray=&alpha=&skinid=101&sjs=ABCD2345"
url="http://127.0.0.1:$port/MiniPortal/gateway/CheckRw.asp?$query"

# A wrong answer would make the figure meaningless: check one poll first.
curl -fsS "$url" | grep -q '^success:' || { echo "poll_load: the poll did not succeed" >&2; exit 1; }

echo "poll_load: wrk -t$threads -c$connections -d${seconds}s against 127.0.0.1:$port (poll of member demo)"
wrk -t"$threads" -c"$connections" -d"${seconds}s" "$url" | tee "$work/wrk"
rate=$(awk '/^Requests\/sec:/ {print $2}' "$work/wrk")
errors=$(awk '/Non-2xx or 3xx responses:/ {print $NF}' "$work/wrk")
echo "poll_load: ${rate} polls/s${errors:+, $errors non-2xx replies}; request log lines: $(wc -l <"$work/requests.jsonl")"
