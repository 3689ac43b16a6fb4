' An unhandled exception stops the script with its message on its line.
MsgBox "before" ' expect: before
Throw "stop here" ' expect runtime error: stop here
MsgBox "never"
