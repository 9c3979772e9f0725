# Installing on Linux: the program in bin/ (with the launcher name "tavrel"),
# the engine and the application library in lib/tavrel/, and the desktop
# entry, icons and AppStream metainfo under share/. `cpack -G DEB` packs the
# same layout into a Debian package.
if(WIN32)
  return()
endif()

include(GNUInstallDirs)
set(TAVREL_LIB_SUBDIR "lib/tavrel")
set(TAVREL_LINUX_ASSETS ${CMAKE_SOURCE_DIR}/assets/linux)

set_target_properties(korvane_tavrel PROPERTIES INSTALL_RPATH "$ORIGIN/../${TAVREL_LIB_SUBDIR}")
install(TARGETS korvane_tavrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tavrel_engine app LIBRARY DESTINATION ${TAVREL_LIB_SUBDIR} NAMELINK_SKIP)
install(CODE "file(CREATE_LINK korvane_tavrel
  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tavrel\" SYMBOLIC)")

# The desktop entry starts the installed launcher by its full path.
install(CODE "set(TAVREL_EXEC \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tavrel\")
  configure_file(\"${TAVREL_LINUX_ASSETS}/${TAVREL_DESKTOP_ID}.desktop.in\"
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/${TAVREL_DESKTOP_ID}.desktop\" @ONLY)")

configure_file(${TAVREL_LINUX_ASSETS}/${TAVREL_DESKTOP_ID}.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/linux/${TAVREL_DESKTOP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/linux/${TAVREL_DESKTOP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The logo as hicolor icons: the SVG itself and PNGs rendered from it.
set(TAVREL_LOGO ${CMAKE_SOURCE_DIR}/assets/images/korvane_logo.svg)
install(FILES ${TAVREL_LOGO} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${TAVREL_DESKTOP_ID}.svg)
set(TAVREL_ICON_PNGS)
foreach(size 16 24 32 48 64 128 256 512)
  set(png ${CMAKE_BINARY_DIR}/linux/icons/${size}x${size}/${TAVREL_DESKTOP_ID}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND tavrel-render-svg ${TAVREL_LOGO} ${png} ${size}
    DEPENDS tavrel-render-svg ${TAVREL_LOGO}
    COMMENT "Rendering the ${size}x${size} icon"
    VERBATIM)
  list(APPEND TAVREL_ICON_PNGS ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(tavrel_desktop_icons ALL DEPENDS ${TAVREL_ICON_PNGS})

# The manual page, and the program's own name as a link to it.
configure_file(${TAVREL_LINUX_ASSETS}/tavrel.1.in ${CMAKE_BINARY_DIR}/linux/tavrel.1 @ONLY)
file(WRITE ${CMAKE_BINARY_DIR}/linux/korvane_tavrel.1 ".so man1/tavrel.1\n")
set(TAVREL_MAN_PAGES)
foreach(page tavrel korvane_tavrel)
  set(gz ${CMAKE_BINARY_DIR}/linux/man/${page}.1.gz)
  add_custom_command(
    OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/linux/man
    COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/linux/${page}.1 > ${gz}
    DEPENDS ${CMAKE_BINARY_DIR}/linux/${page}.1
    COMMENT "Compressing the manual page ${page}.1")
  list(APPEND TAVREL_MAN_PAGES ${gz})
endforeach()
add_custom_target(tavrel_man_pages ALL DEPENDS ${TAVREL_MAN_PAGES})
install(FILES ${TAVREL_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The Debian package.
set(TAVREL_PACKAGE_MAINTAINER "Tavrel developers <packages@tavrel.invalid>" CACHE STRING
  "Maintainer named in the Debian package")

# The copyright file and the changelog every Debian package carries in its doc folder.
set(TAVREL_DEBIAN_ASSETS ${TAVREL_LINUX_ASSETS}/debian)
set(TAVREL_DEB_VERSION ${PROJECT_VERSION}-${TAVREL_BUILD_NUMBER})
string(TIMESTAMP TAVREL_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${TAVREL_DEBIAN_ASSETS}/changelog.in ${CMAKE_BINARY_DIR}/linux/changelog.Debian @ONLY)
set(TAVREL_DEB_CHANGELOG ${CMAKE_BINARY_DIR}/linux/changelog.Debian.gz)
add_custom_command(
  OUTPUT ${TAVREL_DEB_CHANGELOG}
  COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/linux/changelog.Debian > ${TAVREL_DEB_CHANGELOG}
  DEPENDS ${CMAKE_BINARY_DIR}/linux/changelog.Debian
  COMMENT "Compressing the Debian changelog")
add_custom_target(tavrel_debian_changelog ALL DEPENDS ${TAVREL_DEB_CHANGELOG})
set(TAVREL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tavrel)
install(FILES ${TAVREL_DEBIAN_ASSETS}/copyright ${TAVREL_DEB_CHANGELOG}
  DESTINATION ${TAVREL_DOC_DIR} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# A package made outside Debian's archive closes no bug of it.
install(FILES ${TAVREL_DEBIAN_ASSETS}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME tavrel PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrel)
set(CPACK_PACKAGE_VENDOR Korvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop team-chat client for Zulip chat servers")
set(CPACK_PACKAGE_DESCRIPTION
  "Tavrel signs in to every organization the user has on Zulip chat servers and\nkeeps them up to date at once: channel topics, direct and group chats, files,\ndrafts and folders.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# Installed with DESTDIR, so the desktop entry names the final path of the program.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TAVREL_BUILD_NUMBER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TAVREL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/engine)
# What is loaded at run time rather than linked: QML modules, Qt's platform
# plugins, the SVG and other image-format plugins (WebP), libmpv for video and
# the KaTeX fonts math is drawn with.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qml6-module-qtquick, qml6-module-qtquick-controls, \
qml6-module-qtquick-layouts, qml6-module-qtquick-window, qml6-module-qtquick-templates, \
qml6-module-qtquick-dialogs, qml6-module-qtqml-workerscript, qml6-module-qtwebengine, \
qml6-module-qt5compat-graphicaleffects, qml6-module-qtquick-shapes, qml6-module-qtmultimedia, \
qml6-module-qtqml, qml6-module-qt-labs-folderlistmodel, qt6-qpa-plugins, libqt6svg6, libmpv2, \
qt6-image-formats-plugins, fonts-katex")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager, fonts-noto-color-emoji")
# The private libraries in lib/tavrel are found through the run path: the
# package has no maintainer scripts and leaves the linker cache alone.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/TavrelDebPackageScripts.cmake)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
