' Errors of the built-ins, each caught, then one left to stop the script; GetRef.
Dim r
Sub Show(e)
  MsgBox e.Message
End Sub
Try
  r = Mid("abc", 0)
Catch e As Exception
  Show e ' expect: Invalid variant operation
End Try
Try
  r = Randomize
Catch e As Exception
  Show e ' expect: Invalid type cast or type mismatch
End Try
Try
  r = Left("abc")
Catch e As Exception
  Show e ' expect: Invalid argument count
End Try
Try
  r = Round(1.005, 17)
Catch e As Exception
  Show e ' expect: Invalid variant operation
End Try
Try
  r = DateAdd("x", 1, Now)
Catch e As Exception
  Show e ' expect: Invalid variant operation
End Try
Try
  r = Asc("")
Catch e As Exception
  Show e ' expect: Invalid variant operation
End Try
Try
  r = CStr(Null)
Catch e As Exception
  Show e ' expect: Invalid variant type conversion
End Try
Try
  r = UBound(1)
Catch e As Exception
  Show e ' expect: Variant is not an array
End Try
Try
  r = CreateObject("Scripting.FileSystemObject")
Catch e As Exception
  Show e ' expect: Invalid class string: Scripting.FileSystemObject
End Try
Try
  r = GetObject("Excel.Application")
Catch e As Exception
  Show e ' expect: Invalid class string: Excel.Application
End Try
' GetRef makes the script control's event handler for a routine of the script.
Set r = GetRef("Show")
MsgBox IsObject(r) ' expect: True
r = Chr(256) ' expect runtime error: Invalid variant operation
