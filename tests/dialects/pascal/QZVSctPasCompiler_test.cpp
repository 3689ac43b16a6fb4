// Tests of the Pascal dialect's front end: tokens, syntax trees, compile errors with their
// positions, the code emitted for small snippets, and bounded random input.
#include <dialects/pascal/QZVSctPasCompiler.h>
#include <dialects/pascal/QZVSctPasCompiler_Tree.h>

#include <engine/QZVSctClass.h>
#include <engine/QZVSctVMByteCode.h>
#include <engine/QZVSctVMCompBase.h>
#include <engine/QZVSctVM.h>

#include <platform/ole/VarConv.h>

#include <tests/support/TestSupport.h>

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QThread>

#include <iostream>
#include <memory>
#include <random>
#include <span>
#include <vector>

using namespace Qt::StringLiterals;

namespace qzv {
namespace {

// Feeds short Pascal texts to each stage of the front end and compares the outcome, written as one
// string, with a table. Helpers make that string: scanAll for tokens, the dump functions for
// trees, codegen::Compiled for byte code and runScript for the value of the global r after a run.
// errorOf turns a compile error into text with its position, so good and bad input share the same
// table form. RecordingCallbacks stands in for the machine while parsing and owns what the parser
// hands over, so it has to outlive the code made from it. Random texts and generated programs then
// go through the same helpers.
int nameId(QStringView AName)
{
    return TQZVNameTable::Instance().GetNameIndex(AName, true);
}

// Records what a parser reports, as the machine would.
class RecordingCallbacks final : public IQZVParserCallbacks {
public:
    int GetNameId(QStringView AName) override { return nameId(AName); }
    void GlobalStmtParsed(std::unique_ptr<IQZVEmitable> AStmt) override
    {
        // Ownership moves here. The initializers of globals arrive through this call too, in
        // source order with the statements of the main block.
        Stmts.push_back(std::move(AStmt));
    }
    void GlobalObjParsed(std::unique_ptr<TQZVGlobalObject>& AObj, bool& ADuplicateName) override
    {
        // The pointer is read before the object is moved on. Order takes it only when Globals
        // accepted the object, so the entries of Order stay valid as long as Globals lives, and a
        // duplicate leaves no trace in it.
        TQZVGlobalObject* raw = AObj.get();
        ADuplicateName = !Globals.Add(std::move(AObj));
        if (!ADuplicateName)
            Order.push_back(raw);
    }
    void UsedUnitParsed(const QString& AName, bool& ADuplicateName) override
    {
        // The test comes before the append, or each name would find itself. Case is ignored, so in
        // uses X, x the second name counts as a repeat, and the parser turns the flag into an
        // error.
        ADuplicateName = Units.contains(AName, Qt::CaseInsensitive);
        Units << AName;
    }

