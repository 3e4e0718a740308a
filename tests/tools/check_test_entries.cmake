# Runs the tests' declarations (tests/clipwerk_test.cmake) over small trees of their own: a tree
# whose every program has an entry passes and hands each entry's marks to the build; a program
# with no entry, in a layer's folder or at the top, and an entry that says nothing of Windows, each
# stop it with the file or the entry named. Programs of the Windows-only folder need none.
#   cmake -DENTRIES=tests/clipwerk_test.cmake -DWORK=folder -P check_test_entries.cmake
cmake_minimum_required(VERSION 3.20)

# Makes a tree under WORK/NAME from pairs of a file and its text, and configures a project that
# runs the declarations of its layer folder over it; the exit status and output in the named
# variables.
function(run_tree tree status output)
    set(root ${WORK}/${tree})
    file(REMOVE_RECURSE ${root})
    configure_file(${ENTRIES} ${root}/clipwerk_test.cmake COPYONLY)
    set(files ${ARGN})
    while(files)
        list(POP_FRONT files name text)
        file(WRITE ${root}/${name} "${text}")
    endwhile()
    file(WRITE ${root}/CMakeLists.txt [=[
cmake_minimum_required(VERSION 3.20)
project(entries NONE)
function(clipwerk_backend_test name source)
    message(STATUS "made ${name} ${ARGN}")
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/clipwerk_test.cmake)
clipwerk_test_folders(layer)
]=])
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${root} -B ${root}/build RESULT_VARIABLE code
        OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(${status} ${code} PARENT_SCOPE)
    set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

# Fails unless the output of a tree's run says each text.
function(expect_says tree output)
    foreach(text ${ARGN})
        string(FIND "${output}" "${text}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${tree}: the output does not say \"${text}\":\n${output}")
        endif()
    endforeach()
endfunction()

set(entries "clipwerk_test(a_test WINDOWS LINK text)\n"
    "clipwerk_test(b_test LINUX_ONLY \"a reason\" RUNS_COMMAND)\n")
string(JOIN "" entries ${entries})

run_tree(complete status output layer/tests.cmake "${entries}" layer/a_test.cpp "// a test"
    layer/b_test.cpp "// a test" windows/w_test.cpp "// a test")
if(NOT status EQUAL 0)
    message(FATAL_ERROR "complete: the declarations failed:\n${output}")
endif()
expect_says(complete "${output}" "made a_test WINDOWS;LINK;text" "made b_test RUNS_COMMAND;LINK")

foreach(stray layer/c_test.cpp c_test.cpp)
    run_tree(stray status output layer/tests.cmake "${entries}" layer/a_test.cpp "// a test"
        layer/b_test.cpp "// a test" ${stray} "// a test")
    if(status EQUAL 0)
        message(FATAL_ERROR "${stray} without an entry passed:\n${output}")
    endif()
    expect_says(${stray} "${output}" "Test programs without an entry" "tests/${stray}")
endforeach()

run_tree(unmarked status output layer/tests.cmake "clipwerk_test(a_test)\n" layer/a_test.cpp
    "// a test")
if(status EQUAL 0)
    message(FATAL_ERROR "an entry with neither WINDOWS nor LINUX_ONLY passed:\n${output}")
endif()
expect_says(unmarked "${output}" "clipwerk_test(a_test): say where it runs")
