# mold, where it is installed: every test executable links most of the engine,
# and ld.bfd spent minutes on those links.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=mold LUMAVANE_HAVE_MOLD)
if(LUMAVANE_HAVE_MOLD)
  add_link_options(-fuse-ld=mold)
endif()
