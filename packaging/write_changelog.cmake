# Writes the changelog as Debian wants it in the package (gzip -9 without a name or time stamp),
# signed by the package's maintainer. Runs when configuring (for installs) and again when cpack
# makes the package, once the maintainer is settled (cpack_settings.cmake).
# Variables: CHANGELOG_IN, CHANGELOG_GZ, CHANGELOG_WORK (a folder for the plain text), MAINTAINER
# ("Name <address>", may be empty), RELEASE_DATE (YYYY-MM-DD), GZIP.
string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" date_parts "${RELEASE_DATE}")
set(year ${CMAKE_MATCH_1})
set(month_number ${CMAKE_MATCH_2})
set(day ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
math(EXPR month_index "${month_number} - 1")
list(GET months ${month_index} month)
# The weekday by Sakamoto's method; Debian's changelog checks it.
set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
list(GET offsets ${month_index} offset)
set(y ${year})
if(month_number LESS 3)
    math(EXPR y "${y} - 1")
endif()
math(EXPR weekday_index "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
set(weekdays Sun Mon Tue Wed Thu Fri Sat)
list(GET weekdays ${weekday_index} weekday)
set(who "${MAINTAINER}")
if(who STREQUAL "")
    set(who "The Velmora developers")
endif()
set(SIGNATURE " -- ${who}  ${weekday}, ${day} ${month} ${year} 12:00:00 +0000")
configure_file("${CHANGELOG_IN}" "${CHANGELOG_WORK}/changelog" @ONLY)
execute_process(COMMAND "${GZIP}" -9 -n -c "${CHANGELOG_WORK}/changelog" OUTPUT_FILE "${CHANGELOG_GZ}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress the changelog")
endif()
