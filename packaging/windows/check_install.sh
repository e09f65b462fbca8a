#!/usr/bin/env bash
# Checks the Windows installer under Wine, in a fresh prefix made for the
# check (build/win64-release/wine-check) on a virtual X server of its own:
#   1. the installer run silently (/S) puts the program, its licence, its
#      README and the uninstaller in %LOCALAPPDATA%\Programs\Telvarindo, the
#      Start-menu shortcut (target the program, working directory
#      %APPDATA%\Telvarindo, which exists) and the Add/Remove Programs key;
#   2. the installed program, started in the shortcut's working directory,
#      shows its window and ends with status 0 when it is closed as its
#      close box closes it (WM_CLOSE, sent by taskkill), leaving
#      Telvarindo.ini there;
#   3. the uninstaller run silently removes the files, the folder, the
#      shortcut and the key; the settings folder stays with the settings.
# Every step has a time limit; any failure ends the check with a message.
# The prefix has no COM port: the links Wine makes to the machine's serial
# devices are removed before the program starts, so it opens none.
#   check_install.sh SETUP.exe PROGRAM.exe VERSION
#   (PROGRAM.exe: the file the installed program must be)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
setup="$1"
program="$2"
version="$3"
export WINEPREFIX="$root/build/win64-release/wine-check"
source "$root/scripts/wine-env.sh"
step() { echo "== $*" >&2; }
fail() { echo "check_install.sh: $*" >&2; exit 1; }
log="$(mktemp)"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Telvarindo'

xvfb_pid=""
program_pid=""
finish() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
  "$wineserver" -k 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -f "$log"
}
trap finish EXIT

# A virtual X server on the first free display, as scripts/test-wine.sh
# starts one (the program makes a real window).
start_display() {
  local n=90
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  [ -e "/tmp/.X11-unix/X$n" ] || fail "Xvfb did not start on :$n"
  export DISPLAY=":$n"
}

run_wine() { timeout --kill-after=5 "$1" "$wine64" "${@:2}"; }  # run_wine SECONDS program args...
windows_variable() { run_wine 20 cmd /c echo "%$1%" | tr -d '\r'; }
unix_path() { run_wine 20 winepath -u "$1" | tr -d '\r'; }

# Wine links COMn to the machine's serial devices (/dev/ttyS0 is often its
# console) when a session starts; the check's prefix keeps none of them.
remove_com_ports() {
  local links
  links="$(find "$WINEPREFIX/dosdevices" -maxdepth 1 -name 'com*' -printf '%f ' -delete)"
  run_wine 20 reg delete 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /va /f > /dev/null 2>&1 || true
  if run_wine 20 reg query 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' 2>/dev/null | grep -q REG_; then
    fail "the prefix still lists COM ports"
  fi
  [ -z "$(find "$WINEPREFIX/dosdevices" -maxdepth 1 -name 'com*')" ] || fail "COM links came back"
  echo "  COM ports removed: ${links:-none}" >&2
}

start_session() {
  step "a fresh Wine prefix"
  timeout 180 "$root/scripts/wine-prefix.sh" --fresh > /dev/null || fail "no Wine prefix"
  [ -n "${DISPLAY:-}" ] || start_display
  "$wineserver" -p 300  # one session for the whole check
  run_wine 120 wineboot < /dev/null > /dev/null 2>&1 || fail "wineboot failed"
  remove_com_ports
}

