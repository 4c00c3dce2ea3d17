#!/usr/bin/env bash
# Cross-compiles the libraries that use no Qt, quorvel-batch and their tests
# for 64-bit ARM Linux (aarch64) with Debian's cross compiler. .ci/run runs
# the tests under qemu-user and compares the program's outputs with the
# x86-64 program's (tests/platforms/same_outputs.sh).
#   scripts/aarch64-build.sh [BUILD-FOLDER]      default: build-aarch64
# The program's path is the last line printed. To run it:
#   qemu-aarch64 -L /usr/aarch64-linux-gnu build-aarch64/quorvel/src/app/quorvel-batch --help
set -euo pipefail
cd "$(dirname "$0")/.."
# GoogleTest and GoogleMock for arm64 come from Debian through multiarch.
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  if [[ $(id -u) -ne 0 ]]; then
    echo "aarch64-build: arm64 packages are needed: sudo dpkg --add-architecture arm64" >&2
    exit 1
  fi
  dpkg --add-architecture arm64
  apt-get -o DPkg::Lock::Timeout=600 update -q >/dev/null
fi
scripts/setup.sh g++-aarch64-linux-gnu qemu-user libgtest-dev:arm64 libgmock-dev:arm64
out=$(realpath -m "${1:-build-aarch64}")
deps=$out/deps
toolchain=$PWD/cmake/aarch64-linux-gnu.cmake

scripts/cross-libraries.sh "$toolchain" "$deps"

# -Wno-restrict: GCC bug 105329, as in scripts/windows-build.sh.
PKG_CONFIG_LIBDIR=$deps/lib/pkgconfig cmake -S . -B "$out/quorvel" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQUORVEL_AARCH64_PREFIX="$deps" \
  -DCMAKE_BUILD_TYPE=Release -DQUORVEL_WERROR=ON -DCMAKE_CXX_FLAGS=-Wno-restrict \
  -DQUORVEL_FORMAT_LIBRARIES=OFF -DQUORVEL_BUILD_DESKTOP=OFF -DQUORVEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$out/quorvel" -j "$(nproc)"
echo "aarch64-build: $(realpath --relative-to=. "$out/quorvel/src/app/quorvel-batch")"
