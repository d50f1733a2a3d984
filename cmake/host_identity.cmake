# plugin-host.exe as it ships: a version resource like the DLL's, no link
# timestamp, and stripped, with its debug information split off into
# plugin-host.debug beside it. Included from the folder that defines the
# target, which a post-build step must be.
set(MC_RC_TYPE VFT_APP)
set(MC_RC_DESCRIPTION "Stand-in host and checker for the MainCircuit train simulator plug-in")
set(MC_RC_NAME plugin-host)
set(MC_RC_FILE plugin-host.exe)
configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${CMAKE_BINARY_DIR}/plugin-host.rc @ONLY)
target_sources(plugin-host PRIVATE ${CMAKE_BINARY_DIR}/plugin-host.rc)
target_link_options(plugin-host PRIVATE -Wl,--no-insert-timestamp)

set(MC_HOST_DEBUG_FILE plugin-host.debug)
add_custom_command(TARGET plugin-host POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY} --only-keep-debug plugin-host.exe ${MC_HOST_DEBUG_FILE}
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${MC_HOST_DEBUG_FILE} plugin-host.exe
  WORKING_DIRECTORY $<TARGET_FILE_DIR:plugin-host>
  COMMENT "Splitting the debug information of plugin-host.exe off into ${MC_HOST_DEBUG_FILE}"
  VERBATIM)
set(MC_HOST_DEBUG_FILE ${MC_HOST_DEBUG_FILE} PARENT_SCOPE)
