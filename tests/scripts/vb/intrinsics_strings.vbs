' Text built-ins: slices, search, Replace, Split and Join, comparison, case and trimming.
MsgBox Mid("abcdef", 2, 3) ' expect: bcd
MsgBox "[" & Mid("abc", 5) & "]" ' expect: []
MsgBox Left("abc", 10) & Right("abc", 2) ' expect: abcbc
MsgBox IsNull(Len(Null)) & Len("abc") ' expect: True3
MsgBox InStr("abcabc", "c") & InStr(4, "abcabc", "c") ' expect: 36
MsgBox InStr(1, "ABC", "b", vbTextCompare) & InStr(1, "ABC", "b") ' expect: 20
MsgBox InStrRev("abcabc", "c") & InStrRev("abcabc", "c", 5) ' expect: 63
MsgBox Replace("aaa", "a", "b", 2) ' expect: bb
MsgBox Replace("abcabc", "b", "", 1, 1) ' expect: acabc
Dim parts
parts = Split("a b c")
MsgBox LBound(parts) & ".." & UBound(parts) ' expect: 0..2
MsgBox UBound(Split("")) ' expect: -1
parts = Split("a,b,", ",")
MsgBox UBound(parts) & "[" & parts(2) & "]" ' expect: 2[]
' A limit keeps the rest of the text in the last element.
parts = Split("a,b,c", ",", 2)
MsgBox UBound(parts) & " " & parts(1) ' expect: 1 b,c
MsgBox Join(Array(1, 2, 3), "-") ' expect: 1-2-3
MsgBox UBound(Filter(Array("a", "b", "a"), "a")) + 1 ' expect: 2
MsgBox StrComp("b", "a") & " " & StrComp("A", "a", 1) & " " & StrComp("a", "b") ' expect: 1 0 -1
MsgBox UCase("abc") & LCase("DEF") ' expect: ABCdef
MsgBox "[" & Trim("  x  ") & "][" & LTrim("  x ") & "][" & RTrim(" x  ") & "]" ' expect: [x][x ][ x]
MsgBox "[" & Space(3) & "]" & String(3, 65) & StrReverse("abc") ' expect: [   ]AAAcba
MsgBox Chr(65) & Asc("A") ' expect: A65
