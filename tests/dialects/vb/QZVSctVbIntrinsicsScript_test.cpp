// VB scripts calling the built-in routines and constants through the dialect's own compiler and
// the machine: how the front end's call forms (with and without parentheses, Call, a used or
// dropped result) meet the built-ins' call-shape rules, and the routines' results and errors as
// scripts see them.
#include <dialects/vb/QZVSctVbCompiler.h>
#include <dialects/vb/QZVSctVbIntrinsics.h>

#include <engine/QZVSctVM.h>

#include <platform/base/FormatSettings.h>
#include <platform/ole/Dispatch.h>
#include <platform/ole/VarConv.h>

#include <tests/support/TestSupport.h>

#include <gtest/gtest.h>

#include <QLocale>
#include <QString>

using namespace Qt::StringLiterals;

namespace qzv {
namespace {

// Fixture for whole scripts: a test hands Run a VB source and compares one string, so type, value
// and error message are all checked by a single equality. The default QLocale is pinned to en_US
// and the format settings to the invariant ones, because expected texts such as "Feb" and "Sunday"
// would otherwise follow the computer the tests run on.
class VbScriptBuiltIns : public ::testing::Test {
protected:
    VbScriptBuiltIns() : FPreviousLocale(QLocale()) { QLocale::setDefault(QLocale(u"en_US"_s)); }
    ~VbScriptBuiltIns() override
    {
        // Both the locale and the host hooks outlive the fixture, so they are put back here.
        // HostDialogs installs a hook that holds a reference to a local list, which must not be
        // called once that test has ended.
        QLocale::setDefault(FPreviousLocale);
        SetVbHostHooks({});
    }

