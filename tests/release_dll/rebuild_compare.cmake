# Builds MainCircuit.dll a second time from the same sources in a fresh folder
# and compares it and its debug file with the build's, byte for byte: no
# timestamp, no path of the build folder may get in.
# Arguments: -DSOURCE_DIR= -DTOOLCHAIN= -DBUILD_TYPE= -DWORK_DIR= -DDLL= -DDEBUG_FILE=
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G Ninja
    -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DMC_WERROR=ON
    -DMC_BUILD_TESTS=OFF -DMC_BUILD_TOOLS=OFF
  OUTPUT_QUIET RESULT_VARIABLE configured)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "configuring the second build failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR} --target MainCircuit -j 4
  OUTPUT_QUIET RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "the second build failed")
endif()
foreach(file ${DLL} ${DEBUG_FILE})
  get_filename_component(name ${file} NAME)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${file} ${WORK_DIR}/${name} RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${name} differs between ${file} and the second build in ${WORK_DIR}")
  endif()
  file(SIZE ${file} size)
  message(STATUS "${name}: ${size} bytes, identical in both builds")
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
