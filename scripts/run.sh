#!/usr/bin/env bash
# Runs the client against the demo site on this machine: installs what is missing, builds qlm and
# the demo site, starts the site on a free loopback port and points qlm at it.
#
#   scripts/run.sh               with a display: the real windows, to play with; without one: a
#                                virtual display, a scripted tour with a screenshot of each step,
#                                and a readable account of what a person would see
#   scripts/run.sh --headless    the scripted tour on the headless desktop only, with the account
#
# Options: --site URL runs qlm against another site instead of starting the demo site (the tour
# logs in as the demo member, so it needs the demo site); --no-setup skips the package check.
# QLM_RUN_BUILD=DIR builds in DIR instead of build/run. Everything started is stopped at the end,
# and on Ctrl-C.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QLM_RUN_BUILD:-$root/build/run}
mode=auto
site_url=
setup=1
while [ $# -gt 0 ]; do
  case $1 in
    --headless) mode=headless ;;
    --site) site_url=${2:?--site needs a URL}; shift ;;
    --no-setup) setup=0 ;;
    -h | --help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run: unknown argument \"$1\" (see --help)" >&2; exit 2 ;;
  esac
  shift
done

say() { printf '%s\n' "$*" >&2; }

# --- what this run started, stopped in reverse order at the end --------------------------------
started=()
shots=
state=$(mktemp -d "${TMPDIR:-/tmp}/qlm-run.XXXXXX")
cleanup() {
  local i
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    kill "${started[i]}" 2>/dev/null || true
  done
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    wait "${started[i]}" 2>/dev/null || true
  done
  [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null
  rm -rf "$state"
  if [ -n "${shots:-}" ] && [ -d "$shots" ]; then say "run: screenshots of the tour are in $shots"; fi
}
trap cleanup EXIT
trap 'say "run: interrupted; stopping what it started"; exit 130' INT TERM

# --- install and build ------------------------------------------------------------------------
if [ "$setup" = 1 ]; then
  bash "$root/scripts/setup.sh"
fi
say "run: building qlm and the demo site in $build"
configure=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DQLM_BENCH=OFF)
[ -f "$build/CMakeCache.txt" ] && configure=()  # a build folder keeps its own settings
cmake -S "$root" -B "$build" "${configure[@]}" >"$state/cmake.log" ||
  { cat "$state/cmake.log" >&2; exit 1; }
cmake --build "$build" -j2 --target qlm qlm-demo-site >"$state/build.log" ||
  { tail -n 40 "$state/build.log" >&2; exit 1; }
qlm=$build/client/qlm

# --- the demo site ----------------------------------------------------------------------------
if [ -z "$site_url" ]; then
  "$build/site/qlm-demo-site" --port 0 --request-log "$state/requests.jsonl" \
    >"$state/site.out" 2>"$state/site.err" &
  started+=($!)
  for _ in $(seq 100); do
    grep -q '^listening ' "$state/site.out" 2>/dev/null && break
    kill -0 "${started[-1]}" 2>/dev/null || { cat "$state/site.err" >&2; exit 1; }
    sleep 0.1
  done
  port=$(sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$state/site.out")
  [ -n "$port" ] || { say "run: the demo site did not start"; exit 1; }
  site_url=http://127.0.0.1:$port/
  say "run: demo site at $site_url (member demo, password demo123)"
fi

# A fresh client folder (and key store) for every run, so runs are repeatable.
export XDG_CONFIG_HOME=$state/config
# qlm's command line with its own folder under the run's state folder, in the array `client`.
client_in() {
  mkdir -p "$state/$1"
  client=("$qlm" --home "$state/$1" --site "$site_url")
}

# --- the readable account of a headless trace -------------------------------------------------
field() { sed -n 's/.*"'"$1"'":"\(\([^"\\]\|\\.\)*\)".*/\1/p' <<<"$2"; }
number() { sed -n 's/.*"'"$1"'":\([-0-9a-z]*\).*/\1/p' <<<"$2"; }
window_name() {
  case $1 in
    Form1) echo "main window" ;;
    rwForm) echo "task window" ;;
    alertForm) echo "alert" ;;
    menuForm) echo "menu holder" ;;
    *) echo "$1" ;;
  esac
}
narrate() {
  local line event window target value
  while IFS= read -r line; do
    event=$(field event "$line")
    window=$(window_name "$(field window "$line")")
    case $event in
      script)
        echo
        echo "> $(field action "$line")" ;;
      window.show) echo "  the $window appears" ;;
      window.hide) [ "$window" != "menu holder" ] && echo "  the $window is hidden" ;;
      browser.navigate)
        value=$(field url "$line")
        case $value in
          http*) echo "  the $window opens ${value%%\?*}" ;;
          *) echo "  the $window shows the local page ${value##*/}" ;;
        esac ;;
      document.write)
        target=$(field target "$line")
        value=$(field value "$line")
        case $target in
          userinfro_leftdiv)
            case $value in
              *'id=\"uid\"'*) echo "  the main window shows the login panel" ;;
              *) echo "  the main window shows the member's summary" ;;
            esac ;;
          usernickname) echo "    member: $value" ;;
          money) echo "    balance: $value 元" ;;
          dengji) echo "    level: $value" ;;
        esac ;;
      skin)
        if [ "$(field widget "$line")" = alertForm.msgcontent ] &&
          [ "$(field subItem "$line")" = text.normal ]; then
          echo "  the alert says: $(field text "$line")"
        fi ;;
      menu.popup) [ "$(number t "$line")" != 0 ] && echo "  the main menu pops up" ;;
      menu.choose) echo "  chosen from the menu: $(field caption "$line")" ;;
      http)
        value=$(field url "$line")
        echo "  request to the site: ${value%%\?*} (status $(number status "$line"))" ;;
      url.open) echo "  the default browser opens $(field url "$line")" ;;
      messagebox) echo "  a message box says: $(field text "$line")" ;;
      quit) echo; echo "the client ends (exit code $(number exitCode "$line"))" ;;
    esac
  done
}

