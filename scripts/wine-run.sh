#!/usr/bin/env bash
# Runs a Windows program under Wine (Debian's wine64) without a display: the
# emulator of the Windows build's tests, and how to try quorvel-batch.exe.
#   scripts/wine-run.sh PROGRAM.exe [ARGUMENT...]
# The Wine prefix is WINEPREFIX, by default one kept under ~/.cache; a new
# one is made on first use, with none of the compiler's DLLs in it, as on a
# clean Windows. Linux paths given as arguments are not translated: name
# files as Z:\... (Wine's drive for /).
set -euo pipefail
export WINEPREFIX=${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvel/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No offer to install Mono or Gecko (nothing here needs them), no menu entries.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
exec /usr/lib/wine/wine64 "$@"