    // Owns the reported objects and finds them by name id; Order merely points into it.
    TQZVNameHashTable Globals{true};
    std::vector<TQZVGlobalObject*> Order; // reporting order
    std::vector<std::unique_ptr<IQZVEmitable>> Stmts;
    QStringList Units;
};

// The globals of a test: nothing is known while compiling, as in the machine.
class EmptyNamespace final : public TQZVAbstractNamespace {
public:
    EmptyNamespace() : TQZVAbstractNamespace(nullptr) {}
    // Returns a result that says not found for every name. Code that uses a global therefore
    // carries its name and looks it up at run time, which is why the disassemblies show icGlobCall
    // even for variables the same text declares.
    TQZVNameSearchRes Find(TQZVThread&, int, const QString&) override { return {}; }
    void EnumDebugVars(bool, const TQZVDebugVarProc&) override {}
};

// What the error of a text is: "message @position", or "ok".
template <class F> QString errorOf(F AParse)
{
    // Only the compiler's own exception is turned into text. Any other one passes through and
    // fails the test, so a row cannot mistake a different failure for a compile error.
    try {
        AParse();
    } catch (const EQZVPasCompiler& e) {
        return u"%1 @%2"_s.arg(e.Message()).arg(e.SourcePos());
    }
    return u"ok"_s;
}

// A text and what it should give: a dump, a disassembly or an error text.
struct TextCase {
    QString text;
    QString expected;
};

// Runs each row through AResult, which may throw a compile error (shown as "message @pos").
template <class F> void expectTable(std::span<const TextCase> ACases, F AResult)
{
    for (const TextCase& c : ACases) {
        // The trace shows which row failed; 120 characters are enough to recognise it without
        // printing a very long text.
        SCOPED_TRACE(c.text.left(120).toStdString());
        // Two checks in one: the inner one compares the result with the row, and the outer one
        // reports a compile error that came instead of a result. Rows that expect an error pass a
        // function that has already turned it into a string, so the outer check still sees ok.
        EXPECT_EQ(errorOf([&] { EXPECT_EQ(AResult(c.text), c.expected); }), u"ok"_s);
    }
}

// Writes each token as its description, its data in brackets where it carries any, and its first
// and last position counted from 1. For example, BEGIN at the start of a text gives begin@1-5.
QString scanAll(const QString& AText)
{
    // Made with false, the scanner hands out comments as tokens, so the tables can check their
    // text and extent.
    TQZVPasScanner scanner(false);
    QStringList out;
    scanner.Start(AText);
    // The bound ends the loop even if the scanner stopped advancing; the output would then differ
    // from the table instead of the test hanging.
    for (int guard = 0; guard < 1000; ++guard) {
        QString item = QString::fromLatin1(PasTokenDescription(scanner.Token()).S);
        switch (scanner.Token()) {
        case ptIdentifier:
        case ptCString:
        case ptComment:
            item += u'(' + scanner.SData() + u')';
            break;
        case ptCInteger:
            item += u'(' + QString::number(scanner.IData()) + u')';
            break;
        case ptCFloat:
            // The default format keeps six significant digits, so 2147483648.0 appears in the
            // table as 2.14748e+09.
            item += u'(' + QString::number(double(scanner.FData())) + u')';
            break;
        default:
            break;
        }
        out << item + u'@' + QString::number(scanner.TokenStartPos()) + u'-'
                   + QString::number(scanner.TokenEndPos());
        // The test comes after the token was written, so the end of the file shows up in the list
        // with its position, one past the last character.
        if (scanner.Token() == ptEOf)
            break;
        scanner.SkipToken();
    }
    return out.join(u' ');
}

// ---- scanner --------------------------------------------------------------------------------

TEST(PasScanner, Tokens)
{
    // Two dots after a digit are a range and not the start of a real, so 1..5 gives three tokens.
    // An exponent needs digits: 1e is a number followed by an identifier, while 1.e2 is 100.
    // Hexadecimal constants may fill all 32 bits, so $ffffffff reads as -1. Quoted parts and #
    // codes that touch form one string, and a blank between them starts a new one, which is why
    // the row with #$41 gives two constants.
    const TextCase cases[] = {
        {u""_s, u"end of file@1-1"_s},
        {u"BEGIN Begin begin"_s, u"begin@1-5 begin@7-11 begin@13-17 end of file@18-18"_s},
        {u"_x1 1x"_s, u"identifier(_x1)@1-3 number(1)@5-5 identifier(x)@6-6 end of file@7-7"_s},
        {u"a\u0416b"_s, u"identifier(a)@1-1 identifier(b)@3-3 end of file@4-4"_s},
        {u"1..5"_s, u"number(1)@1-1 ..@2-3 number(5)@4-4 end of file@5-5"_s},
        {u"2147483648.0 1.5e3 2E-2 $FF $ffffffff"_s,
         u"real constant(2.14748e+09)@1-12 real constant(1500)@14-18 real constant(0.02)@20-23 "
         "number(255)@25-27 number(-1)@29-37 end of file@38-38"_s},
        {u"'It''s'#13#10'ok' #$41"_s,
         u"string constant(It's\r\nok)@1-17 string constant(A)@19-22 end of file@23-23"_s},
        {u"{ c } (* d *) // e\nx"_s,
         u"comment({ c })@1-5 comment((* d *))@7-13 comment(// e)@15-18 identifier(x)@20-20 "
         "end of file@21-21"_s},
        {u"{ unterminated"_s, u"comment({ unterminated)@1-14 end of file@15-15"_s},
        {u"(*)"_s, u"comment((*))@1-3 end of file@4-4"_s},
        {u"{$R+}"_s, u"comment({$R+})@1-5 end of file@6-6"_s},
        {u":= : <= <> < >= > .. . ( ) [ ] @ ; , = + - * /"_s,
         u":=@1-2 :@4-4 <=@6-7 <>@9-10 <@12-12 >=@14-15 >@17-17 ..@19-20 .@22-22 (@24-24 "
         ")@26-26 [@28-28 ]@30-30 @@32-32 ;@34-34 ,@36-36 =@38-38 +@40-40 -@42-42 *@44-44 "
         "/@46-46 end of file@47-47"_s},
        // The comment forms: `{ }`, `(* *)` and `//` to the line break, none nested; the
        // closer is looked for after the opener, so `(*)` opens a comment.
        {u"(*) x *) y"_s, u"comment((*) x *))@1-8 identifier(y)@10-10 end of file@11-11"_s},
        {u"(**){}(* { *) { (* } x"_s,
         u"comment((**))@1-4 comment({})@5-6 comment((* { *))@7-13 comment({ (* })@15-20 "
         "identifier(x)@22-22 end of file@23-23"_s},
        {u"// a (* b\r\n{ // }"_s,
         u"comment(// a (* b)@1-9 comment({ // })@12-17 end of file@18-18"_s},
        {u"e1 1e 1.e2"_s,
         u"identifier(e1)@1-2 number(1)@4-4 identifier(e)@5-5 real constant(100)@7-10 "
         "end of file@11-11"_s},
    };
    expectTable(cases, scanAll);
}

TEST(PasScanner, Errors)
{
    // A bad number is reported where reading stopped, so $100000000, with ten characters, gives
    // 11. Decimal integers end at 2147483647, and 2147483648 is an error unless written as a real.
    // A string may not run over a line break: for a quote, abc and a line break the position is 4,
    // the last character before the break.
    const TextCase cases[] = {
        {u"a \u00e4"_s, u"Illegal character: '\u00e4' ($E4) @3"_s},
        {u"x ! y"_s, u"Illegal character: '!' ($21) @3"_s},
        {u"x := $"_s, u"Syntax error in Integer constant @7"_s},
        {u"$G"_s, u"Syntax error in Integer constant @2"_s},
        {u"$100000000"_s, u"Syntax error in Integer constant @11"_s},
        {u"2147483648"_s, u"Syntax error in Integer constant @11"_s},
        {u"1e99999"_s, u"Syntax error in float constant @8"_s},
        {u"'abc\nx'"_s, u"Unterminated string @4"_s},
        {u"'abc"_s, u"Unterminated string @4"_s},
        {u"'"_s, u"Unterminated string @1"_s},
        {u"#"_s, u"Syntax error in Integer constant @2"_s},
        {u"#$FFFFFFFF"_s, u"Syntax error in Integer constant @11"_s},
        // A NUL is a character of the text like any other, wherever it stands; control
        // characters are named by their code.
        {u"a"_s + QChar(0) + u"b"_s, u"Illegal character: '#0' ($0) @2"_s},
        {u"x := 'a"_s + QChar(0) + u"';"_s, u"Illegal character: '#0' ($0) @8"_s},
        {u"{ a"_s + QChar(0) + u" }"_s, u"Illegal character: '#0' ($0) @4"_s},
        {u"(* "_s + QChar(0) + u" *)"_s, u"Illegal character: '#0' ($0) @4"_s},
        {u"x // "_s + QChar(0) + u"\n"_s, u"Illegal character: '#0' ($0) @6"_s},
        {u"x "_s + QChar(0x7F), u"Illegal character: '#127' ($7F) @3"_s},
    };
    // The inner errorOf makes the expected error the result of the row. A text that scans without
    // error would give ok and fail against the table.
    expectTable(cases, [](const QString& AText) { return errorOf([&] { (void)scanAll(AText); }); });
}

TEST(PasScanner, EndOfFileRepeatsAndRollbackRescans)
{
    TQZVPasScanner scanner(true);
    // Start already reads the first token, so one SkipToken is enough to stand on E.
    scanner.Start(u"on E : X"_s);
    scanner.SkipToken();
    // The savepoint is the start position of the current token, here the E at 4. Rolling back
    // scans again from there, so the token and its text are rebuilt and not kept from before.
    const int savepoint = scanner.GetSavepoint();
    EXPECT_EQ(savepoint, 4);
    scanner.SkipToken();
    EXPECT_EQ(scanner.Token(), ptColon);
    scanner.Rollback(savepoint);
    EXPECT_EQ(scanner.Token(), ptIdentifier);
    EXPECT_EQ(scanner.SData(), u"E"_s);
    // From E the steps go to the colon, to X and to the end, and the fourth stays at the end.
    // Skipping there is harmless and the token repeats, so a parser may look ahead without testing
    // for the end first.
    for (int i = 0; i < 4; ++i)
        scanner.SkipToken();
    EXPECT_EQ(scanner.Token(), ptEOf);
    scanner.SkipToken();
    EXPECT_EQ(scanner.Token(), ptEOf);
    // The text has 8 characters, and the end token stands just after them, however often it is
    // skipped.
    EXPECT_EQ(scanner.TokenStartPos(), 9);
    EXPECT_EQ(TQZVPasScanner::TokenToStr(ptEOf), u"'end of file'"_s);
    EXPECT_EQ(TQZVPasScanner::TokenToStr(ptBegin), u"'begin'"_s);
}

// ---- parser ---------------------------------------------------------------------------------

// Every global statement and procedure, one per line, in reporting order.
QString dumpModule(const QString& ASource)
{
    RecordingCallbacks cbs;
    TQZVPasParser parser(cbs);
    parser.Parse(ASource);
    QStringList lines;
    for (const QString& unit : cbs.Units)
        lines << u"uses "_s + unit;
    // Order is used and not the name table, because the dump has to follow the order of
    // declaration. Procedures print themselves with their body; other globals give just their kind
    // and name.
    for (TQZVGlobalObject* object : cbs.Order) {
        if (auto* proc = dynamic_cast<TQZVProcedureDecl*>(object)) {
            QString text;
            proc->Dump(text);
            lines << text;
        } else {
            lines << (object->GlobalObjType() == gtVar ? u"var "_s : u"const "_s)
                         + object->StrName();
        }
    }
    // Statements come after all declarations. A global with an initializer shows up twice for this
    // reason: var b = 2 gives the line var b among the objects and the line var b = 2 here, where
    // the assignment runs.
    for (const auto& stmt : cbs.Stmts)
        lines << DumpPasTree(*stmt);
    return lines.join(u'\n');
}

// Takes the parser's entry for a single statement, without the begin and end of a module. The tree
// is a temporary that lives until the dump has been made.
QString dumpStmt(const QString& ASource)
{
    RecordingCallbacks cbs;
    TQZVPasParser parser(cbs);
    return DumpPasTree(*parser.ParseStmt(ASource));
}

// The same for a lone expression. The dump brackets each operator with its operands, which is what
// makes precedence and grouping visible.
QString dumpExpr(const QString& ASource)
{
    RecordingCallbacks cbs;
    TQZVPasParser parser(cbs);
    return DumpPasTree(*parser.ParseExpr(ASource));
}

TEST(PasParser, Expressions)
{
    // Comparisons bind loosest, so not a = b compares not a with b. The operators + - or xor share
    // one level and group from the left, as * / div mod and shl shr do on theirs; a sign binds
    // tighter than *. Brackets of the source leave no node of their own. A single array bound is
    // the upper one, counted from 0, and the number after of is the variant type of the elements,
    // 3 for Integer and 12 where no type is named.
    const TextCase cases[] = {
        {u"a + b * c"_s, u"(a + (b * c))"_s},
        {u"a - b - c"_s, u"((a - b) - c)"_s},
        {u"a < b < c"_s, u"((a < b) < c)"_s},
        {u"not a = b"_s, u"((not a) = b)"_s},
        {u"-x * y"_s, u"((-x) * y)"_s},
        {u"+x"_s, u"(+x)"_s},
        {u"a or b and c xor d"_s, u"((a or (b and c)) xor d)"_s},
        {u"x in [1, 3..5]"_s, u"(x in [1, 3..5])"_s},
        {u"x is TButton"_s, u"(x is TButton)"_s},
        {u"a div b mod c shl d shr e / f"_s, u"(((((a div b) mod c) shl d) shr e) / f)"_s},
        {u"(a + b) * c"_s, u"((a + b) * c)"_s},
        {u"[]"_s, u"[]"_s},
        {u"nil"_s, u"nil"_s},
        {u"'x''y'"_s, u"'x''y'"_s},
        {u"1.5"_s, u"1.5"_s},
        {u"2.0"_s, u"2.0"_s},
        {u"@Button1Click"_s, u"@Button1Click"_s},
        {u"array[5] of Integer"_s, u"array[0..5] of 3"_s},
        {u"array[1..2, 3] of string"_s, u"array[1..2, 0..3] of 8"_s},
        {u"array[2]"_s, u"array[0..2] of 12"_s},
        {u"array[1] of UINT64"_s, u"array[0..1] of 21"_s},
        {u"a.b(1, 2).c[3]"_s, u"a.b(1, 2).c[3]"_s},
        {u"a[1][2]"_s, u"a[1][2]"_s},
        {u"f(x)(y)"_s, u"f(x)(y)"_s},
        {u"f()"_s, u"f()"_s},
    };
    expectTable(cases, dumpExpr);
}

TEST(PasParser, Statements)
{
    // An empty statement is dropped from a list but kept as a node where exactly one statement is
    // due, as after then or do; there the dump writes it as <empty>. The blanks doubled in the
    // empty try row come from its two empty lists.
    const TextCase cases[] = {
        {u"x := 1"_s, u"x := 1"_s},
        {u"ShowMessage(IntToStr(x))"_s, u"ShowMessage(IntToStr(x))"_s},
        {u"if a then b else c"_s, u"if a then b else c"_s},
        {u"if a then if b then c else d"_s, u"if a then if b then c else d"_s},
        {u"if a then else d"_s, u"if a then <empty> else d"_s},
        {u"begin end"_s, u"begin end"_s},
        {u"begin a; ; b; end"_s, u"begin a; b end"_s},
        {u"while i < 3 do i := i + 1"_s, u"while (i < 3) do i := (i + 1)"_s},
        {u"repeat a; b until c"_s, u"repeat a; b until c"_s},
        {u"repeat until c"_s, u"repeat until c"_s},
        {u"for i := 1 to 10 do s := s + i"_s, u"for i := 1 to 10 do s := (s + i)"_s},
        {u"begin for i := 10 downto 1 do ; end"_s, u"begin for i := 10 downto 1 do <empty> end"_s},
        {u"case x of 1: a; 2..3, 5: b; end"_s, u"case x of 1: a; 2..3, 5: b; end"_s},
        {u"case x of 1: a; else b; c end"_s, u"case x of 1: a; else b; c end"_s},
        {u"try except end"_s, u"try  except  end"_s},
        {u"try a finally b end"_s, u"try a finally b end"_s},
        {u"try a except on E: Exception do b; on EAbort do c; else d end"_s,
         u"try a except on E: Exception do b; on EAbort do c; else d end"_s},
        {u"try a except on E.Class do raise; end"_s, u"try a except on E.Class do raise; end"_s},
        {u"try a except raise end"_s, u"try a except raise end"_s},
        {u"raise Exception.Create('x')"_s, u"raise Exception.Create('x')"_s},
        {u"a.b[1] := c.d"_s, u"a.b[1] := c.d"_s},
    };
    expectTable(cases, dumpStmt);
}

TEST(PasParser, Modules)
{
    // An initialized global leaves a declaration and a statement that assigns it, while
    // initialized locals stay with their routine. An out parameter is dumped as var. In a
    // procedure a parameter may be called Result, since no result variable competes with it; the
    // error table shows that a function refuses the same name.
    const TextCase cases[] = {
        {u""_s, u""_s},
        {u"begin end;"_s, u""_s},
        {u"uses Classes, SysUtils; begin end;"_s, u"uses Classes\nuses SysUtils"_s},
        {u"var a, b = 2; c; const K = 3; begin a := K; b := a end;"_s,
         u"var a\nvar b\nvar c\nconst K\nvar b = 2\nconst K = 3\na := K\nb := a"_s},
        {u"function F(a; const b; var c; out d); var x = 1, y; const k = 2; begin Result := a end;"_s,
         u"function F(a; const b; var c; var d) var x = 1; var y; const k = 2; begin Result := a end"_s},
        {u"procedure P; begin end; procedure Q(); begin P end; begin Q; end;"_s,
         u"procedure P begin end\nprocedure Q begin P end\nQ"_s},
        {u"procedure P(Result); begin end;"_s, u"procedure P(Result) begin end"_s},
        {u"begin x := 1; y := 2 end;"_s, u"x := 1\ny := 2"_s},
    };
    expectTable(cases, dumpModule);
}

TEST(PasParser, Errors)
{
    // The position is the last character of the offending token: in begin case x of 1: a end the
    // inner end covers 22 to 24 and is reported at 24. Names are compared without case, and the
    // message quotes the later spelling. A raise without operand is allowed only in a handler, and
    // the try part of a nested try does not count as one even inside an outer handler, hence the
    // error at 26.
    const TextCase cases[] = {
        {u"begin end."_s, u"Invalid token: '.'. @10"_s},
        {u"begin end"_s, u"Invalid token: 'end of file'. @10"_s},
        {u"x := 1;"_s, u"Invalid token: 'identifier'. @1"_s},
        {u"procedure P(a, b); begin end;"_s, u"Invalid token: ','. @14"_s},
        {u"var x: Integer;"_s, u"Invalid token: ':'. @6"_s},
        {u"begin case x of 1: a end; end;"_s, u"Invalid token: 'end'. @24"_s},
        {u"begin case x of 1: a; 2..3: b; end; end;"_s, u"ok"_s},
        {u"begin case x of 1: a; b end; end;"_s, u"Invalid token: 'end'. @27"_s},
        {u"begin raise; end;"_s, u"Re-raising an exception only allowed in exception handler @11"_s},
        {u"begin try raise finally end; end;"_s,
         u"Re-raising an exception only allowed in exception handler @15"_s},
        {u"begin try except try raise; except end; end; end;"_s,
         u"Re-raising an exception only allowed in exception handler @26"_s},
        {u"begin try except on E: X do raise; end; end;"_s, u"ok"_s},
        {u"procedure P; begin end; procedure p; begin end;"_s,
         u"Object or value named 'p' already exists. @35"_s},
        {u"procedure P; begin end; procedure pp; begin end; procedure PP; begin end;"_s,
         u"Object or value named 'PP' already exists. @61"_s},
        {u"var a; var A;"_s, u"Object or value named 'A' already exists. @12"_s},
        {u"var a; procedure A; begin end;"_s, u"Object or value named 'A' already exists. @18"_s},
        {u"uses X, x;"_s, u"Object or value named 'x' already exists. @9"_s},
        {u"function F(result); begin end;"_s, u"Object or value named 'result' already exists. @17"_s},
        {u"procedure P(a; var A); begin end;"_s, u"Object or value named 'A' already exists. @20"_s},
        {u"procedure P(a); var a; begin end;"_s, u"Object or value named 'a' already exists. @21"_s},
        {u"procedure P; const c = 1; var C; begin end;"_s,
         u"Object or value named 'C' already exists. @31"_s},
        {u"begin x := array[1] of Foo; end;"_s, u"Type identifier expected @26"_s},
        {u"begin x := array[1] of 3; end;"_s, u"Invalid token: 'number'. @24"_s},
        {u"procedure P; x; begin end;"_s, u"Invalid token: 'identifier'. @14"_s},
        {u"begin try end; end;"_s, u"Invalid token: 'end'. @13"_s},
        {u"begin try x except on E: X do y end; end;"_s, u"Invalid token: 'end'. @35"_s},
        {u"begin if x then y z; end;"_s, u"Invalid token: 'identifier'. @19"_s},
        {u"begin x := ; end;"_s, u"Invalid token: ';'. @12"_s},
        {u"begin x + 1; end;"_s, u"Invalid token: '+'. @9"_s},
        {u"begin end; x"_s, u"Invalid token: 'identifier'. @12"_s},
        {u"begin f(1,); end;"_s, u"Invalid token: ')'. @11"_s},
        {u"begin a[]; end;"_s, u"Invalid token: ']'. @9"_s},
        {u"begin x := 'abc\n'; end;"_s, u"Unterminated string @15"_s},
    };
    expectTable(cases, [](const QString& AText) { return errorOf([&] { (void)dumpModule(AText); }); });
}

TEST(PasParser, Positions)
{
    // Positions run on over line breaks. The first line has 16 characters and its break is the
    // 17th, so begin starts at 18 and if ends at 25.
    RecordingCallbacks cbs;
    TQZVPasParser parser(cbs);
    //                       1234567890123456789012345678901234567890123456
    parser.Parse(u"procedure Pq(a);\nbegin if a then x := f(a) + 1\nend;\nbegin end;"_s);
    auto* proc = dynamic_cast<TQZVProcedureDecl*>(cbs.Order.at(0));
    ASSERT_TRUE(proc);
    EXPECT_EQ(proc->FSourcePos, 12);    // end of the name
    EXPECT_EQ(proc->FEndSourcePos, 50); // end of `end`
    auto* ifStmt = dynamic_cast<TQZVIfStmt*>(proc->FStmtList.FItems.at(0).get());
    ASSERT_TRUE(ifStmt);
    EXPECT_EQ(ifStmt->FSourcePos, 25); // end of `if`
    auto* assign = dynamic_cast<TQZVAssignmentStmt*>(ifStmt->FThenStmt.get());
    ASSERT_TRUE(assign);
    EXPECT_EQ(assign->FSourcePos, 37); // end of `:=`
    EXPECT_EQ(assign->FRightExpr->FSourcePos, 46); // binary: end of the right operand
    auto* sum = dynamic_cast<TQZVBinaryExpr*>(assign->FRightExpr.get());
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->FLeftExpr->FSourcePos, 42); // the closing bracket of f(a)
    auto* call = dynamic_cast<TQZVDesignatorExpr*>(sum->FLeftExpr.get());
    ASSERT_TRUE(call);
    // The call link has the same position as the whole designator, since the closing bracket ends
    // both.
    EXPECT_EQ(call->FItems.at(0).FSourcePos, 42);
    // The call is an operand of +, so the emitter has to keep its result. For a call standing
    // alone as a statement the result is dropped instead.
    EXPECT_TRUE(call->FItems.at(0).FIsResultUsed);
}


// ---- code generation ------------------------------------------------------------------------

namespace codegen {

// Disassemble passes each operand as a plain pointer together with its kind, and the kind alone
// tells which type is behind it. Each case must therefore cast to the type that was stored, and
// kinds without a text of their own here give an empty string.
QString formatOperand(TQZVOperandKind AKind, const void* AOperand)
{
    switch (AKind) {
    case TQZVOperandKind::Value: {
        const auto* value = static_cast<const Variant*>(AOperand);
        if (value->vt() == VT_BSTR)
            return u'\'' + value->bstr() + u'\'';
        if (value->vt() == VT_I4)
            return QString::number(value->i4());
        if (value->vt() == VT_R8)
            return QString::number(value->r8());
        // Kinds of value not written out above are shown by their variant type number, so an
        // unexpected literal still leaves a visible mark in the comparison.
        return u"vt%1"_s.arg(value->vt());
    }
    case TQZVOperandKind::VarObject:
    case TQZVOperandKind::ConstObject:
        // Done in two steps: a void pointer may only be cast back to the type it was made from,
        // and the change to the base class follows as a normal conversion. Going straight to the
        // base could give a wrong address.
        return static_cast<const TQZVGlobalObject*>(
                   static_cast<const TQZVGlobalValuedObject*>(AOperand))
            ->StrName();
    case TQZVOperandKind::Namespace:
        // The pointer goes back to the abstract namespace first, and only then can the dynamic
        // cast ask whether it is the namespace of an exception branch. Those print as branch and
        // all others as outer.
        return dynamic_cast<const TQZVExcSubBlockNamespace*>(
                   static_cast<const TQZVAbstractNamespace*>(AOperand))
                   ? u"branch"_s
                   : u"outer"_s;
    default:
        return {};
    }
}

// A compiled module, as the machine builds it: every procedure, then the main code.
struct Compiled {
    // Declared ahead of the code and so destroyed after it: the main code refers to objects held
    // by Cbs and was emitted against Globals.
    RecordingCallbacks Cbs;
    EmptyNamespace Globals;
    TQZVByteCode Main;

