#!/usr/bin/env bash
# Runs a desktop test on a virtual screen of its own with a session bus of its own, so that plain
# ctest needs no display.
set -euo pipefail
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24 -br" "$@"
