# The release package for vehicle authors: the DLL, its debug file (for
# turning a crash address into a source line, docs/crash-addresses.md), both
# INI files holding the defaults with every key explained, a short text, and
# plugin-host.exe (static, no other DLL) for checking a vehicle folder.
# `cpack` in build/windows.
install(TARGETS MainCircuit RUNTIME DESTINATION .)
if(TARGET plugin-host)
  install(TARGETS plugin-host RUNTIME DESTINATION .)
endif()

# The text is the marked part of docs/vehicle-authors.md, made plain whenever
# the package is made, so that it cannot fall behind the manual.
set(MC_VEHICLE_TEXT ${CMAKE_BINARY_DIR}/package/VEHICLE-AUTHORS.txt)
install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\"
    \"-DMARKDOWN=${PROJECT_SOURCE_DIR}/docs/vehicle-authors.md\" \"-DOUTPUT=${MC_VEHICLE_TEXT}\"
    -P \"${PROJECT_SOURCE_DIR}/cmake/vehicle_text.cmake\" COMMAND_ERROR_IS_FATAL ANY)")
install(FILES
  $<TARGET_FILE_DIR:MainCircuit>/${MC_DLL_DEBUG_FILE}
  package/OLM_CT.ini
  package/MainCircuit.ini
  ${MC_VEHICLE_TEXT}
  DESTINATION .)

# The recorder in a folder of its own, with its two steps as a text.
set(MC_RECORDER_TEXT ${CMAKE_BINARY_DIR}/package/RECORDER.txt)
install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\"
    \"-DMARKDOWN=${PROJECT_SOURCE_DIR}/docs/vehicle-authors.md\" \"-DOUTPUT=${MC_RECORDER_TEXT}\" -DMARK=RECORDER.txt
    -P \"${PROJECT_SOURCE_DIR}/cmake/vehicle_text.cmake\" COMMAND_ERROR_IS_FATAL ANY)")
install(TARGETS MainCircuitRecorder RUNTIME DESTINATION recorder)
install(FILES ${MC_RECORDER_TEXT} DESTINATION recorder)

# Packing needs the DLL and plugin-host only, not the test programs.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME MainCircuit)
set(CPACK_PACKAGE_FILE_NAME MainCircuit-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
# The DLL is stripped as it is linked: the package holds the bytes the tests ran.
set(CPACK_STRIP_FILES OFF)
include(CPack)
