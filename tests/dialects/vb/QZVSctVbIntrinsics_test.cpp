// Tests of the VB dialect's built-in routines and constants, called through Execute with
// argument cells as the machine passes them: results, Null handling, exact errors, call shapes.
#include <dialects/vb/QZVSctVbIntrinsics.h>

#include <engine/QZVSctVM.h>
#include <engine/QZVSctVMByteCode.h>

#include <platform/base/FormatSettings.h>
#include <platform/ole/VarConv.h>
#include <platform/ole/VarDate.h>
#include <platform/rtl/SysDate.h>
#include <platform/rtl/SysRandom.h>

#include "../../engine/VMTestModule.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QString>
#include <QStringList>

#include <limits>
#include <map>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;

namespace qzv {
namespace {

// ---- values in and out ---------------------------------------------------------------------

Variant N()
{
    return Variant::null();
}

Variant E()
{
    // A default-constructed Variant is Empty, which the rows keep apart from Null: CStr turns
    // Empty into an empty string but raises a cast error for Null.
    return Variant();
}

Variant S(const char16_t* AText)
{
    return Variant(AText);
}

Variant D(int AYear, int AMonth, int ADay, int AHour = 0, int AMinute = 0, int ASecond = 0)
{
    // Milliseconds are fixed at 0. The parts become one number of days, so D(2021, 3, 7, 12)
    // stands for the same moment as the 44262.5 in the CDate row.
    return Variant::fromDate(
        combineDateTime(EncodeDate(AYear, AMonth, ADay), EncodeTime(AHour, AMinute, ASecond, 0)));
}

// Builds a one-dimensional array of Variant, so its elements may differ in type. A({S(u"a"),
// S(u"b")}, 3) has the indexes 3 and 4, and an empty list gives a count of 0, which shows as the
// bounds 0..-1.
Variant A(std::vector<Variant> AItems, int ALow = 0)
{
    const ArrayBound bound{ALow, int32_t(AItems.size())};
    Variant array = Variant::createArray(VT_VARIANT, std::span(&bound, 1));
    for (int32_t i = 0; i < bound.elementCount; ++i) {
        // The vector counts from 0 but the array from ALow, so the index has to be shifted before
        // each write.
        const int32_t index = ALow + i;
        array.arrayPut(std::span(&index, 1), AItems[i]);
    }
    return array;
}

// Declared ahead because show and showArray call each other: an array's elements are shown by
// show, which sends an array back to showArray.
QString show(const Variant& AValue);

// Writes the bounds of each dimension, but the elements only when there is a single one. An array
// of 3 by 5 starting at 1 and -2 would read "Array[1..3][-2..2]" with no braces after it.
QString showArray(const Variant& AValue)
{
    QString text = u"Array"_s;
    for (int d = 0; d < AValue.arrayDimCount(); ++d) {
        const ArrayBound b = AValue.arrayBound(d);
        // The upper bound is inclusive, low bound plus count minus 1. An array of no elements
        // therefore reads [0..-1], which is the form the expected texts use for empty results.
        text += u"[%1..%2]"_s.arg(b.lowBound).arg(b.lowBound + b.elementCount - 1);
    }
    if (AValue.arrayDimCount() == 1) {
        QStringList items;
        const ArrayBound b = AValue.arrayBound(0);
        for (int32_t i = b.lowBound; i < b.lowBound + b.elementCount; ++i)
            items << show(AValue.arrayGet(std::span(&i, 1)));
        text += u"{"_s + items.join(u", "_s) + u"}"_s;
    }
    return text;
}

// "Kind value", independent of the locale: dates in ISO form, reals with 15 digits.
QString show(const Variant& AValue)
{
    // A value held by reference is followed to its target first, so a reference and a plain value
    // give the same text.
    const Variant& v = AValue.deref();
    // Arrays leave before the switch, whose cases deal with single values.
    if (v.isArray())
        return showArray(v);
    switch (v.vt()) {
    case VT_EMPTY:
        return u"Empty"_s;
    case VT_NULL:
        return u"Null"_s;
    case VT_BSTR:
        return u"String '"_s + v.bstr() + u"'"_s;
    case VT_R8:
        // Fifteen digits leave out the last, inexact part of a Double, so Atn(1) can be compared
        // as the text 0.785398163397448. Seven digits do the same for a Single.
        return u"Double "_s + QString::number(v.r8(), 'g', 15);
    case VT_R4:
        return u"Single "_s + QString::number(double(v.r4()), 'g', 7);
    case VT_DATE: {
        // A date that cannot be split into parts shows as "Date ?" and so fails the comparison
        // with readable text.
        DateParts p;
        if (!decodeDate(v.date(), p))
            return u"Date ?"_s;
        QString text = u"Date %1-%2-%3"_s.arg(p.year, 4, 10, QChar(u'0'))
                           .arg(p.month, 2, 10, QChar(u'0'))
                           .arg(p.day, 2, 10, QChar(u'0'));
        // The time is written only when it is not midnight, to the second. DateValue's rows and
        // the Clock test rely on this: a pure date ends after its day.
        if (p.hour || p.minute || p.second)
            text += u" %1:%2:%3"_s.arg(p.hour, 2, 10, QChar(u'0'))
                        .arg(p.minute, 2, 10, QChar(u'0'))
                        .arg(p.second, 2, 10, QChar(u'0'));
        return text;
    }
    default:
        // The remaining types, such as Integer, Boolean, Byte, Currency and Int64, use the
        // platform's own name and text conversion. The fixture's fixed format settings keep that
        // text stable.
        return varTypeName(v.vt()) + u" "_s + varToStr(v);
    }
}

// ---- calling ---------------------------------------------------------------------------------

// The dialect's built-ins by name, as a machine gets them.
class Intrinsics {
public:
    Intrinsics()
    {
        EnumVbIntrinsics([this](std::unique_ptr<TQZVGlobalObject> AItem) {
            // The cast comes before any change of ownership, so if it fails AItem still owns the
            // object and frees it. The ASSERT leaves this callback only, not the test.
            auto* intrinsic = dynamic_cast<TVbIntrinsic*>(AItem.get());
            ASSERT_NE(intrinsic, nullptr);
            // The list keeps the registered spelling, the order and any repeats. The map below
            // could not show a repeat, because a second item with the same lower-case name would
            // replace the first.
            Order << AItem->StrName();
            // The map takes the object first and AItem gives it up right after. Without that
            // release both would delete it.
            FByName[AItem->StrName().toLower()].reset(intrinsic);
            (void)AItem.release();
        });
    }
    // Finds a name in any case, as the keys are lower case. The map keeps ownership of the result,
    // and an unknown name gives null.
    TVbIntrinsic* Find(const QString& AName) const
    {
        const auto it = FByName.find(AName.toLower());
        return it == FByName.end() ? nullptr : it->second.get();
    }
    QStringList Order;

private:
    std::map<QString, std::unique_ptr<TVbIntrinsic>> FByName;
};

// How a call is written, apart from its arguments. The defaults stand for the usual form,
// parentheses with the result used, so most rows need not give a shape. A statement such as
// "Randomize" is {bkNon, false}.
struct CallShape {
    TQZVBracketType Bracket = bkVbRound;
    bool ResultUsed = true;
};

// Fixture that calls a built-in directly, with no script compiled. FIntrinsics owns the built-ins
// and Machine supplies the running machine that Execute takes. GoogleTest makes a new fixture for
// each test, so neither is shared between tests.
class VbIntrinsicsTest : public ::testing::Test {
protected:
    VbIntrinsicsTest() : FPreviousLocale(QLocale()) { QLocale::setDefault(QLocale(u"en_US"_s)); }
    ~VbIntrinsicsTest() override
    {
        // The locale and the hooks are global and would leak into later tests. Hooks set by a test
        // often refer to its local variables, so they must be gone before another test calls
        // MsgBox or InputBox.
        QLocale::setDefault(FPreviousLocale);
        SetVbHostHooks({});
    }

    // The result of one call, shown, or "EClass: message" for the error it raised. Arguments
    // are passed as the machine passes them: references to the caller's cells.
    QString Call(const QString& AName, std::vector<Variant> AArgs, CallShape AShape = {})
    {
        // An unknown name comes back as text, so a misspelt row fails its comparison and does not
        // dereference null.
        TVbIntrinsic* intrinsic = FIntrinsics.Find(AName);
        if (!intrinsic)
            return u"no such intrinsic"_s;
        // Each cell refers to an element of AArgs. That vector is this function's own copy and is
        // not resized afterwards, so the references hold until Execute returns.
        std::vector<Variant> cells;
        for (Variant& value : AArgs)
            cells.push_back(Variant::byRef(&value));
        TQZVCall call;
        call.FName = intrinsic->Name();
        call.FStrName = AName;
        call.FBracketType = AShape.Bracket;
        call.FArgCount = int(cells.size());
        // A mask of 0 says that the caller drops the result. Randomize accepts a call only in that
        // form, while Left runs either way.
        call.FResMask = AShape.ResultUsed ? 1 : 0;
        Variant result;
        try {
            intrinsic->Execute(*Machine.VM, call, cells.data(), result);
        } catch (const Exception& e) {
            // The class name is part of the text, so two errors with the same message but
            // different types would not compare equal.
            return e.ClassName() + u": "_s + e.Message();
        }
        return show(result);
    }

