# The layer walls. Each library exports an include root of its own in the
# build tree, holding only its folder of src/ (a symbolic link), so
# "#include "signin/shell.h"" compiles only in a target that links the
# signin layer. tests/layers checks that a forbidden include fails.

# plotvane_layer_headers(<target> <folder> [HEADERS <file>...]): <target>'s
# dependants (and its own sources) reach src/<folder>/ as "<folder>/...";
# with HEADERS, only those files of it.
function(plotvane_layer_headers target folder)
  cmake_parse_arguments(L "" "" "HEADERS" ${ARGN})
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  file(REMOVE_RECURSE ${root})
  if(L_HEADERS)
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header IN LISTS L_HEADERS)
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder}/${header} ${root}/${folder}/${header}
           SYMBOLIC)
    endforeach()
  else()
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
