' Bubble sort of 3,000 array elements filled by a small congruential generator.
' Inside a routine so that the variables are locals, as in the other languages.
Sub Main
  Dim a(2999), i, j, x, tmp, t
  x = 42
  For i = 0 To 2999
    x = (x * 75 + 74) Mod 65537
    a(i) = x
  Next
  For i = 2999 To 1 Step -1
    For j = 0 To i - 1
      If a(j) > a(j + 1) Then
        tmp = a(j)
        a(j) = a(j + 1)
        a(j + 1) = tmp
      End If
    Next
  Next
  ' Weighted sum: equal only when every interpreter sorted the same numbers.
  t = 0
  For i = 0 To 2999
    t = t + a(i) * i
  Next
  MsgBox t
End Sub

Main
