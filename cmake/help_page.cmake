# Builds the help page that "Help/About" opens: the user's guide in
# res/help/help.md, with the program's version filled in, turned into HTML
# by cmark-gfm and set into the page's frame.
#
#   cmake -DHELP=res/help/help.md -DVERSION=1.0.0 -DCMARK_GFM=/usr/bin/cmark-gfm
#         -DTEMPLATE=res/help/help.html.in -DOUTPUT=help.html -P help_page.cmake

foreach(variable HELP VERSION CMARK_GFM TEMPLATE OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "help_page.cmake: ${variable} is not set")
  endif()
endforeach()

set(part "${OUTPUT}.md")
configure_file("${HELP}" "${part}" @ONLY)
execute_process(
  COMMAND "${CMARK_GFM}" --extension table --to html "${part}"
  OUTPUT_VARIABLE BODY
  RESULT_VARIABLE result
  ERROR_VARIABLE errors)
file(REMOVE "${part}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "help_page.cmake: ${CMARK_GFM} failed: ${errors}")
endif()
set(TITLE "Scrivlet")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
