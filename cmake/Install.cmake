# Install rules and the desktop entry. The entry is named after the
# application identifier so the desktop can match the running window to it
# and deliver links of the shell's scheme to it.
include(GNUInstallDirs)

set(PROJECT_NAME_TITLE "Plotvane")
set(PLOTVANE_DESKTOP_FILE "${PROJECT_BINARY_DIR}/data/${PLOTVANE_APP_ID}.desktop")
configure_file(${PROJECT_SOURCE_DIR}/data/plotvane.desktop.in ${PLOTVANE_DESKTOP_FILE} @ONLY)

if(TARGET plotvane)
  install(TARGETS plotvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PLOTVANE_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  # The icon set's bitmaps, one per hicolor size.
  set(_icon_dir ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  foreach(pair "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256")
    list(GET pair 0 _file)
    list(GET pair 1 _size)
    install(FILES ${PROJECT_SOURCE_DIR}/icons/${_file}
            DESTINATION ${_icon_dir}/${_size}/apps
            RENAME ${PLOTVANE_APP_ID}.png)
  endforeach()
endif()
