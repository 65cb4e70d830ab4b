# SPDX-License-Identifier: BSD-3-Clause
# Compiles each module source for its syntax only (gfortran -fsyntax-only),
# with -std=<standard>, into a fresh scratch module directory, in the order
# given (a module's .mod must be there before the next source uses it), and
# fails naming the first source that does not keep to its standard.
#   COMPILER    the Fortran compiler
#   FLAGS       further options, separated by "|"
#   MODULES     <source>:<standard> pairs, separated by "|"
#   SOURCE_DIR  where the sources are
#   SCRATCH     the module directory, emptied first
string(REPLACE "|" ";" FLAGS "${FLAGS}")
string(REPLACE "|" ";" MODULES "${MODULES}")
if(NOT MODULES)
  message(FATAL_ERROR "no module sources given")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
foreach(module IN LISTS MODULES)
  string(REPLACE ":" ";" module "${module}")
  list(GET module 0 source)
  list(GET module 1 standard)
  execute_process(
    COMMAND ${COMPILER} -fsyntax-only -std=${standard} ${FLAGS} -J ${SCRATCH} -I ${SCRATCH}
      ${SOURCE_DIR}/${source}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${source} does not compile with -std=${standard}:\n${output}${errors}")
  endif()
  # The next source finds this module's .mod here, and nowhere else.
  string(REGEX REPLACE "\\.f90$" ".mod" mod "${source}")
  if(NOT EXISTS "${SCRATCH}/${mod}")
    message(FATAL_ERROR "${source} wrote no ${mod} into ${SCRATCH}")
  endif()
endforeach()
list(LENGTH MODULES count)
message(STATUS "${count} module sources keep to their standards")
