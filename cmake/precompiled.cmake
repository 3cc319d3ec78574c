# The library headers nearly every file includes (the standard library's
# common ones, Asio's coroutine parts, JSON and fmt, and GoogleTest in test
# code) are parsed once per tree into a precompiled header that every target
# reuses: parsing them took about a fifth of a file's compile time. There are
# two, one for test code and one for the rest, as test code compiles with
# other flags (test_code.cmake) and GCC takes a precompiled header only where
# the flags and the macros defined before it match. For the same reason the
# macros that some targets bring to their users (the libraries' link macros,
# Asio without its deprecated parts, -pthread's _REENTRANT) are defined for
# every target here. A header that does not match is skipped with a warning
# and the file compiles as without it.
#
# GCC only: clang (the fuzz tree, the lint tree's clang-tidy) reads no GCC
# header and fails where its own does not match.
option(LUMAVANE_PCH "Share a precompiled header of the common library headers" ON)

set(LUMAVANE_PCH_HEADERS
    <algorithm>
    <chrono>
    <cstdint>
    <functional>
    <map>
    <memory>
    <mutex>
    <optional>
    <string>
    <string_view>
    <vector>
    <boost/asio/as_tuple.hpp>
    <boost/asio/awaitable.hpp>
    <boost/asio/co_spawn.hpp>
    <boost/asio/io_context.hpp>
    <boost/asio/steady_timer.hpp>
    <boost/asio/this_coro.hpp>
    <boost/asio/use_awaitable.hpp>
    <boost/json/array.hpp>
    <boost/json/object.hpp>
    <boost/json/parse.hpp>
    <boost/json/serialize.hpp>
    <boost/json/value.hpp>
    <boost/json/value_from.hpp>
    <fmt/format.h>)

if(NOT LUMAVANE_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  return()
endif()

add_compile_definitions(BOOST_ASIO_NO_DEPRECATED BOOST_CONTAINER_DYN_LINK BOOST_CONTAINER_NO_LIB BOOST_JSON_DYN_LINK
                        BOOST_JSON_NO_LIB FMT_SHARED GTEST_HAS_PTHREAD=1 _REENTRANT)
# A mismatch costs time, not correctness.
add_compile_options(-Wno-error=invalid-pch)
# GCC 12 does not keep a header's diagnostic pragmas in its precompiled form,
# so the three false warnings that libstdc++'s string code silences that way
# come back in the files that inline it. AddressSanitizer checks the real
# bounds in the tests.
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
endif()

# The two targets that build the headers; their one source is empty.
file(WRITE "${CMAKE_BINARY_DIR}/lumavane_pch/empty.cpp" "")
foreach(kind product test)
  add_library(lumavane_pch_${kind} STATIC "${CMAKE_BINARY_DIR}/lumavane_pch/empty.cpp")
  target_link_libraries(lumavane_pch_${kind} PRIVATE Boost::headers Boost::json fmt::fmt)
  set(headers ${LUMAVANE_PCH_HEADERS})
  if(kind STREQUAL "test")
    target_link_libraries(lumavane_pch_${kind} PRIVATE GTest::gtest)
    list(APPEND headers <gtest/gtest.h>)
  endif()
  list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
  list(TRANSFORM headers APPEND ">")
  target_precompile_headers(lumavane_pch_${kind} PRIVATE ${headers})
endforeach()

function(lumavane_pch_target target)
  if(target MATCHES "^lumavane_pch_")
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  if(NOT sources MATCHES "\\.(cpp|cc|cxx)(;|$)")
    return()
  endif()
  lumavane_is_test_code(${target} test)
  if(test)
    target_precompile_headers(${target} REUSE_FROM lumavane_pch_test)
  else()
    target_precompile_headers(${target} REUSE_FROM lumavane_pch_product)
  endif()
endfunction()

cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL lumavane_each_built_target "${PROJECT_SOURCE_DIR}"
               lumavane_pch_target)
