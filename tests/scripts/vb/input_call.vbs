' InputBox reads standard input (Empty at its end); --call runs a routine after the main code.
' stdin: Ada
' call: Greet world
Dim name
name = InputBox("Your name?")
MsgBox "Hello " & name ' expect: Hello Ada
MsgBox IsEnd(InputBox("More?")) ' expect: True
Function IsEnd(v)
  IsEnd = VarTypeIs(v)
End Function
Function VarTypeIs(v)
  VarTypeIs = (v = Empty) And (v & "" = "")
End Function
Function Greet(who)
  Greet = "greetings, " & who
End Function
' expect: greetings, world
