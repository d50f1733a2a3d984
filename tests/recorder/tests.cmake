# The recorder in front of the module: what the host sees, the journal
# replayed frame for frame, and the faults of the disk and the folder.
mc_add_test(recorder_tests
  recorder/test_recorder.cpp)
add_dependencies(recorder_tests MainCircuitRecorder)

# The frame records straight from the encoder, both ways of scanning the arrays.
mc_add_test(journal_encoder_tests
  recorder/test_encoder.cpp)

# Its export table is the module's.
add_test(NAME recorder_exports_only_entry_points
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/platform/check_exports.sh $<TARGET_FILE:MainCircuitRecorder>)

# Replays journals through a module; the examples' journals and the hosts' below use it.
add_executable(journal_replay_check recorder/replay_check.cpp)
target_link_libraries(journal_replay_check PRIVATE mc_harness)
set_target_properties(journal_replay_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

if(TARGET plugin-host)
  add_test(NAME recorder_examples_through_plugin_host
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/recorder/record_examples.sh ${CMAKE_CURRENT_BINARY_DIR}/recorder_examples
      $<TARGET_FILE:plugin-host> $<TARGET_FILE:MainCircuitRecorder> $<TARGET_FILE:MainCircuit>
      $<TARGET_FILE:journal_replay_check> ${CMAKE_SOURCE_DIR}/examples "${CMAKE_CROSSCOMPILING_EMULATOR}")
  set_tests_properties(recorder_examples_through_plugin_host PROPERTIES TIMEOUT 600)
endif()