    // Parses the text, emits the routines in the order they were reported, and then builds the
    // main code from the collected statements. A compile error from either step leaves the
    // constructor as an exception, which callers catch through errorOf.
    explicit Compiled(const QString& ASource)
    {
        TQZVPasParser parser(Cbs);
        parser.Parse(ASource);
        for (TQZVGlobalObject* object : Cbs.Order)
            if (auto* proc = dynamic_cast<TQZVProcObject*>(object))
                proc->EmitByteCode(Globals);
        // The emitter is used in a fixed order: begin, the statements, a closing icRet, end. The
        // statements do not add the return themselves, so it has to be emitted here.
        Main.BeginEmit(u"Global code"_s, &Globals, 0);
        for (const auto& stmt : Cbs.Stmts)
            stmt->Emit(Globals, Main);
        Main.Emit(icRet);
        Main.EndEmit();
    }
    // Looks the name up by its id, so case does not matter. The cast is unchecked and right only
    // for names of procedures; an unknown name gives a text that cannot match a disassembly.
    QString Proc(const QString& AName) const
    {
        auto* proc = static_cast<TQZVProcObject*>(Cbs.Globals.Find(nameId(AName)));
        return proc ? proc->ByteCode().Disassemble(formatOperand) : u"<no such procedure>"_s;
    }
    QString MainCode() const { return Main.Disassemble(formatOperand); }
};

} // namespace codegen

// Nesting beyond the parser's bounds is a compile error, not a stack overflow.
TEST(PasParser, DeepNestingIsAnError)
{
    // The parser gives up at the 501st bracket and does not read the other 4499, so the depth of
    // its recursion is bounded by the limit and not by the text.
    const QString deepParens = QString(5000, u'(') + u'1' + QString(5000, u')');
    EXPECT_EQ(errorOf([&] { (void)dumpExpr(deepParens); }),
              u"Statement or expression nested too deeply @501"_s);
    // Depth inside the operands of a chain counts as ever.
    QString deepInChain = u"1"_s;
    // Each round wraps the text so far: 1 becomes 1 + (1), then 1 + (1 + (1)). The operators form
    // no long chain here, because each bracket opens inside the right operand of the one before,
    // so 900 of them exceed the limit.
    for (int i = 0; i < 900; ++i)
        deepInChain = u"1 + (%1)"_s.arg(deepInChain);
    EXPECT_TRUE(errorOf([&] {
                    (void)dumpExpr(deepInChain);
                }).startsWith(u"Statement or expression nested too deeply @"_s));
    // Just inside the bounds, a chain of else-ifs and nested brackets parse and emit.
    QString elseIfs = u"procedure P; begin "_s;
    // Each else holds the next if, so the statements nest 450 deep, with three brackets inside
    // each. Both uses of %1 receive the same number, since arg replaces all occurrences of a
    // marker.
    for (int i = 0; i < 450; ++i)
        elseIfs += u"if a = %1 then x := (((%1))) else "_s.arg(i);
    elseIfs += u"x := 0 end;"_s;
    EXPECT_EQ(errorOf([&] { codegen::Compiled compiled(elseIfs); }), u"ok"_s);
    EXPECT_EQ(errorOf([&] { (void)dumpExpr(QString(450, u'(') + u'1' + QString(450, u')')); }),
              u"ok"_s);
    QString deepIfs;
    // A thousand statements, each inside the then part of the one before; the limit holds for
    // statements as it does for brackets.
    for (int i = 0; i < 1000; ++i)
        deepIfs += u"if a then "_s;
    deepIfs += u"b"_s;
    EXPECT_TRUE(errorOf([&] { (void)dumpStmt(deepIfs); })
                    .startsWith(u"Statement or expression nested too deeply @"_s));
    // A sign applies to the operand after it, so a row of signs nests without a single bracket and
    // has to meet the limit as well.
    EXPECT_TRUE(errorOf([&] { (void)dumpExpr(QString(3000, u'-') + u'x'); })
                    .startsWith(u"Statement or expression nested too deeply @"_s));
}

// Declared ahead of its definition, because the test of long chains runs its texts through the
// machine too.
QString runScript(const QString& ASource);

// Runs AWork on a thread with a stack far smaller than any pass that recursed along a long
// chain would need.
template <class F> void onSmallStack(F AWork)
{
    // The unique_ptr frees the thread object once the work is done; it may only be destroyed after
    // the thread has finished, which the wait below ensures.
    std::unique_ptr<QThread> thread(QThread::create(AWork));
    // Has to be set before the start, as the size is fixed when the thread is created.
    thread->setStackSize(1024 * 1024);
    thread->start();
    // Blocks until the work has ended. The callers' lambdas write to their local variables by
    // reference, so returning earlier would let them touch variables that are gone.
    thread->wait();
}

// A chain of operators of one level is as long as the text makes it, not nesting: the parser,
// the emitter, the dump and the destructor walk it in a loop. Each row: the statement, built
// from its head and a link repeated, and the value of r afterwards.
TEST(PasParser, ChainsOfOperatorsAreNotNesting)
{
    // Far more links than a 1 MB stack holds frames of any pass that recursed along them.
    constexpr int kLinks = 100000;
    // Tied to the number 19997 in the last row: the loosest of its 20000 conditions is x < 20000 -
    // 19997, that is x < 3, so the loop ends with x = 3.
    constexpr int kFewerLinks = 20000;
    const struct {
        QString head;
        QString link; // %1 is the link's number, from 1
        int count;
        QString tail;
        // In the form that runScript gives: the variant type, a colon and the text, so 3:100000 is
        // an Integer and 11:True a Boolean.
        QString expected;
    } cases[] = {
        {u"r := 0"_s, u" + 1"_s, kLinks, u""_s, u"3:100000"_s},
        {u"r := 0"_s, u" + 2 - 1"_s, kFewerLinks, u""_s, u"3:20000"_s},
        {u"r := 1 = 1"_s, u" = True"_s, kFewerLinks, u""_s, u"11:True"_s},
        // short-circuit operators in each mode: jump when false, value, jump when true
        {u"if (x = 0)"_s, u" or (x = %1)"_s, kFewerLinks, u" then r := 1 else r := 2"_s, u"3:1"_s},
        {u"r := (x > 0)"_s, u" and (x >= %1)"_s, kLinks, u""_s, u"11:True"_s},
        {u"x := 0; while (x < 0)"_s, u" or (x < %1 - 19997)"_s, kFewerLinks,
         u" do x := x + 1; r := x"_s, u"3:3"_s},
    };
    for (const auto& c : cases) {
        // x starts as the number of links, which makes the whole chain count. In the or row x =
        // 20000 matches only the last operand, so all the earlier ones are evaluated first; in the
        // and row x = 100000 satisfies every x >= i, so none of them cuts the chain short.
        QString text = u"var r, x = %1; begin "_s.arg(c.count) + c.head;
        // Counts from 1 to the count inclusive, so that the last link carries the number the rows
        // rely on. The link is copied for each round because replace changes the string it is
        // called on.
        for (int i = 1; i <= c.count; ++i)
            text += QString(c.link).replace(u"%1"_s, QString::number(i));
        text += c.tail + u" end;"_s;
        SCOPED_TRACE((c.head + c.link).toStdString());
        QString result;
        onSmallStack([&] { result = runScript(text); });
        EXPECT_EQ(result, c.expected);
    }
    // The dump, of operators of two levels mixed.
    QString mixed = u"a"_s;
    // The + and or stand on one level and b * c on a tighter one, so each link adds two steps to
    // the chain with a short product inside.
    for (int i = 0; i < kLinks; ++i)
        mixed += u" + b * c or d"_s;
    QString dump;
    onSmallStack([&] { dump = dumpExpr(mixed); });
    // Grouping from the left puts all opening brackets at the front, two for each link. Only the
    // two ends are compared, which is enough to show the shape and keeps a failure readable.
    EXPECT_TRUE(dump.startsWith(QString(kLinks * 2, u'(') + u"a + (b * c)) or d)"_s));
    EXPECT_TRUE(dump.endsWith(u" + (b * c)) or d)"_s));
}

// Each row: a module, the unit to disassemble ("" for the main code), the expected code.
TEST(PasCodeGen, Disassembly)
{
    // Local slots are numbered with the variables first and the constants after them, then the
    // cells that statements need: in the row with const k and var v, v is L0 and k is L1. A for
    // loop takes two more cells, one for the final value and one for the reference, and a try with
    // handlers takes two ahead of the exception variable, which is why E is L2 in a routine
    // without locals.
    const struct {
        QString text;
        QString unit;
        // An arrow names the index of the instruction to go on with. In (a or b) and not (c or d)
        // or x, a true a skips b and goes to 4 to test c; a false b goes to 8, the test of x, as
        // does a true c or d. Only when x fails too does the code go to 21, past the assignment.
        // Used as a value, the same operators keep the deciding operand on the stack and pop it
        // only when the next one is evaluated.
        QString code;
    } cases[] = {
        // Worked examples: const parameters are read directly.
        {u"function F(const a; const b); begin Result := a + b end;"_s, u"F"_s,
         u"   0* icPushArg            arg0 const\n"
         "   1  icPushArg            arg1 const\n"
         "   2  icPlus\n"
         "   3  icAssignResult\n"
         "   4* icRet\n"_s},
        {u"procedure P; var x; begin ShowMessage(IntToStr(x)) end;"_s, u"P"_s,
         u"   0* icPush               1\n"
         "   1  icPush               1\n"
         "   2  icPushLocalVarRef    L0\n"
         "   3  icGlobCallRef        'IntToStr' bkRound args=1 res@1 used\n"
         "   4  icGlobCall           'ShowMessage' bkRound args=1 res@1\n"
         "   5  icPop\n"
         "   6* icRet\n"_s},
        // A value parameter becomes the routine's own copy on entry; var parameters do not.
        {u"function F(a; var b); begin Result := a + b end;"_s, u"F"_s,
         u"   0  icPushArgRef         arg0 simple\n"
         "   1  icPop\n"
         "   2* icPushArg            arg0 simple\n"
         "   3  icPushArg            arg1 byref\n"
         "   4  icPlus\n"
         "   5  icAssignResult\n"
         "   6* icRet\n"_s},
        // Chains of and/or mixed, in a condition and as a value, with positions per operand.
        {u"procedure P; var a, b, c, d, x; begin if (a or b) and not (c or d) or x then "
         "x := (a and b or c) and d end;"_s,
         u"P"_s,
         u"   0* icPushLocalVar       L0\n"
         "   1  icPopJmpIfTrue       -> 4\n"
         "   2  icPushLocalVar       L1\n"
         "   3  icPopJmpIfFalse      -> 8\n"
         "   4  icPushLocalVar       L2\n"
         "   5  icPopJmpIfTrue       -> 8\n"
         "   6  icPushLocalVar       L3\n"
         "   7  icPopJmpIfFalse      -> 10\n"
         "   8  icPushLocalVar       L4\n"
         "   9  icPopJmpIfFalse      -> 21\n"
         "  10* icPushLocalVar       L0\n"
         "  11  icJmpIfFalse         -> 14\n"
         "  12  icPop\n"
         "  13  icPushLocalVar       L1\n"
         "  14  icJmpIfTrue          -> 17\n"
         "  15  icPop\n"
         "  16  icPushLocalVar       L2\n"
         "  17  icJmpIfFalse         -> 20\n"
         "  18  icPop\n"
         "  19  icPushLocalVar       L3\n"
         "  20  icAssignLocalVar     L4\n"
         "  21* icRet\n"_s},
        // or in a condition jumps on; and as a value keeps the left operand when it is false.
        {u"procedure P; begin if a or b then x := 0 else y := 'q'; x := a and b end;"_s, u"P"_s,
         u"   0* icPush               1\n"
         "   1  icGlobCall           'a' bkNon args=0 res@0 used\n"
         "   2  icPopJmpIfTrue       -> 6\n"
         "   3  icPush               1\n"
         "   4  icGlobCall           'b' bkNon args=0 res@0 used\n"
         "   5  icPopJmpIfFalse      -> 9\n"
         "   6* icPush0\n"
         "   7  icAssignGlobCall     'x' bkNon args=0 res@1 used\n"
         "   8  icJump               -> 11\n"
         "   9* icPushLiteral        'q'\n"
         "  10  icAssignGlobCall     'y' bkNon args=0 res@1 used\n"
         "  11* icPush               1\n"
         "  12  icGlobCall           'a' bkNon args=0 res@0 used\n"
         "  13  icJmpIfFalse         -> 17\n"
         "  14  icPop\n"
         "  15  icPush               1\n"
         "  16  icGlobCall           'b' bkNon args=0 res@0 used\n"
         "  17  icAssignGlobCall     'x' bkNon args=0 res@1 used\n"
         "  18* icRet\n"_s},
        // not in a condition inverts the jump; = jumps directly when the jump is on true.
        {u"procedure P; begin while not (a = b) do x; repeat until a = b end;"_s, u"P"_s,
         u"   0* icJump               -> 4\n"
         "   1* icPush               1\n"
         "   2  icGlobCall           'x' bkNon args=0 res@0 break-> 10 continue-> 4\n"
         "   3  icPop\n"
         "   4* icPush               1\n"
         "   5  icGlobCall           'a' bkNon args=0 res@0 used\n"
         "   6  icPush               1\n"
         "   7  icGlobCall           'b' bkNon args=0 res@0 used\n"
         "   8  icEqual\n"
         "   9  icPopJmpIfFalse      -> 1\n"
         "  10* icPush               1\n"
         "  11  icGlobCall           'a' bkNon args=0 res@0 used\n"
         "  12  icPush               1\n"
         "  13  icGlobCall           'b' bkNon args=0 res@0 used\n"
         "  14  icEqual\n"
         "  15  icPopJmpIfFalse      -> 10\n"
         "  16* icRet\n"_s},
        // A local control variable is used directly; anything else through a reference.
        {u"procedure P; var i; begin for i := 1 to 3 do Break; for G := 5 downto 1 do Continue end;"_s,
         u"P"_s,
         u"   0* icPushLiteral        1\n"
         "   1  icForInitLocal       -> 5 to=L1 ref=L2 var=L0\n"
         "   2  icPushLiteral        3\n"
         "   3  icAssignLocalVar     L1\n"
         "   4  icJump               -> 9\n"
         "   5* icPush               1\n"
         "   6  icGlobCall           'Break' bkNon args=0 res@0 break-> 10 continue-> 8\n"
         "   7  icPop\n"
         "   8  icForInc             -> 5 to=L1 ref=L2 var=L0\n"
         "   9* icForJmpIfLE         -> 5 to=L1 ref=L2 var=L0\n"
         "  10* icPush               1\n"
         "  11  icGlobCallRef        'G' bkNon args=0 res@0 used\n"
         "  12  icPushLiteral        5\n"
         "  13  icForInitLValue      -> 17 to=L3 ref=L4\n"
         "  14  icPushLiteral        1\n"
         "  15  icAssignLocalVar     L3\n"
         "  16  icJump               -> 21\n"
         "  17* icPush               1\n"
         "  18  icGlobCall           'Continue' bkNon args=0 res@0 break-> 22 continue-> 20\n"
         "  19  icPop\n"
         "  20  icForDec             -> 17 to=L3 ref=L4\n"
         "  21* icForJmpIfGE         -> 17 to=L3 ref=L4\n"
         "  22* icRet\n"_s},
        {u"procedure P; begin case x of 1, 2: a; 3..5: b; else c end end;"_s, u"P"_s,
         u"   0* icPush               1\n"
         "   1  icGlobCall           'x' bkNon args=0 res@0 used\n"
         "   2  icPushLiteral        1\n"
         "   3  icCaseJmpIfEqual     -> 11\n"
         "   4  icPushLiteral        2\n"
         "   5  icCaseJmpIfEqual     -> 11\n"
         "   6  icPushLiteral        3\n"
         "   7  icPushLiteral        5\n"
         "   8  icCaseJmpIfInRange   -> 15\n"
         "   9  icPop\n"
         "  10  icJump               -> 19\n"
         "  11* icPush               1\n"
         "  12  icGlobCall           'a' bkNon args=0 res@0\n"
         "  13  icPop\n"
         "  14  icJump               -> 22\n"
         "  15* icPush               1\n"
         "  16  icGlobCall           'b' bkNon args=0 res@0\n"
         "  17  icPop\n"
         "  18  icJump               -> 22\n"
         "  19* icPush               1\n"
         "  20  icGlobCall           'c' bkNon args=0 res@0\n"
         "  21  icPop\n"
         "  22* icRet\n"_s},
        // Exit from a handler finishes the handled exception first; no match re-raises.
        {u"procedure P; begin try a except on E: Exception do Exit; on EAbort do b; end end;"_s,
         u"P"_s,
         u"   0* icPush               1  {try0}\n"
         "   1  icGlobCall           'a' bkNon args=0 res@0  {try0}\n"
         "   2  icPop  {try0}\n"
         "   3  icJump               -> 30\n"
         "   4  icSetNamespace       outer\n"
         "   5  icPush               1\n"
         "   6  icGlobCall           'Exception' bkNon args=0 res@0 used exit-> 27\n"
         "   7  icExceptJmpIfIs      try0 -> 12\n"
         "   8  icPush               1\n"
         "   9  icGlobCall           'EAbort' bkNon args=0 res@0 used exit-> 27\n"
         "  10  icExceptJmpIfIs      try0 -> 21\n"
         "  11  icJump               -> 26\n"
         "  12  icSetNamespace       branch\n"
         "  13  icExceptToVar        L0\n"
         "  14  icAssignLocalVar     L2\n"
         "  15* icPush               1\n"
         "  16  icGlobCall           'Exit' bkNon args=0 res@0 exit-> 27\n"
         "  17  icPop\n"
         "  18  icSetNamespace       outer\n"
         "  19  icExceptDone\n"
         "  20  icJump               -> 30\n"
         "  21* icPush               1\n"
         "  22  icGlobCall           'b' bkNon args=0 res@0 exit-> 27\n"
         "  23  icPop\n"
         "  24  icExceptDone\n"
         "  25  icJump               -> 30\n"
         "  26  isReraise            L0\n"
         "  27  icSetNamespace       outer\n"
         "  28  icExceptDone\n"
         "  29  icRet\n"
         "  30* icRet\n"_s},
        // Break out of a finally-protected part runs the finally code, then leaves the loop;
        // Break, Continue and Exit inside the finally code are errors.
        {u"procedure P; begin while c do try Break finally d end end;"_s, u"P"_s,
         u"   0* icJump               -> 20\n"
         "   1* icPush               1  {try0}\n"
         "   2  icGlobCall           'Break' bkNon args=0 res@0 exit-> 14 break-> 10 continue-> 12  {try0}\n"
         "   3  icPop  {try0}\n"
         "   4  icCallFinally        try0\n"
         "   5  icJump               -> 20\n"
         "   6* icPush               1\n"
         "   7  icGlobCall           'd' bkNon args=0 res@0 exit-> 16 break-> 16 continue-> 16\n"
         "   8  icPop\n"
         "   9  icFinallyRet         try0\n"
         "  10  icCallFinally        try0\n"
         "  11  icJump               -> 23\n"
         "  12  icCallFinally        try0\n"
         "  13  icJump               -> 20\n"
         "  14  icCallFinally        try0\n"
         "  15  icRet\n"
         "  16  icRaiseEBCFromFinally\n"
         "  17  icSetNamespace       outer\n"
         "  18  icCallFinally        try0\n"
         "  19  isReraise            L1\n"
         "  20* icPush               1\n"
         "  21  icGlobCall           'c' bkNon args=0 res@0 used\n"
         "  22  icPopJmpIfTrue       -> 1\n"
         "  23* icRet\n"_s},
        {u"procedure P; begin try x := 1 finally end end;"_s, u"P"_s,
         u"   0* icPushLiteral        1\n"
         "   1  icAssignGlobCall     'x' bkNon args=0 res@1 used\n"
         "   2* icRet\n"_s},
        // Local constants are computed on entry, before the variables' initializers, and read
        // as values; set, array and event constructors.
        {u"procedure P; const k = 2 * 3; var v = k; begin v := [1, k..4]; "
         "w := array[2, 1..3] of Integer; e := @P; k.x := 1 end;"_s,
         u"P"_s,
         u"   0  icPushLiteral        2\n"
         "   1  icPushLiteral        3\n"
         "   2  icMultiply\n"
         "   3  icAssignLocalVar     L1\n"
         "   4  icPushLocalVar       L1\n"
         "   5  icAssignLocalVar     L0\n"
         "   6* icPush0\n"
         "   7  icPushLiteral        1\n"
         "   8  icAddValToSet\n"
         "   9  icPushLocalVar       L1\n"
         "  10  icPushLiteral        4\n"
         "  11  icAddRangeToSet\n"
         "  12  icAssignLocalVar     L0\n"
         "  13* icPush0\n"
         "  14  icPushLiteral        2\n"
         "  15  icPushLiteral        1\n"
         "  16  icPushLiteral        3\n"
         "  17  icArrayCreate        dims=2 vt=3\n"
         "  18  icAssignGlobCall     'w' bkNon args=0 res@1 used\n"
         "  19* icEventHandlerMake   'P'\n"
         "  20  icAssignGlobCall     'e' bkNon args=0 res@1 used\n"
         "  21* icPushLocalVar       L1\n"
         "  22  icPushLiteral        1\n"
         "  23  icAssignMemberCall   'x' bkNon args=0 res@2 used\n"
         "  24* icRet\n"_s},
        // Global initializers run first, in source order, then the main block.
        {u"var g = 1; const c = 'x'; begin if g in [1] then raise Exception.Create(c) end;"_s,
         u""_s,
         u"   0* icPushLiteral        1\n"
         "   1  icAssignGlobalVar    g\n"
         "   2* icPushLiteral        'x'\n"
         "   3  icAssignGlobalConst  c\n"
         "   4* icPush               1\n"
         "   5  icGlobCall           'g' bkNon args=0 res@0 used\n"
         "   6  icPush0\n"
         "   7  icPushLiteral        1\n"
         "   8  icAddValToSet\n"
         "   9  icIn\n"
         "  10  icPopJmpIfFalse      -> 17\n"
         "  11* icPush               2\n"
         "  12  icGlobCall           'Exception' bkNon args=0 res@0 used\n"
         "  13  icPush               1\n"
         "  14  icGlobCallRef        'c' bkNon args=0 res@0 used\n"
         "  15  icMemberCall         'Create' bkRound args=1 res@2 used\n"
         "  16  icRaise\n"
         "  17  icRet\n"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Compiling happens inside errorOf, so a row whose text does not compile shows the message
        // and position, and the remaining rows still run.
        EXPECT_EQ(errorOf([&] {
                      codegen::Compiled compiled(c.text);
                      // An empty unit stands for the main code; otherwise the named routine is
                      // disassembled.
                      EXPECT_EQ(c.unit.isEmpty() ? compiled.MainCode() : compiled.Proc(c.unit),
                                c.code);
                  }),
                  u"ok"_s);
    }
}

TEST(PasCodeGen, StackSizeCountsLocalsAndTemporaries)
{
    // The finally part is empty, so the try needs no code and no cells of its own, and only the
    // loop adds locals. The nested calls make the deepest point of the stack.
    codegen::Compiled c(u"procedure P; var i; begin for i := 1 to 2 do try f(g(h(1))) finally end end;"_s);
    const auto* proc = static_cast<TQZVProcObject*>(c.Cbs.Globals.Find(nameId(u"P")));
    ASSERT_TRUE(proc);
    // Locals: i, the loop's final value and reference cells. Depth: three result cells + 1.
    EXPECT_EQ(proc->ByteCode().LocalVarCount(), 3);
    // While the 1 is on the stack, the result cells of f, g and h lie below it: 3 + 1 = 4. The
    // three local cells are added to that, giving 7.
    EXPECT_EQ(proc->ByteCode().StackSize(), 3 + 4);
}

TEST(PasCodeGen, Errors)
{
    // 128 statements with handlers are just what one routine may hold. The head has 19 characters
    // and each statement 18, so the filler ends at 19 + 128 * 18 = 2323.
    QString tries = u"procedure P; begin "_s;
    for (int i = 0; i < 128; ++i)
        tries += u"try a except end; "_s;
    const struct {
        QString text;
        // In the first row k is a constant known while compiling, so the assignment is refused at
        // k, position 33. In the second row the exception variable k hides the constant inside its
        // handler and may be assigned. The last row is one try too many; its 19 characters after
        // 2323 put the error at 2342, the end of its closing end.
        QString error;
    } cases[] = {
        {u"procedure P; const k = 1; begin k := 2 end;"_s, u"Invalid assignment @33"_s},
        {u"procedure P; const k = 1; begin try except on k: E do k := 2; end end;"_s, u"ok"_s},
        {tries + u"end;"_s, u"ok"_s},
        {tries + u"try a finally b end end;"_s, u"Too many try statements in one routine @2342"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.left(80).toStdString());
        // Builds and drops the compiled module just for the error it may raise; the traced text is
        // cut because two rows are over 2300 characters long.
        EXPECT_EQ(errorOf([&] { codegen::Compiled compiled(c.text); }), c.error);
    }
}

// A prepared expression leaves its value, whatever its root; `and` keeps its own jumps.
TEST(PasCodeGen, PreparedExpressionLeavesItsValue)
{
    RecordingCallbacks cbs;
    TQZVPasParser parser(cbs);
    EmptyNamespace globals;
    std::unique_ptr<IQZVEmitable> expr = parser.ParseExpr(u"(x > 0) and (y > 0)"_s);
    TQZVByteCode code;
    code.BeginEmit(u"Prepared"_s, &globals, 0);
    // Emitted on its own, without a statement around it that would use up the value. The jump at 4
    // keeps a false left operand as the result, and the icPop at 5 removes a true one before the
    // right side is evaluated.
    expr->Emit(globals, code);
    // The expression adds no return, so the caller closes the code, as Compiled does for a main
    // block.
    code.Emit(icRet);
    code.EndEmit();
    EXPECT_EQ(code.Disassemble(codegen::formatOperand),
              u"   0  icPush               1\n"
              "   1  icGlobCall           'x' bkNon args=0 res@0 used\n"
              "   2  icPush0\n"
              "   3  icGreater\n"
              "   4  icJmpIfFalse         -> 10\n"
              "   5  icPop\n"
              "   6  icPush               1\n"
              "   7  icGlobCall           'y' bkNon args=0 res@0 used\n"
              "   8  icPush0\n"
              "   9  icGreater\n"
              "  10  icRet\n"_s);
    // Either comparison needs its left value and the 0 at once. The first result is popped before
    // the second comparison starts, so the need stays at 2 and does not add up to 3.
    EXPECT_EQ(code.StackSize(), 2);
}

// The debugger sees parameters, constants, variables, then the result, then the globals; an
// exception variable after everything around it.
TEST(PasCodeGen, NamespacesOfProceduresAndHandlers)
{
    // One parameter by value and one by reference, a variable, a constant and a handler with a
    // variable: one of each kind of name that the debugger has to list.
    codegen::Compiled c(u"function F(a; var b); var v; const k = 1; "
                        "begin try except on E: X do v := E; end end;"_s);
    auto* proc = dynamic_cast<TQZVProcedureDecl*>(c.Cbs.Globals.Find(nameId(u"F")));
    ASSERT_TRUE(proc && proc->FLocalNamespace);
    QStringList seen;
    // Notes each name with the number of its kind, so one string checks order and classification
    // together. Both namespaces share the list, which is cleared between them.
    auto record = [&](const QString& AName, const TQZVNameSearchRes& ARes) {
        seen << u"%1:%2"_s.arg(AName).arg(int(ARes.ObjKind));
    };
    proc->FLocalNamespace->EnumDebugVars(false, record);
    EXPECT_EQ(seen.join(u' '), u"a:9 b:9 k:7 v:7 Result:10"_s);
    // The constant is listed before the variable but has the later slot: v is 0 and k is 1.
    EXPECT_EQ(proc->FLocalNamespace->CompileTimeFind(nameId(u"k")).LocalVarIndex, 1);
    // Asked for as B though declared as b: both spellings share one name id. The var in the
    // declaration shows as passing by reference.
    EXPECT_EQ(proc->FLocalNamespace->CompileTimeFind(nameId(u"B")).ParamInfo.Kind, pkByRef);
    EXPECT_FALSE(proc->FLocalNamespace->CompileTimeFind(nameId(u"Nobody")).Found());

    // The handler belongs to the first statement of the body. The asserts here and below stop the
    // test before a null pointer is used.
    auto* tryStmt = dynamic_cast<TQZVTryStmt*>(proc->FStmtList.FItems.at(0).get());
    ASSERT_TRUE(tryStmt && tryStmt->FExceptionBlock);
    TQZVExcSubBlockNamespace* branch = tryStmt->FExceptionBlock->FBlocks.at(0)->FNamespace.get();
    ASSERT_TRUE(branch);
    seen.clear();
    // The branch lists what surrounds it first and then adds its own E at the end.
    branch->EnumDebugVars(true, record);
    EXPECT_EQ(seen.join(u' '), u"a:9 b:9 k:7 v:7 Result:10 E:7"_s);
    EXPECT_EQ(branch->CompileTimeFind(nameId(u"e")).LocalVarIndex, 4); // after v, k and the slots
    // The branch has no v of its own, so the lookup goes on to the routine around it and finds
    // slot 0.
    EXPECT_EQ(branch->CompileTimeFind(nameId(u"v")).LocalVarIndex, 0);
}

TEST(PasLanguage, TextsAndIntrinsics)
{
    ComPtr<IQZVLanguage> language = makeCom<TQZVPasLanguage>();
    EXPECT_EQ(language->EmptyValueText(), u"Unassigned"_s);
    EXPECT_EQ(language->NilValueText(), u"nil"_s);
    EXPECT_EQ(language->NullValueText(), u"Null"_s);
    EXPECT_EQ(language->QuoteString(u"It's"_s), u"'It''s'"_s);
    QStringList names;
    // Each item arrives in a unique_ptr and is destroyed when the lambda returns, so its name is
    // copied into the list and no pointer is kept.
    language->EnumIntrinsics([&](std::unique_ptr<TQZVGlobalObject> AItem) {
        names << u"%1:%2"_s.arg(AItem->StrName()).arg(int(AItem->GlobalObjType()));
        EXPECT_EQ(AItem->Name(), nameId(AItem->StrName()));
    });
    // The pseudo-procedures come first; the run-time library's routines follow them.
    ASSERT_GE(names.size(), 3);
    // Only the first three are fixed, so routines added behind them do not disturb the test; the
    // size was asserted before so that the failure message is clear.
    EXPECT_EQ(names.mid(0, 3).join(u' '), u"Exit:3 Break:4 Continue:5"_s);
    ComPtr<IUnknown> unknown = language.query<IUnknown>(IID_IUnknown);
    EXPECT_TRUE(unknown);
}

// ---- random input -------------------------------------------------------------------------

// Real scripts to mutate: every construct of the dialect appears in one of them.
const char16_t* const kSeedScripts[] = {
    uR"(uses Classes;
var Count = 0, Names; Total;
const Limit = $10; Greeting = 'It''s'#13#10'ok';
function Fib(N);
begin
  if N < 2 then Result := N else Result := Fib(N - 1) + Fib(N - 2);
end;
procedure Swap(var A; var B); var T; begin T := A; A := B; B := T end;
procedure Fill(const Arr; out Sum);
var i, j = 1; const Step = 2 * 3;
begin
  Sum := 0;
  for i := Low(Arr) to High(Arr) do Sum := Sum + Arr[i] * Step;
  for i := 10 downto j do if not (i in [1, 3..5]) then Continue else Break;
end;
begin
  Names := array[1..3, 2] of Variant;
  while (Count < Limit) and not Stop do begin Count := Count + 1; Total := Total + Count end;
  repeat Count := Count - 1 until (Count = 0) or (Count < -1);
  case Count mod 3 of 0: ShowMessage('zero'); 1, 2: ; 3..5: Exit; else Count := 0; end;
  try
    try raise Exception.Create('x') finally Count := 1 end;
  except
    on E: EAbort do ShowMessage(E.Message);
    on Exception do raise;
    else Count := 2;
  end;
  Form.Button1.OnClick := @Fib;
  x := a.b(1, 2).c[3][4] shl 2 xor $FF div 3 / 1.5e3 - nil;
end;)",
    uR"(procedure P(Sender); begin { comment } (* another *) // line
  if Sender is TButton then Sender.Caption := 'x' + #65 else try except end;
end;
function F; begin Result := (1 <= 2) <> (3 >= 4) end;
begin P(F) end;)",
};

