# Runs one replay script, with the world's invariants checked after every
# frame, and compares its output with the expected lines.
# With UPDATE=1 in the environment the expected file is rewritten instead.
execute_process(COMMAND ${REPLAY} --check ${SCRIPT}
  OUTPUT_VARIABLE actual ERROR_VARIABLE errors RESULT_VARIABLE result)
if(DEFINED ENV{UPDATE} AND "$ENV{UPDATE}" STREQUAL "1")
  file(WRITE ${EXPECTED} "${actual}")
  return()
endif()
if(NOT EXISTS ${EXPECTED})
  message(FATAL_ERROR "no expected output ${EXPECTED}; the replay printed:\n${actual}${errors}")
endif()
file(READ ${EXPECTED} expected)
if(NOT actual STREQUAL expected)
  string(RANDOM LENGTH 8 tag)
  set(actual_file ${SCRATCH}/replay-actual-${tag}.txt)
  file(WRITE ${actual_file} "${actual}")
  execute_process(COMMAND diff -u ${EXPECTED} ${actual_file} OUTPUT_VARIABLE difference)
  file(REMOVE ${actual_file})
  message(FATAL_ERROR "replay output differs from ${EXPECTED} (exit ${result}):\n${difference}${errors}")
endif()
