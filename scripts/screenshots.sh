#!/usr/bin/env bash
# Builds and runs the program that takes the screenshots of the main window,
# the progress window, the Options dialog and the report window.
#   scripts/screenshots.sh [OUT-FOLDER]          Qt's offscreen platform, 96 dpi, no frames
#   scripts/screenshots.sh --x11 [OUT-FOLDER]    a virtual X server under openbox: what the
#                                                server shows, frames included
# OUT-FOLDER defaults to the build folder, build/ or QUORVEL_BUILD_DIR. With
# --x11, QT_SCALE_FACTOR=2 shows the windows at 200 %; it needs Xvfb, openbox
# and x11-utils (tests/wm/run_under_openbox.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
x11=false
if [[ ${1:-} == --x11 ]]; then
  x11=true
  shift
fi
build=${QUORVEL_BUILD_DIR:-build}
out=${1:-$build}
[[ -f $build/build.ninja ]] || { echo "no build in $build: run ./test.sh first" >&2; exit 1; }
cmake --build "$build" -j "$(nproc)" --target take_screenshots >/dev/null
mkdir -p "$out"
out=$(cd "$out" && pwd)
if $x11; then
  # Room for the windows at any scale up to 250 %.
  QUORVEL_XVFB_SCREEN=2560x1600x24 tests/wm/run_under_openbox.sh "$build/tests/ui/take_screenshots" "$out"
else
  QT_QPA_PLATFORM=offscreen "$build/tests/ui/take_screenshots" "$out"
fi
