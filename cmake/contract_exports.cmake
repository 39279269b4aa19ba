# The plug-ins' export tables come from their contract headers
# (camera_plugin/include/corvane_kt_plugin.h, filter_wheel_plugin/include/
# cv_filter_wheel.h), where each lists its exports once as
#
#   #define <LIST>(X)  X(<ordinal>, <name>) ...
#
# and names its library in a #define. From that list come the Windows
# module-definition file and the native build's version script, so that the
# native library exports what the DLL does.

# Reads the list macro LIST of HEADER into OUT as "ordinal name" pairs, and
# the string #define LIBRARY_MACRO into OUT_LIBRARY. Editing the header runs
# the configuration again.
function(cv_read_contract_exports HEADER LIST LIBRARY_MACRO OUT OUT_LIBRARY)
  file(READ "${HEADER}" text)
  string(REGEX MATCH "#define ${LIST}\\(X\\)([^\n]*\\\\\n)*[^\n]*" block "${text}")
  if(NOT block)
    message(FATAL_ERROR "${HEADER} has no list ${LIST}(X)")
  endif()
  string(REGEX MATCHALL "X\\([0-9]+, *[A-Za-z_][A-Za-z_0-9]*\\)" items "${block}")
  set(pairs)
  foreach(item IN LISTS items)
    string(REGEX REPLACE "X\\(([0-9]+), *([A-Za-z_0-9]+)\\)" "\\1 \\2" pair "${item}")
    list(APPEND pairs "${pair}")
  endforeach()
  if(NOT pairs)
    message(FATAL_ERROR "${LIST} in ${HEADER} lists no export")
  endif()
  if(NOT text MATCHES "#define ${LIBRARY_MACRO} \"([^\"]+)\"")
    message(FATAL_ERROR "${HEADER} does not #define ${LIBRARY_MACRO}")
  endif()
  set(${OUT_LIBRARY} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  set(${OUT} "${pairs}" PARENT_SCOPE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${HEADER}")
endfunction()

# Writes the module-definition file OUTPUT for the exports of HEADER's list.
# The entry point DllMain is stdcall with 12 bytes of arguments; its
# decorated name is given so that the undecorated one is exported.
function(cv_write_def_from_contract HEADER LIST LIBRARY_MACRO OUTPUT)
  cv_read_contract_exports("${HEADER}" ${LIST} ${LIBRARY_MACRO} pairs library)
  set(def "; Generated from ${HEADER} (${LIST}); edit the header, not this file.\n")
  string(APPEND def "LIBRARY \"${library}\"\nEXPORTS\n")
  foreach(pair IN LISTS pairs)
    string(REPLACE " " ";" pair "${pair}")
    list(GET pair 0 ordinal)
    list(GET pair 1 name)
    if(name STREQUAL "DllMain")
      string(APPEND def "  DllMain = DllMain@12 @${ordinal}\n")
    else()
      string(APPEND def "  ${name} @${ordinal}\n")
    endif()
  endforeach()
  cv_write_if_changed("${OUTPUT}" "${def}")
endfunction()

# Writes the native version script OUTPUT that exports the names of
# HEADER's list and nothing else (DllMain has no counterpart in a shared
# object).
function(cv_write_version_script_from_contract HEADER LIST LIBRARY_MACRO OUTPUT)
  cv_read_contract_exports("${HEADER}" ${LIST} ${LIBRARY_MACRO} pairs library)
  set(script "/* Generated from ${HEADER} (${LIST}): the exports of ${library}. */\n{\n  global:\n")
  foreach(pair IN LISTS pairs)
    string(REPLACE " " ";" pair "${pair}")
    list(GET pair 1 name)
    if(NOT name STREQUAL "DllMain")
      string(APPEND script "    ${name};\n")
    endif()
  endforeach()
  string(APPEND script "  local: *;\n};\n")
  cv_write_if_changed("${OUTPUT}" "${script}")
endfunction()

# Leaves an unchanged file alone, so that what depends on it is not rebuilt.
function(cv_write_if_changed FILE CONTENT)
  if(EXISTS "${FILE}")
    file(READ "${FILE}" old)
    if(old STREQUAL CONTENT)
      return()
    endif()
  endif()
  file(WRITE "${FILE}" "${CONTENT}")
endfunction()
