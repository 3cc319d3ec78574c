# Debug information stays in a .dwo file beside each object instead of being
# copied into every executable: each test executable links most of the engine,
# and with it the build tree took 11 GB and its links minutes. Debuggers find
# the .dwo files through the executable. What stays in the executable (GCC's
# name tables for split objects above all) is compressed by mold, which does
# it in parallel. The sanitizer and fuzz builds keep their own, smaller,
# setting.
#
# An optimised build with debug information carries line tables only: they are
# what a backtrace or a profile needs, and the full types and variables took a
# fifth of each file's compile time. A Debug build keeps everything.
if(NOT LUMAVANE_SANITIZE AND NOT LUMAVANE_FUZZ)
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1> $<$<CONFIG:Debug,RelWithDebInfo>:-gsplit-dwarf>)
  if(LUMAVANE_HAVE_MOLD)
    add_link_options($<$<CONFIG:Debug,RelWithDebInfo>:-Wl,--compress-debug-sections=zlib>)
  endif()
endif()