    // Runs a module's main code and shows its global r as "TypeName value" (arrays joined with
    // commas), or the message of the error compiling or running raised.
    static QString Run(const QString& ASource)
    {
        // A new machine for each source, so that no global of one script can be seen by the next.
        TQZVVirtMachine vm(makeCom<TQZVVbLanguage>());
        try {
            // Initialize and Open share the try block, so an expected message does not tell
            // whether compiling or running raised it.
            vm.Initialize(ASource);
            vm.Open();
            // Every script must declare r. It is read before Close, and the formatting below works
            // on this local value.
            const Variant r = vm.ReadVar(u"r"_s);
            vm.Close();
            if (r.isArray()) {
                // Walks the first dimension from its own low bound. For Split("a b c") the bound
                // is 0 with 3 elements, which shows as "Array 0..2 {a,b,c}".
                QStringList items;
                const ArrayBound b = r.arrayBound(0);
                for (int32_t i = b.lowBound; i < b.lowBound + b.elementCount; ++i)
                    items << varToStr(r.arrayGet(std::span(&i, 1)));
                return u"Array %1..%2 {%3}"_s.arg(b.lowBound)
                    .arg(b.lowBound + b.elementCount - 1)
                    .arg(items.join(u','));
            }
            // Null and Empty show as one bare word. The empty string takes the path below and
            // shows as "String " with a trailing blank, so the three cannot be confused.
            if (r.isNull() || r.isEmpty())
                return r.isNull() ? u"Null"_s : u"Empty"_s;
            return varTypeName(r.vt()) + u" "_s + varToStr(r);
        } catch (const Exception& e) {
            // The exception's class is left out, so the expected messages below are bare texts.
            return e.Message();
        }
    }

private:
    QLocale FPreviousLocale;
    FormatSettingsGuard FSettings{FormatSettings::invariant()};
};

struct ScriptCase {
    QString Source;
    QString Expected;
};

const QString kMismatch = u"Invalid type cast or type mismatch"_s;
const QString kInvalidOp = u"Invalid variant operation"_s;
const QString kArgCount = u"Invalid argument count"_s;

TEST_F(VbScriptBuiltIns, CallForms)
{
    // A constant rejects parentheses and a procedure rejects being read as a value, both with the
    // mismatch message. The string case makes three copies of code 65 and two of code 66, "AAA"
    // and "BB", under two spellings of one name.
    const ScriptCase cases[] = {
        {u"Dim r : r = vbOK"_s, u"Integer 1"_s},
        {u"Dim r : r = VBOK"_s, u"Integer 1"_s},
        {u"Dim r : r = vbOK()"_s, kMismatch},
        {u"Dim r : r = Year(Now) >= 2000"_s, u"Boolean True"_s},
        {u"Dim r : r = Year(Now()) >= 2000"_s, u"Boolean True"_s},
        {u"Dim r : r = Randomize"_s, kMismatch},
        {u"Dim r : Randomize : r = 1"_s, u"Integer 1"_s},
        {u"Dim r : Call Randomize : r = 1"_s, u"Integer 1"_s},
        {u"Dim r : Call Randomize() : r = 1"_s, u"Integer 1"_s},
        {u"Dim r : r = Len(\"abc\")"_s, u"Integer 3"_s},
        {u"Dim r : r = Left(\"abc\")"_s, kArgCount},
        {u"Dim r : r = Mid(\"abc\")"_s, kArgCount},
        // a function's result may be dropped: Left runs as a statement
        {u"Dim r : Left \"abc\", 1 : r = 2"_s, u"Integer 2"_s},
        // a script's own global hides the built-in of the same name
        {u"Dim r\nFunction Len(x)\nLen = 42\nEnd Function\nr = Len(\"abc\")"_s, u"Integer 42"_s},
        {u"Dim r, vbYes : vbYes = 3 : r = vbYes"_s, u"Integer 3"_s},
        {u"Dim r : r = string(3, 65) & STRING(2, 66)"_s, u"String AAABB"_s},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.Source.toStdString());
        EXPECT_EQ(Run(c.Source), c.Expected);
    }
}

TEST_F(VbScriptBuiltIns, Routines)
{
    // Many cases join several results with & to check them in one string. "2420" is Round(2.5) =
    // 2, Round(3.5) = 4 and type code 20, Int64; "36" is InStr finding position 3, then 6 when it
    // starts at 4. The conversion sum is 7 + 2 + 0.5 + 44 = 53.5, as CByte keeps 300 - 256.
    // RGB(255, 0, 1) is 255 + 65536 = 65791.
    const ScriptCase cases[] = {
        {u"Dim r : r = Mid(\"abcdef\", 2, 3)"_s, u"String bcd"_s},
        {u"Dim r : r = Mid(\"abc\", 0)"_s, kInvalidOp},
        {u"Dim r : r = Mid(\"abc\", 5)"_s, u"String "_s},
        {u"Dim r : r = Left(\"abc\", 10) & Right(\"abc\", 2)"_s, u"String abcbc"_s},
        {u"Dim r : r = Len(Null)"_s, u"Null"_s},
        {u"Dim r : r = IsNull(UCase(Null))"_s, u"Boolean True"_s},
        {u"Dim r : r = InStr(\"abcabc\", \"c\") & InStr(4, \"abcabc\", \"c\")"_s, u"String 36"_s},
        {u"Dim r : r = InStr(1, \"ABC\", \"b\", vbTextCompare) & InStr(1, \"ABC\", \"b\")"_s,
         u"String 20"_s},
        {u"Dim r : r = InStrRev(\"abcabc\", \"c\") & InStrRev(\"abcabc\", \"c\", 5)"_s,
         u"String 63"_s},
        {u"Dim r : r = Replace(\"aaa\", \"a\", \"b\", 2)"_s, u"String bb"_s},
        {u"Dim r : r = Replace(\"abcabc\", \"b\", \"\", 1, 1)"_s, u"String acabc"_s},
        {u"Dim r : r = Split(\"a b c\")"_s, u"Array 0..2 {a,b,c}"_s},
        {u"Dim r : r = UBound(Split(\"\"))"_s, u"Integer -1"_s},
        {u"Dim r : r = Split(\"a,b,\", \",\")"_s, u"Array 0..2 {a,b,}"_s},
        {u"Dim r : r = Split(\"a,b,c\", \",\", 2)"_s, u"Array 0..1 {a,b,c}"_s},
        {u"Dim r : r = Join(Array(1, 2, 3), \"-\")"_s, u"String 1-2-3"_s},
        {u"Dim r : r = UBound(Filter(Array(\"a\", \"b\", \"a\"), \"a\")) + 1"_s, u"Integer 2"_s},
        {u"Dim r : r = Round(2.5) & Round(3.5) & VarType(Round(1))"_s, u"String 2420"_s},
        {u"Dim r : r = Round(1.005, 17)"_s, kInvalidOp},
        {u"Dim r : r = Int(-1.5) & \" \" & Fix(-1.5)"_s, u"String -2 -1"_s},
        {u"Dim r : r = Hex(255) & \" \" & Hex(65536) & \" \" & Oct(8) & \" \" & Hex(-1)"_s,
         u"String FF 10000 10 FFFF"_s},
        {u"Dim r : r = TypeName(Array(1)) & TypeName(Nothing) & TypeName(\"x\")"_s,
         u"String Variant()Nothingstring"_s},
        {u"Dim r : r = DateSerial(21, 14, 1) = #2022/2/1#"_s, u"Boolean True"_s},
        {u"Dim r : r = DateSerial(99, 1, 0) = #1998/12/31#"_s, u"Boolean True"_s},
        {u"Dim r : r = DateAdd(\"m\", 1, #2021/1/31#) = #2021/2/28#"_s, u"Boolean True"_s},
        {u"Dim r : r = DateAdd(\"x\", 1, Now)"_s, kInvalidOp},
        {u"Dim r : r = Weekday(#2021/3/7#) & Weekday(#2021/3/7#, vbMonday)"_s, u"String 17"_s},
        {u"Dim r : r = StrComp(\"b\", \"a\") & StrComp(\"A\", \"a\", 1) & StrComp(\"a\", \"b\")"_s,
         u"String 10-1"_s},
        {u"Dim r : r = Chr(256)"_s, kInvalidOp},
        {u"Dim r : r = Asc(\"\")"_s, kInvalidOp},
        {u"Dim r : r = Asc(\"A\")"_s, u"Integer 65"_s},
        {u"Dim r : r = Sqr(16) + Abs(-1) + Sgn(-3)"_s, u"Double 4"_s},
        {u"Dim r : r = MonthName(2, True) & WeekdayName(1)"_s, u"String FebSunday"_s},
        {u"Dim r, x : r = IsNumeric(\"1e3\") And IsDate(#2021/1/1#) And IsEmpty(x) And IsObject(Nothing)"_s,
         u"Boolean True"_s},
        {u"Dim r, a(2) : r = IsArray(a) & LBound(a) & UBound(a)"_s, u"String True02"_s},
        {u"Dim r : r = CStr(CInt(\"7\") + CLng(2.5) + CDbl(\"0.5\") + CByte(300))"_s,
         u"String 53.5"_s},
        {u"Dim r : r = RGB(255, 0, 1)"_s, u"Integer 65791"_s},
        {u"Dim r : r = Trim(\"  a  \") & \"|\" & Space(2) & \"|\" & StrReverse(\"abc\")"_s,
         u"String a|  |cba"_s},
        {u"Dim r : r = TimeSerial(1, 30, 0) = TimeValue(#2021/1/1 1:30 AM#)"_s, u"Boolean True"_s},
        // the time of a date far from 1899 is the same number as the time built from its parts
        {u"Dim r : r = TimeSerial(10, 20, 30) = TimeValue(#2021/3/7 10:20:30#)"_s,
         u"Boolean True"_s},
        {u"Dim r : r = Hour(#2021/3/7 10:20:30#) & Minute(#2021/3/7 10:20:30#) & Second(#2021/3/7 10:20:30#)"_s,
         u"String 102030"_s},
        {u"Dim r : r = CreateObject(\"Scripting.Dictionary\")"_s,
         u"Invalid class string: Scripting.Dictionary"_s},
        {u"Dim r : r = Rnd < 1 And Timer >= 0"_s, u"Boolean True"_s},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.Source.toStdString());
        EXPECT_EQ(Run(c.Source), c.Expected);
    }
}

