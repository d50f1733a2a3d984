# The release package for vehicle authors: the DLL, both INI files holding the
# defaults with every key explained, a short text, and plugin-host.exe (static,
# no other DLL) for checking a vehicle folder. `cpack` in build/windows.
install(TARGETS MainCircuit RUNTIME DESTINATION .)
if(TARGET plugin-host)
  install(TARGETS plugin-host RUNTIME DESTINATION .)
endif()
install(FILES
  package/OLM_CT.ini
  package/MainCircuit.ini
  package/VEHICLE-AUTHORS.txt
  DESTINATION .)

# Packing needs the DLL and plugin-host only, not the test programs.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME MainCircuit)
set(CPACK_PACKAGE_FILE_NAME MainCircuit-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
