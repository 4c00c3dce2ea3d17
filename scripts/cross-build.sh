#!/usr/bin/env bash
# Cross-compiles the programs and their tests for another platform:
#   scripts/cross-build.sh windows [BUILD-FOLDER]   64-bit Windows (MinGW-w64): quorvel.exe, the
#                                                   desktop program, and quorvel-batch.exe
#   scripts/cross-build.sh aarch64 [BUILD-FOLDER]   64-bit ARM Linux: quorvel-batch
# BUILD-FOLDER defaults to build-TARGET. The libraries (and Qt, for Windows)
# are built from Debian's sources once and kept in the build cache
# (scripts/cross-libraries.sh, scripts/windows-qt.sh). The programs are
# linked statically, so quorvel.exe and quorvel-batch.exe start alone on a
# clean Windows. .ci/run runs the tests under Wine (scripts/wine-run.sh) and
# qemu-user and compares the outputs with the x86-64 program's
# (tests/platforms/same_outputs.sh).
# QUORVEL_BUILD_JOBS caps the compilers run at once (default: one a core).
# The batch program's path is the last line printed. To run it:
#   scripts/wine-run.sh build-windows/quorvel/src/app/quorvel-batch.exe --help
#   qemu-aarch64 -L /usr/aarch64-linux-gnu build-aarch64/quorvel/src/app/quorvel-batch --help
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/cross-target.sh
target=${1:?cross-build: windows or aarch64}
cross_target "$target"
out=$(realpath -m "${2:-build-$target}")
jobs=${QUORVEL_BUILD_JOBS:-$(nproc)}
scripts/setup.sh --target "$target"

prefixes=$(scripts/cross-libraries.sh "$target" | tail -n 1)
options=(-DQUORVEL_FORMAT_LIBRARIES=ON -DQUORVEL_BUILD_DESKTOP=OFF)
program=quorvel-batch
if [[ $target == windows ]]; then
  prefixes+=";$(scripts/windows-qt.sh "$prefixes" | tail -n 1)"
  options=(-DQUORVEL_FORMAT_LIBRARIES=ON -DQUORVEL_BUILD_DESKTOP=ON
           -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/scripts/wine-run.sh")
  program=quorvel-batch.exe
  # nlohmann/json (--report json) is headers only: Debian's, in a folder of
  # this build, since the cross compiler does not look in /usr/include (the
  # ARM build's find root has /).
  mkdir -p "$out/headers/include"
  rm -rf "$out/headers/include/nlohmann"
  cp -r /usr/include/nlohmann "$out/headers/include/"
  prefixes+=";$out/headers"
fi

# pkg-config's answers stay in CMake's cache: where the libraries are
# another build now, the configuration starts anew.
fresh=()
cache=$out/quorvel/CMakeCache.txt
if [[ -f $cache ]] && ! grep -qxF "QUORVEL_CROSS_PREFIX:UNINITIALIZED=$prefixes" "$cache"; then
  fresh=(--fresh)
fi
# The libraries are static: pkg-config gives what each needs besides itself
# (--static). GCC 12 warns of overlapping copies inside std::string's own
# inline code at -O3 (GCC bug 105329), a false alarm that -Werror would make
# fatal.
PKG_CONFIG_LIBDIR=${prefixes%%;*}/lib/pkgconfig cmake "${fresh[@]}" -S . -B "$out/quorvel" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$target_toolchain" -DQUORVEL_CROSS_PREFIX="$prefixes" -DPKG_CONFIG_ARGN=--static \
  -DCMAKE_BUILD_TYPE=Release -DQUORVEL_WERROR=ON -DCMAKE_CXX_FLAGS=-Wno-restrict \
  -DQUORVEL_BUILD_BENCH=OFF "${options[@]}" >/dev/null
cmake --build "$out/quorvel" -j "$jobs"
echo "cross-build: $(realpath --relative-to=. "$out/quorvel/src/app/$program")"
