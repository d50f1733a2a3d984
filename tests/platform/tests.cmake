# Vehicle folders that break plug-ins in the field, on both platforms; under
# Wine the module meets the real loader and profile functions.
mc_add_test(install_path_tests
  platform/test_install_paths.cpp)

# The INI corpus read by our reader (Linux) or the real profile functions
# (Windows under Wine), compared with the reads recorded under Wine.
add_executable(ini_probe platform/ini_probe.cpp platform/ini_corpus.cpp platform/ini_generator.cpp)
target_link_libraries(ini_probe PRIVATE mc_harness)
add_test(NAME ini_corpus_matches_profile_functions
  COMMAND ${CMAKE_COMMAND}
    "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
    -DPROBE=$<TARGET_FILE:ini_probe>
    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/ini_corpus
    -DGOLDEN=${CMAKE_CURRENT_SOURCE_DIR}/platform/golden/ini_corpus_reads.txt
    -P ${CMAKE_CURRENT_SOURCE_DIR}/platform/compare_probe.cmake)

# The module's export table (and for the DLL its imports), read by the binutils.
add_test(NAME module_exports_only_entry_points
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/platform/check_exports.sh $<TARGET_FILE:MainCircuit>)

# The example INI files of the release package, copied beside the test program.
mc_add_test(release_example_tests
  platform/test_release_examples.cpp)
target_link_libraries(release_example_tests PRIVATE mc_config)
foreach(example OLM_CT.ini MainCircuit.ini)
  configure_file(${CMAKE_SOURCE_DIR}/package/${example} ${CMAKE_BINARY_DIR}/package/${example} COPYONLY)
endforeach()

# The release package carries the checker, and its own files pass it.
if(WIN32 AND TARGET plugin-host)
  add_test(NAME release_package_checks_clean
    COMMAND ${CMAKE_COMMAND}
      "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
      -DBUILD_DIR=${CMAKE_BINARY_DIR}
      -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/release_package
      -P ${CMAKE_CURRENT_SOURCE_DIR}/platform/check_package.cmake)
  set_tests_properties(release_package_checks_clean PROPERTIES TIMEOUT 120)
endif()
