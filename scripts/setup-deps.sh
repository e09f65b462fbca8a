#!/usr/bin/env bash
# Installs the Debian 12 packages the terminal needs to build, run and test.
# Only what is missing is installed; as root directly, otherwise through sudo.
#   scripts/setup-deps.sh [packaging|windows|windows-package]
#   (packaging: also the package checkers; windows: also the cross compiler
#   and Wine for the Windows build's tests; windows-package: those, and the
#   installer maker with what its check under Wine needs)
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev              # Qt 6 Widgets: windows and controls
  libgtest-dev libgmock-dev googletest # tests
  gdb                                  # the stacks of a hung test (tests' watchdog)
  ser2net                              # tests of remote ports: a real RFC 2217 server
  libbenchmark-dev                     # benchmarks
  fonts-arphic-uming fonts-wqy-microhei fontconfig  # the dialog font (Song style) and CJK text
  qt6-qpa-plugins                      # the VNC platform for runs without a display
  qt6-translations-l10n                # Qt's own dialogs in Simplified Chinese
)
if [ "${1:-}" = packaging ]; then
  # dpkg-shlibdeps for the package's dependencies, and the checkers
  # (devscripts for hardening-check).
  packages+=(dpkg-dev file desktop-file-utils appstream lintian devscripts)
fi
if [ "${1:-}" = windows ] || [ "${1:-}" = windows-package ]; then
  # mingw-w64 with posix threads (std::thread), Debian 12's Wine 8 (64-bit
  # loader), GoogleTest's sources to build it for Windows, and a virtual X
  # server for the tests that make windows.
  packages+=(g++-mingw-w64-x86-64-posix wine wine64 googletest xvfb)
fi
if [ "${1:-}" = windows-package ]; then
  # NSIS (makensis) for the installer; xwininfo to see the installed
  # program's window come up in the check.
  packages+=(nsis x11-utils)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then as_root=(); else as_root=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
