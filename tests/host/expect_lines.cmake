# Runs a program and holds its exit status and stdout to what is expected:
#   cmake -DEXPECT_STATUS=N -DEXPECT_LINES=FILE -P expect_lines.cmake -- PROGRAM ARGS...
# Every line of FILE must be a whole line of the output, and in that order.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/check_lines.cmake)
command_after_dashes(command)
execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REPLACE "\r\n" "\n" out "${out}")
if(NOT status STREQUAL EXPECT_STATUS)
  message(FATAL_ERROR "exit status ${status}, expected ${EXPECT_STATUS}\n${out}${err}")
endif()
expect_lines_in_order("${out}" ${EXPECT_LINES} "the output")
