# A placement rule of the route authors' manual held to its sweeps: each route
# named is swept over a spread of trains (1 to 4 units, leading pantographs 5,
# 20, 40 and 60 m back, last ones 45, 100 and 360 m back) and 10 to 160 km/h,
# and the matrix must read as NAME.expected says, line for line. A route built
# to the rule reads clean; one that breaks it by the smallest margin shows the
# failure the manual names. With VOLTS set, each route is also replayed for a
# few trains at the lowest and highest speed, and the frames in which a pantograph reads VOLTS are
# counted (a 702's rule is about the voltage seen, not the outcome).
#   cmake -DPLUGIN=FILE -DRULES=DIR -DEXAMPLES=DIR -DWORK=DIR -DROUTES=NAME;... [-DVOLTS=V] -P placement_rule.cmake
#         -- [EMULATOR] PLUGIN_HOST
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/../check_lines.cmake)
command_after_dashes(host)
if(NOT WORK OR NOT RULES)
  message(FATAL_ERROR "WORK and RULES must name folders")
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# The trains: name, then the four offsets; each set at 1 to 4 units, every
# offset stated so that no unit falls back to a default.
set(offset_sets "pan5-100:5,35,70,100" "pan40-100:40,60,80,100" "pan60-360:60,160,260,360")
set(trains)
function(write_train name units offsets)
  list(GET offsets 0 d1)
  list(GET offsets 1 d2)
  list(GET offsets 2 d3)
  list(GET offsets 3 d4)
  file(WRITE ${WORK}/${name}/MainCircuit.ini
       "[unit]\nUnitCount=${units}\nPanDist1=${d1}\nPanDist2=${d2}\nPanDist3=${d3}\nPanDist4=${d4}\n")
  file(COPY ${RULES}/OLM_CT.ini DESTINATION ${WORK}/${name})
endfunction()
foreach(set IN LISTS offset_sets)
  string(REPLACE ":" ";" parts "${set}")
  string(REPLACE "," ";" parts "${parts}")
  list(POP_FRONT parts stem)
  foreach(units RANGE 1 4)
    write_train(${stem}-${units}u ${units} "${parts}")
    list(APPEND trains ${stem}-${units}u)
  endforeach()
endforeach()
# The train the rules were first found wrong with.
write_train(pan20-45-2u 2 "20;45;45;45")
list(APPEND trains pan20-45-2u)
set(vehicles)
foreach(train IN LISTS trains)
  list(APPEND vehicles --vehicle ${train})
endforeach()

# The sweep names each train by its folder's full path; the matrix is laid out
# again with the folder's name alone, so the expected lines need no build path.
function(readable_matrix text result)
  string(REGEX REPLACE "[^\n ]*[/\\]([a-z0-9-]+-[1-4]u)( |:)" "\\1\\2" text "${text}")
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(laid_out)
  foreach(line IN LISTS lines)
    if(line MATCHES "^(km/h|[a-z0-9-]+-[1-4]u) +(.*)$")
      set(label ${CMAKE_MATCH_1})
      set(cells ${CMAKE_MATCH_2})
      string(LENGTH "${label}" width)
      math(EXPR pad "14 - ${width}")
      string(REPEAT " " ${pad} spaces)
      if(label STREQUAL "km/h")
        set(line "${label}${spaces}  ${cells}")
      else()
        set(line "${label}${spaces}   ${cells}")
      endif()
    endif()
    string(APPEND laid_out "${line}\n")
  endforeach()
  set(${result} "${laid_out}" PARENT_SCOPE)
endfunction()

# How many frames of a run show VOLTS at some unit's pantograph.
function(frames_at_volts scenario train speed result)
  set(trace ${WORK}/${train}-${speed}.csv)
  execute_process(COMMAND ${host} run ${scenario} --plugin ${PLUGIN} --vehicle ${train} --speed ${speed}
                          --trace ${trace} --timeline - --quiet --no-progress
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE got OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT got EQUAL 0)
    message(FATAL_ERROR "run of ${scenario} with ${train} at ${speed} km/h failed:\n${out}${err}")
  endif()
  file(STRINGS ${trace} header LIMIT_COUNT 1)
  string(REPLACE "," ";" columns "${header}")
  set(count 0)
  foreach(unit RANGE 1 4)
    list(FIND columns u${unit}_volts at)
    if(at GREATER_EQUAL 0)
      string(REPEAT "[^,]*," ${at} before)
      file(STRINGS ${trace} rows REGEX "^${before}${VOLTS}(,|\r?$)")
      list(LENGTH rows n)
      math(EXPR count "${count} + ${n}")
    endif()
  endforeach()
  set(${result} ${count} PARENT_SCOPE)
endfunction()

foreach(route IN LISTS ROUTES)
  # A bundled example is held to its matrix here too.
  set(scenario ${RULES}/${route}.scenario)
  if(NOT EXISTS ${scenario})
    set(scenario ${EXAMPLES}/${route}/${route}.scenario)
  endif()
  execute_process(COMMAND ${host} sweep ${scenario} --plugin ${PLUGIN} ${vehicles} -j 4 --csv - --svg -
                          --no-progress
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\r\n" "\n" out "${out}")
  if(NOT status EQUAL 0 AND NOT status EQUAL 1)
    message(FATAL_ERROR "sweep of ${route}: exit status ${status}\n${out}${err}")
  endif()
  string(APPEND out "exit status ${status}\n")
  readable_matrix("${out}" out)
  if(DEFINED VOLTS)
    foreach(train pan5-100-1u pan40-100-4u)
      foreach(speed 10 160)
        frames_at_volts(${scenario} ${train} ${speed} count)
        string(APPEND out "${train} at ${speed} km/h: ${count} frames at ${VOLTS} V\n")
      endforeach()
    endforeach()
  endif()
  if(DEFINED SHOW)
    file(WRITE ${WORK}/${route}.out "${out}")
  endif()
  if(NOT EXISTS ${RULES}/${route}.expected)
    message(FATAL_ERROR "${route}: no ${route}.expected; the output was:\n${out}")
  endif()
  # What the sweep said on stderr goes with a failure: a run it could not start, say.
  expect_lines_in_order("${out}" ${RULES}/${route}.expected "${route} (its stderr: ${err})")
endforeach()
