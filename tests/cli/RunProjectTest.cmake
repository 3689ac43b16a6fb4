# qzv-script PROJECT.xml end to end: the example projects driven by --exec and pictured by
# --screenshot, the errors of a failing project (each naming the file at fault), --timeout
# against scripts that never end, and the command line's own mistakes.
# Variables: QZV_SCRIPT (the program), EXAMPLES (the examples folder), WORK (scratch).

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# run(<expected exit status> <stdout regex or ""> <stderr regex or ""> ARGS...): qzv-script with
# ARGS, run in WORK.
function(run expected out_pattern err_pattern)
  execute_process(COMMAND "${QZV_SCRIPT}" ${ARGN} WORKING_DIRECTORY "${WORK}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL "${expected}")
    message(FATAL_ERROR "qzv-script ${ARGN}: exit ${status}, expected ${expected}\n${out}${err}")
  endif()
  # What Qt's offscreen platform says about itself is not the run's.
  string(REGEX REPLACE "(QStandardPaths: [^\n]*|This plugin does not support [^\n]*)\n" "" err "${err}")
  if(out_pattern AND NOT out MATCHES "${out_pattern}")
    message(FATAL_ERROR "qzv-script ${ARGN}: stdout does not match '${out_pattern}':\n${out}")
  endif()
  if(err_pattern AND NOT err MATCHES "${err_pattern}")
    message(FATAL_ERROR "qzv-script ${ARGN}: stderr does not match '${err_pattern}':\n${err}")
  endif()
endfunction()

function(expect_picture file)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "no picture ${file}")
  endif()
  file(READ "${file}" head LIMIT 8 HEX)
  if(NOT head STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "${file} is not a PNG picture")
  endif()
endfunction()

file(GLOB_RECURSE examples_before LIST_DIRECTORIES false "${EXAMPLES}/*")

# --- The examples --------------------------------------------------------------------------------

# The calculator: 7 + 5 = 12; a division by zero shows Error (the script handles it).
set(calc "${EXAMPLES}/calculator/Calculator.xml")
run(0 "^12\n$" "" "${calc}" --exec "Digit7Button.Click" --exec "PlusButton.Click"
    --exec "Digit5Button.Click" --exec "EqualsButton.Click" --exec "ShowMessage(Display.Text)"
    --screenshot "${WORK}/calculator.png")
expect_picture("${WORK}/calculator.png")
run(0 "^Error\n$" "" "${calc}" --exec "Digit8Button.Click" --exec "DivideButton.Click"
    --exec "Digit0Button.Click" --exec "EqualsButton.Click" --exec "ShowMessage(Display.Text)")

# The to-do list: added, removed, saved to todo.txt in the working folder, read back next run.
set(todo "${EXAMPLES}/todo/Todo.xml")
run(0 "^2 items saved\n$" "" "${todo}"
    --exec "NewItemEdit.Text := 'Buy milk'" --exec "AddButton.Click"
    --exec "NewItemEdit.Text := '  Write report '" --exec "AddButton.Click"
    --exec "NewItemEdit.Text := 'Call Anna'" --exec "AddButton.Click"
    --exec "TodoList.ItemIndex := 0" --exec "RemoveButton.Click" --exec "SaveButton.Click"
    --exec "ShowMessage(StatusLabel.Caption)" --screenshot "${WORK}/todo.png")
expect_picture("${WORK}/todo.png")
file(READ "${WORK}/todo.txt" saved)
if(NOT saved MATCHES "^Write report\r?\nCall Anna\r?\n$")
  message(FATAL_ERROR "todo.txt holds '${saved}'")
endif()
run(0 "^2 items\nCall Anna\n$" "" "${todo}" --exec "ShowMessage(StatusLabel.Caption)"
    --exec "ShowMessage(TodoList.Items[1])")

