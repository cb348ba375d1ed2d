# cmake -DSOURCE=... -DDESTINATION=... -P copy_if_missing.cmake
# Puts a default file in place without ever replacing one the user has edited.
if(NOT EXISTS "${DESTINATION}")
  configure_file("${SOURCE}" "${DESTINATION}" COPYONLY)
endif()
