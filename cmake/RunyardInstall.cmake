# Installs the app beside the tool, its resources, a link in bin/, the desktop entry, the icon (the SVG
# and PNGs of the hicolor sizes, drawn from it at build time) and the AppStream metainfo.
# The entry's Exec names the installed app by its full path, decided at install time (so that
# `cmake --install build/release --prefix ~/.local` works without ~/.local/bin on PATH).
install(TARGETS Runyard RUNTIME DESTINATION ${RUNYARD_INSTALL_BUNDLE_DIR})
install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/resources/ DESTINATION ${RUNYARD_INSTALL_BUNDLE_DIR}/resources)
set(RUNYARD_ICON_SVG ${PROJECT_SOURCE_DIR}/Runyard/resources/app/com.zorvane.Runyard.svg)
install(FILES ${RUNYARD_ICON_SVG} DESTINATION share/icons/hicolor/scalable/apps)
# Desktops that do not scale SVG icons (some panels and docks) take the PNG of the size they show.
find_program(RUNYARD_RSVG_CONVERT rsvg-convert REQUIRED)
set(RUNYARD_ICON_SIZES 16 22 24 32 48 64 128 256)
set(icon_pngs "")
foreach(size ${RUNYARD_ICON_SIZES})
  set(png ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/com.zorvane.Runyard.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps
    COMMAND ${RUNYARD_RSVG_CONVERT} --width ${size} --height ${size} --keep-aspect-ratio --output ${png} ${RUNYARD_ICON_SVG}
    DEPENDS ${RUNYARD_ICON_SVG} COMMENT "Drawing the ${size} px icon" VERBATIM)
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(runyard_icon_pngs ALL DEPENDS ${icon_pngs})
install(FILES ${PROJECT_SOURCE_DIR}/Runyard/resources/app/com.zorvane.Runyard.metainfo.xml DESTINATION share/metainfo)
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