# Two forms: the details form made by ScriptApplication.CreateForm, filled through its code
# object, shown; closing it hides it, and it still counts.
set(two "${EXAMPLES}/twoforms/TwoForms.xml")
run(0 "^Details of Boris\nBoris [(]5 letters[)]\n2 forms open; last: Details of Boris\n2\n$" ""
    "${two}" --exec "ContactList.ItemIndex := 1" --exec "OpenButton.Click"
    --exec "ShowMessage(ScriptApplication.Forms[1].Caption)"
    --exec "ShowMessage(ScriptApplication.Forms[1].Components[0].Caption)"
    --exec "ShowMessage(StatusLabel.Caption)" --exec "ScriptApplication.Forms[1].Close"
    --exec "ShowMessage(IntToStr(ScriptApplication.FormCount))"
    --screenshot "${WORK}/twoforms.png")
expect_picture("${WORK}/twoforms.png")

# The VB dialect, as the project's language says.
set(vb "${EXAMPLES}/vbconvert/Converter.xml")
run(0 "^20 °C = 68 °F\n212 °F = 100 °C / Converter [(]2[)]\n$" "" "${vb}"
    --exec "ConvertButton.Click" --exec "MsgBox ResultLabel.Caption"
    --exec "InputEdit.Text = \"212\"" --exec "ToCelsiusRadio.Checked = True"
    --exec "ConvertButton.Click" --exec "MsgBox ResultLabel.Caption & \" / \" & Caption"
    --screenshot "${WORK}/vbconvert.png")
expect_picture("${WORK}/vbconvert.png")

# Closing the main form ends the run: the statements after it do not run, and there is nothing
# left to picture.
run(0 "^$" "" "${calc}" --exec "Close" --exec "ShowMessage('after the end')")
run(1 "^$" "--screenshot: the run ended before the picture\n$" "${calc}" --exec "Close"
    --screenshot "${WORK}/closed.png")

# Running wrote nothing to the projects' folders.
file(GLOB_RECURSE examples_after LIST_DIRECTORIES false "${EXAMPLES}/*")
if(NOT examples_before STREQUAL examples_after)
  message(FATAL_ERROR "running the examples changed their folders")
endif()

# --- A failing project --------------------------------------------------------------------------

set(p "${WORK}/broken")
file(MAKE_DIRECTORY "${p}")
function(write name text)
  file(WRITE "${p}/${name}" "${text}")
endfunction()
write(p.xml "<?xml version=\"1.0\"?>\n<scriptproject language=\"Pascal\">\n  <scriptform path=\"Main.sct\" formname=\"MainForm\"/>\n  <scriptunit path=\"Unit2.sct\"/>\n</scriptproject>\n")
set(main_code "procedure Button1Click(Sender);\nbegin\n  Unit2.Fail(1);\nend;\nprocedure Spin(Sender);\nvar n;\nbegin\n  n := 0;\n  while True do n := n + 1;\nend;\nbegin\nend;\n")
set(main_form "object MainForm: TForm\n  object Button1: TButton\n    OnClick = Button1Click\n  end\nend\n")
set(unit_code "procedure Fail(n);\nbegin\n  if n > 0 then\n    raise Exception.Create('failed here');\nend;\nbegin\nend;\n")
write(Main.sct "${main_code}")
write(Main.sfm "${main_form}")
write(Unit2.sct "${unit_code}")

