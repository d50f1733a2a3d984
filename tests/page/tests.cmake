# The timeline page in headless Chromium, driven from Node through
# puppeteer-core (scripts/deps.sh installs Chromium and runs npm ci here).
# A native build only: the page is the same from every build.
find_program(MC_NODE node)
if(TARGET plugin-host AND NOT CMAKE_CROSSCOMPILING AND MC_NODE)
  set(page_work ${CMAKE_CURRENT_BINARY_DIR}/page)
  add_test(NAME page_in_chromium
    COMMAND ${CMAKE_COMMAND} -E env PLUGIN_HOST=$<TARGET_FILE:plugin-host> PAGE_WORK=${page_work}
            ${MC_NODE} --test --test-concurrency=1 ${CMAKE_CURRENT_SOURCE_DIR}/page/page.test.mjs)
  set_tests_properties(page_in_chromium PROPERTIES TIMEOUT 300)
endif()
