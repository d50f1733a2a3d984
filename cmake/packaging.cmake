# The release package for vehicle authors, one folder named for the release:
# at its top what goes into a vehicle folder (the DLL and both INI files
# holding the defaults with every key explained) and the text that lists
# every file; plugin-host.exe (static, no other DLL) for checking a vehicle
# folder in tools/; and the debug files that turn a crash address into a
# source line (docs/crash-addresses.md) in debug/. `cpack` in build/windows.

# The text is the marked part of docs/vehicle-authors.md, made plain whenever
# the package is made, so that it cannot fall behind the manual.
set(MC_VEHICLE_TEXT ${CMAKE_BINARY_DIR}/package/VEHICLE-AUTHORS.txt)
install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\"
    \"-DMARKDOWN=${PROJECT_SOURCE_DIR}/docs/vehicle-authors.md\" \"-DOUTPUT=${MC_VEHICLE_TEXT}\"
    -P \"${PROJECT_SOURCE_DIR}/cmake/vehicle_text.cmake\" COMMAND_ERROR_IS_FATAL ANY)")

# Every file of the package, as FOLDER|FILE; the tests read the layout from here.
set(MC_PACKAGE_FILES
  ".|$<TARGET_FILE_DIR:MainCircuit>/MainCircuit.dll"
  ".|${PROJECT_SOURCE_DIR}/package/OLM_CT.ini"
  ".|${PROJECT_SOURCE_DIR}/package/MainCircuit.ini"
  ".|${MC_VEHICLE_TEXT}"
  "debug|$<TARGET_FILE_DIR:MainCircuit>/${MC_DLL_DEBUG_FILE}")
if(TARGET plugin-host)
  list(APPEND MC_PACKAGE_FILES
    "tools|$<TARGET_FILE_DIR:plugin-host>/plugin-host.exe"
    "debug|$<TARGET_FILE_DIR:plugin-host>/${MC_HOST_DEBUG_FILE}")
endif()
# The recorder in a folder of its own, with its two steps as a text made
# from its marked part of the same manual.
set(MC_RECORDER_TEXT ${CMAKE_BINARY_DIR}/package/RECORDER.txt)
install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\"
    \"-DMARKDOWN=${PROJECT_SOURCE_DIR}/docs/vehicle-authors.md\" \"-DOUTPUT=${MC_RECORDER_TEXT}\" -DMARK=RECORDER.txt
    -P \"${PROJECT_SOURCE_DIR}/cmake/vehicle_text.cmake\" COMMAND_ERROR_IS_FATAL ANY)")
list(APPEND MC_PACKAGE_FILES
  "recorder|$<TARGET_FILE_DIR:MainCircuitRecorder>/MainCircuit.dll"
  "recorder|${MC_RECORDER_TEXT}")
set(MC_PACKAGE_LAYOUT "")
foreach(entry IN LISTS MC_PACKAGE_FILES)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 folder)
  list(GET entry 1 file)
  install(FILES ${file} DESTINATION ${folder})
  get_filename_component(name "${file}" NAME)
  if(folder STREQUAL ".")
    list(APPEND MC_PACKAGE_LAYOUT ${name})
  else()
    list(APPEND MC_PACKAGE_LAYOUT ${folder}/${name})
  endif()
endforeach()

# Packing needs the DLL and plugin-host only, not the test programs.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME MainCircuit)
set(CPACK_PACKAGE_FILE_NAME MainCircuit-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The DLL is stripped as it is linked: the package holds the bytes the tests ran.
set(CPACK_STRIP_FILES OFF)
# The same files give the same ZIP.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/reproducible_zip.cmake)
include(CPack)
