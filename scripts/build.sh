#!/usr/bin/env bash
# Configures and builds one flavour of the tree.
#   scripts/build.sh [release|debug|asan|tsan] [target...]   (default: debug, all)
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
  *) echo "unknown flavour: $flavour (release, debug, asan, tsan)" >&2; exit 2 ;;
esac
build="$root/build/$flavour"
source "$root/scripts/compiler_cache.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
      -DTELVARINDO_SANITIZE="$sanitize" "${launcher[@]}" >&2
cmake --build "$build" -j "$(nproc)" "${targets[@]}" >&2
echo "$build"
