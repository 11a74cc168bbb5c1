# Builds the one served page from its parts: the markup names each part by a line of its own,
# "@file@", which is replaced by that file's text. The result fetches nothing from elsewhere.
# Usage: cmake -DSOURCE_DIR=<resources/web> -DOUTPUT=<remote.html> -P inline_page.cmake
file(READ ${SOURCE_DIR}/page.html page)
foreach(part IN ITEMS fonts.css style.css rules.js page.js)
    file(READ ${SOURCE_DIR}/${part} text)
    string(FIND "${page}" "@${part}@" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "page.html does not name ${part}")
    endif()
    string(REPLACE "@${part}@" "${text}" page "${page}")
endforeach()
string(REGEX MATCH "@[A-Za-z0-9_.-]+\\.(css|js)@" left "${page}")
if(left)
    message(FATAL_ERROR "page.html names a part that is not inlined: ${left}")
endif()
file(WRITE ${OUTPUT}.part "${page}")
file(RENAME ${OUTPUT}.part ${OUTPUT})
