# The Windows build's note icon and installer:
#   <program folder>/res/scrivlet.ico   the icon of the program and of .scrvlt
#                                       files, packed from res/desktop/icons
#   <build>/Scrivlet-VERSION-setup.exe  the per-user installer (cmake/scrivlet.nsi),
#                                       made by Debian's makensis
# The program folder itself stays the portable form.
find_program(SCRIVLET_MAKENSIS makensis NO_CMAKE_FIND_ROOT_PATH)
if(NOT SCRIVLET_MAKENSIS)
  message(FATAL_ERROR "makensis was not found: install nsis")
endif()
find_program(SCRIVLET_PYTHON3 python3 NO_CMAKE_FIND_ROOT_PATH REQUIRED)

file(GLOB icon_pictures CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/res/desktop/icons/*.png)
add_custom_command(OUTPUT ${PROGRAM_DIR}/res/scrivlet.ico
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROGRAM_DIR}/res
  COMMAND ${SCRIVLET_PYTHON3} ${CMAKE_SOURCE_DIR}/scripts/png-icon.py ${PROGRAM_DIR}/res/scrivlet.ico ${icon_pictures}
  DEPENDS ${icon_pictures} ${CMAKE_SOURCE_DIR}/scripts/png-icon.py)
add_custom_target(windows_icon ALL DEPENDS ${PROGRAM_DIR}/res/scrivlet.ico)
add_dependencies(scrivlet windows_icon)

set(SCRIVLET_INSTALLER ${CMAKE_BINARY_DIR}/Scrivlet-${PROJECT_VERSION}-setup.exe)
add_custom_command(OUTPUT ${SCRIVLET_INSTALLER}
  COMMAND ${SCRIVLET_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DPROGRAM=${PROGRAM_DIR}
    -DOUTFILE=${SCRIVLET_INSTALLER} ${CMAKE_SOURCE_DIR}/cmake/scrivlet.nsi
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/scrivlet.nsi $<TARGET_FILE:scrivlet> ${PROGRAM_DIR}/res/scrivlet.ico
    ${CMAKE_BINARY_DIR}/wintk-scripts.stamp ${PROGRAM_DIR}/help.html ${resource_outputs}
  VERBATIM)
add_custom_target(windows_installer ALL DEPENDS ${SCRIVLET_INSTALLER})
add_dependencies(windows_installer scrivlet)
