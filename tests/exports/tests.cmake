# The module through its exports, loaded from a private copy as the host loads it.
mc_add_test(export_tests
  exports/test_lifecycle.cpp
  exports/test_reverser_cut.cpp
  exports/test_frame_delta.cpp
  exports/test_start_states.cpp
  exports/test_configuration.cpp
  exports/test_panel_bounds.cpp)
