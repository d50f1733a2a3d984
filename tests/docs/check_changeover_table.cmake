# The cab authors' table of what the panel shows through a changeover is made
# from the traces of the bundled examples, so that it cannot drift from the
# module: each example is replayed, its phases are tabled, and the result
# must be the marked part of docs/cab-authors.md. With MC_UPDATE_GOLDEN set
# in the environment the manual's part is written anew instead.
# Arguments: SOURCE_DIR, WORK_DIR, PLUGIN_HOST, TABLE (the changeover_table program).
set(manual ${SOURCE_DIR}/docs/cab-authors.md)
set(begin_mark "<!-- changeover tables begin: made by tests/docs/check_changeover_table.cmake -->")
set(end_mark "<!-- changeover tables end -->")
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

set(tables "")
foreach(example "dc-to-ac|DC to AC" "ac-to-dc|AC to DC")
  string(REPLACE "|" ";" example "${example}")
  list(GET example 0 name)
  list(GET example 1 title)
  execute_process(COMMAND ${PLUGIN_HOST} run ${SOURCE_DIR}/examples/${name}/${name}.scenario
      --trace ${WORK_DIR}/${name}.csv --timeline - -q
    WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "plugin-host run ${name}: exit ${status}\n${errors}")
  endif()
  execute_process(COMMAND ${TABLE} "${title} (examples/${name})" ${WORK_DIR}/${name}.csv
    RESULT_VARIABLE status OUTPUT_VARIABLE table)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "changeover_table on ${name}.csv: exit ${status}")
  endif()
  string(APPEND tables "\n${table}")
endforeach()

file(READ ${manual} text)
string(FIND "${text}" "${begin_mark}\n" begin)
string(FIND "${text}" "${end_mark}" end)
if(begin EQUAL -1 OR end LESS begin)
  message(FATAL_ERROR "${manual}: no part between '${begin_mark}' and '${end_mark}'")
endif()
string(LENGTH "${begin_mark}\n" mark_length)
math(EXPR begin "${begin} + ${mark_length}")
math(EXPR length "${end} - ${begin}")
string(SUBSTRING "${text}" ${begin} ${length} written)
set(made "${tables}\n")
if(written STREQUAL made)
  file(REMOVE_RECURSE ${WORK_DIR})
  return()
endif()
if(DEFINED ENV{MC_UPDATE_GOLDEN})
  string(SUBSTRING "${text}" 0 ${begin} head)
  string(SUBSTRING "${text}" ${end} -1 tail)
  file(WRITE ${manual} "${head}${made}${tail}")
  message(STATUS "Wrote the changeover tables into ${manual}")
  return()
endif()
file(WRITE ${WORK_DIR}/made.md "${made}")
file(WRITE ${WORK_DIR}/written.md "${written}")
execute_process(COMMAND diff -u ${WORK_DIR}/written.md ${WORK_DIR}/made.md)
message(FATAL_ERROR "the changeover tables of docs/cab-authors.md are not what the examples' traces show (- the manual, + the traces); MC_UPDATE_GOLDEN=1 rewrites them")
