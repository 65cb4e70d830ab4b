# SPDX-License-Identifier: BSD-3-Clause
# Debian packages with CPack, from a build configured for /usr:
#   cmake -S . -B build-deb -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-deb && (cd build-deb && cpack -G DEB)
# makes
#   libgridquill0     the shared library with its SONAME link, and the licence
#                     (the install component Runtime): nothing that two major
#                     versions would both hold, and no dependency
#   gridquill-tools   gridquill-check (the component Tools), with expat and zlib
#   libgridquill-dev  the header, the link for linking, the CMake package,
#                     gridquill.pc, the Fortran module sources, the compiled
#                     modules and their library (the component Development)
# dpkg-shlibdeps (Debian: dpkg-dev) works out what the runtime depends on.
set(CPACK_PACKAGE_NAME gridquill)
set(CPACK_PACKAGE_VENDOR "The gridquill developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_COMPONENTS_ALL Runtime Development)
if(TARGET gridquill-check)
  list(APPEND CPACK_COMPONENTS_ALL Tools)
endif()

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The gridquill developers")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libgridquill${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "\
gridquill writes the meshes and results of a simulation as VTK XML files
(.vtu unstructured grids, .pvd collections) through a plain C interface.
This package holds the shared library.")
# The shlibs file lets packages built against the library depend on it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libgridquill-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "libgridquill${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "\
gridquill writes the meshes and results of a simulation as VTK XML files
(.vtu unstructured grids, .pvd collections) through a plain C interface.
This package holds the header, the CMake package (gridquill::gridquill,
gridquill::fortran), the pkg-config file and the Fortran modules.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME gridquill-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "\
gridquill writes the meshes and results of a simulation as VTK XML files
(.vtu unstructured grids, .pvd collections) through a plain C interface.
This package holds gridquill-check, which tells whether VTK's readers and
ParaView read a .vtu or .pvd file as meant.")

include(CPack)
