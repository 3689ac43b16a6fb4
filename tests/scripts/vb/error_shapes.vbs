' A constant takes no brackets.
Dim r
r = vbOK
MsgBox r ' expect: 1
r = vbOK() ' expect runtime error: Invalid type cast or type mismatch
