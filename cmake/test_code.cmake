# Test code of an optimised build is compiled with -Og: the tests, and the
# helpers they alone link (servers, clients and fakes in testing/ or tests/
# folders), take half of that build's compile time, and their own speed is
# not what any test measures; -Og takes about a quarter less time than -O2
# there, and less than -O0. The engine, the desktop program and the
# benchmarks keep -O2.
#
# lumavane_is_test_code(<target> <out>): whether <target> is test code as
# above; precompiled.cmake asks the same.
function(lumavane_is_test_code target out)
  set(${out} OFF PARENT_SCOPE)
  get_target_property(source_dir ${target} SOURCE_DIR)
  cmake_path(RELATIVE_PATH source_dir BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE relative)
  if(relative MATCHES "^bench(/|$)")
    return()
  endif()
  get_target_property(links ${target} LINK_LIBRARIES)
  set(test OFF)
  if(links MATCHES "GTest::")
    set(test ON)
  elseif(relative MATCHES "(^|/)(testing|tests)(/|$)")
    set(test ON)
  else()
    get_target_property(sources ${target} SOURCES)
    set(test ON)
    foreach(src IN LISTS sources)
      # The batches of unity.cmake stand for sources listed beside them.
      if(src MATCHES "\\.(cpp|cc|cxx)$" AND NOT src MATCHES "(^|/)(testing|tests|lumavane_unity)/")
        set(test OFF)
      endif()
    endforeach()
  endif()
  set(${out} ${test} PARENT_SCOPE)
endfunction()

function(lumavane_test_code_target target)
  lumavane_is_test_code(${target} test)
  if(test)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-Og>)
  endif()
endfunction()

cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL lumavane_each_built_target "${PROJECT_SOURCE_DIR}"
               lumavane_test_code_target)
