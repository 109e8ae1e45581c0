# Shared build helpers. Every library of the project is korvane_<folder>,
# built from the .cpp files of src/<folder>, with src/ on the include path so
# that code includes "doc/sample_doc.h" and the like.

set(KORVANE_WARNINGS -Wall -Wextra -Werror)
# GCC 12 at -O3 reports impossible overlaps inside std::string's own
# concatenation (a known false -Wrestrict); it would fail release builds.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND KORVANE_WARNINGS -Wno-restrict)
endif()

# korvane_library(<folder> [DEPS targets...])
function(korvane_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(korvane_${name} STATIC ${sources})
  target_include_directories(korvane_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(korvane_${name} PRIVATE ${KORVANE_WARNINGS})
  target_link_libraries(korvane_${name} PUBLIC Threads::Threads ${ARG_DEPS})
endfunction()

# korvane_test(<folder> [DEPS targets...]) builds tests/<folder>/*.cpp into
# one test program test_<folder>.
function(korvane_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(test_${name} PRIVATE ${KORVANE_WARNINGS})
  target_link_libraries(test_${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${ARG_DEPS})
  add_test(NAME ${name} COMMAND test_${name})
  # Tests never touch the user's own preferences or recent files.
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "KORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR};XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config/${name}")
endfunction()
