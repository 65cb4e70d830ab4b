# SPDX-License-Identifier: BSD-3-Clause
# 64-bit Windows: Debian's mingw-w64 in its POSIX-threads variant (the win32
# variant has no std::mutex or std::thread), run under wine.
#   cmake -S . -B build-windows --toolchain cmake/toolchains/x86_64-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(gq_mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${gq_mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${gq_mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${gq_mingw_triplet}-windres)
# Only the POSIX-threads variant of gfortran goes with the C++ runtime above.
find_program(GRIDQUILL_CROSS_Fortran_COMPILER ${gq_mingw_triplet}-gfortran-posix)
if(GRIDQUILL_CROSS_Fortran_COMPILER)
  set(CMAKE_Fortran_COMPILER ${GRIDQUILL_CROSS_Fortran_COMPILER})
endif()

# CMake's searches stay in the target's tree, so that no host library is
# taken for the target's; programs come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${gq_mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program built here, the tests and the test discovery at build time
# included, runs under wine in a prefix of the build tree (made on the first
# run, which takes some seconds), with wine's own diagnostics off and the
# build tree, where gridquill.dll is, on wine's search path for DLLs.
set(GRIDQUILL_WINE /usr/bin/wine CACHE FILEPATH "wine, which runs the Windows programs built here")
set(GRIDQUILL_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH
    "The wine prefix in which the Windows programs built here run")
if(EXISTS ${GRIDQUILL_WINE})
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env WINEPREFIX=${GRIDQUILL_WINEPREFIX} WINEDEBUG=-all
      WINEPATH=${CMAKE_BINARY_DIR} ${GRIDQUILL_WINE})
endif()
