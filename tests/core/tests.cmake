mc_add_test(core_tests
  core/test_lifecycle.cpp)
