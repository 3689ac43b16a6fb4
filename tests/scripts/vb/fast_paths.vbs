' The interpreter runs a(i) on a variable's array, and a function's recursive call of itself,
' without the general call code once the name sites know their names. Each case must give what
' the general path gives, so every check runs twice and shows its values the second time.
Dim g(2), pass, shown

Sub Show(v)
  If pass = 2 Then MsgBox v
End Sub

Function Fact(n)
  If n <= 1 Then
    Fact = 1
  Else
    Fact = n * Fact(n - 1)
  End If
End Function

' A function's own name with brackets calls it; without them it is the result so far.
Function Count(n)
  Count = 0
  If n > 0 Then Count = Count(n - 1) + 1
  Count = Count * 1
End Function

Sub Arrays(p)
  Dim a(2), b, i
  For i = 0 To 2
    a(i) = i * 10
  Next
  b = a
  a(0) = 5
  Show b(0)
  Show a(0) + a(2)
  i = 1
  a(i) = a(i + 1)
  Show a(1)
  Show a(i) - a(i - 1)
  i = 1.4
  Show a(i)
  p(1) = "param"
  Show p(1) & p(2)
  Try
    i = 3
    Show a(i)
  Catch
    Show "out of bounds"
  End Try
End Sub

For pass = 1 To 2
  g(0) = 1 : g(1) = 2 : g(2) = g(0) + g(1)
  Show g(2)
  Show Fact(10)
  Show Count(4)
  Arrays g
  Show g(1)
Next
' expect: 3
' expect: 3628800
' expect: 4
' expect: 0
' expect: 25
' expect: 20
' expect: 15
' expect: 20
' expect: param3
' expect: out of bounds
' expect: param
