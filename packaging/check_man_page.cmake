# cmake -DGROFF=groff -DPAGE=page.1 -P check_man_page.cmake
# Fails when groff warns about the page (bad macros, unknown escapes, lines it cannot fill).
execute_process(
  COMMAND ${GROFF} -man -Tutf8 -ww -z ${PAGE}
  RESULT_VARIABLE status
  ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "${PAGE}: groff exit status ${status}\n${warnings}")
endif()
