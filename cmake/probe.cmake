# SPDX-License-Identifier: BSD-3-Clause
# gridquill_probe(<variable> <command>... [WORKING_DIRECTORY <dir>]
#                 [ENVIRONMENT <name>=<value>...])
#
# Runs a command (in <dir>, made empty first, and with the variables, where
# given), as an optional part of the build needs its tool to work.
# <variable> is empty when it ran, else one line that says that it failed and
# its first line of complaint (an "error" line where there is one), for the
# configure message that leaves the part out. A tool found on the PATH can
# be half installed (a compiler without the assemblies or modules it
# references, a runtime without its libraries): only running it tells.
include_guard(GLOBAL)
function(gridquill_probe variable program)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "WORKING_DIRECTORY" "ENVIRONMENT")
  set(where "")
  if(arg_WORKING_DIRECTORY)
    file(REMOVE_RECURSE "${arg_WORKING_DIRECTORY}")
    file(MAKE_DIRECTORY "${arg_WORKING_DIRECTORY}")
    set(where WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}")
  endif()
  set(environment "")
  if(arg_ENVIRONMENT)
    set(environment ${CMAKE_COMMAND} -E env ${arg_ENVIRONMENT})
  endif()
  get_filename_component(name "${program}" NAME)
  execute_process(COMMAND ${environment} ${program} ${arg_UNPARSED_ARGUMENTS} ${where} INPUT_FILE /dev/null
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 60)
  if(result EQUAL 0)
    set(${variable} "" PARENT_SCOPE)
    return()
  endif()
  string(REGEX MATCH "[^\n]*[Ee]rror[^\n]*" complaint "${output}")
  if(NOT complaint)
    string(REGEX MATCH "[^\n]+" complaint "${output}")
  endif()
  string(STRIP "${complaint}" complaint)
  set(why "${name} failed (${result})")
  if(complaint)
    string(APPEND why ": ${complaint}")
  endif()
  set(${variable} "${why}" PARENT_SCOPE)
endfunction()