// What a random text may do: compile, or fail with a compile error inside the text.
int compileOrReportError(const QString& AText)
{
    try {
        codegen::Compiled compiled(AText);
        // Zero means compiled and one means rejected, so the callers can count the outcomes and
        // the seed check can ask for a clean compile. Nothing is run; the byte code is built and
        // thrown away.
        return 0;
    } catch (const EQZVPasCompiler& e) {
        EXPECT_GE(e.SourcePos(), 0) << AText.toStdString();
        // One past the end is allowed, since an error at the end-of-file token lies there: begin
        // end has 9 characters and is reported at 10. The text is printed with a failure, as it is
        // the only way to see which input it was.
        EXPECT_LE(e.SourcePos(), AText.size() + 1) << AText.toStdString();
        EXPECT_FALSE(e.Message().isEmpty());
        return 1;
    }
}

// Bounded random input: mutated real scripts and soups of tokens. Anything else than a
// compile or a compile error (a crash, a hang, a sanitizer report, another exception) fails.
TEST(PasRandomInput, CompilesOrReportsAnError)
{
    // A fixed seed gives the same inputs on each run, so a failing text can be produced again. The
    // output of mt19937 is laid down by the C++ standard.
    std::mt19937 random(20261215);
    // Gives 0 to AMax - 1. AMax has to be above zero, because the remainder of a division by zero
    // is undefined; this is why positions are drawn from the size plus one, which holds even for
    // an empty text.
    auto pick = [&](int AMax) { return int(random() % unsigned(AMax)); };
    QStringList seeds;
    for (const char16_t* seed : kSeedScripts)
        seeds << QString::fromUtf16(seed);
    // The unchanged seeds have to compile. Otherwise nearly all mutations would fail at the same
    // early place and reach little of the compiler.
    for (const QString& seed : seeds)
        ASSERT_EQ(compileOrReportError(seed), 0) << seed.toStdString();

    QStringList fragments;
    // Collects the keywords from the scanner's own table, so a new keyword joins by itself as long
    // as its token stands no later than ptXor, where the loop ends.
    for (int t = 0; t <= ptXor; ++t)
        if (PasTokenDescription(TQZVPasToken(t)).IsKeyword)
            fragments << QString::fromLatin1(PasTokenDescription(TQZVPasToken(t)).S);
    // Besides operators and ordinary operands there are pieces meant to break the scanner: a lone
    // quote, comment openers without an end, a letter outside ASCII and a NUL.
    fragments << u"/"_s << u"="_s << u">"_s << u">="_s << u"<"_s << u"<="_s << u"-"_s << u"*"_s
              << u"<>"_s << u"+"_s << u":="_s << u"]"_s << u")"_s << u":"_s << u","_s << u"["_s
              << u"("_s << u"."_s << u".."_s << u";"_s << u"@"_s << u"x"_s << u"Result"_s
              << u"E"_s << u"Exit"_s << u"Break"_s << u"1"_s << u"$F"_s << u"2.5"_s << u"'s'"_s
              << u"#10"_s << u"{c}"_s << u"(*c*)"_s << u"//c\n"_s << u"\u00e4"_s << u"'"_s
              << u"{"_s << u"(*"_s << QString(QChar(0));

    int compiled = 0;
    int errors = 0;
    constexpr int kMutations = 3000;
    constexpr int kSoups = 3000;
    for (int n = 0; n < kMutations; ++n) {
        QString text = seeds[pick(int(seeds.size()))];
        // One to four edits keep the text close to a real script, so many mutations get past the
        // scanner and reach the parser and the emitter.
        const int edits = 1 + pick(4);
        for (int e = 0; e < edits; ++e) {
            // May equal the length, meaning the end of the text. That is a valid place to insert
            // or truncate and harmless for remove, but not for replacing a character.
            const int at = pick(int(text.size()) + 1);
            switch (pick(5)) {
            // The run may reach past the end of the text; QString then removes only what is there.
            case 0: // delete a run
                text.remove(at, 1 + pick(8));
                break;
            case 1: // insert a fragment
                text.insert(at, u' ' + fragments[pick(int(fragments.size()))] + u' ');
                break;
            case 2: // replace one character by any code unit
                // There is no character at the end position, so the edit is skipped there. Three
                // times in four the new character is from the ASCII range, and otherwise any
                // 16-bit unit, which includes halves of surrogate pairs.
                if (at < text.size())
                    text[at] = QChar(char16_t(pick(4) ? pick(128) : pick(65536)));
                break;
            case 3: // truncate
                text.truncate(at);
                break;
            case 4: // duplicate a run
                // mid returns a copy, so inserting it into the same text is fine. Its start may be
                // the end of the text, and then nothing is added.
                text.insert(at, text.mid(pick(int(text.size()) + 1), 1 + pick(40)));
                break;
            }
        }
        (compileOrReportError(text) ? errors : compiled)++;
    }
    for (int n = 0; n < kSoups; ++n) {
        // Every other soup is framed as a main block, so the parser gets as far as statements; the
        // bare ones test the module level, where most tokens are refused at once.
        QString text = n % 2 ? u"begin "_s : QString();
        const int length = 1 + pick(60);
        for (int i = 0; i < length; ++i)
            text += fragments[pick(int(fragments.size()))] + u' ';
        if (n % 2)
            text += u"end;"_s;
        (compileOrReportError(text) ? errors : compiled)++;
    }
    // Statements and expressions prepared on their own take the other entry points.
    for (int n = 0; n < 1000; ++n) {
        QString text;
        const int length = 1 + pick(12);
        for (int i = 0; i < length; ++i)
            text += fragments[pick(int(fragments.size()))] + u' ';
        RecordingCallbacks cbs;
        TQZVPasParser parser(cbs);
        EmptyNamespace globals;
        // The same text goes through both entries of one parser: first as a statement, then as an
        // expression. The second call must work even after the first one ended in an error.
        for (int entry = 0; entry < 2; ++entry) {
            try {
                std::unique_ptr<IQZVEmitable> tree =
                    entry ? parser.ParseExpr(text) : parser.ParseStmt(text);
                // A new code object for each attempt, since an emission cut short by an error
                // leaves the previous one without its EndEmit.
                TQZVByteCode code;
                code.BeginEmit(u"Prepared"_s, &globals, 0);
                tree->Emit(globals, code);
                code.Emit(icRet);
                code.EndEmit();
                ++compiled;
            } catch (const EQZVPasCompiler& e) {
                // As for whole modules, the position may be at most one past the end. Other
                // exceptions are not caught and fail the test.
                EXPECT_LE(e.SourcePos(), text.size() + 1);
                ++errors;
            }
        }
    }
    // 3000 mutations, 3000 soups and 1000 texts tried through two entries make 8000 inputs; the
    // seeds themselves are not counted.
    std::cout << "[ random  ] " << compiled + errors << " inputs: " << compiled << " compiled, "
              << errors << " compile errors\n";
    // The mix must exercise both outcomes, or the generator has gone stale.
    EXPECT_GT(compiled, 100);
    EXPECT_GT(errors, 1000);
}

