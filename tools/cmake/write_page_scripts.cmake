# cmake -P: fills the page scripts' placeholders, writes the filled .js
# files to SCRIPTS_OUT (for linting and for tests that run them) and the
# C++ header HEADER_OUT holding the same texts.
#   -DSOURCE_DIR=... -DSCRIPTS_OUT=... -DHEADER_OUT=...
#   -DSERVICE_HOST=... -DCHART_URL=... -DLOCAL_ASSET_SCHEME=... -DLOCAL_ASSET_HOST_ALIAS=...
include(${CMAKE_CURRENT_LIST_DIR}/placeholders.cmake)

# file name => constant name; the order is the order of attachment.
set(scripts
  display_mode_override DisplayModeOverride
  back_to_chart_button BackToChartButton
  shell_marker ShellMarkerTemplate)

set(delimiter "pvjs")
set(header
"// Generated at build time from src/main/page_scripts/*.js: do not edit.
// The scripts the shell adds to the top-level document of the main window,
// with the service host and addresses filled in. The shell marker keeps
// its platform placeholder; it is filled in when the window is built.
#pragma once

#include <string_view>

namespace app {
")

file(MAKE_DIRECTORY "${SCRIPTS_OUT}")
list(LENGTH scripts count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET scripts ${i} file_name)
  list(GET scripts ${j} constant)
  file(READ "${SOURCE_DIR}/${file_name}.js" text)
  plotvane_fill_placeholders(text "${file_name}.js")
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file_name}.js contains the raw string delimiter )${delimiter}\"")
  endif()
  file(WRITE "${SCRIPTS_OUT}/${file_name}.js" "${text}")
  string(APPEND header "\ninline constexpr std::string_view ${constant} = R\"${delimiter}(${text})${delimiter}\";\n")
endforeach()
string(APPEND header "\n}  // namespace app\n")

file(WRITE "${HEADER_OUT}" "${header}")
