# Install rules, the desktop files and the Debian package. Included from the top CMakeLists.txt,
# so CPack sees the whole project.
include(GNUInstallDirs)

install(TARGETS listtree RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

# The menu entry, the software-centre data and the package belong to Linux desktops only.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

set(LISTTREE_APP_ID io.github.listtree.ListTree)
set(LISTTREE_SUMMARY "Outline viewer with three-state check boxes")
set(LISTTREE_HOMEPAGE "https://github.com/listtree/listtree")
set(LISTTREE_SCREENSHOT "https://raw.githubusercontent.com/listtree/listtree/main/docs/screenshot.png")
set(LISTTREE_MAINTAINER "The listtree authors <listtree@users.noreply.github.com>")

# The long description is the README's first paragraph, as plain text on one line.
file(READ ${PROJECT_SOURCE_DIR}/README.md readme)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
if(NOT readme MATCHES "^#[^\n]*\n+([^\n]+(\n[^\n]+)*)")
  message(FATAL_ERROR "README.md must start with a title and a paragraph")
endif()
string(REPLACE "\n" " " LISTTREE_DESCRIPTION "${CMAKE_MATCH_1}")
string(REPLACE "`" "" LISTTREE_DESCRIPTION "${LISTTREE_DESCRIPTION}")
string(REPLACE "&" "&amp;" LISTTREE_DESCRIPTION_XML "${LISTTREE_DESCRIPTION}")
string(REPLACE "<" "&lt;" LISTTREE_DESCRIPTION_XML "${LISTTREE_DESCRIPTION_XML}")
string(REPLACE ">" "&gt;" LISTTREE_DESCRIPTION_XML "${LISTTREE_DESCRIPTION_XML}")

set(desktop_entry ${CMAKE_CURRENT_BINARY_DIR}/packaging/${LISTTREE_APP_ID}.desktop)
set(metainfo ${CMAKE_CURRENT_BINARY_DIR}/packaging/${LISTTREE_APP_ID}.metainfo.xml)
configure_file(${CMAKE_CURRENT_LIST_DIR}/desktop-entry.desktop.in ${desktop_entry} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/metainfo.xml.in ${metainfo} @ONLY)

install(FILES ${desktop_entry} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/icon.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${LISTTREE_APP_ID}.svg)

# Debian's control file wants the extended description in lines of at most 79 characters.
# Words become a CMake list, so the text's own semicolons wait behind a one-character
# stand-in meanwhile.
set(wrapped "")
set(line "")
string(ASCII 1 semicolon)
string(REPLACE ";" "${semicolon}" words "${LISTTREE_DESCRIPTION}")
string(REPLACE " " ";" words "${words}")
foreach(word IN LISTS words)
  string(LENGTH "${line} ${word}" length)
  if(line STREQUAL "")
    set(line "${word}")
  elseif(length GREATER 79)
    string(APPEND wrapped "${line}\n")
    set(line "${word}")
  else()
    string(APPEND line " ${word}")
  endif()
endforeach()
string(APPEND wrapped "${line}")
string(REPLACE "${semicolon}" ";" wrapped "${wrapped}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME listtree)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${LISTTREE_SUMMARY}")
set(CPACK_PACKAGE_DESCRIPTION "${wrapped}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${LISTTREE_HOMEPAGE}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LISTTREE_MAINTAINER}")
# The libraries come from the binary; the platform plugins that let Qt open a window on X11
# or Wayland are loaded at run time, so no scan sees them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
include(CPack)

# The package checks build a package of their own, in a folder of their own, so they neither
# need nor disturb the one `make package` leaves in the build folder.
if(LISTTREE_TESTS)
  add_test(NAME desktop_entry_valid COMMAND desktop-file-validate ${desktop_entry})
  add_test(NAME metainfo_valid COMMAND appstreamcli validate --no-net ${metainfo})
  set(check_dir ${CMAKE_BINARY_DIR}/package-check)
  add_test(NAME package_build
    COMMAND ${CMAKE_CPACK_COMMAND} -G DEB -B ${check_dir} --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake)
  add_test(NAME package_contents
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/check-package.sh ${check_dir} ${PROJECT_VERSION} ${LISTTREE_APP_ID}
      ${PROJECT_SOURCE_DIR}/README.md)
  set_tests_properties(package_build PROPERTIES FIXTURES_SETUP deb)
  set_tests_properties(package_contents PROPERTIES FIXTURES_REQUIRED deb)
endif()
