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

set(CMAKE_C_COMPILER ${TELVARINDO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TELVARINDO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TELVARINDO_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TELVARINDO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