TEST_F(VbScriptBuiltIns, HostDialogs)
{
    QStringList shown;
    // The hook answers No only for the decoded pair YesNo and Question. The script passes 36 once
    // as a number and once as vbYesNo + vbQuestion, 4 + 32, so the Integer 7 that r receives
    // proves the sum was split correctly; any other decoding would give 1.
    SetVbHostHooks({[&](const QString& APrompt, const QString&, TQZVVbMsgButtons AButtons,
                        TQZVVbMsgIcon AIcon) {
                        shown << APrompt;
                        return AButtons == TQZVVbMsgButtons::YesNo &&
                                       AIcon == TQZVVbMsgIcon::Question
                                   ? vbrNo
                                   : vbrOK;
                    },
                    [](const QString&, const QString& APrompt, QString& AValue) {
                        // AValue is both input and output. Building the entry from the prompt
                        // shows that the prompt arrived, and returning true confirms the dialog.
                        AValue = APrompt + u"!"_s;
                        return true;
                    }});
    EXPECT_EQ(Run(u"Dim r : MsgBox \"Hi\", 36 : r = MsgBox(\"Sure?\", vbYesNo + vbQuestion)"_s),
              u"Integer 7"_s);
    // Both prompts are listed, so the statement form reached the host although its result was
    // dropped.
    EXPECT_EQ(shown, (QStringList{u"Hi"_s, u"Sure?"_s}));
    EXPECT_EQ(Run(u"Dim r : r = InputBox(\"Name\")"_s), u"String Name!"_s);
}

} // namespace
} // namespace qzv
