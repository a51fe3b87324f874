# The layer walls. Each library exports an include root of its own in the
# build tree, holding only its folder of src/ (a symbolic link), so
# "#include "signin/shell.h"" compiles only in a target that links the
# signin layer. tests/layers checks that a forbidden include fails.

# plotvane_layer_headers(<target> <folder> [HEADERS <file>...]): <target>'s
# dependants (and its own sources) reach src/<folder>/ as "<folder>/...";
# with HEADERS, only those files of it. <folder> may be a sub-folder, such
# as platform/web.
function(plotvane_layer_headers target folder)
  cmake_parse_arguments(L "" "" "HEADERS" ${ARGN})
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  # A target may export several folders (one call each) into its root. A
  # link left by an earlier layout is removed as a link, never followed:
  # following it would delete the sources it points at.
  set(path ${root})
  string(REPLACE "/" ";" parts ${folder})
  foreach(part IN LISTS parts)
    set(path ${path}/${part})
    if(IS_SYMLINK ${path})
      file(REMOVE ${path})
      break()
    endif()
  endforeach()
  file(REMOVE_RECURSE ${root}/${folder})
  if(L_HEADERS)
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header IN LISTS L_HEADERS)
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder}/${header} ${root}/${folder}/${header}
           SYMBOLIC)
    endforeach()
  else()
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
