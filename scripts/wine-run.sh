#!/usr/bin/env bash
# Runs a Windows program under wine64 in the tests' prefix (CTest's
# cross-compiling emulator for the Windows build).
#   scripts/wine-run.sh program.exe [arguments...]
# TELVARINDO_PTY_SHIM, when set, is preloaded into Wine: it answers the
# modem-line ioctls that pseudo-terminals refuse (tests/support/wine/).
set -euo pipefail
source "$(dirname "$0")/wine-env.sh"
[ -f "$WINEPREFIX/system.reg" ] || "$wine_root/scripts/wine-prefix.sh" > /dev/null
if [ -n "${TELVARINDO_PTY_SHIM:-}" ]; then
  export LD_PRELOAD="$TELVARINDO_PTY_SHIM${LD_PRELOAD:+:$LD_PRELOAD}"
fi
exec "$wine64" "$@"
