mc_add_test(core_tests
  core/test_lifecycle.cpp
  core/test_reverser_cut.cpp
  core/test_frame_delta.cpp
  core/test_start_states.cpp
  core/test_configuration.cpp
  core/test_panel_bounds.cpp)

# Directly against the circuit object and the configuration code.
mc_add_test(core_unit_tests
  core/unit_start.cpp
  core/unit_config.cpp
  core/unit_ini.cpp)
target_link_libraries(core_unit_tests PRIVATE mc_core)
