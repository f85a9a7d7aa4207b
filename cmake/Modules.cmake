# Helpers that keep each module's build declaration to one line.
#
#   qb_module(engine_scene DEPS engine_core)
#     a static library of every .cpp in the folder except Bindings*.cpp; includes are written
#     from the repository root. When the folder has Bindings*.cpp files, a second library
#     <name>_bindings holds them (the script-facing registration), linked against engine_script.
#
#   qb_test(test_engine_scene DEPS engine_scene)
#     a GoogleTest executable of every .cpp in the folder, registered with CTest.
#
#   qb_bench(bench_net SOURCES DownloadBench.cpp DEPS engine_net)
#     a Google Benchmark executable; built by default, never run by the tests.
#
# Tests and benchmarks link qb_test_support (tests/support: the loopback fault server,
# temporary folders).

set(QB_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)
# g++ before 13 reports overlapping copies inside std::string's operator+ and insert once -O3
# inlines them (GCC bug 105329, a false positive); the warning says nothing about our code there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND QB_WARNINGS -Wno-restrict)
endif()
if(QB_WERROR)
  list(APPEND QB_WARNINGS -Werror)
endif()

function(qb_module name)
  cmake_parse_arguments(M "" "" "DEPS;PUBLIC_LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB bind_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Bindings*.cpp)
  if(bind_srcs)
    list(REMOVE_ITEM srcs ${bind_srcs})
  endif()
  if(srcs)
    add_library(${name} STATIC ${srcs})
  else()
    add_library(${name} INTERFACE)
  endif()
  get_target_property(kind ${name} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${M_DEPS} ${M_PUBLIC_LIBS})
  else()
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${QB_WARNINGS})
    target_link_libraries(${name} PUBLIC ${M_DEPS} ${M_PUBLIC_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY QB_MODULES ${name})
  if(bind_srcs)
    add_library(${name}_bindings STATIC ${bind_srcs})
    target_compile_options(${name}_bindings PRIVATE ${QB_WARNINGS})
    target_link_libraries(${name}_bindings PUBLIC ${name} engine_script)
    set_property(GLOBAL APPEND PROPERTY QB_MODULES ${name}_bindings)
  endif()
endfunction()

# A layer target links every module of one layer, so the executable and tools name one target.
function(qb_layer name prefix)
  get_property(mods GLOBAL PROPERTY QB_MODULES)
  set(layer_mods)
  foreach(m ${mods})
    if(m MATCHES "^${prefix}_")
      list(APPEND layer_mods ${m})
    endif()
  endforeach()
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${layer_mods})
endfunction()

function(qb_test name)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${QB_WARNINGS})
  target_link_libraries(${name} PRIVATE ${T_DEPS} qb_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE QB_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QB_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

function(qb_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${QB_WARNINGS})
  target_link_libraries(${name} PRIVATE ${B_DEPS} qb_test_support benchmark::benchmark)
endfunction()
