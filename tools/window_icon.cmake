# The window icon: icons/32x32.png decoded into straight RGBA constant data,
# exposed by config::window_icon_pixels() (src/config/window_icon_pixels.h).
pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET GLOBAL gdk-pixbuf-2.0)

add_executable(plotvane_decode_icon src/decode_icon.cpp)
target_link_libraries(plotvane_decode_icon PRIVATE PkgConfig::GDK_PIXBUF)
plotvane_warnings(plotvane_decode_icon)

set(PLOTVANE_WINDOW_ICON_PNG ${PROJECT_SOURCE_DIR}/icons/32x32.png)
set(PLOTVANE_WINDOW_ICON_PNG ${PLOTVANE_WINDOW_ICON_PNG} PARENT_SCOPE)
set(PLOTVANE_WINDOW_ICON_CPP ${CMAKE_CURRENT_BINARY_DIR}/window_icon_pixels.cpp)
set(PLOTVANE_WINDOW_ICON_CPP ${PLOTVANE_WINDOW_ICON_CPP} PARENT_SCOPE)

add_custom_command(
  OUTPUT ${PLOTVANE_WINDOW_ICON_CPP}
  COMMAND plotvane_decode_icon ${PLOTVANE_WINDOW_ICON_PNG} ${PLOTVANE_WINDOW_ICON_CPP} 32 32
  DEPENDS plotvane_decode_icon ${PLOTVANE_WINDOW_ICON_PNG}
  COMMENT "Decoding the window icon"
  VERBATIM)
add_custom_target(plotvane_window_icon_gen DEPENDS ${PLOTVANE_WINDOW_ICON_CPP})
