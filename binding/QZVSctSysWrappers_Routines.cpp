// The System unit wrapper System_sw: its types and routines, in registration order.
#include "QZVSctSysWrappers.h"

#include "QZVSctWrapperBind.h"

#include <platform/ole/VarConv.h>
#include <platform/ole/VarErrors.h>
#include <platform/ole/VarOps.h>

#include <QDateTime>
#include <QDir>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

// --- Arithmetic -------------------------------------------------------------------------------

// Results checked as the operators and the dialect's own routines check theirs: overflow,
// invalid operation and division by zero raise instead of giving infinity or NaN.
double checked(double AResult, double X)
{
    return checkedReal(AResult, X, X);
}

// The Int64 of a whole real; a real outside the Int64 range is an invalid operation.
int64_t wholeToInt64(double X)
{
    // Written as a negated range test so that NaN, for which both comparisons are false, raises
    // too. The upper bound is exclusive: -2^63 fits an Int64, 2^63 does not.
    if (!(X >= -9223372036854775808.0 && X < 9223372036854775808.0))
        raiseInvalidFloatOp();
    // Converting an out-of-range real to an integer is undefined in C++, so the test above has to
    // come first.
    return int64_t(X);
}

double sysAbs(double X) { return std::fabs(X); }
double sysArcTan(double X) { return std::atan(X); }
double sysCos(double X) { return checked(std::cos(X), X); }
double sysExp(double X) { return checked(std::exp(X), X); }
// The fraction keeps the sign of X: -2.5 gives -2.5 - (-2) = -0.5.
double sysFrac(double X) { return X - std::trunc(X); }
// The result stays a real, so unlike sysTrunc it has no Int64 range to respect.
double sysInt(double X) { return std::trunc(X); }
double sysLn(double X)
{
    // The logarithm of zero would be minus infinity; it is raised as a division by zero before the
    // call. A negative X gives NaN and is left to checked().
    if (X == 0)
        raiseZeroDivide();
    return checked(std::log(X), X);
}
double sysSin(double X) { return checked(std::sin(X), X); }
double sysSqr(double X) { return checked(X * X, X); }
double sysSqrt(double X) { return checked(std::sqrt(X), X); }
double sysPi() { return 3.1415926535897932385; }
// Testing the low bit also works for negative numbers, where X % 2 would give -1 for -3.
bool sysOdd(int64_t X) { return (X & 1) != 0; }
// 2.5 gives 2 and 3.5 gives 4 in the default rounding mode; the range is checked on the rounded
// value.
int64_t sysRound(double X) { return wholeToInt64(std::nearbyint(X)); } // the FPU's half-to-even
int64_t sysTrunc(double X) { return wholeToInt64(std::trunc(X)); }
Currency sysCompToCurrency(double X)
{
    // Currency holds ten-thousandths, so 3 becomes Scaled = 30000. Two limits apply: a value
    // outside Int64 is an invalid operation in wholeToInt64, and one that fits but overflows when
    // multiplied by 10000 raises Overflow.
    int64_t scaled = 0;
    if (__builtin_mul_overflow(wholeToInt64(std::nearbyint(X)), int64_t(10000), &scaled))
        raiseVarError(VarErrorId::Overflow);
    return Currency{scaled};
}
// A Comp is a whole number carried in a double. Going through Int64 rounds it (2.5 gives 2.0) and
// rejects what a 64-bit integer can't hold.
double sysCompToDouble(double X) { return double(wholeToInt64(std::nearbyint(X))); }
void sysToComp(double X, double& AResult) { AResult = double(wholeToInt64(std::nearbyint(X))); }

// --- Text -------------------------------------------------------------------------------------

// The UTF-8 bytes, one character per byte.
QString sysAnsiToUtf8(const QString& S) { return QString::fromLatin1(S.toUtf8()); }
// Just the low byte counts: 321 is 0x141, which leaves 0x41 and gives "A".
QString sysChr(int32_t X) { return QString(QChar(char16_t(X & 0xFF))); }

