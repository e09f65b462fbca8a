# Sourced by the Wine scripts: the loader, the server and a quiet, fast
# environment for a prefix of our own.
#   WINEPREFIX: the prefix to use; default build/wine-prefix of this clone.
wine_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$wine_root/build/wine-prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No .NET or HTML engine prompts, no menu entries written for the host.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
export WINEARCH=win64
# wine64 is not on PATH in Debian's packages, and /usr/bin/wine looks for a
# 32-bit Wine first.
wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
