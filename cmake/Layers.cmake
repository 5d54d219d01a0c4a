# One static library per source folder, each declaring the folders it builds
# on. A folder's headers are reached as "<folder>/Header.h" through an
# include root of its own that holds nothing but a link to that folder, and
# a library sees only its own root and those of what it depends on: a lower
# folder that includes a higher one does not compile.
#
#   ombrix_layer(<folder under src/> [DEPENDS <folder>...] [LIBRARIES <target>...])
#
# The library is ombrix_<folder> with '/' made '_' (ombrix_server_storage).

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
  cmake_parse_arguments(LAYER "" "" "DEPENDS;LIBRARIES" ${ARGN})
  string(REPLACE "/" "_" name "${folder}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  ombrix_layer_root(${folder} root)
  add_library(ombrix_${name} STATIC ${sources})
  target_include_directories(ombrix_${name} PUBLIC ${root})
  target_compile_options(ombrix_${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${OMBRIX_OWN_FLAGS}>)
  target_compile_definitions(ombrix_${name} PUBLIC OMBRIX_ARCH_${OMBRIX_ARCH})
  foreach(dependency ${LAYER_DEPENDS})
    string(REPLACE "/" "_" dependency "${dependency}")
    target_link_libraries(ombrix_${name} PUBLIC ombrix_${dependency})
  endforeach()
  target_link_libraries(ombrix_${name} PUBLIC ombrix_deps ${LAYER_LIBRARIES})
  if(OMBRIX_SANITIZE)
    target_compile_options(ombrix_${name} PUBLIC -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(ombrix_${name} PUBLIC -fsanitize=address,undefined)
  endif()
  set_property(GLOBAL APPEND PROPERTY OMBRIX_LAYERS ombrix_${name})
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
    ClockLoop evidence)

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
