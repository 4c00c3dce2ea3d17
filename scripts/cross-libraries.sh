#!/usr/bin/env bash
# Builds the libraries the programs link that Debian ships only for its own
# architectures (libjpeg-turbo; expat and libexif for the metadata; zlib and
# libspng for PNG) from
# Debian's own source packages, Debian's patches applied (libexif's are its
# security fixes), with a cross compiler, as static libraries under PREFIX,
# for the programs made by scripts/windows-build.sh and
# scripts/aarch64-build.sh.
#   scripts/cross-libraries.sh TOOLCHAIN-FILE PREFIX
# A library PREFIX already holds is not built again.
#
# The float DCT's last bits depend on how libjpeg-turbo is built: its SIMD
# code and a compiler that fuses a*b+c (GCC does by default on ARM) round
# differently. Built without either, the library computes what an x86-64
# program linking Debian's library computes with JSIMD_FORCENONE=1, so the
# outputs of the three platforms can be compared byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
toolchain=$(realpath "$1")
prefix=$(realpath -m "$2")
have() { [[ -f $prefix/lib/pkgconfig/$1.pc ]]; }
# quiet COMMAND...: COMMAND's output is shown only when it fails.
quiet() {
  local log
  log=$(mktemp)
  "$@" >"$log" 2>&1 || { tail -n 40 "$log" >&2; rm -f "$log"; echo "cross-libraries: failed: $*" >&2; return 1; }
  rm -f "$log"
}
have libjpeg && have expat && have libexif && have spng && exit 0

# dpkg-source unpacks the source packages; libexif's tree makes its
# configure with autotools.
scripts/setup.sh dpkg-dev autoconf automake libtool autopoint gettext
work=$prefix.work
rm -rf "$work"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"
# apt works on private lists and caches here; the machine's are not touched.
cat > "$work/apt/debian-src.sources" <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
apt_options=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$work/apt"
             -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache"
             -o "Debug::NoLocking=1" -o "APT::Sandbox::User=$(id -un)")
apt-get "${apt_options[@]}" -q update >/dev/null
# patched_source PACKAGE: Debian's source of PACKAGE with its patches,
# unpacked into $work/src/PACKAGE.
patched_source() {
  (cd "$work/src" && apt-get "${apt_options[@]}" -q source --download-only "$1" >/dev/null &&
     dpkg-source --no-check -x "$1"_*.dsc "$1" >/dev/null)
}

if ! have libjpeg; then
  patched_source libjpeg-turbo
  cmake -S "$work/src/libjpeg-turbo" -B "$work/build-libjpeg" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS=-ffp-contract=off \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR="$prefix/lib" -Wno-dev \
    -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF >/dev/null
  quiet cmake --build "$work/build-libjpeg" -j "$(nproc)" --target install
fi

if ! have expat; then
  patched_source expat
  # The library is the tree's folder expat/.
  cmake -S "$work/src/expat/expat" -B "$work/build-expat" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib -DEXPAT_SHARED_LIBS=OFF \
    -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF >/dev/null
  # Debian's security fixes test `XML_DTD == 1`, which its autotools build
  # defines and expat's CMake build leaves empty.
  sed -i 's/^#define XML_DTD$/#define XML_DTD 1/' "$work/build-expat/expat_config.h"
  quiet cmake --build "$work/build-expat" -j "$(nproc)" --target install
fi

if ! have libexif; then
  patched_source libexif
  # autotools take the compiler and its target, not a toolchain file: both
  # from the toolchain's C compiler.
  cc=$(sed -n 's/^set(CMAKE_C_COMPILER \([^ )]*\))$/\1/p' "$toolchain")
  (cd "$work/src/libexif" && autoreconf -fi >/dev/null 2>&1 &&
   ./configure -q --host="$("$cc" -dumpmachine)" CC="$cc" --prefix="$prefix" --libdir="$prefix/lib" \
     --disable-shared --enable-static --disable-nls --disable-docs >/dev/null &&
   make -s -j "$(nproc)" install >/dev/null 2>&1)
fi
if ! have spng; then
  patched_source zlib
  # The static library alone (Debian's zlib source leaves out win32/, which
  # the Windows DLL needs, and which zlib's CMake file names outside MinGW
  # too: an empty resource file stands in), position-independent for
  # libspng's shared build.
  mkdir -p "$work/src/zlib/win32"
  touch "$work/src/zlib/win32/zlib1.rc"
  cmake -S "$work/src/zlib" -B "$work/build-zlib" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_POSITION_INDEPENDENT_CODE=ON >/dev/null
  quiet cmake --build "$work/build-zlib" -j "$(nproc)" --target zlibstatic
  mkdir -p "$prefix/lib/pkgconfig" "$prefix/include"
  cp "$(find "$work/build-zlib" -maxdepth 1 -name 'lib*.a' | head -1)" "$prefix/lib/libzlibstatic.a"
  cp "$work/build-zlib/zconf.h" "$work/src/zlib/zlib.h" "$prefix/include/"
  patched_source libspng
  # Its static library builds only beside the shared one (its CMake file
  # sets the shared target's include folders in the static branch).
  cmake -S "$work/src/libspng" -B "$work/build-libspng" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DSPNG_SHARED=ON -DSPNG_STATIC=ON -DBUILD_EXAMPLES=OFF \
    -DZLIB_LIBRARY="$prefix/lib/libzlibstatic.a" -DZLIB_INCLUDE_DIR="$prefix/include" >/dev/null
  quiet cmake --build "$work/build-libspng" -j "$(nproc)" --target install
  # libspng installs no pkg-config file for its static library: ours says
  # what a static link of it needs (zlib, and SPNG_STATIC for its header).
  cat > "$prefix/lib/pkgconfig/spng.pc" <<EOF
prefix=$prefix
Name: spng
Description: libspng, built statically
Version: $(sed -n 's/^Version: *//p' "$work"/src/libspng_*.dsc | head -1)
Libs: -L\${prefix}/lib -lspng_static -lzlibstatic
Cflags: -I\${prefix}/include -DSPNG_STATIC
EOF
fi
rm -rf "$work"
