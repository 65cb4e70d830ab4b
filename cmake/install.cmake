# SPDX-License-Identifier: BSD-3-Clause
# Installation: `cmake --install <build> [--prefix <dir>]` puts into the prefix
#   include/gridquill.h
#   include/gridquill_rules.hpp  the mesh rules, header-only C++17
#   include/gridquill_hl.h       the high-level library's C interface
#   bin/gridquill-check          the file validator, where it is built (the
#                               component check: gridquill::check and
#                               gridquill_add_check_test())
#   bin/gridquill-paraview       starts ParaView with lib/gridquill/
#                                libgridquill_expat_no_deferral.so (Linux)
#   <libdir>/libgridquill.so.0.2.0 with its links libgridquill.so.0 (SONAME)
#            and libgridquill.so (for linking)
#   <libdir>/libgridquill_hl.so.0.1.0 with libgridquill_hl.so.0 (SONAME) and
#            libgridquill_hl.so: the high-level library, versioned on its own
#   <libdir>/cmake/gridquill/   a CMake package: find_package(gridquill CONFIG)
#                               gives the targets gridquill::gridquill and
#                               gridquill::hl
#   <libdir>/pkgconfig/gridquill.pc and gridquill-hl.pc
# and, where MPI is found, the MPI companion: libgridquill_mpi.so.0,
#   include/gridquill_mpi.h and gridquill_mpi.hpp, gridquill-mpi.pc and the
#   target gridquill::mpi (find_package(gridquill COMPONENTS mpi))
#   share/doc/<package>/LICENSE, once for each Debian package (the runtimes'
#   with the major version in the name)
# and, with a Fortran compiler, the Fortran modules (fortran-module.cmake):
#   <libdir>/libgridquill_fortran.a, the compiled modules and their sources,
#   and the target gridquill::fortran (find_package(gridquill COMPONENTS fortran)),
#   gridquill-fortran.pc, and the ways to compile the sources with other
#   compilers or flags (fortran-install.cmake)
# <libdir> is GNUInstallDirs' CMAKE_INSTALL_LIBDIR. Only the library, its
# headers and the validator are installed: no internal library, tests or
# examples.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(GRIDQUILL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/gridquill CACHE STRING
    "Where the CMake package of gridquill is installed, relative to the prefix")

install(TARGETS gridquill EXPORT gridquill-targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
# The high-level library has a SONAME of its own, so its runtime is a
# component (and a Debian package) of its own too.
install(TARGETS gridquill_hl EXPORT gridquill-targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT HlRuntime NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT HlRuntime)
install(FILES ${PROJECT_SOURCE_DIR}/include/gridquill.h ${PROJECT_SOURCE_DIR}/include/gridquill_hl.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
# Under the runtime package's own name, so that the runtimes of two major
# versions can be installed side by side.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libgridquill${PROJECT_VERSION_MAJOR}
  COMPONENT Runtime)
get_target_property(gridquill_hl_soversion gridquill_hl SOVERSION)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libgridquill-hl${gridquill_hl_soversion}
  COMPONENT HlRuntime)
# The mesh rules, header-only C++17, which gridquill-check applies to files.
install(FILES ${PROJECT_SOURCE_DIR}/include/gridquill_rules.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
# Every Debian package carries the licence under its own name, as Debian asks
# of each package (the development package can be installed without the runtime's
# documentation, the tools without either).
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libgridquill-dev COMPONENT Development)

if(TARGET gridquill-check)
  # A component of its own: the checker's expat and zlib stay out of the
  # runtime of every program that links the library.
  install(TARGETS gridquill-check EXPORT gridquill-check-targets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Tools)
  install(EXPORT gridquill-check-targets NAMESPACE gridquill:: FILE gridquill-check-targets.cmake
    DESTINATION ${GRIDQUILL_INSTALL_CMAKEDIR} COMPONENT Tools)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/gridquill-tools COMPONENT Tools)
endif()
# gridquill-paraview and the preload library it starts ParaView with (Linux).
if(TARGET gridquill_expat_no_deferral)
  install(TARGETS gridquill_expat_no_deferral
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/gridquill COMPONENT Tools)
  install(PROGRAMS ${PROJECT_BINARY_DIR}/tools/gridquill-paraview/install/gridquill-paraview
    DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Tools)
endif()
# Windows: gridquill.dll goes to bin/, libgridquill.dll.a (MinGW) and
# gridquill.lib (MSVC) to lib/.
if(WIN32 AND GRIDQUILL_MSVC_IMPORT_LIBRARY)
  install(FILES ${GRIDQUILL_MSVC_IMPORT_LIBRARY}
    DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
endif()

install(EXPORT gridquill-targets NAMESPACE gridquill:: FILE gridquill-targets.cmake
  DESTINATION ${GRIDQUILL_INSTALL_CMAKEDIR} COMPONENT Development)
if(TARGET gridquill_fortran)
  install(EXPORT gridquill-fortran-targets NAMESPACE gridquill::
    FILE gridquill-fortran-targets.cmake
    DESTINATION ${GRIDQUILL_INSTALL_CMAKEDIR} COMPONENT Development)
endif()
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/gridquill-config.cmake.in
  ${PROJECT_BINARY_DIR}/cmake/gridquill-config.cmake
  INSTALL_DESTINATION ${GRIDQUILL_INSTALL_CMAKEDIR})
