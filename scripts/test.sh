#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh [debug|release|asan|tsan|win64]   (default: debug)
# win64 cross-builds the Windows tests and runs them under Wine, in a prefix
# of their own (build/wine-prefix, made on first use).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
flavour="${1:-debug}"
if [ "$flavour" = win64 ]; then
  "$root/scripts/setup-deps.sh" windows
  exec "$root/scripts/test-wine.sh"
fi
"$root/scripts/setup-deps.sh"
build="$("$root/scripts/build.sh" "$flavour" | tail -n 1)"
export QT_QPA_PLATFORM=offscreen
case "$flavour" in
  asan) export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
        export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
        export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp" ;;
  tsan) export QT_NO_GLIB=1
        export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp" ;;
esac
runner=()
# The thread sanitizer of GCC 12 cannot map its shadow memory on kernels that
# randomise mmap with more bits than it knows; without address randomisation
# it runs everywhere.
if [ "$flavour" = tsan ] && command -v setarch > /dev/null; then runner=(setarch "$(uname -m)" -R); fi
"${runner[@]}" ctest --test-dir "$build" --output-on-failure -j 2
