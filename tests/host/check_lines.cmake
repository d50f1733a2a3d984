# Helpers for the scripts that run plugin-host from CTest.

# The command after `--` on the script's command line (an emulator, if any, then the program).
macro(command_after_dashes result)
  set(${result})
  set(_after_dashes FALSE)
  foreach(_i RANGE ${CMAKE_ARGC})
    if(_after_dashes AND DEFINED CMAKE_ARGV${_i})
      list(APPEND ${result} "${CMAKE_ARGV${_i}}")
    elseif("${CMAKE_ARGV${_i}}" STREQUAL "--")
      set(_after_dashes TRUE)
    endif()
  endforeach()
endmacro()

# Every line of FILE must be a whole line of TEXT, and in that order.
function(expect_lines_in_order text file what)
  file(STRINGS ${file} expected)
  set(rest "\n${text}")
  foreach(line IN LISTS expected)
    string(FIND "${rest}" "\n${line}\n" at)
    if(at LESS 0)
      message(FATAL_ERROR "${what}: no line '${line}' (in order) in:\n${text}")
    endif()
    string(LENGTH "\n${line}" skip)
    math(EXPR at "${at} + ${skip}")
    string(SUBSTRING "${rest}" ${at} -1 rest)
  endforeach()
endfunction()