// Random programs from the grammar: each must compile, and its code must pass the emitter's
// stack and label checks (assertions in this build).
class ProgramGenerator {
public:
    explicit ProgramGenerator(unsigned ASeed) : FRandom(ASeed) {}

    // Builds a module in the order the grammar asks for: perhaps a uses clause, the globals, up to
    // two routines, the main block. Nesting is limited by the depth handed to StmtList, which
    // falls by one with each level, so the text is finite.
    QString Program()
    {
        QString text;
        if (Pick(3) == 0)
            text += u"uses Classes;\n"_s;
        text += u"var g1 = 1, g2; const c1 = 'x';\n"_s;
        // Zero to two routines. Each name carries the number of its routine, so no two collide,
        // which would be a compile error.
        const int routines = Pick(3);
        for (int i = 0; i < routines; ++i) {
            text += Pick(2) ? u"function F%1(a; const b; var c; out d);\n"_s.arg(i)
                            : u"procedure P%1(a);\n"_s.arg(i);
            text += u"var v1 = 2, v2; const k1 = 3 * 4;\nbegin\n"_s;
            text += StmtList(3);
            text += u"\nend;\n"_s;
        }
        text += u"begin\n"_s + StmtList(3) + u"\nend;\n"_s;
        return text;
    }

private:
    // Gives 0 to AMax - 1; AMax must be greater than zero.
    int Pick(int AMax) { return int(FRandom() % unsigned(AMax)); }
    QString Name()
    {
        // Not all of these are declared where they are used. That still compiles, because a name
        // unknown to the compiler is looked up when the code runs, and these programs are not run.
        static const char16_t* const names[] = {u"a", u"b", u"c", u"v1", u"k1", u"g1", u"g2",
                                                u"c1", u"Result", u"E", u"Obj", u"Exit"};
        return QString::fromUtf16(names[Pick(int(std::size(names)))]);
    }
    // Anything but the local constant k1, which cannot be assigned.
    QString Target()
    {
        QString name;
        // Draws again until the name is allowed. Eleven of the twelve names pass, so the loop ends
        // soon. Assigning a local constant is an error while compiling, whereas a const parameter
        // such as b is refused only at run time and may stay.
        do
            name = Name();
        while (name == u"k1"_s);
        return name;
    }
    // A name followed by up to two links: a member, a call with arguments, an index or empty
    // brackets. As a target it only has to avoid k1 as its first name; the links may be the same.
    QString Designator(int ADepth, bool AIsTarget = false)
    {
        QString text = AIsTarget ? Target() : Name();
        const int links = Pick(3);
        for (int i = 0; i < links; ++i) {
            switch (Pick(4)) {
            case 0: text += u".Member"_s; break;
            case 1: text += u'(' + Args(ADepth) + u')'; break;
            case 2: text += u'[' + Expr(ADepth - 1) + u']'; break;
            default: text += u"()"_s; break;
            }
        }
        return text;
    }
    // Up to two arguments, and none is valid too. Each is built one level lower, so the recursion
    // through Designator and Expr comes to an end.
    QString Args(int ADepth)
    {
        QStringList args;
        const int count = Pick(3);
        for (int i = 0; i < count; ++i)
            args << Expr(ADepth - 1);
        return args.join(u", "_s);
    }
    QString Expr(int ADepth)
    {
        // The end of the recursion: a name or a digit from 0 to 4. Each nested expression asks for
        // a smaller depth, so this is always reached.
        if (ADepth <= 0)
            return Pick(2) ? Name() : QString::number(Pick(5));
        static const char16_t* const ops[] = {u"+", u"-", u"*", u"/", u"div", u"mod", u"and",
                                              u"or", u"xor", u"shl", u"shr", u"=", u"<>", u"<",
                                              u"<=", u">", u">=", u"in", u"is"};
        switch (Pick(12)) {
        case 0: return QString::number(Pick(1000));
        case 1: return u"'s'#13"_s;
        case 2: return u"1.5"_s;
        case 3: return u"nil"_s;
        // Bracketed as a whole, because not binds tighter than the binary operators and would
        // otherwise take only part of what follows in a larger expression.
        case 4: return u"(not "_s + Expr(ADepth - 1) + u')';
        case 5: return u"-"_s + Expr(ADepth - 1);
        case 6: return u'[' + Expr(ADepth - 1) + u", 2..3]"_s;
        case 7: return u"array[2, 1..3] of Integer"_s;
        // No routine P0 has to exist: the code stores the name for the event handler and does not
        // resolve it while compiling.
        case 8: return u"@P0"_s;
        case 9: return Designator(ADepth);
        default:
            // Two of the twelve picks come here. The brackets make each operation a single
            // operand, so any operator may stand beside any other without changing how the text is
            // grouped.
            return u'(' + Expr(ADepth - 1) + u' ' + QString::fromUtf16(ops[Pick(int(std::size(ops)))])
                   + u' ' + Expr(ADepth - 1) + u')';
        }
    }
    QString StmtList(int ADepth)
    {
        // One to three statements with separators only between them. An empty list does not come
        // from here; the finally case in Stmt adds that one itself.
        QStringList stmts;
        const int count = 1 + Pick(3);
        for (int i = 0; i < count; ++i)
            stmts << Stmt(ADepth);
        return stmts.join(u";\n"_s);
    }
    QString Stmt(int ADepth)
    {
        // The end of the recursion is a plain assignment with a shallow value, which fits wherever
        // a statement is due.
        if (ADepth <= 0)
            return Designator(1, true) + u" := "_s + Expr(1);
        const int d = ADepth - 1;
        switch (Pick(14)) {
        case 0: return u"begin "_s + StmtList(d) + u" end"_s;
        case 1: return u"if "_s + Expr(2) + u" then "_s + Stmt(d) + (Pick(2) ? u" else "_s + Stmt(d) : QString());
        case 2: return u"while "_s + Expr(2) + u" do "_s + Stmt(d);
        case 3: return u"repeat "_s + StmtList(d) + u" until "_s + Expr(2);
        case 4: return u"for "_s + Target() + (Pick(2) ? u" := 1 to "_s : u" := 9 downto "_s) + Expr(1) + u" do "_s + Stmt(d);
        // Each branch ends with its own semicolon, which the grammar demands even before else or
        // end.
        case 5: return u"case "_s + Expr(1) + u" of 1: "_s + Stmt(d) + u"; 2..3, 5: "_s + Stmt(d) + u"; "_s
                       + (Pick(2) ? u"else "_s + StmtList(d) : QString()) + u" end"_s;
        // The raise without operand stands directly in the except part, the only place where it
        // compiles.
        case 6: return u"try "_s + StmtList(d) + u" except "_s + StmtList(d) + u"; raise end"_s;
        case 7: return u"try "_s + StmtList(d) + u" except on E: Obj do "_s + Stmt(d)
                       + u"; on Obj.Member do raise; "_s + (Pick(2) ? u"else "_s + StmtList(d) : QString()) + u" end"_s;
        // One time in four the finally part is empty, which takes the path where the try produces
        // no code of its own. Break or Exit inside the finally part still compiles, as its error
        // is raised when the code runs.
        case 8: return u"try "_s + StmtList(d) + u" finally "_s + (Pick(4) ? StmtList(d) : QString()) + u" end"_s;
        case 9: return u"raise "_s + Expr(1);
        // Break half the time, Continue and Exit a quarter each. They compile outside a loop as
        // well, because they are calls found by name and complain only at run time.
        case 10: return QString::fromUtf16(Pick(2) ? u"Break" : Pick(2) ? u"Continue" : u"Exit");
        case 11: return Designator(2);
        default: return Designator(2, true) + u" := "_s + Expr(3);
        }
    }

