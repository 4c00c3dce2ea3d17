#!/usr/bin/env bash
# Makes sure the Debian packages the build needs are installed.
# As root it installs the missing ones with apt-get; otherwise it names them
# and fails, so that nothing half-builds.
#   scripts/setup.sh [EXTRA-PACKAGE...]
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libjpeg62-turbo-dev libexif-dev libexpat1-dev
  libspng-dev libheif-dev libde265-dev libdav1d-dev libwebp-dev libtiff-dev
  nlohmann-json3-dev qt6-base-dev qt6-l10n-tools fonts-dejavu-core
  "$@"
)

# A name without ":ARCH" means the machine's own architecture. Once arm64
# packages are added (scripts/aarch64-build.sh), dpkg lists a package
# installed for both architectures once for each.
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
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Another install may hold dpkg's lock for a while (a second build, an
  # unattended upgrade): wait for it rather than fail.
  apt-get -o DPkg::Lock::Timeout=600 update -q >/dev/null
  apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "setup: these Debian packages are missing:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
