# SPDX-License-Identifier: BSD-3-Clause
# The Fortran modules of bindings/fortran, compiled once per build: the
# examples and the binding's tests link them as a Fortran project that uses
# an installed gridquill does.
#   gridquill_fortran   a static library with the modules' own procedures
#                       (gq_cstring, gq_check, gridquill_f08, ...), linked
#                       to gridquill_hl and gridquill;
#                       gridquill::fortran in the build tree and in the
#                       CMake package, whose include path holds the
#                       compiled modules
# With GRIDQUILL_INSTALL, installed with
#   <libdir>/gridquill/fortran/<compiler>-<major>/*.mod
#                       the compiled modules, which only the same compiler
#                       (and version) can read
#   include/gridquill/fortran/*.f90
#                       the module sources, for any other compiler or for
#                       flags that change default kinds (fortran-install.cmake
#                       installs the ways to compile them, and
#                       gridquill-fortran.pc)
# Without a Fortran compiler (Debian: gfortran) nothing of this is built. A
# guest that builds neither tests, examples nor install rules does not look
# for one: the compiler would land in its parent's cache.
# GRIDQUILL_FORTRAN_MODULE tells the rest of the build whether it was built;
# gridquill_fortran_program() makes the tree's own programs over it.
include(CheckLanguage)
include(GNUInstallDirs)
set(GRIDQUILL_FORTRAN_MODULE OFF)
if(NOT (PROJECT_IS_TOP_LEVEL OR GRIDQUILL_INSTALL OR GRIDQUILL_BUILD_TESTS
        OR GRIDQUILL_BUILD_EXAMPLES))
  return()
endif()
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_Fortran_COMPILER)
  # A compiler found on the PATH would be the host's.
  message(STATUS "gridquill: cross compiling without a Fortran compiler for the target, "
                 "so no Fortran module, example or test is built")
  return()
endif()
check_language(Fortran)
if(NOT CMAKE_Fortran_COMPILER)
  # check_language finds no compiler too where the one there cannot build a
  # program (a half-installed gfortran, an FC that does not work).
  set(gridquill_fortran_tried "$ENV{FC}")
  if(NOT gridquill_fortran_tried)
    find_program(gridquill_fortran_tried NAMES gfortran f95 ifx flang-new flang NO_CACHE)
  endif()
  if(gridquill_fortran_tried)
    message(STATUS "gridquill: the Fortran compiler ${gridquill_fortran_tried} cannot build a "
                   "program, so no Fortran module, example or test is built")
  else()
    message(STATUS "gridquill: no Fortran compiler (Debian: gfortran), so no Fortran module, "
                   "example or test is built")
  endif()
  return()
endif()
enable_language(Fortran)
set(GRIDQUILL_FORTRAN_MODULE ON)

# The module sources, in the order they use each other, and the standard
# each keeps to (gfortran checks it): the bind(c) interfaces compile with
# any Fortran 2003 compiler.
set(GRIDQUILL_FORTRAN_SOURCES "")
foreach(gridquill_source gridquill.f90:f2003 gridquill_hl.f90:f2003 gridquill_f08.f90:f2008)
  string(REPLACE ":" ";" gridquill_source "${gridquill_source}")
  list(GET gridquill_source 1 gridquill_standard)
  list(GET gridquill_source 0 gridquill_source)
  set(gridquill_source ${PROJECT_SOURCE_DIR}/bindings/fortran/${gridquill_source})
  list(APPEND GRIDQUILL_FORTRAN_SOURCES ${gridquill_source})
  if(CMAKE_Fortran_COMPILER_ID STREQUAL "GNU")
    set_source_files_properties(${gridquill_source} PROPERTIES
      COMPILE_OPTIONS -std=${gridquill_standard})
  endif()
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

# A build with sanitizers in CMAKE_C_FLAGS / CMAKE_CXX_FLAGS (as CI has)
# makes libraries that need the sanitizer runtime first in the program: the
# modules and the Fortran programs of this tree that link them get the same
# options. An installed target carries none of them.
string(REGEX MATCHALL "-f(no-)?sanitize[^ ]*" GRIDQUILL_FORTRAN_SANITIZE_OPTIONS
  "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}")
list(REMOVE_DUPLICATES GRIDQUILL_FORTRAN_SANITIZE_OPTIONS)
if(GRIDQUILL_FORTRAN_SANITIZE_OPTIONS)
  target_compile_options(gridquill_fortran PUBLIC
    "$<BUILD_INTERFACE:$<$<COMPILE_LANGUAGE:Fortran>:${GRIDQUILL_FORTRAN_SANITIZE_OPTIONS}>>")
  target_link_options(gridquill_fortran INTERFACE
    "$<BUILD_INTERFACE:${GRIDQUILL_FORTRAN_SANITIZE_OPTIONS}>")
