' Number built-ins, conversions and the type tests.
MsgBox Round(2.5) & " " & Round(3.5) & " " & TypeName(Round(2.5)) ' expect: 2 4 Int64
MsgBox Round(2.675, 2) ' expect: 2.68
MsgBox Int(-1.5) & " " & Fix(-1.5) ' expect: -2 -1
MsgBox Hex(255) & " " & Hex(65536) & " " & Hex(-1) & " " & Oct(8) ' expect: FF 10000 FFFF 10
MsgBox Sqr(16) & " " & Abs(-2.5) & " " & Sgn(-3) ' expect: 4 2.5 -1
MsgBox Exp(0) + Log(1) + Cos(0) + Sin(0) + Tan(0) + Atn(0) ' expect: 2
MsgBox RGB(1, 2, 3) ' expect: 197121
MsgBox CInt("7") + CLng(2.5) + CDbl("0.5") ' expect: 9.5
MsgBox TypeName(CDate("3/7/2021")) & " " & Month(CDate("3/7/2021")) ' expect: Date 3
MsgBox TypeName(CByte(300)) & CByte(300) ' expect: Byte44
MsgBox CBool(1) & " " & CStr(12) & " " & TypeName(CSng(1)) & " " & TypeName(CCur(1)) ' expect: True 12 Single Currency
MsgBox TypeName(Array(1)) & " " & TypeName(Nothing) & " " & TypeName("x") ' expect: Variant() Nothing string
MsgBox VarType(Array(1)) & " " & VarType("x") & " " & VarType(1.5) & " " & vbArray ' expect: 8204 8 5 8192
MsgBox IsNumeric("1e3") & IsNumeric("abc") & IsEmpty(Empty) & IsObject(Nothing) & IsArray(Array()) ' expect: TrueFalseTrueTrueTrue
Dim r
Randomize
r = Rnd
MsgBox r >= 0 And r < 1 ' expect: True
