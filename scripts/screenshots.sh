#!/usr/bin/env bash
# Builds and runs the program that takes the screenshots of the main window,
# the progress window, the Options dialog and the report window.
#   scripts/screenshots.sh [OUT-FOLDER]          Qt's offscreen platform, 96 dpi, no frames
#   scripts/screenshots.sh --x11 [OUT-FOLDER]    a virtual X server under openbox: what the
#                                                server shows, frames included
#   scripts/screenshots.sh --screens [OUT-FOLDER]
#                                                the main window, Options and the report as
#                                                openbox shows them at 100 % and 200 % on
#                                                1280 x 800 and 1920 x 1080 screens, named
#                                                main-window-1280x800-200.png and so on
# OUT-FOLDER defaults to the build folder, build/ or QUORVEL_BUILD_DIR (docs/screens
# with --screens). With --x11, QT_SCALE_FACTOR=2 shows the windows at 200 %; --x11
# and --screens need Xvfb, openbox and x11-utils (tests/wm/run_under_openbox.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
mode=offscreen
if [[ ${1:-} == --x11 || ${1:-} == --screens ]]; then
  mode=${1#--}
  shift
fi
build=${QUORVEL_BUILD_DIR:-build}
default_out=$build
[[ $mode == screens ]] && default_out=docs/screens
out=${1:-$default_out}
[[ -f $build/build.ninja ]] || { echo "no build in $build: run ./test.sh first" >&2; exit 1; }
cmake --build "$build" -j "$(nproc)" --target take_screenshots >/dev/null
mkdir -p "$out"
out=$(cd "$out" && pwd)
case $mode in
  x11)
    # Room for the windows at any scale up to 250 %.
    QUORVEL_XVFB_SCREEN=2560x1600x24 tests/wm/run_under_openbox.sh "$build/tests/ui/take_screenshots" "$out"
    ;;
  screens)
    for screen in 1280x800 1920x1080; do
      for percent in 100 200; do
        QUORVEL_XVFB_SCREEN=${screen}x24 QT_SCALE_FACTOR=$((percent / 100)) \
          tests/wm/run_under_openbox.sh "$build/tests/ui/take_screenshots" "$out" "$screen-$percent"
      done
    done
    ;;
  *)
    QT_QPA_PLATFORM=offscreen "$build/tests/ui/take_screenshots" "$out"
    ;;
esac
