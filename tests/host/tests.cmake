# The stand-in host: its scenario parser, its replay, and the journeys and
# bundled examples replayed through the built module.
if(TARGET mc_plugin_host)
  # A module that exports only Load, to see the host name the first export it lacks.
  add_library(host_lacking_exports MODULE host/lacking_exports.cpp)
  set_target_properties(host_lacking_exports PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

  mc_add_test(host_tests host/test_scenario_parser.cpp host/test_replay.cpp host/test_journeys.cpp
    host/test_check.cpp)
  target_link_libraries(host_tests PRIVATE mc_plugin_host nlohmann_json::nlohmann_json)
  target_compile_definitions(host_tests PRIVATE
    MC_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    MC_LACKING_EXPORTS="$<TARGET_FILE_NAME:host_lacking_exports>")
  add_dependencies(host_tests host_lacking_exports)
endif()

if(TARGET plugin-host)
  # Golden traces: every bundled example replayed and compared with its checked-in
  # trace; a mismatch names the first differing frame and column. The Windows
  # build compares against the same files. `cmake --build --preset linux --target
  # update-golden` rewrites them from the Linux build.
  set(MC_EXAMPLES dc-to-ac ac-to-dc four-units restart-in-ac)
  set(golden_out ${CMAKE_BINARY_DIR}/golden)
  file(MAKE_DIRECTORY ${golden_out})
  set(update_commands)
  foreach(example ${MC_EXAMPLES})
    set(scenario ${CMAKE_SOURCE_DIR}/examples/${example}/${example}.scenario)
    add_test(NAME host_golden_${example}
      COMMAND plugin-host run ${scenario} --plugin $<TARGET_FILE:MainCircuit> --trace ${golden_out}/${example}.csv
              --timeline ${golden_out}/${example}.svg --quiet --no-progress
              --compare ${CMAKE_SOURCE_DIR}/tests/golden/${example}.csv)
    list(APPEND update_commands
      COMMAND plugin-host run ${scenario} --plugin $<TARGET_FILE:MainCircuit>
              --trace ${CMAKE_SOURCE_DIR}/tests/golden/${example}.csv --timeline - --quiet --no-progress)
  endforeach()
  if(NOT CMAKE_CROSSCOMPILING)
    add_custom_target(update-golden ${update_commands} DEPENDS plugin-host MainCircuit
      COMMENT "Rewriting the golden traces under tests/golden" VERBATIM)
  endif()

  # The shipped defaults flag nothing: exit 0 is the command's own verdict.
  add_test(NAME host_check_shipped_defaults COMMAND plugin-host check ${CMAKE_SOURCE_DIR}/package)
  set_tests_properties(host_check_shipped_defaults PROPERTIES TIMEOUT 60)

  # A bad line stops the run before the plug-in is even looked for.
  add_test(NAME host_bad_line_before_plugin
    COMMAND plugin-host run ${CMAKE_CURRENT_SOURCE_DIR}/host/bad_line.scenario --plugin no-such-plugin --quiet)
  set_tests_properties(host_bad_line_before_plugin PROPERTIES
    PASS_REGULAR_EXPRESSION "bad_line.scenario:4:17: expected a beacon type, found 'x703'")
endif()
