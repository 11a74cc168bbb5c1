# Addresses are build settings for whoever publishes a build, and empty by default: where one is not
# set, nothing that would carry it names it (no home page in the package, the metadata or the About
# box, no screenshots in the metadata), so no installed file names an address that does not exist.
# Read before the layers, which may carry them too. VELMORA_SUPPORT_ADDRESS (src/ui) is another.

# Build folders configured by earlier versions hold made-up addresses as cached defaults; drop them.
foreach(entry "VELMORA_HOMEPAGE|https://velmora.example.org/"
              "VELMORA_MAINTAINER|The Velmora developers <velmora@example.org>")
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 old_default)
    if("${${name}}" STREQUAL "${old_default}")
        unset(${name} CACHE)
    endif()
endforeach()
unset(VELMORA_PICTURES_URL CACHE)

set(VELMORA_HOMEPAGE "" CACHE STRING "The project's home page (https://...), named in the package, the metadata and the About box")
set(VELMORA_SCREENSHOT_BASE "" CACHE STRING
    "Web folder holding the pictures of docs/pictures (https://.../pictures), for the metadata's screenshots")
set(VELMORA_MAINTAINER "" CACHE STRING
    "\"Name <address>\" of whoever builds the Debian package; DEBFULLNAME and DEBEMAIL when empty")
