if(LUMAVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Each test binary carries the sanitizers' data for every check: line tables
  # (compressed) are all a report needs, and a fixed load address spares the
  # relocations of that data. Full, position-independent binaries took 19 GB.
  add_compile_options(-g1 -gz)
  add_link_options(-gz -no-pie)
endif()
if(LUMAVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "LUMAVANE_FUZZ needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # libFuzzer's own advice: -O1 and line tables, which also build in a good
  # deal less time than the configuration's -O2 -g.
  add_compile_options(-O1 -gline-tables-only)
endif()
if((LUMAVANE_SANITIZE OR LUMAVANE_FUZZ) AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # clang 14 cannot place the function sanitizer's prologue data on the split
  # parts of a coroutine ("Cannot represent a difference across sections").
  add_compile_options(-fno-sanitize=function)
endif()
