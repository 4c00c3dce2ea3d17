#!/usr/bin/env bash
# Sets up a Debian machine, builds Quorvel and starts it.
#   ./run.sh                     the desktop program
#   ./run.sh FOLDER [OPTIONS]    the batch converter on FOLDER (see --help)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/setup.sh"
build="$here/${QUORVEL_BUILD_DIR:-build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

if [[ $# -gt 0 ]]; then
  if [[ -x "$build/src/app/quorvel-batch" ]]; then
    exec "$build/src/app/quorvel-batch" "$@"
  fi
  echo "run.sh: the batch converter is not built yet" >&2
  exit 1
fi
if [[ -x "$build/src/app/quorvel" ]]; then
  if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
    echo "run.sh: no display to open the window on." >&2
    echo "Convert from the terminal instead:  ./run.sh FOLDER --percent 50 --quality 85" >&2
    exit 1
  fi
  exec "$build/src/app/quorvel"
fi
echo "run.sh: built the libraries in $build; the programs are not there yet."
