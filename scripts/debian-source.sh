#!/usr/bin/env bash
# Unpacks Debian's source of a package, Debian's patches applied, into a new
# folder.
#   scripts/debian-source.sh SOURCE-PACKAGE VERSION FOLDER
# VERSION is the version wanted (callers take the one the machine's own
# binaries were built from, so that every platform builds the same code);
# where the archive no longer has it, its newest is taken, with a word.
#
# apt reads deb-src lines made from the machine's own Debian archives (the
# same suites and mirrors its binary packages come from, so security updates
# are there too) into lists of its own under the cache folder: the machine's
# sources and lists are not touched, and no root is needed.
set -euo pipefail
package=$1
version=$2
folder=$(realpath -m "$3")
apt_state=${XDG_CACHE_HOME:-$HOME/.cache}/quorvel/apt-sources
mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial" "$apt_state/parts"
apt_options=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_state/parts"
             -o "Dir::State::Lists=$apt_state/lists" -o "Dir::Cache=$apt_state/cache"
             -o "Debug::NoLocking=1" -o "APT::Sandbox::User=$(id -un)")

# The lists are read anew once a day: the archive replaces a version when a
# fix lands.
lists_age=$(( $(date +%s) - $(stat -c %Y "$apt_state/lists/updated" 2>/dev/null || echo 0) ))
if (( lists_age > 86400 )); then
  apt-get indextargets --format '$(ORIGIN)|$(REPO_URI)|$(RELEASE)|$(COMPONENT)|$(IDENTIFIER)' |
    awk -F'|' '$1 == "Debian" && $5 == "Packages" { print $2 "|" $3 "|" $4 }' | sort -u |
    while IFS='|' read -r uri suite component; do
      printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\nSigned-By: %s\n\n' \
        "$uri" "$suite" "$component" /usr/share/keyrings/debian-archive-keyring.gpg
    done > "$apt_state/parts/debian-src.sources"
  [[ -s $apt_state/parts/debian-src.sources ]] ||
    { echo "debian-source: the machine installs from no Debian archive" >&2; exit 1; }
  apt-get "${apt_options[@]}" -q update >/dev/null
  touch "$apt_state/lists/updated"
fi

download=$(mktemp -d "${folder%/*}/.download-XXXXXX")
trap 'rm -rf "$download"' EXIT
cd "$download"
if ! apt-get "${apt_options[@]}" -q source --download-only "$package=$version" >/dev/null 2>&1; then
  apt-get "${apt_options[@]}" -q source --download-only "$package" >/dev/null
  echo "debian-source: $package $version is no longer in the archive; took $(ls "$package"_*.dsc)" >&2
fi
rm -rf "$folder"
# Its warnings (a patch touching one file twice) are shown only if it fails.
dpkg-source --no-check -x "$package"_*.dsc "$folder" >dpkg-source.log 2>&1 || { cat dpkg-source.log >&2; exit 1; }
