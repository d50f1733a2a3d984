# A host built for the Microsoft ABI (clang for x86_64-pc-windows-msvc, no C
# runtime, lld-link against import libraries made by llvm-dlltool) drives the
# DLL under Wine through a call check of the Windows x64 convention, at the x87
# precision a Microsoft-built program starts with (0x27f), at 24 bits (0x7f)
# and with denormals flushed to zero; its trace must equal, byte for byte, the one the Linux driver writes
# from MainCircuit.so, checked in as golden/journeys.trace. A stub DLL that
# breaks each rule in turn shows that the check catches it.
set(mc_journeys_golden ${CMAKE_CURRENT_SOURCE_DIR}/msvc_host/golden/journeys.trace)
set(mc_journeys_work ${CMAKE_CURRENT_BINARY_DIR}/msvc_host)

if(NOT CMAKE_CROSSCOMPILING)
  add_executable(msvc_host_journeys msvc_host/linux_driver.cpp)
  target_link_libraries(msvc_host_journeys PRIVATE mc_harness)
  add_dependencies(msvc_host_journeys MainCircuit)
  add_test(NAME msvc_host_journeys_linux
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:msvc_host_journeys>
      "-DARGUMENTS=$<TARGET_FILE:MainCircuit>|${mc_journeys_work}/linux/module|${mc_journeys_work}/linux/journeys.trace"
      -DTRACE=${mc_journeys_work}/linux/journeys.trace -DGOLDEN=${mc_journeys_golden}
      -DWORK_DIR=${mc_journeys_work}/linux -P ${CMAKE_CURRENT_SOURCE_DIR}/msvc_host/compare_trace.cmake)
  set_tests_properties(msvc_host_journeys_linux PROPERTIES TIMEOUT 300)
  # The same through the recorder: the trace unchanged, and its journal replays identically.
  add_test(NAME msvc_host_journeys_linux_recorder
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:msvc_host_journeys>
      "-DARGUMENTS=$<TARGET_FILE:MainCircuitRecorder>|${mc_journeys_work}/linux_recorder/module|${mc_journeys_work}/linux_recorder/journeys.trace"
      -DTRACE=${mc_journeys_work}/linux_recorder/journeys.trace -DGOLDEN=${mc_journeys_golden}
      "-DREPLAY=sh|${CMAKE_CURRENT_SOURCE_DIR}/recorder/replay_each.sh|$<TARGET_FILE:plugin-host>|$<TARGET_FILE:MainCircuit>|-"
      -DWORK_DIR=${mc_journeys_work}/linux_recorder -P ${CMAKE_CURRENT_SOURCE_DIR}/msvc_host/compare_trace.cmake)
  set_tests_properties(msvc_host_journeys_linux_recorder PROPERTIES TIMEOUT 300)
  # `cmake --build --preset linux --target update-msvc-host-golden` rewrites the trace; review its diff like code.
  add_custom_target(update-msvc-host-golden
    COMMAND msvc_host_journeys $<TARGET_FILE:MainCircuit> ${mc_journeys_work}/update ${mc_journeys_golden}
    DEPENDS msvc_host_journeys MainCircuit VERBATIM)
