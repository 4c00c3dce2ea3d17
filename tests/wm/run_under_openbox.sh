#!/usr/bin/env bash
# Runs a test program on a virtual X server under the openbox window manager:
# window frames and their placement exist only there, not on Qt's offscreen
# platform. Exits 77 (skipped) when Xvfb, openbox, xwininfo (which the tests
# read the windows' places on the screen with) or xdotool (which moves the
# pointer and presses keys through the X server) is not installed, unless
# QUORVEL_REQUIRE_ALL_TESTS is set (CI sets it). The screen is 1024 x 768
# unless QUORVEL_XVFB_SCREEN says otherwise (Xvfb's WxHxDEPTH).
#   tests/wm/run_under_openbox.sh PROGRAM [ARGS...]
set -euo pipefail
source "$(dirname "$0")/../support/require_tools.sh"
require_tools Xvfb:xvfb openbox:openbox xwininfo:x11-utils xdotool:xdotool

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display and writes its number when it is ready.
Xvfb -displayfd 3 -screen 0 "${QUORVEL_XVFB_SCREEN:-1024x768x24}" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 300); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || { cat "$work/xvfb.log"; echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"

# openbox runs its --startup command once it manages the screen.
HOME="$work" openbox --sm-disable --startup "touch $work/managing" 2>"$work/openbox.log" &
pids+=($!)
for _ in $(seq 300); do [[ -e $work/managing ]] && break; sleep 0.1; done
[[ -e $work/managing ]] || { cat "$work/openbox.log"; echo "openbox did not start"; exit 1; }

# In a sanitizer build LeakSanitizer would report what libdbus keeps.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp:print_suppressions=0"
QT_QPA_PLATFORM=xcb "$@"
