# SPDX-License-Identifier: BSD-3-Clause
# Installation: `cmake --install <build> [--prefix <dir>]` puts into the prefix
#   include/gridquill.h
#   include/gridquill_rules.hpp  the mesh rules, header-only C++17
#   bin/gridquill-check          the file validator, where it is built
#   bin/gridquill-paraview       starts ParaView with lib/gridquill/
#                                libgridquill_expat_no_deferral.so (Linux)
#   <libdir>/libgridquill.so.0.2.0 with its links libgridquill.so.0 (SONAME)
#            and libgridquill.so (for linking)
#   <libdir>/cmake/gridquill/   a CMake package: find_package(gridquill CONFIG)
#                               gives the target gridquill::gridquill
#   <libdir>/pkgconfig/gridquill.pc
#   share/doc/gridquill/LICENSE
# and, with a Fortran compiler, the Fortran modules (fortran-module.cmake):
#   <libdir>/libgridquill_fortran.a, the compiled modules and their sources,
#   and the target gridquill::fortran (find_package(gridquill COMPONENTS fortran))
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
install(FILES ${PROJECT_SOURCE_DIR}/include/gridquill.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)
# The mesh rules, header-only C++17, which gridquill-check applies to files.
install(FILES ${PROJECT_SOURCE_DIR}/include/gridquill_rules.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)

if(TARGET gridquill-check)
  install(TARGETS gridquill-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
endif()
# gridquill-paraview and the preload library it starts ParaView with (Linux).
if(TARGET gridquill_expat_no_deferral)
  install(TARGETS gridquill_expat_no_deferral
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/gridquill COMPONENT Runtime)
  install(PROGRAMS ${PROJECT_BINARY_DIR}/tools/gridquill-paraview/install/gridquill-paraview
    DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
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
  DESTINATION ${GRIDQUILL_INSTALL_CMAKEDIR} COMPONENT Development)

# pkg-config: paths relative to the .pc file, so that the installed tree
# works wherever it is put (--prefix at install time, DESTDIR, a copy).
set(gridquill_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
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
install(FILES ${PROJECT_BINARY_DIR}/cmake/gridquill.pc
  DESTINATION ${gridquill_pc_dir} COMPONENT Development)

# Debian packages (cpack -G DEB) of a build of gridquill on its own.
if(PROJECT_IS_TOP_LEVEL)
  include(${CMAKE_CURRENT_LIST_DIR}/packaging.cmake)
endif()
