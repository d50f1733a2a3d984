# The release package for vehicle authors: the DLL, its debug file (for
# turning a crash address into a source line, docs/crash-addresses.md), both
# INI files holding the defaults with every key explained, and a short text.
# `cpack` in build/windows.
install(TARGETS MainCircuit RUNTIME DESTINATION .)
install(FILES
  $<TARGET_FILE_DIR:MainCircuit>/${MC_DLL_DEBUG_FILE}
  package/OLM_CT.ini
  package/MainCircuit.ini
  package/VEHICLE-AUTHORS.txt
  DESTINATION .)

# Packing needs the DLL only, not the test programs.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME MainCircuit)
set(CPACK_PACKAGE_FILE_NAME MainCircuit-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
# The DLL is stripped as it is linked: the package holds the bytes the tests ran.
set(CPACK_STRIP_FILES OFF)
include(CPack)
