# The application's icon in the usual hicolor sizes, rendered from its drawing when configuring, so
# the installed icons and the one the windows carry (for task bars that do not read the desktop
# entry) are the same pictures. Changing the drawing configures again.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(VELMORA_APP_ID org.velmora.Velmora)
set(VELMORA_ICON_SVG ${CMAKE_SOURCE_DIR}/packaging/icons/${VELMORA_APP_ID}.svg)
set(VELMORA_ICON_SIZES 16 22 24 32 48 64 128 256)
set(VELMORA_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELMORA_ICON_SVG})
foreach(size IN LISTS VELMORA_ICON_SIZES)
    set(png ${VELMORA_ICON_DIR}/${size}x${size}/${VELMORA_APP_ID}.png)
    if(NOT EXISTS ${png} OR ${VELMORA_ICON_SVG} IS_NEWER_THAN ${png})
        file(MAKE_DIRECTORY ${VELMORA_ICON_DIR}/${size}x${size})
        execute_process(
            COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --format png --output ${png} ${VELMORA_ICON_SVG}
            RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "rsvg-convert could not render the ${size}x${size} icon")
        endif()
    endif()
endforeach()
