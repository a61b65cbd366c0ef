# Builds the help page that "Help/About" opens from the user's part of the
# read-me: its opening text and the sections named below, in the read-me's
# order. Each kept section becomes a top-level section of the page, whatever
# its level in the read-me; pictures are left out (the page travels alone).
#
#   cmake -DREADME=README.md -DCMARK_GFM=/usr/bin/cmark-gfm
#         -DTEMPLATE=res/help/help.html.in -DOUTPUT=help.html -P help_page.cmake

set(help_sections "Keys" "Menu" "Where notes live")

foreach(variable README CMARK_GFM TEMPLATE OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "help_page.cmake: ${variable} is not set")
  endif()
endforeach()

file(READ "${README}" text)
set(title "")
set(keeping TRUE)  # the opening text, up to the first section
set(in_code FALSE)
set(markdown "")
# Line by line, without CMake lists, which would split at semicolons.
while(NOT text STREQUAL "")
  string(FIND "${text}" "\n" end)
  if(end EQUAL -1)
    set(line "${text}")
    set(text "")
  else()
    string(SUBSTRING "${text}" 0 ${end} line)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${text}" ${end} -1 text)
  endif()
  if(line MATCHES "^```")
    if(in_code)
      set(in_code FALSE)
    else()
      set(in_code TRUE)
    endif()
  elseif(NOT in_code AND line MATCHES "^# (.*)$" AND title STREQUAL "")
    set(title "${CMAKE_MATCH_1}")
    continue()
  elseif(NOT in_code AND line MATCHES "^##+ (.*)$")
    list(FIND help_sections "${CMAKE_MATCH_1}" found)
    if(found EQUAL -1)
      set(keeping FALSE)
    else()
      set(keeping TRUE)
      string(APPEND markdown "## ${CMAKE_MATCH_1}\n")
      continue()
    endif()
  endif()
  if(keeping AND NOT line MATCHES "^!\\[")
    string(APPEND markdown "${line}\n")
  endif()
endwhile()

set(part "${OUTPUT}.md")
file(WRITE "${part}" "${markdown}")
execute_process(
  COMMAND "${CMARK_GFM}" --extension table --to html "${part}"
  OUTPUT_VARIABLE BODY
  RESULT_VARIABLE result
  ERROR_VARIABLE errors)
file(REMOVE "${part}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "help_page.cmake: ${CMARK_GFM} failed: ${errors}")
endif()
set(TITLE "${title}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
