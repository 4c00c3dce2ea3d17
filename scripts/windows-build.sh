#!/usr/bin/env bash
# Cross-compiles the libraries that use no Qt and quorvel-batch for 64-bit
# Windows with MinGW-w64: a check that the code stays buildable there (CI
# runs it on every change), not a release, and nothing is run.
#   scripts/windows-build.sh [BUILD-FOLDER]      default: build-windows
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
out=$(realpath -m "${1:-build-windows}")
deps=$out/deps
toolchain=$PWD/cmake/mingw-w64-x86_64.cmake

# Debian has no libjpeg-turbo, zlib or libspng for Windows, so their own
# source packages are built with the cross compiler, statically: the same
# libraries and versions as on Linux. apt works on private lists and caches
# here; the machine's are not touched. Each is built once into deps/install.
apt_options=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$deps/apt"
             -o "Dir::State::Lists=$deps/apt/lists" -o "Dir::Cache=$deps/apt/cache"
             -o "Debug::NoLocking=1" -o "APT::Sandbox::User=$(id -un)")
apt_updated=0
# build_source_package PACKAGE TARGET CMAKE-ARGUMENT...: fetches PACKAGE's
# upstream source and builds TARGET (install: builds and installs it) with
# CMake.
build_source_package() {
  local package=$1 target=$2
  shift 2
  if [[ $apt_updated == 0 ]]; then
    mkdir -p "$deps/apt/lists/partial" "$deps/apt/cache/archives/partial"
    cat > "$deps/apt/debian-src.sources" <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    apt-get "${apt_options[@]}" -q update >/dev/null
    apt_updated=1
  fi
  rm -rf "$deps/src/$package" "$deps/build/$package"
  mkdir -p "$deps/src/$package"
  (cd "$deps/src/$package" && apt-get "${apt_options[@]}" -q source --download-only "$package" >/dev/null)
  tar -xf "$deps/src/$package"/*.orig.tar.* -C "$deps/src/$package"
  local source
  source=$(find "$deps/src/$package" -mindepth 1 -maxdepth 1 -type d)
  cmake -S "$source" -B "$deps/build/$package" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQUORVEL_WINDOWS_PREFIX="$deps/install" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps/install" "$@" >/dev/null
  cmake --build "$deps/build/$package" -j "$(nproc)" --target "$target" >/dev/null
}

if [[ ! -f $deps/install/lib/pkgconfig/libjpeg.pc ]]; then
  build_source_package libjpeg-turbo install -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
fi
if [[ ! -f $deps/install/lib/libzlibstatic.a ]]; then
  # Debian's zlib source leaves out win32/, which the DLL needs: the static
  # library alone, installed by hand.
  build_source_package zlib zlibstatic
  mkdir -p "$deps/install/lib" "$deps/install/include"
  cp "$deps/build/zlib/libzlibstatic.a" "$deps/install/lib/"
  cp "$deps/build/zlib/zconf.h" "$deps"/src/zlib/*/zlib.h "$deps/install/include/"
fi
# libspng installs no pkg-config file for its static library: ours says
# what a static link of it needs (zlib, and SPNG_STATIC for its header).
if [[ ! -f $deps/install/lib/pkgconfig/spng.pc ]]; then
  # Its static library builds only beside the shared one (its CMake file
  # sets the shared target's include folders in the static branch).
  build_source_package libspng install -DSPNG_SHARED=ON -DSPNG_STATIC=ON -DBUILD_EXAMPLES=OFF \
    -DZLIB_LIBRARY="$deps/install/lib/libzlibstatic.a" -DZLIB_INCLUDE_DIR="$deps/install/include"
  cat > "$deps/install/lib/pkgconfig/spng.pc" <<EOF
prefix=$deps/install
Name: spng
Description: libspng, built statically for Windows
Version: $(sed -n 's/^Version: *//p' "$deps"/src/libspng/*.dsc | head -1)
Libs: -L\${prefix}/lib -lspng_static -lzlibstatic
Cflags: -I\${prefix}/include -DSPNG_STATIC
EOF
fi

# GCC 12 warns of overlapping copies inside std::string's own inline code at
# -O3 (GCC bug 105329), a false alarm that -Werror would make fatal.
PKG_CONFIG_LIBDIR=$deps/install/lib/pkgconfig cmake -S . -B "$out/quorvel" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQUORVEL_WINDOWS_PREFIX="$deps/install" \
  -DCMAKE_BUILD_TYPE=Release -DQUORVEL_WERROR=ON -DCMAKE_CXX_FLAGS=-Wno-restrict \
  -DQUORVEL_BUILD_DESKTOP=OFF -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$out/quorvel" -j "$(nproc)"
echo "windows-build: $(realpath --relative-to=. "$out/quorvel/src/app/quorvel-batch.exe")"
