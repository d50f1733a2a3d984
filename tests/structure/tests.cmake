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

# Every shell script passes shellcheck and keeps the rules that stop it from
# hurting the machine; and run with a TMPDIR that is missing or read-only,
# each script of the tests and of the test command leaves everything else
# alone (in a private mount namespace; skipped, saying why, where none is allowed).
add_test(NAME scripts_pass_shellcheck
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/structure/check_scripts.sh ${PROJECT_SOURCE_DIR})
add_test(NAME scripts_leave_all_but_tmpdir_alone
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/structure/hostile_tmpdir.sh ${CMAKE_CTEST_COMMAND} ${CMAKE_BINARY_DIR}
          ${PROJECT_SOURCE_DIR})
set_tests_properties(scripts_pass_shellcheck PROPERTIES TIMEOUT 120)
set_tests_properties(scripts_leave_all_but_tmpdir_alone PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
