# The resources of the Windows programs, compiled by windres
# (CMAKE_RC_COMPILER). Included by Telvarindo.cmake; does nothing off Windows.
#
# telvarindo_windows_manifest(name): an executable carries the application
#   manifest (resources/windows/telvarindo.manifest.in: common controls 6,
#   per-monitor DPI awareness, the supported Windows versions, asInvoker).
#   telvarindo_system_target and telvarindo_platform_target call it for every
#   executable, so the test programs that make windows get the controls and
#   the keys the program gets (Ctrl+A in an edit is common controls 6's).
# telvarindo_windows_program(name): the installed program: the manifest, the
#   icon (resources/icons/telvarindo.ico, drawn by make_icons.py) and the
#   version resource, linked for the GUI subsystem so that a start from a
#   shortcut opens no console window.
if(NOT WIN32)
  function(telvarindo_windows_manifest name)
  endfunction()
  function(telvarindo_windows_program name)
  endfunction()
  return()
endif()

enable_language(RC)

# Version resources and manifests count in four numbers: 1.2 is 1.2.0.0.
set(version4 "")
foreach(part MAJOR MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    list(APPEND version4 0)
  else()
    list(APPEND version4 ${PROJECT_VERSION_${part}})
  endif()
endforeach()
list(JOIN version4 "." TELVARINDO_VERSION4)
list(JOIN version4 "," TELVARINDO_VERSION_COMMAS)

set(windows_sources ${PROJECT_SOURCE_DIR}/resources/windows)
set(windows_out ${CMAKE_BINARY_DIR}/resources/windows)
set(TELVARINDO_MANIFEST_FILE ${windows_out}/telvarindo.manifest)
set(TELVARINDO_ICON_FILE ${PROJECT_SOURCE_DIR}/resources/icons/telvarindo.ico)
configure_file(${windows_sources}/telvarindo.manifest.in ${TELVARINDO_MANIFEST_FILE} @ONLY)
configure_file(${windows_sources}/manifest.rc.in ${windows_out}/manifest.rc @ONLY)
configure_file(${windows_sources}/telvarindo.rc.in ${windows_out}/telvarindo.rc @ONLY)
# windres reads the files an .rc names itself, past the preprocessor: the
# build is told, so a changed manifest or icon relinks the programs.
set_source_files_properties(${windows_out}/manifest.rc PROPERTIES
  OBJECT_DEPENDS ${TELVARINDO_MANIFEST_FILE})
set_source_files_properties(${windows_out}/telvarindo.rc PROPERTIES
  OBJECT_DEPENDS ${TELVARINDO_ICON_FILE})
set(TELVARINDO_MANIFEST_RC ${windows_out}/manifest.rc CACHE INTERNAL "")
set(TELVARINDO_PROGRAM_RC ${windows_out}/telvarindo.rc CACHE INTERNAL "")

function(telvarindo_windows_manifest name)
  get_target_property(type ${name} TYPE)
  get_target_property(done ${name} TELVARINDO_HAS_MANIFEST)
  if(type STREQUAL "EXECUTABLE" AND NOT done)
    target_sources(${name} PRIVATE ${TELVARINDO_MANIFEST_RC})
    set_target_properties(${name} PROPERTIES TELVARINDO_HAS_MANIFEST ON)
  endif()
endfunction()

function(telvarindo_windows_program name)
  telvarindo_windows_manifest(${name})
  target_sources(${name} PRIVATE ${TELVARINDO_PROGRAM_RC})
  set_target_properties(${name} PROPERTIES WIN32_EXECUTABLE ON)
endfunction()