    std::mt19937 FRandom;
};

TEST(PasRandomInput, GeneratedProgramsCompile)
{
    // A fixed seed, so each run builds the same 400 programs.
    ProgramGenerator generator(4242);
    constexpr int kPrograms = 400;
    for (int n = 0; n < kPrograms; ++n) {
        const QString text = generator.Program();
        // Here an error is always a failure, unlike with the mutated texts, since the generator is
        // meant to write only valid programs. The text is printed so that the case can be looked
        // at alone.
        EXPECT_EQ(errorOf([&] { codegen::Compiled compiled(text); }), u"ok"_s) << text.toStdString();
    }
    std::cout << "[ random  ] " << kPrograms << " generated programs compiled\n";
}

// ---- scripts through the machine --------------------------------------------------------

// Runs a module's main code and shows the global r ("vt:text", "vt:?" when it has no text), or
// the message of the error that compiling or running raised. Exceptions reach scripts as their
// message; an exception is "of type" T when its message starts with the string T.
QString runScript(const QString& ASource)
{
    TQZVVirtMachine vm(makeCom<TQZVPasLanguage>());
    // Lets scripts write raise 'text': a string becomes an exception with that message. For other
    // values the result is left as it was.
    vm.OnVarToException = [](TQZVVirtMachine&, const Variant& V, std::exception_ptr& R) {
        if (V.vt() == VT_BSTR)
            R = newException<Exception>(V.bstr());
    };
    // What a handler sees as its exception variable. An exception that is not one of the
    // platform's has no message to give and shows as a question mark.
    vm.OnExceptionToVar = [](TQZVVirtMachine&, const std::exception_ptr& E, Variant& R) {
        R = Variant(exceptionObject(E) ? exceptionObject(E)->Message() : u"?"_s);
    };
    vm.OnExceptionIsTest = [](TQZVVirtMachine&, const std::exception_ptr& E, const Variant& T,
                              bool& R) {
        // The object is tested before its message is read, since a foreign exception has none.
        // With the message EAbort: x, the type 'EAbort' matches and 'EFoo' does not.
        R = T.vt() == VT_BSTR && exceptionObject(E)
            && exceptionObject(E)->Message().startsWith(T.bstr());
    };
    try {
        // The hooks are set before this, so they are in place when the script raises or catches
        // something.
        vm.Initialize(ASource);
        vm.Open();
        // Read while the machine is still open, and kept in a local so that the text can be made
        // after closing.
        const Variant r = vm.ReadVar(u"r"_s);
        vm.Close();
        if (r.isEmpty())
            return u"Empty"_s;
        // Converting may itself fail, and this text then stays. The inner catch keeps that failure
        // from being shown as an error of the script.
        QString text = u"?"_s; // for values without text (errors, objects)
        try {
            text = varToStr(r);
        } catch (const Exception&) {
        }
        return u"%1:%2"_s.arg(r.vt()).arg(text);
    } catch (const Exception& e) {
        // Only the message, without a position, whether compiling or running failed. Tests that
        // need the place use OnFormatException instead.
        return e.Message();
    }
}