registry_value() {  # registry_value NAME: the uninstall key's value NAME
  run_wine 20 reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

# A string of the shortcut's on its own: a line of strings' output, which
# may begin with the string's length read as a character.
holds_string() {
  local line
  while IFS= read -r line; do
    [ "$line" = "$1" ] || [ "${line:1}" = "$1" ] && return 0
  done
  return 1
}

check_installed() {
  step "installed files, shortcut and uninstall key"
  local file
  for file in telvarindo.exe LICENSE.txt README.txt uninstall.exe; do
    [ -s "$install_dir/$file" ] || fail "not installed: $install_win\\$file"
  done
  cmp -s "$program" "$install_dir/telvarindo.exe" || fail "the installed program differs from the packed one"
  [ -s "$shortcut" ] || fail "no Start-menu shortcut at $shortcut_win"
  # Target and working directory, as the shortcut holds them (ANSI or UTF-16).
  local texts
  texts="$( (strings -a "$shortcut"; strings -a -el "$shortcut") | tr 'A-Z' 'a-z')"
  grep -qF "$(tr 'A-Z' 'a-z' <<< "$install_win\\telvarindo.exe")" <<< "$texts" \
    || fail "the shortcut does not start $install_win\\telvarindo.exe"
  holds_string "$(tr 'A-Z' 'a-z' <<< "$settings_win")" <<< "$texts" \
    || fail "the shortcut's working directory is not $settings_win"
  [ -d "$settings_dir" ] || fail "the installer made no $settings_win"
  [ "$(registry_value DisplayName)" = Telvarindo ] || fail "no DisplayName in $uninstall_key"
  [ "$(registry_value DisplayVersion)" = "$version" ] || fail "DisplayVersion is not $version"
  [ "$(registry_value UninstallString)" = "\"$install_win\\uninstall.exe\"" ] \
    || fail "UninstallString is '$(registry_value UninstallString)'"
  echo "  $install_win, $shortcut_win -> working directory $settings_win" >&2
}

window_shown() {
  xwininfo -display "$DISPLAY" -name Telvarindo 2>/dev/null | grep -q 'Map State: IsViewable'
}

run_program() {
  step "the installed program in the shortcut's working directory"
  (cd "$settings_dir" && exec timeout --kill-after=5 120 "$wine64" "$install_win\\telvarindo.exe") \
    > "$log" 2>&1 &
  program_pid=$!
  local waited
  for waited in $(seq 300); do  # 30 s
    window_shown && break
    kill -0 "$program_pid" 2>/dev/null || { cat "$log" >&2; fail "the program ended by itself"; }
    sleep 0.1
  done
  window_shown || fail "no window within 30 s"
  echo "  window shown after $((waited / 10)).$((waited % 10)) s" >&2
  sleep 1
  # As its close box does: taskkill without /f sends WM_CLOSE.
  run_wine 30 taskkill /im telvarindo.exe > /dev/null 2>&1 || fail "taskkill could not reach the window"
  local status=0
  for _ in $(seq 300); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$program_pid" 2>/dev/null && fail "the program did not end within 30 s of WM_CLOSE"
  wait "$program_pid" || status=$?
  program_pid=""
  [ "$status" -eq 0 ] || { cat "$log" >&2; fail "the program ended with status $status"; }
  [ -s "$settings_dir/Telvarindo.ini" ] || fail "no Telvarindo.ini in $settings_win"
  echo "  closed with status 0, Telvarindo.ini saved in $settings_win" >&2
}

all_removed() {
  [ ! -e "$install_dir" ] && [ ! -e "$shortcut" ] &&
    ! run_wine 20 reg query "$uninstall_key" > /dev/null 2>&1
}

uninstall() {
  step "silent uninstall"
  run_wine 120 "$install_win\\uninstall.exe" /S || fail "the uninstaller failed"
  # It copies itself to the temporary folder and works from there.
  local tries
  for tries in $(seq 60); do all_removed && break; sleep 1; done
  [ ! -e "$install_dir" ] || fail "$install_win is still there: $(ls -A "$install_dir")"
  [ ! -e "$shortcut" ] || fail "the shortcut is still there"
  all_removed || fail "$uninstall_key is still there"
  [ -s "$settings_dir/Telvarindo.ini" ] || fail "the user's settings went with the program"
  echo "  program, shortcut and key gone; $settings_win kept with the settings" >&2
}

start_session
step "silent install of $(basename "$setup")"
run_wine 180 "$setup" /S || fail "the installer failed"
appdata="$(windows_variable APPDATA)"
install_win="$(windows_variable LOCALAPPDATA)\\Programs\\Telvarindo"
settings_win="$appdata\\Telvarindo"
shortcut_win="$appdata\\Microsoft\\Windows\\Start Menu\\Programs\\Telvarindo.lnk"
install_dir="$(unix_path "$install_win")"
settings_dir="$(unix_path "$settings_win")"
shortcut="$(unix_path "$shortcut_win")"
check_installed
run_program
uninstall
"$wineserver" -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
step "installer checked under Wine"
