# Builds MainCircuit.dll a second time from the same sources in a fresh folder
# and compares it and its debug file with the build's, byte for byte: no
# timestamp, no path of the build folder may get in. With BUILD_DIR it builds
# plugin-host.exe as well and packs both builds' release ZIPs, which must be
# the same bytes too.
# Arguments: -DSOURCE_DIR= -DTOOLCHAIN= -DBUILD_TYPE= -DWORK_DIR= -DDLL= -DDEBUG_FILE= [-DBUILD_DIR=]
file(REMOVE_RECURSE ${WORK_DIR})
set(tools OFF)
set(targets MainCircuit)
if(BUILD_DIR)
  set(tools ON)
  list(APPEND targets plugin-host MainCircuitRecorder)
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G Ninja
    -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DMC_WERROR=ON
    -DMC_BUILD_TESTS=OFF -DMC_BUILD_TOOLS=${tools}
  OUTPUT_QUIET RESULT_VARIABLE configured)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "configuring the second build failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR} --target ${targets} -j 4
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
if(BUILD_DIR)
  set(packed_count 0)
  set(zips "")
  foreach(build ${BUILD_DIR} ${WORK_DIR})
    execute_process(COMMAND ${CMAKE_CPACK_COMMAND} --config ${build}/CPackConfig.cmake -B ${WORK_DIR}/zip
      OUTPUT_QUIET RESULT_VARIABLE packed)
    file(GLOB zip ${WORK_DIR}/zip/*.zip)
    if(NOT packed EQUAL 0 OR NOT zip)
      message(FATAL_ERROR "cpack failed in ${build}")
    endif()
    file(RENAME ${zip} ${WORK_DIR}/${packed_count}.zip)
    list(APPEND zips ${WORK_DIR}/${packed_count}.zip)
    math(EXPR packed_count "${packed_count} + 1")
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${zips} RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "the release ZIP differs between ${BUILD_DIR} and the second build in ${WORK_DIR}")
  endif()
  file(SIZE ${WORK_DIR}/0.zip size)
  message(STATUS "release ZIP: ${size} bytes, identical from both builds")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
