# Run by CPack on the staged files before it packs them: the programs, already stripped of their
# symbols, also lose the compiler's .comment and the .note section, as Debian's own packages do.
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
foreach(program ${programs})
    execute_process(COMMAND strip --remove-section=.comment --remove-section=.note ${program}
                    RESULT_VARIABLE failed ERROR_VARIABLE problem)
    if(failed)
        message(FATAL_ERROR "strip ${program}: ${problem}")
    endif()
endforeach()
