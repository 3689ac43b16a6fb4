' --break and --debug work for VB: the call stack and the innermost frame's variables.
' flags: --debug --break 8
Dim total, i

Sub Add(ByVal n)
  Dim doubled
  doubled = n * 2
  total = total + doubled
End Sub

total = 0
For i = 1 To 2
  Add i
Next
MsgBox total ' expect: 6
' expect stderr: Breakpoint at debug_break, line: 8
' expect stderr: @FILE@:8: stopped at a breakpoint
' expect stderr:   #0 Add, line 8
' expect stderr:   #1 Global code, line 13
' expect stderr:   Locals:
' expect stderr:     n: Integer = 1
' expect stderr:     doubled: Integer = 2
' expect stderr: Breakpoint at debug_break, line: 8
' expect stderr: @FILE@:8: stopped at a breakpoint
' expect stderr:   #0 Add, line 8
' expect stderr:   #1 Global code, line 13
' expect stderr:   Locals:
' expect stderr:     n: Integer = 2
' expect stderr:     doubled: Integer = 4