QString sysCopy(const QString& S, int32_t AIndex, int32_t ACount)
{
    // Script indexes start at 1 and anything lower counts as 1, without shortening the count:
    // Copy('Hello', -3, 2) gives "He", and Copy('Hello', 2, 3) starts at offset 1 and gives "ell".
    // Widening before the subtraction keeps the lowest int32_t from overflowing.
    const qsizetype start = std::max<qsizetype>(AIndex, 1) - 1;
    // The count has to be tested here because QString::mid takes a negative length as "up to the
    // end".
    if (start >= S.size() || ACount <= 0)
        return {};
    return S.mid(start, ACount);
}

void sysDelete(QString& S, int32_t AIndex, int32_t ACount)
{
    // Unlike in sysCopy, an index below 1 is not moved to 1: the text stays as it is. A count
    // reaching past the end just removes the rest.
    if (AIndex < 1 || AIndex > S.size() || ACount <= 0)
        return;
    S.remove(AIndex - 1, ACount);
}

void sysInsert(const QString& ASource, QString& S, int32_t AIndex)
{
    // Out-of-range indexes move to the nearest end: with "abc", index 0 inserts in front and index
    // 9 becomes 4, offset 3, which appends. Without the upper limit QString::insert would pad the
    // gap with spaces.
    const qsizetype at = std::clamp<qsizetype>(AIndex, 1, S.size() + 1) - 1;
    S.insert(at, ASource);
}

int32_t sysPos(const QString& ASubStr, const QString& S)
{
    // indexOf returns -1 when nothing is found, so adding 1 gives both the 1-based position and
    // the 0 for "absent". An empty substring would be found at offset 0 and reported as 1, hence
    // its own case.
    return ASubStr.isEmpty() ? 0 : int32_t(S.indexOf(ASubStr) + 1);
}

void sysSetLength(QString& S, int32_t ALength)
{
    checkTextLength(ALength);
    // A negative length empties the text; characters added by growing it are #0, not blanks.
    S.resize(std::max(ALength, 0), QChar(0));
}

Variant sysLength(void*, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool)
{
    if (AArgs.size() != 1)
        RaiseWrongArgCount(AItem.Name);
    const Variant& value = AArgs[0].deref();
    // Arrays are measured by the element count of their first bound. Any other value is measured
    // as text, so Length(12345) is 5.
    if (value.isArray())
        return Variant(int32_t(value.arrayBound(0).elementCount));
    return Variant(int32_t(varToStr(value).size()));
}

Variant sysConcat(void*, const TQZVInvokeItem&, const TQZVDispArgs& AArgs, bool)
{
    QString text;
    for (int i = 0; i < AArgs.size(); ++i)
        text += varToStr(AArgs[i]);
    return Variant(std::move(text));
}

