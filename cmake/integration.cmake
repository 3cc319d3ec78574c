# Integration tests run against the local test cluster (testing/cluster). The
# lumavane_cluster fixture of testing/CMakeLists.txt starts one cluster for a
# whole ctest run and names its env file in LUMAVANE_CLUSTER_ENV; a test skips
# with the reason when the cluster cannot be built on the machine.

# Integration tests share the cluster and run in parallel; a test that disturbs
# it for others (stops the API server, say) passes RUN_SERIAL so that nothing
# else runs meanwhile.

# lumavane_add_integration_test(<name> COMMAND <cmd...> [WORKING_DIRECTORY <dir>]
#                               [TIMEOUT <s>] [RUN_SERIAL])
# A command that exits 77 is reported as skipped.
function(lumavane_add_integration_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "RUN_SERIAL" "WORKING_DIRECTORY;TIMEOUT" "COMMAND")
  if(NOT arg_COMMAND)
    message(FATAL_ERROR "lumavane_add_integration_test(${name}) needs COMMAND")
  endif()
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${arg_COMMAND} WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}")
  set_tests_properties(${name} PROPERTIES
    LABELS integration
    FIXTURES_REQUIRED lumavane_cluster
    ENVIRONMENT "LUMAVANE_CLUSTER_ENV=${LUMAVANE_CLUSTER_ENV}"
    SKIP_RETURN_CODE 77
    RUN_SERIAL ${arg_RUN_SERIAL}
    TIMEOUT ${arg_TIMEOUT})
endfunction()

# lumavane_gtest_integration(<target> [TIMEOUT <s>] [RUN_SERIAL] [RESOURCE_LOCK <name>]
#                            [SANITIZE])
# registers every test of a GoogleTest executable as an integration test and
# links the cluster helper (support/cluster_env.hpp) into it. Tests that hold
# the same RESOURCE_LOCK (objects of fixed names, say) never run at the same
# time as each other, but beside every other test. SANITIZE also runs them in
# the sanitizer build, where they are labelled `sanitize` and built by the
# `sanitizer_tests` target.
function(lumavane_gtest_integration target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "RUN_SERIAL;SANITIZE" "TIMEOUT;RESOURCE_LOCK" "")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  set(lock)
  if(arg_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${arg_RESOURCE_LOCK})
  endif()
  set(label integration)
  if(arg_SANITIZE)
    set_property(GLOBAL APPEND PROPERTY LUMAVANE_SANITIZER_TEST_TARGETS ${target})
    if(LUMAVANE_SANITIZE)
      set(label sanitize)
    endif()
  endif()
  target_link_libraries(${target} PRIVATE lumavane_test_cluster)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES
      LABELS ${label}
      FIXTURES_REQUIRED lumavane_cluster
      ENVIRONMENT "LUMAVANE_CLUSTER_ENV=${LUMAVANE_CLUSTER_ENV}"
      RUN_SERIAL ${arg_RUN_SERIAL}
      ${lock}
      TIMEOUT ${arg_TIMEOUT})
endfunction()
