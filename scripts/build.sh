#!/usr/bin/env bash
# Configures and builds one flavour of the tree.
#   scripts/build.sh [release|debug|asan|tsan|win64|win32] [target...]   (default: debug, all)
# win64 and win32 cross-build the Windows programs with mingw-w64 (see
# cmake/mingw-w64-*.cmake): the program with its window on the toolkit's
# Windows backend, and the tests that run under Wine.
# Prints the build directory on the last line.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
flavour="${1:-debug}"
shift || true
targets=()
for t in "$@"; do targets+=(--target "$t"); done
case "$flavour" in
  release) type=Release; sanitize="" ;;
  debug)   type=Debug;   sanitize="" ;;
  asan)    type=Debug;   sanitize=address ;;
  tsan)    type=Debug;   sanitize=thread ;;
  win64)   type=Debug;   sanitize=""; toolchain=mingw-w64-x86_64 ;;
  win32)   type=Debug;   sanitize=""; toolchain=mingw-w64-i686 ;;
  *) echo "unknown flavour: $flavour (release, debug, asan, tsan, win64, win32)" >&2; exit 2 ;;
esac
cross=()
if [ -n "${toolchain:-}" ]; then
  cross=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain.cmake" -DTELVARINDO_BUILD_BENCH=OFF)
fi
# The benchmarks measure the plain builds; the sanitizer builds run the tests.
bench=()
if [ -n "$sanitize" ]; then bench=(-DTELVARINDO_BUILD_BENCH=OFF); fi
build="$root/build/$flavour"
source "$root/scripts/compiler_cache.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
      -DTELVARINDO_SANITIZE="$sanitize" "${cross[@]}" "${bench[@]}" "${launcher[@]}" >&2
cmake --build "$build" -j "$(nproc)" "${targets[@]}" >&2
echo "$build"
