# qzv-script's form commands end to end: conversions both ways, a picture of a loaded form, and
# the errors a broken or foreign form file gives.
# Variables: QZV_SCRIPT (the program), FORMS (tests/designer/forms), WORK (a scratch folder).

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# run(<expected exit status> <stderr regex or ""> ARGS...)
function(run expected pattern)
  execute_process(COMMAND "${QZV_SCRIPT}" ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL "${expected}")
    message(FATAL_ERROR "qzv-script ${ARGN}: exit ${status}, expected ${expected}\n${out}${err}")
  endif()
  if(pattern AND NOT err MATCHES "${pattern}")
    message(FATAL_ERROR "qzv-script ${ARGN}: stderr does not match '${pattern}':\n${err}")
  endif()
endfunction()

function(expect_same a b)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${a}" "${b}" RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${a} and ${b} differ")
  endif()
endfunction()

# The first four bytes, in hexadecimal.
function(expect_prefix file prefix)
  file(READ "${file}" head LIMIT 4 HEX)
  if(NOT head STREQUAL prefix)
    message(FATAL_ERROR "${file} starts with '${head}', not '${prefix}'")
  endif()
endfunction()

# Text to binary (the bare stream) to text gives the same bytes; binary to text to binary too.
run(0 "" --convert-form "${FORMS}/AllControls.sfm" "${WORK}/all.bin")
expect_prefix("${WORK}/all.bin" "54504630")  # TPF0
run(0 "" --convert-form "${WORK}/all.bin" "${WORK}/all.sfm")
expect_same("${FORMS}/AllControls.sfm" "${WORK}/all.sfm")
run(0 "" --convert-form "${WORK}/all.sfm" "${WORK}/again.bin" --binary)
expect_same("${WORK}/all.bin" "${WORK}/again.bin")
run(0 "" --convert-form "${WORK}/all.sfm" "${WORK}/again.sfm" --text)
expect_same("${WORK}/all.sfm" "${WORK}/again.sfm")

# Conversion is by syntax alone: classes and properties nobody registered convert as well.
set(crlf "\r\n")
file(WRITE "${WORK}/foreign.sfm"
  "object Form1: TForm1${crlf}  object Chart1: TChart${crlf}    Legend.Bogus = True${crlf}"
  "  end${crlf}end${crlf}")
run(0 "" --convert-form "${WORK}/foreign.sfm" "${WORK}/foreign.bin")
run(0 "" --convert-form "${WORK}/foreign.bin" "${WORK}/foreign2.sfm")
expect_same("${WORK}/foreign.sfm" "${WORK}/foreign2.sfm")

# ...but showing it needs the classes: the error names the file, the line and the class.
run(1 "foreign.sfm:2: error: Class TChart not found\n" --show-form "${WORK}/foreign.sfm")
file(WRITE "${WORK}/bogus.sfm"
  "object Form1: TForm1${crlf}  object B: TButton${crlf}    Bogus = 1${crlf}  end${crlf}end${crlf}")
run(1 "bogus.sfm:3: error: Error reading B.Bogus: Property Bogus does not exist\n"
    --show-form "${WORK}/bogus.sfm" --screenshot "${WORK}/bogus.png")
if(EXISTS "${WORK}/bogus.png")
  message(FATAL_ERROR "a picture was written for a form that did not load")
endif()
file(WRITE "${WORK}/trailing.sfm" "object Form1: TForm1${crlf}end${crlf}object${crlf}")
run(1 "trailing.sfm:3: error: Text after final 'end'\n"
    --convert-form "${WORK}/trailing.sfm" "${WORK}/trailing.bin")
if(EXISTS "${WORK}/trailing.bin")
  message(FATAL_ERROR "output was written for a file that did not convert")
endif()
file(WRITE "${WORK}/damaged.bin" "TPF0\\5")
run(1 "damaged.bin: error: " --convert-form "${WORK}/damaged.bin" "${WORK}/damaged.sfm")
run(1 "missing.sfm: error: " --show-form "${WORK}/missing.sfm")
run(2 "--screenshot needs a file name" --show-form "${FORMS}/AllControls.sfm" --screenshot)

# The live form, drawn offscreen, as a picture.
run(0 "" --show-form "${FORMS}/AllControls.sfm" --screenshot "${WORK}/AllControls.png")
expect_prefix("${WORK}/AllControls.png" "89504e47")  # PNG

# A form too large to show or to picture is refused before a window is made.
file(WRITE "${WORK}/wide.sfm" "object Form1: TForm${crlf}  Width = 30000${crlf}  Height = 240${crlf}end${crlf}")
run(1 "wide.sfm: error: the form is 30000 x 240 pixels; forms are shown up to 8192 pixels a side\n"
    --show-form "${WORK}/wide.sfm" --screenshot "${WORK}/wide.png")
set(many "object Form1: TForm${crlf}")
foreach(i RANGE 5000)
  string(APPEND many "  object B${i}: TButton${crlf}  end${crlf}")
endforeach()
string(APPEND many "end${crlf}")
file(WRITE "${WORK}/many.sfm" "${many}")
run(1 "many.sfm:10002: error: More than 5000 components\n"
    --show-form "${WORK}/many.sfm" --screenshot "${WORK}/many.png")
if(EXISTS "${WORK}/wide.png" OR EXISTS "${WORK}/many.png")
  message(FATAL_ERROR "a picture was written for a form too large to show")
endif()

# Binary errors name the byte of the file.
file(WRITE "${WORK}/trailing.bin" "")
execute_process(COMMAND "${QZV_SCRIPT}" --convert-form "${FORMS}/AllControls.sfm" "${WORK}/trailing.bin")
file(APPEND "${WORK}/trailing.bin" "x")
file(SIZE "${WORK}/trailing.bin" size)
math(EXPR last "${size} - 1")
run(1 "trailing.bin: error: Data after the end of the stream at byte ${last}\n"
    --convert-form "${WORK}/trailing.bin" "${WORK}/trailing.sfm")

# A failed write is an error naming the output, and a regular output file is replaced whole or
# not at all.
if(EXISTS /dev/full)
  run(1 "/dev/full: error: Cannot write file \"/dev/full\"\\. "
      --convert-form "${FORMS}/AllControls.sfm" /dev/full)
endif()
file(WRITE "${WORK}/keep.sfm" "the old contents")
run(1 "error: " --convert-form "${WORK}/damaged.bin" "${WORK}/keep.sfm")
file(READ "${WORK}/keep.sfm" kept)
if(NOT kept STREQUAL "the old contents")
  message(FATAL_ERROR "a failed conversion changed its output file")
endif()

# A picture that cannot be written says why, the output file too.
run(1 "pic.xyz: error: cannot write the picture: Unsupported image format\n"
    --show-form "${FORMS}/AllControls.sfm" --screenshot "${WORK}/pic.xyz")
if(EXISTS /dev/full)
  run(1 "/dev/full: error: cannot write the picture: No space left on device\n"
      --show-form "${FORMS}/AllControls.sfm" --screenshot /dev/full)
endif()
