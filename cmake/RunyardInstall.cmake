# Installs the app beside the tool, its resources, a link in bin/, the desktop entry and the icon.
# The entry's Exec names the installed app by its full path, decided at install time (so that
# `cmake --install build/release --prefix ~/.local` works without ~/.local/bin on PATH).
install(TARGETS Runyard RUNTIME DESTINATION ${RUNYARD_INSTALL_BUNDLE_DIR})
install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/resources/ DESTINATION ${RUNYARD_INSTALL_BUNDLE_DIR}/resources)
install(FILES ${PROJECT_SOURCE_DIR}/Runyard/resources/app/com.zorvane.Runyard.svg
        DESTINATION share/icons/hicolor/scalable/apps)
set(RUNYARD_DESKTOP_TEMPLATE ${PROJECT_SOURCE_DIR}/Runyard/resources/app/com.zorvane.Runyard.desktop.in)
install(CODE "
  set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  file(MAKE_DIRECTORY \"\${root}/bin\" \"\${root}/share/applications\")
  file(CREATE_LINK \"../${RUNYARD_INSTALL_BUNDLE_DIR}/Runyard\" \"\${root}/bin/Runyard\" SYMBOLIC)
  message(STATUS \"Installing: \${root}/bin/Runyard\")
  set(RUNYARD_DESKTOP_EXEC \"\${CMAKE_INSTALL_PREFIX}/bin/Runyard\")
  if(RUNYARD_DESKTOP_EXEC MATCHES \" \")
    set(RUNYARD_DESKTOP_EXEC \"\\\"\${RUNYARD_DESKTOP_EXEC}\\\"\")
  endif()
  configure_file(\"${RUNYARD_DESKTOP_TEMPLATE}\" \"\${root}/share/applications/com.zorvane.Runyard.desktop\" @ONLY)
  message(STATUS \"Installing: \${root}/share/applications/com.zorvane.Runyard.desktop\")
")
