# Read by cpack before it makes each package. A Debian package installs under
# /usr; one built from a tree configured for another prefix (the default
# /usr/local, or a home folder) would put a menu entry and a launcher that
# point at paths the package does not have.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR
    "A Debian package installs under /usr, but this build was configured for "
    "${CPACK_PACKAGING_INSTALL_PREFIX}. Configure it with -DCMAKE_INSTALL_PREFIX=/usr.")
endif()
