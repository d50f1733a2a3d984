# The manuals: their links resolve, the release package's vehicle text is made
# from the vehicle authors' manual, and every command they give runs.
add_test(NAME docs_links_resolve
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -P ${CMAKE_CURRENT_SOURCE_DIR}/docs/check_links.cmake)
set_tests_properties(docs_links_resolve PROPERTIES TIMEOUT 60)

set(vehicle_text_check
  ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/vehicle_text)
if(CPACK_GENERATOR)
  # The release ZIP made as scripts/run-example makes it, its text compared too.
  list(APPEND vehicle_text_check -DCPACK_CONFIG=${CMAKE_BINARY_DIR}/CPackConfig.cmake)
endif()
add_test(NAME docs_vehicle_text_from_manual
  COMMAND ${vehicle_text_check} -P ${CMAKE_CURRENT_SOURCE_DIR}/docs/check_vehicle_text.cmake)
set_tests_properties(docs_vehicle_text_from_manual PROPERTIES TIMEOUT 120)

# The commands on this build's programs; scripts/test runs the rest.
add_test(NAME docs_commands_run
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/docs/doc_commands.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
set_tests_properties(docs_commands_run PROPERTIES TIMEOUT 600)

# What the manuals run under Wine after scripts/run-example is what it builds.
add_test(NAME docs_run_example_builds_what_they_run
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/docs/run_example_builds.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(docs_run_example_builds_what_they_run PROPERTIES TIMEOUT 60)

if(TARGET plugin-host AND NOT WIN32)
  if(MC_SANITIZE)
    set(mc_docs_sanitized 1)
  else()
    set(mc_docs_sanitized 0)
  endif()
  # Each message a manual quotes, as the tool prints it for the matching input.
  add_test(NAME docs_messages_as_printed
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/docs/doc_messages.sh ${CMAKE_SOURCE_DIR} $<TARGET_FILE:plugin-host>
            $<TARGET_FILE:MainCircuit> ${mc_docs_sanitized})
  set_tests_properties(docs_messages_as_printed PROPERTIES TIMEOUT 120)
  # The numbers, timings and rules the manuals state, each shown by a scenario.
  add_test(NAME docs_statements_hold
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/docs/doc_statements.sh ${CMAKE_SOURCE_DIR} $<TARGET_FILE:plugin-host>
            $<TARGET_FILE:MainCircuit> $<TARGET_FILE:host_crashing_module> ${mc_docs_sanitized})
  set_tests_properties(docs_statements_hold PROPERTIES TIMEOUT 300)
endif()

# The cab authors' changeover tables, made from the bundled examples' traces.
if(TARGET plugin-host AND NOT CMAKE_CROSSCOMPILING)
  add_executable(changeover_table docs/changeover_table.cpp)
  add_test(NAME docs_changeover_tables_from_traces
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/changeover_tables
      -DPLUGIN_HOST=$<TARGET_FILE:plugin-host> -DTABLE=$<TARGET_FILE:changeover_table>
      -P ${CMAKE_CURRENT_SOURCE_DIR}/docs/check_changeover_table.cmake)
  set_tests_properties(docs_changeover_tables_from_traces PROPERTIES TIMEOUT 120)
endif()
