# SPDX-License-Identifier: BSD-3-Clause
# Labels by which each CI leg (scripts/ci/, .ci/run) picks the tests that can
# find something in its build; CONTRIBUTING.md ("CI legs") has the table.
#
# gridquill_nested_tests(JOBS <n> [SAME_IN_EVERY_BUILD] TESTS <test>...)
#
#   Tests that configure and build another project or a package (a guest
#   project, an installed consumer, pip's build, the NuGet package), or
#   compile programs with flags of their own (the headers' contracts). They get
#   the label "nested" and reserve <n> processors, and their builds run
#   <n> jobs: CMAKE_BUILD_PARALLEL_LEVEL in their environment, which
#   `cmake --build` and so pip's build of the library honour. A sanitizer
#   build leaves them out: the code they run is the one the plain build
#   already runs.
#
#   SAME_IN_EVERY_BUILD: the nested build takes its own build type and
#   library kind (and sanitizer flags where it takes none of this tree's),
#   so a static build of the enclosing tree builds exactly what a shared one
#   builds; label "same-in-every-build" as well.
function(gridquill_nested_tests)
  cmake_parse_arguments(PARSE_ARGV 0 arg "SAME_IN_EVERY_BUILD" "JOBS" "TESTS")
  if(NOT arg_JOBS MATCHES "^[1-9][0-9]*$" OR NOT arg_TESTS OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "gridquill_nested_tests(JOBS <n> [SAME_IN_EVERY_BUILD] TESTS <test>...)")
  endif()
  set(labels nested)
  if(arg_SAME_IN_EVERY_BUILD)
    list(APPEND labels same-in-every-build)
  endif()
  foreach(test IN LISTS arg_TESTS)
    if(NOT TEST ${test})
      message(FATAL_ERROR "gridquill_nested_tests: no test ${test}")
    endif()
    set_property(TEST ${test} APPEND PROPERTY LABELS ${labels})
    set_property(TEST ${test} PROPERTY PROCESSORS ${arg_JOBS})
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "CMAKE_BUILD_PARALLEL_LEVEL=${arg_JOBS}")
  endforeach()
endfunction()
