# One layer probe (see CMakeLists.txt beside this file): compiles a file that
# includes HEADER with the include paths in FLAGS; EXPECT is "refuses" (the
# header must not be found) or "sees" (it must compile).
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/probe.cpp "#include \"${HEADER}\"\n")
execute_process(
  COMMAND ${COMPILER} @${FLAGS} -std=c++23 -fsyntax-only ${WORK}/probe.cpp
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(EXPECT STREQUAL "refuses")
  if(status EQUAL 0)
    message(FATAL_ERROR "${HEADER} compiles with these include paths: the layer rule is not held")
  endif()
  string(FIND "${err}" "${HEADER}: No such file or directory" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the probe failed for another reason than a missing ${HEADER}:\n${err}")
  endif()
  message(STATUS "refused as it should be: ${HEADER}")
elseif(EXPECT STREQUAL "sees")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${HEADER} does not compile with these include paths:\n${err}")
  endif()
  message(STATUS "compiles as it should: ${HEADER}")
else()
  message(FATAL_ERROR "EXPECT is refuses or sees, not '${EXPECT}'")
endif()
