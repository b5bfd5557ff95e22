# Runs at install time, when the prefix is known: both desktop entries start the monitor by its
# installed path, so neither depends on the session's PATH.
#   LUMORA_INSTALL_DIR  the program folder, relative to the prefix (set by the install rules)
#   LUMORA_RESOURCES    the source folder of the entry templates (set by the install rules)
#   $LUMORA_AUTOSTART_DIR  where the autostart entry goes; scripts/install sets it to the user's
#                       ~/.config/autostart. Else <prefix>/etc/xdg/autostart, /etc/xdg/autostart
#                       for the prefix /usr.

set(program "${CMAKE_INSTALL_PREFIX}/${LUMORA_INSTALL_DIR}/Lumora")
# The Exec key takes a quoted path; a path with characters that need escaping there is refused
# rather than written into an entry that would start something else.
if(program MATCHES "[\"`$\\\\\n]")
  message(FATAL_ERROR "Cannot name ${program} in a desktop entry: choose a plainer prefix")
endif()
set(LUMORA_EXEC "\"${program}\"")

set(autostart "$ENV{LUMORA_AUTOSTART_DIR}")
if(NOT autostart)
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(autostart "/etc/xdg/autostart")
  else()
    set(autostart "${CMAKE_INSTALL_PREFIX}/etc/xdg/autostart")
  endif()
endif()

foreach(entry "lumora.desktop|${CMAKE_INSTALL_PREFIX}/share/applications"
              "lumora-autostart.desktop|${autostart}")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 template)
  list(GET entry 1 folder)
  set(target "$ENV{DESTDIR}${folder}/lumora.desktop")
  message(STATUS "Installing: ${target}")
  configure_file("${LUMORA_RESOURCES}/${template}.in" "${target}" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
endforeach()

# bin/lumora for a terminal; the monitor finds its program folder through the link.
set(link "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/lumora")
message(STATUS "Installing: ${link}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin")
file(CREATE_LINK "../${LUMORA_INSTALL_DIR}/Lumora" "${link}" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${link}")
