#!/usr/bin/env bash
# The Windows build's tests under Wine (scripts/test.sh win64 runs this once
# the packages are there): build, prefix, then ctest, which starts each test
# program through scripts/wine-run.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$("$root/scripts/build.sh" win64 | tail -n 1)"
source "$root/scripts/wine-env.sh"
"$root/scripts/wine-prefix.sh" > /dev/null
# One server for the whole run, kept while the tests come and go: each test
# program then starts in ~0.06 s instead of ~0.6 s. The session's own
# processes (services, device manager) are started here, with no output of
# ctest's to inherit: started by the first test instead, they would hold its
# output pipe open for as long as the server lives, and ctest would wait for
# that test until its timeout. The server is ended at the end, which also
# ends anything a failed test left behind.
"$wineserver" -k 2>/dev/null || true  # a server left by earlier runs, with its services
# The toolkit's tests make real windows. Without a display of the caller's
# they get a virtual one of their own, on the first free display number.
xvfb_pid=""
if [ -z "${DISPLAY:-}" ]; then
  n=90
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  export DISPLAY=":$n"
fi
"$wineserver" -p 60
trap '"$wineserver" -k 2>/dev/null || true; [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true' EXIT
"$wine64" wineboot < /dev/null > /dev/null 2>&1
ctest --test-dir "$build" --output-on-failure -j 2
