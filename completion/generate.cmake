# Writes the bash completion: its template with the lists that the built command gives for it.
# Run as cmake -DCLIPWERK=command -DTEMPLATE=in-file -DOUTPUT=out-file -P generate.cmake.
execute_process(COMMAND ${CLIPWERK} __completion-lists
    OUTPUT_VARIABLE CLIPWERK_COMPLETION_LISTS RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR CLIPWERK_COMPLETION_LISTS STREQUAL "")
    message(FATAL_ERROR "${CLIPWERK} gave no completion lists (${status}): ${errors}")
endif()
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
