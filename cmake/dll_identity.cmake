# What makes MainCircuit.dll identifiable and reproducible: a version resource
# from the project version, no link timestamp, a fixed image base, and its
# debug information split off into MainCircuit.debug beside it, with paths
# relative to the source tree, so that the same sources give the same bytes in
# any build folder and a crash address turns into a source line
# (docs/crash-addresses.md).
enable_language(RC)
set(MC_RC_TYPE VFT_DLL)
set(MC_RC_DESCRIPTION "Main power circuit of a DC/AC electric multiple unit (train simulator plug-in)")
set(MC_RC_NAME MainCircuit)
set(MC_RC_FILE MainCircuit.dll)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.rc.in ${CMAKE_BINARY_DIR}/MainCircuit.rc @ONLY)
target_sources(MainCircuit PRIVATE ${CMAKE_BINARY_DIR}/MainCircuit.rc)

# The image base a crash offset is added to: the one Microsoft's linker gives a 64-bit DLL.
set(MC_DLL_IMAGE_BASE 0x180000000)
target_link_options(MainCircuit PRIVATE -Wl,--no-insert-timestamp -Wl,--image-base=${MC_DLL_IMAGE_BASE})

# Line tables for the module's own code (-g changes no generated code), the
# files named from the top of the tree. The build folder lies inside the tree
# and the last matching map wins, so it comes last.
set(MC_DEBUG_PATH_OPTIONS -g
  -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=
  -ffile-prefix-map=${CMAKE_BINARY_DIR}=
  -ffile-prefix-map=${CMAKE_BINARY_DIR}/=
  # the assembler writes the folder it runs in as the line table's first directory
  -Wa,--debug-prefix-map=${CMAKE_BINARY_DIR}=)
foreach(target mc_ini_reader mc_platform mc_config mc_circuit mc_cab mc_plugin MainCircuit)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${MC_DEBUG_PATH_OPTIONS}>)
endforeach()
# With link-time optimisation the frame's code is compiled again at the link,
# so the link needs the same line tables and maps.
target_link_options(MainCircuit PRIVATE ${MC_DEBUG_PATH_OPTIONS})

# objcopy stamps the files it writes with the time unless SOURCE_DATE_EPOCH says otherwise.
set(MC_DLL_DEBUG_FILE MainCircuit.debug)
set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})
add_custom_command(TARGET MainCircuit POST_BUILD
  COMMAND ${objcopy} --only-keep-debug MainCircuit.dll ${MC_DLL_DEBUG_FILE}
  COMMAND ${objcopy} --strip-all --add-gnu-debuglink=${MC_DLL_DEBUG_FILE} MainCircuit.dll
  WORKING_DIRECTORY $<TARGET_FILE_DIR:MainCircuit>
  COMMENT "Splitting the debug information of MainCircuit.dll off into ${MC_DLL_DEBUG_FILE}"
  VERBATIM)
