# Unpacks the release ZIP and runs the checker it carries as a vehicle author
# would: from the unpacked folder, on a vehicle folder whose name is not
# ASCII, holding the package's DLL and INI files. They must give "Nothing to
# flag." and exit 0.
# Arguments: EMULATOR, BUILD_DIR, WORK_DIR.
include(${CMAKE_CURRENT_LIST_DIR}/../support/unpack_release.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
mc_unpack_release(${BUILD_DIR}/CPackConfig.cmake ${WORK_DIR})
# Beside the unpacked folder, as a train folder next to a download.
set(vehicle "Züge/Baureihe 東 é")
get_filename_component(beside ${top} DIRECTORY)
file(MAKE_DIRECTORY "${beside}/${vehicle}")
file(COPY ${top}/MainCircuit.dll ${top}/OLM_CT.ini ${top}/MainCircuit.ini DESTINATION "${beside}/${vehicle}")
# Wine takes the command line in the locale's encoding.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 ${EMULATOR} tools/plugin-host.exe check "../${vehicle}"
  WORKING_DIRECTORY ${top} RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE report)
if(NOT status EQUAL 0 OR NOT report MATCHES "Nothing to flag")
  message(FATAL_ERROR "the package's checker on the package's files in ${vehicle}: exit ${status}\n${report}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
