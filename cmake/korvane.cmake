# Shared build helpers. Every library of the project is korvane_<folder>,
# built from the .cpp files of src/<folder>, with src/ on the include path so
# that code includes "doc/sample_doc.h" and the like.

set(KORVANE_WARNINGS -Wall -Wextra)
# Off by default so that packagers' builds with other compilers or flags pass;
# make test and CI turn it on.
if(KORVANE_WERROR)
  list(APPEND KORVANE_WARNINGS -Werror)
endif()
# GCC 12 at -O3 reports impossible overlaps inside std::string's own
# concatenation (a known false -Wrestrict); it would fail release builds.
# Its -O3 inlining of std::vector also yields false -Wmaybe-uninitialized and
# -Wstringop-overflow reports; the unoptimised test build keeps both checks.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND KORVANE_WARNINGS -Wno-restrict
    "$<$<NOT:$<CONFIG:Debug>>:-Wno-maybe-uninitialized;-Wno-stringop-overflow>")
endif()

# Modules: parts of the program loaded when first needed (doc/program_module.h),
# all built into one folder where the program finds them.
set(KORVANE_MODULE_DIR ${CMAKE_BINARY_DIR}/modules)
add_custom_target(korvane_modules)

# korvane_module(<name> SOURCES files... [DEPS targets...]) builds lib<name>.so.
# Our static libraries inside it stay private to it.
function(korvane_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/src/doc/module/module_version_entry.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${KORVANE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${KORVANE_MODULE_DIR})
  add_dependencies(korvane_modules ${name})
  # The program looks for its modules in lib/korvane beside its bin folder.
  install(TARGETS ${name} LIBRARY DESTINATION lib/korvane)
endfunction()

# A library that goes into a module as well as into the program: position
# independent, without giving up calls the compiler may inline.
function(korvane_module_ready target)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target} PRIVATE -fno-semantic-interposition)
endfunction()

# korvane_library(<folder> [RECURSE] [DEPS targets...])
# RECURSE takes the .cpp files of the subfolders as well.
function(korvane_library name)
  cmake_parse_arguments(ARG "RECURSE" "" "DEPS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(korvane_${name} STATIC ${sources})
  target_include_directories(korvane_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(korvane_${name} PRIVATE ${KORVANE_WARNINGS})
  target_link_libraries(korvane_${name} PUBLIC Threads::Threads ${ARG_DEPS})
endfunction()

# Every unit test program, so that the optimised test build builds only them.
add_custom_target(korvane_unit_tests)

# korvane_test(<folder> [RECURSE] [DEPS targets...]) builds tests/<folder>/*.cpp
# (with RECURSE, its subfolders too) into one test program test_<folder>.
function(korvane_test name)
  cmake_parse_arguments(ARG "RECURSE" "" "DEPS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(test_${name} PRIVATE ${KORVANE_WARNINGS})
  target_link_libraries(test_${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${ARG_DEPS})
  add_dependencies(test_${name} korvane_modules)
  add_dependencies(korvane_unit_tests test_${name})
  add_test(NAME ${name} COMMAND test_${name})
  # Tests never touch the user's own preferences or recent files.
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "KORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR};XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config/${name}")
endfunction()