    // Public to no one but the fixture and its tests; Find returns pointers into it, which stay
    // valid for the whole test.
    Intrinsics FIntrinsics;
    test::MachineFixture Machine;

private:
    QLocale FPreviousLocale;
    FormatSettingsGuard FSettings{FormatSettings::invariant()};
};

// One call in the default shape. In Args a bare int, double or bool turns into an Integer, Double
// or Boolean cell; text goes through S, and the rarer types are built by the Variant factories.
// Why is printed with the name when the row fails.
struct Row {
    const char16_t* Name;
    std::vector<Variant> Args;
    QString Expected;
    const char* Why;
};

// Call is a protected member of the fixture, which a free function cannot reach, so it arrives
// wrapped in ACall. EXPECT lets the remaining rows run after a failure, and comparing std::string
// makes GoogleTest print both texts in readable form.
void runRows(VbIntrinsicsTest& ATest, const std::vector<Row>& ARows,
             const std::function<QString(const Row&)>& ACall)
{
    for (const Row& row : ARows) {
        SCOPED_TRACE(QString::fromUtf16(row.Name).toStdString() + ": " + row.Why);
        EXPECT_EQ(ACall(row).toStdString(), row.Expected.toStdString());
    }
    (void)ATest;
}

// A macro because the lambda has to be written inside the test body, where this is the fixture and
// Call is accessible.
#define RUN_ROWS(ROWS)                                                                             \
    runRows(*this, ROWS,                                                                           \
            [this](const Row& ARow) { return Call(QString::fromUtf16(ARow.Name), ARow.Args); })

// The class tells the kind of failure apart. A value out of range gives EVariantInvalidOpError, a
// wrong argument count or call shape gives the machine's EQZVVMRuntime, and a value that cannot be
// converted gives EVariantTypeCastError.
const QString kInvalidOp = u"EVariantInvalidOpError: Invalid variant operation"_s;
const QString kArgCount = u"EQZVVMRuntime: Invalid argument count"_s;
const QString kMismatch = u"EQZVVMRuntime: Invalid type cast or type mismatch"_s;
const QString kTypeCast = u"EVariantTypeCastError: Invalid variant type conversion"_s;

// ---- registration and call shapes ----------------------------------------------------------

TEST_F(VbIntrinsicsTest, RegistersEveryNameOnceInOrder)
{
    // The literals join into one string that is split at single blanks, so each piece but the last
    // must end with a blank. Leaving one out would fuse two names, and doubling one would add an
    // empty name. A newly registered built-in has to be entered here at its place in the order.
    const QStringList expected =
        QStringLiteral(
            "vbEmpty vbNull vbSmallInt LongWord ShortInt Int64 UInt64 vbInteger vbSingle vbDouble "
            "vbCurrency vbDate vbString vbObject vbError vbBoolean vbVariant vbDataObject vbByte "
            "vbArray vbUseSystemDayOfWeek vbSunday vbMonday vbTuesday vbWednesday vbThursday "
            "vbFriday vbSaturday vbBinaryCompare vbTextCompare vbOKOnly vbOKCancel "
            "vbAbortRetryIgnore vbYesNoCancel vbYesNo vbRetryCancel vbCritical vbQuestion "
            "vbExclamation vbInformation vbOK vbCancel vbAbort vbRetry vbIgnore vbYes vbNo Abs Atn "
            "Cos Sin Tan Sqr Exp CBool CByte CCur CDate CDbl CInt CLng CSng CStr Chr Int Fix Log "
            "Round Sgn Oct Hex VarType TypeName IsArray IsDate IsEmpty IsNull IsNumeric IsObject "
            "Array LBound UBound Now Date Time Year Month Day Hour Minute Second Weekday "
            "WeekdayName MonthName DateSerial TimeSerial DateValue TimeValue DateAdd Timer RGB "
            "Join "
            "Filter Rnd Randomize CreateObject GetObject Asc UCase LCase Len LTrim RTrim Trim "
            "Space "
            "string StrReverse StrComp Left Mid Right Split Replace InStr InStrRev InputBox MsgBox "
            "GetRef")
            .split(u' ');
    EXPECT_EQ(FIntrinsics.Order, expected);
    // Names match in any case: String is registered in lower case.
    EXPECT_EQ(Call(u"STRING"_s, {3, 65}), u"String 'AAA'"_s);
    // Names are looked up in any case, so two that differ only in case would collide. Lowering
    // them first lets removeDuplicates find such a pair, and the size would then fall short of the
    // expected list.
    QStringList lower;
    for (const QString& name : FIntrinsics.Order)
        lower << name.toLower();
    lower.removeDuplicates();
    EXPECT_EQ(lower.size(), expected.size());
    // Every name's id is the global name table's, so the machine finds it.
    for (const QString& name : expected)
        EXPECT_EQ(FIntrinsics.Find(name)->Name(),
                  TQZVNameTable::Instance().GetNameIndex(name, false));
    // A procedure has no value to read, while a function may be used either way. Left has its
    // count checked against a fixed 2, whereas Mid is registered as variable and checks its own
    // range of two or three.
    EXPECT_EQ(FIntrinsics.Find(u"Randomize"_s)->Kind(), dialect::bokProcedure);
    EXPECT_EQ(FIntrinsics.Find(u"Mid"_s)->Kind(), dialect::bokFunction);
    EXPECT_EQ(FIntrinsics.Find(u"Mid"_s)->ArgsCount(), TVbIntrinsic::kVariableArgs);
    EXPECT_EQ(FIntrinsics.Find(u"Left"_s)->ArgsCount(), 2);
}

// Constants are read through the same Call as the routines, and all of them come back as Integer.
TEST_F(VbIntrinsicsTest, ConstantsHaveTheirValues)
{
    // Some values are made to be added. vbYesNo + vbQuestion is 4 + 32 = 36, which MsgBox splits
    // again, and vbArray + vbVariant is 8192 + 12 = 8204, which VarType reports for an array of
    // Variant. Equal numbers in different groups, such as vbSunday and vbOK, are therefore normal.
    const std::vector<std::pair<QString, int>> constants = {{u"vbEmpty"_s, 0},
                                                            {u"vbNull"_s, 1},
                                                            {u"vbSmallInt"_s, 2},
                                                            {u"LongWord"_s, 19},
                                                            {u"ShortInt"_s, 16},
                                                            {u"Int64"_s, 20},
                                                            {u"UInt64"_s, 21},
                                                            {u"vbInteger"_s, 3},
                                                            {u"vbSingle"_s, 4},
                                                            {u"vbDouble"_s, 5},
                                                            {u"vbCurrency"_s, 6},
                                                            {u"vbDate"_s, 7},
                                                            {u"vbString"_s, 8},
                                                            {u"vbObject"_s, 9},
                                                            {u"vbError"_s, 10},
                                                            {u"vbBoolean"_s, 11},
                                                            {u"vbVariant"_s, 12},
                                                            {u"vbDataObject"_s, 13},
                                                            {u"vbByte"_s, 17},
                                                            {u"vbArray"_s, 8192},
                                                            {u"vbUseSystemDayOfWeek"_s, 0},
                                                            {u"vbSunday"_s, 1},
                                                            {u"vbMonday"_s, 2},
                                                            {u"vbTuesday"_s, 3},
                                                            {u"vbWednesday"_s, 4},
                                                            {u"vbThursday"_s, 5},
                                                            {u"vbFriday"_s, 6},
                                                            {u"vbSaturday"_s, 7},
                                                            {u"vbBinaryCompare"_s, 0},
                                                            {u"vbTextCompare"_s, 1},
                                                            {u"vbOKOnly"_s, 0},
                                                            {u"vbOKCancel"_s, 1},
                                                            {u"vbAbortRetryIgnore"_s, 2},
                                                            {u"vbYesNoCancel"_s, 3},
                                                            {u"vbYesNo"_s, 4},
                                                            {u"vbRetryCancel"_s, 5},
                                                            {u"vbCritical"_s, 16},
                                                            {u"vbQuestion"_s, 32},
                                                            {u"vbExclamation"_s, 48},
                                                            {u"vbInformation"_s, 64},
                                                            {u"vbOK"_s, 1},
                                                            {u"vbCancel"_s, 2},
                                                            {u"vbAbort"_s, 3},
                                                            {u"vbRetry"_s, 4},
                                                            {u"vbIgnore"_s, 5},
                                                            {u"vbYes"_s, 6},
                                                            {u"vbNo"_s, 7}};
    // Guards the table itself: a constant added or dropped here must be counted too.
    ASSERT_EQ(constants.size(), 47u);
    for (const auto& [name, value] : constants) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(FIntrinsics.Find(name)->Kind(), dialect::bokConstant);
        // Read without a bracket, since a constant followed by parentheses raises the mismatch
        // error.
        EXPECT_EQ(Call(name, {}, {bkNon, true}), u"Integer %1"_s.arg(value));
    }
}

// The rows show which check answers for which mistake. A bracket that does not fit, or reading a
// value from a procedure, gives the mismatch error; a number of arguments that does not fit gives
// the count error.
TEST_F(VbIntrinsicsTest, CallShapes)
{
    // A row type of its own, because here the bracket and the use of the result vary along with
    // the arguments.
    struct ShapeRow {
        QString Name;
        std::vector<Variant> Args;
        CallShape Shape;
        QString Expected;
        const char* Why;
    };
    const std::vector<ShapeRow> rows = {
        {u"vbOK"_s, {}, {bkNon, true}, u"Integer 1"_s, "a constant without parentheses"},
        {u"vbOK"_s, {}, {bkVbRound, true}, kMismatch, "vbOK() is not a call"},
        {u"vbOK"_s, {}, {bkRound, true}, kMismatch, "another dialect's bracket"},
        {u"Now"_s, {}, {bkNon, true}, u"ok"_s, "a function without parentheses"},
        {u"Now"_s, {}, {bkVbRound, true}, u"ok"_s, "and with them"},
        {u"Now"_s, {}, {bkBlock, true}, kMismatch, "an index bracket is no call"},
        {u"Now"_s, {1}, {bkVbRound, true}, kArgCount, "Now takes nothing"},
        {u"Randomize"_s, {}, {bkNon, false}, u"Empty"_s, "a statement"},
        {u"Randomize"_s, {}, {bkVbRound, false}, u"Empty"_s, "Call Randomize"},
        {u"Randomize"_s, {}, {bkNon, true}, kMismatch, "x = Randomize uses no value"},
        {u"Randomize"_s, {}, {bkRound, false}, kMismatch, "another dialect's bracket"},
        {u"Left"_s, {S(u"abc")}, {bkVbRound, true}, kArgCount, "a fixed count is checked"},
        {u"Left"_s,
         {S(u"abc"), 1},
         {bkNon, false},
         u"String 'a'"_s,
         "a function called as a statement still runs"},
        {u"Mid"_s, {S(u"abc")}, {bkVbRound, true}, kArgCount, "variable counts check their own"},
    };
    for (const ShapeRow& row : rows) {
        SCOPED_TRACE(row.Name.toStdString() + ": " + row.Why);
        QString got = Call(row.Name, row.Args, row.Shape);
        // Now differs on every run, so any date counts as "ok". An error text is left as it is and
        // appears in the failure message.
        if (row.Expected == u"ok"_s && got.startsWith(u"Date "_s))
            got = u"ok"_s;
        EXPECT_EQ(got, row.Expected);
    }
}

// ---- routines --------------------------------------------------------------------------------

TEST_F(VbIntrinsicsTest, Math)
{
    // Null is not treated alike: Abs, Int and Fix hand it back, Sqr raises the cast error and Sgn
    // the invalid operation. Round gives an Int64 without a second argument and a Double with one,
    // which is why 1e300 fails in the first form and passes in the second. RGB(1, 2, 3) is 1 + 2 *
    // 256 + 3 * 65536 = 197121; in RGB(511, -1, 0) both nonzero parts reduce to 255, giving 255 +
    // 255 * 256 = 65535.
    const std::vector<Row> rows = {
        {u"Abs", {-3}, u"Double 3"_s, "a Double whatever the argument"},
        {u"Abs", {S(u"-2.5")}, u"Double 2.5"_s, "text converts"},
        {u"Abs", {N()}, u"Null"_s, "Null in, Null out"},
        {u"Abs", {S(u"x")}, kTypeCast, "text that is no number"},
        {u"Atn", {1}, u"Double 0.785398163397448"_s, "arc tangent"},
        {u"Cos", {0}, u"Double 1"_s, "cosine"},
        {u"Sin", {0}, u"Double 0"_s, "sine"},
        {u"Tan", {0}, u"Double 0"_s, "tangent"},
        {u"Exp", {1}, u"Double 2.71828182845905"_s, "e"},
        {u"Exp", {1000}, u"EOverflow: Floating point overflow"_s, "too large for a Double"},
        {u"Log", {1}, u"Double 0"_s, "natural logarithm"},
        {u"Log", {0}, u"EZeroDivide: Floating point division by zero"_s, "log of zero"},
        {u"Log", {-1}, u"EInvalidOp: Invalid floating point operation"_s, "log of a negative"},
        {u"Sqr", {16}, u"Double 4"_s, "the square root"},
        {u"Sqr", {2.25}, u"Double 1.5"_s, "of a real"},
        {u"Sqr", {-1}, u"EInvalidOp: Invalid floating point operation"_s, "no real root"},
        {u"Sqr", {N()}, kTypeCast, "Null is no number here"},
        {u"Int", {-1.5}, u"Double -2"_s, "floor"},
        {u"Int", {1.5}, u"Double 1"_s, "floor"},
        {u"Int", {N()}, u"Null"_s, "Null in, Null out"},
        {u"Fix", {-1.5}, u"Double -1"_s, "toward zero"},
        {u"Fix", {1.5}, u"Double 1"_s, "toward zero"},
        {u"Fix", {N()}, u"Null"_s, "Null in, Null out"},
        {u"Round", {2.5}, u"Int64 2"_s, "ties to even"},
        {u"Round", {3.5}, u"Int64 4"_s, "ties to even"},
        {u"Round", {-2.5}, u"Int64 -2"_s, "ties to even below zero"},
        {u"Round",
         {1e300},
         u"EInvalidOp: Invalid floating point operation"_s,
         "beyond a 64-bit integer"},
        {u"Round", {2.675, 2}, u"Double 2.68"_s, "decimals; 2.675 scales to the tie 267.5"},
        {u"Round", {2.665, 2}, u"Double 2.66"_s, "2.665 scales to 266.49999..."},
        {u"Round", {0.125, 2}, u"Double 0.12"_s, "an exact tie goes to even"},
        {u"Round", {1.5, 0}, u"Double 2"_s, "zero decimals give a Double"},
        {u"Round", {1.005, 17}, kInvalidOp, "at most 16 decimals"},
        {u"Round", {1.005, -1}, kInvalidOp, "no negative decimals"},
        {u"Round", {1e300, 16}, u"Double 1e+300"_s, "already whole at that scale"},
        {u"Round", {}, kArgCount, "one or two arguments"},
        {u"Round", {1, 2, 3}, kArgCount, "one or two arguments"},
        {u"Sgn", {-7.5}, u"Integer -1"_s, "below zero"},
        {u"Sgn", {0}, u"Integer 0"_s, "zero"},
        {u"Sgn", {S(u"3")}, u"Integer 1"_s, "above zero"},
        {u"Sgn", {N()}, kInvalidOp, "Null has no sign"},
        {u"RGB", {1, 2, 3}, u"Integer 197121"_s, "red low, blue high"},
        {u"RGB", {256 + 255, -1, 0}, u"Integer 65535"_s, "each part keeps its low byte"},
    };
    // Exp(1000) lies far above the largest Double, about 1.8e308, and is expected to raise an
    // error, not to return infinity. The logarithm likewise has separate errors for zero and for a
    // negative argument.
    RUN_ROWS(rows);
}

// Covers the conversion functions together with Chr, Asc, Hex and Oct, which convert between
// numbers and text.
TEST_F(VbIntrinsicsTest, Conversions)
{
    // CByte wraps where CLng and CSng raise an overflow: 300 - 256 = 44, and -1 becomes 255. CInt
    // and CLng give a 32-bit Integer. Hex and Oct show the values from -32768 to -1 in 16 bits and
    // the rest in up to 32, so -32768 is 8000 while -32769 needs FFFF7FFF.
    const std::vector<Row> rows = {
        {u"CBool", {S(u"true")}, u"Boolean True"_s, "text True in any case"},
        {u"CBool", {0}, u"Boolean False"_s, "zero"},
        {u"CBool", {N()}, kTypeCast, "Null"},
        {u"CByte", {300}, u"Byte 44"_s, "the low 8 bits"},
        {u"CByte", {-1}, u"Byte 255"_s, "the low 8 bits"},
        {u"CCur", {1.23456}, u"Currency 1.2346"_s, "four decimals"},
        {u"CDate", {S(u"3/7/2021")}, u"Date 2021-03-07"_s, "locale date text"},
        {u"CDate", {S(u"10:30")}, u"Date 1899-12-30 10:30:00"_s, "a time alone"},
        {u"CDate", {44262.5}, u"Date 2021-03-07 12:00:00"_s, "a number of days"},
        {u"CDate", {S(u"soon")}, kTypeCast, "not a date"},
        {u"CDbl", {S(u"1.5")}, u"Double 1.5"_s, "text"},
        {u"CDbl", {true}, u"Double -1"_s, "True is -1"},
        {u"CInt", {2.5}, u"Integer 2"_s, "ties to even"},
        {u"CInt", {3.5}, u"Integer 4"_s, "ties to even"},
        {u"CLng", {S(u"100000")}, u"Integer 100000"_s, "32 bits"},
        {u"CLng",
         {1e10},
         u"EVariantOverflowError: Overflow while converting variant"_s,
         "beyond 32 bits"},
        {u"CSng", {1.5}, u"Single 1.5"_s, "stored as Single"},
        {u"CSng",
         {1e300},
         u"EVariantOverflowError: Overflow while converting variant"_s,
         "too large for a Single"},
        {u"CStr", {42}, u"String '42'"_s, "a number"},
        {u"CStr", {E()}, u"String ''"_s, "Empty is the empty string"},
        {u"CStr", {N()}, kTypeCast, "Null has no text"},
        {u"Chr", {65}, u"String 'A'"_s, "ASCII"},
        {u"Chr", {0}, u"String '"_s + QChar(0) + u"'"_s, "code 0"},
        {u"Chr", {233}, u"String '\u00e9'"_s, "Latin-1 half of the code page"},
        {u"Chr", {128}, u"String '\u20ac'"_s, "the euro sign in the ANSI code page"},
        {u"Chr", {256}, kInvalidOp, "above 255"},
        {u"Chr", {-1}, kInvalidOp, "below 0"},
        {u"Asc", {S(u"A")}, u"Integer 65"_s, "first character"},
        {u"Asc", {S(u"ABC")}, u"Integer 65"_s, "only the first counts"},
        {u"Asc", {S(u"\u20ac")}, u"Integer 128"_s, "the euro sign's ANSI code"},
        {u"Asc", {S(u"\u4e2d")}, u"Integer 63"_s, "not in the code page: '?'"},
        {u"Asc", {S(u"")}, kInvalidOp, "nothing to read"},
        {u"Asc", {7}, u"Integer 55"_s, "a number as its text"},
        {u"Hex", {255}, u"String 'FF'"_s, "upper case"},
        {u"Hex", {-1}, u"String 'FFFF'"_s, "a small negative shows 16 bits"},
        {u"Hex", {-32768}, u"String '8000'"_s, "the smallest 16-bit value"},
        {u"Hex", {-32769}, u"String 'FFFF7FFF'"_s, "beyond 16 bits: 32"},
        {u"Hex", {65536}, u"String '10000'"_s, "no digit of a larger value is lost"},
        {u"Hex", {0}, u"String '0'"_s, "zero"},
        {u"Hex", {N()}, kTypeCast, "Null"},
        {u"Oct", {8}, u"String '10'"_s, "octal"},
        {u"Oct", {-1}, u"String '177777'"_s, "16 bits"},
        {u"Oct", {65536}, u"String '200000'"_s, "no digit lost"},
    };
    // Chr and Asc mirror each other through the ANSI code page, not Unicode: 128 gives the euro
    // sign and the euro sign gives 128. Asc(7) first turns the number into the text "7", whose
    // code is 55.
    RUN_ROWS(rows);
}

// Checks the routines that ask what a value is without changing it, over the types a cell can
// hold.
TEST_F(VbIntrinsicsTest, Variants)
{
    // These cells cannot be written as plain literals, since an int literal becomes an Integer. An
    // object cell holding a null pointer is Nothing, which still counts as an object for VarType
    // and IsObject.
    Variant nothing = Variant::fromDispatch(nullptr);
    Variant smallint = Variant::fromI2(5);
    Variant int64 = Variant::fromI8(5);
    // An array whose elements are true integers, not Variants. Its contents do not matter to the
    // rows, which look at the element type: 8192 + 3 = 8195, and "Integer()".
    Variant integers = Variant::createArray(VT_I4, std::span<const ArrayBound>({ArrayBound{0, 2}}));
    const std::vector<Row> rows = {
        {u"VarType", {E()}, u"Integer 0"_s, "Empty"},
        {u"VarType", {N()}, u"Integer 1"_s, "Null"},
        {u"VarType", {smallint}, u"Integer 2"_s, "SmallInt"},
        {u"VarType", {1}, u"Integer 3"_s, "Integer"},
        {u"VarType", {1.5}, u"Integer 5"_s, "Double"},
        {u"VarType", {D(2021, 1, 1)}, u"Integer 7"_s, "Date"},
        {u"VarType", {S(u"x")}, u"Integer 8"_s, "String"},
        {u"VarType", {nothing}, u"Integer 9"_s, "an object, even Nothing"},
        {u"VarType", {true}, u"Integer 11"_s, "Boolean"},
        {u"VarType", {A({1})}, u"Integer 8204"_s, "an array of Variant: 8192 + 12"},
        {u"VarType", {integers}, u"Integer 8195"_s, "an array of Integer"},
        {u"TypeName", {E()}, u"String 'Empty'"_s, "Empty"},
        {u"TypeName", {N()}, u"String 'Null'"_s, "Null"},
        {u"TypeName", {smallint}, u"String 'SmallInt'"_s, "code 2"},
        {u"TypeName", {1}, u"String 'Integer'"_s, "code 3"},
        {u"TypeName", {Variant::fromR4(1)}, u"String 'Single'"_s, "code 4"},
        {u"TypeName", {1.5}, u"String 'Double'"_s, "code 5"},
        {u"TypeName", {Variant::fromCurrency(1)}, u"String 'Currency'"_s, "code 6"},
        {u"TypeName", {D(2021, 1, 1)}, u"String 'Date'"_s, "code 7"},
        {u"TypeName", {S(u"x")}, u"String 'string'"_s, "code 8, in lower case"},
        {u"TypeName", {nothing}, u"String 'Nothing'"_s, "a null object"},
        {u"TypeName", {Variant::fromError(5)}, u"String 'Error'"_s, "code 10"},
        {u"TypeName", {false}, u"String 'Boolean'"_s, "code 11"},
        {u"TypeName", {Variant::fromI1(1)}, u"String 'ShortInt'"_s, "code 16"},
        {u"TypeName", {Variant::fromUI1(1)}, u"String 'Byte'"_s, "code 17"},
        {u"TypeName", {Variant::fromUI2(1)}, u"String 'Word'"_s, "code 18"},
        {u"TypeName", {Variant::fromUI4(1)}, u"String 'LongWord'"_s, "code 19"},
        {u"TypeName", {int64}, u"String 'Int64'"_s, "code 20"},
        {u"TypeName", {A({1})}, u"String 'Variant()'"_s, "an array of Variant"},
        {u"TypeName", {integers}, u"String 'Integer()'"_s, "an array of Integer"},
        {u"IsArray", {A({})}, u"Boolean True"_s, "even empty"},
        {u"IsArray", {S(u"abc")}, u"Boolean False"_s, "a string"},
        {u"IsDate", {D(2021, 3, 7)}, u"Boolean True"_s, "a Date"},
        {u"IsDate", {S(u"3/7/2021")}, u"Boolean True"_s, "date text"},
        {u"IsDate", {S(u"13:45")}, u"Boolean True"_s, "time text"},
        {u"IsDate", {S(u"hello")}, u"Boolean False"_s, "other text"},
        {u"IsDate", {44262}, u"Boolean False"_s, "a number is no date"},
        {u"IsDate", {N()}, u"Boolean False"_s, "Null"},
        {u"IsEmpty", {E()}, u"Boolean True"_s, "Empty"},
        {u"IsEmpty", {S(u"")}, u"Boolean False"_s, "the empty string is a value"},
        {u"IsNull", {N()}, u"Boolean True"_s, "Null"},
        {u"IsNull", {E()}, u"Boolean False"_s, "Empty is not Null"},
        {u"IsNumeric", {E()}, u"Boolean True"_s, "Empty"},
        {u"IsNumeric", {1}, u"Boolean True"_s, "Integer"},
        {u"IsNumeric", {true}, u"Boolean True"_s, "Boolean"},
        {u"IsNumeric", {Variant::fromCurrency(1)}, u"Boolean True"_s, "Currency"},
        {u"IsNumeric", {int64}, u"Boolean True"_s, "Int64"},
        {u"IsNumeric", {S(u" -1.5e3 ")}, u"Boolean True"_s, "numeric text"},
        {u"IsNumeric", {S(u"1e999")}, u"Boolean True"_s, "a number too large is a number"},
        {u"IsNumeric", {S(u"12abc")}, u"Boolean False"_s, "other text"},
        {u"IsNumeric", {S(u"")}, u"Boolean False"_s, "the empty string"},
        {u"IsNumeric", {D(2021, 1, 1)}, u"Boolean False"_s, "a Date"},
        {u"IsNumeric", {N()}, u"Boolean False"_s, "Null"},
        {u"IsNumeric", {A({1})}, u"Boolean False"_s, "an array"},
        {u"IsObject", {nothing}, u"Boolean True"_s, "Nothing is an object value"},
        {u"IsObject", {1}, u"Boolean False"_s, "a number"},
    };
    // IsDate and IsNumeric look at the type as well as the text. The number 44262 could be
    // converted to a date but is not called one, and a Date is not called numeric. Empty counts as
    // a number, whereas the empty string does not.
    RUN_ROWS(rows);
}

// Array returns a fresh array of its arguments' values; LBound and UBound read the bounds of a
// given one.
TEST_F(VbIntrinsicsTest, Arrays)
{
    // The two dimensions run 1..3 and -2..2. No bound occurs twice, so reading the wrong dimension
    // or the wrong end gives a visibly different number.
    Variant grid = Variant::createArray(
        VT_VARIANT, std::span<const ArrayBound>({ArrayBound{1, 3}, ArrayBound{-2, 5}}));
    // The optional second argument counts dimensions from 1, so UBound(grid, 2) is -2 + 5 - 1 = 2
    // and 3 is out of bounds. Without it the first dimension is used. For an empty array the upper
    // bound is one below the lower, -1, which is what lets a script's loop from LBound to UBound
    // run zero times.
    const std::vector<Row> rows = {
        {u"Array",
         {1, S(u"a"), N()},
         u"Array[0..2]{Integer 1, String 'a', Null}"_s,
         "the arguments' values"},
        {u"Array", {}, u"Array[0..-1]{}"_s, "no arguments: empty"},
        {u"LBound", {A({1, 2})}, u"Integer 0"_s, "first dimension"},
        {u"UBound", {A({1, 2})}, u"Integer 1"_s, "first dimension"},
        {u"UBound", {A({})}, u"Integer -1"_s, "an empty array"},
        {u"LBound", {A({1}, 5)}, u"Integer 5"_s, "a low bound of its own"},
        {u"LBound", {grid, 2}, u"Integer -2"_s, "second dimension"},
        {u"UBound", {grid, 2}, u"Integer 2"_s, "second dimension"},
        {u"UBound", {grid, 1}, u"Integer 3"_s, "first dimension named"},
        {u"UBound",
         {grid, 3},
         u"EVariantBadIndexError: Variant or safe array index out of bounds"_s,
         "no third dimension"},
        {u"UBound",
         {S(u"abc")},
         u"EVariantNotAnArrayError: Variant is not an array"_s,
         "not an array"},
        {u"UBound", {}, kArgCount, "one or two arguments"},
        {u"LBound", {grid, 1, 1}, kArgCount, "one or two arguments"},
    };
    RUN_ROWS(rows);
}

// Positions count from 1 and 0 means not found. Routines with optional arguments take a comparison
// mode last, where 1 ignores case and 0, also the default, does not.
TEST_F(VbIntrinsicsTest, Text)
{
    // InStr takes its optional start in front, so with two arguments the first is the text and
    // with three it is the start; InStrRev has the start in third place. InStrRev("abcabc", "bc",
    // 5) looks at the first five characters: the match at 5 would end at 6, so the one at 2 is the
    // answer. Replace("aaa", "a", "b", 2) works on the text from position 2 and returns that part
    // alone, "bb".
    const std::vector<Row> rows = {
        {u"UCase", {S(u"abc\u00e9")}, u"String 'ABC\u00c9'"_s, "letters beyond ASCII too"},
        {u"UCase", {N()}, u"Null"_s, "Null in, Null out"},
        {u"LCase", {S(u"ABC")}, u"String 'abc'"_s, "lower"},
        {u"UCase", {S(u"aB1-z")}, u"String 'AB1-Z'"_s, "ASCII alone"},
        {u"LCase", {S(u"\u00c9A")}, u"String '\u00e9a'"_s, "beyond ASCII"},
        {u"UCase", {12}, u"String '12'"_s, "a number as its text"},
        {u"LCase", {N()}, u"Null"_s, "Null in, Null out"},
        {u"Len", {S(u"abc")}, u"Integer 3"_s, "characters"},
        {u"Len", {S(u"\U0001F600")}, u"Integer 2"_s, "UTF-16 code units"},
        {u"Len", {123}, u"Integer 3"_s, "a number as text"},
        {u"Len", {E()}, u"Integer 0"_s, "Empty"},
        {u"Len", {N()}, u"Null"_s, "Null in, Null out"},
        {u"LTrim", {S(u" \t a b \n")}, u"String 'a b \n'"_s, "leading blanks and controls"},
        {u"RTrim", {S(u" \t a b \n")}, u"String ' \t a b'"_s, "trailing"},
        {u"Trim", {S(u" \t a b \n")}, u"String 'a b'"_s, "both"},
        {u"Trim", {N()}, u"Null"_s, "Null in, Null out"},
        {u"Space", {3}, u"String '   '"_s, "blanks"},
        {u"Space", {0}, u"String ''"_s, "none"},
        {u"Space", {-1}, kInvalidOp, "a negative count"},
        {u"string", {3, 65}, u"String 'AAA'"_s, "copies of a code"},
        {u"string", {2, 256 + 66}, u"String 'BB'"_s, "the code's low 8 bits"},
        {u"string", {2, S(u"66")}, u"String 'BB'"_s, "a code given as text"},
        {u"string", {2, S(u"x")}, kTypeCast, "text that is no number"},
        {u"string", {0, 65}, u"String ''"_s, "no copies"},
        {u"string", {-1, 65}, kInvalidOp, "a negative count"},
        {u"string", {N(), 65}, u"Null"_s, "Null count"},
        {u"string", {3, N()}, u"Null"_s, "Null code"},
        {u"StrReverse", {S(u"abc")}, u"String 'cba'"_s, "reversed"},
        {u"StrReverse",
         {S(u"a\U0001F600b")},
         u"String 'b\U0001F600a'"_s,
         "a character outside the basic plane stays whole"},
        {u"StrReverse", {S(u"")}, u"String ''"_s, "empty"},
        {u"StrComp", {S(u"a"), S(u"b")}, u"Integer -1"_s, "the first sorts before"},
        {u"StrComp", {S(u"b"), S(u"a")}, u"Integer 1"_s, "the first sorts after"},
        {u"StrComp", {S(u"a"), S(u"a")}, u"Integer 0"_s, "equal"},
        {u"StrComp", {S(u"A"), S(u"a"), 1}, u"Integer 0"_s, "text comparison ignores case"},
        {u"StrComp", {S(u"A"), S(u"a"), 0}, u"Integer -1"_s, "binary comparison does not"},
        {u"StrComp", {S(u"a"), N()}, u"Null"_s, "either Null"},
        {u"StrComp", {N(), S(u"a")}, u"Null"_s, "either Null"},
        {u"StrComp", {S(u"a")}, kArgCount, "two or three arguments"},
        {u"Left", {S(u"abc"), 10}, u"String 'abc'"_s, "all when N exceeds"},
        {u"Left", {S(u"abc"), 2}, u"String 'ab'"_s, "the first N"},
        {u"Left", {S(u"abc"), 0}, u"String ''"_s, "none"},
        {u"Left", {S(u"abc"), -1}, kInvalidOp, "a negative count"},
        {u"Left", {N(), -1}, u"Null"_s, "Null first: nothing else checked"},
        {u"Right", {S(u"abc"), 2}, u"String 'bc'"_s, "the last N"},
        {u"Right", {S(u"abc"), 10}, u"String 'abc'"_s, "all when N exceeds"},
        {u"Right", {S(u"abc"), -1}, kInvalidOp, "a negative count"},
        {u"Right", {N(), 1}, u"Null"_s, "Null in, Null out"},
        {u"Mid", {S(u"abcdef"), 2, 3}, u"String 'bcd'"_s, "from 2, three"},
        {u"Mid", {S(u"abcdef"), 2}, u"String 'bcdef'"_s, "to the end"},
        {u"Mid", {S(u"abcdef"), 5, 10}, u"String 'ef'"_s, "a length beyond the end"},
        {u"Mid", {S(u"abc"), 5}, u"String ''"_s, "past the end"},
        {u"Mid", {S(u"abc"), 1, 0}, u"String ''"_s, "a zero length"},
        {u"Mid", {S(u"abc"), 0}, kInvalidOp, "start below 1"},
        {u"Mid", {S(u"abc"), 1, -1}, kInvalidOp, "a negative length"},
        {u"Mid", {N(), 0}, u"Null"_s, "Null first"},
        {u"Mid", {S(u"abc"), 1, 1, 1}, kArgCount, "two or three arguments"},
        {u"InStr", {S(u"abcabc"), S(u"c")}, u"Integer 3"_s, "the first"},
        {u"InStr", {4, S(u"abcabc"), S(u"c")}, u"Integer 6"_s, "at or after the start"},
        {u"InStr", {1, S(u"ABC"), S(u"b"), 1}, u"Integer 2"_s, "text comparison"},
        {u"InStr", {1, S(u"ABC"), S(u"b")}, u"Integer 0"_s, "binary comparison"},
        {u"InStr", {-5, S(u"abc"), S(u"a")}, u"Integer 1"_s, "a start below 1 counts as 1"},
        {u"InStr", {4, S(u"abc"), S(u"c")}, u"Integer 0"_s, "a start past the end"},
        {u"InStr", {S(u"abc"), S(u"")}, u"Integer 1"_s, "the empty text is found at once"},
        {u"InStr", {S(u"abc"), S(u"x")}, u"Integer 0"_s, "not found"},
        {u"InStr", {S(u"abc")}, kArgCount, "two to four arguments"},
        {u"InStrRev", {S(u"abcabc"), S(u"c")}, u"Integer 6"_s, "the last"},
        {u"InStrRev", {S(u"abcabc"), S(u"c"), 5}, u"Integer 3"_s, "within the first 5"},
        {u"InStrRev",
         {S(u"abcabc"), S(u"bc"), 5},
         u"Integer 2"_s,
         "the occurrence must end within them"},
        {u"InStrRev", {S(u"abcabc"), S(u"c"), 99}, u"Integer 6"_s, "a start beyond the end"},
        {u"InStrRev", {S(u"abcabc"), S(u"c"), 0}, u"Integer 0"_s, "a start of 0"},
        {u"InStrRev", {S(u"ABC"), S(u"b"), -1, 1}, u"Integer 2"_s, "text comparison"},
        {u"InStrRev", {S(u"ABC"), S(u"b")}, u"Integer 0"_s, "binary comparison"},
        {u"InStrRev", {S(u"abc"), S(u"abcd")}, u"Integer 0"_s, "longer than the text"},
        {u"InStrRev", {S(u"abc")}, kArgCount, "two to four arguments"},
        {u"Replace",
         {S(u"aaa"), S(u"a"), S(u"b"), 2},
         u"String 'bb'"_s,
         "the part before Start is dropped"},
        {u"Replace",
         {S(u"abcabc"), S(u"b"), S(u""), 1, 1},
         u"String 'acabc'"_s,
         "at most Count replacements"},
        {u"Replace", {S(u"aXa"), S(u"x"), S(u"-"), 1, -1, 1}, u"String 'a-a'"_s, "text comparison"},
        {u"Replace", {S(u"aXa"), S(u"x"), S(u"-")}, u"String 'aXa'"_s, "binary comparison"},
        {u"Replace",
         {S(u"aa"), S(u"a"), S(u"aa")},
         u"String 'aaaa'"_s,
         "inserted text is not searched again"},
        {u"Replace", {S(u"abc"), S(u""), S(u"x")}, u"String 'abc'"_s, "an empty Find"},
        {u"Replace", {S(u"abc"), S(u"b"), S(u"x"), 9}, u"String ''"_s, "a start past the end"},
        {u"Replace", {S(u"abc"), S(u"b"), S(u"x"), 0}, kInvalidOp, "a start below 1"},
        {u"Replace", {S(u"abc"), S(u"b"), S(u"x"), 1, -2}, kInvalidOp, "a count below -1"},
        {u"Replace", {S(u"abc"), S(u"b")}, kArgCount, "three to six arguments"},
        {u"Split",
         {S(u"a b c")},
         u"Array[0..2]{String 'a', String 'b', String 'c'}"_s,
         "a blank by default"},
        {u"Split", {S(u"")}, u"Array[0..-1]{}"_s, "nothing to split"},
        {u"Split",
         {S(u"a,b,"), S(u",")},
         u"Array[0..2]{String 'a', String 'b', String ''}"_s,
         "a trailing delimiter leaves an empty element"},
        {u"Split",
         {S(u"a,b,c"), S(u","), 2},
         u"Array[0..1]{String 'a', String 'b,c'}"_s,
         "the last element holds the rest: nothing is lost"},
        {u"Split", {S(u"a,b,c"), S(u","), 1}, u"Array[0..0]{String 'a,b,c'}"_s, "a limit of one"},
        {u"Split", {S(u"a,b"), S(u","), 0}, u"Array[0..-1]{}"_s, "a limit of zero"},
        {u"Split", {S(u"a,b"), S(u""), -1}, u"Array[0..0]{String 'a,b'}"_s, "an empty delimiter"},
        {u"Split",
         {S(u"aXbxc"), S(u"x"), -1, 1},
         u"Array[0..2]{String 'a', String 'b', String 'c'}"_s,
         "text comparison"},
        {u"Split",
         {S(u"aXbxc"), S(u"x")},
         u"Array[0..1]{String 'aXb', String 'c'}"_s,
         "binary comparison"},
        {u"Split", {}, kArgCount, "one to four arguments"},
        {u"Join", {A({1, 2, 3}), S(u"-")}, u"String '1-2-3'"_s, "with a delimiter"},
        {u"Join", {A({S(u"a"), S(u"b")})}, u"String 'a b'"_s, "a blank by default"},
        {u"Join", {A({})}, u"String ''"_s, "an empty array"},
        {u"Join",
         {A({S(u"a"), S(u"b")}, 3), S(u"")},
         u"String 'ab'"_s,
         "from the low bound, whatever it is"},
        {u"Join", {S(u"abc")}, kInvalidOp, "not an array"},
        {u"Join", {A({N()})}, kTypeCast, "a Null element has no text"},
        {u"Filter",
         {A({S(u"a"), S(u"b"), S(u"a")}), S(u"a")},
         u"Array[0..1]{String 'a', String 'a'}"_s,
         "the equal elements"},
        {u"Filter",
         {A({S(u"a"), S(u"b"), S(u"a")}), S(u"a"), false},
         u"Array[0..0]{String 'b'}"_s,
         "the others"},
        {u"Filter",
         {A({S(u"A"), S(u"b")}), S(u"a"), true, 1},
         u"Array[0..0]{String 'A'}"_s,
         "text comparison"},
        {u"Filter",
         {A({S(u"A"), S(u"b")}), S(u"a")},
         u"Array[0..-1]{}"_s,
         "binary comparison, none equal"},
        {u"Filter", {A({1, 2}), 2}, u"Array[0..0]{String '2'}"_s, "elements as strings"},
        {u"Filter", {S(u"a"), S(u"a")}, kInvalidOp, "not an array"},
        {u"Filter", {A({})}, kArgCount, "two to four arguments"},
        // Null passes through only where the routine says so; elsewhere it has no text
        {u"Left", {S(u"abc"), N()}, kTypeCast, "a Null count"},
        {u"InStr", {N(), S(u"a")}, kTypeCast, "a Null text to search"},
        {u"InStrRev", {S(u"a"), N()}, kTypeCast, "a Null pattern"},
        {u"Replace", {N(), S(u"a"), S(u"b")}, kTypeCast, "a Null text"},
        {u"Split", {N()}, kTypeCast, "a Null text"},
        {u"StrReverse", {N()}, kTypeCast, "a Null text"},
        {u"Space", {N()}, kTypeCast, "a Null count"},
        {u"Asc", {N()}, kTypeCast, "a Null text"},
    };
    // Where Null passes through, it is tested before the other arguments: Left(Null, -1) is Null,
    // although -1 alone raises an error. For Split and Replace -1 means no limit. A Split limit of
    // 2 turns "a,b,c" into "a" and "b,c", and a limit of 0 gives an empty array. Filter keeps
    // whole elements that equal the text and does not look for it inside them.
    RUN_ROWS(rows);
}

// Dates are numbers of days counted from 1899-12-30, so a time alone shows that day, and 0.75 is
// 18 hours.
TEST_F(VbIntrinsicsTest, DatesAndTimes)
{
    // DateSerial carries parts that are out of range. Month 14 of 2021 is February 2022, month 0
    // is December 2020 and month -12 is twelve months before that, December 2019. Day 0 is the day
    // before the first, and February 30 of 2021 is two days past the 28th, March 2. Two-digit
    // years change century between 29, which is 2029, and 30, which is 1930.
    const std::vector<Row> rows = {
        {u"Year", {D(2021, 3, 7, 10, 30)}, u"Integer 2021"_s, "year"},
        {u"Month", {D(2021, 3, 7)}, u"Integer 3"_s, "month"},
        {u"Day", {D(2021, 3, 7)}, u"Integer 7"_s, "day"},
        {u"Hour", {D(2021, 3, 7, 10, 30, 15)}, u"Integer 10"_s, "hour"},
        {u"Minute", {D(2021, 3, 7, 10, 30, 15)}, u"Integer 30"_s, "minute"},
        {u"Second", {D(2021, 3, 7, 10, 30, 15)}, u"Integer 15"_s, "second"},
        {u"Year", {S(u"3/7/2021")}, u"Integer 2021"_s, "date text is parsed"},
        {u"Hour", {0.75}, u"Integer 18"_s, "a number of days"},
        {u"Year", {N()}, u"Null"_s, "Null in, Null out"},
        {u"Second", {N()}, u"Null"_s, "Null in, Null out"},
        {u"Year", {S(u"never")}, kTypeCast, "text that is no date"},
        {u"Weekday", {D(2021, 3, 7)}, u"Integer 1"_s, "a Sunday"},
        {u"Weekday", {D(2021, 3, 7), 2}, u"Integer 7"_s, "a Sunday in a week from Monday"},
        {u"Weekday", {D(2021, 3, 13), 7}, u"Integer 1"_s, "a Saturday in a week from Saturday"},
        {u"Weekday",
         {D(2021, 3, 8), 0},
         u"Integer 2"_s,
         "0 is the locale's first day: Sunday in en_US"},
        {u"Weekday", {D(2021, 3, 7), 8}, kInvalidOp, "FirstDay above 7"},
        {u"Weekday", {N(), 8}, u"Null"_s, "Null first"},
        {u"Weekday", {}, kArgCount, "one or two arguments"},
        {u"WeekdayName", {1}, u"String 'Sunday'"_s, "1 is Sunday"},
        {u"WeekdayName", {1, true}, u"String 'Sun'"_s, "abbreviated"},
        {u"WeekdayName", {1, false, 2}, u"String 'Monday'"_s, "a week from Monday"},
        {u"WeekdayName", {7, false, 2}, u"String 'Sunday'"_s, "wraps past Saturday"},
        {u"WeekdayName", {1, false, 0}, u"String 'Sunday'"_s, "the locale's first day"},
        {u"WeekdayName", {0}, kInvalidOp, "N below 1"},
        {u"WeekdayName", {8}, kInvalidOp, "N above 7"},
        {u"WeekdayName", {1, false, 8}, kInvalidOp, "FirstDay above 7"},
        {u"WeekdayName", {1, false, 1, 1}, kArgCount, "one to three arguments"},
        {u"MonthName", {2}, u"String 'February'"_s, "long"},
        {u"MonthName", {12, true}, u"String 'Dec'"_s, "abbreviated"},
        {u"MonthName", {13}, kInvalidOp, "M above 12"},
        {u"MonthName", {0}, kInvalidOp, "M below 1"},
        {u"MonthName", {}, kArgCount, "one or two arguments"},
        {u"DateSerial", {2021, 3, 7}, u"Date 2021-03-07"_s, "plain"},
        {u"DateSerial", {21, 14, 1}, u"Date 2022-02-01"_s, "21 is 2021; month 14 carries"},
        {u"DateSerial", {99, 1, 0}, u"Date 1998-12-31"_s, "99 is 1999; day 0 is the day before"},
        {u"DateSerial", {30, 1, 1}, u"Date 1930-01-01"_s, "30 is 1930"},
        {u"DateSerial", {29, 1, 1}, u"Date 2029-01-01"_s, "29 is 2029"},
        {u"DateSerial", {2021, 0, 1}, u"Date 2020-12-01"_s, "month 0 borrows a year"},
        {u"DateSerial", {2021, -12, 1}, u"Date 2019-12-01"_s, "negative months borrow more"},
        {u"DateSerial", {2021, 2, 30}, u"Date 2021-03-02"_s, "days roll over"},
        {u"DateSerial", {2021, 1, -1}, u"Date 2020-12-30"_s, "negative days roll back"},
        {u"DateSerial",
         {10000, 1, 1},
         u"EConvertError: Invalid argument to date encode"_s,
         "beyond the year 9999"},
        {u"DateSerial",
         {2021, 2147483647, 1},
         u"EConvertError: Invalid argument to date encode"_s,
         "a month count beyond any year"},
        {u"TimeSerial", {10, 30, 0}, u"Date 1899-12-30 10:30:00"_s, "a time of day"},
        {u"TimeSerial", {0, 90, 0}, u"Date 1899-12-30 01:30:00"_s, "minutes carry"},
        {u"TimeSerial", {36, 0, 0}, u"Date 1899-12-31 12:00:00"_s, "more than a day"},
        {u"DateValue", {D(2021, 3, 7, 10, 30)}, u"Date 2021-03-07"_s, "the day alone"},
        {u"DateValue", {S(u"3/7/2021 10:30")}, u"Date 2021-03-07"_s, "from text"},
        {u"TimeValue", {D(2021, 3, 7, 10, 30)}, u"Date 1899-12-30 10:30:00"_s, "the time alone"},
        {u"TimeValue", {S(u"6:15 PM")}, u"Date 1899-12-30 18:15:00"_s, "from text"},
        {u"DateAdd",
         {S(u"m"), 1, D(2021, 1, 31)},
         u"Date 2021-02-28"_s,
         "clamped to the month's end"},
        {u"DateAdd",
         {S(u"M"), -1, D(2021, 3, 31, 8)},
         u"Date 2021-02-28 08:00:00"_s,
         "any case; the time is kept"},
        {u"DateAdd", {S(u"q"), 1, D(2021, 1, 31)}, u"Date 2021-04-30"_s, "quarters"},
        {u"DateAdd", {S(u"yyyy"), 1, D(2020, 2, 29)}, u"Date 2021-02-28"_s, "years"},
        {u"DateAdd", {S(u"d"), 1, D(2021, 2, 28)}, u"Date 2021-03-01"_s, "days"},
        {u"DateAdd", {S(u"w"), 2, D(2021, 2, 28)}, u"Date 2021-03-02"_s, "w counts days"},
        {u"DateAdd", {S(u"y"), 3, D(2021, 2, 28)}, u"Date 2021-03-03"_s, "y counts days"},
        {u"DateAdd", {S(u"ww"), 1, D(2021, 2, 28)}, u"Date 2021-03-07"_s, "weeks"},
        {u"DateAdd", {S(u"h"), 36, D(2021, 2, 28)}, u"Date 2021-03-01 12:00:00"_s, "hours"},
        {u"DateAdd", {S(u"n"), 90, D(2021, 2, 28)}, u"Date 2021-02-28 01:30:00"_s, "minutes"},
        {u"DateAdd", {S(u"s"), 59, D(2021, 2, 28)}, u"Date 2021-02-28 00:00:59"_s, "seconds"},
        {u"DateAdd", {S(u"d"), 1, S(u"3/7/2021")}, u"Date 2021-03-08"_s, "a date as text"},
        {u"DateAdd", {S(u"x"), 1, D(2021, 2, 28)}, kInvalidOp, "an unknown interval"},
        {u"DateAdd",
         {S(u"yyyy"), 2147483647, D(2021, 2, 28)},
         u"EConvertError: Invalid argument to date encode"_s,
         "far beyond the year 9999"},
    };
    // DateAdd clamps for months, quarters and years, where the target month may be shorter:
    // January 31 plus one month is February 28. Days and weeks simply count on. The largest 32-bit
    // number as a month or year count must end in the encode error, not in a wrapped date.
    // TimeSerial(36, 0, 0) is one and a half days, hence noon on 1899-12-31.
    RUN_ROWS(rows);
}

// The locale is changed after the fixture has built the built-ins, so the rows also show that the
// locale is looked up at the time of the call.
TEST_F(VbIntrinsicsTest, LocaleDecidesNamesAndTheFirstDay)
{
    // The fixture's destructor puts the earlier locale back, so the test can change it freely.
    QLocale::setDefault(QLocale(u"de_DE"_s));
    // A first day of 0 asks the locale. Germany's week starts on Monday, so March 8, 2021, is day
    // 1 here and day 2 in the en_US row.
    EXPECT_EQ(Call(u"Weekday"_s, {D(2021, 3, 8), 0}), u"Integer 1"_s) << "a Monday";
    EXPECT_EQ(Call(u"Weekday"_s, {D(2021, 3, 8)}), u"Integer 2"_s) << "Sunday unless asked";
    EXPECT_EQ(Call(u"WeekdayName"_s, {1, false, 0}), u"String 'Montag'"_s);
    // Without a first day the week starts on Sunday in any locale; the language changes the name
    // alone.
    EXPECT_EQ(Call(u"WeekdayName"_s, {1}), u"String 'Sonntag'"_s);
    EXPECT_EQ(Call(u"MonthName"_s, {3}), u"String 'M\u00e4rz'"_s);
    // The sharp s has no single capital in this mapping and becomes SS, so upper-casing can make a
    // text longer: six characters turn into seven.
    EXPECT_EQ(Call(u"UCase"_s, {S(u"stra\u00dfe")}), u"String 'STRASSE'"_s);
    // Turkish pairs i with a dotted capital: plain ASCII text goes by the locale there too.
    QLocale::setDefault(QLocale(u"tr_TR"_s));
    EXPECT_EQ(Call(u"UCase"_s, {S(u"i")}), u"String '\u0130'"_s);
    EXPECT_EQ(Call(u"LCase"_s, {S(u"I")}), u"String '\u0131'"_s);
}

// The clock cannot be fixed, so the test compares readings with each other and checks the form and
// range of each.
TEST_F(VbIntrinsicsTest, Clock)
{
    // The namespace is written out to call the platform's clock, the C++ function and not the
    // built-in. It counts in days, so the 0.0001 below is 8.64 seconds.
    const double before = qzv::Now();
    const QString now = Call(u"Now"_s, {});
    const QString today = Call(u"Date"_s, {});
    ASSERT_TRUE(now.startsWith(u"Date "_s)) << now.toStdString();
    // Today's date at midnight, unless the day changed between the two calls.
    EXPECT_TRUE(now.startsWith(today) || qzv::Now() - before > 0.0001) << today.toStdString();
    // show leaves out a time of midnight, so an equal length means that Date carries no time of
    // day.
    EXPECT_EQ(today.size(), u"Date 2021-03-07"_s.size());
    // A time alone falls on day 0, which is 1899-12-30.
    EXPECT_TRUE(Call(u"Time"_s, {}).startsWith(u"Date 1899-12-30"_s));
    const QString timer = Call(u"Timer"_s, {});
    ASSERT_TRUE(timer.startsWith(u"Double "_s));
    // Skips the seven characters of "Double " to reach the number.
    const double seconds = timer.mid(7).toDouble();
    EXPECT_GE(seconds, 0);
    // A day has 24 * 3600 = 86400 seconds, and the count starts again from 0 at midnight, so the
    // limit itself is excluded.
    EXPECT_LT(seconds, 86400);
}

// Rnd draws from the generator that SetRandSeed seeds, so the test can repeat a draw.
TEST_F(VbIntrinsicsTest, RandomNumbers)
{
    // The seed has to be set again before the second call, because each draw moves the generator
    // on.
    SetRandSeed(1);
    const QString first = Call(u"Rnd"_s, {});
    SetRandSeed(1);
    EXPECT_EQ(Call(u"Rnd"_s, {}), first) << "a seeded generator repeats";
    // A hundred further draws check the half-open range: 0 may occur, 1 may not.
    for (int i = 0; i < 100; ++i) {
        const QString value = Call(u"Rnd"_s, {});
        ASSERT_TRUE(value.startsWith(u"Double "_s));
        const double x = value.mid(7).toDouble();
        EXPECT_GE(x, 0);
        EXPECT_LT(x, 1);
    }
    // Randomize yields nothing to compare, so the check is that it runs as a statement and leaves
    // the result Empty.
    EXPECT_EQ(Call(u"Randomize"_s, {}, {bkNon, false}), u"Empty"_s);
}

// Both routines are asked for a class name that is expected not to resolve. The error must carry
// the requested name, so a script's author can see which one failed.
TEST_F(VbIntrinsicsTest, AutomationObjects)
{
    EXPECT_EQ(Call(u"CreateObject"_s, {S(u"Scripting.Dictionary")}),
              u"EOleSysError: Invalid class string: Scripting.Dictionary"_s);
    EXPECT_EQ(Call(u"GetObject"_s, {S(u"Excel.Application")}),
              u"EOleSysError: Invalid class string: Excel.Application"_s);
}

// ---- host routines -----------------------------------------------------------------------------

TEST_F(VbIntrinsicsTest, MsgBoxDecodesButtonsAndIcon)
{
    // What one call handed to the host, kept so that the decoding can be checked after all the
    // calls were made.
    struct Shown {
        QString Prompt, Title;
        TQZVVbMsgButtons Buttons;
        TQZVVbMsgIcon Icon;
    };
    std::vector<Shown> shown;
    // Changed between calls to show that the host's answer is passed back as the routine's result.
    int answer = vbrYes;
    SetVbHostHooks({[&](const QString& APrompt, const QString& ATitle, TQZVVbMsgButtons AButtons,
                        TQZVVbMsgIcon AIcon) {
                        shown.push_back({APrompt, ATitle, AButtons, AIcon});
                        return answer;
                    },
                    nullptr});
    // 36 is 32 + 4, the question icon with Yes and No.
    EXPECT_EQ(Call(u"MsgBox"_s, {S(u"Hi"), 36}), u"Integer 6"_s);
    answer = vbrOK;
    // Left without a buttons argument, which the expected list below shows as a single OK button
    // and the information icon.
    EXPECT_EQ(Call(u"MsgBox"_s, {S(u"Plain")}, {bkNon, false}), u"Integer 1"_s);
    EXPECT_EQ(Call(u"MsgBox"_s, {42, 16 + 1, S(u"Caption")}), u"Integer 1"_s);
    // The extra 256 and 4096 lie outside the button and icon parts and must not disturb them: what
    // remains is 48 and 2.
    EXPECT_EQ(Call(u"MsgBox"_s, {S(u"x"), 48 + 2 + 256 + 4096}), u"Integer 1"_s);
    EXPECT_EQ(Call(u"MsgBox"_s, {S(u"x"), 64 + 3}), u"Integer 1"_s);
    // An icon part of 80 is none of the four known ones and falls back to Information, while the 5
    // still gives Retry and Cancel.
    EXPECT_EQ(Call(u"MsgBox"_s, {S(u"x"), 80 + 5}), u"Integer 1"_s);
    // 7 is past the last button set, 5, and falls back to OK.
    EXPECT_EQ(Call(u"MsgBox"_s, {S(u"x"), 7}), u"Integer 1"_s);
    // An ASSERT, because the loop and the checks below index into this list.
    ASSERT_EQ(shown.size(), 7u);
    // One pair for each of the seven calls above, in the same order; a call added there needs its
    // pair here.
    const std::vector<std::pair<TQZVVbMsgButtons, TQZVVbMsgIcon>> expected = {
        {TQZVVbMsgButtons::YesNo, TQZVVbMsgIcon::Question},
        {TQZVVbMsgButtons::OK, TQZVVbMsgIcon::Information},
        {TQZVVbMsgButtons::OKCancel, TQZVVbMsgIcon::Error},
        {TQZVVbMsgButtons::AbortRetryIgnore, TQZVVbMsgIcon::Warning},
        {TQZVVbMsgButtons::YesNoCancel, TQZVVbMsgIcon::Information},
        {TQZVVbMsgButtons::RetryCancel, TQZVVbMsgIcon::Information},
        {TQZVVbMsgButtons::OK, TQZVVbMsgIcon::Information}};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i].Buttons, expected[i].first);
        EXPECT_EQ(shown[i].Icon, expected[i].second);
    }
    EXPECT_EQ(shown[0].Prompt, u"Hi"_s);
    // The first call gave no title, so the host receives an empty one. The third gave the number
    // 42 as its prompt, which arrives as text.
    EXPECT_EQ(shown[0].Title, u""_s);
    EXPECT_EQ(shown[2].Prompt, u"42"_s);
    EXPECT_EQ(shown[2].Title, u"Caption"_s);
    // Calls with too few or too many arguments have to fail before the host is asked, so the count
    // of shown boxes stays at seven.
    EXPECT_EQ(Call(u"MsgBox"_s, {}), kArgCount);
    EXPECT_EQ(Call(u"MsgBox"_s, {S(u"a"), 0, S(u"b"), 1}), kArgCount);
    EXPECT_EQ(shown.size(), 7u);
    // The hook refers to this test's local variables. With it removed MsgBox answers 0, which is
    // none of the button constants 1 to 7, so a script can tell that nobody replied.
    SetVbHostHooks({});
    EXPECT_EQ(Call(u"MsgBox"_s, {S(u"nobody sees this")}), u"Integer 0"_s);
}

