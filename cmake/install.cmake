# Installing Scrivlet as a desktop application, and its Debian package.
#
#   cmake --install build [--prefix DIR]      (default prefix /usr/local)
#   cd build && cpack -G DEB                  -> scrivlet_<version>_amd64.deb
#
# <prefix>/bin/scrivlet                         the program
# <prefix>/lib/scrivlet/                        its modules (platform/modules/)
# <prefix>/share/scrivlet/                      button images, icon, help page
# <prefix>/share/applications/<id>.desktop      the menu entry
# <prefix>/share/icons/hicolor/*/apps/<id>.*    the icon at each size
# <prefix>/share/mime/packages/<id>.xml         the .scrvlt file type
# <prefix>/share/metainfo/<id>.metainfo.xml     the software-centre entry
#
# The installed program keeps its notes and pictures in the user's data
# folder and never writes into the installation (app/program_directory.cpp).

set(SCRIVLET_APP_ID "org.scrivlet.Scrivlet" CACHE STRING
    "Reverse-DNS name of the desktop entry, icon, file type package and software-centre entry")
set(SCRIVLET_NOTE_MIME_TYPE "application/x-scrivlet-note")
set(SCRIVLET_MAINTAINER "Scrivlet developers <scrivlet@localhost>" CACHE STRING
    "Maintainer named by the Debian package")

# ---- the desktop's files, with the names and version filled in -------------
set(desktop_dir ${CMAKE_BINARY_DIR}/desktop)
if(SCRIVLET_HOME_PAGE)
  set(SCRIVLET_METAINFO_URL "  <url type=\"homepage\">${SCRIVLET_HOME_PAGE}</url>\n")
else()
  set(SCRIVLET_METAINFO_URL "")
endif()
configure_file(res/desktop/scrivlet.desktop.in ${desktop_dir}/${SCRIVLET_APP_ID}.desktop @ONLY)
configure_file(res/desktop/scrivlet-mime.xml.in ${desktop_dir}/${SCRIVLET_APP_ID}.xml @ONLY)
configure_file(res/desktop/scrivlet.metainfo.xml.in ${desktop_dir}/${SCRIVLET_APP_ID}.metainfo.xml @ONLY)

# ---- what is installed -----------------------------------------------------
install(TARGETS scrivlet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
list(TRANSFORM scrivlet_modules PREPEND scrivlet_ OUTPUT_VARIABLE module_targets)
install(TARGETS ${module_targets} LIBRARY DESTINATION ${SCRIVLET_INSTALL_MODULE_DIR})
install(DIRECTORY res/images DESTINATION ${SCRIVLET_INSTALL_DATA_DIR}/res FILES_MATCHING PATTERN "*.png")
install(FILES ${PROGRAM_DIR}/help.html DESTINATION ${SCRIVLET_INSTALL_DATA_DIR})
install(FILES ${desktop_dir}/${SCRIVLET_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${desktop_dir}/${SCRIVLET_APP_ID}.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${desktop_dir}/${SCRIVLET_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 24 32 48 64 128 256)
  install(FILES res/desktop/icons/${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${SCRIVLET_APP_ID}.png)
endforeach()
install(FILES res/artwork/iconx32.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${SCRIVLET_APP_ID}.svg)

# ---- the Debian package ------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME scrivlet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Scrivlet developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sticky notes with rich text on the desktop")
set(CPACK_PACKAGE_DESCRIPTION "\
Scrivlet keeps each note in a small borderless window that sits on the
desktop like a widget. A note holds rich text (bold, italic, underline,
strikethrough, a code font, links, an accent colour, bulleted lists) and
pictures, in one of four accent themes, and once it has a file it is saved
every three seconds in Scrivlet's own text format.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SCRIVLET_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Tk, X11, libvips and the C library, as dpkg-shlibdeps finds them from the
# executable and the modules (GLib's GIO, which the trash loads by name,
# comes with the portal module's link). ICU and four X libraries (XRandR,
# VidMode, libSM, libICE) are loaded by name when first needed (no link
# records them), so their packages are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
string(REGEX MATCH "^[0-9]+" icu_major "${ICU_VERSION}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libicu${icu_major}, libxrandr2, libxxf86vm1, libsm6, libice6")
# The file manager, browser and help page open through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
