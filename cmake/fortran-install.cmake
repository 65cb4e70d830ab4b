# SPDX-License-Identifier: BSD-3-Clause
# What a Fortran project needs beside the compiled modules (fortran-module.cmake),
# installed with them:
#   <libdir>/cmake/gridquill/gridquill-fortran-compiler.cmake
#       the compiler ID and major version the modules were built with, which
#       the component fortran of the CMake package checks
#   <libdir>/cmake/gridquill/gridquill-fortran-modules.cmake
#       gridquill_add_fortran_modules(): the installed sources compiled by the
#       host's project with its own compiler and flags
#   <libdir>/pkgconfig/gridquill-fortran.pc
#       fmoddir (the compiled modules), fsourcedir, and the library in Libs
#   share/gridquill/gridquill-fortran.mk
#       the installed sources compiled by a Makefile project
# and, with the MPI face (gridquill::fortran_mpi), in the MPI companion's
# components:
#   <libdir>/cmake/gridquill/gridquill-fortran-mpi-targets.cmake
#   <libdir>/pkgconfig/gridquill-fortran-mpi.pc
#       the same fmoddir, and libgridquill_fortran_mpi with gridquill-mpi
# Included by install.cmake, after the .pc files' prefix is known.
set(gridquill_fortran_compiler "${CMAKE_Fortran_COMPILER_ID} ${gridquill_fortran_major}")
file(WRITE ${PROJECT_BINARY_DIR}/cmake/gridquill-fortran-compiler.cmake
  "# SPDX-License-Identifier: BSD-3-Clause\n"
  "# The Fortran compiler that compiled the installed modules: a .mod file is\n"
  "# read only by the compiler (and major version) that wrote it.\n"
  "set(gridquill_fortran_compiler_id \"${CMAKE_Fortran_COMPILER_ID}\")\n"
  "set(gridquill_fortran_compiler_major \"${gridquill_fortran_major}\")\n")

# An installed path, relative to the prefix unless given absolute.
function(gridquill_full_install_path out path)
  if(IS_ABSOLUTE "${path}")
    set(${out} "${path}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${path}" PARENT_SCOPE)
  endif()
endfunction()
gridquill_full_install_path(gridquill_full_cmakedir "${GRIDQUILL_INSTALL_CMAKEDIR}")
gridquill_full_install_path(gridquill_full_fsourcedir "${GRIDQUILL_INSTALL_FORTRAN_SOURCEDIR}")
gridquill_full_install_path(gridquill_full_fmoddir "${GRIDQUILL_INSTALL_FORTRAN_MODULEDIR}")
set(gridquill_full_mkdir "${CMAKE_INSTALL_FULL_DATADIR}/gridquill")
# The package finds the sources from where it lies, as its targets do.
file(RELATIVE_PATH gridquill_cmake_to_fsourcedir "${gridquill_full_cmakedir}" "${gridquill_full_fsourcedir}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/gridquill-fortran-modules.cmake.in
  ${PROJECT_BINARY_DIR}/cmake/gridquill-fortran-modules.cmake @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/cmake/gridquill-fortran-compiler.cmake
              ${PROJECT_BINARY_DIR}/cmake/gridquill-fortran-modules.cmake
  DESTINATION ${GRIDQUILL_INSTALL_CMAKEDIR} COMPONENT Development)

# The .pc file and the Makefile fragment spell their paths as gridquill.pc
# does: relative to where they lie, or absolute for a build for /usr.
if(gridquill_pc_prefix MATCHES "pcfiledir")
  file(RELATIVE_PATH gridquill_rel "${CMAKE_INSTALL_PREFIX}" "${gridquill_full_fmoddir}")
  set(gridquill_pc_fmoddir "\${prefix}/${gridquill_rel}")
  file(RELATIVE_PATH gridquill_rel "${CMAKE_INSTALL_PREFIX}" "${gridquill_full_fsourcedir}")
  set(gridquill_pc_fsourcedir "\${prefix}/${gridquill_rel}")
  file(RELATIVE_PATH gridquill_rel "${gridquill_full_mkdir}" "${gridquill_full_fsourcedir}")
  set(gridquill_mk_fsourcedir "$(gridquill_fortran_here)${gridquill_rel}")
  file(RELATIVE_PATH gridquill_rel "${gridquill_full_mkdir}" "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(gridquill_mk_libdir "$(gridquill_fortran_here)${gridquill_rel}")
  set(gridquill_mk_example "<prefix>/${CMAKE_INSTALL_DATADIR}/gridquill/gridquill-fortran.mk")
else()
  set(gridquill_pc_fmoddir "${gridquill_full_fmoddir}")
  set(gridquill_pc_fsourcedir "${gridquill_full_fsourcedir}")
  set(gridquill_mk_fsourcedir "${gridquill_full_fsourcedir}")
  set(gridquill_mk_libdir "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(gridquill_mk_example "${gridquill_full_mkdir}/gridquill-fortran.mk")
endif()
# A static gridquill needs the C++ runtime in the Fortran program's link.
set(gridquill_mk_libs_static "")
if(NOT GRIDQUILL_LIBRARY_TYPE STREQUAL "SHARED_LIBRARY")
  set(gridquill_mk_libs_static "${gridquill_pc_libs_private}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/gridquill-fortran.pc.in
  ${PROJECT_BINARY_DIR}/cmake/gridquill-fortran.pc @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/gridquill-fortran.mk.in
  ${PROJECT_BINARY_DIR}/cmake/gridquill-fortran.mk @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/cmake/gridquill-fortran.pc
  DESTINATION ${gridquill_pc_dir} COMPONENT Development)
install(FILES ${PROJECT_BINARY_DIR}/cmake/gridquill-fortran.mk
  DESTINATION ${CMAKE_INSTALL_DATADIR}/gridquill COMPONENT Development)

# The MPI face's targets (fortran-module.cmake), with the MPI companion's
# files: its export names gridquill::fortran, gridquill::mpi and MPI's
# Fortran target, so it is read after those.
if(TARGET gridquill_fortran_mpi)
  install(EXPORT gridquill-fortran-mpi-targets NAMESPACE gridquill::
    FILE gridquill-fortran-mpi-targets.cmake
    DESTINATION ${GRIDQUILL_INSTALL_CMAKEDIR} COMPONENT MpiDevelopment)
  # Its own .pc, as gridquill-mpi.pc is apart from gridquill-hl.pc: it comes
  # with the MPI companion's package and names MPI.
  get_target_property(GRIDQUILL_MPI_VERSION gridquill_mpi VERSION)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/gridquill-fortran-mpi.pc.in
    ${PROJECT_BINARY_DIR}/cmake/gridquill-fortran-mpi.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/cmake/gridquill-fortran-mpi.pc
    DESTINATION ${gridquill_pc_dir} COMPONENT MpiDevelopment)
endif()
