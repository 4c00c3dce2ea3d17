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

# Debian has no libjpeg-turbo for Windows, so its own source package is
# built with the cross compiler: the same library and version as on Linux.
# apt works on private lists and caches here; the machine's are not touched.
apt_options=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$deps/apt"
             -o "Dir::State::Lists=$deps/apt/lists" -o "Dir::Cache=$deps/apt/cache"
             -o "Debug::NoLocking=1" -o "APT::Sandbox::User=$(id -un)")
if [[ ! -f $deps/install/lib/pkgconfig/libjpeg.pc ]]; then
  rm -rf "$deps"
  mkdir -p "$deps/apt/lists/partial" "$deps/apt/cache/archives/partial" "$deps/src"
  cat > "$deps/apt/debian-src.sources" <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  apt-get "${apt_options[@]}" -q update >/dev/null
  (cd "$deps/src" && apt-get "${apt_options[@]}" -q source --download-only libjpeg-turbo >/dev/null)
  tar -xzf "$deps"/src/libjpeg-turbo_*.orig.tar.gz -C "$deps/src"
  cmake -S "$(echo "$deps"/src/libjpeg-turbo-*/)" -B "$deps/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps/install" \
    -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF >/dev/null
  cmake --build "$deps/build" -j "$(nproc)" --target install >/dev/null
fi

# libexif and expat likewise, as Debian patches them (libexif's patches are
# its security fixes), unpacked by dpkg-source; libexif's tree makes its
# configure with autotools.
scripts/setup.sh dpkg-dev autoconf automake libtool autopoint gettext pkg-config
# patched_source PACKAGE: Debian's source of PACKAGE, unpacked under
# $deps/src/PACKAGE with its patches; prints the folder.
patched_source() {
  rm -rf "$deps/src/$1" && mkdir -p "$deps/src/$1"
  (cd "$deps/src/$1" && apt-get "${apt_options[@]}" -q source "$1" >/dev/null 2>&1 && ls -d "$PWD"/*/)
}
if [[ ! -f $deps/install/lib/pkgconfig/expat.pc ]]; then
  # The library is the tree's folder expat/.
  cmake -S "$(patched_source expat)expat" -B "$deps/build-expat" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps/install" -DEXPAT_SHARED_LIBS=OFF \
    -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF >/dev/null
  cmake --build "$deps/build-expat" -j "$(nproc)" --target install >/dev/null
fi
if [[ ! -f $deps/install/lib/pkgconfig/libexif.pc ]]; then
  (cd "$(patched_source libexif)" && autoreconf -fi >/dev/null 2>&1 &&
   ./configure -q --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix --prefix="$deps/install" \
     --disable-shared --enable-static --disable-nls --disable-docs >/dev/null &&
   make -s -j "$(nproc)" install >/dev/null 2>&1)
fi

# GCC 12 warns of overlapping copies inside std::string's own inline code at
# -O3 (GCC bug 105329), a false alarm that -Werror would make fatal.
PKG_CONFIG_LIBDIR=$deps/install/lib/pkgconfig cmake -S . -B "$out/quorvel" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQUORVEL_WINDOWS_PREFIX="$deps/install" \
  -DCMAKE_BUILD_TYPE=Release -DQUORVEL_WERROR=ON -DCMAKE_CXX_FLAGS=-Wno-restrict \
  -DQUORVEL_BUILD_DESKTOP=OFF -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$out/quorvel" -j "$(nproc)"
echo "windows-build: $(realpath --relative-to=. "$out/quorvel/src/app/quorvel-batch.exe")"
