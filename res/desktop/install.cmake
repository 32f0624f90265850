# Installed like a Linux program: binaries under bin, the install-folder files
# (read-only at run time) under share/orvandel, a desktop entry and an icon.
#
# The install folder's files are gathered in the build tree first
# (<build>/share/orvandel): `cmake --install` installs that folder, and
# orv-register copies it into a source build's install folder, so both
# hold the same files.
include(GNUInstallDirs)
set(ORV_DATA_STAGE ${CMAKE_BINARY_DIR}/share/orvandel)
file(REMOVE_RECURSE ${ORV_DATA_STAGE})
foreach(f res/install/play.png res/install/dummy.bmp res/install/audio.bmp res/install/gifdummy.bmp res/install/Audio-pic.jpeg
          res/licence/eula.dat res/help/help.htm)
  get_filename_component(name ${f} NAME)
  configure_file(${CMAKE_SOURCE_DIR}/${f} ${ORV_DATA_STAGE}/${name} COPYONLY)
endforeach()
file(GLOB ORV_DATA_EXTRA CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/res/data/*)
foreach(f ${ORV_DATA_EXTRA})
  get_filename_component(name ${f} NAME)
  configure_file(${f} ${ORV_DATA_STAGE}/${name} COPYONLY)
endforeach()

# License.htm (opened by About) is the licence document eula.dat (shown by
# the licence viewer) as a web page: one text, two forms.
file(READ ${CMAKE_SOURCE_DIR}/res/licence/eula.dat ORV_LICENCE_TEXT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/res/licence/eula.dat)
string(REPLACE "&" "&amp;" ORV_LICENCE_TEXT "${ORV_LICENCE_TEXT}")
string(REPLACE "<" "&lt;" ORV_LICENCE_TEXT "${ORV_LICENCE_TEXT}")
string(REPLACE ">" "&gt;" ORV_LICENCE_TEXT "${ORV_LICENCE_TEXT}")
file(WRITE ${ORV_DATA_STAGE}/License.htm
     "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Orvandel licence</title>\n"
     "<style>body { margin: 2em auto; max-width: 48em; } pre { font-size: 1em; white-space: pre-wrap; }</style>\n"
     "</head>\n<body>\n<pre>\n${ORV_LICENCE_TEXT}</pre>\n</body>\n</html>\n")

# The release key's file, when the build was given one (updater/CMakeLists.txt
# has checked it): read-only, as the program finds it.
if(ORV_UPDATE_PUBLIC_KEY_FILE)
  file(COPY ${ORV_UPDATE_PUBLIC_KEY_FILE} DESTINATION ${ORV_DATA_STAGE}
       FILE_PERMISSIONS OWNER_READ GROUP_READ WORLD_READ)
  get_filename_component(key_name ${ORV_UPDATE_PUBLIC_KEY_FILE} NAME)
  if(NOT key_name STREQUAL "update-key.pub")
    file(RENAME ${ORV_DATA_STAGE}/${key_name} ${ORV_DATA_STAGE}/update-key.pub)
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORV_UPDATE_PUBLIC_KEY_FILE})
endif()

install(TARGETS orvandel orvandel-engine orv-register RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${ORV_DATA_STAGE}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/orvandel COMPONENT data
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ PATTERN update-key.pub EXCLUDE)
if(ORV_UPDATE_PUBLIC_KEY_FILE)
  # Nobody but the installer writes the key.
  install(FILES ${ORV_DATA_STAGE}/update-key.pub DESTINATION ${CMAKE_INSTALL_DATADIR}/orvandel COMPONENT data
          PERMISSIONS OWNER_READ GROUP_READ WORLD_READ)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/res/desktop/orvandel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/res/desktop/orvandel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
