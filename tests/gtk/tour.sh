#!/usr/bin/env bash
# The client on the Linux desktop against the demo site.
#   tests/gtk/tour.sh BUILD_DIR [FOLDER]
# With a display: starts the demo site and opens qlm's windows on it (until qlm ends).
# Without one: runs the desktop tour on a virtual screen (start page, login with the task window
# docked, command links, hiding and the tray icon, the menu) and saves a screenshot of each step
# into FOLDER (default: a new folder under /tmp), whose name it prints.
set -euo pipefail
build=$(cd "${1:?usage: tour.sh BUILD_DIR [FOLDER]}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

if [ -n "${DISPLAY:-}" ]; then
  out=$(mktemp)
  "$build/site/qlm-demo-site" --port 0 >"$out" &
  site=$!
  trap 'kill $site 2>/dev/null; rm -f "$out"' EXIT
  until grep -q listening "$out"; do sleep 0.1; done
  port=$(sed -n 's/^listening 127.0.0.1:\([0-9]*\).*/\1/p' "$out")
  echo "demo site on port $port; sign in as demo / demo123"
  "$build/client/qlm" --home "$(mktemp -d)" --site "http://127.0.0.1:$port/"
else
  folder=${2:-$(mktemp -d /tmp/qlm-tour-XXXXXX)}
  mkdir -p "$folder"
  home=$(mktemp -d)
  QLM_SCREENSHOTS="$folder" HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" "$here/under-xvfb.sh" "$build/tests/gtk/test_gtk_client" \
    --gtest_brief=1
  echo "screenshots of the tour: $folder"
  ls "$folder"
fi