// The hook's first parameter is the title, whereas a script gives the prompt first. The test uses
// a different text for each, so a swap would be noticed.
TEST_F(VbIntrinsicsTest, InputBoxAnswersTheEntryOrEmpty)
{
    QString seenTitle, seenPrompt, seenDefault;
    bool confirm = true;
    SetVbHostHooks({nullptr, [&](const QString& ATitle, const QString& APrompt, QString& AValue) {
                        seenTitle = ATitle;
                        seenPrompt = APrompt;
                        // On entry AValue holds the default text, and on return the user's entry,
                        // so it must be read before it is overwritten.
                        seenDefault = AValue;
                        AValue = u"typed"_s;
                        return confirm;
                    }});
    EXPECT_EQ(Call(u"InputBox"_s, {S(u"Name?"), S(u"Title"), S(u"Bob")}), u"String 'typed'"_s);
    EXPECT_EQ(seenTitle, u"Title"_s);
    EXPECT_EQ(seenPrompt, u"Name?"_s);
    EXPECT_EQ(seenDefault, u"Bob"_s);
    // The hook still writes "typed" but now returns false. The Empty result shows that the return
    // value decides, not the text left behind.
    confirm = false;
    EXPECT_EQ(Call(u"InputBox"_s, {S(u"Name?")}), u"Empty"_s);
    // Arguments left out reach the host as empty strings, replacing what the first call had stored
    // here.
    EXPECT_EQ(seenTitle, u""_s);
    EXPECT_EQ(seenDefault, u""_s);
    EXPECT_EQ(Call(u"InputBox"_s, {}), kArgCount);
    EXPECT_EQ(Call(u"InputBox"_s, {S(u"a"), S(u"b"), S(u"c"), S(u"d")}), kArgCount);
    SetVbHostHooks({});
    EXPECT_EQ(Call(u"InputBox"_s, {S(u"Name?")}), u"Empty"_s) << "no host: cancelled";
}

