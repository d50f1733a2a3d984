# Packs the release ZIP as `cpack` does and checks what a vehicle author
# unpacks: one folder named for the release holding exactly the package's
# files where the build puts them, the DLL and its debug file byte for byte
# as the tests ran them, plugin-host.exe stripped and without a link
# timestamp, and every file named in VEHICLE-AUTHORS.txt. Then packs again,
# staging the files anew at a later time, and the two ZIPs must be the same
# bytes (dll_reproducible packs a second build's). The recorder the tests ran
# lies in recorder/, also byte for byte.
# Arguments: -DBUILD_DIR= -DWORK_DIR= -DPACKAGE_NAME= -DLAYOUT=a:dir/b -DDLL= -DDEBUG_FILE= -DRECORDER= -DOBJDUMP=
include(${CMAKE_CURRENT_LIST_DIR}/../support/unpack_release.cmake)
string(REPLACE ":" ";" LAYOUT "${LAYOUT}")
file(REMOVE_RECURSE ${WORK_DIR})
set(failures "")

mc_unpack_release(${BUILD_DIR}/CPackConfig.cmake ${WORK_DIR}/first)
set(first_zip ${zip})
get_filename_component(top_name ${top} NAME)
if(NOT top_name STREQUAL PACKAGE_NAME)
  string(APPEND failures "\n  the top folder is ${top_name}, not ${PACKAGE_NAME}")
endif()

file(GLOB_RECURSE packed RELATIVE ${top} ${top}/*)
list(SORT packed)
set(expected ${LAYOUT})
list(SORT expected)
if(NOT packed STREQUAL expected)
  string(APPEND failures "\n  it holds ${packed}\n  instead of ${expected}")
endif()

foreach(file ${DLL} ${DEBUG_FILE})
  get_filename_component(name ${file} NAME)
  file(GLOB_RECURSE found ${top}/${name})
  # The recorder is a MainCircuit.dll too, held to its own build below.
  list(FILTER found EXCLUDE REGEX "/recorder/")
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${file} ${found} RESULT_VARIABLE differs)
  if(NOT found OR differs)
    string(APPEND failures "\n  no ${name} equal to the build's")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${RECORDER} ${top}/recorder/MainCircuit.dll
  RESULT_VARIABLE differs)
if(differs)
  string(APPEND failures "\n  no recorder/MainCircuit.dll equal to the build's recorder")
endif()

file(GLOB_RECURSE host ${top}/*/plugin-host.exe)
execute_process(COMMAND ${OBJDUMP} -h -p ${host} OUTPUT_VARIABLE dump RESULT_VARIABLE dumped)
if(NOT dumped EQUAL 0 OR dump MATCHES "\\.debug_")
  string(APPEND failures "\n  plugin-host.exe keeps its debug sections")
endif()
if(NOT dump MATCHES "Time/Date[ \t]+Thu Jan  1 00:00:00 1970")
  string(APPEND failures "\n  plugin-host.exe carries a link timestamp")
endif()

file(READ ${top}/VEHICLE-AUTHORS.txt text)
foreach(path IN LISTS LAYOUT)
  string(REPLACE "/" "\\" windows_path "${path}")
  string(FIND "${text}" "${windows_path}" at)
  if(at EQUAL -1)
    string(APPEND failures "\n  VEHICLE-AUTHORS.txt does not name ${windows_path}")
  endif()
endforeach()

mc_unpack_release(${BUILD_DIR}/CPackConfig.cmake ${WORK_DIR}/second)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${first_zip} ${zip} RESULT_VARIABLE differs)
if(differs)
  string(APPEND failures "\n  a second packing of the same files gives other bytes")
endif()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${PACKAGE_NAME}.zip:${failures}")
endif()
file(SIZE ${first_zip} size)
message(STATUS "${PACKAGE_NAME}.zip, ${size} bytes: ${packed}")
file(REMOVE_RECURSE ${WORK_DIR})