// Str(X [, Width [, Decimals]], var S): integers plainly, reals in the Pascal scientific form
// without decimals, fixed with them; right-aligned in Width.
Variant sysStr(void*, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool)
{
    // The last argument is the variable that receives the text, so three arguments mean a width
    // and four mean a width and decimals.
    if (AArgs.size() < 2 || AArgs.size() > 4)
        RaiseWrongArgCount(AItem.Name);
    const Variant value = AArgs[0].valueCopy();
    const int width = AArgs.size() >= 3 ? varToI4(AArgs[1]) : 0;
    const bool hasDecimals = AArgs.size() == 4;
    QString text;
    switch (value.vt()) {
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_DECIMAL: {
        const double x = varToR8(value);
        if (hasDecimals) {
            text = QString::number(x, 'f', std::clamp(varToI4(AArgs[2]), 0, 64));
        } else {
            // " 1.50000000000000E+0000": sign place, 15 digits, four-digit exponent.
            int exponent = 0;
            double mantissa = 0;
            // Zero has no logarithm, so it skips the scaling and prints with mantissa and exponent
            // 0.
            if (x != 0 && std::isfinite(x)) {
                // 1500 has a logarithm of about 3.18, so the exponent is 3 and the mantissa 1.5.
                // For 0.02 it is about -1.7; floor gives -2 and the mantissa is 2, where
                // truncation would give 0.2.
                exponent = int(std::floor(std::log10(std::fabs(x))));
                mantissa = x / std::pow(10.0, exponent);
                // From this value on, 14 decimals would round the mantissa to "10.00000000000000",
                // two digits before the point. Dividing by 10 and raising the exponent prints
                // 1.00000000000000 with the next exponent instead.
                if (std::fabs(mantissa) >= 9.999999999999995) {
                    mantissa /= 10;
                    ++exponent;
                }
            }
            text = (x < 0 ? u"-"_s : u" "_s) + QString::number(std::fabs(mantissa), 'f', 14)
                 + (exponent < 0 ? u"E-"_s : u"E+"_s)
                 + QString::number(std::abs(exponent)).rightJustified(4, u'0');
        }
        break;
    }
    default:
        // Everything that is not a real type goes through Int64; a decimals argument has no effect
        // here.
        text = QString::number(varToI8(value));
        break;
    }
    // Padding never cuts, so a width of 0 or one smaller than the text leaves it whole; 5 in width
    // 3 gives two blanks and "5".
    SetVarRef(AArgs.last(), Variant(text.rightJustified(width, u' ')));
    return {};
}

// --- Files and directories --------------------------------------------------------------------

[[noreturn]] void ioError()
{
    // errno is overwritten by later library calls, so callers come here directly after the call
    // that failed.
    throw EInOutError(QString::fromLocal8Bit(std::strerror(errno)));
}

void sysChDir(const QString& ADir)
{
    // The current directory belongs to the whole process: the change affects relative paths
    // everywhere, and sysGetDir reports it.
    if (::chdir(QFile::encodeName(ADir).constData()) != 0)
        ioError();
}

void sysMkDir(const QString& ADir)
{
    // The process umask reduces these permissions. Missing parent directories are not created, and
    // an existing directory is an error.
    if (::mkdir(QFile::encodeName(ADir).constData(), 0777) != 0)
        ioError();
}

void sysRmDir(const QString& ADir)
{
    // rmdir removes empty directories only; one with contents raises EInOutError.
    if (::rmdir(QFile::encodeName(ADir).constData()) != 0)
        ioError();
}

void sysGetDir(int32_t, QString& ADir)
{
    ADir = QDir::currentPath(); // one tree on this platform: every drive number is the same
}

// --- Assertions -------------------------------------------------------------------------------

Variant sysAssert(void*, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool)
{
    if (AArgs.size() < 1 || AArgs.size() > 2)
        RaiseWrongArgCount(AItem.Name);
    // The message is converted to text only when the condition is false.
    if (!varToBool(AArgs[0]))
        throw EAssertionFailed(AArgs.size() == 2 ? varToStr(AArgs[1]) : u"Assertion failure"_s);
    return {};
}

// --- Random numbers ---------------------------------------------------------------------------

// The platform's generator: RandSeed := RandSeed * $08088405 + 1, so that a seeded sequence is
// the same on every run.
struct RandomState {
    // Guards seed. next() does not lock, so its caller must already hold this.
    std::mutex lock;
    uint32_t seed = 0;
    uint32_t next()
    {
        // The wrap-around of unsigned arithmetic is part of the generator. From seed 0 it gives 1,
        // then 0x08088406.
        seed = seed * 0x08088405u + 1u;
        return seed;
    }
};

RandomState& randomState()
{
    // One state for the whole process, created on first use: scripts running side by side draw
    // from the same sequence and seed.
    static RandomState state;
    return state;
}

