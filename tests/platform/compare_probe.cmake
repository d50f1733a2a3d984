# Runs the INI probe and compares its output with the recorded reads of the
# real profile functions under Wine. With MC_UPDATE_GOLDEN set in the
# environment, the Windows build records its output instead: only Wine's reads
# are the truth.
# Arguments: EMULATOR (empty on Linux), PROBE, WORK_DIR, GOLDEN.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${EMULATOR} ${PROBE} ${WORK_DIR}/corpus ${WORK_DIR}/reads.txt RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ini_probe failed: ${result}")
endif()
if(DEFINED ENV{MC_UPDATE_GOLDEN} AND EMULATOR)
  file(COPY_FILE ${WORK_DIR}/reads.txt ${GOLDEN})
  message(STATUS "Recorded ${GOLDEN}")
  return()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${GOLDEN} ${WORK_DIR}/reads.txt RESULT_VARIABLE differ)
if(differ)
  execute_process(COMMAND diff -u ${GOLDEN} ${WORK_DIR}/reads.txt)
  message(FATAL_ERROR "INI reads differ from the profile functions' (- recorded under Wine, + this build)")
endif()