// GetRef has no table of its own: it passes the procedure name to the machine's OnEventMake and
// returns what that puts in AResult.
TEST_F(VbIntrinsicsTest, GetRefAsksTheMachineItRunsOn)
{
    QStringList asked;
    // Answers for one name and leaves AResult untouched for any other, which the script sees as
    // Empty and not as an error.
    Machine.VM->OnEventMake = [&](TQZVVirtMachine&, const QString& AProcName, Variant& AResult) {
        asked << AProcName;
        if (AProcName == u"Known"_s)
            AResult = Variant(u"handler"_s);
    };
    EXPECT_EQ(Call(u"GetRef"_s, {S(u"Known")}), u"String 'handler'"_s);
    EXPECT_EQ(Call(u"GetRef"_s, {S(u"Other")}), u"Empty"_s) << "the host made none";
    EXPECT_EQ(asked, (QStringList{u"Known"_s, u"Other"_s}));
    EXPECT_EQ(Call(u"GetRef"_s, {}), kArgCount);
    EXPECT_EQ(Call(u"GetRef"_s, {S(u"Known")}, {bkRound, true}), kMismatch);
    // Run without a machine of its own call uses the last one.
    TVbIntrinsic* getRef = FIntrinsics.Find(u"GetRef"_s);
    // Run is given no machine. The handler set above still answers, so the machine of the
    // preceding Execute calls is the one in use. The argument is passed as a plain value here, not
    // as a reference to a cell.
    TQZVCall call;
    call.FArgCount = 1;
    Variant name(u"Known"_s);
    Variant result;
    getRef->Run(call, &name, result);
    EXPECT_EQ(show(result), u"String 'handler'"_s);
}

