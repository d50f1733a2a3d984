# Installs the release package into a fresh folder and runs the checker it
# carries on it: the package's own files must give "Nothing to flag." and
# exit 0, with plugin-host.exe beside the DLL.
# Arguments: EMULATOR, BUILD_DIR, WORK_DIR.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR} RESULT_VARIABLE installed
  OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()
foreach(file MainCircuit.dll plugin-host.exe OLM_CT.ini MainCircuit.ini VEHICLE-AUTHORS.txt)
  if(NOT EXISTS ${WORK_DIR}/${file})
    message(FATAL_ERROR "the package lacks ${file}")
  endif()
endforeach()
execute_process(COMMAND ${EMULATOR} ${WORK_DIR}/plugin-host.exe check ${WORK_DIR}
  RESULT_VARIABLE status OUTPUT_VARIABLE report)
if(NOT status EQUAL 0 OR NOT report MATCHES "Nothing to flag")
  message(FATAL_ERROR "the package's checker on the package's files: exit ${status}\n${report}")
endif()
