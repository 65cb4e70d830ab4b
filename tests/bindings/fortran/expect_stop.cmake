# SPDX-License-Identifier: BSD-3-Clause
# Runs PROGRAM with the arguments ARGS (separated by "|") and passes when the program
# ends with status 1, as ERROR STOP 1 gives, and its error output holds
# EXPECTED. A sanitizer's report ends a program with another status.
# EMULATOR, also "|"-separated, runs a cross-built PROGRAM.
string(REPLACE "|" ";" ARGS "${ARGS}")
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGS}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status STREQUAL "1")
  message(FATAL_ERROR "${PROGRAM} ${ARGS} ended with ${status}, not 1:\n${output}${errors}")
endif()
string(FIND "${errors}" "${EXPECTED}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the error output lacks \"${EXPECTED}\":\n${errors}")
endif()
