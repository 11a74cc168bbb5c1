# Read by cpack when it makes the package. A Debian package must name its maintainer, and no made-up
# address may stand in for one: VELMORA_MAINTAINER when configured, else DEBFULLNAME and DEBEMAIL.
if(CPACK_GENERATOR STREQUAL "DEB" AND "${CPACK_DEBIAN_PACKAGE_MAINTAINER}" STREQUAL "")
    if(NOT "$ENV{DEBFULLNAME}" STREQUAL "" AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
        set(CPACK_DEBIAN_PACKAGE_MAINTAINER "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
        set(CPACK_PACKAGE_CONTACT "${CPACK_DEBIAN_PACKAGE_MAINTAINER}")
    else()
        message(FATAL_ERROR "The Debian package needs a maintainer: configure with "
                            "-DVELMORA_MAINTAINER=\"Your Name <your address>\", or set DEBFULLNAME and DEBEMAIL.")
    endif()
endif()
