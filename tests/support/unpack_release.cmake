# For the scripts that check the release ZIP: packs it as `cpack` does into
# WORK_DIR/package and unpacks it into WORK_DIR/unpacked. Sets `zip` to the
# ZIP's path and `top` to the one folder it unpacks into.
function(mc_unpack_release cpack_config work_dir)
  file(REMOVE_RECURSE "${work_dir}/package" "${work_dir}/unpacked")
  file(MAKE_DIRECTORY "${work_dir}/unpacked")
  execute_process(COMMAND "${CMAKE_CPACK_COMMAND}" --config "${cpack_config}" -B "${work_dir}/package"
    RESULT_VARIABLE packed OUTPUT_VARIABLE output ERROR_VARIABLE output)
  file(GLOB packages "${work_dir}/package/*.zip")
  list(LENGTH packages count)
  if(NOT packed EQUAL 0 OR NOT count EQUAL 1)
    message(FATAL_ERROR "cpack made no package:\n${output}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${packages}"
    WORKING_DIRECTORY "${work_dir}/unpacked" RESULT_VARIABLE unpacked)
  file(GLOB folders "${work_dir}/unpacked/*")
  list(LENGTH folders count)
  if(NOT unpacked EQUAL 0 OR NOT count EQUAL 1 OR NOT IS_DIRECTORY "${folders}")
    message(FATAL_ERROR "${packages} does not unpack into one folder: ${folders}")
  endif()
  set(zip "${packages}" PARENT_SCOPE)
  set(top "${folders}" PARENT_SCOPE)
endfunction()
