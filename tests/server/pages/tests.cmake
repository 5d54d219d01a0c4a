# The pages in a real browser: written from sample results, served over
# HTTPS on loopback and checked by page_check.py (native builds only; the
# browser is a host program). The screenshots stay in the build directory.
add_executable(sample_pages ${CMAKE_CURRENT_LIST_DIR}/sample_pages.cpp)
target_compile_options(sample_pages PRIVATE ${OMBRIX_OWN_FLAGS})
target_include_directories(sample_pages PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(sample_pages PRIVATE ombrix_server_core)

find_program(OMBRIX_PAGES_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(OMBRIX_PAGES_CHROMIUM NAMES chromium PATHS /usr/bin NO_DEFAULT_PATH)
if(OMBRIX_PAGES_PYTHON AND OMBRIX_PAGES_CHROMIUM)
  add_test(NAME server_pages_in_browser
           COMMAND ${OMBRIX_PAGES_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/pages_in_browser.py $<TARGET_FILE:sample_pages>
                   ${OMBRIX_PAGES_CHROMIUM} ${CMAKE_BINARY_DIR}/server-pages)
  set_tests_properties(server_pages_in_browser PROPERTIES TIMEOUT 600 LABELS "server;browser")
else()
  message(WARNING "python3 or chromium not found: the pages' browser test is not registered")
endif()
