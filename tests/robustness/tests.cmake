# The module linked into the test program, for runs that check the circuit
# after every frame.
mc_add_test(robustness_static_tests
  robustness/test_soak.cpp
  robustness/test_time_limits.cpp
  robustness/invariants.cpp
  robustness/static_module.cpp)
target_link_libraries(robustness_static_tests PRIVATE mc_core)

# Bad input through the exports of a private copy of the module.
mc_add_test(robustness_tests
  robustness/test_bad_input.cpp)
