# SPDX-License-Identifier: BSD-3-Clause
# gfortran 12 keeps the length of a deferred-length character result (a
# function returning character(len=:), allocatable) in a static variable of
# the calling code, which two threads calling it at once share: a text of
# one thread's length is then filled with another's. Compiles each module
# source, in the order given, with its tree dumped (-fdump-tree-original)
# into a fresh scratch directory, and fails naming each procedure of the
# modules that holds such a variable.
#   COMPILER    gfortran
#   FLAGS       further options, separated by "|" (include directories)
#   MODULES     <source>:<standard> pairs, separated by "|"
#   SOURCE_DIR  where the sources are
#   SCRATCH     the directory, emptied first
string(REPLACE "|" ";" FLAGS "${FLAGS}")
string(REPLACE "|" ";" MODULES "${MODULES}")
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
set(found "")
foreach(module IN LISTS MODULES)
  string(REPLACE ":" ";" module "${module}")
  list(GET module 0 source)
  list(GET module 1 standard)
  execute_process(
    COMMAND ${COMPILER} -c -std=${standard} ${FLAGS} -fdump-tree-original -J ${SCRATCH}
      -I ${SCRATCH} ${SOURCE_DIR}/${source}
    WORKING_DIRECTORY ${SCRATCH}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${source} does not compile:\n${output}${errors}")
  endif()
  file(GLOB dump "${SCRATCH}/${source}.*.original")
  if(NOT dump)
    message(FATAL_ERROR "gfortran wrote no tree of ${source} into ${SCRATCH}")
  endif()
  # The procedure of each such variable: the last line before it that
  # starts a function's definition.
  file(STRINGS "${dump}" lines)
  set(procedure "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[a-z_A-Z].* ([a-zA-Z_0-9]+) \\(")
      set(procedure "${CMAKE_MATCH_1}")
    elseif(line MATCHES "static integer\\(kind=[0-9]\\) slen")
      list(APPEND found "${source}: ${procedure}")
    endif()
  endforeach()
endforeach()
if(found)
  list(REMOVE_DUPLICATES found)
  list(JOIN found "\n  " found)
  message(FATAL_ERROR "the length of a deferred-length result is static in:\n  ${found}")
endif()
message(STATUS "no module procedure keeps a text's length in a static variable")
