#!/usr/bin/env bash
# The Windows program as a user meets it, under Wine in a fresh prefix: the
# installer puts it in place (its files, the Start-menu entry, the Apps
# list's entry, the folder on the user's PATH); quorvel.exe, started with a
# folder on its command line, converts it through its window (Convert
# pressed and the question answered through the X server, with xdotool) into
# the bytes of the x86-64 Linux program, and leaves its settings in the
# registry; installing over an older version keeps them; uninstalling
# removes all it added, the settings only when asked; a PATH too long to be
# rewritten safely is left as it was.
#   tests/platforms/windows_installed.sh LINUX-BUILD SETUP.EXE OLDER-SETUP.EXE
# Runs on an X server under a window manager: .ci/run starts it through
# tests/wm/run_under_openbox.sh (1024 x 768). OLDER-SETUP.EXE is an installer
# of an older version (scripts/windows-installer.sh BUILD 0.0.1).
set -euo pipefail
linux_build=$(realpath "$1")
setup=$(realpath "$2")
older_setup=$(realpath "$3")
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-installed-XXXXXX")
keep_work=1
window_pid=
cleanup() {
  [[ -n $window_pid ]] && kill "$window_pid" 2>/dev/null
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  [[ $keep_work == 0 ]] && rm -rf "$work"
  return 0
}
trap cleanup EXIT
trap 'echo "windows_installed: failed at line $LINENO" >&2' ERR
export WINEPREFIX=$work/wine
# settle waits for the prefix's server to end: it ends with its last program.
export QUORVEL_WINE_SERVER_LINGER=0
wine() { "$here/scripts/wine-run.sh" "$@"; }
# Waits for every process of the prefix to end: the uninstaller, for one,
# copies itself away and ends while its copy goes on. Nothing here may hang
# the run: each wait has a limit.
settle() { timeout 300 /usr/lib/wine/wineserver -w || fail "a program of the prefix did not end"; }
xdo() { timeout 60 xdotool "$@" || fail "xdotool $* failed"; }
fail() { echo "windows_installed: $*" >&2; exit 1; }
# reg_value KEY NAME: the value's data as reg query shows it, or nothing.
reg_value() {
  { wine reg query "$1" /v "$2" 2>/dev/null || true; } | tr -d '\r' |
    sed -n "s/^    $2    REG_[A-Z_]*    //p; s/^    $2    REG_[A-Z_]*\$//p"
}
reg_type() { { wine reg query "$1" /v "$2" 2>/dev/null || true; } | tr -d '\r' | sed -n "s/^    $2    \(REG_[A-Z_]*\).*/\1/p"; }
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvel'
settings_key='HKCU\Software\quorvel\TQuorvelMainForm'

wine wineboot --init >/dev/null 2>&1
settle
unix_path() { wine winepath -u "$1" 2>/dev/null | tr -d '\r'; }
local_app_data=$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
installed=$(unix_path "$local_app_data\\Programs\\Quorvel")
start_menu=$(unix_path "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs")
install_folder="$local_app_data\\Programs\\Quorvel"

