# The test programs of the layers' folders, declared once for both builds. Each folder's
# tests.cmake has one entry a program:
#   clipwerk_test(NAME WINDOWS | LINUX_ONLY reason [RUNS_COMMAND] [WINE_SERIAL] [LARGE_FILES]
#                 [LINK libraries...])
# NAME.cpp beside it is the program. WINDOWS: built on Linux and for Windows, run under Wine too;
# LINUX_ONLY says why not. RUNS_COMMAND: it runs the built command (Linux). WINE_SERIAL: under
# Wine its cases run alone. LARGE_FILES: its cases write GiBs, and no two cases of such programs
# run at once (the disk holds one of them at a time). LINK: libraries it needs beside the tests'
# support, on both systems.
# The build that includes this file defines clipwerk_backend_test(NAME SOURCE ...), which makes
# the program for its system.
set(CLIPWERK_TESTS_ROOT ${CMAKE_CURRENT_LIST_DIR})

function(clipwerk_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "WINDOWS;RUNS_COMMAND;WINE_SERIAL;LARGE_FILES"
        "LINUX_ONLY" "LINK")
    set(source ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "clipwerk_test(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
    endif()
    if(arg_WINDOWS AND DEFINED arg_LINUX_ONLY)
        message(FATAL_ERROR "clipwerk_test(${name}): WINDOWS or LINUX_ONLY, not both")
    endif()
    if(NOT arg_WINDOWS AND "${arg_LINUX_ONLY}" STREQUAL "")
        message(FATAL_ERROR "clipwerk_test(${name}): say where it runs: WINDOWS, or "
            "LINUX_ONLY with the reason")
    endif()
    if(NOT EXISTS ${source})
        message(FATAL_ERROR "clipwerk_test(${name}): there is no ${source}")
    endif()
    set_property(GLOBAL APPEND PROPERTY CLIPWERK_DECLARED_TESTS ${source})
    set(flags)
    foreach(flag WINDOWS RUNS_COMMAND WINE_SERIAL LARGE_FILES)
        if(arg_${flag})
            list(APPEND flags ${flag})
        endif()
    endforeach()
    clipwerk_backend_test(${name} ${source} ${flags} LINK ${arg_LINK})
endfunction()

# Reads the entries of the given folders, then fails the configuration for every *_test.cpp
# under tests/ (but the Windows-only folder) that no entry declares: a new test cannot be left
# out of either build unseen.
function(clipwerk_test_folders)
    foreach(folder ${ARGN})
        include(${CLIPWERK_TESTS_ROOT}/${folder}/tests.cmake)
    endforeach()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CLIPWERK_TESTS_ROOT}/*_test.cpp)
    get_property(declared GLOBAL PROPERTY CLIPWERK_DECLARED_TESTS)
    set(missing)
    foreach(source ${sources})
        file(RELATIVE_PATH path ${CLIPWERK_TESTS_ROOT} ${source})
        if(NOT path MATCHES "^windows/" AND NOT source IN_LIST declared)
            list(APPEND missing "tests/${path}")
        endif()
    endforeach()
    if(missing)
        list(JOIN missing "\n  " missing)
        list(JOIN ARGN ", " folders)
        message(FATAL_ERROR "Test programs without an entry:\n  ${missing}\nPut each in its "
            "layer's folder (${folders}) and declare it in that folder's tests.cmake with "
            "clipwerk_test(NAME WINDOWS) or clipwerk_test(NAME LINUX_ONLY \"reason\").")
    endif()
endfunction()
