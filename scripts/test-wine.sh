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
"$wineserver" -p 60
trap '"$wineserver" -k 2>/dev/null || true' EXIT
"$wine64" wineboot < /dev/null > /dev/null 2>&1
ctest --test-dir "$build" --output-on-failure -j 2
