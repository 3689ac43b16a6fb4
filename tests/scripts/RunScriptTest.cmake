# Runs one script file through qzv-script and compares what it did with what its comments say.
#
#   cmake -DRUNNER=<qzv-script> -DSCRIPT=<file> -DWORK_DIR=<dir> -P RunScriptTest.cmake
#
# Expectations, each in a comment of its own anywhere in the file; Pascal scripts write them in
# braces, VB scripts as a comment to the end of the line (' expect: TEXT):
#   { expect: TEXT }                  the next line of standard output is TEXT (in file order)
#   { expect runtime error: MESSAGE } the script stops with MESSAGE, reported on this line
#   { expect compile error: MESSAGE } the script does not compile; MESSAGE on this line
#   { stdin: TEXT }                   a line of standard input (in file order)
#   { call: NAME ARG... }             run with --call NAME ARG... (arguments split at blanks)
#   { flags: OPTION... }              more options in front of the file (split as a shell would)
#   { expect stderr: TEXT }           the next line of standard error is TEXT (in file order);
#                                     @FILE@ in TEXT stands for the script's path
# Without an error expectation the script must exit with 0 and write to standard error exactly
# the lines its stderr expectations give (nothing when there are none).

# Read line by line as a list: `;` and brackets would split or glue list items, so they travel
# as placeholders until a comment's text is taken.
file(READ "${SCRIPT}" content)
string(REPLACE "\r" "" content "${content}")
string(REPLACE ";" "<semicolon>" content "${content}")
string(REPLACE "[" "<open>" content "${content}")
string(REPLACE "]" "<close>" content "${content}")
string(REPLACE "\\" "<backslash>" content "${content}")
string(REPLACE "\n" ";" lines "${content}")
set(expected_out "")
set(expected_err "")
set(flag_args "")
set(stdin_text "")
set(error_message "")
set(error_line 0)
set(call_args "")
set(line_number 0)
# Takes the expectation in the variables kind and text.
macro(take_expectation)
  string(REPLACE "<semicolon>" ";" text "${text}")
  string(REPLACE "<open>" "[" text "${text}")
  string(REPLACE "<close>" "]" text "${text}")
  string(REPLACE "<backslash>" "\\" text "${text}")
  if(kind STREQUAL "expect")
    string(APPEND expected_out "${text}\n")
  elseif(kind STREQUAL "expect stderr")
    string(REPLACE "@FILE@" "${SCRIPT}" text "${text}")
    string(APPEND expected_err "${text}\n")
  elseif(kind STREQUAL "flags")
    separate_arguments(flag_args UNIX_COMMAND "${text}")
  elseif(kind STREQUAL "stdin")
    string(APPEND stdin_text "${text}\n")
  elseif(kind STREQUAL "call")
    separate_arguments(call_args UNIX_COMMAND "${text}")
    list(PREPEND call_args "--call")
  else()
    set(error_message "${text}")
    set(error_line ${line_number})
  endif()
endmacro()

set(kinds "expect|expect runtime error|expect compile error|expect stderr|stdin|call|flags")
foreach(line IN LISTS lines)
  math(EXPR line_number "${line_number} + 1")
  string(REGEX MATCHALL "{ (${kinds}): [^}]*}" items "${line}")
  foreach(item IN LISTS items)
    string(REGEX REPLACE "^{ ([a-z ]+): (.*) }$" "\\1" kind "${item}")
    string(REGEX REPLACE "^{ ([a-z ]+): (.*) }$" "\\2" text "${item}")
    take_expectation()
  endforeach()
  if(line MATCHES "' (${kinds}): (.*)$")
    set(kind "${CMAKE_MATCH_1}")
    set(text "${CMAKE_MATCH_2}")
    take_expectation()
  endif()
endforeach()

get_filename_component(name "${SCRIPT}" NAME_WE)
set(input_file "${WORK_DIR}/${name}.stdin")
file(WRITE "${input_file}" "${stdin_text}")
execute_process(COMMAND "${RUNNER}" ${flag_args} "${SCRIPT}" ${call_args}
                INPUT_FILE "${input_file}"
                OUTPUT_VARIABLE actual_out ERROR_VARIABLE actual_err RESULT_VARIABLE status
                TIMEOUT 60)

set(failures "")
if(NOT actual_out STREQUAL expected_out)
  string(APPEND failures "standard output differs\n--- expected\n${expected_out}--- actual\n${actual_out}---\n")
endif()
if(error_message STREQUAL "")
  if(NOT status EQUAL 0)
    string(APPEND failures "expected success, got status ${status}: ${actual_err}\n")
  elseif(NOT actual_err STREQUAL expected_err)
    string(APPEND failures "standard error differs\n--- expected\n${expected_err}--- actual\n${actual_err}---\n")
  endif()
else()
  # The column is the runner's business; the line is where the comment says.
  string(REGEX REPLACE "([][.*+?^$()|\\\\])" "\\\\\\1" quoted_file "${SCRIPT}")
  string(REGEX REPLACE "([][.*+?^$()|\\\\])" "\\\\\\1" quoted_message "${error_message}")
  if(NOT status EQUAL 1 OR
     NOT actual_err MATCHES "^${quoted_file}:${error_line}:[0-9]+: error: ${quoted_message}\n$")
    string(APPEND failures
           "expected status 1 and '${SCRIPT}:${error_line}:COLUMN: error: ${error_message}'\n"
           "got status ${status} and '${actual_err}'\n")
  endif()
endif()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${SCRIPT}\n${failures}")
endif()
