# Runs at install time (cmake --install, cpack): the menu entry, with an
# Exec line that starts the program installed under this prefix. Under /usr
# and /usr/local the name is found on PATH; elsewhere the full path is
# written, quoted and escaped as menu entries require (a prefix may hold
# spaces, quotes or dollar signs).
# In: CMAKE_INSTALL_PREFIX, ENTRY_IN, ENTRY_OUT, BINDIR, APPLICATIONS_DIR.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" OR CMAKE_INSTALL_PREFIX STREQUAL "/usr/local")
  set(exec telvarindo)
else()
  set(path "${CMAKE_INSTALL_PREFIX}/${BINDIR}/telvarindo")
  # Inside the quotes: \ " ` $ take a backslash; then the value's own
  # escaping doubles every backslash; a field code sign is written %%.
  string(REPLACE "\\" "\\\\" path "${path}")
  string(REPLACE "\"" "\\\"" path "${path}")
  string(REPLACE "`" "\\`" path "${path}")
  string(REPLACE "$" "\\$" path "${path}")
  string(REPLACE "\\" "\\\\" path "${path}")
  string(REPLACE "%" "%%" path "${path}")
  set(exec "\"${path}\"")
endif()
configure_file("${ENTRY_IN}" "${ENTRY_OUT}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${APPLICATIONS_DIR}" TYPE FILE FILES "${ENTRY_OUT}")
