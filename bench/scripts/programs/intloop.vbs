' Integer loop: 10,000,000 iterations summing i * i Mod 7 (i * i needs 64 bits).
' Inside a routine so that the variables are locals, as in the other languages.
Sub Main
  Dim i, t
  t = 0
  For i = 1 To 10000000
    t = t + i * i Mod 7
  Next
  MsgBox t
End Sub

Main
