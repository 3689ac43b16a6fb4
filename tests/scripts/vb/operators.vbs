' Operators, their precedence, and short-circuit And/Or giving the deciding operand.
Dim calls, [odd name]
[odd name] = 1
Function Side(v)
  calls = calls + 1
  Side = v
End Function
MsgBox 7 \ 2 * 3 ' expect: 1
MsgBox 2 + 3 Mod 2 ' expect: 3
MsgBox -2 ^ 2 ' expect: 4
MsgBox 2 ^ 3 ^ 2 ' expect: 64
MsgBox "a" & 1 + 2 ' expect: a3
MsgBox 5 And 3 ' expect: 3
MsgBox 0 Or 5 ' expect: 5
MsgBox 6 Xor 3 ' expect: 5
MsgBox 6 Eqv 3 ' expect: -6
MsgBox 6 Imp 3 ' expect: -5
MsgBox Not True ' expect: False
MsgBox 1 < 2 And 2 <> 3 ' expect: True
calls = 0
If True Or Side(True) Then MsgBox "or skips" ' expect: or skips
If False And Side(True) Then MsgBox "never"
MsgBox calls ' expect: 0
Dim o
Set o = Nothing
MsgBox o Is Nothing ' expect: True
MsgBox o Is Not Nothing ' expect: False
MsgBox &FF + [odd name] ' expect: 256
MsgBox 1.5e1 ' expect: 15
MsgBox "quote "" inside" ' expect: quote " inside
MsgBox 1 + _
  2 ' expect: 3
' New creates an object of a host class; TypeOf ... Is tests its class.
Dim c
Set c = New System.TObject
MsgBox c.ClassName & " " & (TypeOf c Is System.TObject) ' expect: TObject True
c.Free