// Every routine with random argument lists from a pool of edge values: each call gives a
// result or raises one of the platform's or the machine's exceptions, never anything else (the
// sanitizers of the test build report undefined behaviour and memory faults).
TEST_F(VbIntrinsicsTest, RandomArgumentsGiveAResultOrAnError)
{
    Variant nothing = Variant::fromDispatch(nullptr);
    // Values lie on both sides of limits the routines check: months 12 and 13, the century change
    // at 29 and 30, the byte limit at 255 and 256, and the 16-bit limit at -32768 and -32769.
    // Interval codes, date text, NaN, infinity, the first and last year, Nothing and arrays with
    // odd bounds are mixed in, so that every routine also meets types it does not expect.
    const std::vector<Variant> pool = {E(),
                                       N(),
                                       0,
                                       1,
                                       -1,
                                       2,
                                       7,
                                       12,
                                       13,
                                       17,
                                       29,
                                       30,
                                       99,
                                       100,
                                       255,
                                       256,
                                       -32768,
                                       -32769,
                                       65536,
                                       std::numeric_limits<int32_t>::max(),
                                       std::numeric_limits<int32_t>::min(),
                                       0.5,
                                       -2.5,
                                       1e300,
                                       -1e300,
                                       std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::infinity(),
                                       true,
                                       false,
                                       S(u""),
                                       S(u" "),
                                       S(u"a"),
                                       S(u"abc,def ghi"),
                                       S(u"3/7/2021"),
                                       S(u"12:30"),
                                       S(u"1e3"),
                                       S(u"yyyy"),
                                       S(u"m"),
                                       S(u"\U0001F600"),
                                       D(2021, 3, 7, 10, 20, 30),
                                       D(1, 1, 1),
                                       D(9999, 12, 31),
                                       Variant::fromDate(-700000),
                                       A({}),
                                       A({1, S(u"b"), N()}),
                                       A({S(u"x")}, -5),
                                       nothing,
                                       Variant::fromI8(std::numeric_limits<int64_t>::max()),
                                       Variant::fromCurrency(12345)};
    // A count this large asks Space and String for gigabytes: not something to fuzz.
    const auto hugeCount = [](const QString& AName, const std::vector<Variant>& AArgs) {
        // Compared without regard to case, as one of the two is registered in lower case.
        if (AName.compare(u"Space"_s, Qt::CaseInsensitive) != 0 &&
            AName.compare(u"string"_s, Qt::CaseInsensitive) != 0)
            return false;
        // A call without arguments asks for no text at all and is kept, since it should end in the
        // count error.
        if (AArgs.empty())
            return false;
        const Variant& n = AArgs[0];
        // Integers are refused above 100000, so 65536 still runs. Double and Int64 are refused
        // whatever their value, because the pool's reach 1e300 and the largest 64-bit integer.
        return (n.vt() == VT_I4 && n.i4() > 100000) || n.vt() == VT_R8 || n.vt() == VT_I8;
    };
    // A fixed seed makes the run repeatable, as the standard defines this generator's exact
    // sequence. Changing the pool, the rounds or the registered names changes all later draws.
    std::mt19937 random(20261218);
    int calls = 0;
    for (const QString& name : FIntrinsics.Order) {
        for (int round = 0; round < 150; ++round) {
            std::vector<Variant> args;
            // Between zero and four arguments, so most routines also see counts they must reject.
            const int count = int(random() % 5);
            for (int i = 0; i < count; ++i)
                args.push_back(pool[random() % pool.size()]);
            if (hugeCount(name, args))
                continue;
            // Half of the calls have parentheses, and three in four use the result. Values in a
            // braced list are evaluated from left to right, so the two draws keep their order with
            // any compiler.
            const CallShape shape{random() % 2 ? bkVbRound : bkNon, random() % 4 != 0};
            TVbIntrinsic* intrinsic = FIntrinsics.Find(name);
            // Call is not used here: it would let a foreign exception escape without naming the
            // routine.
            std::vector<Variant> cells;
            for (Variant& value : args)
                cells.push_back(Variant::byRef(&value));
            TQZVCall call;
            call.FName = intrinsic->Name();
            call.FBracketType = shape.Bracket;
            call.FArgCount = int(cells.size());
            call.FResMask = shape.ResultUsed ? 1 : 0;
            Variant result;
            ++calls;
            try {
                // The result is not inspected. Returning, or raising one of the known exceptions,
                // is all that is asked.
                intrinsic->Execute(*Machine.VM, call, cells.data(), result);
            } catch (const Exception&) {
            } catch (...) {
                ADD_FAILURE() << name.toStdString() << " raised something else";
            }
        }
    }
    // 128 names with 150 rounds each give at most 19200 calls, less the skipped ones. The limit
    // makes sure that the filter or a shorter list has not quietly emptied the test.
    EXPECT_GT(calls, 15000);
}

