# The module linked into the test program, for runs that check the circuit
# after every frame.
mc_add_test(robustness_static_tests
  robustness/test_soak.cpp
  robustness/test_time_limits.cpp)
target_link_libraries(robustness_static_tests PRIVATE mc_harness_static)
# Half a simulated day of soak in every test pass, a twentieth under the
# sanitizers; MC_SOAK_DAYS=30 for the full run (see docs/testing.md, Soak).
if(MC_SANITIZE)
  target_compile_definitions(robustness_static_tests PRIVATE MC_SOAK_DEFAULT_DAYS=0.05)
else()
  target_compile_definitions(robustness_static_tests PRIVATE MC_SOAK_DEFAULT_DAYS=0.5)
endif()

# Bad input through the exports of a private copy of the module.
mc_add_test(robustness_tests
  robustness/test_bad_input.cpp
  robustness/test_build_checks.cpp)

# Every allocation of the module failed in turn, linked in and as shipped. The
# program replaces operator new, which on Linux the loaded module uses too.
mc_add_test(robustness_allocation_tests
  robustness/test_allocation_failure.cpp
  robustness/counting_allocator.cpp)
target_link_libraries(robustness_allocation_tests PRIVATE mc_harness_static)
