# SPDX-License-Identifier: BSD-3-Clause
# gridquill_python_test(NAME <name> COMMAND <args...> [WORKING_DIRECTORY <dir>]
#                       [ENVIRONMENT <VAR=value>...] [FIXTURES_REQUIRED <f>...])
#
# Registers a test run by Debian's /usr/bin/python3, the interpreter that
# sees python3-vtk9, python3-numpy and python3-meshio (the python3 first on
# PATH may not). The test gets the built libraries (GRIDQUILL_LIBRARY and
# GRIDQUILL_HL_LIBRARY), the
# public header (GRIDQUILL_HEADER), the Python package and the interop
# readers on PYTHONPATH.
#
# In a build with AddressSanitizer or UndefinedBehaviorSanitizer the
# library needs the sanitizer runtimes loaded before anything else: they are
# preloaded into the interpreter, and leak detection is off for it, since
# the interpreter and VTK keep memory until exit on purpose.
# Each directory that registers such tests includes this file.


set(GRIDQUILL_PYTHON /usr/bin/python3 CACHE FILEPATH
    "Python with numpy, VTK and meshio, for the interop and binding tests")

set(_gq_flags "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS} ${CMAKE_SHARED_LINKER_FLAGS}")
set(_gq_preload "")
foreach(_gq_runtime asan ubsan)
  if(_gq_runtime STREQUAL "asan")
    set(_gq_pattern "-fsanitize=[^ ]*address")
  else()
    set(_gq_pattern "-fsanitize=[^ ]*undefined")
  endif()
  if(_gq_flags MATCHES "${_gq_pattern}")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${_gq_runtime}.so
                    OUTPUT_VARIABLE _gq_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(EXISTS "${_gq_path}")
      list(APPEND _gq_preload "${_gq_path}")
    endif()
  endif()
endforeach()
set(GRIDQUILL_PYTHON_SANITIZER_ENV "")
if(_gq_preload)
  list(JOIN _gq_preload ":" _gq_preload_text)
  set(GRIDQUILL_PYTHON_SANITIZER_ENV
      "LD_PRELOAD=${_gq_preload_text}"
      "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()

function(gridquill_python_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;WORKING_DIRECTORY"
                        "COMMAND;ENVIRONMENT;FIXTURES_REQUIRED")
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  add_test(NAME ${arg_NAME} COMMAND ${GRIDQUILL_PYTHON} ${arg_COMMAND}
           WORKING_DIRECTORY ${arg_WORKING_DIRECTORY})
  set(environment
      "GRIDQUILL_LIBRARY=$<TARGET_FILE:gridquill>"
      "$<$<TARGET_EXISTS:gridquill_hl>:GRIDQUILL_HL_LIBRARY=$<TARGET_FILE:gridquill_hl>>"
      "GRIDQUILL_HEADER=${PROJECT_SOURCE_DIR}/include/gridquill.h"
      "PYTHONPATH=${PROJECT_SOURCE_DIR}/bindings/python:${PROJECT_SOURCE_DIR}/tests/interop"
      "PYTHONDONTWRITEBYTECODE=1"
      ${GRIDQUILL_PYTHON_SANITIZER_ENV} ${arg_ENVIRONMENT})
  set_tests_properties(${arg_NAME} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 300)
  if(arg_FIXTURES_REQUIRED)
    set_tests_properties(${arg_NAME} PROPERTIES FIXTURES_REQUIRED "${arg_FIXTURES_REQUIRED}")
  endif()
endfunction()
