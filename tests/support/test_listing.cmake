# Read by the scripts that look over a build's tests: the listing ctest gives,
# and one property of one of its tests.

# Sets `listing` in the caller to the JSON of `ctest --show-only=json-v1` in BUILD_DIR.
function(mc_read_test_listing ctest build_dir)
  execute_process(COMMAND ${ctest} --show-only=json-v1 WORKING_DIRECTORY ${build_dir}
    OUTPUT_VARIABLE json RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ctest --show-only failed in ${build_dir}")
  endif()
  set(listing "${json}" PARENT_SCOPE)
endfunction()

# Sets `out` to the value of property `name` of test number `index`, or to "" without it.
function(mc_test_property listing index name out)
  set(value "")
  string(JSON properties ERROR_VARIABLE none GET "${listing}" tests ${index} properties)
  if(NOT none)
    string(JSON count LENGTH "${properties}")
    if(count GREATER 0)
      math(EXPR last "${count} - 1")
      foreach(p RANGE ${last})
        string(JSON key GET "${properties}" ${p} name)
        if(key STREQUAL name)
          string(JSON value GET "${properties}" ${p} value)
        endif()
      endforeach()
    endif()
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
