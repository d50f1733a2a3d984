# The module linked into the test program, for runs that check the circuit
# after every frame.
mc_add_test(robustness_static_tests
  robustness/test_soak.cpp
  robustness/invariants.cpp
  robustness/static_module.cpp)
target_link_libraries(robustness_static_tests PRIVATE mc_core)
