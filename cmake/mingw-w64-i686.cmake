# The 32-bit Windows build (i686, posix threads); see mingw-w64-x86_64.cmake.
# Running its tests needs a 32-bit Wine (wine32, from the i386 architecture).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TELVARINDO_MINGW_TRIPLET i686-w64-mingw32)

include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
