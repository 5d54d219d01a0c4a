# Unit and component tests of the results service (native builds only).
set(server_test_sources)
foreach(dir ${OMBRIX_SERVER_FOLDERS})
  file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${dir}/*_test.cpp)
  list(APPEND server_test_sources ${dir_sources})
endforeach()
add_executable(ombrix_server_tests ${server_test_sources})
target_compile_options(ombrix_server_tests PRIVATE ${OMBRIX_OWN_FLAGS})
target_compile_definitions(ombrix_server_tests PRIVATE OMBRIX_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
target_include_directories(ombrix_server_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${OMBRIX_DEVELOPMENT_SALT_DIR})
# The registration tests read the service's replies with the program's own
# reader of them (submission/).
target_link_libraries(ombrix_server_tests PRIVATE ombrix_server_bench_support ombrix_submission GTest::gtest GTest::gtest_main)
gtest_discover_tests(ombrix_server_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                     PROPERTIES TIMEOUT 300 LABELS server)

# Further server tests with real parts (FTP, HTTPS, browser) register
# themselves in their folder's tests.cmake.
foreach(dir ${OMBRIX_SERVER_FOLDERS})
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${dir}/tests.cmake)
    include(${CMAKE_CURRENT_LIST_DIR}/${dir}/tests.cmake)
  endif()
endforeach()