// Through a machine: the names reach the built-ins at run time, in any case, and a script
// global of the same name hides one.
TEST_F(VbIntrinsicsTest, MachineFindsThemByName)
{
    // A machine of its own, since built-ins, globals and procedures are put into its module before
    // it starts.
    test::MachineFixture m;
    // The module takes functions that produce a built-in. This one enumerates the whole set on
    // each call and keeps Mid; the other items are freed as the callback returns.
    m.Module.Intrinsics.push_back([] {
        std::unique_ptr<TQZVGlobalObject> found;
        EnumVbIntrinsics([&found](std::unique_ptr<TQZVGlobalObject> AItem) {
            if (AItem->StrName() == u"Mid"_s)
                found = std::move(AItem);
        });
        return found;
    });
    // A global with the name of a built-in that is registered just below. Its text value cannot be
    // mistaken for the built-in's Integer 1.
    m.Module.Const(u"vbOK"_s, Variant(u"hidden"_s));
    EnumVbIntrinsics([&m](std::unique_ptr<TQZVGlobalObject> AItem) {
        if (AItem->StrName() == u"vbOK"_s || AItem->StrName() == u"UCase"_s) {
            // A lambda holding the unique_ptr itself could not be copied, so a shared pointer is
            // put around it. The function can deliver its object once; a second call would return
            // an empty pointer.
            auto shared = std::make_shared<std::unique_ptr<TQZVGlobalObject>>(std::move(AItem));
            m.Module.Intrinsics.push_back([shared] { return std::move(*shared); });
        }
    });
    const Variant* text = m.Lit(Variant(u"abcdef"_s));
    const Variant* two = m.Lit(Variant(2));
    const Variant* three = m.Lit(Variant(3));
    // The code for UCase(Mid("abcdef", 2, 3)). The three literals are pushed in the order of the
    // arguments, the inner call leaves "bcd" as the single argument of the outer one, and
    // icAssignResult makes "BCD" the procedure's result.
    m.Module.Proc(u"Run"_s, 0, true, [=](TQZVByteCode& code, TQZVAbstractNamespace&) {
        code.Emit(icPush, std::intptr_t(2));
        code.Emit(icPushLiteral, text);
        code.Emit(icPushLiteral, two);
        code.Emit(icPushLiteral, three);
        // Spelled unlike the registered Mid and UCase, so the lookup has to ignore case.
        test::emitGlobCall(code, u"MID"_s, 3, true, bkVbRound);
        test::emitGlobCall(code, u"ucase"_s, 1, true, bkVbRound);
        code.Emit(icAssignResult);
        code.Emit(icRet);
    });
    m.Module.Proc(u"Ok"_s, 0, true, [](TQZVByteCode& code, TQZVAbstractNamespace&) {
        code.Emit(icPush, std::intptr_t(1));
        // No arguments and no bracket, the form in which both a constant and a global can be read.
        test::emitGlobCall(code, u"vbOK"_s, 0, true, bkNon);
        code.Emit(icAssignResult);
        code.Emit(icRet);
    });
    // Comes after all registrations, because the procedures below are run on what the module holds
    // at this point.
    m.Start();
    EXPECT_EQ(show(m.VM->RunProc(u"Run"_s)), u"String 'BCD'"_s);
    // Integer 1 here would mean that the built-in had been found before the script's global.
    EXPECT_EQ(show(m.VM->RunProc(u"Ok"_s)), u"String 'hidden'"_s);
    m.VM->Close();
}

} // namespace
} // namespace qzv
