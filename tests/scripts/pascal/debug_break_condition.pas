{ --break-if with a condition that is not Boolean: only True stops, so such a breakpoint never stops, and the debugger's log says so at every pass instead of staying silent. }
{ flags: --debug --break 8 --break-if "i * 2" }
var total, i;

begin
  total := 0;
  for i := 1 to 2 do
    total := total + i;
  ShowMessage(total);   { expect: 3 }
end;
{ expect stderr: Breakpoint at debug_break_condition, line: 8: condition i * 2 is not Boolean (Integer 2): the breakpoint does not stop }
{ expect stderr: Breakpoint at debug_break_condition, line: 8: condition i * 2 is not Boolean (Integer 4): the breakpoint does not stop }
