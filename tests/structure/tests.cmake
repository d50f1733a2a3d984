# The shape of the module's sources: includes point down its layers, folder
# by folder, and what it keeps between calls is one object.
add_test(NAME module_layers_point_down
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/structure/check_includes.sh ${PROJECT_SOURCE_DIR})
add_test(NAME module_variables_are_one_object
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/structure/check_module_variables.sh ${PROJECT_SOURCE_DIR})
# plugin-host's parts, folder by folder, the same way.
add_test(NAME host_parts_point_one_way
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/structure/check_includes.sh ${PROJECT_SOURCE_DIR} host)
set_tests_properties(module_layers_point_down module_variables_are_one_object host_parts_point_one_way
  PROPERTIES TIMEOUT 30)
