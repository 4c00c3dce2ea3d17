#!/usr/bin/env bash
# Sets up a Debian machine, builds everything (the programs, the tests and
# the benchmarks) and runs every test.
#   ./test.sh            build in build/ and run the tests
# QUORVEL_WERROR=ON turns warnings into errors (CI does this).
set -euo pipefail
cd "$(dirname "$0")"
# exiftool is the tests' independent reader of metadata, Python's json
# module their reader of --report json.
scripts/setup.sh libimage-exiftool-perl python3
build=${QUORVEL_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVEL_WERROR="${QUORVEL_WERROR:-OFF}" ${QUORVEL_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
