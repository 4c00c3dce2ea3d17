#!/usr/bin/env bash
# Sets up a Debian machine, builds the program it starts and starts it.
#   ./run.sh                     the desktop program
#   ./run.sh FOLDER [OPTIONS]    the batch converter on FOLDER (see --help)
# Only that program is built: the tests and benchmarks are ./test.sh's.
# QUORVEL_BUILD_DIR names another build folder than build/.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/setup.sh"
build=${QUORVEL_BUILD_DIR:-build}
[[ $build == /* ]] || build="$here/$build"

if [[ $# -gt 0 ]]; then
  target=quorvel-batch
else
  target=quorvel
  if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
    echo "run.sh: no display to open the window on." >&2
    echo "Convert from the terminal instead:  ./run.sh FOLDER --percent 50 --quality 85" >&2
    exit 1
  fi
fi
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [[ $target == quorvel ]] && grep -qx 'QUORVEL_BUILD_DESKTOP:BOOL=OFF' "$build/CMakeCache.txt"; then
  echo "run.sh: $build is configured without the desktop program (QUORVEL_BUILD_DESKTOP=OFF)." >&2
  echo "Convert from the terminal instead:  ./run.sh FOLDER --percent 50 --quality 85" >&2
  exit 1
fi
# Quiet when all goes well; the compiler's words when it does not.
log="$build/run-build.log"
if ! cmake --build "$build" -j "$(nproc)" --target "$target" >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "run.sh: building $target failed; the whole log is $log" >&2
  exit 1
fi

exec "$build/src/app/$target" "$@"