tour=$root/scripts/tour/tour.txt
headless_tour() {
  client_in home-tour
  DISPLAY= WAYLAND_DISPLAY= "${client[@]}" --headless --script "$tour" --trace "$state/trace.jsonl"
  echo "What a person would see (the headless desktop's trace of the tour):"
  narrate <"$state/trace.jsonl"
  echo
  echo "(No notification pop-up yet: new-task notices arrive once the poller is built.)"
}

# --- modes ------------------------------------------------------------------------------------
display_usable() { [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry >/dev/null 2>&1; }

if [ "$mode" = headless ]; then
  headless_tour
  exit 0
fi

if display_usable; then
  say "run: opening the client's windows on $DISPLAY; quit from its menu to end the run"
  client_in home
  "${client[@]}" &
  started+=($!)
  wait "${started[-1]}" || true
  exit 0
fi

# No display: a virtual one, with a session bus, a tray host and a compositor.
Xvfb -displayfd 3 -screen 0 1280x800x24 -br -nolisten tcp 3>"$state/display" 2>"$state/xvfb.err" &
started+=($!)
for _ in $(seq 100); do [ -s "$state/display" ] && break; sleep 0.1; done
[ -s "$state/display" ] || { cat "$state/xvfb.err" >&2; exit 1; }
export DISPLAY=:$(cat "$state/display")
export NO_AT_BRIDGE=1  # no accessibility bus to leave behind
eval "$(dbus-launch --sh-syntax)"
trayer --edge top --align left --widthtype pixel --width 40 --heighttype pixel --height 24 \
  --SetDockType false --transparent false >/dev/null 2>&1 &
started+=($!)
xcompmgr -c >/dev/null 2>&1 &
started+=($!)

shots=$root/tour/$(date +%Y%m%d-%H%M%S)
mkdir -p "$shots"
shot() {
  xdotool mousemove 639 799  # no pointer or tooltip over the windows
  sleep 0.5
  import -window root "$shots/$1.png"
  echo "  screenshot: $shots/$1.png"
}

# Clicks the main window's point (x, y), waits for the pages and takes screenshot NAME.
click_and_shot() {
  xdotool mousemove $((X + $1)) $((Y + $2)) click 1
  sleep 3
  shot "$3"
}

echo "The tour on a virtual display ($DISPLAY):"
client_in home
"${client[@]}" 2>"$state/qlm.err" &
qlm_pid=$!
started+=($qlm_pid)
main=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quillmere$' | head -n 1) ||
  { say "run: the client's window did not appear"; cat "$state/qlm.err" >&2; exit 1; }
sleep 3
echo "1. the start page with the login panel"
shot 01-start

echo "2. the member logs in with the keyboard; the task window docks to the right"
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool windowfocus --sync "$main"
# Into the panel's title (the page starts 93 pixels down), then on with Tab to its two fields.
xdotool mousemove $((X + 20)) $((Y + 113)) click 1
sleep 0.3
xdotool key Tab type demo
xdotool key Tab type demo123
xdotool key Return
sleep 5
shot 02-logged-in

echo "3. the main menu, from the menu button; \"我的账户\" opens the account page in the task window"
xdotool mousemove $((X + 188)) $((Y + 16)) click 1
sleep 1
import -window root "$shots/03-menu.png"
echo "  screenshot: $shots/03-menu.png"
xdotool key Down Down Down Down Return
sleep 3
shot 04-account

echo "4. \"领取新任务\" in the main window opens the task hall in the task window"
click_and_shot 42 392 05-task-hall

echo "5. \"每日签到\" checks in: the site's answer in the alert, the balance refreshed"
click_and_shot 100 222 06-check-in

echo "6. OK closes the alert; \"我未完成的任务\" opens the member's unfinished tasks in the task window"
# The alert opens centred on the screen; its OK button lies 144 x 84 pixels into it.
xdotool mousemove $((640 - 147 + 144)) $((400 - 64 + 84)) click 1
sleep 1
click_and_shot 42 418 07-my-tasks

echo "7. \"退出登录\" logs out: the login panel is back and the task window is hidden"
click_and_shot 205 330 08-logged-out

echo "8. a notification pop-up: none yet (new-task notices arrive once the poller is built)"

kill "$qlm_pid" 2>/dev/null || true
wait "$qlm_pid" 2>/dev/null || true
echo
headless_tour
