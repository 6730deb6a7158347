# Runs a test program (the cases FILTER selects) with a temporary folder of its own and fails
# when the program fails or leaves anything in that folder once it has exited.
# Usage: cmake -DPROGRAM=<file> -DFILTER=<gtest filter> -DWORK=<folder> -P leavesnothingbehind.cmake
string(RANDOM LENGTH 8 suffix)
set(tmp "${WORK}/tmp-${suffix}")
file(REMOVE_RECURSE "${tmp}")
file(MAKE_DIRECTORY "${tmp}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env "TMPDIR=${tmp}" "${PROGRAM}" "--gtest_filter=${FILTER}"
  RESULT_VARIABLE result)
file(GLOB_RECURSE left LIST_DIRECTORIES true RELATIVE "${tmp}" "${tmp}/*")
file(REMOVE_RECURSE "${tmp}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed: ${result}")
endif()
if(left)
  message(FATAL_ERROR "${PROGRAM} left behind in its temporary folder: ${left}")
endif()
