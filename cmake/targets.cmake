# lumavane_each_built_target(<dir> <function>): calls <function>(<target>) for
# each target that compiles sources of its own (a library or an executable,
# not imported) in <dir> and the folders below it; for settings that follow
# from what a target is, applied once every folder has made its targets.
function(lumavane_each_built_target dir fn)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    if(NOT imported AND type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      cmake_language(CALL ${fn} ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    lumavane_each_built_target("${subdir}" ${fn})
  endforeach()
endfunction()
