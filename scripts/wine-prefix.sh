#!/usr/bin/env bash
# Makes the Wine prefix the Windows tests run in (once; ~9 s), quiet and
# without the machine's serial ports: Wine maps every /dev/ttyS* it finds to
# a COM port, and ttyS0 is often the machine's console, so those COM links
# are removed here. Wine's mount manager may make them again when a session
# starts; the tests never open them either way: they use COM numbers of
# their own (21, 31, 41 and up), pseudo-terminals linked by pty_device.
#   scripts/wine-prefix.sh [--fresh]
set -euo pipefail
source "$(dirname "$0")/wine-env.sh"
if [ "${1:-}" = --fresh ]; then
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  "$wine64" wineboot -i > /dev/null 2>&1
  "$wineserver" -k 2>/dev/null || true  # writes the registry out at once
fi
find "$WINEPREFIX/dosdevices" -maxdepth 1 -name 'com*' -lname '/dev/ttyS*' -delete
# The dialog font 宋体 (SimSun) is a Windows font: the prefix maps it, and
# its other names, to the Song-style font Debian ships (fonts-arphic-uming),
# whose metrics are SimSun's. Without it Wine draws the dialogs in DejaVu
# Sans. A registry file of version 5 is UTF-16 with a byte-order mark.
fonts_reg="$WINEPREFIX/song-font.reg"
if [ ! -f "$fonts_reg" ]; then
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
    for face in 宋体 SimSun 新宋体 NSimSun; do printf '"%s"="AR PL UMing CN"\r\n' "$face"; done
  } | iconv -f UTF-8 -t UTF-16 > "$fonts_reg"
  "$wine64" regedit /S "$fonts_reg" > /dev/null 2>&1
  "$wineserver" -k 2>/dev/null || true  # writes the registry out at once
fi
# The tests' X display (scripts/test-wine.sh's Xvfb) has no window manager.
# Wine's X11 driver, left to hand its windows to one, waits up to 2 s at
# every hide or close of a top-level window for a manager to withdraw it,
# which none does: each window closed in a test would take 2 s. Told that
# nothing manages its windows, it unmaps them itself at once.
x11_reg="$WINEPREFIX/x11-unmanaged.reg"
if [ ! -f "$x11_reg" ]; then
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n'
    printf '"Managed"="N"\r\n'
  } | iconv -f UTF-8 -t UTF-16 > "$x11_reg"
  "$wine64" regedit /S "$x11_reg" > /dev/null 2>&1
  "$wineserver" -k 2>/dev/null || true  # writes the registry out at once
fi
echo "$WINEPREFIX"
