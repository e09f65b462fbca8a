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
# program then starts in ~0.06 s instead of ~0.6 s. It is ended at the end,
# which also ends anything a failed test left behind.
"$wineserver" -p 30
trap '"$wineserver" -k 2>/dev/null || true' EXIT
ctest --test-dir "$build" --output-on-failure -j 2
