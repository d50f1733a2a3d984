# Run by cpack once it has packed: the ZIP is made again from the staged files
# so that a second build of the same bytes packs into the same bytes. Every
# file gets one fixed time and mode, the entries go in the order of their
# names, and no extra fields are written (cpack's carry the time each file
# was staged). The ZIP stores local times, so the packing runs in UTC.
get_filename_component(top "${CPACK_TEMPORARY_DIRECTORY}" NAME)
get_filename_component(staging "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
file(GLOB_RECURSE staged RELATIVE "${staging}" "${CPACK_TEMPORARY_DIRECTORY}/*")
list(SORT staged)
foreach(path IN LISTS staged)
  file(CHMOD "${staging}/${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  # 2000-01-01 00:00 UTC: a ZIP cannot hold a time before 1980.
  execute_process(COMMAND touch -d @946684800 "${staging}/${path}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
string(REPLACE ";" "\n" names "${staged}")
file(WRITE "${staging}/${top}.files" "${names}\n")
foreach(zip IN LISTS CPACK_PACKAGE_FILES)
  file(REMOVE "${zip}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0 zip -q -X -D -9 "${zip}" -@
    INPUT_FILE "${staging}/${top}.files" WORKING_DIRECTORY "${staging}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
