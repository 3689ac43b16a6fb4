' Try, Catch, Finally and Throw.
Dim s
Try
  Throw "first"
Catch
  MsgBox "caught" ' expect: caught
End Try

Try
  s = 1 \ 0
Catch e As EDivByZero
  MsgBox "typed: " & e.Message ' expect: typed: Division by zero
End Try

Try
  Throw "x"
Catch e As EDivByZero
  MsgBox "wrong clause"
Catch
  MsgBox "catch-all" ' expect: catch-all
End Try

Try
  Try
    Throw "inner"
  Finally
    MsgBox "finally runs" ' expect: finally runs
  End Try
Catch e As Exception
  MsgBox "outer got " & e.Message ' expect: outer got inner
End Try

Try
  Try
    Throw "again"
  Catch
    MsgBox "handled once" ' expect: handled once
    Throw
  End Try
Catch e As Exception
  MsgBox "re-raised " & e.Message ' expect: re-raised again
End Try

Function Guarded
  Try
    Throw "x"
  Catch
    Return "returned from catch"
  End Try
  Guarded = "not here"
End Function
MsgBox Guarded ' expect: returned from catch

Dim i, n
n = 0
For i = 1 To 5
  Try
    If i = 3 Then Exit For
  Finally
    n = n + 1
  End Try
Next
MsgBox n & " finally parts, stopped at " & i ' expect: 3 finally parts, stopped at 3

Sub Leave
  Try
    Exit Sub
  Finally
    MsgBox "finally on Exit Sub" ' expect: finally on Exit Sub
  End Try
End Sub
Leave

Try
  Throw Exception.Create("made")
Catch e As Exception
  MsgBox e.ClassName & ": " & e.Message ' expect: Exception: made
End Try

' New makes an exception object as the class's constructor does.
Try
  Throw New EConvertError("made by New")
Catch e As EConvertError
  MsgBox e.ClassName & ": " & e.Message ' expect: EConvertError: made by New
End Try
