# The results service (ombrix-server): built for the machine it is built on
# only. It shares the results file's reader and checksum with the program.
# HTTP: Boost.Asio and Boost.Beast (header-only) with OpenSSL for TLS.
find_package(Boost 1.74 REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(PQXX REQUIRED IMPORTED_TARGET libpqxx)
find_package(OpenSSL REQUIRED)

# One library per folder, as for the program: storage at the bottom, the
# addresses and serving (http) at the top.
set(OMBRIX_SERVER_FOLDERS settings storage registration pages api http)
ombrix_layer(server/storage DEPENDS sidecar results statistics LIBRARIES PkgConfig::PQXX SQLite::SQLite3 ombrix_json_headers)
ombrix_layer(server/settings DEPENDS server/storage html common LIBRARIES OpenSSL::SSL OpenSSL::Crypto)
ombrix_layer(server/registration DEPENDS server/storage compare sidecar evidence results common
             LIBRARIES PkgConfig::CRYPTOPP ombrix_json_headers)
ombrix_layer(server/pages DEPENDS server/storage report html compare sidecar evidence statistics results
             LIBRARIES ombrix_json_headers)
ombrix_layer(server/api DEPENDS server/pages server/storage html results common LIBRARIES ombrix_json_headers)
ombrix_layer(server/http DEPENDS server/api server/pages server/registration server/settings server/storage html results common
             LIBRARIES Boost::headers Threads::Threads OpenSSL::SSL OpenSSL::Crypto)

add_library(ombrix_server_core INTERFACE)
target_link_libraries(ombrix_server_core INTERFACE ombrix_server_http)
# The settings recognise the build's public development salt.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/settings/ServerSettings.cpp PROPERTIES
  INCLUDE_DIRECTORIES ${OMBRIX_DEVELOPMENT_SALT_DIR}
  OBJECT_DEPENDS ${OMBRIX_DEVELOPMENT_SALT_DIR}/DevelopmentSalt.inc)

if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/http/main.cpp)
  add_executable(ombrix-server ${CMAKE_CURRENT_LIST_DIR}/http/main.cpp)
  target_compile_options(ombrix-server PRIVATE ${OMBRIX_OPTIMISED_FLAGS})
  ombrix_link_optimised_twins(ombrix-server)
  target_link_libraries(ombrix-server PRIVATE ombrix_server_core)
endif()

# Bench programs of the service: one per source in bench/server/ with a
# main; GeneratedResults fills a database for them.
set(server_bench_dir ${CMAKE_SOURCE_DIR}/bench/server)
add_library(ombrix_server_bench_support STATIC ${server_bench_dir}/GeneratedResults.cpp)
target_compile_options(ombrix_server_bench_support PRIVATE ${OMBRIX_OPTIMISED_FLAGS})
# Benches and tests ask the service as an independent client would: through
# cpp-httplib's client.
pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
target_link_libraries(ombrix_server_bench_support PUBLIC ombrix_server_core PkgConfig::CPPHTTPLIB)
target_include_directories(ombrix_server_bench_support PUBLIC ${CMAKE_SOURCE_DIR})
foreach(name server_load server_pages)
  add_executable(bench_${name} ${server_bench_dir}/${name}.cpp)
  target_compile_options(bench_${name} PRIVATE ${OMBRIX_OPTIMISED_FLAGS})
  ombrix_link_optimised_twins(bench_${name})
  target_link_libraries(bench_${name} PRIVATE ombrix_server_bench_support)
  # The PostgreSQL server the tests start serves the benches too.
  target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endforeach()
