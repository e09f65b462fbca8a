# What the two Windows toolchains share: the mingw-w64 compilers of the
# triplet set before this file is included (posix thread model), its
# sysroot, static linking and Wine as the emulator that runs the tests.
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
