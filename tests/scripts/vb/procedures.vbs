' Sub and Function, ByRef and ByVal, Return, Exit, Call and the call rule.
Dim a, b, g

Sub Swap(x, ByRef y)
  Dim t
  t = x : x = y : y = t
End Sub

Sub Bump(ByVal v)
  v = v + 100
  MsgBox "inside " & v
End Sub

' A ByVal parameter is the routine's own copy from the start: changing the caller's variable
' meanwhile does not change it.
Sub Watch(ByVal v)
  g = 99
  MsgBox "watched " & v
End Sub

Function Fact(n)
  If n <= 1 Then
    Fact = 1
    Exit Function
  End If
  Fact = n * Fact(n - 1)
End Function

Function Sign(n)
  If n < 0 Then Return -1
  If n = 0 Then Return 0
  Return 1
End Function

Function Sum3(x, y, z)
  Sum3 = x + y + z
End Function

Sub Early(n)
  If n > 0 Then Exit Sub
  MsgBox "not positive"
End Sub

a = 1 : b = 2
Swap a, b
MsgBox a & b ' expect: 21
Call Swap(a, b)
MsgBox a & b ' expect: 12
Bump a ' expect: inside 101
MsgBox a ' expect: 1
g = 5
Watch g ' expect: watched 5
MsgBox g ' expect: 99
MsgBox Fact(10) ' expect: 3628800
MsgBox Sign(-5) & Sign(0) & Sign(7) ' expect: -101
MsgBox Sum3(1, 2, 3) ' expect: 6
Call Sum3(1, 2, 3)
Early 1
Early 0 ' expect: not positive
' Parentheses around one argument: still the call of a Sub with that argument.
Bump(1) ' expect: inside 101
MsgBox("paren") ' expect: paren
MsgBox ("first"), 0 ' expect: first
' Return at module level ends the main code.
Return
MsgBox "never"
