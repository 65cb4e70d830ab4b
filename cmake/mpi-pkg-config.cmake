# SPDX-License-Identifier: BSD-3-Clause
# gridquill_mpi_pkg_config(<include directories> <variable>)
#   Sets <variable> to the pkg-config module of the C interface of the MPI
#   whose mpi.h lies in the include directories: each implementation names
#   its own (Open MPI ompi-c, MPICH mpich); empty for another, for which
#   gridquill-mpi.pc requires none and a program compiles with the MPI
#   compiler wrapper. Needs C enabled.
include(CheckSymbolExists)
include(CMakePushCheckState)

function(gridquill_mpi_pkg_config includes variable)
  # The checks are cached under names of their own for each set of
  # directories, so that another MPI is looked at anew.
  string(MD5 key "${includes}")
  cmake_push_check_state(RESET)
  set(CMAKE_REQUIRED_INCLUDES ${includes})
  set(CMAKE_REQUIRED_QUIET ON)
  check_symbol_exists(OPEN_MPI mpi.h GRIDQUILL_MPI_OPEN_MPI_${key})
  check_symbol_exists(MPICH_VERSION mpi.h GRIDQUILL_MPI_MPICH_${key})
  cmake_pop_check_state()
  set(module "")
  if(GRIDQUILL_MPI_OPEN_MPI_${key})
    set(module ompi-c)
  elseif(GRIDQUILL_MPI_MPICH_${key})
    set(module mpich)
  endif()
  set(${variable} "${module}" PARENT_SCOPE)
endfunction()

# gridquill_mpi_pc_requires(<module>)
#   The variables of gridquill-mpi.pc.in for that module (or none):
#   gridquill_mpi_pc_requires and gridquill_mpi_pc_name.
macro(gridquill_mpi_pc_requires module)
  if("${module}" STREQUAL "")
    set(gridquill_mpi_pc_requires "")
    set(gridquill_mpi_pc_name "an MPI without a module of its own: compile with its wrapper")
  else()
    set(gridquill_mpi_pc_requires ", ${module}")
    set(gridquill_mpi_pc_name ${module})
  endif()
endmacro()
