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
#
# Precompiled headers (QB_PCH, on by default): most of a clean build's compile time went into
# parsing the same library headers (GoogleTest and GoogleMock, nlohmann/json, the standard
# library) in every source file. Two headers are built once each, by qb_module_pch and
# qb_test_pch below, and every module, tool, benchmark and test reuses one of them. A
# precompiled header is only valid for sources compiled with the same flags and command-line
# macros as the header itself, so both targets carry QB_WARNINGS and the macros every user has;
# g++ refuses a header that does not fit with -Winvalid-pch, an error under QB_WERROR, so a
# mismatch breaks the build instead of silently costing the time again. Sources may not rely on
# what the header brings: each still includes what it uses (a QB_PCH=OFF build checks that).

set(QB_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)
# g++ before 13 reports overlapping copies inside std::string's operator+ and insert once -O3
# inlines them (GCC bug 105329, a false positive); the warning says nothing about our code there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND QB_WARNINGS -Wno-restrict)
endif()
if(QB_WERROR)
  list(APPEND QB_WARNINGS -Werror)
endif()

option(QB_PCH "Precompiled headers for modules and tests" ON)
# The fuzz build instruments sources one by one (fuzz/coverage-ignore.txt), which a header shared
# between them cannot follow.
if(QB_FUZZ)
  set(QB_PCH OFF)
endif()
# The same false positive as above, as -Warray-bounds and -Wstringop-overread: g++ before 13
# reports out-of-bounds copies inside std::string's operator+ once inlined, and for library code
# read from a precompiled header it no longer knows the code is the library's, whose warnings it
# otherwise keeps quiet. A QB_PCH=OFF build keeps these checks.
if(QB_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND QB_WARNINGS -Wno-array-bounds -Wno-stringop-overread -Wno-stringop-overflow)
endif()

# ccache passes a compile that uses a precompiled header through uncached unless told that the
# header's macros and time stamps may be trusted; builds that go through ccache tell it so.
if(QB_PCH)
  foreach(lang C CXX)
    if(CMAKE_${lang}_COMPILER_LAUNCHER MATCHES "ccache" AND NOT CMAKE_${lang}_COMPILER_LAUNCHER MATCHES "SLOPPINESS")
      set(CMAKE_${lang}_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${CMAKE_${lang}_COMPILER_LAUNCHER})
    endif()
  endforeach()
endif()

# SDL's and SDL_ttf's compile flags define _REENTRANT, and the C library's headers test it, so a
# precompiled header is only shared between targets that agree on it: every user defines it (what
# -pthread does; with g++, which always selects _GNU_SOURCE, it changes nothing else).
set(QB_PCH_DEFINITIONS _REENTRANT)
set(QB_PCH_STD_HEADERS
  <algorithm> <array> <atomic> <cerrno> <chrono> <cmath> <cstddef> <cstdint> <cstdio>
  <cstring> <exception> <filesystem> <fstream> <functional> <limits> <map> <memory> <mutex>
  <optional> <sstream> <stdexcept> <string> <string_view> <system_error> <thread>
  <type_traits> <unordered_map> <unordered_set> <utility> <vector>
  <nlohmann/json.hpp>)

# The target that builds one precompiled header: an empty source compiled with the flags of the
# targets that reuse it.
function(qb_pch_target name)
  cmake_parse_arguments(P "" "" "HEADERS;DEFINITIONS;LIBS" ${ARGN})
  set(src ${CMAKE_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "// ${name}: builds the precompiled header only.\n")
  add_library(${name} OBJECT ${src})
  target_compile_options(${name} PRIVATE ${QB_WARNINGS})
  target_compile_definitions(${name} PRIVATE ${QB_PCH_DEFINITIONS} ${P_DEFINITIONS})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  target_precompile_headers(${name} PRIVATE ${P_HEADERS})
endfunction()

# Lets target compile with the precompiled header that pch_target builds.
function(qb_use_pch target pch_target)
  if(QB_PCH)
    target_compile_definitions(${target} PRIVATE ${QB_PCH_DEFINITIONS})
    target_precompile_headers(${target} REUSE_FROM ${pch_target})
  endif()
endfunction()

if(QB_PCH)
  qb_pch_target(qb_module_pch HEADERS ${QB_PCH_STD_HEADERS} LIBS nlohmann_json::nlohmann_json)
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
    qb_use_pch(${name} qb_module_pch)
  endif()
  set_property(GLOBAL APPEND PROPERTY QB_MODULES ${name})
  if(bind_srcs)
    add_library(${name}_bindings STATIC ${bind_srcs})
    target_compile_options(${name}_bindings PRIVATE ${QB_WARNINGS})
    target_link_libraries(${name}_bindings PUBLIC ${name} engine_script)
    qb_use_pch(${name}_bindings qb_module_pch)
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
  if(QB_PCH AND NOT TARGET qb_test_pch)
    qb_pch_target(qb_test_pch HEADERS ${QB_PCH_STD_HEADERS} <gtest/gtest.h> <gmock/gmock.h>
      DEFINITIONS QB_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      LIBS GTest::gtest GTest::gmock nlohmann_json::nlohmann_json)
  endif()
  qb_use_pch(${name} qb_test_pch)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QB_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

function(qb_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${QB_WARNINGS})
  target_link_libraries(${name} PRIVATE ${B_DEPS} qb_test_support benchmark::benchmark)
  qb_use_pch(${name} qb_module_pch)
endfunction()