# What the user has before: a PATH of their own, with a variable in it; and
# the key of the Apps list's per-user entries, which every Windows has and a
# new Wine prefix has not.
user_path='C:\tools;%USERPROFILE%\bin'
wine reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$user_path" /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall' /f >/dev/null 2>&1
# state: the files of drive C and the user's registry keys and environment.
state() {
  (cd "$WINEPREFIX/drive_c" && find . -path ./users/*/Temp -prune -o -print | LC_ALL=C sort)
  local key
  for key in 'HKCU\Software' 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall' 'HKCU\Environment'; do
    { wine reg query "$key" 2>/dev/null || true; } | tr -d '\r'
  done
}
state > "$work/before"

# --- the older version, then the window ------------------------------------------
wine "$older_setup" /S
settle
for file in quorvel.exe quorvel-batch.exe uninstall.exe; do
  [[ -f $installed/$file ]] || fail "$file is not installed in $install_folder"
done
[[ -f $start_menu/Quorvel.lnk ]] || fail "no Start-menu entry"
[[ $(reg_value "$uninstall_key" DisplayName) == Quorvel ]] || fail "no entry in the Apps list"
older_version=$(reg_value "$uninstall_key" DisplayVersion)
[[ $(reg_value 'HKCU\Environment' Path) == "$user_path;$install_folder" ]] ||
  fail "PATH is $(reg_value 'HKCU\Environment' Path)"
# A new terminal finds the command line by its name.
version=$(wine cmd /c 'quorvel-batch --version' 2>/dev/null | tr -d '\r')
[[ $version == "quorvel-batch "* ]] || fail "quorvel-batch is not found on the PATH: $version"

# The folder, and the same folder converted by the Linux program at the
# settings the window is given: quality 85, 50 %. Two of its pictures would
# give outputs of one name in the one output folder (avif.avif beside
# heif/avif.avif, progressive.jpg in two folders): the window's question
# then offers to keep the sub-folders, ticked, and Enter takes that, as
# --keep-tree does.
folder="$work/Fotos été 📷"
"$here/tests/platforms/make_sources.sh" "$linux_build" "$folder" >/dev/null
cp -a "$folder" "$work/linux"
JSIMD_FORCENONE=1 "$linux_build/src/app/quorvel-batch" --quiet --yes --keep-going --keep-tree --quality 85 \
  --percent 50 "$work/linux" >/dev/null 2>&1 || true
wine reg add "$settings_key" /v TrackBar1_Position /d 85 /f >/dev/null 2>&1
wine reg add "$settings_key" /v TrackBar2_Position /d 50 /f >/dev/null 2>&1

# The installed program, as the Start menu starts it, with the folder. Its
# texts are English whatever the machine's language (the program takes
# LC_ALL's language before Windows' own), in a locale in which Wine reads
# the folder's UTF-8 name; the ui tests under Wine see the German texts.
(cd "$installed" && LC_ALL=C.UTF-8 exec "$here/scripts/wine-run.sh" ./quorvel.exe "Z:${folder//\//\\}") &
window_pid=$!
# window NAME [SECONDS]: the id of the visible window of that title, once
# it shows (within SECONDS, 60 unless said).
window() {
  local id
  for _ in $(seq $((${2:-60} * 10))); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) && [[ -n $id ]] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "windows_installed: no window \"$1\"; the windows shown:" >&2
  xdotool search --onlyvisible --name . getwindowname %@ >&2 || true
  return 1
}
main=$(window Quorvel)
# Convert is at (345, 535), 151 x 36, in the window's client area, which
# is the X window Wine shows it in (96 dots per inch: no scaling).
xdo mousemove --window "$main" $((345 + 75)) $((535 + 18)) click 1
question=$(window Confirm)
xdo windowactivate --sync "$question" key Return
# The run: about 130 pictures, a few of 1601 x 1067 pixels.
report=$(window "Conversion report" 300)
xdo windowactivate --sync "$report" key Escape
xdo windowactivate --sync "$main" key alt+F4
for _ in $(seq 300); do kill -0 "$window_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$window_pid" 2>/dev/null && fail "quorvel.exe did not end when its window closed"
wait "$window_pid" || fail "quorvel.exe ended with status $?"
window_pid=
settle

# Every output with the Linux program's name and bytes.
names_linux=$(cd "$work/linux/downsampeled" && find . -type f | LC_ALL=C sort)
names_window=$(cd "$folder/downsampeled" 2>/dev/null && find . -type f | LC_ALL=C sort)
[[ $names_linux == "$names_window" ]] ||
  fail "other outputs than the Linux program's: $(diff <(echo "$names_linux") <(echo "$names_window"))"
count=0
while IFS= read -r name; do
  cmp -s "$work/linux/downsampeled/$name" "$folder/downsampeled/$name" || fail "$name differs from the Linux program's"
  count=$((count + 1))
done <<< "$names_linux"
(( count > 100 )) || fail "only $count outputs"
echo "windows_installed: the window converted $count pictures into the Linux program's bytes"

# The settings, read back from the registry: the fifteen values of the
# window's store, the placement with this screen's size in its name.
for name in FormVersion Flags ShowCmd PixelsPerInch 'MinMaxPos(1024x768)' MinMaxPos 'NormPos(1024x768)' NormPos \
            Visible ShellTreeView1_Root JvIntegerEdit1_Value JvIntegerEdit2_Value TrackBar1_Position \
            TrackBar2_Position JvIntegerEdit3_Value; do
  [[ $(reg_type "$settings_key" "$name") == REG_SZ ]] || fail "the window saved no $name"
done
[[ $(reg_value "$settings_key" TrackBar1_Position) == 85 && $(reg_value "$settings_key" TrackBar2_Position) == 50 ]] ||
  fail "the sliders were saved as $(reg_value "$settings_key" TrackBar1_Position) and $(reg_value "$settings_key" TrackBar2_Position)"
wine reg export 'HKCU\Software\quorvel' "$work/settings.reg" /y >/dev/null 2>&1

# --- this version over the older one -----------------------------------------------
wine "$setup" /S
settle
[[ $(reg_value "$uninstall_key" DisplayVersion) != "$older_version" ]] || fail "the Apps list still shows $older_version"
[[ $(reg_value 'HKCU\Environment' Path) == "$user_path;$install_folder" ]] ||
  fail "PATH after installing again is $(reg_value 'HKCU\Environment' Path)"
wine reg export 'HKCU\Software\quorvel' "$work/settings-after.reg" /y >/dev/null 2>&1
cmp -s "$work/settings.reg" "$work/settings-after.reg" || fail "installing over the older version changed the settings"
# What Explorer shows of the programs, read by binutils and icoutils: the
# desktop program opens no console window, both carry the icon and the
# version the Apps list names.
version=$(reg_value "$uninstall_key" DisplayVersion)
# (Each tool's whole output is read first: grep -q ending early would end
# the tool by SIGPIPE.)
headers=$(x86_64-w64-mingw32-objdump -p "$installed/quorvel.exe")
grep -q '^Subsystem.*(Windows GUI)' <<<"$headers" || fail "quorvel.exe is not a GUI program"
for file in quorvel.exe quorvel-batch.exe; do
  resources=$(wrestool -l "$installed/$file")
  grep -q 'type=group_icon' <<<"$resources" || fail "$file has no icon"
  version_resource=$(wrestool -x --raw -t 16 "$installed/$file" | iconv -f UTF-16LE -t UTF-8 | tr -c '[:print:]' .)
  grep -q "ProductVersion\.$version\." <<<"$version_resource" || fail "$file does not carry the version $version"
done

# --- uninstalled: the settings stay, then go when asked ----------------------------
wine "$installed/uninstall.exe" /S
settle
[[ ! -e $installed ]] || fail "$install_folder is still there: $(ls -A "$installed")"
[[ ! -e $start_menu/Quorvel.lnk ]] || fail "the Start-menu entry is still there"
[[ -z $(reg_value "$uninstall_key" DisplayName) ]] || fail "the Apps list still has Quorvel"
[[ $(reg_value 'HKCU\Environment' Path) == "$user_path" && $(reg_type 'HKCU\Environment' Path) == REG_EXPAND_SZ ]] ||
  fail "PATH after uninstalling is $(reg_type 'HKCU\Environment' Path) $(reg_value 'HKCU\Environment' Path)"
[[ $(reg_value "$settings_key" TrackBar1_Position) == 85 ]] || fail "uninstalling removed the settings unasked"
wine "$setup" /S
settle
wine "$installed/uninstall.exe" /S /REMOVESETTINGS
settle
wine reg query 'HKCU\Software\quorvel' >/dev/null 2>&1 && fail "the settings stay although their removal was asked"
state > "$work/after"
diff "$work/before" "$work/after" >&2 || fail "uninstalling left the prefix otherwise than it was before"
echo "windows_installed: installed, over an older version too, and uninstalled without a trace"

# --- a PATH too long to be rewritten safely: left as it was, both ways -------------
long_path="C:\\tools$(printf ';C:\\a-folder-of-tools-%04d' $(seq 1 48))"
(( ${#long_path} > 1100 ))
wine reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$long_path" /f >/dev/null 2>&1
wine "$setup" /S
settle
[[ -f $installed/quorvel.exe ]] || fail "with a long PATH, nothing was installed"
[[ $(reg_value 'HKCU\Environment' Path) == "$long_path" ]] || fail "installing changed a PATH too long to be rewritten"
wine "$installed/uninstall.exe" /S
settle
[[ $(reg_value 'HKCU\Environment' Path) == "$long_path" ]] || fail "uninstalling changed a PATH too long to be rewritten"
echo "windows_installed: a PATH too long to be rewritten is left as it is"
keep_work=0
