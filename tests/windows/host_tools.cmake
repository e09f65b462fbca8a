# Linux programs the Windows tests need, built with the host's compilers
# (this build's own compilers make Windows programs):
#   cp936_dump       writes the Linux code page tables' answers, which the
#                    Windows code page test compares with its own
#   pty_device       the device side of a COM port: pseudo-terminals linked
#                    into Wine's dosdevices, driven by the Windows tests
#   pty_modem_shim   preloaded into Wine: answers the modem-line ioctls that
#                    pseudo-terminals refuse (see pty_modem_shim.c)
find_program(TELVARINDO_HOST_CXX NAMES g++ c++ REQUIRED)
find_program(TELVARINDO_HOST_CC NAMES gcc cc REQUIRED)
set(host_dir ${CMAKE_BINARY_DIR}/host)
set(src ${PROJECT_SOURCE_DIR})
file(MAKE_DIRECTORY ${host_dir})

set(TELVARINDO_CP936_REFERENCE ${host_dir}/cp936_linux.bin)
set(TELVARINDO_PTY_DEVICE ${host_dir}/pty_device)
set(TELVARINDO_PTY_SHIM ${host_dir}/pty_modem_shim.so)

set(cp936_sources ${src}/tests/support/host/cp936_dump.cpp
    ${src}/platform/codepage/codepage.cpp ${src}/platform/codepage/codepage_tables_linux.cpp)
add_custom_command(OUTPUT ${TELVARINDO_CP936_REFERENCE}
  COMMAND ${TELVARINDO_HOST_CXX} -std=c++20 -O1 -I${src} ${cp936_sources} -o ${host_dir}/cp936_dump
  COMMAND ${host_dir}/cp936_dump --reference ${TELVARINDO_CP936_REFERENCE}
  DEPENDS ${cp936_sources} ${src}/platform/codepage/codepage.h ${src}/platform/codepage/codepage_tables.h
          ${src}/tests/support/utf8_of.h
  COMMENT "Linux code page 936 answers for the Windows tests")

add_custom_command(OUTPUT ${TELVARINDO_PTY_DEVICE}
  COMMAND ${TELVARINDO_HOST_CXX} -std=c++20 -O1 -Wall -Wextra
          ${src}/tests/support/wine/pty_device.cpp -o ${TELVARINDO_PTY_DEVICE}
  DEPENDS ${src}/tests/support/wine/pty_device.cpp
  COMMENT "pty_device (Linux) for the Windows tests")

add_custom_command(OUTPUT ${TELVARINDO_PTY_SHIM}
  COMMAND ${TELVARINDO_HOST_CC} -shared -fPIC -O1 -Wall -Wextra
          ${src}/tests/support/wine/pty_modem_shim.c -o ${TELVARINDO_PTY_SHIM} -ldl
  DEPENDS ${src}/tests/support/wine/pty_modem_shim.c
  COMMENT "pty_modem_shim (Linux) for the Windows tests")

add_custom_target(host_test_tools ALL
  DEPENDS ${TELVARINDO_CP936_REFERENCE} ${TELVARINDO_PTY_DEVICE} ${TELVARINDO_PTY_SHIM})
