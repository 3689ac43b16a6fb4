// Tests of the VB dialect's front end: tokens, syntax trees, compile errors with their
// positions, the code emitted for small snippets, scripts run through the machine, and bounded
// random input.
#include <dialects/vb/QZVSctVbCompiler.h>
#include <dialects/vb/QZVSctVbCompiler_Tree.h>

#include <engine/QZVSctClass.h>
#include <engine/QZVSctVM.h>
#include <engine/QZVSctVMByteCode.h>
#include <engine/QZVSctVMCompBase.h>

#include <platform/ole/VarConv.h>

#include <tests/support/TestSupport.h>

#include <gtest/gtest.h>

#include <QDate>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <iostream>
#include <memory>
#include <random>
#include <span>
#include <vector>

using namespace Qt::StringLiterals;

namespace qzv {
namespace {

using namespace vb;

int nameId(QStringView AName)
{
    // Goes through the one shared table, so the ids the parser gets from the callbacks and the ids
    // the tests look up later are the same numbers.
    return TQZVNameTable::Instance().GetNameIndex(AName, true);
}

// Records what a parser reports, as the machine would.
class RecordingCallbacks final : public IQZVParserCallbacks {
public:
    int GetNameId(QStringView AName) override { return nameId(AName); }
    void GlobalStmtParsed(std::unique_ptr<IQZVEmitable> AStmt) override
    {
        // Global statements are kept apart from the objects, in source order. They are dumped or
        // emitted only after the whole text has been parsed.
        Stmts.push_back(std::move(AStmt));
    }
    void GlobalObjParsed(std::unique_ptr<TQZVGlobalObject>& AObj, bool& ADuplicateName) override
    {
        // The plain pointer has to be taken before the move, since AObj gives up its object in the
        // next line.
        TQZVGlobalObject* raw = AObj.get();
        // A name that is already present makes Add fail, and the flag tells the parser to raise
        // its "already exists" error at the name.
        ADuplicateName = !Globals.Add(std::move(AObj));
        // A rejected object is left out of Order, because Globals did not take it over and nothing
        // would keep the pointer valid.
        if (!ADuplicateName)
            Order.push_back(raw);
    }
    void UsedUnitParsed(const QString&, bool& ADuplicateName) override { ADuplicateName = false; }

