#!/usr/bin/env bash
# Builds the libraries the programs link, which Debian ships only for its
# own architectures, from Debian's own source packages (Debian's patches
# applied: security fixes among them) with a cross compiler, as static
# libraries, for scripts/cross-build.sh. Prints the folder they are
# installed in (in the build cache, scripts/lib/build-cache.sh) as its last
# line; a second run with the same sources and flags builds nothing.
#   scripts/cross-libraries.sh TARGET        windows or aarch64
# QUORVEL_BUILD_JOBS caps the compilers run at once (default: one a core).
#
# Each source is at the version of the machine's own binary package, which
# the x86-64 program links, so that every platform runs the same code.
#
# All of them are compiled with -ffp-contract=off. The float DCT's last bits
# depend on how libjpeg-turbo is built: its SIMD code and a compiler that
# fuses a*b+c (GCC does by default on ARM) round differently. Built without
# either, the library computes what an x86-64 program linking Debian's
# library computes with JSIMD_FORCENONE=1, so the outputs of the three
# platforms can be compared byte for byte. The others' float code (colour
# conversions) then rounds as on x86-64 too; their SIMD code (dav1d,
# libde265, libwebp) gives the bits of their C code, as AV1, HEVC and VP8
# decoders must.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/cross-target.sh
source scripts/lib/build-cache.sh
target=$1
cross_target "$target"
jobs=${QUORVEL_BUILD_JOBS:-$(nproc)}

# SOURCE-PACKAGE:BINARY-PACKAGE, in the order they are built (each may use
# those before it). GoogleTest is built for Windows only: Debian's arm64
# packages of it serve the ARM build (scripts/setup.sh).
sources=(zlib:zlib1g-dev libjpeg-turbo:libjpeg62-turbo-dev expat:libexpat1-dev libexif:libexif-dev
         libspng:libspng-dev libde265:libde265-dev dav1d:libdav1d-dev libheif:libheif-dev
         libwebp:libwebp-dev libdeflate:libdeflate-dev tiff:libtiff-dev)
[[ $target == windows ]] && sources+=(googletest:googletest)
declare -A version
key="target: $target
compilers: $("$target_cc" --version | head -1); $("$target_cxx" --version | head -1)
toolchain: $(sha256sum < "$target_toolchain" | cut -c1-64)
script: $(cat scripts/cross-libraries.sh scripts/lib/cross-target.sh | sha256sum | cut -c1-64)"
for entry in "${sources[@]}"; do
  package=${entry%%:*}
  version[$package]=$(dpkg-query -W -f='${source:Version}' "${entry#*:}")
  key+="
$package ${version[$package]}"
done
if cache_lookup "libraries-$target" "$key"; then
  echo "$cache_folder"
  exit 0
fi
prefix=$cache_folder
echo "cross-libraries: building the libraries for $target into $prefix" >&2
work=$prefix.work
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
# Each library finds those built before it here, and only here.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig

# quiet COMMAND...: COMMAND's output is shown only when it fails.
quiet() {
  "$@" >"$work/log" 2>&1 || { tail -n 40 "$work/log" >&2; echo "cross-libraries: failed: $*" >&2; return 1; }
}
source_of() {  # source_of PACKAGE: unpacks it; prints its folder
  scripts/debian-source.sh "$1" "${version[$1]}" "$work/$1" >&2
  echo "$work/$1"
}
with_cmake() {  # with_cmake PACKAGE SOURCE-FOLDER OPTION...
  local package=$1 folder=$2
  shift 2
  quiet cmake -S "$folder" -B "$work/build-$package" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$target_toolchain" -DQUORVEL_CROSS_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS=-ffp-contract=off -DCMAKE_CXX_FLAGS=-ffp-contract=off \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF "$@"
  quiet cmake --build "$work/build-$package" -j "$jobs" --target install
}
with_autotools() {  # with_autotools PACKAGE SOURCE-FOLDER CONFIGURE-OPTION...
  local package=$1 folder=$2
  shift 2
  [[ -x $folder/configure ]] || (cd "$folder" && quiet autoreconf -fi)
  mkdir -p "$work/build-$package"
  (cd "$work/build-$package" &&
   quiet "$folder/configure" --host="$target_triplet" CC="$target_cc" CXX="$target_cxx" \
     CFLAGS="-O2 -ffp-contract=off" CXXFLAGS="-O2 -ffp-contract=off" \
     --prefix="$prefix" --libdir="$prefix/lib" --disable-shared --enable-static "$@" &&
   quiet make -j "$jobs" install)
}
cat > "$work/meson-cross.ini" <<EOF
[binaries]
c = '$target_cc'
cpp = '$target_cxx'
ar = '$target_triplet-ar'
strip = '$target_triplet-strip'
pkgconfig = 'pkg-config'
[properties]
pkg_config_libdir = '$prefix/lib/pkgconfig'
[host_machine]
system = '$meson_system'
cpu_family = '$meson_cpu'
cpu = '$meson_cpu'
endian = 'little'
EOF
with_meson() {  # with_meson PACKAGE SOURCE-FOLDER OPTION...
  local package=$1 folder=$2
  shift 2
  quiet meson setup "$work/build-$package" "$folder" --cross-file "$work/meson-cross.ini" \
    --prefix "$prefix" --libdir lib --buildtype release -Ddefault_library=static \
    -Dc_args=-ffp-contract=off -Dcpp_args=-ffp-contract=off "$@"
  quiet ninja -C "$work/build-$package" -j "$jobs" install
}

