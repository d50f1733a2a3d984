# The cab step on its own, linked with its layer so that a test can set the
# circuit's frame results and the step's options by hand.
mc_add_test(cab_step_tests
  cab/test_meters.cpp
  cab/test_indications.cpp)
target_link_libraries(cab_step_tests PRIVATE mc_cab)

# The cab panel through the exports of a private copy of the module.
mc_add_test(cab_panel_tests
  cab/test_cab_panel.cpp)
