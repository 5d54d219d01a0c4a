# One static library per source folder, each declaring the folders it builds
# on and the libraries it calls. A folder's headers are reached as
# "<folder>/Header.h" through an include root of its own that holds nothing
# but a link to that folder, and a library sees only its own root and those
# of what it depends on: a lower folder that includes a higher one does not
# compile, and a folder that calls a library it did not declare does not
# link.
#
#   ombrix_layer(<folder under src/> [TIMED] [DEPENDS <folder>...] [LIBRARIES <target>...])
#
# TIMED marks the folders whose code runs between a test's clock readings
# (the workloads, their data, the timed loops, the worker start line and the
# coordinator's timing): they are built without optimisation, as the scores
# are defined (OMBRIX_OWN_FLAGS). Every other folder is built optimised
# (OMBRIX_OPTIMISED_FLAGS). The library is ombrix_<folder> with '/' made '_'
# (ombrix_server_storage).

set(OMBRIX_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)

# The include root of one folder: <roots>/<name>/<folder> links to src/<folder>.
function(ombrix_layer_root folder out)
  string(REPLACE "/" "_" name "${folder}")
  set(root ${OMBRIX_LAYER_ROOTS}/${name})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  set(${out} ${root} PARENT_SCOPE)
endfunction()

function(ombrix_layer folder)
  cmake_parse_arguments(LAYER "TIMED" "" "DEPENDS;LIBRARIES" ${ARGN})
  string(REPLACE "/" "_" name "${folder}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  ombrix_layer_root(${folder} root)
  add_library(ombrix_${name} STATIC ${sources})
  target_include_directories(ombrix_${name} PUBLIC ${root})
  if(LAYER_TIMED)
    set(flags ${OMBRIX_OWN_FLAGS})
    set_property(GLOBAL APPEND PROPERTY OMBRIX_TIMED_LAYERS ${folder})
  else()
    set(flags ${OMBRIX_OPTIMISED_FLAGS})
  endif()
  target_compile_options(ombrix_${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${flags}>)
  target_compile_definitions(ombrix_${name} PUBLIC OMBRIX_ARCH_${OMBRIX_ARCH})
  foreach(dependency ${LAYER_DEPENDS})
    string(REPLACE "/" "_" dependency "${dependency}")
    target_link_libraries(ombrix_${name} PUBLIC ombrix_${dependency})
  endforeach()
  target_link_libraries(ombrix_${name} PUBLIC ${LAYER_LIBRARIES})
  if(OMBRIX_SANITIZE)
    target_compile_options(ombrix_${name} PUBLIC -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(ombrix_${name} PUBLIC -fsanitize=address,undefined)
  endif()
  set_property(GLOBAL APPEND PROPERTY OMBRIX_LAYERS ombrix_${name})
  # The declared layers, for the test that holds the README's table to them.
  if(LAYER_TIMED)
    set(build TIMED)
  else()
    set(build OPTIMISED)
  endif()
  string(REPLACE ";" "," dependencies "${LAYER_DEPENDS}")
  set_property(GLOBAL APPEND PROPERTY OMBRIX_LAYER_DECLARATIONS "${folder}|${build}|${dependencies}")
endfunction()

# A TIMED folder that a program without timed spans needs too (the results
# service reaches the clock and debug log through the machine description)
# is built a second time, optimised: ombrix_<folder>_optimised, the same
# sources and dependencies. Such a program links it whole, ahead of every
# other library (ombrix_link_optimised_twins), so none of the unoptimised
# build's objects is taken into it.
function(ombrix_optimised_twin folder)
  string(REPLACE "/" "_" name "${folder}")
  get_target_property(sources ombrix_${name} SOURCES)
  get_target_property(includes ombrix_${name} INTERFACE_INCLUDE_DIRECTORIES)
  get_target_property(links ombrix_${name} INTERFACE_LINK_LIBRARIES)
  add_library(ombrix_${name}_optimised STATIC ${sources})
  target_include_directories(ombrix_${name}_optimised PUBLIC ${includes})
  target_compile_options(ombrix_${name}_optimised PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${OMBRIX_OPTIMISED_FLAGS}>)
  target_compile_definitions(ombrix_${name}_optimised PUBLIC OMBRIX_ARCH_${OMBRIX_ARCH})
  if(links)
    target_link_libraries(ombrix_${name}_optimised PUBLIC ${links})
  endif()
  set_property(GLOBAL APPEND PROPERTY OMBRIX_OPTIMISED_TWINS ombrix_${name}_optimised)
endfunction()

function(ombrix_link_optimised_twins target)
  get_property(twins GLOBAL PROPERTY OMBRIX_OPTIMISED_TWINS)
  foreach(twin ${twins})
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${twin}>")
  endforeach()
endfunction()

# What differs by processor lives in src/platform/<arch>/ and is chosen by
# the build; each of its sources implements an interface of one folder and
# is built into that folder's library, with the platform headers beside it.
set(OMBRIX_PLATFORM_LAYER_OF
    VectorKernels simd
    NeonKernelTable simd
    VectorKernelTable simd
    MachineFiles sysinfo
    DatabaseWorkerMemory memory
    MemoryKernels memory
    ClockLoop probes)

function(ombrix_platform_sources)
  ombrix_layer_root(platform platformRoot)
  foreach(dir ${OMBRIX_PLATFORM_DIRS})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/${dir}/*.cpp
         ${CMAKE_SOURCE_DIR}/src/platform/${dir}/*.S)
    foreach(source ${sources})
      get_filename_component(stem ${source} NAME_WE)
      list(FIND OMBRIX_PLATFORM_LAYER_OF ${stem} at)
      if(at EQUAL -1)
        message(FATAL_ERROR "src/platform/${dir}/${stem}: name the folder whose interface it implements in OMBRIX_PLATFORM_LAYER_OF (cmake/Layers.cmake)")
      endif()
      math(EXPR at "${at} + 1")
      list(GET OMBRIX_PLATFORM_LAYER_OF ${at} layer)
      target_sources(ombrix_${layer} PRIVATE ${source})
      target_include_directories(ombrix_${layer} PRIVATE ${platformRoot})
    endforeach()
  endforeach()
endfunction()
