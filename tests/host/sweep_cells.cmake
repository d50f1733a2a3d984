# A few cells of a sweep of the bundled examples, each against a `run` of the
# same train and speed: the sweep's outcome must be what the run's summary shows.
#   cmake -DPLUGIN=FILE -DSOURCE=DIR -DWORK=DIR -P sweep_cells.cmake -- [EMULATOR] PLUGIN_HOST
cmake_minimum_required(VERSION 3.20)
set(host)
set(after_dashes FALSE)
foreach(i RANGE ${CMAKE_ARGC})
  if(after_dashes AND DEFINED CMAKE_ARGV${i})
    list(APPEND host "${CMAKE_ARGV${i}}")
  elseif("${CMAKE_ARGV${i}}" STREQUAL "--")
    set(after_dashes TRUE)
  endif()
endforeach()
file(MAKE_DIRECTORY ${WORK})

# Sweeps SCENARIO over UNITS and SPEEDS into WORK/NAME.csv.
function(sweep name scenario units speeds status)
  execute_process(COMMAND ${host} sweep ${scenario} --plugin ${PLUGIN} --units ${units} --speeds ${speeds} -j 4
                          --csv ${WORK}/${name}.csv --svg ${WORK}/${name}.svg --no-progress
                  RESULT_VARIABLE got OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT got STREQUAL status)
    message(FATAL_ERROR "sweep of ${scenario}: exit status ${got}, expected ${status}\n${out}${err}")
  endif()
endfunction()

# The cell's outcome in the sweep's CSV held to the summary of its run.
function(check_cell name scenario units speed expected)
  file(STRINGS ${WORK}/${name}.csv rows REGEX "^${units} units?,${speed},")
  list(GET rows 0 row)
  string(REPLACE "," ";" fields "${row}")
  list(GET fields 2 outcome)
  list(GET fields 9 unit)
  list(GET fields 12 what)
  if(NOT outcome STREQUAL expected)
    message(FATAL_ERROR "${name}, ${units} units at ${speed} km/h: the sweep says ${outcome}, expected ${expected}")
  endif()
  execute_process(COMMAND ${host} run ${scenario} --plugin ${PLUGIN} --units ${units} --speed ${speed} --trace -
                          --timeline - --no-progress
                  RESULT_VARIABLE got OUTPUT_VARIABLE summary ERROR_VARIABLE err)
  string(REPLACE "\r\n" "\n" summary "${summary}")
  string(FIND "${summary}" "Units stuck at the end of a run" at)
  if(NOT got EQUAL 0 OR at LESS 0)
    message(FATAL_ERROR "run of ${scenario} failed: ${summary}${err}")
  endif()
  string(SUBSTRING "${summary}" ${at} -1 stuck_lines)
  if(outcome STREQUAL "stuck" OR outcome STREQUAL "burnt")
    string(FIND "${stuck_lines}" "unit ${unit}: ${what}\n" named)
  else()
    string(FIND "${stuck_lines}" ":\n  none\n" named)
  endif()
  if(named LESS 0)
    message(FATAL_ERROR "${name}, ${units} units at ${speed} km/h: the sweep says ${outcome} (unit ${unit}: "
                        "${what}), the run's summary:\n${stuck_lines}")
  endif()
endfunction()

set(stuck_unit ${SOURCE}/examples/stuck-unit/stuck-unit.scenario)
set(four_units ${SOURCE}/examples/four-units/four-units.scenario)
set(late ${SOURCE}/tests/host/sweeps/late-for-long-trains.scenario)
sweep(stuck ${stuck_unit} 1,4 20,60 1)
sweep(four ${four_units} 2,4 30,150 0)
sweep(late ${late} 3,4 40 1)
check_cell(stuck ${stuck_unit} 1 60 stuck)
check_cell(stuck ${stuck_unit} 4 20 clean)
check_cell(four ${four_units} 4 150 clean)
check_cell(late ${late} 4 40 stuck)
check_cell(late ${late} 3 40 slow)
