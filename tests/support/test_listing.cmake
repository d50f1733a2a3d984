# Read by the scripts that look over a build's tests: the listing ctest gives,
# cut into one small JSON object a test, and one property of such a test.

# Sets, in the caller, `test_count` and `test_0` … to the JSON object of each
# test of `ctest --show-only=json-v1` in BUILD_DIR. Each object is parsed on
# its own: parsing the whole listing again for every test took a minute for
# a build's 1,200 tests. ctest writes every test object from a line "    {"
# to a line "    }" (deeper objects are indented further); the cut is checked
# against the listing's own count of tests.
function(mc_read_test_listing ctest build_dir)
  execute_process(COMMAND ${ctest} --show-only=json-v1 WORKING_DIRECTORY ${build_dir}
    OUTPUT_VARIABLE json RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ctest --show-only failed in ${build_dir}")
  endif()
  string(JSON expected LENGTH "${json}" tests)
  string(FIND "${json}" "\n  \"tests\" : \n  [" at)
  if(at LESS 0)
    message(FATAL_ERROR "no list of tests in the listing of ${build_dir}")
  endif()
  string(SUBSTRING "${json}" ${at} -1 rest)
  set(count 0)
  set(more 1)
  while(more)
    string(FIND "${rest}" "\n    {\n" begin)
    string(FIND "${rest}" "\n    }" end)
    if(begin LESS 0 OR end LESS begin)
      break()
    endif()
    math(EXPR length "${end} + 6 - ${begin}")
    string(SUBSTRING "${rest}" ${begin} ${length} object)
    set(test_${count} "${object}" PARENT_SCOPE)
    math(EXPR count "${count} + 1")
    math(EXPR next "${end} + 6")
    string(SUBSTRING "${rest}" ${next} -1 rest)
  endwhile()
  if(NOT count EQUAL expected)
    message(FATAL_ERROR "cut the listing of ${build_dir} into ${count} tests, but it holds ${expected}: "
                        "has the layout of ctest's listing changed?")
  endif()
  set(test_count ${count} PARENT_SCOPE)
endfunction()

# Sets `out` to the value of property `name` of the test whose JSON object is
# `test`, or to "" without it.
function(mc_test_property test name out)
  set(value "")
  string(JSON properties ERROR_VARIABLE none GET "${test}" properties)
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
