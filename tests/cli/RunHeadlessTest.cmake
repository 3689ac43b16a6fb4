# A script run, a call, a debugged run and --highlight load no Qt GUI library: those live in
# qzv-form alone, and loading them was most of qzv-script's start-up time.
# Variables: QZV_SCRIPT (the program), WORK (a scratch folder).

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/run.pas" "function Twice(s);\nbegin\n  Result := s + s;\nend;\n\nbegin\nend;\n")

foreach(args IN ITEMS "run.pas" "run.pas|--call|Twice|ab" "--break|7|--debug|run.pas"
                      "--highlight|run.pas|--format|ansi")
  string(REPLACE "|" ";" args "${args}")
  # The dynamic loader's log of every library it loads goes to standard error.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env LD_DEBUG=libs "${QZV_SCRIPT}" ${args}
                  WORKING_DIRECTORY "${WORK}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "qzv-script ${args}: exit ${status}\n${out}${err}")
  endif()
  if(NOT err MATCHES "libQt6Core")
    message(FATAL_ERROR "qzv-script ${args}: no loader log on standard error:\n${err}")
  endif()
  string(REGEX MATCHALL "libQt6(Gui|Widgets|OpenGL|DBus|XcbQpa)[^ \n]*" gui "${err}")
  if(gui)
    list(REMOVE_DUPLICATES gui)
    message(FATAL_ERROR "qzv-script ${args} loaded ${gui}")
  endif()
endforeach()
