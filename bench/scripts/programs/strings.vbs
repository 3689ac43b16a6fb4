' String routines in a loop: Mid a five-character window, UCase it, InStr of a letter.
' Inside a routine so that the variables are locals, as in the other languages.
Sub Main
  Dim i, s, u, t
  s = "the quick brown fox jumps over the lazy dog"
  t = 0
  For i = 0 To 299999
    u = UCase(Mid(s, i Mod 39 + 1, 5))
    t = t + InStr(u, "O")
  Next
  MsgBox t
End Sub

Main
