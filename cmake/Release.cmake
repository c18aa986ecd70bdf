# The release this tree makes, from the newest entry of packaging/changelog (Debian's format,
# read with dpkg-parsechangelog): its version must be the project's, and its date is the one the
# manual pages and the AppStream metadata carry, so a rebuild of the same release is the same.
#
#   KELVARN_RELEASE_EPOCH   seconds since 1970 of the entry's date
#   KELVARN_RELEASE_DATE    the same day as YYYY-MM-DD

set(KELVARN_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KELVARN_CHANGELOG})

find_program(KELVARN_PARSECHANGELOG dpkg-parsechangelog REQUIRED)
foreach(field Version Timestamp)
    execute_process(COMMAND ${KELVARN_PARSECHANGELOG} -l ${KELVARN_CHANGELOG} -S ${field}
                    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE failed)
    if(failed OR value STREQUAL "")
        message(FATAL_ERROR "${KELVARN_CHANGELOG}: no ${field} in its newest entry")
    endif()
    set(release_${field} ${value})
endforeach()
if(NOT release_Version STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "${KELVARN_CHANGELOG}: the newest entry is for ${release_Version}, but "
                        "the project's version is ${PROJECT_VERSION}: add an entry for "
                        "${PROJECT_VERSION} at its top")
endif()

set(KELVARN_RELEASE_EPOCH ${release_Timestamp})
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${KELVARN_RELEASE_EPOCH})
string(TIMESTAMP KELVARN_RELEASE_DATE "%Y-%m-%d" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
