# Cross-building the Windows program on Debian with mingw-w64 (x86_64, the
# posix thread model, so that std::thread and std::mutex are there), and
# running its tests under Wine.
#
#   cmake -S . -B build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# Programs are linked statically (libstdc++, libgcc, winpthread): a test
# runs under Wine as it is, with no DLLs to copy beside it. CTest starts each
# one through scripts/wine-run.sh (the cross-compiling emulator).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TELVARINDO_MINGW_TRIPLET x86_64-w64-mingw32)

include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
