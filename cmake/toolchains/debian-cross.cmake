# SPDX-License-Identifier: BSD-3-Clause
# Shared part of the Linux cross toolchains: Debian's cross compilers
# (g++-<triplet>), whose libraries live in /usr/<triplet>, and qemu-user to
# run what they build, so that ctest runs the suite on the target.
#
# The including file sets gq_cross_triplet (s390x-linux-gnu, ...) and
# gq_cross_processor (the CMAKE_SYSTEM_PROCESSOR), and optionally
# gq_cross_qemu (the qemu-user program, default qemu-<processor>).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${gq_cross_processor})

set(CMAKE_C_COMPILER ${gq_cross_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${gq_cross_triplet}-g++)
# Only a Fortran compiler for the target counts: without one, the Fortran
# example is left out instead of being built by the host's gfortran.
find_program(GRIDQUILL_CROSS_Fortran_COMPILER ${gq_cross_triplet}-gfortran)
if(GRIDQUILL_CROSS_Fortran_COMPILER)
  set(CMAKE_Fortran_COMPILER ${GRIDQUILL_CROSS_Fortran_COMPILER})
endif()

# Debian's cross compilers find their own headers and libraries; CMake's
# searches are kept to the target's tree, so that no host library (the
# host's GoogleTest, say) is taken for the target's. Programs still come
# from the host.
set(gq_cross_root /usr/${gq_cross_triplet})
set(CMAKE_FIND_ROOT_PATH ${gq_cross_root})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT gq_cross_qemu)
  set(gq_cross_qemu qemu-${gq_cross_processor})
endif()
find_program(GRIDQUILL_CROSS_EMULATOR ${gq_cross_qemu})
if(GRIDQUILL_CROSS_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GRIDQUILL_CROSS_EMULATOR} -L ${gq_cross_root})
endif()
