#!/usr/bin/env bash
# Cross-compiles the libraries that use no Qt, quorvel-batch and their tests
# for 64-bit Windows with MinGW-w64. The programs are linked statically, so
# quorvel-batch.exe starts alone on a clean Windows; .ci/run runs them under
# Wine (scripts/wine-run.sh).
#   scripts/windows-build.sh [BUILD-FOLDER]      default: build-windows
# The program's path is the last line printed.
set -euo pipefail
cd "$(dirname "$0")/.."
# wine64 runs the tests and the program (scripts/wine-run.sh).
scripts/setup.sh g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix googletest wine64
out=$(realpath -m "${1:-build-windows}")
deps=$out/deps
toolchain=$PWD/cmake/mingw-w64-x86_64.cmake

# Debian has neither libjpeg-turbo, expat, libexif, zlib, libspng nor
# GoogleTest for Windows: all are built from Debian's own sources with the
# cross compiler. libheif, libwebp and libtiff are not built (yet): this
# build finds and counts HEIF/AVIF, WebP and TIFF files but reads none.
scripts/cross-libraries.sh "$toolchain" "$deps"
# nlohmann/json is headers only: Debian's, beside the libraries built for
# Windows, since the cross compiler does not look in /usr/include.
mkdir -p "$deps/include"
cp -r /usr/include/nlohmann "$deps/include/"
if [[ ! -f $deps/lib/cmake/GTest/GTestConfig.cmake ]]; then
  cmake -S /usr/src/googletest -B "$out/googletest" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps" -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_GMOCK=OFF >/dev/null
  cmake --build "$out/googletest" -j "$(nproc)" --target install >/dev/null
  rm -rf "$out/googletest"
fi

# GCC 12 warns of overlapping copies inside std::string's own inline code at
# -O3 (GCC bug 105329), a false alarm that -Werror would make fatal.
PKG_CONFIG_LIBDIR=$deps/lib/pkgconfig cmake -S . -B "$out/quorvel" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQUORVEL_WINDOWS_PREFIX="$deps" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/scripts/wine-run.sh" \
  -DCMAKE_BUILD_TYPE=Release -DQUORVEL_WERROR=ON -DCMAKE_CXX_FLAGS=-Wno-restrict \
  -DQUORVEL_FORMAT_LIBRARIES=OFF -DQUORVEL_BUILD_DESKTOP=OFF -DQUORVEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$out/quorvel" -j "$(nproc)"
echo "windows-build: $(realpath --relative-to=. "$out/quorvel/src/app/quorvel-batch.exe")"
