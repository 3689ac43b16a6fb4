# What qzv-script reads and writes when the files and streams it is given are not the usual:
# devices, folders, pipes and huge files refused with a message; script files in UTF-16 or with
# bad bytes; a full disk or a closed pipe on standard output; control characters on the way to
# a terminal; and the messages that must say which routine, file or condition is meant.
# Variables: QZV_SCRIPT (the program), INPUTS (tests/cli/inputs), WORK (a scratch folder).

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(failures "")

# run(<name> <expected exit status> <stdout regex> <stderr regex> ARGS...): runs qzv-script
# with ARGS; the regexes must match the whole stream ("" for an empty one). INPUT_FILE,
# OUTPUT_FILE or ERROR_FILE and a file, first in ARGS, connect that stream to the file instead.
function(run name expected out_pattern err_pattern)
  set(args ${ARGN})
  set(redirect "")
  while(args MATCHES "^(INPUT_FILE|OUTPUT_FILE|ERROR_FILE);")
    list(GET args 0 1 stream)
    list(REMOVE_AT args 0 1)
    list(APPEND redirect ${stream})
  endwhile()
  execute_process(COMMAND "${QZV_SCRIPT}" ${args} ${redirect} WORKING_DIRECTORY "${WORK}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  if(NOT status STREQUAL "${expected}" OR NOT out MATCHES "^${out_pattern}$"
     OR NOT err MATCHES "^${err_pattern}$")
    set(failures "${failures}${name}: qzv-script ${args}\n  expected status ${expected}, "
                 "stdout '${out_pattern}', stderr '${err_pattern}'\n  got ${status}, "
                 "stdout '${out}', stderr '${err}'\n" PARENT_SCOPE)
  endif()
endfunction()

file(WRITE "${WORK}/hello.pas" "begin\n  ShowMessage('hello');\nend;\n")
file(WRITE "${WORK}/hello.pas.in" "ab")
file(WRITE "${WORK}/add.pas" "function Add(a; b);\nbegin\n  Result := a + b;\nend;\n\nfunction Neg(a);\nbegin\n  Result := -a;\nend;\n\nbegin\nend;\n")

# Only regular files are read: a device would be read until memory runs out, a FIFO without a
# writer would block, a folder is no script. Each is named in the error.
run("device" 1 "" "/dev/zero: error: not a regular file \\(a device\\)\n" /dev/zero)
run("folder" 1 "" "${WORK}: error: not a regular file \\(a folder\\)\n" "${WORK}")
execute_process(COMMAND mkfifo "${WORK}/fifo.pas" RESULT_VARIABLE mkfifo_status)
if(mkfifo_status EQUAL 0)
  run("fifo" 1 "" "fifo.pas: error: not a regular file \\(a pipe\\)\n" fifo.pas)
endif()
run("missing" 1 "" "missing.pas: error: cannot read the file: No such file or directory\n" missing.pas)
# One byte over the limit (a sparse file: no disk space taken). That the limit itself is read
# is tested on the reader alone (InputFile_test.cpp): compiling 64 MiB takes long.
file(TOUCH "${WORK}/huge.pas")
execute_process(COMMAND truncate -s 67108865 "${WORK}/huge.pas")
run("too large" 1 "" "huge.pas: error: the file is larger than 64 MiB, the most the runner reads\n"
    huge.pas)
file(REMOVE "${WORK}/huge.pas")
# --highlight reads its file the same way, before it looks for a scheme.
run("highlight folder" 1 "" "${WORK}: error: not a regular file \\(a folder\\)\n"
    --highlight "${WORK}")
run("highlight device" 1 "" "/dev/zero: error: not a regular file \\(a device\\)\n"
    --highlight /dev/zero --scheme Pascal)
# So are the scheme documents: one that is a FIFO (QZV_DATA_DIR may name any folder) would
# block the reader.
if(mkfifo_status EQUAL 0)
  file(MAKE_DIRECTORY "${WORK}/data/schemes")
  execute_process(COMMAND mkfifo "${WORK}/data/schemes/Pascal.xml" "${WORK}/data/schemes/Default.xml")
  set(ENV{QZV_DATA_DIR} "${WORK}/data")
  run("scheme fifo" 1 "" "hello.pas: error: .*/data/schemes/(Default|Pascal).xml: not a regular file \\(a pipe\\).*"
      --highlight hello.pas)
  unset(ENV{QZV_DATA_DIR})
endif()

# Script files are read as the code editor reads marked ones: a byte order mark names UTF-16
# (either order) or UTF-8; anything else must be valid UTF-8, and bad bytes are placed.
run("UTF-16 LE" 0 "UTF-16 LE text: é€\n" "" "${INPUTS}/utf16le.pas")
run("UTF-16 BE" 0 "UTF-16 BE text: é€\n" "" "${INPUTS}/utf16be.pas")
string(REGEX REPLACE "([][.*+?^$()|\\\\])" "\\\\\\1" inputs "${INPUTS}")
run("invalid UTF-8" 1 "" "${inputs}/invalid_utf8.pas:2:19: error: invalid UTF-8 byte sequence near byte 25; a script without a byte order mark must be UTF-8\n"
    "${INPUTS}/invalid_utf8.pas")
