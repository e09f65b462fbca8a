#!/usr/bin/env bash
# The Windows packages (scripts/package.sh win64 runs this): a release
# cross-build of the program (build/win64-release), then in build/package
#   telvarindo-<version>-win64.zip        telvarindo.exe, LICENSE.txt and
#                                         README.txt in one folder (portable)
#   telvarindo-<version>-win64-setup.exe  the NSIS installer (telvarindo.nsi)
# Before packing, the program is checked: it imports only system DLLs (an
# allow-list: the C++ runtime, libgcc and winpthread are linked in), it is a
# GUI program with ASLR (64-bit) and DEP, and it carries its icon, version
# and manifest. Then check_install.sh installs, starts and uninstalls it
# under Wine. Any failed check fails the run; the last line printed names
# the two packages.
#   packaging/windows/package.sh [--no-wine]   (--no-wine: skip the Wine check)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$root/build/win64-release"
out="$root/build/package"
triplet=x86_64-w64-mingw32
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
step() { echo "== $*" >&2; }
fail() { echo "package.sh win64: $*" >&2; exit 1; }

# The DLLs a Windows program of ours may import: Windows' own, present on
# every Windows 7 to 11. Anything else (libstdc++-6.dll, libgcc_s_seh-1.dll,
# libwinpthread-1.dll, a Qt DLL) would have to ship beside the program.
system_dlls=(kernel32.dll user32.dll gdi32.dll comctl32.dll comdlg32.dll advapi32.dll
             shell32.dll shlwapi.dll ole32.dll oleaut32.dll uxtheme.dll winmm.dll
             setupapi.dll cfgmgr32.dll ws2_32.dll iphlpapi.dll imm32.dll msvcrt.dll
             bcrypt.dll crypt32.dll version.dll dwmapi.dll)

build_program() {
  step "release cross-build"
  source "$root/scripts/compiler_cache.sh"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DTELVARINDO_BUILD_TESTS=OFF -DTELVARINDO_BUILD_BENCH=OFF -DTELVARINDO_SANITIZE= \
        "${launcher[@]}" >&2
  cmake --build "$build" -j "$(nproc)" --target telvarindo >&2
}

# The version goes into file names and the installer script: digits and
# dots only, or nothing is made.
project_version() {
  local version
  version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
  [[ "$version" =~ ^[0-9]+(\.[0-9]+){0,3}$ ]] || fail "unexpected project version '$version'"
  echo "$version"
}

# In four numbers, as version resources count: 1.2 is 1.2.0.0.
four_numbers() {
  local parts
  IFS=. read -r -a parts <<< "$1"
  while [ ${#parts[@]} -lt 4 ]; do parts+=(0); done
  (IFS=.; echo "${parts[*]}")
}

check_imports() {
  local exe=$1 dll system allowed bad=0
  step "imported DLLs of $(basename "$exe")"
  while read -r dll; do
    echo "  $dll" >&2
    allowed=0
    for system in "${system_dlls[@]}"; do
      [ "${dll,,}" = "$system" ] && allowed=1
    done
    [ "$allowed" -eq 1 ] || { echo "  ^ not a system DLL" >&2; bad=1; }
  done < <("$triplet-objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
  [ "$bad" -eq 0 ] || fail "$exe imports DLLs that are not Windows' own"
}

check_headers() {
  local exe=$1 headers flag
  step "PE header of $(basename "$exe")"
  headers="$("$triplet-objdump" -p "$exe")"
  grep -q '^Subsystem.*(Windows GUI)' <<< "$headers" || fail "$exe is not a GUI program"
  for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
    grep -qw "$flag" <<< "$headers" || fail "$exe lacks $flag"
  done
  echo "  GUI subsystem, HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT" >&2
}

# windres reads the resources back out of the program: one icon group,
# named 1, with the eight sizes of telvarindo.ico; the version; the
# manifest with its DPI awareness.
check_resources() {
  local exe=$1 version=$2 rc
  step "resources of $(basename "$exe")"
  rc="$work/resources.rc"
  "$triplet-windres" -i "$exe" -o "$rc"
  [ "$(grep -c 'RT_GROUP_ICON \*/$' "$rc")" -eq 1 ] || fail "not one icon group in $exe"
  grep -A2 '^1 14 /\* RT_GROUP_ICON \*/$' "$rc" | grep -q 'Has 8 elements' \
    || fail "icon group 1 of $exe does not hold the 8 sizes"
  grep -q "^ *FILEVERSION $(four_numbers "$version" | sed 's/\./, /g')\$" "$rc" \
    || fail "no version $version in $exe"
  grep -q 'VALUE "ProductName", "Telvarindo"' "$rc" || fail "no product name in $exe"
  sed -n '/^1 24 \/\* RT_MANIFEST \*\/$/,/^END/p' "$rc" | grep -q 'PerMonitorV2, PerMonitor' \
    || fail "no manifest with per-monitor DPI awareness in $exe"
  echo "  icon 1 (8 sizes), version $version, manifest" >&2
}

# Text files as Windows editors expect them: CRLF, and a byte-order mark
# on the README, whose Chinese lines are UTF-8.
stage_texts() {
  local stage=$1 version=$2
  sed 's/$/\r/' "$root/LICENSE" > "$stage/LICENSE.txt"
  { printf '\xef\xbb\xbf'; sed -e "s/@VERSION@/$version/" -e 's/$/\r/' "$here/README.txt"; } \
    > "$stage/README.txt"
}

make_zip() {
  local stage=$1 zip=$2 name listed
  name="$(basename "$stage")"
  step "zip"
  rm -f "$zip"
  (cd "$(dirname "$stage")" && cmake -E tar cf "$zip" --format=zip "$name")
  listed="$(cmake -E tar tf "$zip" | grep -v '/$' | sort | tr '\n' ' ')"
  [ "$listed" = "$name/LICENSE.txt $name/README.txt $name/telvarindo.exe " ] \
    || fail "the zip holds: $listed"
}

make_installer() {
  local stage=$1 version=$2 setup=$3
  step "installer"
  rm -f "$setup"
  makensis -WX -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DVERSION4="$(four_numbers "$version")" \
           -DSTAGE="$stage" -DICON="$root/resources/icons/telvarindo.ico" -DOUTFILE="$setup" \
           "$here/telvarindo.nsi" >&2
  [ -s "$setup" ] || fail "makensis made no $setup"
}

main() {
  build_program
  local version name stage exe zip setup
  version="$(project_version)"
  name="telvarindo-$version-win64"
  stage="$work/$name"
  mkdir -p "$stage" "$out"
  exe="$stage/telvarindo.exe"
  "$triplet-strip" -o "$exe" "$build/bin/telvarindo.exe"
  check_imports "$exe"
  check_headers "$exe"
  check_resources "$exe" "$version"
  stage_texts "$stage" "$version"
  zip="$out/$name.zip"
  setup="$out/$name-setup.exe"
  make_zip "$stage" "$zip"
  make_installer "$stage" "$version" "$setup"
  if [ "${1:-}" != --no-wine ]; then
    "$here/check_install.sh" "$setup" "$exe" "$version"
  fi
  step "sizes"
  ls -l "$exe" "$zip" "$setup" >&2
  echo "$zip $setup"
}

main "$@"
