#!/usr/bin/env bash
# Makes sure the Debian packages a build needs are installed.
# As root it installs the missing ones with apt-get; otherwise it names them
# and fails, so that nothing half-builds.
#   scripts/setup.sh [--target TARGET] [EXTRA-PACKAGE...]
# TARGET is linux (the default: the programs for this machine), or windows
# or aarch64 (scripts/cross-build.sh): the Linux build's packages (the
# cross builds compare their outputs with it and build the sources of its
# libraries), the cross compiler, the emulator that runs the tests, and what
# unpacks and builds Debian's sources (scripts/cross-libraries.sh).
set -euo pipefail
target=linux
if [[ ${1:-} == --target ]]; then
  target=${2:?setup: --target needs windows, aarch64 or linux}
  shift 2
fi

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libjpeg62-turbo-dev libexif-dev libexpat1-dev
  libspng-dev libheif-dev libde265-dev libdav1d-dev libwebp-dev libtiff-dev
  nlohmann-json3-dev qt6-base-dev qt6-l10n-tools fonts-dejavu-core
)
cross_sources=(dpkg-dev autoconf automake libtool autopoint gettext meson)
foreign_architecture=
case $target in
  linux) ;;
  # Qt's host tools (moc, rcc, uic) come with qt6-base-dev; googletest
  # ships the source of GoogleTest; nasm assembles dav1d's x86-64 code; NSIS
  # makes the installer; icoutils reads the programs' icon and version back;
  # Xvfb, openbox and xdotool show and drive the window under Wine.
  windows)
    packages+=("${cross_sources[@]}" nasm g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
               googletest wine64 nsis icoutils xvfb openbox x11-utils xdotool) ;;
  # GoogleTest and GoogleMock for arm64 come from Debian through multiarch:
  # they depend on no other arm64 package. (The format libraries' arm64
  # packages would pull in libc6:arm64, which must be the very version of the
  # machine's libc6: on a machine not upgraded lately, apt-get would upgrade
  # dozens of its packages. They are built from source instead.)
  aarch64)
    foreign_architecture=arm64
    packages+=("${cross_sources[@]}" g++-aarch64-linux-gnu qemu-user libgtest-dev:arm64 libgmock-dev:arm64) ;;
  *)
    echo "setup: unknown target '$target': linux, windows or aarch64" >&2
    exit 1 ;;
esac
packages+=("$@")

# A name without ":ARCH" means the machine's own architecture. Once arm64
# packages are added, dpkg lists a package installed for both architectures
# once for each.
native=$(dpkg --print-architecture)
installed() {
  local architecture=$native
  [[ $1 == *:* ]] && architecture=${1#*:}
  dpkg-query -W -f='${Status} ${Architecture}\n' "$1" 2>/dev/null |
    grep -Ex "install ok installed ($architecture|all)" >/dev/null
}
missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
add_architecture=false
if [[ -n $foreign_architecture ]] && ! dpkg --print-foreign-architectures | grep -qx "$foreign_architecture"; then
  add_architecture=true
fi
[[ ${#missing[@]} -eq 0 ]] && ! $add_architecture && exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "setup: the build for $target needs:" >&2
  $add_architecture && echo "  sudo dpkg --add-architecture $foreign_architecture && sudo apt-get update" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
if $add_architecture; then
  echo "setup: adding the architecture $foreign_architecture"
  dpkg --add-architecture "$foreign_architecture"
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Another install may hold dpkg's lock for a while (a second build, an
# unattended upgrade): wait for it rather than fail.
apt-get -o DPkg::Lock::Timeout=600 update -q >/dev/null
apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}" >/dev/null
