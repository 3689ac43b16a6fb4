' Dim, ReDim Preserve and Erase.
Dim a(2), m(1, 2), e(), i, s
For i = 0 To 2
  a(i) = i * 10
Next
MsgBox a(2) & " " & UBound(a) & " " & LBound(a) ' expect: 20 2 0
m(1, 2) = "corner"
MsgBox m(1, 2) & " " & UBound(m, 2) ' expect: corner 2
ReDim Preserve a(4)
a(4) = 40
MsgBox a(1) & " " & a(4) & " " & UBound(a) ' expect: 10 40 4
ReDim a(1)
MsgBox "[" & a(1) & "] " & UBound(a) ' expect: [] 1
Erase a
MsgBox "[" & a & "]" ' expect: []
MsgBox "[" & e & "]" ' expect: []

Sub Local
  Dim b(1), c
  b(0) = "x"
  ReDim Preserve b(3)
  b(3) = "y"
  MsgBox b(0) & b(3) & UBound(b)
  c = 1
  Erase c
  MsgBox "[" & c & "]"
End Sub
Local ' expect: xy3
' expect: []

' Dim runs where it stands: each pass creates its array again.
For i = 1 To 2
  Dim fresh(0)
  s = s & "[" & fresh(0) & "]"
  fresh(0) = i
Next
MsgBox s ' expect: [][]

' An array passed ByRef is the caller's own.
Sub Fill(arr)
  arr(0) = "filled"
End Sub
Dim target(0)
Fill target
MsgBox target(0) ' expect: filled
