# The service with real parts: FTP on loopback, HTTPS, the program's own
# submission, headless Chromium for the pages.
find_program(OMBRIX_SERVER_TEST_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(OMBRIX_SERVER_CHROMIUM NAMES chromium PATHS /usr/bin NO_DEFAULT_PATH)
set(service_script ${CMAKE_CURRENT_LIST_DIR}/service_e2e.py)

add_test(NAME service_lifecycle
         COMMAND ${OMBRIX_SERVER_TEST_PYTHON} ${service_script} lifecycle $<TARGET_FILE:ombrix-server>
                 ${OMBRIX_CHECKSUM_SALT_FILE} ${OMBRIX_DEVELOPMENT_SALT_DIR}/DevelopmentSalt.inc)
set_tests_properties(service_lifecycle PROPERTIES TIMEOUT 120 LABELS server)

# The screenshots stay in the build directory as the run's artefacts.
add_test(NAME service_submission_end_to_end
         COMMAND ${OMBRIX_SERVER_TEST_PYTHON} ${service_script} submit $<TARGET_FILE:ombrix>
                 $<TARGET_FILE:ombrix-server> ${OMBRIX_CHECKSUM_SALT_FILE} ${OMBRIX_SERVER_CHROMIUM}
                 ${CMAKE_CURRENT_LIST_DIR}/../pages/page_check.py ${CMAKE_BINARY_DIR}/service-pages)
set_tests_properties(service_submission_end_to_end PROPERTIES TIMEOUT 900 LABELS "server;service;browser")

# The C++ side of the scripted tests: the tests' PostgreSQL server and
# signed results files, as a program.
add_executable(ombrix_service_helper ${CMAKE_CURRENT_LIST_DIR}/service_helper.cpp)
target_compile_options(ombrix_service_helper PRIVATE ${OMBRIX_OWN_FLAGS})
target_include_directories(ombrix_service_helper PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(ombrix_service_helper PRIVATE ombrix_server_bench_support)

# Hostile and careless clients against the real binary over HTTPS.
add_test(NAME service_hostile_clients
         COMMAND ${OMBRIX_SERVER_TEST_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/hostile_clients.py
                 $<TARGET_FILE:ombrix-server> $<TARGET_FILE:ombrix_service_helper> ${OMBRIX_CHECKSUM_SALT_FILE})
set_tests_properties(service_hostile_clients PROPERTIES TIMEOUT 300 LABELS server)

# The README's many-server setup under load: nginx (TLS) in front of two
# servers on one PostgreSQL, one of them killed and started again.
find_program(OMBRIX_SERVER_NGINX NAMES nginx PATHS /usr/sbin NO_DEFAULT_PATH)
add_test(NAME service_many_servers
         COMMAND ${OMBRIX_SERVER_TEST_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/many_servers.py $<TARGET_FILE:ombrix-server>
                 $<TARGET_FILE:ombrix_service_helper> ${OMBRIX_CHECKSUM_SALT_FILE} ${OMBRIX_SERVER_NGINX}
                 ${CMAKE_SOURCE_DIR}/README.md)
set_tests_properties(service_many_servers PROPERTIES TIMEOUT 300 LABELS "server;service")

# Fair to every client under costly requests, and the faults found from
# outside, against the real binary over HTTPS (the IPv6 case in a network
# namespace of its own: unshare and ip, as root).
add_test(NAME service_fair_clients
         COMMAND ${OMBRIX_SERVER_TEST_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/fair_service.py
                 $<TARGET_FILE:ombrix-server> $<TARGET_FILE:ombrix_service_helper> ${OMBRIX_CHECKSUM_SALT_FILE})
set_tests_properties(service_fair_clients PROPERTIES TIMEOUT 600 LABELS server)