# zlib's own configure knows MinGW and installs only the static library
# with --static. (Its CMake file names win32/, which Debian's source leaves
# out.)
folder=$(source_of zlib)
(cd "$folder" && CHOST=$target_triplet CC=$target_cc CFLAGS="-O2 -ffp-contract=off" \
   quiet ./configure --static --prefix="$prefix" --libdir="$prefix/lib" && quiet make -j "$jobs" install)

# Without SIMD: see above. Its own GNUInstallDirs takes a relative library
# folder as relative to the working folder: it is given whole.
with_cmake libjpeg-turbo "$(source_of libjpeg-turbo)" -DCMAKE_INSTALL_LIBDIR="$prefix/lib" \
  -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF

# Built as Debian builds it, with autotools and XML_GE=1: Debian's security
# fixes test `XML_DTD == 1` and `XML_GE == 1`, which its configure defines
# and expat's CMake file leaves empty. The library is the tree's expat/.
with_autotools expat "$(source_of expat)/expat" --without-docbook --without-examples --without-tests \
  --without-xmlwf CPPFLAGS=-DXML_GE=1

# autotools (its tree has no configure yet: autoreconf makes it).
with_autotools libexif "$(source_of libexif)" --disable-nls --disable-docs

# meson, as Debian builds it: its CMake file builds the static library only
# beside the shared one and installs no pkg-config file; meson's names
# SPNG_STATIC for the header and zlib for the link.
with_meson libspng "$(source_of libspng)" -Dbuild_examples=false

with_autotools libde265 "$(source_of libde265)" --disable-dec265 --disable-sherlock265 --disable-encoder

# With its assembly (nasm on x86-64).
with_meson dav1d "$(source_of dav1d)" -Denable_tools=false -Denable_tests=false -Denable_examples=false

# HEIC through libde265 built in; AVIF goes through the program's own dav1d
# decoder (src/imageio/heif_dav1d_plugin.cpp), so libheif's plugins, its
# loading of plugins and its other codecs are left out. Its pkg-config file
# names libde265 for the static link.
with_cmake libheif "$(source_of libheif)" -DWITH_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_PLUGIN_LOADING=OFF \
  -DWITH_LIBDE265=ON -DWITH_LIBDE265_PLUGIN=OFF -DWITH_X265=OFF -DWITH_DAV1D=OFF -DWITH_AOM_DECODER=OFF \
  -DWITH_AOM_ENCODER=OFF -DWITH_SvtEnc=OFF -DWITH_RAV1E=OFF -DWITH_FUZZERS=OFF

with_cmake libwebp "$(source_of libwebp)" -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
  -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
  -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF

# libtiff decodes Deflate with it, as Debian's does: zlib, which it would
# take otherwise, reads some damaged strips further, and the pictures would
# differ. Its Makefile is its build; the static library alone, named as
# MinGW's linker looks for it (-ldeflate: libdeflate.a, not the
# libdeflatestatic.lib the Makefile names it on Windows).
(cd "$(source_of libdeflate)" &&
 quiet make -j "$jobs" CC="$target_cc" AR="$target_triplet-ar" CFLAGS="-O2 -ffp-contract=off" DISABLE_SHARED=1 STATIC_LIB_SUFFIX=.a \
   PREFIX="$prefix" install)

# Deflate, JPEG and WebP besides libtiff's own codecs (LZW, PackBits, CCITT,
# ...); left out: ZSTD, LZMA, JBIG and LERC, which need libraries of their
# own and are rare outside GIS data and faxes. Its pkg-config file names the
# codecs' libraries for the static link.
with_cmake tiff "$(source_of tiff)" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
  -Dcxx=OFF -Dzlib=ON -Dlibdeflate=ON -Djpeg=ON -Dwebp=ON -Dzstd=OFF -Dlzma=OFF -Djbig=OFF -Dlerc=OFF

if [[ $target == windows ]]; then
  # Debian ships the source in its googletest package.
  with_cmake googletest /usr/src/googletest -DBUILD_GMOCK=OFF
fi
cache_commit
echo "$prefix"
