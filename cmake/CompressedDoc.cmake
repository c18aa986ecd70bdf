# Makes one compressed document, as Debian installs them (gzip -9n: no name, no time stamp, so the
# same input gives the same bytes). Run with cmake -P:
#
#   -DINPUT=FILE -DOUTPUT=FILE.gz            compresses FILE
#   -DSCDOC=PATH -DEPOCH=SECONDS ...         first turns an scdoc source into a manual page,
#                                            dated by EPOCH
foreach(var INPUT OUTPUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "CompressedDoc.cmake needs -D${var}=...")
    endif()
endforeach()

set(source ${INPUT})
if(DEFINED SCDOC)
    string(REGEX REPLACE "\\.gz$" "" source ${OUTPUT})
    set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})
    execute_process(COMMAND ${SCDOC} INPUT_FILE ${INPUT} OUTPUT_FILE ${source}
                    ERROR_VARIABLE problem RESULT_VARIABLE failed)
    if(failed)
        file(REMOVE ${source})
        message(FATAL_ERROR "${INPUT}: ${problem}")
    endif()
endif()
execute_process(COMMAND gzip -9n -c INPUT_FILE ${source} OUTPUT_FILE ${OUTPUT}
                RESULT_VARIABLE failed)
if(failed)
    file(REMOVE ${OUTPUT})
    message(FATAL_ERROR "gzip could not compress ${source}")
endif()
