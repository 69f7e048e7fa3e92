# cmake -DBUILD_DIR=<build> -DPREFIX=<folder to install into, emptied first> -P CheckInstall.cmake
set(failures "")

# check_with(<program> <what> <file> [args...]): runs `<program> [args...] <file>`; it must exit 0 and,
# for desktop-file-validate, say nothing.
function(check_with program what file)
  find_program(found ${program})
  if(NOT found)
    set(failures ${failures} "${program} is not installed (scripts/setup installs it)" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND "${found}" ${ARGN} "${file}" RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT status EQUAL 0 OR (program STREQUAL "desktop-file-validate" AND NOT said STREQUAL ""))
    set(failures ${failures} "${what} (${status}): ${said}" PARENT_SCOPE)
  endif()
  unset(found CACHE)
endfunction()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()

# The programs: the app and the tool side by side, the skill files beside them, the app linked into bin/.
set(bundle "${PREFIX}/libexec/runyard")
foreach(file Runyard runyard-cli resources/RunyardSkill/skills/ask-runyard/SKILL.md)
  if(NOT EXISTS "${bundle}/${file}" OR IS_DIRECTORY "${bundle}/${file}")
    list(APPEND failures "${bundle}/${file} is missing")
  endif()
endforeach()
if(NOT IS_SYMLINK "${PREFIX}/bin/Runyard")
  list(APPEND failures "bin/Runyard is not a link")
else()
  file(REAL_PATH "${PREFIX}/bin/Runyard" linked)
  file(REAL_PATH "${bundle}/Runyard" app)
  if(NOT linked STREQUAL app)
    list(APPEND failures "bin/Runyard points at ${linked}, not at the installed app")
  endif()
endif()

# The icon, and the desktop entry that names it and the installed app.
if(NOT EXISTS "${PREFIX}/share/icons/hicolor/scalable/apps/com.zorvane.Runyard.svg")
  list(APPEND failures "the icon is missing")
endif()
# PNGs of the hicolor sizes beside the SVG, each of its own size (a PNG's width and height are the
# 4-byte numbers at bytes 16 and 20).
foreach(size 16 22 24 32 48 64 128 256)
  set(png "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/com.zorvane.Runyard.png")
  if(NOT EXISTS "${png}")
    list(APPEND failures "the ${size} px icon is missing")
    continue()
  endif()
  file(READ "${png}" header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 0 16 signature)
  string(SUBSTRING "${header}" 32 8 width_hex)
  string(SUBSTRING "${header}" 40 8 height_hex)
  math(EXPR width "0x${width_hex}")
  math(EXPR height "0x${height_hex}")
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
    list(APPEND failures "the ${size} px icon is not a ${size} × ${size} PNG (${width} × ${height})")
  endif()
endforeach()

# The AppStream metainfo, valid.
set(metainfo "${PREFIX}/share/metainfo/com.zorvane.Runyard.metainfo.xml")
if(NOT EXISTS "${metainfo}")
  list(APPEND failures "the metainfo file is missing")
else()
  check_with(appstreamcli "appstreamcli validate" "${metainfo}" validate --no-net)
endif()

set(entry "${PREFIX}/share/applications/com.zorvane.Runyard.desktop")
if(NOT EXISTS "${entry}")
  list(APPEND failures "the desktop entry is missing")
else()
  file(READ "${entry}" text)
  foreach(wanted "Type=Application" "Name=Runyard" "Exec=${PREFIX}/bin/Runyard" "Icon=com.zorvane.Runyard"
                 "Categories=Development;" "StartupWMClass=Runyard")
    string(FIND "${text}" "\n${wanted}\n" at)
    if(at EQUAL -1)
      list(APPEND failures "the desktop entry has no line ${wanted}")
    endif()
  endforeach()
  if(NOT text MATCHES "\nKeywords=[^\n]+;\n")
    list(APPEND failures "the desktop entry has no Keywords line")
  endif()
  check_with(desktop-file-validate "desktop-file-validate" "${entry}")
endif()

# The installed app, started without any display, says why it cannot run and exits 1.
execute_process(COMMAND env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${PREFIX}/bin/Runyard"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
string(STRIP "${err}" err)
if(NOT status EQUAL 1 OR NOT err STREQUAL "Runyard needs a graphical session (DISPLAY or WAYLAND_DISPLAY is not set).")
  list(APPEND failures "without a display the app exited with ${status} and said: ${err}")
endif()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "The installed tree is not right:\n  ${text}")
endif()
message(STATUS "Installed tree checked in ${PREFIX}")
