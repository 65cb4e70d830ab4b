# SPDX-License-Identifier: BSD-3-Clause
# gridquill_add_check_test(<name> FILES <file>... [STRICT] [FIXTURES <fixture>...])
#
# Adds a test that runs gridquill-check (the target gridquill::check) over
# the given .vtu and .pvd files: it fails when a file has an error, or with
# STRICT a warning too. FIXTURES names the fixtures (FIXTURES_SETUP of the
# tests that write the files) that must run first.
#
#   find_package(gridquill CONFIG REQUIRED COMPONENTS check)
#   add_test(NAME writes COMMAND my_solver out/flow.pvd)
#   set_tests_properties(writes PROPERTIES FIXTURES_SETUP flow_output)
#   gridquill_add_check_test(flow_output_reads FILES out/flow.pvd FIXTURES flow_output)
function(gridquill_add_check_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "STRICT" "" "FILES;FIXTURES")
  if(NOT TARGET gridquill::check)
    message(FATAL_ERROR "gridquill_add_check_test: there is no gridquill::check: ask for it with "
            "find_package(gridquill COMPONENTS check) (Debian: the package gridquill-tools)")
  endif()
  if(NOT arg_FILES)
    message(FATAL_ERROR "gridquill_add_check_test(${name}): no FILES given")
  endif()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "gridquill_add_check_test(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  set(strict "")
  if(arg_STRICT)
    set(strict --strict)
  endif()
  add_test(NAME ${name} COMMAND gridquill::check ${strict} ${arg_FILES})
  if(arg_FIXTURES)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${arg_FIXTURES}")
  endif()
endfunction()
