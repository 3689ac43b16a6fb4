' More than one argument in parentheses is no statement call.
MsgBox("a", 1) ' expect compile error: Invalid use of parentheses in procedure call.