Variant sysRandom(void*, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool)
{
    if (AArgs.size() > 1)
        RaiseWrongArgCount(AItem.Name);
    const int32_t range = AArgs.size() == 1 ? varToI4(AArgs[0]) : 0;
    RandomState& state = randomState();
    std::lock_guard lock(state.lock);
    const uint32_t r = state.next();
    // Dividing by 2^32 gives a real from 0 up to but not including 1.
    if (AArgs.size() == 0)
        return Variant(double(r) / 4294967296.0);
    // Takes the high half of the 64-bit product, which scales r to 0..range-1 without a division:
    // r = 0x80000000 with range 10 gives 5. Range 0 gives 0 but still advances the seed.
    return Variant(int32_t((uint64_t(r) * uint64_t(uint32_t(range))) >> 32));
}

void sysRandomize()
{
    RandomState& state = randomState();
    std::lock_guard lock(state.lock);
    state.seed = uint32_t(QDateTime::currentMSecsSinceEpoch());
}

Variant sysRandSeed(void*, const TQZVInvokeItem&, const TQZVDispArgs& AArgs, bool IsGet)
{
    RandomState& state = randomState();
    std::lock_guard lock(state.lock);
    // The seed is unsigned but scripts see an Integer with the same bits: 0xFFFFFFFF reads as -1,
    // and assigning -1 restores it.
    if (IsGet)
        return Variant(int32_t(state.seed));
    state.seed = uint32_t(varToI4(AArgs.last()));
    return {};
}

Variant sysMaxInt(void*, const TQZVInvokeItem&, const TQZVDispArgs&, bool)
{
    return Variant(int32_t(2147483647));
}

// --- Sets -------------------------------------------------------------------------------------

// Only ordinals 0..31 have a bit; larger ones wrap.
uint32_t bitOf(int32_t AOrdinal) { return uint32_t(1) << (uint32_t(AOrdinal) & 31u); }

// A set is an Integer used as a bit mask: including 3 in an empty set gives 8. The work is done
// unsigned so that ordinal 31, the sign bit, behaves like the others.
void sysInclude(int32_t& ASet, int32_t AOrdinal) { ASet = int32_t(uint32_t(ASet) | bitOf(AOrdinal)); }
void sysExclude(int32_t& ASet, int32_t AOrdinal) { ASet = int32_t(uint32_t(ASet) & ~bitOf(AOrdinal)); }
bool sysSetIn(int32_t AOrdinal, int32_t ASet) { return (uint32_t(ASet) & bitOf(AOrdinal)) != 0; }
int32_t sysSetEmpty() { return 0; }

Variant sysSetMake(void*, const TQZVInvokeItem&, const TQZVDispArgs& AArgs, bool)
{
    uint32_t set = 0;
    // SetMake(1, 3) gives 2 or 8 = 10; repeated ordinals change nothing and no arguments give the
    // empty set.
    for (int i = 0; i < AArgs.size(); ++i)
        set |= bitOf(varToI4(AArgs[i]));
    return Variant(int32_t(set));
}

// --- Objects, records, events -----------------------------------------------------------------

void requireArgs(const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, int ACount)
{
    if (AArgs.size() != ACount)
        RaiseWrongArgCount(AItem.Name);
}

Variant sysObjectIs(void*, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool)
{
    requireArgs(AItem, AArgs, 2);
    QObject* object = ObjectFromVar(AArgs[0], nullptr);
    const QMetaObject* type = ClassFromVar(AArgs[1], nullptr);
    // A nil object or class gives False instead of being dereferenced. A class counts as
    // inheriting from itself.
    return Variant(object && type && object->metaObject()->inherits(type));
}

Variant sysRecIs(void*, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool)
{
    requireArgs(AItem, AArgs, 2);
    const TQZVTypeWrapperClass* type = MetatypeFromVar(AArgs[1], false);
    if (type->Kind() != TQZVWrapperKind::Record)
        raiseVarError(VarErrorId::InvalidOp);
    return Variant(VarIsType(AArgs[0], AArgs[1]));
}

