# SPDX-License-Identifier: BSD-3-Clause
# MPI for C, found once for the MPI companion and the MPI examples:
# GRIDQUILL_MPI_FOUND tells whether MPI::MPI_C is there. Nothing is looked
# for when cross compiling (the tests would start the ranks with the host's
# mpiexec) or in a guest build that did not ask for it.
set(GRIDQUILL_MPI_FOUND OFF)
if(CMAKE_CROSSCOMPILING)
  message(STATUS "gridquill: cross compiling, so the MPI companion and example are left out")
  return()
endif()
# A wrapper without its headers (Debian's openmpi-bin and libopenmpi3, which
# VTK brings, without libopenmpi-dev) makes FindMPI fail the whole configure
# on an include directory that does not exist, so the wrapper is tried first.
find_program(GRIDQUILL_MPICC NAMES mpicc)
if(GRIDQUILL_MPICC AND NOT MPI_C_COMPILER)
  set(probe ${PROJECT_BINARY_DIR}/mpi_probe.c)
  file(WRITE ${probe} "#include <mpi.h>\nint main(void) { return 0; }\n")
  execute_process(COMMAND ${GRIDQUILL_MPICC} -E ${probe}
    RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(NOT probe_result EQUAL 0)
    message(STATUS "${GRIDQUILL_MPICC} cannot include mpi.h (Debian: libopenmpi-dev): "
                   "the MPI companion, the MPI example and their tests are skipped")
    return()
  endif()
endif()
find_package(MPI QUIET COMPONENTS C)
if(NOT MPI_C_FOUND)
  message(STATUS "No MPI for C: the MPI companion, the MPI example and their tests are skipped")
  return()
endif()
set(GRIDQUILL_MPI_FOUND ON)

# The pkg-config module of this MPI, for gridquill-mpi.pc.
include(${CMAKE_CURRENT_LIST_DIR}/mpi-pkg-config.cmake)
gridquill_mpi_pkg_config("${MPI_C_INCLUDE_DIRS}" GRIDQUILL_MPI_PKG_CONFIG)
