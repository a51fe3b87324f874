# The page scripts as C++ string constants: main/page_scripts.h, from
# src/main/page_scripts/*.js with the build-time settings filled in.
# Link plotvane_page_scripts to include it. The filled .js files are left in
# PLOTVANE_PAGE_SCRIPTS_DIR for linting and for tests that run them.
set(_ps_source_dir ${PROJECT_SOURCE_DIR}/src/main/page_scripts)
set(_ps_names display_mode_override back_to_chart_button shell_marker)
set(_ps_header ${CMAKE_CURRENT_BINARY_DIR}/include/main/page_scripts.h)
set(PLOTVANE_PAGE_SCRIPTS_DIR ${CMAKE_CURRENT_BINARY_DIR}/page_scripts)
set(PLOTVANE_PAGE_SCRIPTS_DIR ${PLOTVANE_PAGE_SCRIPTS_DIR} PARENT_SCOPE)

set(_ps_sources "")
set(_ps_filled "")
foreach(name IN LISTS _ps_names)
  list(APPEND _ps_sources ${_ps_source_dir}/${name}.js)
  list(APPEND _ps_filled ${PLOTVANE_PAGE_SCRIPTS_DIR}/${name}.js)
endforeach()

add_custom_command(
  OUTPUT ${_ps_header} ${_ps_filled}
  COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${_ps_source_dir}
    -DSCRIPTS_OUT=${PLOTVANE_PAGE_SCRIPTS_DIR}
    -DHEADER_OUT=${_ps_header}
    -DSERVICE_HOST=${PLOTVANE_SERVICE_HOST}
    -DCHART_URL=${PLOTVANE_SERVICE_ORIGIN}/chart?source=desktop
    -DLOCAL_ASSET_SCHEME=${PLOTVANE_LOCAL_ASSET_SCHEME}
    -DLOCAL_ASSET_HOST_ALIAS=${PLOTVANE_LOCAL_ASSET_HOST_ALIAS}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/write_page_scripts.cmake
  DEPENDS ${_ps_sources}
    ${CMAKE_CURRENT_SOURCE_DIR}/cmake/write_page_scripts.cmake
    ${CMAKE_CURRENT_SOURCE_DIR}/cmake/placeholders.cmake
  COMMENT "Filling in the page scripts"
  VERBATIM)
add_custom_target(plotvane_page_scripts_gen DEPENDS ${_ps_header} ${_ps_filled})

add_library(plotvane_page_scripts INTERFACE)
target_include_directories(plotvane_page_scripts INTERFACE ${CMAKE_CURRENT_BINARY_DIR}/include)
add_dependencies(plotvane_page_scripts plotvane_page_scripts_gen)
