# The recorder in front of the module: what the host sees, the journal
# replayed frame for frame, and the faults of the disk and the folder.
mc_add_test(recorder_tests
  recorder/test_recorder.cpp)
add_dependencies(recorder_tests MainCircuitRecorder)

# Its export table is the module's.
add_test(NAME recorder_exports_only_entry_points
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/platform/check_exports.sh $<TARGET_FILE:MainCircuitRecorder>)
