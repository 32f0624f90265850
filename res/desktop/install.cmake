# Installed like a Linux program: binaries under bin, the install-folder files
# (read-only at run time) under share/orvandel, a desktop entry and an icon.
include(GNUInstallDirs)
install(TARGETS orvandel orvandel-engine orv-register RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/res/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/orvandel)
install(FILES ${CMAKE_SOURCE_DIR}/res/desktop/orvandel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/res/desktop/orvandel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
