# SPDX-License-Identifier: BSD-3-Clause
# The Fortran modules of bindings/fortran, compiled and installed for a
# Fortran project that uses an installed gridquill:
#   gridquill_fortran   a static library with the modules' own procedures
#                       (gq_cstring, gq_check, gridquill_f08, ...), linked
#                       to gridquill_hl and gridquill;
#                       gridquill::fortran in the CMake package, whose
#                       include path holds the compiled modules
#   <libdir>/gridquill/fortran/<compiler>-<major>/*.mod
#                       the compiled modules, which only the same compiler
#                       (and version) can read
#   include/gridquill/fortran/*.f90
#                       the module sources, for any other compiler or for
#                       flags that change default kinds (fortran-install.cmake
#                       installs the ways to compile them, and
#                       gridquill-fortran.pc)
# Without a Fortran compiler (Debian: gfortran) nothing of this is built.
# GRIDQUILL_FORTRAN_MODULE tells the rest of the build whether it was.
include(CheckLanguage)
include(GNUInstallDirs)
set(GRIDQUILL_FORTRAN_MODULE OFF)
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_Fortran_COMPILER)
  # A compiler found on the PATH would be the host's.
  message(STATUS "gridquill: cross compiling without a Fortran compiler for the target, "
                 "so no Fortran module is installed")
  return()
endif()
check_language(Fortran)
if(NOT CMAKE_Fortran_COMPILER)
  message(STATUS "gridquill: no Fortran compiler, so no Fortran module is installed")
  return()
endif()
enable_language(Fortran)
set(GRIDQUILL_FORTRAN_MODULE ON)

# The module sources, in the order they use each other.
set(GRIDQUILL_FORTRAN_SOURCES "")
foreach(source gridquill.f90 gridquill_hl.f90 gridquill_f08.f90)
  list(APPEND GRIDQUILL_FORTRAN_SOURCES ${PROJECT_SOURCE_DIR}/bindings/fortran/${source})
endforeach()

string(TOLOWER "${CMAKE_Fortran_COMPILER_ID}" gridquill_fortran_id)
string(REGEX MATCH "^[0-9]+" gridquill_fortran_major "${CMAKE_Fortran_COMPILER_VERSION}")
set(GRIDQUILL_INSTALL_FORTRAN_MODULEDIR
    ${CMAKE_INSTALL_LIBDIR}/gridquill/fortran/${gridquill_fortran_id}-${gridquill_fortran_major}
    CACHE STRING "Where the compiled Fortran modules are installed, relative to the prefix")
set(GRIDQUILL_INSTALL_FORTRAN_SOURCEDIR ${CMAKE_INSTALL_INCLUDEDIR}/gridquill/fortran
    CACHE STRING "Where the Fortran module sources are installed, relative to the prefix")

set(gridquill_fortran_build_moddir ${PROJECT_BINARY_DIR}/fortran-modules)
add_library(gridquill_fortran STATIC ${GRIDQUILL_FORTRAN_SOURCES})
add_library(gridquill::fortran ALIAS gridquill_fortran)
set_target_properties(gridquill_fortran PROPERTIES
  EXPORT_NAME fortran
  POSITION_INDEPENDENT_CODE ON
  Fortran_MODULE_DIRECTORY ${gridquill_fortran_build_moddir})
target_include_directories(gridquill_fortran PUBLIC
  $<BUILD_INTERFACE:${gridquill_fortran_build_moddir}>
  $<INSTALL_INTERFACE:${GRIDQUILL_INSTALL_FORTRAN_MODULEDIR}>)
# gridquill_f08 calls the high-level library too.
target_link_libraries(gridquill_fortran PUBLIC gridquill_hl gridquill
  PRIVATE $<BUILD_INTERFACE:gridquill_warnings>)

install(TARGETS gridquill_fortran EXPORT gridquill-fortran-targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
install(DIRECTORY ${gridquill_fortran_build_moddir}/
  DESTINATION ${GRIDQUILL_INSTALL_FORTRAN_MODULEDIR} COMPONENT Development
  FILES_MATCHING PATTERN "*.mod")
install(FILES ${GRIDQUILL_FORTRAN_SOURCES}
  DESTINATION ${GRIDQUILL_INSTALL_FORTRAN_SOURCEDIR} COMPONENT Development)
# The export itself goes with the CMake package (install.cmake).