# A handler's error reaches the command line at its place in the unit it happened in.
run(1 "" "^[^\n]*/broken/Unit2.sct:4:[0-9]+: error: failed here\n$" "${p}/p.xml" --exec "Button1.Click")
# A statement's own error names the statement.
run(1 "" "p.xml: error: --exec 'x :=': Invalid token" "${p}/p.xml" --exec "x :=")
# A compile error in a code unit, at its line and column; nothing runs.
write(Unit2.sct "begin\n  ShowMessage('never');\n  x := ;\nend;\n")
run(1 "^$" "/broken/Unit2.sct:3:8: error: Invalid token: ';'" "${p}/p.xml")
# A runtime error in a unit's main code.
write(Unit2.sct "begin\n  raise Exception.Create('at start');\nend;\n")
run(1 "" "/broken/Unit2.sct:2:[0-9]+: error: at start\n$" "${p}/p.xml")
write(Unit2.sct "${unit_code}")
# A form file that does not load names the form file and the line.
write(Main.sfm "object MainForm: TForm\n  object B: TButton\n    Bogus = 1\n  end\nend\n")
run(1 "" "/broken/Main.sfm:3: error: Error reading B.Bogus: Property Bogus does not exist\n$" "${p}/p.xml")
write(Main.sfm "object MainForm: TForm\n  object B: TButton\n")
run(1 "" "/broken/Main.sfm:[0-9]+: error: " "${p}/p.xml")
write(Main.sfm "${main_form}")
# A missing unit file, before anything runs.
file(RENAME "${p}/Unit2.sct" "${p}/Unit2.moved")
write(Main.sct "begin\n  ShowMessage('never');\nend;\n")
run(1 "^$" "/broken/Unit2.sct: error: Cannot open the file" "${p}/p.xml")
file(RENAME "${p}/Unit2.moved" "${p}/Unit2.sct")
write(Main.sct "${main_code}")
# An unknown language.
file(READ "${p}/p.xml" xml)
string(REPLACE "Pascal" "Cobol" cobol "${xml}")
write(p.xml "${cobol}")
run(1 "" "p.xml: error: Invalid script language name.\n$" "${p}/p.xml")
write(p.xml "${xml}")
# A picture of a project that has no form.
file(MAKE_DIRECTORY "${WORK}/noform")
file(WRITE "${WORK}/noform/n.xml" "<?xml version=\"1.0\"?>\n<scriptproject language=\"Pascal\">\n  <scriptunit path=\"U.sct\"/>\n</scriptproject>\n")
file(WRITE "${WORK}/noform/U.sct" "var Count;\nbegin\n  Count := 41;\n  ShowMessage('unit ran');\nend;\n")
run(0 "^unit ran\n42\n$" "" "${WORK}/noform/n.xml" --exec "ShowMessage(IntToStr(Count + 1))")
run(1 "" "n.xml: error: --screenshot: the project has no form\n$" "${WORK}/noform/n.xml"
    --screenshot "${WORK}/none.png")

# --- Scripts that never end ----------------------------------------------------------------------

run(1 "" "p.xml: error: the run did not end within its time limit [(]0.5 s[)]\n$" "${p}/p.xml"
    --exec "Spin(nil)" --timeout 0.5)
write(Unit2.sct "var n;\nbegin\n  n := 0;\n  while True do n := n + 1;\nend;\n")
run(1 "" "p.xml: error: the run did not end within its time limit [(]0.5 s[)]\n$" "${p}/p.xml"
    --timeout 0.5)
write(Unit2.sct "${unit_code}")
# A modal form holds the run in a loop of its own, where no script code runs: the limit ends the
# process there, with what the script wrote before.
write(Dlg.sct "begin\nend;\n")
write(Dlg.sfm "object Dlg: TForm\n  Caption = 'Dialog'\nend\n")
string(REPLACE "<scriptunit" "<scriptform path=\"Dlg.sct\" formname=\"Dlg\"/>\n  <scriptunit" modal "${xml}")
write(modal.xml "${modal}")
run(1 "^before\n$" "modal.xml: error: the run did not end within its time limit [(]0.5 s[)]\n$"
    "${p}/modal.xml" --exec "ShowMessage('before')"
    --exec "ScriptApplication.CreateForm('Dlg').ShowModal" --timeout 0.5)
# A limit the run keeps to changes nothing.
run(0 "" "" "${p}/p.xml" --timeout 30)

# --- The command line ---------------------------------------------------------------------------

run(2 "" "^qzv-script: --timeout needs a number of seconds greater than 0" "${p}/p.xml" --timeout 0)
run(2 "" "^qzv-script: --timeout needs a number" "${p}/p.xml" --timeout soon)
run(2 "" "^qzv-script: a project runs from its project file [(].xml[)], not '[^']*x.pas'" "${WORK}/x.pas" --exec "x")
run(2 "" "^qzv-script: --exec needs a statement" "${p}/p.xml" --exec)
run(2 "" "^qzv-script: unknown argument '--language' for a project" "${p}/p.xml" --language vb)
run(2 "" "^qzv-script: one form command or project at a time" "${p}/p.xml" "${p}/p.xml")
# A script's --call argument that ends in .xml is an argument, not a project.
file(WRITE "${WORK}/echo.pas" "procedure Echo(s);\nbegin\n  ShowMessage(s);\nend;\nbegin\nend;\n")
run(0 "^data.xml\n$" "" "${WORK}/echo.pas" --call Echo data.xml)