    // Owns the reported objects; the pointers in Order are good only as long as this table lives.
    TQZVNameHashTable Globals{true};
    std::vector<TQZVGlobalObject*> Order; // reporting order
    std::vector<std::unique_ptr<IQZVEmitable>> Stmts;
};

// The globals of a test: nothing is known while compiling, as in the machine.
class EmptyNamespace final : public TQZVAbstractNamespace {
public:
    EmptyNamespace() : TQZVAbstractNamespace(nullptr) {}
    // An empty result means the name is unknown at compile time, so the emitter has to leave it to
    // a lookup at run time. That is why the expected code below is full of icGlobCall for plain
    // names.
    TQZVNameSearchRes Find(TQZVThread&, int, const QString&) override { return {}; }
    void EnumDebugVars(bool, const TQZVDebugVarProc&) override {}
};

// What the error of a text is: "message @position", or "ok".
template <class F> QString errorOf(F AParse)
{
    // Only the compiler's own error class is turned into text. Any other exception passes through
    // to gtest and fails the test, so an unexpected kind of error cannot look like an expected
    // one.
    try {
        AParse();
    } catch (const EQZVVbCompiler& e) {
        // The position counts characters from 1, and for a syntax error it is the last character
        // of the token. In "If a Then b = 1 Else d = 3" the word Else covers 17 to 20, so the text
        // ends in "@20".
        return u"%1 @%2"_s.arg(e.Message()).arg(e.SourcePos());
    }
    return u"ok"_s;
}

// A source text and the exact text that the function under test must give for it.
struct TextCase {
    QString text;
    QString expected;
};

template <class F> void expectTable(std::span<const TextCase> ACases, F AResult)
{
    for (const TextCase& c : ACases) {
        // Some rows hold chains of 50,000 operands, so the label is cut to the first 160
        // characters to keep a failure readable.
        SCOPED_TRACE(c.text.left(160).toStdString());
        // The comparison runs inside errorOf, so a compile error in one row shows as "message
        // @position" instead of "ok" and the remaining rows still run. Tables of expected errors
        // pass a function that calls errorOf itself; the outer call then sees "ok".
        EXPECT_EQ(errorOf([&] { EXPECT_EQ(AResult(c.text), c.expected); }), u"ok"_s);
    }
}

QString scanAll(const QString& AText)
{
    // With false the scanner delivers comments as tokens, as the "x ' note" row shows.
    TVBScanner scanner(false);
    QStringList out;
    // Start already reads the first token, so the loop looks at Token before it skips anything.
    scanner.Start(AText);
    // The bound ends the loop even if the scanner should stop moving forward; the missing end of
    // file then fails the comparison instead of hanging the test.
    for (int guard = 0; guard < 1000; ++guard) {
        QString item = QString::fromLatin1(VbTokenDescription(scanner.Token()).S);
        // Only tokens that carry a value show it in parentheses. Keywords and operators are fully
        // described by their name, so they fall to the default.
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
            item += u'(' + QString::number(double(scanner.FData())) + u')';
            break;
        case ptCDate:
            // Twelve significant digits leave room for the time of day behind a five-digit day
            // number.
            item += u'(' + QString::number(scanner.DData(), 'g', 12) + u')';
            break;
        default:
            break;
        }
        // Start and end count from 1 and both belong to the token: in "a<>b" the operator covers 2
        // to 3 and is written "<>@2-3".
        out << item + u'@' + QString::number(scanner.TokenStartPos()) + u'-'
                   + QString::number(scanner.TokenEndPos());
        // The check comes after the item is added, so the end of file is part of the expected
        // text.
        if (scanner.Token() == ptEOf)
            break;
        scanner.SkipToken();
    }
    return out.join(u' ');
}

// Days since 30 December 1899, as the scanner gives dates.
double days(int AYear, int AMonth, int ADay)
{
    // Both dates go through Julian day numbers, so leap years need no care here. 31 December 1899
    // gives 1 and 1 January 1900 gives 2.
    return double(QDate(AYear, AMonth, ADay).toJulianDay() - QDate(1899, 12, 30).toJulianDay());
}

// ---- scanner --------------------------------------------------------------------------------

TEST(VbScanner, Tokens)
{
    // "&1F" is a hexadecimal number, 31, but in "&H10" the H is no hex digit, so the & stays an
    // operator and H10 is a name. ".5" is likewise a point and the number 5, because a real
    // constant has to start with a digit. A CR LF pair makes one end of line that covers two
    // positions, while a CR or an LF alone makes one that covers a single position.
    const TextCase cases[] = {
        // every text ends with one end of line before the end of file
        {u""_s, u"end of line@1-1 end of file@1-1"_s},
        {u"IF if If"_s, u"If@1-2 If@4-5 If@7-8 end of line@9-9 end of file@9-9"_s},
        // a line continuation joins the lines
        {u"x = 1 _\r\n+ 2"_s,
         u"identifier(x)@1-1 =@3-3 number(1)@5-5 +@10-10 number(2)@12-12 end of line@13-13 "
         "end of file@13-13"_s},
        {u"a\nb\r\nc\rd"_s,
         u"identifier(a)@1-1 end of line@2-2 identifier(b)@3-3 end of line@4-5 "
         "identifier(c)@6-6 end of line@7-7 identifier(d)@8-8 end of line@9-9 end of file@9-9"_s},
        {u"\"a\"\"b\""_s, u"string constant(a\"b)@1-6 end of line@7-7 end of file@7-7"_s},
        {u"[my var] [If]"_s,
         u"identifier(my var)@1-8 identifier(If)@10-13 end of line@14-14 end of file@14-14"_s},
        {u"&1F & x"_s,
         u"number(31)@1-3 &@5-5 identifier(x)@7-7 end of line@8-8 end of file@8-8"_s},
        {u"&H10"_s, u"&@1-1 identifier(H10)@2-4 end of line@5-5 end of file@5-5"_s},
        {u"1e3 1.5 12 .5"_s,
         u"real constant(1000)@1-3 real constant(1.5)@5-7 number(12)@9-10 .@12-12 "
         "number(5)@13-13 end of line@14-14 end of file@14-14"_s},
        {u"x ' note\ny"_s,
         u"identifier(x)@1-1 comment( note)@3-8 end of line@9-9 identifier(y)@10-10 "
         "end of line@11-11 end of file@11-11"_s},
        {u"a<>b<=c>=d\\e^f"_s,
         u"identifier(a)@1-1 <>@2-3 identifier(b)@4-4 <=@5-6 identifier(c)@7-7 >=@8-9 "
         "identifier(d)@10-10 \\@11-11 identifier(e)@12-12 ^@13-13 identifier(f)@14-14 "
         "end of line@15-15 end of file@15-15"_s},
        // characters beyond Latin-1 separate tokens like blanks
        {u"a\u4e00b"_s, u"identifier(a)@1-1 identifier(b)@3-3 end of line@4-4 end of file@4-4"_s},
        {u"a_b1 x"_s, u"identifier(a_b1)@1-4 identifier(x)@6-6 end of line@7-7 end of file@7-7"_s},
    };
    expectTable(cases, scanAll);
}

TEST(VbScanner, DateConstants)
{
    // A date without a year takes the current one, so the expected value of the "#3/4#" row has to
    // be worked out when the test runs.
    const int year = QDate::currentDate().year();
    // A value is the day number plus the fraction of the day: 1:30 PM is 13.5 / 24, and 10:20:30
    // is 37230 seconds out of 86400. The time may stand before or after the date. Two-digit years
    // go to either century, 29 to 2029 and 99 to 1999.
    const struct {
        QString text;
        double value;
    } cases[] = {
        {u"#2021/3/4#"_s, days(2021, 3, 4)},
        {u"#3/4#"_s, days(year, 3, 4)},
        {u"#2021-3-4 1:30 PM#"_s, days(2021, 3, 4) + 13.5 / 24},
        {u"#1:30 PM 2021/3/4#"_s, days(2021, 3, 4) + 13.5 / 24},
        {u"#12:10 AM 2021/3/4#"_s, days(2021, 3, 4) + (12 + 10 / 60.0) / 24},
        {u"#29/1/1#"_s, days(2029, 1, 1)},
        {u"#99 1 2#"_s, days(1999, 1, 2)},
        {u"#2021/3/4 10:20:30#"_s, days(2021, 3, 4) + (10 * 3600 + 20 * 60 + 30) / 86400.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TVBScanner scanner(true);
        // Start reads the date itself, so the token and its value can be checked without a
        // SkipToken.
        EXPECT_EQ(errorOf([&] { scanner.Start(c.text); }), u"ok"_s);
        EXPECT_EQ(scanner.Token(), ptCDate);
        // The tolerance is in days; 1e-9 of a day is less than a tenth of a millisecond, enough to
        // absorb rounding in the sums but not a wrong second.
        EXPECT_NEAR(scanner.DData(), c.value, 1e-9);
    }
}

TEST(VbScanner, Errors)
{
    // The positions show where the scanner gave up. 2147483648 is one more than a 32-bit Integer
    // holds, and the nine hex digits of "&123456789" need more than 32 bits. An unterminated
    // string is reported at its last character before the line end, and a bad date at its closing
    // #, or at the end of the text if there is none.
    const TextCase cases[] = {
        {u"x = _ y"_s, u"Illegal character: 'y' ($79) @7"_s},
        {u"a { b"_s, u"Illegal character: '{' ($7B) @3"_s},
        {u"\u00e9"_s, u"Illegal character: '\u00e9' ($E9) @1"_s},
        {u"x = \"abc\ny"_s, u"Unterminated string @8"_s},
        {u"x = \"abc"_s, u"Unterminated string @8"_s},
        {u"[ab\n]"_s, u"Unterminated identifier @3"_s},
        {u"x = []"_s, u"Identifiers with empty name not supported @6"_s},
        {u"99999999999"_s, u"Syntax error in Integer constant @11"_s},
        {u"2147483648"_s, u"Syntax error in Integer constant @10"_s},
        {u"1.5.2"_s, u"Syntax error in float constant @5"_s},
        {u"1e"_s, u"Syntax error in float constant @2"_s},
        {u"&123456789"_s, u"Syntax error in Integer constant @10"_s},
        // year 4, month 3, day 2021; a time alone; an unknown item; twelve items
        {u"#4/3/2021#"_s, u"Syntax error in date constant @10"_s},
        {u"#10:30#"_s, u"Syntax error in date constant @7"_s},
        {u"#2021/3/4 x#"_s, u"Syntax error in date constant @11"_s},
        {u"#1/2/3/4/5/6/7#"_s, u"Syntax error in date constant @14"_s},
        {u"#2021/2/30#"_s, u"Syntax error in date constant @11"_s},
        {u"#1/2"_s, u"Syntax error in date constant @5"_s},
        {u"#2021/3/4 25:00#"_s, u"Syntax error in date constant @16"_s},
    };
    // Scans each text to its end, since in some rows good tokens come before the faulty one. The
    // token list itself does not matter here.
    expectTable(cases, [](const QString& AText) { return errorOf([&] { (void)scanAll(AText); }); });
}

TEST(VbScanner, RollbackRescans)
{
    TVBScanner scanner(true);
    scanner.Start(u"Catch e As x"_s);
    scanner.SkipToken();
    // Taken while e is the current token, so rolling back must make e current again, not the token
    // after it.
    const int savepoint = scanner.GetSavepoint();
    scanner.SkipToken();
    EXPECT_EQ(scanner.Token(), ptAs);
    // The scanner has moved on to As by now. Token, text and start position must all return to
    // those of e, which starts at character 7.
    scanner.Rollback(savepoint);
    EXPECT_EQ(scanner.Token(), ptIdentifier);
    EXPECT_EQ(scanner.SData(), u"e"_s);
    EXPECT_EQ(scanner.TokenStartPos(), 7);
    // Three skips lead from e over As and x to the end of line that the scanner adds to a text
    // without one.
    for (int i = 0; i < 3; ++i)
        scanner.SkipToken();
    EXPECT_EQ(scanner.Token(), ptEOl);
    scanner.SkipToken();
    EXPECT_EQ(scanner.Token(), ptEOf);
    // Skipping at the end of file stays there, so a parser that asks for more tokens never runs
    // past the text.
    scanner.SkipToken();
    EXPECT_EQ(scanner.Token(), ptEOf);
}

// ---- parser ---------------------------------------------------------------------------------

// The module's procedures and global statements, one per line.
QString dumpModule(const QString& ASource)
{
    RecordingCallbacks cbs;
    TQZVVbParser parser(cbs);
    // Parse returns nothing; everything it finds arrives through the callbacks, which is why cbs
    // has to live until the dump is finished.
    parser.Parse(ASource);
    QStringList out;
    // Objects come first and statements after them, whatever their order in the source. A global
    // Dim shows up twice, as "var g" among the objects and as "Dim g" among the statements,
    // because the variable is declared at compile time but its initialisation is code that runs in
    // its place.
    for (TQZVGlobalObject* object : cbs.Order) {
        // Objects that are not procedures are taken to be variables, and only their name is shown.
        if (auto* proc = dynamic_cast<TQZVVbProcDecl*>(object)) {
            QString text;
            proc->Dump(text);
            out << text;
        } else {
            out << u"var "_s + object->StrName();
        }
    }
    for (const auto& stmt : cbs.Stmts)
        out << DumpVbTree(*stmt);
    return out.join(u'\n');
}

// Takes the parser's entry for a single statement. The tree is a temporary that lives until the
// dump has been returned.
QString dumpStmt(const QString& ASource)
{
    RecordingCallbacks cbs;
    TQZVVbParser parser(cbs);
    return DumpVbTree(*parser.ParseStmt(ASource));
}

// The same for the entry that takes a single expression, so operators can be tested without a
// statement around them.
QString dumpExpr(const QString& ASource)
{
    RecordingCallbacks cbs;
    TQZVVbParser parser(cbs);
    return DumpVbTree(*parser.ParseExpr(ASource));
}

TEST(VbParser, Expressions)
{
    const TextCase cases[] = {
        {u"a + b Mod c"_s, u"(a + (b Mod c))"_s},
        {u"a * b \\ c"_s, u"((a * b) \\ c)"_s},
        {u"a \\ b Mod c"_s, u"((a \\ b) Mod c)"_s},
        {u"Not a = b"_s, u"((Not a) = b)"_s},
        {u"-2 ^ 2"_s, u"((-2) ^ 2)"_s},
        {u"Not a And b"_s, u"((Not a) And b)"_s},
        {u"a Or b And c Xor d Eqv e Imp f"_s, u"((((a Or (b And c)) Xor d) Eqv e) Imp f)"_s},
        {u"a & b + c"_s, u"(a & (b + c))"_s},
        {u"a = b & c"_s, u"(a = (b & c))"_s},
        {u"a Is Not b"_s, u"(a Is Not b)"_s},
        {u"a Is Nothing"_s, u"(a Is Nothing)"_s},
        {u"TypeOf o Is Foo"_s, u"(o TypeOf Is Foo)"_s},
        {u"TypeOf o & 1 Is Foo = True"_s, u"((o & 1) TypeOf Is Foo) = True)"_s.prepend(u'(')},
        {u"1 - 2 - 3"_s, u"((1 - 2) - 3)"_s},
        {u"True Or False Or Empty Or Null Or \"s\" Or 1.5"_s,
         u"(((((True Or False) Or Empty) Or Null) Or \"s\") Or 1.5)"_s},
        {u"f(x)(y).z(1, 2)"_s, u"f(x)(y).z(1, 2)"_s},
        {u"f()"_s, u"f()"_s},
        {u"New Foo.Bar(1)"_s, u"New Foo.Bar<new>(1)"_s},
        {u"New Foo"_s, u"New Foo<new>()"_s},
        {u"New Foo(1).Baz"_s, u"New Foo<new>(1).Baz"_s},
        {u"(((1)))"_s, u"1"_s},
    };
    expectTable(cases, dumpExpr);
}

TEST(VbParser, Statements)
{
    // The rows for the call rule settle what a parenthesis after a name means in a statement
    // without Call. "MsgBox (\"a\"), 1" is a call with two arguments, of which the first happened
    // to be in parentheses, and "P -1" passes -1 instead of subtracting. "As Integer" is dumped as
    // "As 3", the Variant type code. Empty branches are kept as {} in an If, while an empty
    // Finally leaves no trace in the dump.
    const TextCase cases[] = {
        {u"x = 1"_s, u"x = 1"_s},
        {u"Set o = New Foo"_s, u"o = New Foo<new>()"_s},
        // the call rule
        {u"MsgBox \"a\", 1"_s, u"MsgBox \"a\", 1"_s},
        {u"MsgBox(\"a\")"_s, u"MsgBox(\"a\")"_s},
        {u"MsgBox (\"a\"), 1"_s, u"MsgBox(\"a\", 1)"_s},
        {u"Call MsgBox(\"a\", 1)"_s, u"Call MsgBox(\"a\", 1)"_s},
        {u"Call P"_s, u"Call P"_s},
        {u"P"_s, u"P"_s},
        {u"P -1"_s, u"P (-1)"_s},
        {u"a.b.c 1"_s, u"a.b.c 1"_s},
        {u"Erase a"_s, u"Erase a"_s},
        {u"Dim a(5), b = 3, c()"_s, u"Dim a(5), b = 3, c()"_s},
        {u"Dim a(2, 3) As Integer"_s, u"Dim a(2, 3) As 3"_s},
        {u"ReDim Preserve a(10), b(1, n)"_s, u"ReDim Preserve a(10), b(1, n)"_s},
        {u"If a Then b = 1"_s, u"If a Then {b = 1}"_s},
        {u"If a Then b = 1 : c = 2 : Else d = 3"_s, u"If a Then {b = 1; c = 2} Else {d = 3}"_s},
        {u"If a Then\nb = 1\nElseIf c Then\nElse\nd = 2\nEnd If"_s,
         u"If a Then {b = 1} ElseIf c Then {} Else {d = 2}"_s},
        {u"For i = 1 To 10 Step 2\nx = i\nNext"_s, u"For i = 1 To 10 Step 2 {x = i}"_s},
        {u"Do While x < 3\nx = x + 1\nLoop"_s, u"Do While (x < 3) {x = (x + 1)} Loop"_s},
        {u"Do Until x : Loop"_s, u"Do Until x {} Loop"_s},
        {u"Do\nx = 1\nLoop Until x = 3"_s, u"Do {x = 1} Loop Until (x = 3)"_s},
        {u"Do\nExit Do\nLoop"_s, u"Do {Exit Do} Loop"_s},
        {u"Select Case x\nCase 1, 2\ny = 1\nCase Else\ny = 2\nEnd Select"_s,
         u"Select Case x Case 1, 2 {y = 1} Case Else {y = 2}"_s},
        {u"Select Case x\nEnd Select"_s, u"Select Case x"_s},
        {u"Try\nx = 1\nCatch e As Exception\ny = e\nCatch\nThrow\nFinally\nz = 1\nEnd Try"_s,
         u"Try {x = 1} Catch e As Exception {y = e} Catch {Throw} Finally {z = 1}"_s},
        {u"Try\nFinally\nEnd Try"_s, u"Try {}"_s},
        {u"Throw \"x\""_s, u"Throw \"x\""_s},
        {u"Return"_s, u"Return"_s},
    };
    expectTable(cases, dumpStmt);
}

TEST(VbParser, Modules)
{
    // The replace call turns " Else" into " : Else" in the source, since this dialect wants a
    // separator before Else on a one-line If; the error table has the row without it. Parameters
    // without a keyword are dumped as ByRef, which is the default.
    const TextCase cases[] = {
        {u""_s, u""_s},
        {u"' only a comment\n\n  \n' another"_s, u""_s},
        {u"x = 1 : y = 2"_s, u"x = 1\ny = 2"_s},
        {u"Dim g\nSub S(ByVal x, y)\nEnd Sub\ng = 1"_s,
         u"var g\nSub S(ByVal x, ByRef y) {}\nDim g\ng = 1"_s},
        {u"Function F(n)\nIf n < 2 Then F = n Else F = F(n - 1)\nEnd Function"_s.replace(
             u" Else"_s, u" : Else"_s),
         u"Function F(ByRef n) {If (n < 2) Then {F = n} Else {F = F((n - 1))}}"_s},
        {u"Function F : Return 5 : End Function"_s, u"Function F() {Return 5}"_s},
        {u"Sub S\r\n  Exit Sub\r\nEnd Sub"_s, u"Sub S() {Exit Sub}"_s},
    };
    expectTable(cases, dumpModule);
}

TEST(VbParser, Errors)
{
    // Several rows mark the edges of a rule. Exit must name a loop or routine that encloses it. A
    // bare Throw is refused in the Try part and in Finally, since only a Catch has an exception to
    // raise again. A parameter may not repeat another one, nor the name of its own routine, and
    // case makes no difference: "Sub s" collides with "Sub S". "MsgBox(\"a\", 1)" as a statement
    // is an error, because two arguments in parentheses need Call.
    const TextCase cases[] = {
        {u"x = 1 y = 2"_s, u"Invalid token: 'identifier'. @7"_s},
        {u"If a Then b = 1 Else d = 3"_s, u"Invalid token: 'Else'. @20"_s},
        {u"If a Then\nb = 1\n"_s, u"Invalid token: 'end of file'. @17"_s},
        {u"For i = 1 To 3\nNext i"_s, u"Invalid token: 'identifier'. @21"_s},
        {u"Exit For"_s, u"Invalid \"Exit\" instruction @8"_s},
        {u"Sub S\nExit Function\nEnd Sub"_s, u"Invalid \"Exit\" instruction @19"_s},
        {u"Do\nLoop\nExit Do"_s, u"Invalid \"Exit\" instruction @15"_s},
        {u"Select Case x\nCase Else\nCase 1\nEnd Select"_s, u"Invalid token: 'Case'. @28"_s},
        {u"Try\nEnd Try"_s, u"Invalid token: 'End'. @7"_s},
        {u"Try\nCatch e\nEnd Try"_s, u"Invalid token: 'identifier'. @11"_s},
        {u"Try\nThrow\nFinally\nEnd Try"_s,
         u"Re-raising an exception only allowed in exception handler @9"_s},
        {u"Try\nCatch\nFinally\nThrow\nEnd Try"_s,
         u"Re-raising an exception only allowed in exception handler @23"_s},
        {u"Throw"_s, u"Re-raising an exception only allowed in exception handler @5"_s},
        {u"Sub S\nDim a\nDim a\nEnd Sub"_s, u"Object or value named 'a' already exists. @17"_s},
        {u"Dim g\nDim g"_s, u"Object or value named 'g' already exists. @11"_s},
        {u"Sub S(S)\nEnd Sub"_s, u"Object or value named 'S' already exists. @7"_s},
        {u"Function F(a, a)\nEnd Function"_s, u"Object or value named 'a' already exists. @15"_s},
        {u"Function F(f)\nEnd Function"_s, u"Object or value named 'f' already exists. @12"_s},
        {u"Sub S\nEnd Sub\nSub s\nEnd Sub"_s, u"Object or value named 's' already exists. @19"_s},
        {u"ReDim a()"_s, u"Invalid token: ')'. @9"_s},
        {u"Dim a(3) As Long"_s, u"Type identifier expected @16"_s},
        {u"Dim x As Integer"_s, u"Invalid token: 'As'. @8"_s},
        {u"MsgBox(\"a\", 1)"_s, u"Invalid use of parentheses in procedure call. @15"_s},
        {u"f(1, , 2)"_s, u"Invalid token: ','. @6"_s},
        {u"Sub S\nReturn 1\nEnd Sub"_s, u"Invalid token: 'number'. @14"_s},
        {u"Sub S\nEnd Function"_s, u"Invalid token: 'Function'. @18"_s},
        {u"Sub S\nSub T\nEnd Sub\nEnd Sub"_s, u"Invalid token: 'Sub'. @9"_s},
        {u"For Each x In y\nNext"_s, u"Invalid token: 'identifier'. @10"_s},
        {u"While x\nWend"_s, u"Invalid token: 'While'. @5"_s},
        {u"x = )"_s, u"Invalid token: ')'. @5"_s},
        {u"End"_s, u"Invalid token: 'End'. @3"_s},
    };
    expectTable(cases, [](const QString& AText) { return errorOf([&] { (void)dumpModule(AText); }); });
}

TEST(VbParser, DeepNestingIsAnError)
{
    // 5000 levels of parentheses must end in a compile error. The tests compare only the start of
    // the message, so the depth at which the parser stops can change without touching them.
    const QString deepParens = QString(5000, u'(') + u'1' + QString(5000, u')');
    EXPECT_TRUE(errorOf([&] { (void)dumpExpr(deepParens); })
                    .startsWith(u"Statement or expression nested too deeply @"_s));
    // a chain of binary operators is one level however long; its operands nest
    QString longSum = u"1"_s;
    // 3000 additions on one level must still parse: the parser takes the operators of a chain in a
    // loop and does not go one level deeper for each.
    for (int i = 0; i < 3000; ++i)
        longSum += u"+1"_s;
    EXPECT_EQ(errorOf([&] { (void)dumpExpr(longSum); }), u"ok"_s);
    QString deepOperands = u"1"_s;
    // Each operand here is a unary minus, so the depth rises by a little for one operand and falls
    // back before the next. If the parser forgot to lower its depth count, 1200 of them would add
    // up to an error.
    for (int i = 0; i < 1200; ++i)
        deepOperands += u"+-1"_s;
    EXPECT_EQ(errorOf([&] { (void)dumpExpr(deepOperands); }), u"ok"_s);
    QString deepRight = u"x"_s;
    // Here every round puts the text so far into the right operand, behind a sign and in
    // parentheses: "1 + +(x)", then "1 + -(1 + +(x))". The nesting really grows with the 1200
    // rounds, so this one must be refused.
    for (int i = 0; i < 1200; ++i)
        deepRight = u"1 + "_s + QString(i % 2 ? u"-"_s : u"+"_s) + u'(' + deepRight + u')';
    EXPECT_TRUE(errorOf([&] { (void)dumpExpr(deepRight); })
                    .startsWith(u"Statement or expression nested too deeply @"_s));
    QString deepIfs;
    // One-line Ifs nest through their Then part without any End If, so statements need the limit
    // as much as expressions do.
    for (int i = 0; i < 1000; ++i)
        deepIfs += u"If a Then "_s;
    deepIfs += u"b = 1"_s;
    EXPECT_TRUE(errorOf([&] { (void)dumpStmt(deepIfs); })
                    .startsWith(u"Statement or expression nested too deeply @"_s));
    // A run of signs nests through the unary operator alone, with no parenthesis that could do the
    // counting.
    EXPECT_TRUE(errorOf([&] { (void)dumpExpr(QString(3000, u'-') + u'x'); })
                    .startsWith(u"Statement or expression nested too deeply @"_s));
}

// ---- code generation ------------------------------------------------------------------------

namespace codegen {

// Turns an operand into text for the disassembler, which passes a bare pointer; AKind alone says
// what type it points to.
QString formatOperand(TQZVOperandKind AKind, const void* AOperand)
{
    switch (AKind) {
    case TQZVOperandKind::Value: {
        const auto* value = static_cast<const Variant*>(AOperand);
        // Strings are shown in quotes and Integers as digits. Other Variants show only their type
        // code.
        if (value->vt() == VT_BSTR)
            return u'"' + value->bstr() + u'"';
        if (value->vt() == VT_I4)
            return QString::number(value->i4());
        return u"vt%1"_s.arg(value->vt());
    }
    case TQZVOperandKind::VarObject:
        // The pointer must first be cast back to the type it was stored as, and only then to the
        // base class. Going from void* to the base in one step would skip the pointer adjustment
        // that C++ may need between the two.
        return static_cast<const TQZVGlobalObject*>(
                   static_cast<const TQZVGlobalValuedObject*>(AOperand))
            ->StrName();
    case TQZVOperandKind::Namespace:
        // Tells the namespace of a Catch clause, which holds its exception variable, from the one
        // around it. The dynamic_cast needs the real base type first, since it cannot start from
        // void*.
        return dynamic_cast<const TQZVVbCatchNamespace*>(
                   static_cast<const TQZVAbstractNamespace*>(AOperand))
                   ? u"clause"_s
                   : u"outer"_s;
    default:
        return {};
    }
}

// A compiled module, as the machine builds it: every procedure, then the main code.
struct Compiled {
    // Holds the procedures and trees the code was made from, and is declared first so that it is
    // destroyed last, after Main and Globals.
    RecordingCallbacks Cbs;
    EmptyNamespace Globals;
    TQZVByteCode Main;

    explicit Compiled(const QString& ASource)
    {
        // The parser ends with the constructor; the trees and objects it made live on in Cbs.
        TQZVVbParser parser(Cbs);
        parser.Parse(ASource);
        // Emission waits until the whole text is parsed and then follows the reporting order.
        // Variables are passed over, since only procedures have code of their own.
        for (TQZVGlobalObject* object : Cbs.Order)
            if (auto* proc = dynamic_cast<TQZVProcObject*>(object))
                proc->EmitByteCode(Globals);
        // BeginEmit opens the code and EndEmit finishes it; all instructions must be emitted
        // between the two. The global statements go one after another into this single piece of
        // code.
        Main.BeginEmit(u"Global code"_s, &Globals, 0);
        for (const auto& stmt : Cbs.Stmts)
            stmt->Emit(Globals, Main);
        // Control that runs off the last statement needs an instruction to return, so even an
        // empty module has an icRet.
        Main.Emit(icRet);
        Main.EndEmit();
    }
    QString Proc(const QString& AName) const
    {
        // Find returns null for an unknown name, and the marker text then makes the row fail with
        // a clear reason. The cast is unchecked, so AName must be the name of a procedure and not
        // of a global variable.
        auto* proc = static_cast<TQZVProcObject*>(Cbs.Globals.Find(nameId(AName)));
        return proc ? proc->ByteCode().Disassemble(formatOperand) : u"<no such procedure>"_s;
    }
    QString MainCode() const { return Main.Disassemble(formatOperand); }
};

// The instruction names of a disassembly, without operands and positions.
QString opcodes(const QString& ADisassembly)
{
    QStringList out;
    // Matches a word that starts with ic or is and goes on with a capital letter, such as icPush
    // or isReraise. Operands and positions do not have that form and drop out. The pattern is
    // static so that it is built once for all rows.
    static const QRegularExpression kName(u"\\b(i[cs][A-Z][A-Za-z0-9]*)"_s);
    auto it = kName.globalMatch(ADisassembly);
    while (it.hasNext())
        out << it.next().captured(1);
    return out.join(u' ');
}

} // namespace codegen

// Each row: a module, the procedure to look at ("" for the main code), its instructions.
TEST(VbCodeGen, Instructions)
{
    // Only the names of the instructions are compared. In the row "For i = 1 To n" the long run
    // after icForInitLocal rounds the limit down. Adding 0 reads n as a number, and the integer
    // division by one rounds to the nearest whole number. If that is more than the limit, one is
    // taken off. With n = 2.7 the division gives 3, 3 <= 2.7 fails, and the limit becomes 2. Rows
    // without this run either know the limit to be whole or use icForIncStep, which keeps the
    // limit as it is.
    const struct {
        QString text;
        QString unit;
        QString code;
    } cases[] = {
        // a ByVal parameter is copied on entry, a ByRef one is not
        {u"Sub S(ByVal a, b)\nEnd Sub"_s, u"S"_s, u"icPushArgRef icPop icRet"_s},
        // locals, parameters and the result are reached directly; the function's name with a
        // list is a call resolved at run time
        {u"Function F(n)\nDim t\nt = n\nF = t + F(n)\nEnd Function"_s, u"F"_s,
         u"icPushArg icAssignLocalVar icPushLocalVar icPush icPushArgRef icGlobCall icPlus "
         "icAssignResult icRet"_s},
        // a call statement reserves and pops one result cell
        {u"P 1, 2"_s, u""_s, u"icPush icPushLiteral icPushLiteral icGlobCall icPop icRet"_s},
        {u"Call P"_s, u""_s, u"icPush icGlobCall icPop icRet"_s},
        // Or and And short-circuit: no icOr/icAnd
        {u"If a Or b Then c = 1"_s, u""_s,
         u"icPush icGlobCall icPopJmpIfTrue icPush icGlobCall icPopJmpIfFalse icPushLiteral "
         "icAssignGlobCall icRet"_s},
        {u"x = a And b"_s, u""_s,
         u"icPush icGlobCall icJmpIfFalse icPop icPush icGlobCall icAssignGlobCall icRet"_s},
        {u"If x = 1 Then y = 1"_s, u""_s,
         u"icPush icGlobCall icPushLiteral icEqual icPopJmpIfFalse icPushLiteral icAssignGlobCall "
         "icRet"_s},
        {u"Do While True\nLoop"_s, u""_s, u"icJump icJump icRet"_s},
        {u"Sub S\nDim i\nFor i = 1 To 3 Step 2\nNext\nEnd Sub"_s, u"S"_s,
         u"icPushLiteral icForInitLocal icPushLiteral icAssignLocalVar icPushLiteral "
         "icAssignLocalVar icJump icForIncStep icForJmpStep icRet"_s},
        // without Step: a start that is an Integer literal keeps the integer counter, and a
        // final value not known to be whole is rounded down once before the loop
        {u"Sub S\nDim i, n\nFor i = 1 To n\nNext\nEnd Sub"_s, u"S"_s,
         u"icPushLiteral icForInitLocal icPushLocalVar icPush0 icPlus icAssignLocalVar "
         "icPushLocalVar icPushLiteral icIntDiv icAssignLocalVar icPushLocalVar icPushLocalVar "
         "icPopJmpIfEqual icPushLocalVar icPushLocalVar icLessEqual icPopJmpIfTrue "
         "icPushLocalVar icPushLiteral icMinus icAssignLocalVar icPushLocalVar icAssignLocalVar "
         "icJump icForInc icForJmpIfLE icRet"_s},
        // the counter of an enclosing loop that starts and steps by Integers and is left alone
        // by the body is a whole number too
        {u"Sub S\nDim i, j, n\nFor i = 1 To 3\nFor j = i + 1 To 3\nNext\nNext\nEnd Sub"_s,
         u"S"_s,
         u"icPushLiteral icForInitLocal icPushLiteral icAssignLocalVar icJump "
         "icPushLocalVar icPushLiteral icPlus icForInitLocal icPushLiteral icAssignLocalVar "
         "icJump icForInc icForJmpIfLE icForInc icForJmpIfLE icRet"_s},
        {u"Sub S\nDim i, j\nFor i = 1 To 3\nFor j = i To 3\nNext\ni = 1\nNext\nEnd Sub"_s,
         u"S"_s,
         u"icPushLiteral icForInitLocal icPushLiteral icAssignLocalVar icPushLiteral "
         "icAssignLocalVar icJump icPushLocalVar icPush0 icPlus icForInitLocal icPushLiteral "
         "icAssignLocalVar icPushLiteral icAssignLocalVar icJump icForIncStep icForJmpStep "
         "icPushLiteral icAssignLocalVar icForIncStep icForJmpStep icRet"_s},
        // indexing a local array reads its indexes: they stay whole counters
        {u"Sub S\nDim a(3), i, j\nFor i = 0 To 3\nFor j = 0 To i\na(j) = a(j)\nNext\nNext\n"
         "End Sub"_s,
         u"S"_s,
         u"icPush0 icPushLiteral icArrayCreate icAssignLocalVar icPush0 icForInitLocal "
         "icPushLiteral icAssignLocalVar icJump icPush0 icForInitLocal icPushLocalVar "
         "icAssignLocalVar icJump icPushLocalVarRef icPush icPushLocalVarRef icGlobCall "
         "icAssignGlobCall icForInc icForJmpIfLE icForInc icForJmpIfLE icRet"_s},
        // any other start counts as with Step 1, its bounds read as numbers
        {u"Sub S\nDim i, n\nFor i = n To 3\nNext\nEnd Sub"_s, u"S"_s,
         u"icPushLocalVar icPush0 icPlus icForInitLocal icPushLiteral icAssignLocalVar "
         "icPushLiteral icAssignLocalVar icJump icForIncStep icForJmpStep icRet"_s},
        {u"For g = 1 To 3\nExit For\nNext"_s, u""_s,
         u"icPush icGlobCallRef icPushLiteral icForInitLValue icPushLiteral icAssignLocalVar "
         "icJump icJump icForInc icForJmpIfLE icRet"_s},
        {u"Dim a(2, 3), b(), c = 1, d"_s, u""_s,
         u"icPush0 icPushLiteral icPush0 icPushLiteral icArrayCreate icAssignGlobalVar "
         "icPushUnassigned icAssignGlobalVar icPushLiteral icAssignGlobalVar icRet"_s},
        {u"Sub S\nDim a\nReDim Preserve a(5)\nReDim g(1)\nErase a\nEnd Sub"_s, u"S"_s,
         u"icPush0 icPushLiteral icArrayRedimLocal icPop icPush icGlobCallRef icPush0 "
         "icPushLiteral icArrayRedimLValue icPop icPushLocalVarRef icPushUnassigned "
         "icAssignLValue icRet"_s},
        {u"Select Case x\nCase 1, 2\ny = 1\nCase Else\ny = 2\nEnd Select"_s, u""_s,
         u"icPush icGlobCall icPushLiteral icCaseJmpIfEqual icPushLiteral icCaseJmpIfEqual "
         "icPop icJump icPushLiteral icAssignGlobCall icJump icPushLiteral icAssignGlobCall "
         "icRet"_s},
        {u"Function F\nTry\nReturn 5\nCatch\nThrow\nEnd Try\nEnd Function"_s, u"F"_s,
         u"icPushLiteral icAssignResult icRet icJump icSetNamespace isReraise icExceptDone icJump "
         "icSetNamespace icExceptDone icRet icRet"_s},
        {u"x = New Foo(1)"_s, u""_s,
         u"icPush icGlobCall icPushLiteral icNewUnnamedCall icAssignGlobCall icRet"_s},
        {u"x = a Is Nothing\ny = TypeOf a Is T"_s, u""_s,
         u"icPush icGlobCall icPushLiteral icRefEqual icAssignGlobCall icPush icGlobCall icPush "
         "icGlobCall icIs icAssignGlobCall icRet"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Declared outside the lambda so that it is still there for the comparison. If compiling
        // fails it stays empty.
        QString code;
        EXPECT_EQ(errorOf([&] {
                      codegen::Compiled compiled(c.text);
                      code = c.unit.isEmpty() ? compiled.MainCode() : compiled.Proc(c.unit);
                  }),
                  u"ok"_s);
        // On a mismatch the full disassembly is printed, with the operands that the comparison
        // leaves out.
        EXPECT_EQ(codegen::opcodes(code), c.code) << code.toStdString();
    }
}

TEST(VbLanguage, TextsAndIntrinsics)
{
    // The language is used here on its own through its interface; no machine is needed for these
    // texts.
    ComPtr<IQZVLanguage> language = makeCom<TQZVVbLanguage>();
    EXPECT_EQ(language->EmptyValueText(), u"Empty"_s);
    EXPECT_EQ(language->NilValueText(), u"Nothing"_s);
    EXPECT_EQ(language->NullValueText(), u"Null"_s);
    // A quote inside the text is doubled, which is the form the scanner reads back: "a""b" in
    // source gives a"b.
    EXPECT_EQ(language->QuoteString(u"a\"b"_s), u"\"a\"\"b\""_s);
    // The flags start as false and are only ever raised, so the order in which the intrinsics
    // arrive does not matter.
    bool sawMsgBox = false;
    bool sawExit = false;
    language->EnumIntrinsics([&](std::unique_ptr<TQZVGlobalObject> AItem) {
        sawMsgBox = sawMsgBox || AItem->StrName() == u"MsgBox"_s;
        // Looks for the kind of object and not for a name, so an Exit routine would be noticed
        // whatever it was called. In this dialect leaving a routine is a statement of the parser,
        // Exit Sub or Return.
        sawExit = sawExit || AItem->GetGlobalObjType() == gtExit;
    });
    EXPECT_TRUE(sawMsgBox);
    EXPECT_FALSE(sawExit);
}

// ---- scripts through the machine --------------------------------------------------------

// Runs a module's main code and shows the global r ("vt:text"), or the message of the error
// that compiling or running raised. Exceptions reach scripts as their message; an exception is
// "of type" T when its message starts with the string T.
QString runScript(const QString& ASource)
{
    TQZVVirtMachine vm(makeCom<TQZVVbLanguage>());
    // A script throws plain strings, and the string becomes the exception's message. Other values
    // leave R as it was.
    vm.OnVarToException = [](TQZVVirtMachine&, const Variant& V, std::exception_ptr& R) {
        if (V.vt() == VT_BSTR)
            R = newException<Exception>(V.bstr());
    };
    // Inside a Catch the variable is therefore a string, which the rows join to r. A foreign
    // exception has no message and shows as "?".
    vm.OnExceptionToVar = [](TQZVVirtMachine&, const std::exception_ptr& E, Variant& R) {
        R = Variant(exceptionObject(E) ? exceptionObject(E)->Message() : u"?"_s);
    };
    // "Catch e As \"EAbort\"" takes the error "EAbort: x", since the message starts with that
    // text. A foreign exception, or a type that is not a string, matches nothing.
    vm.OnExceptionIsTest = [](TQZVVirtMachine&, const std::exception_ptr& E, const Variant& T,
                              bool& R) {
        R = T.vt() == VT_BSTR && exceptionObject(E)
            && exceptionObject(E)->Message().startsWith(T.bstr());
    };
    try {
        // Initialize is given the source and Open runs the main code. Both are inside the try, so
        // compile errors and runtime errors come out the same way, as a message without a
        // position.
        vm.Initialize(ASource);
        vm.Open();
        // Read before Close and kept as a copy, because the machine's globals are not to be relied
        // on afterwards.
        const Variant r = vm.ReadVar(u"r"_s);
        vm.Close();
        if (r.isEmpty())
            return u"Empty"_s;
        // The codes seen in the tables are 3 for Integer, 5 for Double, 8 for String and 11 for
        // Boolean, so "11:True" is a real Boolean and "3:-1" a number.
        return u"%1:%2"_s.arg(r.vt()).arg(varToStr(r));
    } catch (const Exception& e) {
        return e.Message();
    }
}

TEST(VbScripts, RunThroughTheMachine)
{
    const TextCase cases[] = {
        // operators and precedence
        {u"Dim r : r = 7 \\ 2 * 3 + 7 Mod 4 - -1"_s, u"3:5"_s},
        {u"Dim r : r = \"a\" & 1 & \"b\""_s, u"8:a1b"_s},
        {u"Dim r : r = 2 ^ 10"_s, u"5:1024"_s},
        {u"Dim r : r = (1 < 2) = (3 <> 3)"_s, u"11:False"_s},
        // And and Or give the deciding operand
        {u"Dim r : r = 5 And 3"_s, u"3:3"_s},
        {u"Dim r : r = 0 Or 5"_s, u"3:5"_s},
        {u"Dim r : r = 1 Xor 3"_s, u"3:2"_s},
        {u"Dim r : r = Not 0"_s, u"3:-1"_s},
        // Eqv and Imp give a Boolean for two Booleans and work bitwise on numbers
        {u"Dim r : r = True Eqv True"_s, u"11:True"_s},
        {u"Dim r : r = (1 > 2) Eqv True"_s, u"11:False"_s},
        {u"Dim r : r = True Imp False"_s, u"11:False"_s},
        {u"Dim r : r = False Imp False"_s, u"11:True"_s},
        {u"Dim r : r = 6 Eqv 3"_s, u"3:-6"_s},
        {u"Dim r : r = True Imp 0"_s, u"3:0"_s},
        {u"Dim r, o : r = o Is Nothing"_s, u"11:False"_s},
        {u"Dim r, o : Set o = Nothing : r = o Is Nothing"_s, u"11:True"_s},
        {u"Dim r, n\nFunction Side\nn = n + 1 : Side = True\nEnd Function\n"
         "If True Or Side Then r = 1\nIf False And Side Then r = 2\nr = r * 10 + n"_s,
         u"3:10"_s},
        // If forms
        {u"Dim r\nIf 1 > 2 Then r = 1 : Else r = 2"_s, u"3:2"_s},
        {u"Dim r\nIf 1 > 2 Then\nr = 1\nElseIf 2 > 1 Then\nr = 2\nElse\nr = 3\nEnd If"_s,
         u"3:2"_s},
        {u"Dim r : r = 0\nIf False Then r = 1 : r = 2"_s, u"3:0"_s},
        // For with and without Step
        {u"Dim r, i\nFor i = 5 To 1\nr = 1\nNext\nr = i"_s, u"3:5"_s},
        {u"Dim r, i : r = 0\nFor i = 1 To 3\nr = r + i\nNext\nr = r * 10 + i"_s, u"3:64"_s},
        {u"Dim r, i : r = \"\"\nFor i = 3 To 1 Step -1\nr = r & i\nNext"_s, u"8:321"_s},
        {u"Dim r, i, n : r = 0 : n = 3\nFor i = 1 To n\nn = 10 : r = r + 1\nNext"_s, u"3:3"_s},
        {u"Dim r, i : r = 0\nFor i = 1 To 100 Step 0\nr = r + 1\nIf r = 5 Then Exit For\nNext"_s,
         u"3:5"_s},
        {u"Dim r\nSub S\nDim i\nFor i = 0 To 10 Step 5\nr = r & i\nNext\nEnd Sub\nr = \"\" : S"_s,
         u"8:0510"_s},
        // Do variants
        {u"Dim r : r = 0\nDo While r < 3\nr = r + 1\nLoop"_s, u"3:3"_s},
        {u"Dim r : r = 5\nDo While r < 3\nr = r + 1\nLoop"_s, u"3:5"_s},
        {u"Dim r : r = 5\nDo\nr = r + 1\nLoop While r < 3"_s, u"3:6"_s},
        {u"Dim r : r = 0\nDo Until r = 4\nr = r + 1\nLoop"_s, u"3:4"_s},
        {u"Dim r : r = 0\nDo\nr = r + 1\nLoop Until r >= 7"_s, u"3:7"_s},
        {u"Dim r : r = 0\nDo\nr = r + 1\nIf r = 9 Then Exit Do\nLoop"_s, u"3:9"_s},
        // Select Case: the first matching clause wins
        {u"Dim r\nSelect Case 3\nCase 1, 3\nr = \"first\"\nCase 3\nr = \"second\"\nEnd Select"_s,
         u"8:first"_s},
        {u"Dim r\nSelect Case \"x\"\nCase \"y\"\nr = 1\nCase Else\nr = 2\nEnd Select"_s, u"3:2"_s},
        {u"Dim r : r = 0\nSelect Case 5\nCase 1\nr = 1\nEnd Select"_s, u"3:0"_s},
        // procedures: ByRef by default, ByVal copies, recursion, the result by name
        {u"Dim r\nFunction Fib(n)\nIf n < 2 Then\nFib = n\nElse\nFib = Fib(n - 1) + Fib(n - 2)\n"
         "End If\nEnd Function\nr = Fib(15)"_s,
         u"3:610"_s},
        {u"Dim r, x, y : x = 1 : y = 2\nSub Swap(a, ByRef b)\nDim t : t = a : a = b : b = t\n"
         "End Sub\nSwap x, y\nr = x * 10 + y"_s,
         u"3:21"_s},
        {u"Dim r : r = 1\nSub S(ByVal a)\na = 9\nEnd Sub\nS r"_s, u"3:1"_s},
        {u"Dim r : r = 1\nSub S(a)\na = 9\nEnd Sub\nS r"_s, u"3:9"_s},
        // a ByVal parameter is the routine's own copy from the start
        {u"Dim r, g : g = 1\nSub S(ByVal a)\ng = 5 : r = a\nEnd Sub\nS g"_s, u"3:1"_s},
        // parentheses around a single argument still pass the variable
        {u"Dim r : r = 1\nSub S(a)\na = 9\nEnd Sub\nS(r)"_s, u"3:9"_s},
        {u"Dim r : r = 1\nSub S(a)\na = 9\nEnd Sub\nCall S(r)"_s, u"3:9"_s},
        {u"Dim r\nFunction F(a, b)\nF = a - b\nEnd Function\nr = F(5, 2)"_s, u"3:3"_s},
        {u"Dim r\nFunction F(a, b)\nF = a - b\nEnd Function\nCall F(5, 2) : r = 1"_s, u"3:1"_s},
        {u"Dim r\nFunction F\nr = F : F = 2 : r = r & \"/\" & F\nEnd Function\nF"_s, u"8:/2"_s},
        {u"Dim r\nFunction F\nReturn 5\nF = 6\nEnd Function\nr = F"_s, u"3:5"_s},
        {u"Dim r\nFunction F\nF = 1\nExit Function\nF = 2\nEnd Function\nr = F()"_s, u"3:1"_s},
        {u"Dim r\nSub S\nr = 1\nReturn\nr = 2\nEnd Sub\nS"_s, u"3:1"_s},
        {u"Dim r : r = 1\nReturn\nr = 2"_s, u"3:1"_s},
        // arrays
        {u"Dim r, a(2, 3)\na(2, 3) = 7\nr = a(2, 3) + UBound(a, 1) * 10 + UBound(a, 2) * 100"_s,
         u"3:327"_s},
        {u"Dim r, a()\nr = IsEmptyLike(a)\nFunction IsEmptyLike(v)\nIsEmptyLike = VarTypeOf(v)\n"
         "End Function\nFunction VarTypeOf(v)\nVarTypeOf = (v = Empty)\nEnd Function"_s,
         u"11:True"_s},
        {u"Dim r, a(2)\na(1) = 5\nErase a\nr = a"_s, u"Empty"_s},
        {u"Dim r\nSub S\nDim a(1)\na(1) = 3\nReDim Preserve a(4)\na(4) = 4\nr = a(1) + a(4) + "
         "UBound(a)\nEnd Sub\nS"_s,
         u"3:11"_s},
        {u"Dim r\nSub S\nDim a(1)\na(1) = 3\nReDim a(4)\nr = IsE(a(1))\nEnd Sub\n"
         "Function IsE(v)\nIsE = v = Empty\nEnd Function\nS"_s,
         u"11:True"_s},
        {u"Dim r, a(3)\nReDim Preserve a(5)\na(5) = 2\nr = a(5) + UBound(a)"_s, u"3:7"_s},
        {u"Dim r, i\nFor i = 1 To 2\nDim a(1)\nIf i = 2 Then r = a(0)\na(0) = 1\nNext"_s,
         u"Empty"_s},
        {u"Dim r\nSub S(a)\na(1) = 8\nEnd Sub\nDim arr(1)\nS arr\nr = arr(1)"_s, u"3:8"_s},
        // exceptions
        {u"Dim r\nTry\nThrow \"boom\"\nCatch\nr = \"caught\"\nEnd Try"_s, u"8:caught"_s},
        {u"Dim r\nTry\nThrow \"EAbort: x\"\nCatch e As \"EFoo\"\nr = 1\nCatch e As \"EAbort\"\n"
         "r = e\nEnd Try"_s,
         u"8:EAbort: x"_s},
        {u"Dim r\nTry\nThrow \"x\"\nCatch e As \"y\"\nr = 1\nCatch\nr = \"else\"\nEnd Try"_s,
         u"8:else"_s},
        {u"Dim r\nTry\nThrow \"x\"\nCatch e As \"y\"\nr = 1\nEnd Try"_s, u"x"_s},
        {u"Dim r : r = \"\"\nTry\nTry\nThrow \"inner\"\nFinally\nr = r & \"f\"\nEnd Try\n"
         "Catch e As \"inner\"\nr = r & e\nEnd Try"_s,
         u"8:finner"_s},
        {u"Dim r : r = \"\"\nTry\nTry\nThrow \"a\"\nCatch\nr = \"h\"\nThrow\nEnd Try\n"
         "Catch e As \"a\"\nr = r & e\nEnd Try"_s,
         u"8:ha"_s},
        {u"Dim r : r = 0\nTry\nThrow \"x\"\nFinally\nr = 1\nEnd Try"_s, u"x"_s},
        {u"Dim r, i : r = 0\nFor i = 1 To 5\nTry\nIf i = 3 Then Exit For\nFinally\nr = r + 1\n"
         "End Try\nNext"_s,
         u"3:3"_s},
        {u"Dim r : r = 0\nDo\nTry\nExit Do\nCatch\nEnd Try\nLoop\nr = 1"_s, u"3:1"_s},
        {u"Dim r : r = 0\nSub S\nTry\nExit Sub\nFinally\nr = 7\nEnd Try\nr = 8\nEnd Sub\nS"_s,
         u"3:7"_s},
        {u"Dim r\nFunction F\nTry\nThrow \"x\"\nCatch\nReturn 5\nEnd Try\nF = 6\nEnd Function\n"
         "r = F"_s,
         u"3:5"_s},
        {u"Dim r\nFunction F\nTry\nFinally\nExit Function\nEnd Try\nEnd Function\nr = F"_s,
         u"Cannot BREAK, CONTINUE or EXIT out of a FINALLY clause"_s},
        {u"Dim r, i\nFor i = 1 To 2\nTry\nFinally\nExit For\nEnd Try\nNext"_s,
         u"Cannot BREAK, CONTINUE or EXIT out of a FINALLY clause"_s},
        // the exception variable is gone after its clause
        {u"Dim r\nTry\nThrow \"x\"\nCatch e As \"x\"\nr = e\nEnd Try\nr = r & e"_s,
         u"Undeclared identifier: 'e'"_s},
        // names resolved at run time, and calls of the wrong shape
        {u"Dim r : r = Nobody"_s, u"Undeclared identifier: 'Nobody'"_s},
        {u"Dim r : r = vbOK"_s, u"3:1"_s},
        {u"Dim r : r = vbOK()"_s, u"Invalid type cast or type mismatch"_s},
        {u"Dim r : r = Randomize"_s, u"Invalid type cast or type mismatch"_s},
        {u"Dim r : Randomize : Call Randomize : r = 1"_s, u"3:1"_s},
        {u"Dim r : r = Now() > 0 And Now > 0"_s, u"11:True"_s},
        {u"Dim r : r = Abs(1, 2)"_s, u"Invalid argument count"_s},
        {u"Dim r : r = Mid(\"abcdef\", 2, 3) & Len(\"xyz\") & UCase(\"q\") & InStr(4, \"abcabc\", \"c\")"_s,
         u"8:bcd3Q6"_s},
        {u"Dim r : r = 1 : End"_s, u"Invalid token: 'End'."_s},
        // no Const statement: this is a call of a procedure named Const
        {u"Dim r, x\nConst x = 1"_s, u"Undeclared identifier: 'Const'"_s},
    };
    expectTable(cases, runScript);
}

// A For loop's counter follows its bounds as arithmetic does: it starts at the start value and
// steps by adding 1 or the step, so fractional, Currency and Date bounds keep their kind; text
// bounds are read as numbers. Each row shows the values the body saw, then the counter after
// the loop (the first value that failed the test) and its type code.
TEST(VbScripts, ForCountersFollowTheirBounds)
{
    // AHead is the text up to and including the For line, so it can set n or s first. For "For i =
    // 0.5 To 2" the body adds "0.5;" and "1.5;", the next value 2.5 is past the end, and the tail
    // "|2.5/5" says it is a Double. The 8 in front of each expected text is the type of r itself,
    // a string.
    const auto loop = [](const QString& AHead) {
        return u"Dim r, i, n, s : r = \"\"\n"_s + AHead
               + u"\nr = r & i & \";\"\nNext\nr = r & \"|\" & i & \"/\" & VarType(i)"_s;
    };
    // The last number in a row is the type code of the counter: 3 Integer, 5 Double, 6 Currency, 7
    // Date. It follows the start value and the step, while the end only limits the loop: "1 To
    // CCur(2.5)" stays 3, but a start of "1" in quotes becomes 5. Empty as an end counts as 0, so
    // that loop does not run. The step -0.25 is exact in binary, which is why the row can expect
    // the loop to hit 0 precisely.
    const TextCase cases[] = {
        // a fractional start counts from there, not from its rounded value
        {loop(u"For i = 0.5 To 2"_s), u"8:0.5;1.5;|2.5/5"_s},
        {loop(u"For i = -1.5 To 0"_s), u"8:-1.5;-0.5;|0.5/5"_s},
        // a fractional end is a limit, not a value to round (3.5 rounds up, 2.7 as well)
        {loop(u"For i = 1 To 3.5"_s), u"8:1;2;3;|4/3"_s},
        {loop(u"For i = 1 To 2.7"_s), u"8:1;2;|3/3"_s},
        {loop(u"n = 2.7 : For i = 1 To n"_s), u"8:1;2;|3/3"_s},
        {loop(u"For i = 0 To -0.5"_s), u"8:|0/3"_s},
        {loop(u"For i = 0.5 To 0.2"_s), u"8:|0.5/5"_s},
        // a whole number written as a real stays a real
        {loop(u"For i = 1.0 To 2"_s), u"8:1;2;|3/5"_s},
        // negative steps, whole and fractional, with fractional ends
        {loop(u"For i = 3 To 0.5 Step -1"_s), u"8:3;2;1;|0/3"_s},
        {loop(u"For i = 1 To 0 Step -0.25"_s), u"8:1;0.75;0.5;0.25;0;|-0.25/5"_s},
        {loop(u"For i = -0.5 To -2 Step -1"_s), u"8:-0.5;-1.5;|-2.5/5"_s},
        // Currency and Date bounds keep their kind
        {loop(u"For i = CCur(0.25) To 2"_s), u"8:0.25;1.25;|2.25/6"_s},
        {loop(u"For i = 1 To CCur(2.5)"_s), u"8:1;2;|3/3"_s},
        {u"Dim r, d : r = \"\"\nFor d = #2021/3/30# To #2021/4/1#\nr = r & Day(d) & \";\"\n"
         "Next\nr = r & VarType(d)"_s,
         u"8:30;31;1;7"_s},
        // text bounds and steps are numbers, not text to compare or to join
        {loop(u"For i = \"1\" To \"3\""_s), u"8:1;2;3;|4/5"_s},
        {loop(u"For i = 1 To \"10\""_s), u"8:1;2;3;4;5;6;7;8;9;10;|11/3"_s},
        {loop(u"For i = 1 To 2 Step \"0.5\""_s), u"8:1;1.5;2;|2.5/5"_s},
        {loop(u"For i = \"9\" To \"10\" Step \"1\""_s), u"8:9;10;|11/5"_s},
        // start values known only when the loop starts
        {loop(u"s = 1 : For i = s To 3"_s), u"8:1;2;3;|4/3"_s},
        {loop(u"s = 0.5 : For i = s To 2"_s), u"8:0.5;1.5;|2.5/5"_s},
        {loop(u"For i = 1 To Empty"_s), u"8:|1/3"_s},
        // whole-number bounds keep the Integer counter
        {loop(u"For i = 1 To 3"_s), u"8:1;2;3;|4/3"_s},
        {loop(u"n = 3 : For i = 2 - 1 To n"_s), u"8:1;2;3;|4/3"_s},
        {loop(u"For i = 1 To 1 + 1"_s), u"8:1;2;|3/3"_s},
    };
    // Here the main code runs the loops, so the counter is a global variable.
    expectTable(cases, runScript);
    // The same counters in a routine, where the control variable is a local cell.
    EXPECT_EQ(runScript(u"Dim r\nSub S\nDim i, n : n = 2.7 : r = \"\"\nFor i = 0.5 To n\n"
                        "r = r & i & \";\"\nNext\nFor i = 1 To n\nr = r & i & \";\"\nNext\n"
                        "r = r & \"|\" & i\nEnd Sub\nS"_s),
              u"8:0.5;1.5;2.5;1;2;|3"_s);
    // A counter the loop's own text may change is not taken for a whole number: by an
    // assignment, a call that gets it by reference, an inner For over it.
    const TextCase written[] = {
        {u"Dim r\nSub S\nDim i : r = \"\"\nFor i = 1 To 2\ni = i + 0.5\nr = r & i & \";\"\n"
         "Next\nr = r & \"|\" & i\nEnd Sub\nS"_s,
         u"8:1.5;|2.5"_s},
        {u"Dim r\nSub Bump(x)\nx = x + 0.5\nEnd Sub\nSub S\nDim i, j : r = \"\"\n"
         "For i = 1 To 1\nBump i\nFor j = i To 3\nr = r & j & \";\"\nNext\nNext\n"
         "r = r & \"|\" & i\nEnd Sub\nS"_s,
         u"8:1.5;2.5;|2.5"_s},
        {u"Dim r\nSub S\nDim i, j : r = \"\"\nFor i = 1 To 1\nFor i = 0.5 To 0.5\nNext\n"
         "For j = i To 3\nr = r & j & \";\"\nNext\nNext\nr = r & \"|\" & i\nEnd Sub\nS"_s,
         u"8:1.5;2.5;|2.5"_s},
        // left alone, an outer counter is a whole number an inner loop may count from
        {u"Dim r\nSub S\nDim i, j, n : r = \"\" : n = 3\nFor i = 1 To n\nFor j = i + 1 To n\n"
         "r = r & i & j & \";\"\nNext\nNext\nFor i = 3 To 1 Step -1\nFor j = i To 2\n"
         "r = r & j\nNext\nNext\nEnd Sub\nS"_s,
         u"8:12;13;23;212"_s},
    };
    // In the first row i goes from 1 to 1.5, the loop adds 1, and 2.5 is past 2, so one value is
    // shown. If i were taken for a whole number, the inner loops of the next two rows could not
    // start from 1.5. In the last row the pairs give "12;13;23;"; then i = 3 shows nothing, i = 2
    // shows "2" and i = 1 shows "12", together "212".
    expectTable(written, runScript);
    // text that is no number is an error, not a loop that compares text
    EXPECT_EQ(runScript(u"Dim r, i\nFor i = 1 To \"abc\"\nNext"_s),
              u"Invalid variant type conversion"_s);
    // The start value is converted like the end, and the error comes before the body can run.
    EXPECT_EQ(runScript(u"Dim r, i\nFor i = \"x\" To 2\nNext"_s),
              u"Invalid variant type conversion"_s);
}

// Chains of 50,000 operands compile and run in every result mode: emission, the dump and
// destruction walk them in a loop (they recursed once per operand and overflowed the stack),
// and `Or`/`And` still stop at the deciding operand.
TEST(VbScripts, LongOperatorChains)
{
    // Large enough that one native call per operand would use up an ordinary stack.
    constexpr int kOperands = 50000;
    // Builds 49,999 copies of AOperand and then ALast, joined by the operator. ALast may carry
    // more of the expression, such as "7 Or Side", which puts the deciding operand and one that
    // must not be evaluated at the very end.
    const auto chain = [](const QString& AOperand, const QString& AOperator, const QString& ALast) {
        QStringList parts(kOperands - 1, AOperand);
        parts << ALast;
        return parts.join(u' ' + AOperator + u' ');
    };
    // Side adds 1 to n each time it runs, so n tells how often the chain evaluated it.
    const QString side = u"Dim r, n : n = 0\nFunction Side\nn = n + 1 : Side = 1\nEnd Function\n"_s;
    // "7/0" means that 7 decided the Or and Side was not called; "yes1" means that the chain went
    // through all the zeros and called Side once. The subtraction is 2 minus 49,999 times 2, which
    // is -99996, so the comparison at the end of that chain must be True. The tree therefore has
    // to group to the left: any other grouping gives another number.
    const TextCase cases[] = {
        // as a value: the deciding operand, the rest not evaluated
        {side + u"r = "_s + chain(u"0"_s, u"Or"_s, u"7 Or Side"_s) + u"\nr = r & \"/\" & n"_s,
         u"8:7/0"_s},
        {side + u"r = "_s + chain(u"1"_s, u"And"_s, u"0 And Side"_s) + u"\nr = r & \"/\" & n"_s,
         u"8:0/0"_s},
        // as a condition, both ways
        {side + u"If "_s + chain(u"0"_s, u"Or"_s, u"Side"_s) + u" Then r = \"yes\" & n"_s,
         u"8:yes1"_s},
        {side + u"If "_s + chain(u"1"_s, u"And"_s, u"0"_s) + u" Then r = 1 : Else r = 2"_s, u"3:2"_s},
        {side + u"Do\nn = n + 1\nLoop While "_s + chain(u"0"_s, u"Or"_s, u"n < 3"_s) + u"\nr = n"_s,
         u"3:3"_s},
        // arithmetic and comparisons in one chain
        {u"Dim r : r = "_s + chain(u"1"_s, u"+"_s, u"1"_s), u"3:50000"_s},
        {u"Dim r : r = "_s + chain(u"2"_s, u"-"_s, u"2 = -99996"_s), u"11:True"_s},
    };
    expectTable(cases, runScript);
    // Scripts do not go through the dump, so it gets a chain of its own. Only the absence of an
    // error is checked, not the long text.
    EXPECT_EQ(errorOf([&] { (void)dumpExpr(chain(u"a"_s, u"Or"_s, u"b"_s)); }), u"ok"_s);
}

// The machine turns the positions the front end stamps into lines and columns (0-based line,
// 1-based column): a compile error at its token, a runtime error at the name that failed.
TEST(VbScripts, ErrorsPointIntoTheSource)
{
    const TextCase cases[] = {
        {u"Dim r\nr = 1\nr = Nobody + 1"_s, u"2:10 Undeclared identifier: 'Nobody'"_s},
        {u"Dim r\nSub S\n  r = (1\nEnd Sub"_s, u"2:9 Invalid token: 'end of line'."_s},
        {u"Dim r\nr = \"abc\n+ 1"_s, u"1:8 Unterminated string"_s},
        {u"Dim r\nr = 1 / 0"_s, u"1:7 Floating point division by zero"_s},
        // an error at the end of the text lies just past the last line
        {u"If 1 Then\nr = 1\n"_s, u"1:6 Invalid token: 'end of file'."_s},
    };
    expectTable(cases, [](const QString& AText) {
        // Each row has a new machine, so no error or global of one script can show in the next.
        TQZVVirtMachine vm(makeCom<TQZVVbLanguage>());
        QString where;
        vm.OnFormatException = [&](TQZVVirtMachine&, int ALine, int AColumn, Exception& E) {
            // Keeps the first report, should the hook be called again while the same error passes
            // through further code.
            if (where.isEmpty())
                where = u"%1:%2 %3"_s.arg(ALine).arg(AColumn).arg(E.Message());
        };
        // The exception itself is dropped, because the hook has already noted what matters. A
        // script that runs without an error returns an empty text and fails its row.
        try {
            vm.Initialize(AText);
            vm.Open();
        } catch (const Exception&) {
        }
        return where;
    });
}

// ---- random input ---------------------------------------------------------------------------

const char16_t* const kSeedScripts[] = {
    uR"(Dim g, a(3), str
' a comment
Function F(ByVal n, m)
  Dim t : t = 0
  If n < 2 Then F = n : Else F = F(n - 1) + m
  For t = 1 To 3 Step 1
    If t = 2 Then Exit For
  Next
  Do While t > 0 : t = t - 1 : Loop
  Return n
End Function
Sub S(x)
  Select Case x
  Case 1, 2
    MsgBox "one or two", vbOK
  Case Else
    Call MsgBox("x")
  End Select
  Try
    Throw "x"
  Catch e As "y"
    x = e
  Catch
    Throw
  Finally
    x = 1
  End Try
End Sub
ReDim Preserve a(5)
Erase a
str = "a" & #2021/3/4# & &FF & 1.5e3 & [odd name]
Set g = New Foo.Bar(1, 2).Baz
g = TypeOf g Is Foo Or g Is Not Nothing And Not True Imp False Eqv Null Xor Empty
S (1), 2
Do
  Exit Do
Loop Until F(1, 2) Mod 3 \ 2 >= 1 _
  Or 2 ^ 3 <= -4
)",
};

// What a random text may do: compile, or fail with a compile error inside the text.
int compileOrReportError(const QString& AText)
{
    try {
        // The constructor does all the work: it parses the text and emits every procedure and the
        // main code. The script is not run.
        codegen::Compiled compiled(AText);
        return 0;
    } catch (const EQZVVbCompiler& e) {
        EXPECT_GE(e.SourcePos(), 0) << AText.toStdString();
        // One past the last character is allowed, since the end of line and the end of file that
        // the scanner adds lie there; for an empty text that is position 1.
        EXPECT_LE(e.SourcePos(), AText.size() + 1) << AText.toStdString();
        EXPECT_FALSE(e.Message().isEmpty());
        // Counted as an error by the caller, and not a failure of the test. An exception of
        // another class is not caught here and does fail it.
        return 1;
    }
}

// Bounded random input: mutated real scripts and soups of tokens. Anything else than a
// compile or a compile error (a crash, a hang, a sanitizer report, another exception) fails.
TEST(VbRandomInput, CompilesOrReportsAnError)
{
    // The seed is fixed, so a text that fails in one run turns up again in the next and can be
    // debugged.
    std::mt19937 random(20261218);
    // Gives 0 to AMax - 1. AMax must be above zero, because it is the divisor; the callers add 1
    // to a size that could be 0.
    auto pick = [&](int AMax) { return int(random() % unsigned(AMax)); };
    QStringList seeds;
    for (const char16_t* seed : kSeedScripts)
        seeds << QString::fromUtf16(seed);
    // The unchanged seeds must compile. Otherwise the mutations would mostly repeat one old error,
    // so ASSERT_EQ ends the test at once.
    for (const QString& seed : seeds)
        ASSERT_EQ(errorOf([&] { codegen::Compiled compiled(seed); }), u"ok"_s);

    QStringList fragments;
    // Walks the token kinds from 0 to ptNew and uses their descriptions as source. Keywords and
    // operators come out as written in a script; others, such as "end of line", go in as ordinary
    // words.
    for (int t = 0; t <= ptNew; ++t)
        fragments << QString::fromLatin1(VbTokenDescription(TQZVVbToken(t)).S);
    // Adds what the descriptions cannot give: real names, numbers and line ends, complete closers
    // such as "End If", and openers with nothing to close them, such as a lone quote, [ or #. The
    // null character is built from a QChar.
    fragments << u"x"_s << u"F"_s << u"S"_s << u"e"_s << u"1"_s << u"&F"_s << u"2.5"_s
              << u"\"s\""_s << u"#1/2#"_s << u"[a b]"_s << u"'c\n"_s << u"\n"_s << u"\r\n"_s
              << u"_\n"_s << u":"_s << u"\u00e4"_s << u"\""_s << u"["_s << u"#"_s << u"_"_s
              << QString(QChar(0)) << u"End If"_s << u"End Sub"_s << u"End Function"_s
              << u"End Select"_s << u"End Try"_s;

    int compiled = 0;
    int errors = 0;
    constexpr int kMutations = 3000;
    constexpr int kSoups = 3000;
    for (int n = 0; n < kMutations; ++n) {
        // A copy, so the edits do not pile up in the seed.
        QString text = seeds[pick(int(seeds.size()))];
        // One to four edits keep most of the script intact, so errors also appear deep inside
        // otherwise good code.
        const int edits = 1 + pick(4);
        for (int e = 0; e < edits; ++e) {
            // May be equal to the size, which means the end of the text; that is a valid place for
            // insert, remove and truncate.
            const int at = pick(int(text.size()) + 1);
            switch (pick(5)) {
            case 0:
                text.remove(at, 1 + pick(8));
                break;
            case 1:
                text.insert(at, u' ' + fragments[pick(int(fragments.size()))] + u' ');
                break;
            case 2:
                // There is no character to replace at the very end. Three times in four the new
                // one is ASCII, otherwise any 16-bit value, which includes halves of surrogate
                // pairs.
                if (at < text.size())
                    text[at] = QChar(char16_t(pick(4) ? pick(128) : pick(65536)));
                break;
            case 3:
                text.truncate(at);
                break;
            case 4:
                // Copies up to 40 characters from anywhere in the text to another place, which
                // tends to double names, openers or whole lines.
                text.insert(at, text.mid(pick(int(text.size()) + 1), 1 + pick(40)));
                break;
            }
        }
        (compileOrReportError(text) ? errors : compiled)++;
    }
    for (int n = 0; n < kSoups; ++n) {
        // Every second soup is wrapped in a Sub, so the tokens also reach the parser's rules for
        // the inside of a routine.
        QString text = n % 2 ? u"Sub S\n"_s : QString();
        const int length = 1 + pick(60);
        for (int i = 0; i < length; ++i)
            text += fragments[pick(int(fragments.size()))] + u' ';
        // Matches the opening line above. The soup may well have ended the Sub already, and then
        // this line is one more stray token.
        if (n % 2)
            text += u"\nEnd Sub"_s;
        (compileOrReportError(text) ? errors : compiled)++;
    }
    // Statements and expressions prepared on their own take the other entry points.
    for (int n = 0; n < 1000; ++n) {
        QString text;
        const int length = 1 + pick(12);
        for (int i = 0; i < length; ++i)
            text += fragments[pick(int(fragments.size()))] + u' ';
        // Callbacks and parser are new for each text but shared by its two entries, so ParseExpr
        // also has to work on a parser whose ParseStmt has just failed.
        RecordingCallbacks cbs;
        TQZVVbParser parser(cbs);
        EmptyNamespace globals;
        for (int entry = 0; entry < 2; ++entry) {
            try {
                std::unique_ptr<IQZVEmitable> tree =
                    entry ? parser.ParseExpr(text) : parser.ParseStmt(text);
                // Emits the tree as a small unit of its own, with the same order of BeginEmit,
                // icRet and EndEmit as the main code in Compiled.
                TQZVByteCode code;
                code.BeginEmit(u"Prepared"_s, &globals, 0);
                tree->Emit(globals, code);
                code.Emit(icRet);
                code.EndEmit();
                ++compiled;
            } catch (const EQZVVbCompiler& e) {
                // The same upper bound as for whole modules. The error may come from parsing or
                // from emitting, and both count.
                EXPECT_LE(e.SourcePos(), text.size() + 1);
                ++errors;
            }
        }
    }
    // Makes 8000 results in total: 3000 mutations, 3000 soups, and two entries for each of 1000
    // short texts.
    std::cout << "[ random  ] " << compiled + errors << " inputs: " << compiled << " compiled, "
              << errors << " compile errors\n";
    // These two bounds guard the test itself. If almost everything failed, or almost everything
    // compiled, the input would no longer exercise both paths.
    EXPECT_GT(compiled, 100);
    EXPECT_GT(errors, 1000);
}

// Random programs from the grammar: each must compile, and its code must pass the emitter's
// stack and label checks (assertions in this build).
class ProgramGenerator {
public:
    // The whole output follows from the seed, so one build produces the same programs in each run.
    explicit ProgramGenerator(unsigned ASeed) : FRandom(ASeed) {}

    QString Program()
    {
        QString text = u"Dim g1, g2\n"_s;
        // None, one or two routines; the main code is added in every case.
        const int routines = Pick(3);
        for (int i = 0; i < routines; ++i) {
            // Has to be set before StmtList is called, because Stmt reads it to decide whether
            // Return may carry a value.
            FInFunction = Pick(2);
            // The loop index goes into the name, so two routines of one program cannot collide.
            text += FInFunction ? u"Function F%1(a, ByVal b, ByRef c)\n"_s.arg(i)
                                : u"Sub P%1(a)\n"_s.arg(i);
            // v2 is declared as an array here, which gives the ReDim statements below a local to
            // work on. The list starts outside of any loop.
            text += u"Dim v1, v2(2)\n"_s + StmtList(3, false, false) + u'\n';
            text += FInFunction ? u"End Function\n"_s : u"End Sub\n"_s;
        }
        // The main code has no result, so from here on Return must stand alone.
        FInFunction = false;
        return text + StmtList(3, false, false) + u'\n';
    }

private:
    int Pick(int AMax) { return int(FRandom() % unsigned(AMax)); }
    // Draws from one fixed list without regard to what is declared. Names unknown at a given place
    // still compile, since they are looked up only at run time, and no generated program is run.
    QString Name()
    {
        static const char16_t* const names[] = {u"a", u"b", u"c", u"v1", u"v2", u"g1", u"g2",
                                                u"x", u"Obj", u"MsgBox", u"e"};
        return QString::fromUtf16(names[Pick(int(std::size(names)))]);
    }
    // A name followed by up to two links, each a member or an argument list, for example
    // "g1.Member(x, 3)".
    QString Designator(int ADepth)
    {
        QString text = Name();
        const int links = Pick(3);
        for (int i = 0; i < links; ++i)
            text += Pick(2) ? u".Member"_s : u'(' + Args(ADepth) + u')';
        return text;
    }
    QString Args(int ADepth)
    {
        QStringList args;
        const int count = Pick(3);
        // Passes a smaller depth to Expr. Designator and Args hand their depth on unchanged, so
        // this step is what brings the recursion to an end.
        for (int i = 0; i < count; ++i)
            args << Expr(ADepth - 1);
        return args.join(u", "_s);
    }
    QString Expr(int ADepth)
    {
        // At the bottom only a name or a digit from 0 to 4 is left, neither of which goes deeper.
        if (ADepth <= 0)
            return Pick(2) ? Name() : QString::number(Pick(5));
        static const char16_t* const ops[] = {u"+", u"-", u"*", u"/", u"\\", u"Mod", u"And",
                                              u"Or", u"Xor", u"Eqv", u"Imp", u"=", u"<>", u"<",
                                              u"<=", u">", u">=", u"&", u"^", u"Is"};
        // Nine of the eleven numbers have a case; the other two fall to the default, so a binary
        // operation is twice as likely as each other form.
        switch (Pick(11)) {
        case 0: return QString::number(Pick(1000));
        case 1: return u"\"s\""_s;
        case 2: return u"1.5"_s;
        case 3: return u"Nothing"_s;
        case 4: return u"(Not "_s + Expr(ADepth - 1) + u')';
        case 5: return u"-"_s + Expr(ADepth - 1);
        case 6: return u"New Obj("_s + Args(ADepth) + u')';
        case 7: return u"(TypeOf "_s + Expr(ADepth - 1) + u" Is Obj)"_s;
        case 8: return Designator(ADepth);
        default:
            // The parentheses keep any mix of operators valid, whatever their binding, and also
            // let the result stand behind a minus or as an operand of Is.
            return u'(' + Expr(ADepth - 1) + u' ' + QString::fromUtf16(ops[Pick(int(std::size(ops)))])
                   + u' ' + Expr(ADepth - 1) + u')';
        }
    }
    // One to three statements, each on its own line. The flags say what encloses the list, and
    // AInCatch defaults to false so that a caller has to ask for it.
    QString StmtList(int ADepth, bool AInFor, bool AInDo, bool AInCatch = false)
    {
        QStringList stmts;
        const int count = 1 + Pick(3);
        for (int i = 0; i < count; ++i)
            stmts << Stmt(ADepth, AInFor, AInDo, AInCatch);
        return stmts.join(u'\n');
    }
    QString Stmt(int ADepth, bool AInFor, bool AInDo, bool AInCatch)
    {
        // With the depth used up only an assignment is produced, which contains no further
        // statements.
        if (ADepth <= 0)
            return Designator(1) + u" = "_s + Expr(1);
        const int d = ADepth - 1;
        // Fourteen numbers have a case and the last two fall to the default, a call without
        // parentheses. The nested lists get d, one level less, and pass on the flags that still
        // hold inside them.
        switch (Pick(16)) {
        // The one-line form, with the separator before Else that the parser asks for.
        case 0: return u"If "_s + Expr(2) + u" Then "_s + Designator(1) + u" = 1 : Else x = 2"_s;
        case 1: return u"If "_s + Expr(2) + u" Then\n"_s + StmtList(d, AInFor, AInDo, AInCatch)
                       + u"\nElseIf "_s + Expr(1) + u" Then\n"_s + StmtList(d, AInFor, AInDo, AInCatch)
                       + u"\nElse\n"_s + StmtList(d, AInFor, AInDo, AInCatch) + u"\nEnd If"_s;
        // Sets AInFor for the body and leaves AInDo as it was, since an Exit Do may leave an outer
        // loop from inside the For.
        case 2: return u"For x = 1 To "_s + Expr(1) + (Pick(2) ? u" Step -1"_s : QString()) + u'\n'
                       + StmtList(d, true, AInDo, AInCatch) + u"\nNext"_s;
        case 3: return u"Do While "_s + Expr(1) + u'\n' + StmtList(d, AInFor, true, AInCatch) + u"\nLoop"_s;
        case 4: return u"Do\n"_s + StmtList(d, AInFor, true, AInCatch) + u"\nLoop Until "_s + Expr(1);
        case 5: return u"Select Case "_s + Expr(1) + u"\nCase 1, 2\n"_s + StmtList(d, AInFor, AInDo, AInCatch)
                       + u"\nCase Else\n"_s + StmtList(d, AInFor, AInDo, AInCatch) + u"\nEnd Select"_s;
        // Only the two Catch lists pass true for AInCatch. The Try and Finally lists fall back to
        // false even inside an outer Catch, because a bare Throw is an error there.
        case 6: return u"Try\n"_s + StmtList(d, AInFor, AInDo) + u"\nCatch e As Obj\n"_s
                       + StmtList(d, AInFor, AInDo, true) + u"\nCatch\n"_s + StmtList(d, AInFor, AInDo, true)
                       + (Pick(2) ? u"\nFinally\n"_s + StmtList(d, AInFor, AInDo) : QString()) + u"\nEnd Try"_s;
        case 7: return u"Throw "_s + Expr(1);
        // Raising again without a value is allowed only in a Catch; elsewhere the statement gets a
        // value to stay valid.
        case 8: return AInCatch ? u"Throw"_s : u"Throw 1"_s;
        // Exit is produced only for a kind of loop that does enclose the statement. In both kinds
        // at once it leaves the For, and outside of any loop an assignment takes its place.
        case 9: return AInFor ? u"Exit For"_s : AInDo ? u"Exit Do"_s : u"x = 1"_s;
        case 10: return FInFunction ? u"Return "_s + Expr(1) : u"Return"_s;
        // The counter goes into both names, giving "Dim d0(3), i0 = 2" and then d1 and i1. A
        // repeated name in one routine would be a compile error, so the numbers are never used
        // twice.
        case 11: return u"Dim d%1(3), i%1 = 2"_s.arg(FDims++);
        case 12: return u"ReDim Preserve v2("_s + Expr(1) + u')';
        case 13: return u"Erase "_s + Name();
        case 14: return u"Call "_s + Designator(2);
        // Arguments without parentheses, as in "MsgBox x, 1". With no arguments a name and a
        // trailing blank remain, which is still a call.
        default: return Name() + u' ' + Args(2);
        }
    }

    std::mt19937 FRandom;
    // Tells Stmt whether the text being built belongs to a Function; Program sets it for each
    // routine and clears it for the main code.
    bool FInFunction = false;
    // Is not reset between programs, so the numbers keep rising over the whole run.
    int FDims = 0;
};

TEST(VbRandomInput, GeneratedProgramsCompile)
{
    // One generator serves all 400 programs, so each continues the random sequence where the one
    // before it stopped.
    ProgramGenerator generator(4242);
    constexpr int kPrograms = 400;
    for (int n = 0; n < kPrograms; ++n) {
        const QString text = generator.Program();
        // Every program is valid by construction, so any error text is a failure, and the source
        // is printed with it. A program that trips an assertion of the emitter ends the run before
        // that.
        EXPECT_EQ(errorOf([&] { codegen::Compiled compiled(text); }), u"ok"_s) << text.toStdString();
    }
    std::cout << "[ random  ] " << kPrograms << " generated programs compiled\n";
}

} // namespace
} // namespace qzv
