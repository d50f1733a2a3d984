# The shape of the module's sources: includes point down its layers, folder
# by folder, and what it keeps between calls is one object.
add_test(NAME module_layers_point_down
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/structure/check_includes.sh ${PROJECT_SOURCE_DIR})
add_test(NAME module_variables_are_one_object
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/structure/check_module_variables.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(module_layers_point_down module_variables_are_one_object PROPERTIES TIMEOUT 30)
