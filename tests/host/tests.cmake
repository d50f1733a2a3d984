# The stand-in host: its scenario parser, its replay, and the journeys and
# bundled examples replayed through the built module.
if(TARGET mc_plugin_host)
  # A module that exports only Load, to see the host name the first export it lacks.
  add_library(host_lacking_exports MODULE host/lacking_exports.cpp)
  set_target_properties(host_lacking_exports PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

  # A module with every export that is not built from these sources, for the twin to part from.
  add_library(host_other_sources MODULE host/other_sources.cpp)
  set_target_properties(host_other_sources PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

  mc_add_test(host_tests host/test_scenario_parser.cpp host/test_replay.cpp host/test_journeys.cpp
    host/test_check.cpp host/test_files.cpp host/test_messages.cpp host/test_units.cpp host/test_sweep.cpp
    host/test_output_paths.cpp host/test_streamed_outputs.cpp host/test_command_line.cpp
    host/test_variants.cpp host/test_replay_steps.cpp host/test_journal_events.cpp host/test_causes.cpp
    host/test_timeline.cpp)
  target_link_libraries(host_tests PRIVATE mc_plugin_host nlohmann_json::nlohmann_json)
  target_compile_definitions(host_tests PRIVATE
    MC_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    MC_LACKING_EXPORTS="$<TARGET_FILE_NAME:host_lacking_exports>"
    MC_OTHER_SOURCES="$<TARGET_FILE_NAME:host_other_sources>"
    MC_PLUGIN_HOST="$<TARGET_FILE_NAME:plugin-host>")
  add_dependencies(host_tests host_lacking_exports host_other_sources plugin-host)

  # plugin-host's own view of the train against the module linked in, frame by frame.
  mc_add_test(host_view_tests host/test_host_view.cpp)
  target_link_libraries(host_view_tests PRIVATE mc_plugin_host mc_harness_static)
  target_compile_definitions(host_view_tests PRIVATE MC_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

if(TARGET plugin-host)
  # Golden traces: every bundled example replayed and compared with its checked-in
  # trace; a mismatch names the first differing frame and column. The Windows
  # build compares against the same files. `cmake --build --preset linux --target
  # update-golden` rewrites them from the Linux build.
  set(MC_EXAMPLES dc-to-ac ac-to-dc four-units restart-in-ac stuck-unit dc-ac-dc reversing)
  set(golden_out ${CMAKE_BINARY_DIR}/golden)
  find_program(MC_RSVG_CONVERT rsvg-convert)
  file(MAKE_DIRECTORY ${golden_out})
  set(update_commands)
  foreach(example ${MC_EXAMPLES})
    set(scenario ${CMAKE_SOURCE_DIR}/examples/${example}/${example}.scenario)
    add_test(NAME host_golden_${example}
      COMMAND plugin-host run ${scenario} --plugin $<TARGET_FILE:MainCircuit> --trace ${golden_out}/${example}.csv
              --timeline ${golden_out}/${example}.svg --quiet --no-progress
              --compare ${CMAKE_SOURCE_DIR}/tests/golden/${example}.csv)
    if(MC_RSVG_CONVERT)
      # The timeline drawn by a real SVG renderer: a malformed picture fails here.
      add_test(NAME host_timeline_renders_${example}
        COMMAND ${MC_RSVG_CONVERT} ${golden_out}/${example}.svg -o ${golden_out}/${example}.png)
      set_tests_properties(host_golden_${example} PROPERTIES FIXTURES_SETUP timeline_${example})
      set_tests_properties(host_timeline_renders_${example} PROPERTIES FIXTURES_REQUIRED timeline_${example})
    endif()
    list(APPEND update_commands
      COMMAND plugin-host run ${scenario} --plugin $<TARGET_FILE:MainCircuit>
              --trace ${CMAKE_SOURCE_DIR}/tests/golden/${example}.csv --timeline - --quiet --no-progress)
  endforeach()
  if(NOT CMAKE_CROSSCOMPILING)
    add_custom_target(update-golden ${update_commands} DEPENDS plugin-host MainCircuit
      COMMENT "Rewriting the golden traces under tests/golden" VERBATIM)
  endif()

  # Every option that names a file, from the command line's tables, run end to end with a path beyond ASCII.
  mc_add_test(host_path_tests host/test_path_options.cpp)
  target_link_libraries(host_path_tests PRIVATE mc_plugin_host)
  target_compile_definitions(host_path_tests PRIVATE
    MC_SOURCE_DIR="${CMAKE_SOURCE_DIR}" MC_PLUGIN_HOST="$<TARGET_FILE_NAME:plugin-host>")
  add_dependencies(host_path_tests plugin-host MainCircuit)

  # check end to end: the shipped defaults beside the module flag nothing (exit 0 is the command's own verdict),
  # the JSON document holds to its schema, a folder given alone is checked, and under Wine the console rule.
  add_test(NAME host_check_folders
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/host/check_folders.sh ${CMAKE_SOURCE_DIR} $<TARGET_FILE:MainCircuit>
            ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:plugin-host>)
  set_tests_properties(host_check_folders PROPERTIES TIMEOUT 300)

  # Sweeps: a few cells against a `run` of each, and a route that fails for the
  # longest train only, with the same matrix from both builds.
  add_test(NAME host_sweep_cells_match_runs
    COMMAND ${CMAKE_COMMAND} -DPLUGIN=$<TARGET_FILE:MainCircuit> -DSOURCE=${CMAKE_SOURCE_DIR}
            -DWORK=${CMAKE_BINARY_DIR}/sweep-cells -P ${CMAKE_CURRENT_SOURCE_DIR}/host/sweep_cells.cmake
            -- ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:plugin-host>)
  add_test(NAME host_sweep_late_for_long_trains
    COMMAND ${CMAKE_COMMAND} -DEXPECT_STATUS=1
            -DEXPECT_LINES=${CMAKE_CURRENT_SOURCE_DIR}/host/sweeps/late-for-long-trains.expected
            -P ${CMAKE_CURRENT_SOURCE_DIR}/host/expect_lines.cmake
            -- ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:plugin-host> sweep
            ${CMAKE_CURRENT_SOURCE_DIR}/host/sweeps/late-for-long-trains.scenario --plugin $<TARGET_FILE:MainCircuit>
            --speeds 20,40,80,160 -j 4 --csv - --svg - --no-progress)
  # A beacon swept over its places: the window the matrix shows is the rule's.
  # The 704 for AC must reach the train 1.008 s before the leading pantograph
  # (20 m back) leaves the dead section closed at 1050 m: by 1050 + 20 - 28.0 =
  # 1042.0 m at 100 km/h, 1050 + 20 - 44.8 = 1025.2 m at 160 km/h. The 704 for
  # DC must come before that pantograph leaves it, at 1070 m, at any speed. The
  # sweep passes when some place suits every run.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/moved-beacons)
  set(MC_MOVED_BEACONS
    "moved-704-ac:704-ac-1s-ahead:10:1020..1045/1:100,160:0"
    "moved-704-dc:704-dc-before-end:12:1060..1075/1:30,160:0"
    "moved-704-dc-late:704-dc-before-end:12:1070..1080/5:30:1")
  foreach(moved IN LISTS MC_MOVED_BEACONS)
    string(REPLACE ":" ";" fields "${moved}")
    list(GET fields 0 name)
    list(GET fields 1 route)
    list(GET fields 2 line)
    list(GET fields 3 places)
    list(GET fields 4 speeds)
    list(GET fields 5 status)
    add_test(NAME host_sweep_${name}
      COMMAND ${CMAKE_COMMAND} -DEXPECT_STATUS=${status} -DEXPECT_LINES=${CMAKE_CURRENT_SOURCE_DIR}/host/sweeps/${name}.expected
              -P ${CMAKE_CURRENT_SOURCE_DIR}/host/expect_lines.cmake
              -- ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:plugin-host> sweep
              ${CMAKE_CURRENT_SOURCE_DIR}/host/rules/${route}.scenario --plugin $<TARGET_FILE:MainCircuit>
              --move ${line} --at ${places} --speeds ${speeds} --units 1,2 -j 4 --csv -
              --svg ${CMAKE_BINARY_DIR}/moved-beacons/${name}.svg --no-progress)
    set_tests_properties(host_sweep_${name} PROPERTIES TIMEOUT ${MC_TEST_TIMEOUT})
    if(MC_RSVG_CONVERT)
      # Its heat map, whose columns are places, drawn by a real SVG renderer.
      add_test(NAME host_sweep_${name}_renders
        COMMAND ${MC_RSVG_CONVERT} ${CMAKE_BINARY_DIR}/moved-beacons/${name}.svg
                -o ${CMAKE_BINARY_DIR}/moved-beacons/${name}.png)
      set_tests_properties(host_sweep_${name} PROPERTIES FIXTURES_SETUP moved_${name})
      set_tests_properties(host_sweep_${name}_renders PROPERTIES FIXTURES_REQUIRED moved_${name} TIMEOUT 60)
    endif()
  endforeach()
  # A line that places no beacon is refused before any run.
  add_test(NAME host_sweep_moves_only_a_beacon
    COMMAND plugin-host sweep ${CMAKE_CURRENT_SOURCE_DIR}/host/rules/704-ac-1s-ahead.scenario --plugin
            $<TARGET_FILE:MainCircuit> --move 7 --at 1000..1010/5 --csv - --svg - --no-progress)
  set_tests_properties(host_sweep_moves_only_a_beacon PROPERTIES TIMEOUT 60
    PASS_REGULAR_EXPRESSION "plugin-host: --move: line 7 of the scenario places no beacon at a location")
  # Each placement rule of the route authors' manual, swept over a spread of
  # trains: a route built to it reads clean, one past it by the smallest margin
  # fails as the manual says. Each is some two hundred runs: under the
  # sanitizers they would take many minutes and find nothing the other tests
  # of the same code do not, so they run in the plain and the Windows builds.
  set(MC_PLACEMENT_RULES
    "703:dc-ac-dc,703-within-pandist1,703-past-pandist1,703-midway"
    "702:702-within-pandist1,702-past-pandist1"
    "dead-sections:dc-gap-1s,dc-gap-past-1s,ac-gap"
    "spacing:spacing-beyond-last,spacing-past-last"
    "704-ac:704-ac-1s-ahead,704-ac-past-1s"
    "704-dc:704-dc-before-end,704-dc-past-end"
    "704-ignored:704-ignored-keys,704-ignored")
  if(MC_SANITIZE)
    set(MC_PLACEMENT_RULES "")
  endif()
  foreach(rule IN LISTS MC_PLACEMENT_RULES)
    string(REPLACE ":" ";" routes "${rule}")
    string(REPLACE "," ";" routes "${routes}")
    list(POP_FRONT routes name)
    set(volts)
    if(name STREQUAL "702")
      set(volts -DVOLTS=22000)
    endif()
    add_test(NAME host_placement_rule_${name}
      COMMAND ${CMAKE_COMMAND} -DPLUGIN=$<TARGET_FILE:MainCircuit> -DRULES=${CMAKE_CURRENT_SOURCE_DIR}/host/rules
              -DEXAMPLES=${CMAKE_SOURCE_DIR}/examples -DWORK=${CMAKE_BINARY_DIR}/placement-rules/${name}
              "-DROUTES=${routes}" ${volts} -P ${CMAKE_CURRENT_SOURCE_DIR}/host/rules/placement_rule.cmake
              -- ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:plugin-host>)
    # Two hundred runs each: room for a machine of two cores running the
    # rest of the suite beside them.
    set_tests_properties(host_placement_rule_${name} PROPERTIES TIMEOUT 600)
  endforeach()
  if(MC_RSVG_CONVERT)
    # The heat map drawn by a real SVG renderer.
    add_test(NAME host_sweep_heat_map_renders
      COMMAND ${MC_RSVG_CONVERT} ${CMAKE_BINARY_DIR}/sweep-cells/stuck.svg -o ${CMAKE_BINARY_DIR}/sweep-cells/stuck.png)
    set_tests_properties(host_sweep_cells_match_runs PROPERTIES FIXTURES_SETUP sweep_heat_map)
    set_tests_properties(host_sweep_heat_map_renders PROPERTIES FIXTURES_REQUIRED sweep_heat_map)
  endif()

  # A plug-in that crashes, ends the process or hangs when the scenario asks it to.
  add_library(host_crashing_module MODULE host/crashing_module.cpp)
  target_include_directories(host_crashing_module PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(host_crashing_module PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  add_dependencies(plugin-host host_crashing_module)

  if(NOT WIN32)
    # Named pipes, devices and links where files belong, memory running out, a
    # plug-in that crashes: the tool refuses, says so and leaves nothing behind.
    if(MC_SANITIZE)
      set(mc_sanitized 1)
    else()
      set(mc_sanitized 0)
    endif()
    add_test(NAME host_hostile_runs
      COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/host/hostile_runs.sh $<TARGET_FILE:plugin-host>
              $<TARGET_FILE:MainCircuit> $<TARGET_FILE:host_crashing_module> ${mc_sanitized})

    # Runs ended by every fatal signal, by SIGKILL and by a plug-in's _exit:
    # nothing beside the outputs, and the next run removes the scratch folder.
    add_test(NAME host_killed_runs
      COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/host/killed_runs.sh $<TARGET_FILE:plugin-host>
              $<TARGET_FILE:MainCircuit> $<TARGET_FILE:host_crashing_module>)
    set_tests_properties(host_killed_runs PROPERTIES TIMEOUT 200)

    # A sweep's runs that crash, hang or end the process, and a sweep ended by
    # a signal or killed: failed cells that say how, and no run left running.
    add_test(NAME host_sweep_children
      COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/host/sweep_children.sh $<TARGET_FILE:plugin-host>
              $<TARGET_FILE:host_crashing_module> ${mc_sanitized})
    set_tests_properties(host_sweep_children PROPERTIES TIMEOUT 200)

    # A link planted in a shared sticky folder by another user, and read-only
    # outputs: written or refused as the shell's `>` would be. Root only.
    add_test(NAME host_planted_links
      COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/host/planted_links.sh $<TARGET_FILE:plugin-host> $<TARGET_FILE:MainCircuit>)
    set_tests_properties(host_planted_links PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)

    # A TMPDIR that only its owner may enter changes nothing for the tests of an unreadable file.
    add_test(NAME host_unreadable_file_with_private_tmpdir
      COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/host/private_tmpdir.sh $<TARGET_FILE:host_tests>)
    set_tests_properties(host_unreadable_file_with_private_tmpdir PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
  endif()

  if(WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR)
    # A run killed outright under Wine: its temporary file goes with it, and the
    # next run removes its scratch folder.
    # And a sweep's hung run ended at its limit, and a sweep killed outright:
    # its job object ends every run it started.
    add_test(NAME host_killed_runs_wine
      COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/host/killed_runs_wine.sh ${CMAKE_CROSSCOMPILING_EMULATOR}
              $<TARGET_FILE:plugin-host> $<TARGET_FILE:MainCircuit> $<TARGET_FILE:host_crashing_module>)
    # Alone: every Windows program of the prefix shares its temporary folder,
    # and a scratch folder of another test's live run would look like the
    # killed run's.
    set_tests_properties(host_killed_runs_wine PROPERTIES TIMEOUT 200 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
  endif()

  # Exit statuses, outputs that would overwrite an input, and paths beyond ASCII
  # with blanks, on Linux and under Wine.
  add_test(NAME host_command_line
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/host/command_line.sh ${CMAKE_SOURCE_DIR} $<TARGET_FILE:MainCircuit>
            ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:plugin-host>)
  set_tests_properties(host_command_line PROPERTIES TIMEOUT 300)

  # A bad line stops the run before the plug-in is even looked for.
  add_test(NAME host_bad_line_before_plugin
    COMMAND plugin-host run ${CMAKE_CURRENT_SOURCE_DIR}/host/bad_line.scenario --plugin no-such-plugin --quiet)
  set_tests_properties(host_bad_line_before_plugin PROPERTIES
    PASS_REGULAR_EXPRESSION "bad_line.scenario:4:17: expected a beacon type, found 'x703'")

  # So do a bad --panel list and a bad --window; a window beside the run stops before any output.
  add_test(NAME host_bad_panel_list_before_plugin
    COMMAND plugin-host run ${CMAKE_SOURCE_DIR}/examples/dc-to-ac/dc-to-ac.scenario --plugin no-such-plugin
            --panel 2,256 --quiet)
  set_tests_properties(host_bad_panel_list_before_plugin PROPERTIES
    PASS_REGULAR_EXPRESSION "expected panel indices from 0 to 255 such as 2,248,78..81, found '256'")
  add_test(NAME host_bad_window_before_plugin
    COMMAND plugin-host run ${CMAKE_SOURCE_DIR}/examples/dc-to-ac/dc-to-ac.scenario --plugin no-such-plugin
            --window 90s..60s --quiet)
  set_tests_properties(host_bad_window_before_plugin PROPERTIES
    PASS_REGULAR_EXPRESSION "the window 90s..60s ends before it begins")
  add_test(NAME host_window_beside_the_run
    COMMAND plugin-host run ${CMAKE_SOURCE_DIR}/examples/dc-to-ac/dc-to-ac.scenario --plugin $<TARGET_FILE:MainCircuit>
            --trace ${golden_out}/window.csv --timeline ${golden_out}/window.svg --window 1h..2h --quiet --no-progress)
  set_tests_properties(host_window_beside_the_run PROPERTIES
    PASS_REGULAR_EXPRESSION "plugin-host: the window 1h..2h holds no frame of the run")
  # A window inside the run holds frames whether or not a timeline file is written.
  add_test(NAME host_window_without_timeline
    COMMAND plugin-host run ${CMAKE_SOURCE_DIR}/examples/dc-to-ac/dc-to-ac.scenario --plugin $<TARGET_FILE:MainCircuit>
            --trace - --timeline - --html ${golden_out}/window.html --window 10s..20s --quiet --no-progress)
endif()