TEST(PasScripts, RunThroughTheMachine)
{
    // Some results worked out: 7 div 2 * 3 + 7 mod 4 - -1 is 9 + 3 + 1 = 13; 1 shl 4 or 1 xor 3 is
    // 16, kept by or, then xor 3 = 19. After a loop from 1 to 3 the counter is 4, so r = 6 gives 6
    // * 10 + 4 = 64, while a loop that does not run leaves it at its start value. Continue in
    // repeat goes on to the until test, giving 1 + 3 + 5 = 9. The local constant is computed anew
    // per call: 84 + 85 = 169.
    const TextCase cases[] = {
        // operators and precedence
        {u"var r; begin r := 7 div 2 * 3 + 7 mod 4 - -1 end;"_s, u"3:13"_s},
        {u"var r; begin r := 'a' + 'b' + #67 end;"_s, u"8:abC"_s},
        {u"var r; begin r := (1 < 2) = (3 <> 3) end;"_s, u"11:False"_s},
        // `or` on integers gives its left operand when that is not zero
        {u"var r; begin r := 1 shl 4 or 1 xor 3 end;"_s, u"3:19"_s},
        {u"var r; begin r := 7 / 2 end;"_s, u"5:3.5"_s},
        // or/and give an operand and never evaluate the right one needlessly
        {u"var r; begin r := 0 or 5 end;"_s, u"3:5"_s},
        {u"var r; begin r := 3 or 5 end;"_s, u"3:3"_s},
        {u"var r = 0; function Side; begin r := r + 1; Result := 1 = 1 end; "
         "begin if (1 = 1) or Side then r := r + 10; if (1 = 2) and Side then r := r + 100 end;"_s,
         u"3:10"_s},
        // loops
        {u"var r, i; begin for i := 5 to 1 do r := 1; r := i end;"_s, u"3:5"_s},
        {u"var r = 0, i; begin for i := 1 to 3 do r := r + i; r := r * 10 + i end;"_s, u"3:64"_s},
        {u"var r = 0; procedure P; var i; begin for i := 3 downto 1 do r := r * 10 + i end; "
         "begin P end;"_s,
         u"3:321"_s},
        {u"var r = 0, G; begin for G := 1 to 3 do r := r + G; r := r * 10 + G end;"_s, u"3:64"_s},
        {u"const G = 1; var r; begin for G := 1 to 3 do r := G end;"_s,
         u"For loop control variable must be simple local variable"_s},
        {u"var r = 0; begin while r < 100 do begin r := r + 1; if r = 7 then Break end end;"_s,
         u"3:7"_s},
        {u"var r = 0, i = 0; begin repeat i := i + 1; if i mod 2 = 0 then Continue; r := r + i "
         "until i >= 5 end;"_s,
         u"3:9"_s},
        {u"var r = 0; begin while r <> 3 do r := r + 1; while r = 3 do r := 4 end;"_s, u"3:4"_s},
        {u"var r = 0; begin while not (r >= 3) do r := r + 1 end;"_s, u"3:3"_s},
        {u"var r; begin Break end;"_s, u"BREAK or CONTINUE outside of loop"_s},
        // case: the first matching label wins
        {u"var r; begin case 3 of 1: r := 'one'; 2..5: r := 'range'; 3: r := 'three'; end end;"_s,
         u"8:range"_s},
        {u"var r; begin case 9 of 1: r := 1; else r := 'else'; end end;"_s, u"8:else"_s},
        // procedures, parameters, results, recursion
        {u"var r; function Fib(n); begin if n < 2 then Result := n "
         "else Result := Fib(n - 1) + Fib(n - 2) end; begin r := Fib(15) end;"_s,
         u"3:610"_s},
        {u"var r, x = 1, y = 2; procedure Swap(var a; var b); var t; begin t := a; a := b; b := t "
         "end; begin Swap(x, y); r := x * 10 + y end;"_s,
         u"3:21"_s},
        {u"var r = 0; procedure P(out a); begin a := 5 end; begin P(r) end;"_s, u"3:5"_s},
        {u"var r = 1; procedure P(a); begin a := 9 end; begin P(r) end;"_s, u"3:1"_s},
        // a const parameter is read like any other but cannot be assigned, whatever it was
        // passed, and the caller's variable stays untouched
        {u"var r, g = 4; function F(const a); begin Result := a * 2 end; begin r := F(g) end;"_s,
         u"3:8"_s},
        {u"var r = 1; procedure P(const a); begin a := 9 end; begin P(r) end;"_s,
         u"Invalid assignment"_s},
        {u"var r; procedure P(const a); begin a := 9 end; begin P(1) end;"_s,
         u"Invalid assignment"_s},
        {u"var r = 1; procedure P(const a); begin a := 9 end; begin try P(r) except end end;"_s,
         u"3:1"_s},
        {u"var r; procedure P(const a); begin a[1] := 9 end; "
         "begin r := array[2]; r[1] := 1; P(r) end;"_s,
         u"Invalid assignment"_s},
        // a value parameter is the routine's own copy from the start
        {u"var r, g = 1; procedure P(a); begin g := 5; r := a end; begin P(g) end;"_s, u"3:1"_s},
        // local constants have their values, on every call
        {u"var r; function F(n); const k = 6 * 7; Twice = k * 2 + n; begin Result := Twice end; "
         "begin r := F(0) + F(1) end;"_s,
         u"3:169"_s},
        {u"var r; function F; var v = 3; begin Exit; Result := v end; begin r := F end;"_s,
         u"Empty"_s},
        {u"var r; function F; var v = 3; begin Result := v; Exit; Result := 0 end; begin r := F end;"_s,
         u"3:3"_s},
        // arrays and sets
        {u"var r, a; begin a := array[2]; a[1] := 5; a[2] := a[1] * 2; r := a[2] end;"_s, u"3:10"_s},
        {u"var r, s; begin s := [1, 3..5]; r := (4 in s) and not (2 in s) end;"_s, u"11:True"_s},
        // exceptions
        {u"var r; begin try raise 'boom' except r := 'caught' end end;"_s, u"8:caught"_s},
        {u"var r; begin try raise 'EAbort: x' except on E: 'EFoo' do r := 1; "
         "on E: 'EAbort' do r := E; end end;"_s,
         u"8:EAbort: x"_s},
        {u"var r; begin try raise 'x' except on 'y' do r := 1; else r := 'else'; end end;"_s,
         u"8:else"_s},
        {u"var r; begin try raise 'x' except on 'y' do r := 1; end end;"_s, u"x"_s},
        {u"var r = ''; begin try try raise 'inner' finally r := r + 'f' end except on E: 'inner' "
         "do r := r + E; end end;"_s,
         u"8:finner"_s},
        {u"var r = ''; begin try try raise 'a' except r := 'h'; raise end except on E: 'a' do "
         "r := r + E; end end;"_s,
         u"8:ha"_s},
        {u"var r = 0, i; begin for i := 1 to 5 do try if i = 3 then Break finally r := r + 1 end "
         "end;"_s,
         u"3:3"_s},
        {u"var r = 0; procedure P; begin try Exit finally r := 7 end; r := 8 end; begin P end;"_s,
         u"3:7"_s},
        {u"var r = 0; procedure P; begin try raise 'x' except Exit end; r := 8 end; "
         "begin P; r := r + 1 end;"_s,
         u"3:1"_s},
        {u"var r; begin while 1 = 1 do try finally Break end end;"_s,
         u"Cannot BREAK, CONTINUE or EXIT out of a FINALLY clause"_s},
        // names resolved when the code runs
        {u"var r; begin r := Nobody end;"_s, u"Undeclared identifier: 'Nobody'"_s},
        {u"var r; begin r := 1; end."_s, u"Invalid token: '.'."_s},
    };
    // runScript catches the errors itself and returns their message, so rows with an expected
    // error and rows with a value are compared in the same way.
    expectTable(cases, runScript);
}

