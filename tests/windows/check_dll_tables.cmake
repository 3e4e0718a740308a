# Checks ClipwerkLib.dll's tables: it imports system DLLs only, and exports exactly the names of
# its module-definition file, undecorated.
#   cmake -DDLL=... -DOBJDUMP=... -DDEF=... -P check_dll_tables.cmake
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} cannot read ${DLL}")
endif()

set(system_dlls ADVAPI32.dll KERNEL32.dll msvcrt.dll OLEAUT32.dll ole32.dll RPCRT4.dll
    USER32.dll)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
if(NOT imports)
    message(FATAL_ERROR "no import table found in ${DLL}")
endif()
foreach(line ${imports})
    string(REPLACE "DLL Name: " "" name "${line}")
    list(FIND system_dlls "${name}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "${DLL} imports ${name}, which is not a system DLL")
    endif()
endforeach()

# The export names, from the table that lists them by ordinal.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)+" table "${dump}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [A-Za-z_][A-Za-z0-9_@]*" exported "${table}")
list(TRANSFORM exported REPLACE ".* " "")
file(STRINGS ${DEF} def_lines REGEX "^    [A-Za-z]")
set(expected)
foreach(line ${def_lines})
    string(REGEX MATCH "^    ([A-Za-z_][A-Za-z0-9_]*)" _ "${line}")
    list(APPEND expected ${CMAKE_MATCH_1})
endforeach()
list(SORT exported)
list(SORT expected)
if(NOT exported STREQUAL expected)
    message(FATAL_ERROR "${DLL} exports\n  ${exported}\nbut its definition file lists\n  ${expected}")
endif()
message(STATUS "imports: ${imports}; exports: ${exported}")