Variant sysRecNew(void*, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool)
{
    requireArgs(AItem, AArgs, 1);
    const TQZVTypeWrapperClass* type = MetatypeFromVar(AArgs[0], false);
    // The cast below is unchecked, so the kind has to be established first.
    if (type->Kind() != TQZVWrapperKind::Record)
        raiseVarError(VarErrorId::InvalidOp);
    auto record = static_cast<const TQZVRecordWrapperClass*>(type)->CreateRecord();
    return Variant::fromDispatch(record.get());
}

Variant sysRecCopy(void*, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool)
{
    requireArgs(AItem, AArgs, 1);
    // The variant may hold another kind of wrapper; the dynamic cast then gives null, which raises
    // InvalidOp.
    auto* record = dynamic_cast<TQZVRecordWrapper*>(VarToWrapper(AArgs[0], false));
    if (!record)
        raiseVarError(VarErrorId::InvalidOp);
    auto copy = record->Clone();
    return Variant::fromDispatch(copy.get());
}

Variant sysEventMake(void* AObj, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool)
{
    requireArgs(AItem, AArgs, 1);
    // Unit routines get their unit wrapper as AObj, which leads to the script control that the
    // handler belongs to.
    auto* unit = static_cast<TQZVUnitWrapper*>(AObj);
    return EventHandlerToVar(unit->ScriptControl(), varToStr(AArgs[0]));
}

Variant sysExceptObject(void* AObj, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs,
                        bool)
{
    requireArgs(AItem, AArgs, 0);
    TQZVScriptControlLink* control = static_cast<TQZVUnitWrapper*>(AObj)->ScriptControl();
    return control ? control->ExceptObject() : NilObjectVar();
}

