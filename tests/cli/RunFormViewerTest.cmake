# qzv-script --show-form runs qzv-form from the folder of qzv-script's own file: through a
# symbolic link it is still found, a copy without it fails with status 2 even when a program of
# that name is on PATH, and qzv-form alone shows forms only.
# Variables: QZV_SCRIPT, QZV_FORM (the programs), FORMS (tests/designer/forms), WORK (scratch).

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/linked" "${WORK}/alone" "${WORK}/path")
set(form "${FORMS}/AllControls.sfm")

# run(<expected exit status> <stderr regex or ""> PROGRAM ARGS...)
function(run expected pattern)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL "${expected}")
    message(FATAL_ERROR "${ARGN}: exit ${status}, expected ${expected}\n${out}${err}")
  endif()
  if(pattern AND NOT err MATCHES "${pattern}")
    message(FATAL_ERROR "${ARGN}: stderr does not match '${pattern}':\n${err}")
  endif()
endfunction()

# Through a link in another folder: the viewer beside the real file shows the form.
file(CREATE_LINK "${QZV_SCRIPT}" "${WORK}/linked/qzv-script" SYMBOLIC)
run(0 "" "${WORK}/linked/qzv-script" --show-form "${form}" --screenshot "${WORK}/linked.png")
if(NOT EXISTS "${WORK}/linked.png")
  message(FATAL_ERROR "no picture written through the linked qzv-script")
endif()

# A lone copy (a hard link where the file system allows) with a decoy of the viewer's name on
# PATH: the decoy must not run.
file(CREATE_LINK "${QZV_SCRIPT}" "${WORK}/alone/qzv-script" COPY_ON_ERROR)
get_filename_component(viewer_name "${QZV_FORM}" NAME)
file(WRITE "${WORK}/path/${viewer_name}" "#!/bin/sh\ntouch '${WORK}/decoy-ran'\n")
file(CHMOD "${WORK}/path/${viewer_name}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
run(2 "^qzv-script: cannot run the form viewer [^\n]*/alone/${viewer_name} [(]--show-form and projects need it"
    "${CMAKE_COMMAND}" -E env "PATH=${WORK}/path:$ENV{PATH}"
    "${WORK}/alone/qzv-script" --show-form "${form}" --screenshot "${WORK}/alone.png")
if(EXISTS "${WORK}/decoy-ran" OR EXISTS "${WORK}/alone.png")
  message(FATAL_ERROR "--show-form ran something other than the qzv-form beside qzv-script")
endif()
# The lone copy still converts forms and runs scripts: those need no viewer.
run(0 "" "${WORK}/alone/qzv-script" --convert-form "${form}" "${WORK}/alone.bin")

# qzv-form run by its own name: it names itself in errors and does nothing but show forms.
run(2 "^qzv-form: this program only shows forms" "${QZV_FORM}" --convert-form "${form}" "${WORK}/x.bin")
run(2 "^qzv-form: this program only shows forms" "${QZV_FORM}")
run(2 "^qzv-form: --show-form needs a form file" "${QZV_FORM}" --show-form)
run(0 "" "${QZV_FORM}" --show-form "${form}" --screenshot "${WORK}/direct.png")

# A picture that cannot be written says why: the folder is missing, the disk is full (seen only
# when the file is flushed), the format is unknown.
run(1 "/missing/x.png: error: cannot write the picture: No such file or directory\n$"
    "${QZV_FORM}" --show-form "${form}" --screenshot "${WORK}/missing/x.png")
file(CREATE_LINK /dev/full "${WORK}/full.png" SYMBOLIC)
run(1 "/full.png: error: cannot write the picture: No space left on device\n$"
    "${QZV_FORM}" --show-form "${form}" --screenshot "${WORK}/full.png")
run(1 "/x.nosuchformat: error: cannot write the picture: Unsupported image format\n$"
    "${QZV_FORM}" --show-form "${form}" --screenshot "${WORK}/x.nosuchformat")
if(EXISTS "${WORK}/x.nosuchformat")
  message(FATAL_ERROR "a picture in an unknown format left a file behind")
endif()
