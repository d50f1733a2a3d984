# The DLL as it ships: its version resource, imports, size, timestamp, a
# second build from the same sources, the crash-address lookup the docs
# describe, and the release ZIP.
if(WIN32)
  set(dll $<TARGET_FILE:MainCircuit>)
  set(debug_file $<TARGET_FILE_DIR:MainCircuit>/${MC_DLL_DEBUG_FILE})
  # 150 KB: the module's own code, its tables and its variables, without the
  # static C++ library, its locale system or a thread library.
  add_test(NAME dll_version_imports_size
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/release_dll/check_identity.sh ${dll} ${PROJECT_VERSION} 153600)

  # What Windows' own version functions read from it, under Wine.
  add_executable(version_probe release_dll/version_probe.cpp)
  target_link_options(version_probe PRIVATE -municode)
  target_link_libraries(version_probe PRIVATE version)
  # And plugin-host.exe names itself as the DLL does: file type 2 is a DLL, 1 a program.
  string(REPLACE "." "\\." version_pattern ${PROJECT_VERSION})
  foreach(probe "dll_version_seen_by_windows|${dll}|2|Main power circuit"
      "host_version_seen_by_windows|$<TARGET_FILE:plugin-host>|1|Stand-in host")
    string(REPLACE "|" ";" probe "${probe}")
    list(GET probe 0 name)
    list(GET probe 1 file)
    list(GET probe 2 type)
    list(GET probe 3 description)
    add_test(NAME ${name} COMMAND version_probe ${file})
    set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION
      "file ${version_pattern}\\.0, product ${version_pattern}\\.0, type ${type}\r?\nProductName: MainCircuit\r?\nFileDescription: ${description}[^\n]*\nFileVersion: ${version_pattern}\r?\nProductVersion: ${version_pattern}")
  endforeach()

  add_test(NAME dll_reproducible
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DTOOLCHAIN=${CMAKE_TOOLCHAIN_FILE}
      -DBUILD_TYPE=${CMAKE_BUILD_TYPE} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/second_build
      -DDLL=${dll} -DDEBUG_FILE=${debug_file} -DBUILD_DIR=${CMAKE_BINARY_DIR}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/release_dll/rebuild_compare.cmake)

  add_test(NAME dll_crash_offset_to_source_line
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/release_dll/check_crash_line.sh ${dll} ${debug_file} ${PROJECT_SOURCE_DIR})

  # The layout comes from the list that the package is made from.
  string(REPLACE ";" ":" layout "${MC_PACKAGE_LAYOUT}")
  add_test(NAME release_zip_layout_and_reproducible
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/package
      -DPACKAGE_NAME=MainCircuit-${PROJECT_VERSION}-win64 "-DLAYOUT=${layout}" -DDLL=${dll} -DDEBUG_FILE=${debug_file}
      -DRECORDER=$<TARGET_FILE:MainCircuitRecorder> -DOBJDUMP=${CMAKE_OBJDUMP}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/release_dll/check_package.cmake)

  set_tests_properties(dll_version_imports_size dll_version_seen_by_windows dll_crash_offset_to_source_line
    release_zip_layout_and_reproducible host_version_seen_by_windows PROPERTIES TIMEOUT 120)
  set_tests_properties(dll_reproducible PROPERTIES TIMEOUT 600)
endif()