endif()

# gridquill_fortran_program(<name> <source>)
#   An example or test program of this tree over gridquill::fortran,
#   kept to Fortran 2008 (the standard of gridquill_f08) and built with
#   gridquill's warnings.
function(gridquill_fortran_program name source)
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE "$<$<COMPILE_LANG_AND_ID:Fortran,GNU>:-std=f2008>")
  target_link_libraries(${name} PRIVATE gridquill::fortran gridquill_warnings)
endfunction()

# The MPI face (bindings/fortran/gridquill_mpi.f90, over mpi_f08), where the
# MPI companion is built and MPI has a Fortran 2008 module (Debian:
# libopenmpi-dev): a library of its own, gridquill::fortran_mpi, so that
# gridquill::fortran brings no MPI to a program that does not ask for it.
# Its module lies in a directory of its own too, installed beside the others
# with the MPI companion's files.
set(GRIDQUILL_FORTRAN_MPI_MODULE OFF)
if(TARGET gridquill_mpi)
  # Quiet: the one line below says what is missing.
  find_package(MPI QUIET COMPONENTS Fortran)
endif()
if(TARGET gridquill_mpi AND NOT (MPI_Fortran_FOUND AND MPI_Fortran_HAVE_F08_MODULE))
  message(STATUS "gridquill: MPI has no Fortran 2008 module mpi_f08 for ${CMAKE_Fortran_COMPILER} "
                 "(Debian: libopenmpi-dev), so the Fortran MPI module is not built")
endif()
if(TARGET gridquill_mpi AND MPI_Fortran_FOUND AND MPI_Fortran_HAVE_F08_MODULE)
  set(GRIDQUILL_FORTRAN_MPI_MODULE ON)
  set(GRIDQUILL_FORTRAN_MPI_SOURCES ${PROJECT_SOURCE_DIR}/bindings/fortran/gridquill_mpi.f90)
  set(gridquill_fortran_mpi_moddir ${PROJECT_BINARY_DIR}/fortran-modules-mpi)
  add_library(gridquill_fortran_mpi STATIC ${GRIDQUILL_FORTRAN_MPI_SOURCES})
  add_library(gridquill::fortran_mpi ALIAS gridquill_fortran_mpi)
  set_target_properties(gridquill_fortran_mpi PROPERTIES
    EXPORT_NAME fortran_mpi
    POSITION_INDEPENDENT_CODE ON
    Fortran_MODULE_DIRECTORY ${gridquill_fortran_mpi_moddir})
  if(CMAKE_Fortran_COMPILER_ID STREQUAL "GNU")
    target_compile_options(gridquill_fortran_mpi PRIVATE -std=f2008)
  endif()
  # The sanitizer options of a sanitized build come through gridquill_fortran,
  # which passes them on to what links it in this tree.
  target_include_directories(gridquill_fortran_mpi PUBLIC
    $<BUILD_INTERFACE:${gridquill_fortran_mpi_moddir}>
    $<INSTALL_INTERFACE:${GRIDQUILL_INSTALL_FORTRAN_MODULEDIR}>)
  target_link_libraries(gridquill_fortran_mpi PUBLIC gridquill_fortran gridquill_mpi MPI::MPI_Fortran
    PRIVATE $<BUILD_INTERFACE:gridquill_warnings>)

endif()

if(NOT GRIDQUILL_INSTALL)
  return()
endif()
install(TARGETS gridquill_fortran EXPORT gridquill-fortran-targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
install(DIRECTORY ${gridquill_fortran_build_moddir}/
  DESTINATION ${GRIDQUILL_INSTALL_FORTRAN_MODULEDIR} COMPONENT Development
  FILES_MATCHING PATTERN "*.mod")
install(FILES ${GRIDQUILL_FORTRAN_SOURCES}
  DESTINATION ${GRIDQUILL_INSTALL_FORTRAN_SOURCEDIR} COMPONENT Development)
# The export itself goes with the CMake package (install.cmake).

if(GRIDQUILL_FORTRAN_MPI_MODULE)
  install(TARGETS gridquill_fortran_mpi EXPORT gridquill-fortran-mpi-targets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT MpiDevelopment)
  install(DIRECTORY ${gridquill_fortran_mpi_moddir}/
    DESTINATION ${GRIDQUILL_INSTALL_FORTRAN_MODULEDIR} COMPONENT MpiDevelopment
    FILES_MATCHING PATTERN "*.mod")
  install(FILES ${GRIDQUILL_FORTRAN_MPI_SOURCES}
    DESTINATION ${GRIDQUILL_INSTALL_FORTRAN_SOURCEDIR} COMPONENT MpiDevelopment)
endif()
