# Debug information stays in a .dwo file beside each object instead of being
# copied into every executable: each test executable links most of the engine,
# and with it the build tree took 11 GB and its links minutes. Debuggers find
# the .dwo files through the executable. What stays in the executable (GCC's
# name tables for split objects above all) is compressed by mold, which does
# it in parallel. The sanitizer and fuzz builds keep their own, smaller,
# setting.
if(NOT LUMAVANE_SANITIZE AND NOT LUMAVANE_FUZZ)
  add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-gsplit-dwarf>)
  if(LUMAVANE_HAVE_MOLD)
    add_link_options($<$<CONFIG:Debug,RelWithDebInfo>:-Wl,--compress-debug-sections=zlib>)
  endif()
endif()