run("cut UTF-16" 1 "" "${inputs}/truncated_utf16.pas:3:1: error: invalid UTF-16 LE byte sequence near byte 24; [^\n]*\n"
    "${INPUTS}/truncated_utf16.pas")
# A zero byte is text for the compiler to judge: the error is on its line, nothing runs.
run("zero byte" 1 "" "${inputs}/zero_byte.pas:3:[0-9]+: error: [^\n]+\n" "${INPUTS}/zero_byte.pas")

# Output that cannot be written is an error: status 1 and why, never a silent 0.
set(no_space "qzv-script: error: cannot write to standard output: No space left on device\n")
run("message to a full disk" 1 "" "${no_space}" OUTPUT_FILE /dev/full hello.pas)
run("result to a full disk" 1 "" "${no_space}" OUTPUT_FILE /dev/full add.pas --call Add 1 2)
run("highlight to a full disk" 1 "" "${no_space}" OUTPUT_FILE /dev/full --highlight hello.pas)
run("help to a full disk" 1 "" "${no_space}" OUTPUT_FILE /dev/full --help)
# More than stdio holds back: the ShowMessage that fails stops the script as an exception.
file(WRITE "${WORK}/many.pas" "var i;\nbegin\n  for i := 1 to 100000 do\n    ShowMessage('line ' + IntToStr(i));\n  ShowMessage('never');\nend;\n")
run("many messages to a full disk" 1 "" "many.pas:4:[0-9]+: error: Cannot write to standard output: No space left on device\n"
    OUTPUT_FILE /dev/full many.pas)
# Standard error is checked as well, though it cannot say so.
run("debugger log to a full disk" 1 "hello\n" ""
    ERROR_FILE /dev/full --break 2 --break-nostop --break-log here hello.pas)
# A line of standard input is bounded like a file: from /dev/zero it would never end.
file(WRITE "${WORK}/ask.pas" "var s;\nbegin\n  if InputQuery('Name', 'Who', s) then\n    ShowMessage(Length(s));\nend;\n")
run("endless input line" 1 "" "ask.pas:3:[0-9]+: error: Cannot read standard input: a line longer than 64 MiB\n"
    INPUT_FILE /dev/zero ask.pas)
run("last line without a break" 0 "2\n" "" INPUT_FILE "${WORK}/hello.pas.in" ask.pas)
# A reader that goes away: the endless script stops at the write with EPIPE (SIGPIPE is ignored
# by qzv-script), whatever this test's own disposition of SIGPIPE.
file(WRITE "${WORK}/endless.pas" "begin\n  while True do\n    ShowMessage('more');\nend;\n")
execute_process(COMMAND "${QZV_SCRIPT}" endless.pas COMMAND head -c 1
                WORKING_DIRECTORY "${WORK}" RESULTS_VARIABLE statuses OUTPUT_VARIABLE out
                ERROR_VARIABLE err TIMEOUT 60)
list(GET statuses 0 status)
if(NOT status STREQUAL "1" OR NOT err MATCHES "^endless.pas:3:[0-9]+: error: Cannot write to standard output: Broken pipe\n$")
  string(APPEND failures "closed pipe: expected status 1 and a broken pipe error, got ${statuses} '${err}'\n")
endif()

# Messages that name what is wrong.
run("too many arguments" 1 "" "add.pas: error: Add expects 2 arguments, 3 given\n" add.pas --call Add 1 2 3)
run("too few arguments" 1 "" "add.pas: error: Neg expects 1 argument, 0 given\n" add.pas --call neg)
run("right count" 0 "-5\n" "" add.pas --call Neg 5)

# --format ansi: every control character of the file is shown in caret notation; the only
# escape sequences are the runner's own colour changes (ESC [ digits and ; m), and the tab stays.
execute_process(COMMAND "${QZV_SCRIPT}" --highlight "${INPUTS}/controls.pas" --format ansi
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
string(ASCII 27 esc)
string(REGEX REPLACE "${esc}\\[[0-9;]*m" "" bare "${out}")
set(raw "")
foreach(code RANGE 1 31)
  string(ASCII ${code} control)
  string(FIND "${bare}" "${control}" at)
  if(at GREATER -1 AND NOT code EQUAL 9 AND NOT code EQUAL 10)
    list(APPEND raw ${code})
  endif()
endforeach()
foreach(code RANGE 127 159)
  string(ASCII ${code} control)
  if(code GREATER 127)
    string(ASCII 194 ${code} control) # U+0080 to U+009F in UTF-8
  endif()
  string(FIND "${bare}" "${control}" at)
  if(at GREATER -1)
    list(APPEND raw ${code})
  endif()
endforeach()
if(NOT status EQUAL 0 OR NOT err STREQUAL "" OR raw
   OR NOT bare MATCHES "'\\^\\[\\]0;retitled\\^G\\^\\[\\[2J\\^\\?\\^\\[\\[2J\tend'")
  string(APPEND failures "--format ansi: control characters not all in caret notation "
                         "(status ${status}, raw codes '${raw}', ${err}):\n${bare}\n")
endif()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