elseif(WIN32)
  find_program(MC_CLANG NAMES clang clang-14)
  find_program(MC_LLD_LINK NAMES lld-link lld-link-14)
  find_program(MC_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)
  if(NOT MC_CLANG OR NOT MC_LLD_LINK OR NOT MC_DLLTOOL)
    message(FATAL_ERROR "the host built for the Microsoft ABI needs clang, lld-link and llvm-dlltool: "
      "install clang, lld and llvm (scripts/deps.sh lists them)")
  endif()
  set(here ${CMAKE_CURRENT_SOURCE_DIR}/msvc_host)
  set(out ${mc_journeys_work}/build)
  set(flags --target=x86_64-pc-windows-msvc -ffreestanding -nostdlib -O2 -Wall -Wextra -Wpedantic
    -ffp-contract=off -mno-stack-arg-probe -fno-stack-protector)
  if(MC_WERROR)
    list(APPEND flags -Werror)
  endif()
  add_custom_command(OUTPUT ${out}/host.obj ${out}/call_check.obj ${out}/stub.obj
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND ${MC_CLANG} ${flags} -c ${here}/host.c -o ${out}/host.obj
    COMMAND ${MC_CLANG} ${flags} -c ${here}/call_check.S -o ${out}/call_check.obj
    COMMAND ${MC_CLANG} ${flags} -c ${here}/misbehaving_stub.S -o ${out}/stub.obj
    DEPENDS ${here}/host.c ${here}/journeys.h ${here}/call_check.S ${here}/misbehaving_stub.S VERBATIM)
  add_custom_command(OUTPUT ${out}/kernel32.lib ${out}/MainCircuit.lib
    COMMAND ${MC_DLLTOOL} -m i386:x86-64 -d ${here}/kernel32.def -l ${out}/kernel32.lib
    COMMAND ${MC_DLLTOOL} -m i386:x86-64 -d ${PROJECT_SOURCE_DIR}/plugin/MainCircuit.def -D MainCircuit.dll
      -l ${out}/MainCircuit.lib
    DEPENDS ${here}/kernel32.def ${PROJECT_SOURCE_DIR}/plugin/MainCircuit.def VERBATIM)
  # The stub is a MainCircuit.dll of its own, in a folder with a copy of the host.
  add_custom_command(OUTPUT ${out}/msvc_host.exe ${out}/stub/MainCircuit.dll ${out}/stub/msvc_host.exe
    COMMAND ${MC_LLD_LINK} /nologo /entry:hostMain /subsystem:console /nodefaultlib /out:${out}/msvc_host.exe
      ${out}/host.obj ${out}/call_check.obj ${out}/kernel32.lib ${out}/MainCircuit.lib
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/stub
    COMMAND ${MC_LLD_LINK} /nologo /dll /noentry /nodefaultlib /def:${PROJECT_SOURCE_DIR}/plugin/MainCircuit.def
      /out:${out}/stub/MainCircuit.dll /implib:${out}/stub/MainCircuit.lib ${out}/stub.obj
    COMMAND ${CMAKE_COMMAND} -E copy ${out}/msvc_host.exe ${out}/stub/msvc_host.exe
    DEPENDS ${out}/host.obj ${out}/call_check.obj ${out}/stub.obj ${out}/kernel32.lib ${out}/MainCircuit.lib
    VERBATIM)
  add_custom_target(msvc_host ALL DEPENDS ${out}/msvc_host.exe ${out}/stub/MainCircuit.dll ${out}/stub/msvc_host.exe)

  # The x87 control word as a Microsoft-built program starts, at 24-bit
  # precision, and with MXCSR flushing denormals to zero both ways.
  foreach(state "x87_0x27f|0x27f|0x1f80" "x87_0x7f|0x7f|0x1f80" "flush_to_zero|0x27f|0x9fc0")
    string(REPLACE "|" ";" state "${state}")
    list(GET state 0 name)
    list(GET state 1 control_word)
    list(GET state 2 mxcsr)
    set(work ${mc_journeys_work}/${name})
    add_test(NAME msvc_host_journeys_${name}
      COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" -DPROGRAM=${work}/msvc_host.exe
        "-DCOPY=${out}/msvc_host.exe|$<TARGET_FILE:MainCircuit>"
        "-DARGUMENTS=trace|${control_word}|${work}/journeys.trace|${mxcsr}"
        -DTRACE=${work}/journeys.trace -DGOLDEN=${mc_journeys_golden} -DWORK_DIR=${work}
        -P ${here}/compare_trace.cmake)
    set_tests_properties(msvc_host_journeys_${name} PROPERTIES TIMEOUT 300)
  endforeach()

  # The host with the recorder bound in the module's place and the module beside it as MainCircuit.real.dll.
  set(work ${mc_journeys_work}/recorder)
  add_test(NAME msvc_host_journeys_recorder
    COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" -DPROGRAM=${work}/msvc_host.exe
      "-DCOPY=${out}/msvc_host.exe|$<TARGET_FILE:MainCircuitRecorder>|$<TARGET_FILE_DIR:MainCircuitRecorder>/MainCircuit.real.dll"
      "-DARGUMENTS=trace|0x27f|${work}/journeys.trace|0x1f80"
      -DTRACE=${work}/journeys.trace -DGOLDEN=${mc_journeys_golden} -DWORK_DIR=${work}
      "-DREPLAY=sh|${CMAKE_CURRENT_SOURCE_DIR}/recorder/replay_each.sh|$<TARGET_FILE:plugin-host>|$<TARGET_FILE:MainCircuit>|${CMAKE_CROSSCOMPILING_EMULATOR}"
      -P ${here}/compare_trace.cmake)
  set_tests_properties(msvc_host_journeys_recorder PROPERTIES TIMEOUT 300)

  add_test(NAME msvc_host_catches_stub_faults
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${out}/stub/msvc_host.exe stub 0x27f)
  set_tests_properties(msvc_host_catches_stub_faults PROPERTIES TIMEOUT 120
    PASS_REGULAR_EXPRESSION "every fault of the stub caught" FAIL_REGULAR_EXPRESSION "reported as")
endif()
