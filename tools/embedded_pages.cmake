# The shell's own pages (ui/) with their placeholders filled in, compressed
# with brotli into a generated source that defines config::make_embedded_pages()
# (declared in src/config/embedded_pages.h). The filled pages are left in
# PLOTVANE_FILLED_PAGES_DIR, the exact texts the shell serves.
#
# To add a page: put the file in ui/ and name it in this list; it is served
# at "/<file name>" with a media type taken from its suffix.
set(PLOTVANE_EMBEDDED_PAGE_FILES index.html waiting.html error.html)
set(PLOTVANE_EMBEDDED_PAGE_FILES ${PLOTVANE_EMBEDDED_PAGE_FILES} PARENT_SCOPE)
add_executable(plotvane_embed_pages src/embed_pages.cpp)
target_link_libraries(plotvane_embed_pages PRIVATE PkgConfig::BROTLI)
plotvane_warnings(plotvane_embed_pages)

set(PLOTVANE_FILLED_PAGES_DIR ${CMAKE_CURRENT_BINARY_DIR}/ui)
set(PLOTVANE_FILLED_PAGES_DIR ${PLOTVANE_FILLED_PAGES_DIR} PARENT_SCOPE)
set(PLOTVANE_EMBEDDED_PAGES_CPP ${CMAKE_CURRENT_BINARY_DIR}/embedded_pages.cpp)
set(PLOTVANE_EMBEDDED_PAGES_CPP ${PLOTVANE_EMBEDDED_PAGES_CPP} PARENT_SCOPE)

set(_ep_args "")
set(_ep_filled "")
foreach(page IN LISTS PLOTVANE_EMBEDDED_PAGE_FILES)
  set(_in ${PROJECT_SOURCE_DIR}/ui/${page})
  set(_out ${PLOTVANE_FILLED_PAGES_DIR}/${page})
  add_custom_command(
    OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -DIN=${_in} -DOUT=${_out}
      -DSHELL_COMMAND_HOST=${PLOTVANE_SHELL_COMMAND_HOST}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/fill_page.cmake
    DEPENDS ${_in}
      ${CMAKE_CURRENT_SOURCE_DIR}/cmake/fill_page.cmake
      ${CMAKE_CURRENT_SOURCE_DIR}/cmake/placeholders.cmake
    COMMENT "Filling in ui/${page}"
    VERBATIM)
  list(APPEND _ep_args /${page}=${_out})
  list(APPEND _ep_filled ${_out})
endforeach()

add_custom_command(
  OUTPUT ${PLOTVANE_EMBEDDED_PAGES_CPP}
  COMMAND plotvane_embed_pages ${PLOTVANE_EMBEDDED_PAGES_CPP} ${_ep_args}
  DEPENDS plotvane_embed_pages ${_ep_filled}
  COMMENT "Compressing the embedded pages"
  VERBATIM)
add_custom_target(plotvane_embedded_pages_gen DEPENDS ${PLOTVANE_EMBEDDED_PAGES_CPP})
