# Packs the release ZIP as `cpack` does and checks that it holds the DLL the
# tests ran, byte for byte, with its debug file beside it, and the recorder
# the tests ran in its folder with its instructions.
# Arguments: -DBUILD_DIR= -DWORK_DIR= -DPACKAGE_NAME= -DDLL= -DDEBUG_FILE= -DRECORDER=
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/unpacked)
execute_process(COMMAND cpack --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}
  OUTPUT_QUIET RESULT_VARIABLE packed)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "cpack failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${WORK_DIR}/${PACKAGE_NAME}.zip
  WORKING_DIRECTORY ${WORK_DIR}/unpacked RESULT_VARIABLE unpacked)
if(NOT unpacked EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${PACKAGE_NAME}.zip")
endif()
foreach(file ${DLL} ${DEBUG_FILE})
  get_filename_component(name ${file} NAME)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${file} ${WORK_DIR}/unpacked/${name}
    RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${PACKAGE_NAME}.zip holds no ${name} equal to the build's")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${RECORDER} ${WORK_DIR}/unpacked/recorder/MainCircuit.dll
  RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${PACKAGE_NAME}.zip holds no recorder/MainCircuit.dll equal to the build's recorder")
endif()
if(NOT EXISTS ${WORK_DIR}/unpacked/recorder/RECORDER.txt)
  message(FATAL_ERROR "${PACKAGE_NAME}.zip holds no recorder/RECORDER.txt")
endif()
file(GLOB packed_files RELATIVE ${WORK_DIR}/unpacked ${WORK_DIR}/unpacked/*)
message(STATUS "${PACKAGE_NAME}.zip: ${packed_files}")
file(REMOVE_RECURSE ${WORK_DIR})