# The major version is the SONAME's: a package of another major version
# is another ABI.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/gridquill-config-version.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cmake/gridquill-config.cmake
              ${PROJECT_BINARY_DIR}/cmake/gridquill-config-version.cmake
              ${CMAKE_CURRENT_LIST_DIR}/gridquill-check-test.cmake
  DESTINATION ${GRIDQUILL_INSTALL_CMAKEDIR} COMPONENT Development)

# pkg-config: paths relative to the .pc file, so that the installed tree
# works wherever it is put (--prefix at install time, DESTDIR, a copy). A
# build for /usr (the system's packages) writes absolute paths instead, as
# the system's own .pc files have them: pkg-config prints a path as the file
# spells it, and "-I/usr/lib/x86_64-linux-gnu/pkgconfig/../../../include"
# is no path a user wants to read.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(gridquill_pc_relocatable OFF)
else()
  set(gridquill_pc_relocatable ON)
endif()
option(GRIDQUILL_RELOCATABLE_PKGCONFIG "Paths in the .pc files relative to their place"
       ${gridquill_pc_relocatable})
set(gridquill_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(NOT GRIDQUILL_RELOCATABLE_PKGCONFIG OR IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR
   IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(gridquill_pc_prefix "${CMAKE_INSTALL_PREFIX}")
  set(gridquill_pc_libdir "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(gridquill_pc_includedir "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH gridquill_pc_up /prefix/${gridquill_pc_dir} /prefix)
  string(REGEX REPLACE "/$" "" gridquill_pc_up "${gridquill_pc_up}")
  set(gridquill_pc_prefix "\${pcfiledir}/${gridquill_pc_up}")
  set(gridquill_pc_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(gridquill_pc_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
if(GRIDQUILL_LIBRARY_TYPE STREQUAL "SHARED_LIBRARY")
  set(gridquill_pc_cflags "")
else()
  set(gridquill_pc_cflags " -DGRIDQUILL_STATIC")
endif()
# `pkg-config --static --libs` adds these for a static link from C.
set(gridquill_pc_libs_private "")
foreach(item IN LISTS GRIDQUILL_CXX_RUNTIME)
  if(item MATCHES "^-" OR IS_ABSOLUTE "${item}")
    string(APPEND gridquill_pc_libs_private " ${item}")
  else()
    string(APPEND gridquill_pc_libs_private " -l${item}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/gridquill.pc.in ${PROJECT_BINARY_DIR}/cmake/gridquill.pc @ONLY)
# The high-level library's module: its own version, the core's flags.
get_target_property(GRIDQUILL_HL_VERSION gridquill_hl VERSION)
configure_file(${CMAKE_CURRENT_LIST_DIR}/gridquill-hl.pc.in ${PROJECT_BINARY_DIR}/cmake/gridquill-hl.pc
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/cmake/gridquill.pc ${PROJECT_BINARY_DIR}/cmake/gridquill-hl.pc
  DESTINATION ${gridquill_pc_dir} COMPONENT Development)
if(TARGET gridquill_fortran)
  include(${CMAKE_CURRENT_LIST_DIR}/fortran-install.cmake)
endif()

# The companions find the libraries they depend on beside themselves where
# the prefix is not the system's: a program that calls only the MPI
# companion does not name the high-level library, and a library's
# dependencies are not looked for in the program's run path.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr" AND NOT WIN32 AND NOT APPLE)
  foreach(companion gridquill_hl gridquill_mpi)
    if(TARGET ${companion})
      set_target_properties(${companion} PROPERTIES INSTALL_RPATH "$ORIGIN")
    endif()
  endforeach()
endif()

# The MPI companion, where it is built: its own components (and Debian
# packages), since it brings MPI to whoever installs it, and its own export
# file, which asks for MPI in the package's configuration.
if(TARGET gridquill_mpi)
  install(TARGETS gridquill_mpi EXPORT gridquill-mpi-targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT MpiRuntime NAMELINK_COMPONENT MpiDevelopment
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT MpiDevelopment)
  install(FILES ${PROJECT_SOURCE_DIR}/include/gridquill_mpi.h ${PROJECT_SOURCE_DIR}/include/gridquill_mpi.hpp
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT MpiDevelopment)
  get_target_property(gridquill_mpi_soversion gridquill_mpi SOVERSION)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libgridquill-mpi${gridquill_mpi_soversion}
    COMPONENT MpiRuntime)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libgridquill-mpi-dev COMPONENT MpiDevelopment)
  install(EXPORT gridquill-mpi-targets NAMESPACE gridquill:: FILE gridquill-mpi-targets.cmake
    DESTINATION ${GRIDQUILL_INSTALL_CMAKEDIR} COMPONENT MpiDevelopment)
  get_target_property(GRIDQUILL_MPI_VERSION gridquill_mpi VERSION)
  include(${CMAKE_CURRENT_LIST_DIR}/mpi-pkg-config.cmake)
  gridquill_mpi_pc_requires("${GRIDQUILL_MPI_PKG_CONFIG}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/gridquill-mpi.pc.in
                 ${PROJECT_BINARY_DIR}/cmake/gridquill-mpi.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/cmake/gridquill-mpi.pc
    DESTINATION ${gridquill_pc_dir} COMPONENT MpiDevelopment)
endif()

# Debian packages (cpack -G DEB) of a build of gridquill on its own.
if(PROJECT_IS_TOP_LEVEL)
  include(${CMAKE_CURRENT_LIST_DIR}/packaging.cmake)
endif()
