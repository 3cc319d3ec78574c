# lumavane_unit_test(<target>) registers every test of a GoogleTest executable
# as a unit test and makes <target> part of `unit_tests`, the target that
# builds exactly what the unit tests run: the sanitizer build builds only that.
# Tests are listed when ctest runs, not right after the link: the linker may
# still hold a just-written executable, and running it then fails with "Text
# file busy".
function(lumavane_unit_test target)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS unit)
  set_property(GLOBAL APPEND PROPERTY LUMAVANE_UNIT_TEST_TARGETS ${target})
endfunction()

# `sanitizer_tests` adds the integration tests marked SANITIZE (see
# integration.cmake): those whose fault only shows in the sanitizer build.
function(lumavane_define_unit_tests_target)
  get_property(targets GLOBAL PROPERTY LUMAVANE_UNIT_TEST_TARGETS)
  add_custom_target(unit_tests)
  add_dependencies(unit_tests ${targets})
  get_property(sanitized GLOBAL PROPERTY LUMAVANE_SANITIZER_TEST_TARGETS)
  add_custom_target(sanitizer_tests)
  add_dependencies(sanitizer_tests unit_tests ${sanitized})
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL lumavane_define_unit_tests_target)
