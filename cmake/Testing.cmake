enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

# qev_unit_test(NAME SOURCES... LIBS...)
# One GoogleTest executable, its cases registered with CTest one by one; a
# case that calls GTEST_SKIP counts as skipped, not passed.
function(qev_unit_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endfunction()
