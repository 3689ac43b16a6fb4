' String building: 200,000 pieces appended by s = s & x. Must stay linear.
' Inside a routine so that the variables are locals, as in the other languages.
Sub Main
  Dim i, s, x
  s = ""
  x = "x"
  For i = 1 To 200000
    s = s & x
  Next
  MsgBox Len(s)
End Sub

Main
