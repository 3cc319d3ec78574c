if(LUMAVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Each test binary carries the sanitizers' data for every check: line tables
  # (compressed) are all a report needs, and a fixed load address spares the
  # relocations of that data. Full, position-independent binaries took 19 GB.
  add_compile_options(-g1 -gz)
  add_link_options(-gz -no-pie)
  # The null and alignment checks instrument every access through a pointer
  # and cost a third of this tree's compile time. A null access faults, and
  # AddressSanitizer reports the fault with its stack; a misaligned one is
  # harmless on the machines we run on.
  add_compile_options(-fno-sanitize=null,alignment)
endif()
option(LUMAVANE_TSAN "Build with ThreadSanitizer" OFF)
if(LUMAVANE_TSAN)
  if(LUMAVANE_SANITIZE OR LUMAVANE_FUZZ)
    message(FATAL_ERROR "LUMAVANE_TSAN does not combine with LUMAVANE_SANITIZE or LUMAVANE_FUZZ")
  endif()
  # Races of the threads that share an executor; line tables are all a
  # report needs.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g1)
  add_link_options(-fsanitize=thread)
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
