# cfitsio and libpng for the Windows cvhost.exe, cross-built once per build
# folder from Debian's source packages (cmake/mingw-libraries.sh), with the
# MinGW zlib Debian ships. Defines cv_cfitsio and cv_png.
set(CV_MINGW_LIBRARIES ${CMAKE_BINARY_DIR}/mingw-libraries)
execute_process(
  COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/mingw-libraries.sh ${CV_MINGW_LIBRARIES}
    ${CMAKE_TOOLCHAIN_FILE}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cfitsio and libpng for MinGW could not be built (see above)")
endif()
find_library(CV_MINGW_ZLIB NAMES libz.a REQUIRED)
add_library(cv_cfitsio STATIC IMPORTED)
set_target_properties(cv_cfitsio PROPERTIES
  IMPORTED_LOCATION ${CV_MINGW_LIBRARIES}/install/lib/libcfitsio.a
  INTERFACE_INCLUDE_DIRECTORIES ${CV_MINGW_LIBRARIES}/install/include
  INTERFACE_LINK_LIBRARIES ${CV_MINGW_ZLIB})
add_library(cv_png STATIC IMPORTED)
set_target_properties(cv_png PROPERTIES
  IMPORTED_LOCATION ${CV_MINGW_LIBRARIES}/install/lib/libpng16.a
  INTERFACE_INCLUDE_DIRECTORIES ${CV_MINGW_LIBRARIES}/install/include
  INTERFACE_LINK_LIBRARIES ${CV_MINGW_ZLIB})
