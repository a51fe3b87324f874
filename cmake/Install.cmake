# Install rules, the desktop entry, the AppStream metainfo and the manual
# page. The entry and the metainfo are named after the application
# identifier so the desktop can match the running window to them and
# deliver links of the shell's scheme to it.
include(GNUInstallDirs)

set(PROJECT_NAME_TITLE "Plotvane")
# The releases the metainfo shows a software centre, and the day the
# version in project() was released (the manual page's date), from the
# package's changelog.
include(${CMAKE_CURRENT_LIST_DIR}/Changelog.cmake)
plotvane_read_changelog(${PROJECT_SOURCE_DIR}/debian/changelog ${PROJECT_VERSION}
                        PLOTVANE_METAINFO_RELEASES PLOTVANE_RELEASE_DATE)
# The developer's reverse-DNS id: the application id without "desktop".
string(REGEX REPLACE "\\.desktop$" "" PLOTVANE_DEVELOPER_ID "${PLOTVANE_APP_ID}")

set(PLOTVANE_DESKTOP_FILE "${PROJECT_BINARY_DIR}/data/${PLOTVANE_APP_ID}.desktop")
set(PLOTVANE_METAINFO_FILE "${PROJECT_BINARY_DIR}/data/${PLOTVANE_APP_ID}.metainfo.xml")
set(PLOTVANE_MAN_PAGE "${PROJECT_BINARY_DIR}/data/plotvane.1")
configure_file(${PROJECT_SOURCE_DIR}/data/plotvane.desktop.in ${PLOTVANE_DESKTOP_FILE} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/plotvane.metainfo.xml.in ${PLOTVANE_METAINFO_FILE} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/plotvane.1.in ${PLOTVANE_MAN_PAGE} @ONLY)

if(TARGET plotvane)
  install(TARGETS plotvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PLOTVANE_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PLOTVANE_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${PLOTVANE_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # The icon set's bitmaps, one per hicolor size: those launchers, panels
  # and window switchers ask for, so none scales a larger one down.
  set(_icon_dir ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  foreach(pair "16x16.png;16x16" "24x24.png;24x24" "32x32.png;32x32" "48x48.png;48x48"
               "64x64.png;64x64" "128x128.png;128x128" "128x128@2x.png;256x256")
    list(GET pair 0 _file)
    list(GET pair 1 _size)
    install(FILES ${PROJECT_SOURCE_DIR}/icons/${_file}
            DESTINATION ${_icon_dir}/${_size}/apps
            RENAME ${PLOTVANE_APP_ID}.png)
  endforeach()
endif()

# The apt source of the Debian package and the keyring it trusts for it.
# Under /etc, the source is a conffile: a user's edit or removal outlives
# upgrades.
if(PLOTVANE_INSTALL_APT_SOURCE)
  set(PLOTVANE_APT_KEYRING_INSTALLED "${CMAKE_INSTALL_FULL_DATADIR}/keyrings/plotvane-archive-keyring.pgp")
  set(PLOTVANE_APT_SOURCE_FILE "${PROJECT_BINARY_DIR}/data/plotvane.sources")
  configure_file(${PROJECT_SOURCE_DIR}/data/plotvane.sources.in ${PLOTVANE_APT_SOURCE_FILE} @ONLY)
  install(FILES ${PLOTVANE_APT_SOURCE_FILE}
          DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/apt/sources.list.d)
  install(FILES ${PLOTVANE_APT_KEYRING}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/keyrings
          RENAME plotvane-archive-keyring.pgp)
endif()
