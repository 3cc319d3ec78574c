# Each target's C++ sources are compiled in batches, one translation unit a
# batch: most of a file's time goes to parsing Asio, Beast and JSON and to the
# templates it instantiates from them, and a batch does that once for all its
# files (half the CPU time of the transport library). The batch files are
# written here rather than by CMake's own unity build because they include
# their members by paths relative to the source tree: with absolute paths in
# them, ccache could not hit across checkouts in other folders (CI clones
# afresh).
#
# A source that cannot share a batch (its file-scope names clash with a
# neighbour's, or it has compile settings of its own) is compiled alone; mark
# it with the source property LUMAVANE_UNITY_ALONE. Generated sources are
# always compiled alone.
option(LUMAVANE_UNITY "Compile each target's C++ sources in batches" ON)
set(LUMAVANE_UNITY_BATCH_SIZE 8 CACHE STRING "C++ files in one batch")

# lumavane_unity_file_names(FILE OUT): the names a source declares at file
# scope with internal linkage (in its anonymous namespace, or static), which
# would clash with, or overload, a neighbour's in one batch. Read by pattern,
# in the house layout: declarations start at the line's first column.
function(lumavane_unity_file_names file out)
  file(STRINGS "${file}" lines REGEX "^(namespace [{]|[}]  // namespace$|[A-Za-z])")
  set(names)
  set(inside OFF)
  foreach(line IN LISTS lines)
    if(line MATCHES "^namespace [{]")
      set(inside ON)
    elseif(line MATCHES "^[}]  // namespace$")
      set(inside OFF)
    elseif(inside OR line MATCHES "^(static|constexpr|const) ")
      set(name "")
      if(line MATCHES "^(struct|class|enum class|enum|union) ([A-Za-z_][A-Za-z0-9_]*)[^;]*$")
        set(name "${CMAKE_MATCH_2}")
      elseif(line MATCHES "^using ([A-Za-z_][A-Za-z0-9_]*) =")
        set(name "${CMAKE_MATCH_1}")
      elseif(line MATCHES "^namespace ")
      elseif(line MATCHES "^[^(=]*[ *&:]([A-Za-z_][A-Za-z0-9_]*) *[(]")
        set(name "${CMAKE_MATCH_1}")
      elseif(line MATCHES "^[^(=]*[ *&]([A-Za-z_][A-Za-z0-9_]*) *(=|[{]|;|\\[)")
        set(name "${CMAKE_MATCH_1}")
      endif()
      # Test macros (TEST, TEST_F) stand in every test file and clash with nothing.
      if(name AND NOT name MATCHES "^[A-Z0-9_]+$" AND NOT name MATCHES "^(operator|return|if|for|while|switch)$")
        list(APPEND names "${name}")
      endif()
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

function(lumavane_unity_target target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(members)
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.(cpp|cc|cxx)$" OR src MATCHES "^\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE file)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${file}" NORMALIZE inside)
    if(NOT inside)
      continue()
    endif()
    # A file another target of its folder batched already is marked header-only
    # by that, but is still this target's to batch.
    get_source_file_property(batched "${file}" TARGET_DIRECTORY ${target} LUMAVANE_UNITY_MEMBER)
    set(alone OFF)
    foreach(property GENERATED LUMAVANE_UNITY_ALONE COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS
                     INCLUDE_DIRECTORIES HEADER_FILE_ONLY)
      get_source_file_property(value "${file}" TARGET_DIRECTORY ${target} ${property})
      if(value AND NOT value STREQUAL "NOTFOUND" AND NOT (batched AND property STREQUAL "HEADER_FILE_ONLY"))
        set(alone ON)
      endif()
    endforeach()
    if(NOT alone)
      list(APPEND members "${file}")
    endif()
  endforeach()
  list(LENGTH members count)
  if(count LESS 2)
    return()
  endif()

  # Files go to the first batch none of whose files declares a file-scope name
  # of theirs, so no batch puts two helpers of one name side by side.
  set(batches 0)
  foreach(file IN LISTS members)
    lumavane_unity_file_names("${file}" names)
    set(chosen -1)
    set(i 0)
    while(i LESS batches AND chosen EQUAL -1)
      list(LENGTH batch_files_${i} size)
      set(clash OFF)
      foreach(name IN LISTS names)
        if(name IN_LIST batch_names_${i})
          set(clash ON)
          break()
        endif()
      endforeach()
      if(size LESS LUMAVANE_UNITY_BATCH_SIZE AND NOT clash)
        set(chosen ${i})
      endif()
      math(EXPR i "${i} + 1")
    endwhile()
    if(chosen EQUAL -1)
      set(chosen ${batches})
      set(batch_files_${chosen})
      set(batch_names_${chosen})
      math(EXPR batches "${batches} + 1")
    endif()
    list(APPEND batch_files_${chosen} "${file}")
    list(APPEND batch_names_${chosen} ${names})
  endforeach()

  set(outputs)
  math(EXPR last "${batches} - 1")
  foreach(batch RANGE ${last})
    set(content "// Generated: a batch of ${target}'s sources.\n")
    foreach(file IN LISTS batch_files_${batch})
      cmake_path(RELATIVE_PATH file BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE relative)
      string(APPEND content "#include \"${relative}\"\n")
    endforeach()
    set(out "${binary_dir}/lumavane_unity/${target}_${batch}.cpp")
    # CONFIGURE writes only what changed, so a new configure recompiles nothing.
    file(CONFIGURE OUTPUT "${out}" CONTENT "${content}" @ONLY)
    list(APPEND outputs "${out}")
  endforeach()
  # The batches depend on the names the files declare: an edit configures
  # again (a few seconds), and only a batch whose files changed is written.
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${members})
  set_source_files_properties(${members} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON
                                                                             LUMAVANE_UNITY_MEMBER ON)
  target_sources(${target} PRIVATE ${outputs})
  # GCC takes an included source for a header and warns of its coroutine
  # frames that hold types of the file's anonymous namespace, which in a
  # source of its own are fine and are now too.
  set_source_files_properties(${outputs} TARGET_DIRECTORY ${target} PROPERTIES
    INCLUDE_DIRECTORIES "${PROJECT_SOURCE_DIR}"
    COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>")
endfunction()

if(LUMAVANE_UNITY)
  cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL lumavane_each_built_target "${PROJECT_SOURCE_DIR}"
                 lumavane_unity_target)
endif()
