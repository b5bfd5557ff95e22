# Runs at install time, when the prefix is known: udev reads its rules only from the system's own
# folders, so the rule goes there only when installing to the system (the prefix /usr), or where
# LUMORA_UDEV_RULES_FOLDER says. Any other install keeps the copy in the program folder, and says
# how to put it in place.
#   LUMORA_UDEV_RULE          the rule file in the source folder (set by the install rules)
#   LUMORA_UDEV_RULES_FOLDER  where udev is to read it; relative to the prefix unless absolute
#   LUMORA_INSTALL_DIR        the program folder, relative to the prefix

string(REGEX REPLACE "(.)/+$" "\\1" prefix "${CMAKE_INSTALL_PREFIX}")
set(folder "${LUMORA_UDEV_RULES_FOLDER}")
if(NOT folder AND prefix STREQUAL "/usr")
  set(folder "lib/udev/rules.d")
endif()

get_filename_component(rule "${LUMORA_UDEV_RULE}" NAME)
if(folder)
  if(NOT IS_ABSOLUTE "${folder}")
    set(folder "${prefix}/${folder}")
  endif()
  # file(INSTALL) puts $DESTDIR in front and adds the file to the install manifest.
  file(INSTALL "${LUMORA_UDEV_RULE}" DESTINATION "${folder}")
else()
  message(STATUS "The udev rule is ${prefix}/${LUMORA_INSTALL_DIR}/${rule}, where udev does not "
                 "read it: it belongs in /etc/udev/rules.d (scripts/install offers to put it there)")
endif()
