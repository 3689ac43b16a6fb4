' 3,000,000 intrinsic calls: Abs and Len, 1,500,000 of each.
' Inside a routine so that the variables are locals, as in the other languages.
Sub Main
  Dim i, s, t
  s = "benchmark"
  t = 0
  For i = 1 To 1500000
    t = t + Abs(750000 - i) + Len(s)
  Next
  MsgBox t
End Sub

Main
