# vesk_library(<target> <folder> [DEPS <targets>...])
#
# Every folder is one static library: its sources are every .cpp below the folder
# except those under tests/ and fuzz/; its GoogleTest suite is every .cpp under
# <folder>/tests. A folder without sources yet becomes an interface library, so the
# dependency graph stays whole while the tree grows. Every target includes from the
# repository root ("platform/json/reader.hpp").
function(vesk_library target folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  set(dir ${PROJECT_SOURCE_DIR}/${folder})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "^${dir}/(.*/)?(tests|fuzz)/")
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()

  if(VESK_BUILD_TESTS)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
    if(tests)
      add_executable(${target}_tests ${tests})
      target_link_libraries(${target}_tests PRIVATE ${target} GTest::gtest_main)
      target_compile_definitions(${target}_tests PRIVATE
        VESK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        VESK_TEST_DATA_DIR="${dir}/tests/data")
      gtest_discover_tests(${target}_tests DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "VESK_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    endif()
  endif()
endfunction()
