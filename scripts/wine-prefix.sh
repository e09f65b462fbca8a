#!/usr/bin/env bash
# Makes the Wine prefix the Windows tests run in (once; ~9 s), quiet and
# without the machine's serial ports: Wine maps every /dev/ttyS* it finds to
# a COM port, and ttyS0 is often the machine's console, so those COM links
# are removed and the tests use COM numbers of their own (pseudo-terminals).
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
# Wine recreates these links at each start of its mount manager.
find "$WINEPREFIX/dosdevices" -maxdepth 1 -name 'com*' -lname '/dev/ttyS*' -delete
echo "$WINEPREFIX"
