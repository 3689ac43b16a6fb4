' 3,000,000 calls of a small script function.
' Inside a routine so that the variables are locals, as in the other languages.
Function Twice(n)
  Twice = n + n
End Function

Sub Main
  Dim i, t
  t = 0
  For i = 1 To 3000000
    t = t + Twice(i)
  Next
  MsgBox t
End Sub

Main
