# The key table, the INI files and the text reader, directly.
mc_add_test(config_tests
  config/test_config_files.cpp
  config/test_ini_reader.cpp)
target_link_libraries(config_tests PRIVATE mc_config)
