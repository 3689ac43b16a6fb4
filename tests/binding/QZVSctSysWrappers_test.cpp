// The System unit's wrappers: scalar conversions, TObject, records and the System routines.
#include "BindingTestClasses.h"

#include <binding/QZVSctSysWrappers.h>

#include <platform/ole/VarConv.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qzv::test {
namespace {

TEST(SysWrappersTest, ScalarsTravelAsPlainVariants)
{
    // A Cardinal travels in a signed 32-bit variant with its bits unchanged, so 3000000000 reads
    // back as 3000000000 - 4294967296 = -1294967296.
    EXPECT_EQ(Cardinal_sw::ToVar(3000000000u).vt(), VT_I4);
    EXPECT_EQ(Cardinal_sw::ToVar(3000000000u).i4(), int32_t(3000000000u));
    // Narrowing keeps the low bits and raises no range error: 0x1FFFFFFFF keeps its low 32 bits,
    // and 300 (0x12C) leaves 0x2C = 44 in a Byte.
    EXPECT_EQ(Cardinal_sw::FromVar(Variant::fromI8(0x1FFFFFFFFll)), 0xFFFFFFFFu);
    EXPECT_EQ(Byte_sw::FromVar(Variant(300)), 44);
    EXPECT_EQ(Smallint_sw::ToVar(int16_t(-5)).i4(), -5);
    EXPECT_EQ(Word_sw::FromVar(Variant(-1)), 0xFFFF);
    EXPECT_EQ(Char_sw::ToVar(u'A').i4(), 65);
    // Text is converted to a number first, so "66" means character code 66, which is B, and not
    // the first character of the string.
    EXPECT_EQ(Char_sw::FromVar(Variant(u"66"_s)), u'B');
    // A nonzero number is normalised to -1 instead of being stored as 7.
    EXPECT_EQ(WordBool_sw::FromVar(Variant(7)), -1);
    EXPECT_TRUE(LongBool_sw::ToVar(2).boolean());
    // Currency holds a scaled integer with four decimals: 1.25 * 10000 = 12500.
    EXPECT_EQ(Currency_sw::FromVar(Variant(1.25)).Scaled, 12500);
    EXPECT_EQ(Currency_sw::ToVar(Currency{12500}).vt(), VT_CY);
    EXPECT_EQ(Int64_sw::ToVar(1ll << 40).vt(), VT_I8);
    EXPECT_EQ(ShortString_sw::FromVar(Variant(QString(300, u'x'))).size(), 255);
    Variant target(5);
    EXPECT_EQ(Variant_sw::FromVar(MakeVarRef(target)).vt(), VT_I4); // references followed
    EXPECT_THROW(Integer_sw::FromVar(Variant(u"abc"_s)), EVariantTypeCastError);
    EXPECT_EQ(Boolean_sw::Class().GetVarType(), VT_BOOL);
    // The declared variant type can differ from the one values travel in: Cardinal declares
    // VT_UI4, while its ToVar above yields VT_I4.
    EXPECT_EQ(Cardinal_sw::Class().GetVarType(), VT_UI4);
    EXPECT_EQ(WideChar_sw::Class().GetTypeName(), u"Char"_s);
}

class SystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestUnit();
        m_system = System_sw::ToVar(m_control);
    }
    Variant Sys(const QString& AName, std::vector<Variant> AArgs = {})
    {
        return Call(m_system, AName, std::move(AArgs));
    }
    void SysProc(const QString& AName, std::vector<Variant> AArgs)
    {
        CallProc(m_system, AName, std::move(AArgs));
    }
    // Folds both ways a call can fail into one string: the exception text for DISP_E_EXCEPTION,
    // otherwise the name of the status, so success reads "S_OK". Pass AWantResult as false for
    // procedures, because asking a procedure for a result is an error of its own and would hide
    // the one under test.
    QString ErrorOf(const QString& AName, std::vector<Variant> AArgs, bool AWantResult = true)
    {
        const TInvokeResult r = RawInvoke(m_system, IdOf(m_system, AName), DISPATCH_METHOD,
                                          std::move(AArgs), AWantResult);
        return r.Status == DISP_E_EXCEPTION ? r.Info.bstrDescription : hresultName(r.Status);
    }
    TFakeScriptControl m_control;
    // Declared after m_control so that it is released first; members are destroyed in reverse
    // order, and this object is bound to that control.
    Variant m_system;
};

