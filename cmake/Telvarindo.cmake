# Shared build settings.
#
# telvarindo_platform_target(name): a platform-layer target. Its sources are
#   UTF-8 and its strings stay UTF-8 (the Qt-facing side of the layer).
# telvarindo_system_target(name): one of the system's own targets. Its string
#   literals are compiled to code page 936 bytes, the form in which the
#   system holds every text. The charset named is GB18030, not GBK: it gives
#   the same bytes for every character of code page 936, and unlike GBK it can
#   also encode the micro sign that libstdc++'s <chrono> holds in a literal
#   (with GBK, any file that includes <chrono> or <thread> fails to compile).
#   Sources must not hold a character outside code page 936 (the euro sign
#   included, which code page 936 puts at 0x80 and GB18030 elsewhere).
# On Windows both give an executable the programs' application manifest
# (see WindowsResources.cmake).

set(TELVARINDO_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wno-sign-conversion -Wnon-virtual-dtor -Wold-style-cast)

# The sanitizer builds only run the tests: their reports and the watchdog's
# stacks need functions and lines (-g1), not the variables of a full -g,
# which costs a seventh of their compile time.
if(NOT TELVARINDO_SANITIZE STREQUAL "")
  add_compile_options(-g1)
endif()
if(TELVARINDO_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(TELVARINDO_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT TELVARINDO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TELVARINDO_SANITIZE must be empty, address or thread")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/WindowsResources.cmake)

# The options are the C++ compiler's: windres, which compiles a Windows
# program's resources, takes none of them.
function(telvarindo_platform_target name)
  target_compile_options(${name} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${TELVARINDO_WARNINGS}>")
  telvarindo_windows_manifest(${name})
endfunction()

function(telvarindo_system_target name)
  target_compile_options(${name} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${TELVARINDO_WARNINGS}>"
                         "$<$<COMPILE_LANGUAGE:CXX>:-finput-charset=UTF-8;-fexec-charset=GB18030>")
  telvarindo_windows_manifest(${name})
endfunction()

find_package(Threads REQUIRED)

# Release builds are hardened as Debian builds its packages (dpkg-buildflags
# with hardening=+all): fortified libc calls (they need the optimisation a
# release build has), stack protector, stack-clash probes, control-flow
# protection, position-independent executables, and relocations read-only
# and bound at start. Only the ELF toolchains take these; a flag the
# compiler or linker lacks is left out rather than failing the build.
if(UNIX AND NOT APPLE)
  include(CheckCXXCompilerFlag)
  include(CheckLinkerFlag)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  set(hardening_flags -fstack-protector-strong -Wformat -Werror=format-security)
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "have${flag}" have)
    check_cxx_compiler_flag(${flag} ${have})
    if(${have})
      list(APPEND hardening_flags ${flag})
    endif()
  endforeach()
  check_linker_flag(CXX "LINKER:-z,relro,-z,now" have_relro_now)
  add_compile_options("$<$<CONFIG:Release>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
                      "$<$<CONFIG:Release>:${hardening_flags}>")
  if(have_relro_now)
    add_link_options("$<$<CONFIG:Release>:LINKER:-z,relro,-z,now>")
  endif()
endif()

# telvarindo_precompile(name header...): the headers that most of a large
# target's files include, parsed once for the target instead of once per
# file (about half the compile time of a file that includes Qt or GoogleTest).
# Linux builds only: they are the ones built many times a day, and a Windows
# build without it keeps every file's own includes honest.
option(TELVARINDO_PCH "precompile the common headers of the large targets" ON)
function(telvarindo_precompile name)
  if(TELVARINDO_PCH AND NOT WIN32)
    target_precompile_headers(${name} PRIVATE ${ARGN})
  endif()
endfunction()
set(TELVARINDO_STD_HEADERS <algorithm> <atomic> <chrono> <cstdint> <functional> <map> <memory>
    <mutex> <optional> <string> <thread> <vector>)
