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

if(TARGET plugin-host)
  add_test(NAME recorder_examples_through_plugin_host
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/recorder/record_examples.sh ${CMAKE_CURRENT_BINARY_DIR}/recorder_examples
      $<TARGET_FILE:plugin-host> $<TARGET_FILE:MainCircuitRecorder> $<TARGET_FILE:MainCircuit>
      ${CMAKE_SOURCE_DIR}/examples "${CMAKE_CROSSCOMPILING_EMULATOR}")
  set_tests_properties(recorder_examples_through_plugin_host PROPERTIES TIMEOUT 600)
endif()

# Damaged copies of a journal, for the tests of `plugin-host replay`.
add_executable(journal_edit recorder/journal_edit.cpp)
target_link_libraries(journal_edit PRIVATE mc_harness)

if(TARGET plugin-host)
  # plugin-host replay and journal on a recorded drive, through the command as a vehicle author runs it.
  add_test(NAME recorder_replay_command
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/recorder/replay_command.sh
      $<TARGET_FILE:plugin-host> $<TARGET_FILE:MainCircuitRecorder> $<TARGET_FILE:MainCircuit>
      $<TARGET_FILE:journal_edit> ${CMAKE_SOURCE_DIR}/examples "${CMAKE_CROSSCOMPILING_EMULATOR}")
  set_tests_properties(recorder_replay_command PROPERTIES TIMEOUT 300)
endif()

# The two-hour generated drive, recorded and replayed with plugin-host replay.
add_executable(record_drive recorder/record_drive.cpp)
target_link_libraries(record_drive PRIVATE mc_harness)
if(TARGET plugin-host)
  add_test(NAME recorder_two_hour_drive_through_replay
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/recorder/replay_drive.sh ${CMAKE_CURRENT_BINARY_DIR}/recorder_drive
      $<TARGET_FILE:record_drive> $<TARGET_FILE:MainCircuitRecorder> $<TARGET_FILE:plugin-host>
      $<TARGET_FILE:MainCircuit> 2 "${CMAKE_CROSSCOMPILING_EMULATOR}")
  set_tests_properties(recorder_two_hour_drive_through_replay PROPERTIES TIMEOUT 300)
endif()
