# The key table, the INI files and the text reader, directly.
mc_add_test(config_tests
  config/test_config_files.cpp
  config/test_ini_reader.cpp)
target_link_libraries(config_tests PRIVATE mc_config)

# The key table's compile-time checks refuse a row left out or out of place.
add_test(NAME config_key_table_guards
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/config/key_table_guards.sh ${CMAKE_CXX_COMPILER} ${PROJECT_SOURCE_DIR})
set_tests_properties(config_key_table_guards PROPERTIES TIMEOUT 120)
