# The results service (ombrix-server): built for the machine it is built on
# only. It shares the results file's reader and checksum with the program.
pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(PQXX REQUIRED IMPORTED_TARGET libpqxx)
find_package(OpenSSL REQUIRED)

set(OMBRIX_SERVER_FOLDERS settings storage registration pages api http)
set(OMBRIX_SERVER_SOURCES)
foreach(dir ${OMBRIX_SERVER_FOLDERS})
  file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${dir}/*.cpp)
  list(APPEND OMBRIX_SERVER_SOURCES ${dir_sources})
endforeach()
list(REMOVE_ITEM OMBRIX_SERVER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/http/main.cpp)

add_library(ombrix_server_core STATIC ${OMBRIX_SERVER_SOURCES})
# The settings recognise the build's public development salt.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/settings/ServerSettings.cpp PROPERTIES
  INCLUDE_DIRECTORIES ${OMBRIX_DEVELOPMENT_SALT_DIR}
  OBJECT_DEPENDS ${OMBRIX_DEVELOPMENT_SALT_DIR}/DevelopmentSalt.inc)
target_compile_options(ombrix_server_core PRIVATE ${OMBRIX_OWN_FLAGS})
target_link_libraries(ombrix_server_core PUBLIC ombrix_core PkgConfig::CPPHTTPLIB PkgConfig::PQXX
                      OpenSSL::SSL OpenSSL::Crypto)

if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/http/main.cpp)
  add_executable(ombrix-server ${CMAKE_CURRENT_LIST_DIR}/http/main.cpp)
  target_compile_options(ombrix-server PRIVATE ${OMBRIX_OWN_FLAGS})
  target_link_libraries(ombrix-server PRIVATE ombrix_server_core)
endif()

# Bench programs of the service: one per source in bench/server/ with a
# main; GeneratedResults fills a database for them.
set(server_bench_dir ${CMAKE_SOURCE_DIR}/bench/server)
add_library(ombrix_server_bench_support STATIC ${server_bench_dir}/GeneratedResults.cpp)
target_compile_options(ombrix_server_bench_support PRIVATE ${OMBRIX_OWN_FLAGS})
target_link_libraries(ombrix_server_bench_support PUBLIC ombrix_server_core)
target_include_directories(ombrix_server_bench_support PUBLIC ${CMAKE_SOURCE_DIR})
foreach(name server_load server_pages)
  add_executable(bench_${name} ${server_bench_dir}/${name}.cpp)
  target_compile_options(bench_${name} PRIVATE ${OMBRIX_OWN_FLAGS})
  target_link_libraries(bench_${name} PRIVATE ombrix_server_bench_support)
  # The PostgreSQL server the tests start serves the benches too.
  target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endforeach()
