# Every library comes from Debian's packages; the same lines serve native and
# cross builds (the toolchain file points pkg-config at the target's files).
find_package(PkgConfig REQUIRED)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
set(CURSES_NEED_NCURSES TRUE)
find_package(Curses REQUIRED)
find_package(Threads REQUIRED)

# libyaml-cpp-dev is not multi-arch: cross builds use the native headers
# (identical on every architecture) with the target's runtime library.
if(CMAKE_CROSSCOMPILING)
  find_library(YAMLCPP_LIBRARY NAMES libyaml-cpp.so.0.7 yaml-cpp
               PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} NO_DEFAULT_PATH REQUIRED)
  add_library(yaml-cpp UNKNOWN IMPORTED)
  set_target_properties(yaml-cpp PROPERTIES IMPORTED_LOCATION ${YAMLCPP_LIBRARY})
  find_path(YAMLCPP_INCLUDE_DIR yaml-cpp/yaml.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  add_library(ombrix_yaml_headers INTERFACE)
  target_include_directories(ombrix_yaml_headers SYSTEM INTERFACE ${YAMLCPP_INCLUDE_DIR})
  set(OMBRIX_YAML yaml-cpp ombrix_yaml_headers)
else()
  find_package(yaml-cpp REQUIRED)
  set(OMBRIX_YAML yaml-cpp)
endif()

# nlohmann-json is header-only and architecture-independent (Multi-Arch:
# foreign): every target reads the native headers.
find_path(NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(ombrix_json_headers INTERFACE)
target_include_directories(ombrix_json_headers SYSTEM INTERFACE ${NLOHMANN_JSON_INCLUDE_DIR})

# Each layer names the ones it calls (ombrix_layer ... LIBRARIES): Bullet
# for the physics scene, Crypto++ for the checksum and the processor
# workloads, SQLite for the database test, libcurl for the submission,
# ncurses for the screen, yaml-cpp for the results file, nlohmann-json for
# the documents.
add_library(ombrix_curses INTERFACE)
target_link_libraries(ombrix_curses INTERFACE ${CURSES_LIBRARIES})
target_include_directories(ombrix_curses SYSTEM INTERFACE ${CURSES_INCLUDE_DIRS})
