# Runs qzv-script --highlight on a Pascal sample and checks the HTML it writes.
#
#   cmake -DRUNNER=<qzv-script> -DSCRIPT=<sample.pas> -P RunHighlightTest.cmake
#
# The sample holds the keyword `begin`, a `{ ... }` comment, `<` and `&`. Keyword and comment
# must come out as runs of different colours, and the text's markup characters escaped. A
# scheme that does not exist must give the runner's error line and status 1.

execute_process(COMMAND "${RUNNER}" --highlight "${SCRIPT}" --format html
                OUTPUT_VARIABLE html ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 60)
set(failures "")
if(NOT status EQUAL 0 OR NOT err STREQUAL "")
  string(APPEND failures "expected success, got status ${status}: ${err}\n")
endif()
if(NOT html MATCHES "^<!DOCTYPE html>.*<pre>.*</pre>.*</html>\n$")
  string(APPEND failures "not a complete HTML document with <pre>\n")
endif()
string(REGEX MATCH "<span style=\"color:(#[0-9a-f]+)[^\"]*\">begin</span>" keyword "${html}")
set(keyword_color "${CMAKE_MATCH_1}")
string(REGEX MATCH "<span style=\"color:(#[0-9a-f]+)[^\"]*\">{ Compares two values }</span>" comment "${html}")
set(comment_color "${CMAKE_MATCH_1}")
if(keyword_color STREQUAL "" OR comment_color STREQUAL "")
  string(APPEND failures "no coloured run for the keyword ('${keyword_color}') or the comment ('${comment_color}')\n")
elseif(keyword_color STREQUAL comment_color)
  string(APPEND failures "keyword and comment share the colour ${keyword_color}\n")
endif()
if(NOT html MATCHES "&lt;" OR NOT html MATCHES "a &amp; b")
  string(APPEND failures "'<' or '&' of the text not escaped\n")
endif()
# Every '<' left must open or close a tag of ours.
string(REGEX REPLACE "</?(span|pre|html|head|body|title|meta)[^>]*>|<!DOCTYPE html>" "" bare "${html}")
if(bare MATCHES "<")
  string(APPEND failures "a raw '<' left in the text\n")
endif()

execute_process(COMMAND "${RUNNER}" --highlight "${SCRIPT}" --scheme NoSuchScheme
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 60)
string(REGEX REPLACE "([][.*+?^$()|\\\\])" "\\\\\\1" quoted_file "${SCRIPT}")
if(NOT status EQUAL 1 OR NOT err MATCHES "^${quoted_file}: error: [^\n]*NoSuchScheme[^\n]*\n$")
  string(APPEND failures "missing scheme: expected status 1 and '${SCRIPT}: error: ...', got ${status} '${err}'\n")
endif()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${SCRIPT}\n${html}\n${failures}")
endif()
