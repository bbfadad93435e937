# Include views. Every folder of src/ is one floor (layers.txt), and the
# compiler, not only scripts/check-layering.py, refuses an #include from a
# floor above: a library's own code is compiled against a view, a folder of
# symbolic links that names just its floor and those below it, never src/
# itself. Every target without a view (tests, tools, bench, the Windows
# test programs) sees the whole of src/ through tandomar_common.
#
# The views live below this folder's build folder, whose path ends in
# platform/windows/agent/src/ as the source folder's does, so that
# clang-tidy's header filter still takes the headers a view leads to.

set(tandomar_layers_file "${CMAKE_CURRENT_SOURCE_DIR}/layers.txt")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${tandomar_layers_file}")
file(STRINGS "${tandomar_layers_file}" tandomar_layer_lines REGEX "^[a-z]")
set(tandomar_layers "")
foreach(line IN LISTS tandomar_layer_lines)
  if(NOT line MATCHES "^([a-z0-9_/]+):(.*)$")
    message(FATAL_ERROR "${tandomar_layers_file}: cannot read '${line}'")
  endif()
  list(APPEND tandomar_layers "${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "[a-z0-9_/]+" "tandomar_floors_of_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
endforeach()

# Made afresh at each configure, so that no link outlives its file.
set(tandomar_views_dir "${CMAKE_CURRENT_BINARY_DIR}/include_views")
file(REMOVE_RECURSE "${tandomar_views_dir}")

function(tandomar_make_include_view layer view)
  foreach(floor IN LISTS "tandomar_floors_of_${layer}")
    # A folder that holds floors of its own (os holds os/win32 and
    # os/posix) is linked file by file, so that its subfolders stay out.
    set(inner_floors ${tandomar_layers})
    list(FILTER inner_floors INCLUDE REGEX "^${floor}/")
    if(inner_floors)
      file(MAKE_DIRECTORY "${view}/${floor}")
      file(GLOB files CONFIGURE_DEPENDS LIST_DIRECTORIES false
           "${CMAKE_CURRENT_SOURCE_DIR}/${floor}/*")
      foreach(file IN LISTS files)
        get_filename_component(file_name "${file}" NAME)
        file(CREATE_LINK "${file}" "${view}/${floor}/${file_name}" SYMBOLIC)
      endforeach()
    else()
      get_filename_component(parent "${view}/${floor}" DIRECTORY)
      file(MAKE_DIRECTORY "${parent}")
      file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}/${floor}" "${view}/${floor}" SYMBOLIC)
    endif()
  endforeach()
endfunction()

# tandomar_use_include_view(<target> <layer>) compiles <target>'s own code
# against the view of <layer>, a floor named in layers.txt.
function(tandomar_use_include_view target layer)
  if(NOT layer IN_LIST tandomar_layers)
    message(FATAL_ERROR "${layer} is not a floor of ${tandomar_layers_file}")
  endif()
  string(REPLACE "/" "_" view_name "${layer}")
  set(view "${tandomar_views_dir}/${view_name}")
  if(NOT EXISTS "${view}")
    tandomar_make_include_view("${layer}" "${view}")
  endif()
  set_target_properties(${target} PROPERTIES TANDOMAR_LAYER "${layer}")
  target_include_directories(${target} PRIVATE "${view}")
endfunction()
