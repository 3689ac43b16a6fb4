{ --break from the command line: a condition with a pass count, a log-only breakpoint, and --debug printing the call stack and the innermost frame's variables at every stop. }
{ flags: --debug --break 9 --break-if "n > 1" --break-pass 2 --break 15 --break-log "loop done" --break-nostop --break 4 }
var total, i;

procedure Add(n);
var doubled;
begin
  doubled := n * 2;
  total := total + doubled;
end;

begin
  total := 0;
  for i := 1 to 5 do Add(i);
  ShowMessage(total);   { expect: 30 }
end;
{ expect stderr: @FILE@:4: warning: no code on this line, the breakpoint never stops }
{ expect stderr: Breakpoint at debug_break, line: 9. Pass 1 of 2 }
{ expect stderr: Breakpoint at debug_break, line: 9. Pass 2 of 2 }
{ expect stderr: @FILE@:9: stopped at a breakpoint }
{ expect stderr:   #0 Add, line 9 }
{ expect stderr:   #1 Global code, line 14 }
{ expect stderr:   Locals: }
{ expect stderr:     n: Integer = 3 }
{ expect stderr:     doubled: Integer = 6 }
{ expect stderr: Breakpoint at debug_break, line: 9. Pass 1 of 2 }
{ expect stderr: Breakpoint at debug_break, line: 9. Pass 2 of 2 }
{ expect stderr: @FILE@:9: stopped at a breakpoint }
{ expect stderr:   #0 Add, line 9 }
{ expect stderr:   #1 Global code, line 14 }
{ expect stderr:   Locals: }
{ expect stderr:     n: Integer = 5 }
{ expect stderr:     doubled: Integer = 10 }
{ expect stderr: Breakpoint at debug_break, line: 15 }
{ expect stderr: Breakpoint message: loop done }
