# SPDX-License-Identifier: BSD-3-Clause
# Debian packages with CPack, from a build configured for /usr:
#   cmake -S . -B build-deb -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-deb && (cd build-deb && cpack -G DEB)
# makes
#   libgridquill0     the shared library with its SONAME link, and the licence
#                     (the install component Runtime): nothing that two major
#                     versions would both hold, and no dependency
#   libgridquill-hl0  the high-level library with its SONAME link (HlRuntime)
#   gridquill-tools   gridquill-check (the component Tools), with expat and zlib
#   libgridquill-dev  the header, the link for linking, the CMake package,
#                     gridquill.pc, the Fortran module sources, the compiled
#                     modules and their library (the component Development)
# and, where the MPI companion is built,
#   libgridquill-mpi0    the MPI companion's shared library (MpiRuntime)
#   libgridquill-mpi-dev its headers, CMake component and gridquill-mpi.pc,
#                     and the Fortran MPI module: its source, compiled module,
#                     library, CMake targets and gridquill-fortran-mpi.pc
#                     (MpiDevelopment)
# dpkg-shlibdeps (Debian: dpkg-dev) works out what the runtime depends on.
set(CPACK_PACKAGE_NAME gridquill)
set(CPACK_PACKAGE_VENDOR "The gridquill developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_COMPONENTS_ALL Runtime HlRuntime Development)
if(TARGET gridquill-check)
  list(APPEND CPACK_COMPONENTS_ALL Tools)
endif()
if(TARGET gridquill_mpi)
  list(APPEND CPACK_COMPONENTS_ALL MpiRuntime MpiDevelopment)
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

get_target_property(gridquill_hl_soversion gridquill_hl SOVERSION)
set(CPACK_DEBIAN_HLRUNTIME_PACKAGE_NAME libgridquill-hl${gridquill_hl_soversion})
set(CPACK_DEBIAN_HLRUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_HLRUNTIME_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds the core in the build tree, not yet installed; the
# dependency on its package is named here.
get_target_property(gridquill_hl_binary_dir gridquill_hl BINARY_DIR)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR} ${gridquill_hl_binary_dir})
set(CPACK_DEBIAN_HLRUNTIME_PACKAGE_DEPENDS
    "libgridquill${PROJECT_VERSION_MAJOR} (>= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_HLRUNTIME_DESCRIPTION "\
gridquill writes the meshes and results of a simulation as VTK XML files
(.vtu unstructured grids, .pvd collections) through a plain C interface.
This package holds its high-level library: mesh views and checks, one-call
writes and time series over the core library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libgridquill-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "libgridquill${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}), \
libgridquill-hl${gridquill_hl_soversion} (= ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})")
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
ParaView read a .vtu or .pvd file as meant, and gridquill-paraview, which
starts ParaView so that it reads appended files with Debian 12's expat.")

if(TARGET gridquill_mpi)
  get_target_property(gridquill_mpi_soversion gridquill_mpi SOVERSION)
  set(CPACK_DEBIAN_MPIRUNTIME_PACKAGE_NAME libgridquill-mpi${gridquill_mpi_soversion})
  set(CPACK_DEBIAN_MPIRUNTIME_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_MPIRUNTIME_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_MPIRUNTIME_PACKAGE_DEPENDS
      "libgridquill-hl${gridquill_hl_soversion} (>= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_MPIRUNTIME_DESCRIPTION "\
gridquill writes the meshes and results of a simulation as VTK XML files
(.vtu unstructured grids, .pvd collections) through a plain C interface.
This package holds its MPI companion: one file per time step from many
ranks, through MPI-IO.")
  set(CPACK_DEBIAN_MPIDEVELOPMENT_PACKAGE_NAME libgridquill-mpi-dev)
  set(CPACK_DEBIAN_MPIDEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_MPIDEVELOPMENT_PACKAGE_DEPENDS
      "libgridquill-mpi${gridquill_mpi_soversion} (= ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}), \
libgridquill-dev (= ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}), libopenmpi-dev")
  set(CPACK_DEBIAN_MPIDEVELOPMENT_DESCRIPTION "\
gridquill writes the meshes and results of a simulation as VTK XML files
(.vtu unstructured grids, .pvd collections) through a plain C interface.
This package holds the MPI companion's headers, its CMake component
(gridquill::mpi, and gridquill::fortran_mpi with the component fortran),
its pkg-config files and the Fortran MPI module (gridquill_mpi).")
endif()

include(CPack)
