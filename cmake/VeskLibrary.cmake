# vesk_library(<target> <folder> [DEPS <targets>...])
#
# Every folder is one static library: its sources are every .cpp below the folder
# except those under tests/ and fuzz/; its GoogleTest suite is every .cpp under
# <folder>/tests. A folder without sources yet becomes an interface library, so the
# dependency graph stays whole while the tree grows.
#
# Includes are written from the repository root ("platform/json/reader.hpp"), but no
# target sees the whole root. Each library publishes its headers, all but those under
# a _helpers/ or tests/ folder, in a folder of its own in the build tree
# (vesk_include/<target>/public, the same paths linked to the sources), and sees its
# own folder whole through vesk_include/<target>/private. A target therefore sees its
# own headers and the public headers of what it depends on (DEPS, and theirs in
# turn): an include across a layer it does not depend on, or of another library's
# private header, fails to build.
#
# A suite sees its library's folder whole, and the shared test support
# (test_support/, through the vesk_test_support target).

# Links every header below <folder> (of the repository) into <stage>, under the same
# relative path; with PUBLIC_ONLY, those under _helpers/ or tests/ are left out.
function(_vesk_stage_headers stage folder)
  cmake_parse_arguments(ARG "PUBLIC_ONLY" "" "" ${ARGN})
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
       ${PROJECT_SOURCE_DIR}/${folder}/*.hpp ${PROJECT_SOURCE_DIR}/${folder}/*.h
       ${PROJECT_SOURCE_DIR}/${folder}/*.inc)
  foreach(header IN LISTS headers)
    if(ARG_PUBLIC_ONLY AND header MATCHES "(^|/)(_helpers|tests)/")
      continue()
    endif()
    get_filename_component(parent ${stage}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${header} ${stage}/${header} SYMBOLIC)
  endforeach()
endfunction()

function(vesk_library target folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  set(dir ${PROJECT_SOURCE_DIR}/${folder})
  set(stage ${CMAKE_BINARY_DIR}/vesk_include/${target})
  # Links only, never followed: removing them leaves the sources alone.
  file(REMOVE_RECURSE ${stage})
  _vesk_stage_headers(${stage}/public ${folder} PUBLIC_ONLY)
  _vesk_stage_headers(${stage}/private ${folder})
  file(MAKE_DIRECTORY ${stage}/public ${stage}/private)

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "^${dir}/(.*/)?(tests|fuzz)/")
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${stage}/public PRIVATE ${stage}/private)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${stage}/public)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()

  if(VESK_BUILD_TESTS)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
    if(tests)
      add_executable(${target}_tests ${tests})
      target_include_directories(${target}_tests PRIVATE ${stage}/private)
      target_link_libraries(${target}_tests PRIVATE ${target} vesk_test_support GTest::gtest_main)
      target_compile_definitions(${target}_tests PRIVATE
        VESK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        VESK_TEST_DATA_DIR="${dir}/tests/data")
      gtest_discover_tests(${target}_tests DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "VESK_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    endif()
  endif()
endfunction()

# The test support that more than one suite shares: test_support/ and nothing else.
function(vesk_test_support)
  set(stage ${CMAKE_BINARY_DIR}/vesk_include/vesk_test_support)
  file(REMOVE_RECURSE ${stage})
  _vesk_stage_headers(${stage} test_support)
  file(MAKE_DIRECTORY ${stage})
  add_library(vesk_test_support INTERFACE)
  target_include_directories(vesk_test_support INTERFACE ${stage})
endfunction()
