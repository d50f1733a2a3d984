mc_add_test(perf_tests
  perf/test_frame_resources.cpp)
add_dependencies(perf_tests MainCircuitRecorder)
