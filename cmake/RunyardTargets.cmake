# A library made of every .cpp in the calling folder. Headers are included from the project root,
# e.g. #include "shared/platform/Paths.h".
function(runyard_library name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# A GoogleTest executable made of every .cpp in the calling folder; each test case runs as its own
# CTest test (its own process), so process-wide singletons start fresh in every case. GUI suites get
# a main() that makes the QApplication (offscreen, the app's style and palette, en_US) first.
function(runyard_test_suite name)
  cmake_parse_arguments(A "GUI" "" "DEPS;ENV" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs} $<TARGET_OBJECTS:runyard_test_private_runtime>)
  if(A_GUI)
    set(test_main runyard_gui_test_support)
  else()
    set(test_main GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE runyard_test_support ${A_DEPS} GTest::gtest GTest::gmock ${test_main})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_PREFIX "${name}:"
    PROPERTIES TIMEOUT 180)
  # The environment is a list, and gtest_discover_tests flattens its PROPERTIES into name/value pairs,
  # so every variable after the first would be read as a property name. Set it on the discovered
  # tests from a file CTest reads after the discovery one (${name}_TESTS lists them).
  set(env "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1")
  list(APPEND env ${A_ENV})
  set(env_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake")
  file(CONFIGURE OUTPUT "${env_file}" @ONLY CONTENT [=[
if(@name@_TESTS)
  set_tests_properties(${@name@_TESTS} PROPERTIES ENVIRONMENT [==[@env@]==])
endif()
]=])
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${env_file}")
endfunction()