void systemInit(TQZVUnitWrapperData& D)
{
    const TQZVTypeWrapperClass* boolean = &Boolean_sw::Class();
    const TQZVTypeWrapperClass* integer = &Integer_sw::Class();
    const TQZVTypeWrapperClass* string = &String_sw::Class();

    D.AddType(TObject_sw::Class());

    AddMethod<&sysAbs>(D, u"Abs"_s);
    AddMethod<&sysArcTan>(D, u"ArcTan"_s);
    AddMethod<&sysCos>(D, u"Cos"_s);
    AddMethod<&sysExp>(D, u"Exp"_s);
    AddMethod<&sysFrac>(D, u"Frac"_s);
    AddMethod<&sysInt>(D, u"Int"_s);
    AddMethod<&sysLn>(D, u"Ln"_s);
    AddMethod<&sysSin>(D, u"Sin"_s);
    AddMethod<&sysSqr>(D, u"Sqr"_s);
    AddMethod<&sysSqrt>(D, u"Sqrt"_s);
    D.AddFunction(u"AnsiToUtf8"_s, &bind::invokeMethod<&sysAnsiToUtf8>, &RawByteString_sw::Class(),
                  1);
    // With the last argument true the number is only the minimum; the routine itself checks any
    // upper limit, here two.
    D.AddProcedure(u"Assert"_s, &sysAssert, 1, true);
    AddMethod<&sysChDir>(D, u"ChDir"_s);
    AddMethod<&sysMkDir>(D, u"MkDir"_s);
    AddMethod<&sysRmDir>(D, u"RmDir"_s);
    AddMethod<&sysChr>(D, u"Chr"_s);
    AddMethod<&sysCompToCurrency>(D, u"CompToCurrency"_s);
    AddMethod<&sysCompToDouble>(D, u"CompToDouble"_s);
    // Both conversions share one routine, since it takes its source as a double in either case.
    AddMethod<&sysToComp>(D, u"CurrencyToComp"_s);
    AddMethod<&sysToComp>(D, u"DoubleToComp"_s);
    D.AddFunction(u"Concat"_s, &sysConcat, string, 1, true);
    AddMethod<&sysCopy>(D, u"Copy"_s);
    AddMethod<&sysDelete>(D, u"Delete"_s);
    D.AddFunction(u"ExceptObject"_s, &sysExceptObject, &TObject_sw::Class(), 0);
    AddMethod<&sysGetDir>(D, u"GetDir"_s);
    AddMethod<&sysInsert>(D, u"Insert"_s);
    D.AddFunction(u"Length"_s, &sysLength, integer, 1);
    D.AddConstant(u"MaxInt"_s, &sysMaxInt, integer);
    D.AddConstant(u"MaxLongint"_s, &sysMaxInt, integer);
    AddMethod<&sysOdd>(D, u"Odd"_s);
    AddMethod<&sysPi>(D, u"Pi"_s);
    AddMethod<&sysPos>(D, u"Pos"_s);
    // No result type is declared because it varies: a real without an argument, an Integer with a
    // range.
    D.AddFunction(u"Random"_s, &sysRandom, nullptr, 0, true);
    AddMethod<&sysRandomize>(D, u"Randomize"_s);
    D.AddVariable(u"RandSeed"_s, &sysRandSeed, integer);
    AddMethod<&sysRound>(D, u"Round"_s);
    AddMethod<&sysTrunc>(D, u"Trunc"_s);
    AddMethod<&sysSetLength>(D, u"SetLength"_s);
    D.AddProcedure(u"Str"_s, &sysStr, 2, true);

    // The type names scripts can use; a later member of the same name (Int64 for Comp, Char for
    // WideChar) is the one found.
    for (const TQZVTypeWrapperClass* type : std::initializer_list<const TQZVTypeWrapperClass*>{
             &Boolean_sw::Class(), &WordBool_sw::Class(), &Integer_sw::Class(),
             &Cardinal_sw::Class(), &Int64_sw::Class(), &UInt64_sw::Class(),
             &NativeInt_sw::Class(), &NativeUInt_sw::Class(), &FixedInt_sw::Class(),
             &FixedUInt_sw::Class(), &Single_sw::Class(), &Double_sw::Class(),
             &Extended_sw::Class(), &Int64_sw::Class(), &Currency_sw::Class(),
             &Byte_sw::Class(), &Smallint_sw::Class(), &Shortint_sw::Class(), &Word_sw::Class(),
             &Longword_sw::Class(), &Longint_sw::Class(), &Char_sw::Class(),
             &AnsiChar_sw::Class(), &WideChar_sw::Class(), &String_sw::Class(),
             &ShortString_sw::Class(), &AnsiString_sw::Class(), &WideString_sw::Class(),
             &Variant_sw::Class(), &OleVariant_sw::Class(), &TGUID_sw::Class(),
             &TTextLineBreakStyle_sw::Class(), &RawByteString_sw::Class(),
             &UnicodeString_sw::Class(), &TPtrWrapper_sw::Class(), &TMethod_sw::Class(),
             &TDateTime_sw::Class()})
        D.AddType(*type);

    AddMethod<&sysInclude>(D, u"Include"_s);
    AddMethod<&sysExclude>(D, u"Exclude"_s);
    AddMethod<&sysSetIn>(D, u"SetIn"_s);
    D.AddFunction(u"SetMake"_s, &sysSetMake, integer, 0, true);
    AddMethod<&sysSetEmpty>(D, u"SetEmpty"_s);
    D.AddFunction(u"ObjectIs"_s, &sysObjectIs, boolean, 2);
    D.AddFunction(u"RecIs"_s, &sysRecIs, boolean, 2);
    D.AddFunction(u"RecNew"_s, &sysRecNew, nullptr, 1);
    D.AddFunction(u"RecCopy"_s, &sysRecCopy, nullptr, 1);
    D.AddFunction(u"EventMake"_s, &sysEventMake, nullptr, 1);
}

} // namespace

const TQZVUnitWrapperClass& System_sw::Class()
{
    static const TQZVUnitWrapperClass info(u"System", &systemInit);
    return info;
}

} // namespace qzv