// A loop without a step counts with an Integer or an Int64: the bounds are converted as the
// loop starts, a real rounded; a loop always ends. Add raises after 10 values, so a
// loop that would not end fails its row instead of hanging. h is the Int64 maximum.
TEST(PasScripts, ForLoopsCountWithIntegers)
{
    // The product is 2 to the power 62. Taking h - 1 + h, and not 2 * h - 1, reaches the Int64
    // maximum without passing it on the way. The text stops inside the main block, so each row
    // only adds its loop.
    const QString head =
        u"var r = '', i, n = 0, h, G; procedure Add(v); "
        "begin r := r + VarToStr(v) + ' '; n := n + 1; if n > 10 then raise 'runaway' "
        "end; "
        "begin h := 65536 * 65536 * 1073741824; h := h - 1 + h; "_s;
    // Bounds are rounded first: 0.5 to 2.5 runs from 0 to 2, and 3.5 becomes 4. The Add after a
    // loop shows the counter it leaves: normally one step past the end, such as 3, but at the
    // limit of Int64 the final value again, since no further step exists. In the last row the body
    // sets 1.5, which rounds to 2 and steps to 3; then 3.5 gives 4 and 5; then 5.5 gives 6 and 7,
    // which ends the loop.
    const TextCase cases[] = {
        {u"for i := 1e20 to 1e20 do Add(i)"_s, u"Overflow while converting variant"_s},
        {u"for i := 1 to 1e19 do Add(i)"_s, u"Overflow while converting variant"_s},
        {u"for i := 'x' to 2 do Add(i)"_s, u"Invalid variant type conversion"_s},
        // rounding half to even, as every conversion to an integer
        {u"for i := 0.5 to 2.5 do Add(i); Add(i)"_s, u"8:0 1 2 3 "_s},
        {u"for i := 3.5 downto '1' do Add(i); Add(i)"_s, u"8:4 3 2 1 0 "_s},
        {u"for G := 1.5 to 3 do Add(G)"_s, u"8:2 3 "_s},
        // past the Integer range the counter goes on as an Int64
        {u"for i := 2147483646 to 2147483648.0 do Add(i); Add(i)"_s,
         u"8:2147483646 2147483647 2147483648 2147483649 "_s},
        {u"for i := -2147483647 downto -2147483648.0 - 1 do Add(i)"_s,
         u"8:-2147483647 -2147483648 -2147483649 "_s},
        // at the ends of the Int64 range the loop ends at the final value
        {u"for i := h - 1 to h do Add(i); Add(i)"_s,
         u"8:9223372036854775806 9223372036854775807 9223372036854775807 "_s},
        {u"for i := h to h do Add(i); Add(i)"_s, u"8:9223372036854775807 9223372036854775807 "_s},
        {u"for i := -h downto -h - 1 do Add(i); Add(i)"_s,
         u"8:-9223372036854775807 -9223372036854775808 -9223372036854775808 "_s},
        {u"for G := h - 1 to h do Add(G); Add(G)"_s,
         u"8:9223372036854775806 9223372036854775807 9223372036854775807 "_s},
        // a counter the body sets to a real goes on from it rounded
        {u"for i := 1 to 6 do begin Add(i); i := i + 0.5 end"_s, u"8:1 3 5 "_s},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Closes the main block that head has opened.
        const QString text = head + c.text + u" end;"_s;
        EXPECT_EQ(runScript(text), c.expected);
    }
}

// Every element type an array may be declared with: creation, an element stored and both
// elements read. Each row: the type, the value stored in a[1], and r := a[1] afterwards.
TEST(PasScripts, ArraysOfEveryElementType)
{
    const struct {
        QString type;
        QString value;
        // The type in front is that of the element read back. An array of Variant gives 3 because
        // the cell holds the Integer put into it, and UInt64 gives 20 because its cells are Int64,
        // so 1e19 lies beyond their range. Values without a text show a question mark.
        QString expected;
    } cases[] = {
        {u"SmallInt"_s, u"7"_s, u"2:7"_s},
        {u"Integer"_s, u"7"_s, u"3:7"_s},
        {u"Single"_s, u"7"_s, u"4:7"_s},
        {u"Double"_s, u"7"_s, u"5:7"_s},
        {u"Currency"_s, u"7"_s, u"6:7"_s},
        {u"string"_s, u"7"_s, u"8:7"_s},
        {u"Error"_s, u"7"_s, u"10:?"_s},
        {u"Boolean"_s, u"True"_s, u"11:True"_s},
        {u"Variant"_s, u"7"_s, u"3:7"_s},
        {u"ShortInt"_s, u"7"_s, u"16:7"_s},
        {u"Byte"_s, u"7"_s, u"17:7"_s},
        {u"Word"_s, u"7"_s, u"18:7"_s},
        {u"LongWord"_s, u"7"_s, u"19:7"_s},
        {u"Int64"_s, u"7"_s, u"20:7"_s},
        // values have no unsigned 64-bit kind: the elements are Int64 cells
        {u"UInt64"_s, u"7"_s, u"20:7"_s},
        {u"UInt64"_s, u"1e19"_s, u"Overflow while converting variant"_s},
        {u"Object"_s, u"nil"_s, u"9:?"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        // Reading a[0], which was not assigned, checks that a new element of each type can be read
        // at all. Both markers are filled in one call, so nothing in the first text is taken for a
        // marker.
        const QString text = u"var r, a, b; begin a := array[0..1] of %1; a[1] := %2; b := a[0]; "
                             "r := a[1] end;"_s.arg(c.type, c.value);
        EXPECT_EQ(runScript(text), c.expected);
    }
}

// The machine turns the positions the front end stamps into lines and columns (0-based line,
// 1-based column): a compile error at its token, a runtime error at the name that failed.
TEST(PasScripts, ErrorsPointIntoTheSource)
{
    // The column is the end of the token or name: in r := Nobody + 1, indented by two, Nobody
    // covers columns 8 to 13, and the line is the fourth, so 3:13. In the last row the final line
    // break opens no further line; the error is at column 10 after nine characters.
    const TextCase cases[] = {
        {u"var r;\nbegin\n  r := 1;\n  r := Nobody + 1\nend;"_s,
         u"3:13 Undeclared identifier: 'Nobody'"_s},
        {u"var r;\nprocedure P;\nbegin\n  r := (1\nend;\nbegin P end;"_s,
         u"4:3 Invalid token: 'end'."_s},
        {u"var r;\nbegin\n  r := 'abc\n  + 1;\nend;"_s, u"2:11 Unterminated string"_s},
        {u"var r;\nprocedure P(const a);\nbegin\n  a := 2\nend;\nbegin P(r) end;"_s,
         u"3:3 Invalid assignment"_s},
        // an error at the end of the text lies just past the last line
        {u"var r;\nbegin\n  r := 1;\n"_s, u"2:10 Invalid token: 'end of file'."_s},
    };
    expectTable(cases, [](const QString& AText) {
        TQZVVirtMachine vm(makeCom<TQZVPasLanguage>());
        QString where;
        vm.OnFormatException = [&](TQZVVirtMachine&, int ALine, int AColumn, Exception& E) {
            // Only the first report is kept, the one closest to where the error arose; a later
            // call for the same error must not replace it.
            if (where.isEmpty())
                where = u"%1:%2 %3"_s.arg(ALine).arg(AColumn).arg(E.Message());
        };
        // The exception itself is of no interest, as the hook has noted the place and the message.
        // If the hook was not called, the empty result fails the row.
        try {
            vm.Initialize(AText);
            vm.Open();
        } catch (const Exception&) {
        }
        return where;
    });
}

} // namespace
} // namespace qzv
