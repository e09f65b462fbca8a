#!/usr/bin/env bash
# Builds the Debian package in a release build (build/package); with no
# argument it then checks it and installs it: the menu entry and the AppStream metadata are validated,
# lintian must find no error (its warnings are printed), an install under a
# prefix with spaces is checked, the package is installed with apt-get, and
# the installed program must start offscreen and quit on SIGTERM as its
# close button does (settings saved). Lintian must find no hardening tag
# and hardening-check must pass on both programs (its control-flow check
# aside, which no program linked on Debian 12 can pass: see below). Needs root for the install (or sudo).
# The program only ever sees empty temporary device trees: no real serial
# port is opened.
#   scripts/package.sh [build]   (build: only make the package; its path is
#                                 printed on the last line)
#   scripts/package.sh win64     the Windows packages instead, a zip and an
#                                 installer, checked under Wine (see
#                                 packaging/windows/package.sh)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${1:-}" = win64 ]; then
  "$root/scripts/setup-deps.sh" windows-package
  exec "$root/packaging/windows/package.sh" "${@:2}"
fi
"$root/scripts/setup-deps.sh" packaging
if [ "$(id -u)" -eq 0 ]; then as_root=(); else as_root=(sudo); fi
build="$root/build/package"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
step() { echo "== $*" >&2; }

step "release build and package"
source "$root/scripts/compiler_cache.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DTELVARINDO_BUILD_TESTS=OFF -DTELVARINDO_BUILD_BENCH=OFF -DTELVARINDO_SANITIZE= \
      "${launcher[@]}" >&2
cmake --build "$build" -j "$(nproc)" >&2
rm -f "$build"/telvarindo_*.deb
(cd "$build" && cpack -G DEB >&2)
deb="$(ls "$build"/telvarindo_*.deb)"
if [ "${1:-}" = build ]; then echo "$deb"; exit 0; fi
dpkg-deb --info "$deb" >&2
dpkg-deb --contents "$deb" >&2

step "lintian"
# Errors fail the run; warnings and notes are listed. A hardening tag (of
# any level) fails it too: release builds carry Debian's hardening flags.
lintian --fail-on error --display-info "$deb" | tee "$work/lintian" >&2
if grep -q 'hardening-' "$work/lintian"; then echo "lintian finds the binaries not hardened" >&2; exit 1; fi

step "hardening-check of the packaged programs"
dpkg-deb -x "$deb" "$work/deb"
# Debian 12's own start files (Scrt1.o, crti.o, crtn.o) carry no IBT/SHSTK
# marking, and the linker marks a program only when every input has it: no
# program linked here can pass hardening-check's control-flow check, so it
# is skipped there, and every object of ours must instead carry the marking
# that -fcf-protection gives.
hardening-check --nocfprotection "$work/deb/usr/bin/telvarindo" "$work/deb/usr/bin/telvarindo-sim" >&2
if [ "$(dpkg --print-architecture)" = amd64 ]; then
  unmarked=0
  while IFS= read -r -d '' object; do
    readelf -n "$object" | grep -q 'x86 feature: IBT, SHSTK' || { echo "not built with -fcf-protection: $object" >&2; unmarked=1; }
  done < <(find "$build" -name '*.o' -path '*/CMakeFiles/*.dir/*' -print0)
  [ "$unmarked" -eq 0 ] || exit 1
  echo "every object of ours carries IBT and SHSTK" >&2
fi

step "install under a prefix with spaces"
prefix="$work/pre fix \$HOME"
cmake --install "$build" --prefix "$prefix" >&2
"$prefix/bin/telvarindo" --version >&2
"$prefix/bin/telvarindo-sim" --help > /dev/null
desktop-file-validate "$prefix/share/applications/org.example.telvarindo.desktop"
exec_line="$(grep '^Exec=' "$prefix/share/applications/org.example.telvarindo.desktop")"
expected="Exec=\"${prefix//\$/\\\\\$}/bin/telvarindo\""
[ "$exec_line" = "$expected" ] || { echo "wrong $exec_line, expected $expected" >&2; exit 1; }
for f in share/icons/hicolor/48x48/apps/org.example.telvarindo.png \
         share/icons/hicolor/scalable/apps/org.example.telvarindo.svg \
         share/metainfo/org.example.telvarindo.metainfo.xml \
         share/man/man1/telvarindo.1.gz share/man/man1/telvarindo-sim.1.gz; do
  [ -s "$prefix/$f" ] || { echo "missing $prefix/$f" >&2; exit 1; }
done

step "install the package"
export DEBIAN_FRONTEND=noninteractive
if dpkg-query -W -f='${Status}' telvarindo 2>/dev/null | grep -q "install ok installed"; then
  "${as_root[@]}" apt-get purge -y -q telvarindo >&2
fi
"${as_root[@]}" apt-get install -y -q "$deb" >&2
desktop-file-validate /usr/share/applications/org.example.telvarindo.desktop
appstreamcli validate --no-net /usr/share/metainfo/org.example.telvarindo.metainfo.xml >&2
[ "$(command -v telvarindo)" = /usr/bin/telvarindo ]
telvarindo --version >&2

step "the installed program starts offscreen and quits on SIGTERM"
mkdir -p "$work/sys/class/tty" "$work/dev" "$work/ports" "$work/locks" "$work/run"
(cd "$work/run" && QT_QPA_PLATFORM=offscreen TELVARINDO_SYSFS="$work/sys" \
   TELVARINDO_DEV="$work/dev" TELVARINDO_PORTS="$work/ports" TELVARINDO_LOCKDIR="$work/locks" \
   exec /usr/bin/telvarindo) 2> "$work/stderr" &
pid=$!
catches_term() { # SIGTERM (15) caught: the window's quit request is in place
  local mask
  mask="$(awk '/^SigCgt:/ {print $2}' "/proc/$pid/status" 2>/dev/null)" || return 1
  [ -n "$mask" ] && (( (16#$mask >> 14) & 1 ))
}
for _ in $(seq 200); do catches_term && break; sleep 0.1; done
sleep 2
if ! kill -0 "$pid" 2>/dev/null; then
  echo "the installed program ended by itself:" >&2; cat "$work/stderr" >&2; exit 1
fi
kill -TERM "$pid"
status=0
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  echo "the installed program did not quit within 10 s of SIGTERM" >&2; kill -KILL "$pid"; exit 1
fi
wait "$pid" || status=$?
cat "$work/stderr" >&2
[ "$status" -eq 0 ] || { echo "the installed program ended with status $status" >&2; exit 1; }
[ -s "$work/run/Telvarindo.ini" ] || { echo "no settings saved on quit" >&2; exit 1; }
step "package checked: $deb"
