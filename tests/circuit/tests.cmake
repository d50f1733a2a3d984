# The relay ladder and the supply tracking, directly against a circuit object.
mc_add_test(circuit_ladder_tests
  circuit/test_traction_sequence.cpp
  circuit/test_breaker_ladder.cpp
  circuit/test_supply_tracking.cpp
  circuit/test_start_values.cpp)
target_link_libraries(circuit_ladder_tests PRIVATE mc_circuit)

# Beacons and keys through the module's own functions, linked into the test.
mc_add_test(circuit_beacon_tests
  circuit/test_beacons_and_keys.cpp)
target_link_libraries(circuit_beacon_tests PRIVATE mc_harness_static)

# Whole trains through the exports of a loaded module.
mc_add_test(circuit_journey_tests
  circuit/test_journeys.cpp)

# The circuit's compile-time check refuses a per-unit member left unvisited.
add_test(NAME circuit_per_unit_guards
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/circuit/per_unit_guards.sh ${CMAKE_CXX_COMPILER} ${PROJECT_SOURCE_DIR})
set_tests_properties(circuit_per_unit_guards PROPERTIES TIMEOUT 120)
