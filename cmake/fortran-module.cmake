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

# The MPI face (bindings/fortran/gridquill_mpi.f90, over mpi_f08), where the
# MPI companion is built and MPI has a Fortran 2008 module (Debian:
# libopenmpi-dev): a library of its own, gridquill::fortran_mpi, so that
# gridquill::fortran brings no MPI to a program that does not ask for it.
# Its module lies in a directory of its own too, installed beside the others
# with the MPI companion's files.
set(GRIDQUILL_FORTRAN_MPI_MODULE OFF)
if(TARGET gridquill_mpi)
  find_package(MPI COMPONENTS Fortran)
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
  # A build with sanitizers in the C and C++ flags (as CI has) gives the
  # module's objects the same options.
  string(REGEX MATCHALL "-f(no-)?sanitize[^ ]*" gridquill_fortran_mpi_sanitize
    "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}")
  if(gridquill_fortran_mpi_sanitize)
    list(REMOVE_DUPLICATES gridquill_fortran_mpi_sanitize)
    target_compile_options(gridquill_fortran_mpi PRIVATE ${gridquill_fortran_mpi_sanitize})
  endif()
  target_include_directories(gridquill_fortran_mpi PUBLIC
    $<BUILD_INTERFACE:${gridquill_fortran_mpi_moddir}>
    $<INSTALL_INTERFACE:${GRIDQUILL_INSTALL_FORTRAN_MODULEDIR}>)
  target_link_libraries(gridquill_fortran_mpi PUBLIC gridquill_fortran gridquill_mpi MPI::MPI_Fortran
    PRIVATE $<BUILD_INTERFACE:gridquill_warnings>)

  install(TARGETS gridquill_fortran_mpi EXPORT gridquill-fortran-mpi-targets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT MpiDevelopment)
  install(DIRECTORY ${gridquill_fortran_mpi_moddir}/
    DESTINATION ${GRIDQUILL_INSTALL_FORTRAN_MODULEDIR} COMPONENT MpiDevelopment
    FILES_MATCHING PATTERN "*.mod")
  install(FILES ${GRIDQUILL_FORTRAN_MPI_SOURCES}
    DESTINATION ${GRIDQUILL_INSTALL_FORTRAN_SOURCEDIR} COMPONENT MpiDevelopment)
endif()
