#!/usr/bin/env bash
# Builds and runs the program that takes the screenshots of the main window
# and the progress window at 96 dpi on Qt's offscreen platform.
#   scripts/screenshots.sh [OUT-FOLDER]     default: the build folder
# The build folder is build/, or QUORVEL_BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QUORVEL_BUILD_DIR:-build}
out=${1:-$build}
[[ -f $build/build.ninja ]] || { echo "no build in $build: run ./test.sh first" >&2; exit 1; }
cmake --build "$build" -j "$(nproc)" --target take_screenshots >/dev/null
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen "$build/tests/ui/take_screenshots" "$out"
