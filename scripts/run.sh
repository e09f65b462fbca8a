#!/usr/bin/env bash
# Installs what is missing, builds the terminal and runs it.
# With no display, the window is served over VNC on localhost:5900
# (connect with any VNC viewer, e.g. `vncviewer localhost:5900`).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup-deps.sh"
build="$("$root/scripts/build.sh" release telvarindo telvarindo-sim | tail -n 1)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  port="${TELVARINDO_VNC_PORT:-5900}"
  export QT_QPA_PLATFORM="vnc:addr=127.0.0.1:port=$port"
  echo "no display: the terminal is served over VNC at localhost:$port" >&2
fi
exec "$build/bin/telvarindo" "$@"