TEST_F(SystemTest, Functions)
{
    // Results are compared as text so that one table can cover different result types. Chr keeps
    // the low byte (321 - 256 = 65, "A"). Round and CompToDouble send halves to the even neighbour
    // (2.5 gives 2, 3.5 gives 4). SetMake wraps element numbers at 32, so 34 falls on bit 2 again
    // and 0, 2, 34 give 1 + 4 = 5.
    const struct {
        const char16_t* name;
        std::vector<Variant> args;
        QString expected;
    } cases[] = {
        {u"Chr", {Variant(321)}, u"A"_s},
        {u"Sqr", {Variant(3)}, u"9"_s},
        {u"Abs", {Variant(-2.5)}, u"2.5"_s},
        {u"Frac", {Variant(-2.25)}, u"-0.25"_s},
        {u"Round", {Variant(2.5)}, u"2"_s},
        {u"Round", {Variant(3.5)}, u"4"_s},
        {u"Trunc", {Variant(-3.7)}, u"-3"_s},
        {u"Odd", {Variant(7)}, u"True"_s},
        {u"Copy", {Variant(u"Hello"_s), Variant(2), Variant(3)}, u"ell"_s},
        {u"Copy", {Variant(u"Hello"_s), Variant(9), Variant(3)}, u""_s},
        {u"Pos", {Variant(u"ll"_s), Variant(u"Hello"_s)}, u"3"_s},
        {u"Pos", {Variant(u"z"_s), Variant(u"Hello"_s)}, u"0"_s},
        {u"Length", {Variant(u"Hello"_s)}, u"5"_s},
        {u"Concat", {Variant(u"a"_s), Variant(1), Variant(true)}, u"a1True"_s},
        {u"SetMake", {Variant(0), Variant(2), Variant(34)}, u"5"_s},
        {u"SetMake", {}, u"0"_s},
        {u"SetIn", {Variant(2), Variant(5)}, u"True"_s},
        {u"SetIn", {Variant(1), Variant(5)}, u"False"_s},
        {u"CompToDouble", {Variant(2.5)}, u"2"_s},
        {u"AnsiToUtf8", {Variant(u"\u00e9"_s)}, u"\u00c3\u00a9"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        EXPECT_EQ(varToStr(Sys(QString::fromUtf16(c.name), c.args)), c.expected);
    }
    // The text comparison above cannot tell a 64-bit integer from a real, so the variant types are
    // checked separately.
    EXPECT_EQ(Sys(u"Round"_s, {Variant(2.5)}).vt(), VT_I8);
    EXPECT_EQ(Sys(u"Pi"_s).vt(), VT_R8);
    EXPECT_EQ(varToI4(Get(m_system, u"MaxInt"_s)), 2147483647);
    EXPECT_EQ(varToI4(Get(m_system, u"tlbsCRLF"_s)), 1);
}

TEST_F(SystemTest, RoutinesWriteBackThroughReferencesOnly)
{
    Variant s(0);
    // Element 3 is bit 3, so the empty set becomes 1 << 3 = 8.
    SysProc(u"Include"_s, {MakeVarRef(s), Variant(3)});
    EXPECT_EQ(varToI4(s), 8);
    // Element numbers wrap at 32 here too: 35 - 32 = 3, which clears the bit set above.
    SysProc(u"Exclude"_s, {MakeVarRef(s), Variant(35)});
    EXPECT_EQ(varToI4(s), 0);
    Variant plain(0);
    SysProc(u"Include"_s, {plain, Variant(3)}); // by value: silently dropped
    EXPECT_EQ(varToI4(plain), 0);

    Variant text(u"Hello"_s);
    // Positions count from 1: removing two characters from position 2 of "Hello" leaves "H" +
    // "lo". The Insert below puts "el" back at the same position, and each step works on the text
    // the previous one left.
    SysProc(u"Delete"_s, {MakeVarRef(text), Variant(2), Variant(2)});
    EXPECT_EQ(varToStr(text), u"Hlo"_s);
    SysProc(u"Insert"_s, {Variant(u"el"_s), MakeVarRef(text), Variant(2)});
    EXPECT_EQ(varToStr(text), u"Hello"_s);
    SysProc(u"SetLength"_s, {MakeVarRef(text), Variant(2)});
    EXPECT_EQ(varToStr(text), u"He"_s);

    Variant out;
    // Str writes to its last argument, and the ones between value and target are optional: first
    // the width, then the number of decimals. Width 5 pads "42" with three spaces; width 8 with
    // two decimals pads "1.50" with four.
    SysProc(u"Str"_s, {Variant(42), Variant(5), MakeVarRef(out)});
    EXPECT_EQ(varToStr(out), u"   42"_s);
    SysProc(u"Str"_s, {Variant(1.5), Variant(8), Variant(2), MakeVarRef(out)});
    EXPECT_EQ(varToStr(out), u"    1.50"_s);
    // With neither width nor decimals a real is written in scientific notation, with a leading
    // blank where a minus sign would stand.
    SysProc(u"Str"_s, {Variant(1.5), MakeVarRef(out)});
    EXPECT_EQ(varToStr(out), u" 1.50000000000000E+0000"_s);
    // The value is rounded (7.6 gives 8) but still stored as a real, so the type has to be checked
    // as well as the number.
    SysProc(u"DoubleToComp"_s, {Variant(7.6), MakeVarRef(out)});
    EXPECT_EQ(out.vt(), VT_R8);
    EXPECT_EQ(varToI4(out), 8);
}

TEST_F(SystemTest, ArgumentCountsAndFailures)
{
    // Too many arguments for a routine with optional parameters raise an exception that names the
    // routine. Too few are refused with a plain status, as the one-argument Str and the empty
    // Length call show.
    EXPECT_EQ(ErrorOf(u"Random"_s, {Variant(1), Variant(2)}),
              u"Wrong argument count. Method or property called: Random"_s);
    EXPECT_EQ(ErrorOf(u"Str"_s, {Variant(1)}, false), u"DISP_E_BADPARAMCOUNT"_s);
    EXPECT_EQ(ErrorOf(u"Str"_s, {Variant(1), Variant(2), Variant(3), Variant(4), Variant()}, false),
              u"Wrong argument count. Method or property called: Str"_s);
    EXPECT_EQ(ErrorOf(u"Assert"_s, {Variant(false)}, false), u"Assertion failure"_s);
    EXPECT_EQ(ErrorOf(u"Assert"_s, {Variant(false), Variant(u"why"_s)}, false), u"why"_s);
    EXPECT_EQ(ErrorOf(u"Assert"_s, {Variant(true), Variant(u"why"_s)}, false), u"S_OK"_s);
    // RecNew needs a record type as its argument; a plain number is an invalid operation, not a
    // conversion failure.
    EXPECT_EQ(ErrorOf(u"RecNew"_s, {Variant(1)}), u"Invalid variant operation"_s);
    EXPECT_EQ(ErrorOf(u"ChDir"_s, {Variant(u"/no/such/dir/at/all"_s)}, false), u"No such file or directory"_s);
    EXPECT_EQ(ErrorOf(u"Length"_s, {}), u"DISP_E_BADPARAMCOUNT"_s);
    // Real routines raise what the operators raise; no Int64 comes from a real out of range.
    EXPECT_EQ(ErrorOf(u"Sqr"_s, {Variant(1e308)}), u"Floating point overflow"_s);
    EXPECT_EQ(ErrorOf(u"Exp"_s, {Variant(1000)}), u"Floating point overflow"_s);
    EXPECT_EQ(ErrorOf(u"Ln"_s, {Variant(0)}), u"Floating point division by zero"_s);
    EXPECT_EQ(ErrorOf(u"Sqrt"_s, {Variant(-1)}), u"Invalid floating point operation"_s);
    // An Int64 ends near 9.22e18, so 1e30 and -1e19 lie outside it on either side and must raise
    // instead of yielding a wrapped number.
    EXPECT_EQ(ErrorOf(u"Round"_s, {Variant(1e30)}), u"Invalid floating point operation"_s);
    EXPECT_EQ(ErrorOf(u"Trunc"_s, {Variant(-1e19)}), u"Invalid floating point operation"_s);
    // A UTF-16 character takes two bytes, so half the byte limit plus one character is just too
    // long. The size is passed as 64 bits so that it reaches the routine uncut.
    const qint64 giant = maxValueBytes() / 2 + 1;
    Variant text(u"x"_s);
    EXPECT_EQ(ErrorOf(u"SetLength"_s, {MakeVarRef(text), Variant::fromI8(giant)}, false),
              u"Out of memory"_s);
}

TEST_F(SystemTest, RandomNumbers)
{
    Put(m_system, u"RandSeed"_s, Variant(42));
    EXPECT_EQ(varToI4(Get(m_system, u"RandSeed"_s)), 42);
    const Variant first = Sys(u"Random"_s, {Variant(10)});
    Put(m_system, u"RandSeed"_s, Variant(42));
    // Setting the same seed again must restart the sequence, so the first draw after each
    // assignment is equal.
    EXPECT_EQ(varToI4(Sys(u"Random"_s, {Variant(10)})), varToI4(first)); // seeded: repeatable
    // The argument decides the result type: without one Random gives a real in [0, 1), with 10 an
    // integer from 0 to 9. Repeated draws guard the excluded upper bounds.
    for (int i = 0; i < 100; ++i) {
        const Variant r = Sys(u"Random"_s);
        ASSERT_EQ(r.vt(), VT_R8);
        EXPECT_GE(r.r8(), 0.0);
        EXPECT_LT(r.r8(), 1.0);
        const Variant n = Sys(u"Random"_s, {Variant(10)});
        ASSERT_EQ(n.vt(), VT_I4);
        EXPECT_GE(n.i4(), 0);
        EXPECT_LT(n.i4(), 10);
    }
}

TEST_F(SystemTest, ObjectsRecordsAndEvents)
{
    TTestThing thing;
    const Variant obj = ObjectToVar(&thing);
    EXPECT_TRUE(varToBool(Sys(u"ObjectIs"_s, {obj, Get(m_system, u"TObject"_s)})));
    // Nil is an instance of no class, not even TObject, and the test answers False instead of
    // failing.
    EXPECT_FALSE(varToBool(Sys(u"ObjectIs"_s, {NilObjectVar(), Get(m_system, u"TObject"_s)})));
    EXPECT_TRUE(varToBool(Call(obj, u"InheritsFrom"_s, {Get(m_system, u"TObject"_s)})));
    EXPECT_TRUE(varToBool(Call(obj, u"ClassNameIs"_s, {Variant(u"ttestthing"_s)})));
    EXPECT_EQ(varToStr(Call(Get(m_system, u"TObject"_s), u"ClassName"_s)), u"TObject"_s);
    EXPECT_EQ(ClassFromVar(Call(obj, u"ClassParent"_s), nullptr), &TComponent::staticMetaObject);

    // TObject.Create makes a plain object the script owns and frees.
    const Variant made = Call(Get(m_system, u"TObject"_s), u"Create"_s);
    ASSERT_NE(ObjectFromVar(made, nullptr), nullptr);
    CallProc(made, u"Free"_s);

    const Variant guidType = Get(m_system, u"TGUID"_s);
    const Variant guid = Sys(u"RecNew"_s, {guidType});
    Put(guid, u"D1"_s, Variant(7));
    // Copy must give a record with storage of its own: writing 8 to the copy leaves the 7 in the
    // original.
    const Variant copy = Call(guid, u"Copy"_s);
    Put(copy, u"D1"_s, Variant(8));
    EXPECT_EQ(varToI4(Get(guid, u"D1"_s)), 7);
    EXPECT_EQ(varToI4(Get(copy, u"D1"_s)), 8);
    EXPECT_TRUE(varToBool(Sys(u"RecIs"_s, {copy, guidType})));
    EXPECT_FALSE(varToBool(Sys(u"RecIs"_s, {copy, Get(m_system, u"TMethod"_s)})));
    EXPECT_EQ(varToI4(Get(Call(guidType, u"Empty"_s), u"D1"_s)), 0);
    const Variant recCopy = Sys(u"RecCopy"_s, {guid});
    // Equal contents are not enough here, since returning the same wrapper would also read 7; the
    // dispatch pointers must differ.
    EXPECT_NE(recCopy.dispatch(), guid.dispatch());
    EXPECT_EQ(varToI4(Get(recCopy, u"D1"_s)), 7);
    const Variant ptr = Call(Get(m_system, u"TPtrWrapper"_s), u"Create"_s, {Variant(5)});
    EXPECT_EQ(varToI4(Call(ptr, u"ToInteger"_s)), 5);

    // EventMake gives a token bound to this control.
    m_control.Procs[u"CLICKED"_s] = [](std::span<Variant>) { return Variant(); };
    // Procs is keyed by the upper-case name, while Calls records the name as given to EventMake.
    // That is why the handler sits under CLICKED but the log shows Clicked.
    Put(obj, u"OnChange"_s, Sys(u"EventMake"_s, {Variant(u"Clicked"_s)}));
    thing.Change();
    EXPECT_EQ(m_control.Calls, std::vector<QString>{u"Clicked"_s});
    // Later names win: Char is the wide character type.
    EXPECT_EQ(Get(m_system, u"Char"_s).dispatch(), WideChar_sw::Class().MetatypeToVar().dispatch());
}

} // namespace
} // namespace qzv::test
