// Conversions between variant kinds (VariantChangeType) and number text.
#include "VarConv.h"

#include "Dispatch.h"
#include "VarArray.h"
#include "VarConv_p.h"
#include "VarDate.h"
#include "VarDecimal.h"
#include "VarErrors.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <charconv>
#include <cstdlib>
#include <limits>

namespace qzv {

using namespace Qt::StringLiterals;

namespace conv {

namespace {

// QChar::isSpace also accepts the no-break space, so one next to a number, sign or currency text
// is skipped like an ordinary blank.
bool isBlank(QChar AChar)
{
    return AChar.isSpace();
}

// An empty AWhat must not match: startsWith accepts an empty string, so without the test an empty
// currency text would set currencySeen while consuming nothing, and parseNumber would then refuse
// every &H and &O literal.
bool matchAt(QStringView AText, qsizetype APos, const QString& AWhat)
{
    return !AWhat.isEmpty() && AText.mid(APos).startsWith(AWhat, Qt::CaseInsensitive);
}

} // namespace

// number := blank* [cur] [sign|'('] [cur] body [cur] [sign|')'] [cur] blank*
// body   := '&H' hexdigits | '&O' octdigits
//         | digits (thousand digits)* [decimal digits*] [exp] | decimal digits+ [exp]
// exp    := ('E'|'D') [sign] digits
ParseResult parseNumber(QStringView AText, const FormatSettings& ASettings, ParsedNumber& ANumber)
{
    // The caller's object is reset first, so nothing of an earlier parse remains. After Invalid or
    // Overflow it may be half filled; only an Ok result is meant to be read.
    ANumber = ParsedNumber();
    qsizetype i = 0;
    const qsizetype n = AText.size();
    bool currencySeen = false;
    bool signSeen = false;
    bool parenthesis = false;
    auto skipBlanks = [&] {
        while (i < n && isBlank(AText[i]))
            ++i;
    };
    // Tried at each of the four places where the grammar allows the currency text, but it takes
    // effect once. A second occurrence stays unconsumed and makes the final i != n test fail.
    auto takeCurrency = [&] {
        if (!currencySeen && matchAt(AText, i, ASettings.CurrencyString)) {
            currencySeen = true;
            i += ASettings.CurrencyString.size();
            skipBlanks();
        }
    };
    // An opening parenthesis counts as a minus sign, so "(5)" reads as -5. It also sets signSeen,
    // which rules out a trailing sign and leaves the closing parenthesis as the one thing accepted
    // in that place.
    auto takeLeadingSign = [&] {
        if (i < n && (AText[i] == u'+' || AText[i] == u'-' || AText[i] == u'(')) {
            signSeen = true;
            parenthesis = AText[i] == u'(';
            ANumber.negative = AText[i] != u'+';
            ++i;
            skipBlanks();
        }
    };
    skipBlanks();
    takeCurrency();
    takeLeadingSign();
    takeCurrency();

    if (i + 1 < n && AText[i] == u'&' &&
        (AText[i + 1] == u'H' || AText[i + 1] == u'h' || AText[i + 1] == u'O' ||
         AText[i + 1] == u'o')) {
        const int base = (AText[i + 1] == u'H' || AText[i + 1] == u'h') ? 16 : 8;
        i += 2;
        int count = 0;
        uint64_t value = 0;
        bool overflow = false;
        while (i < n) {
            const int digit =
                AText[i].isDigit() ? AText[i].digitValue()
                : base == 16 && AText[i].toLower() >= u'a' && AText[i].toLower() <= u'f'
                    ? AText[i].toLower().unicode() - u'a' + 10
                    : -1;
            if (digit < 0 || digit >= base)
                break;
            // Tested before the multiplication, because afterwards the lost high bits could no
            // longer be seen. Sixteen F digits still fit; a seventeenth finds value above max >>
            // 4. The loop reads on after an overflow so that the whole literal is still checked
            // for form.
            if (value > (std::numeric_limits<uint64_t>::max() >> (base == 16 ? 4 : 3)))
                overflow = true;
            value = value * uint64_t(base) + uint64_t(digit);
            ++count;
            ++i;
        }
        skipBlanks();
        // Form is judged before size: a literal with no digits, with trailing characters, or with
        // a sign or currency text is Invalid even when its value has also overflowed.
        if (count == 0 || i != n || signSeen || currencySeen)
            return ParseResult::Invalid;
        if (overflow)
            return ParseResult::Overflow;
        ANumber.isHexOct = true;
        ANumber.hexOctValue = value;
        return ParseResult::Ok;
    }

    // The number is gathered as a digit string and a power of ten. With ',' and '.' as separators,
    // "1,234.50" gives digits "123450", fractionDigits 2 and so exponent -2. No blanks are skipped
    // inside this loop; a space between digits passes only if it is the thousand separator.
    int mantissaDigits = 0;
    int fractionDigits = 0;
    bool inFraction = false;
    while (i < n) {
        const QChar c = AText[i];
        if (c.isDigit() && c.unicode() < 128) {
            // Leading zeros are dropped, also those after the decimal separator: "0.05" leaves
            // digits "5" and exponent -2. A zero therefore has an empty digit string, which
            // parsedToDouble and toBool use as their test for zero. mantissaDigits still counts
            // the dropped zeros, so "0" is a valid number while a lone separator is not.
            if (!(ANumber.digits.empty() && c == u'0'))
                ANumber.digits += char(c.unicode());
            ++mantissaDigits;
            if (inFraction)
                ++fractionDigits;
            ++i;
        } else if (!inFraction && c == ASettings.DecimalSeparator) {
            inFraction = true;
            ++i;
        } else if (!inFraction && mantissaDigits > 0 && c == ASettings.ThousandSeparator &&
                   i + 1 < n && AText[i + 1].isDigit()) {
            // The separator is skipped only between two digits of the whole part. The size of the
            // groups is not checked, so "1,2,3" reads as 123.
            ++i;
        } else {
            break;
        }
    }
    if (mantissaDigits == 0)
        return ParseResult::Invalid;
    // Digits after the decimal separator lower the exponent; trailing zeros of the digit string
    // are kept (they are exact).
    long long exponent = -fractionDigits;
    if (i < n && (AText[i] == u'e' || AText[i] == u'E' || AText[i] == u'd' || AText[i] == u'D')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (AText[i] == u'+' || AText[i] == u'-')) {
            negativeExponent = AText[i] == u'-';
            ++i;
        }
        long long value = 0;
        int count = 0;
        while (i < n && AText[i].isDigit() && AText[i].unicode() < 128) {
            // Further digits are consumed but no longer added once value reaches 100000000, so an
            // exponent of any length cannot overflow the long long. The clamp below narrows the
            // result further.
            if (value < 100000000)
                value = value * 10 + AText[i].digitValue();
            ++count;
            ++i;
        }
        if (count == 0)
            return ParseResult::Invalid;
        exponent += negativeExponent ? -value : value;
    }
    skipBlanks();
    takeCurrency();
    // A trailing sign is accepted only if no leading sign or parenthesis was seen: "5-" is -5,
    // while "-5-" keeps its last character and ends as Invalid.
    if (!signSeen && i < n && (AText[i] == u'+' || AText[i] == u'-')) {
        ANumber.negative = AText[i] == u'-';
        signSeen = true;
        ++i;
        skipBlanks();
    } else if (parenthesis) {
        if (i >= n || AText[i] != u')')
            return ParseResult::Invalid;
        ++i;
        skipBlanks();
    }
    takeCurrency();
    skipBlanks();
    if (i != n)
        return ParseResult::Invalid;
    // The clamp makes the narrowing to int safe from wrapping, and its limits are still far
    // outside what a double can hold. Zero loses its sign next, so "-0" and "(0)" come out as
    // plain zero.
    ANumber.exponent = int(std::clamp<long long>(exponent, -1000000, 1000000));
    if (ANumber.digits.empty())
        ANumber.negative = false;
    return ParseResult::Ok;
}

// Resolves the two indirections a scalar conversion can meet, references and objects. The object
// test is repeated after loading, since a by-reference cell may itself refer to an object. The
// result can still be Null, an Error or an array, so callers have to check its kind.
Variant plainValue(const Variant& AValue)
{
    const Variant& v = AValue.deref();
    if (v.vt() == VT_DISPATCH)
        return dispatchDefaultValue(v.dispatch());
    if (v.isByRef()) {
        Variant loaded = v.valueCopy();
        if (loaded.vt() == VT_DISPATCH)
            return dispatchDefaultValue(loaded.dispatch());
        return loaded;
    }
    return v;
}

bool roundToInt64(double AValue, int64_t& AResult) noexcept
{
    // The default rounding mode rounds half to even, as OLE does.
    const double r = std::nearbyint(AValue);
    // The upper bound is exclusive because 2^63 is representable as a double but not as an
    // int64_t. Written as a negated range test, the condition also rejects NaN, which fails every
    // comparison; casting either would be undefined.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        return false;
    AResult = int64_t(r);
    return true;
}

// Rounds a value scaled by 10000 to a whole number, halves to even. 25000 (2.5) gives q = 2, r =
// 5000 and stays 2; 35000 (3.5) has an odd q and becomes 4. Division truncates toward zero, so the
// correction follows the sign of r: -35000 becomes -4.
int64_t roundCurrency(int64_t AScaled) noexcept
{
    int64_t q = AScaled / 10000;
    const int64_t r = AScaled % 10000;
    const int64_t absR = r < 0 ? -r : r;
    if (absR > 5000 || (absR == 5000 && (q & 1)))
        q += r < 0 ? -1 : 1;
    return q;
}

} // namespace conv

namespace {

// One setting for the whole process. Relaxed access is enough because the flag stands alone and no
// other data is published through it.
std::atomic<bool> g_nullStrictConvert{true};

} // namespace

bool nullStrictConvert() noexcept
{
    return g_nullStrictConvert.load(std::memory_order_relaxed);
}
void setNullStrictConvert(bool AStrict) noexcept
{
    g_nullStrictConvert.store(AStrict, std::memory_order_relaxed);
}

namespace {

using conv::ParsedNumber;
using conv::ParseResult;

// Type codes and their names.
#define QZV_VARTYPE_NAMES(X)                                                                       \
    X(VT_EMPTY, "Empty")                                                                           \
    X(VT_NULL, "Null")                                                                             \
    X(VT_I2, "Smallint")                                                                           \
    X(VT_I4, "Integer")                                                                            \
    X(VT_R4, "Single") X(VT_R8, "Double") X(VT_CY, "Currency") X(VT_DATE, "Date")                  \
        X(VT_BSTR, "String") X(VT_DISPATCH, "Dispatch") X(VT_ERROR, "Error") X(VT_BOOL, "Boolean") \
            X(VT_VARIANT, "Variant") X(VT_UNKNOWN, "Unknown") X(VT_DECIMAL, "Decimal")             \
                X(VT_I1, "ShortInt") X(VT_UI1, "Byte") X(VT_UI2, "Word") X(VT_UI4, "LongWord")     \
                    X(VT_I8, "Int64")

[[noreturn]] void castError()
{
    raiseVarError(VarErrorId::TypeCast);
}
[[noreturn]] void overflowError()
{
    raiseVarError(VarErrorId::Overflow);
}

// Turns the parser's result into exceptions: digits too large for a hex or octal literal raise the
// overflow error, malformed text the cast error. Both raising functions are [[noreturn]], so no
// case falls into the next.
ParsedNumber parseOrThrow(const QString& AText)
{
    ParsedNumber number;
    switch (conv::parseNumber(AText, *formatSettings(), number)) {
    case ParseResult::Ok:
        return number;
    case ParseResult::Overflow:
        overflowError();
    case ParseResult::Invalid:
        break;
    }
    castError();
}

// Goes straight from the digit string to a double instead of by way of Decimal, so text such as
// "1E300" keeps the full range of a double.
double parsedToDouble(const ParsedNumber& ANumber)
{
    if (ANumber.isHexOct)
        return double(ANumber.hexOctValue);
    if (ANumber.digits.empty())
        return 0.0;
    const std::string text =
        (ANumber.negative ? "-" : "") + ANumber.digits + "e" + std::to_string(ANumber.exponent);
    // from_chars, not strtod: the C library's number functions follow LC_NUMERIC, which a Qt
    // application sets from the user's locale.
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too large or too small for a double: the magnitude decides which.
        if (int64_t(ANumber.digits.size()) + ANumber.exponent > 0)
            overflowError();
        return ANumber.negative ? -0.0 : 0.0;
    }
    if (std::isinf(value))
        overflowError();
    return value;
}

Decimal parsedToDecimal(const ParsedNumber& ANumber)
{
    if (ANumber.isHexOct)
        return dec::fromUInt64(ANumber.hexOctValue);
    Decimal d;
    if (!dec::fromDigits(ANumber.digits, ANumber.exponent, ANumber.negative, d))
        overflowError();
    return d;
}

// An integer from text. &H/&O literals that fit the target's width as unsigned wrap to it, as
// VB reads "&HFFFF" as -1 for a Smallint.
int64_t parsedToInt64(const ParsedNumber& ANumber, int ABits)
{
    if (ANumber.isHexOct) {
        const uint64_t v = ANumber.hexOctValue;
        // For 16 bits, 0xFFFF is below 0x10000 and has bit 15 set, so the result is 65535 - 65536
        // = -1, while 0x7FFF stays 32767. The ABits < 64 test must come first, as shifting a
        // 64-bit value by 64 is undefined; the full width is handled separately below.
        if (ABits < 64 && v < (uint64_t(1) << ABits)) {
            const uint64_t sign = uint64_t(1) << (ABits - 1);
            return v & sign ? int64_t(v) - int64_t(uint64_t(1) << ABits) : int64_t(v);
        }
        if (ABits == 64)
            return int64_t(v);
        overflowError();
    }
    // Decimal text goes through Decimal rather than double, which has 53 bits of precision and
    // would change the last digit of a number such as 9007199254740993.
    int64_t result = 0;
    if (!dec::toInt64(parsedToDecimal(ANumber), result))
        overflowError();
    return result;
}

// Any plain scalar as int64, with rounding; ABits picks the width hex literals wrap to.
int64_t toInt64Rounded(const Variant& AValue, int ABits)
{
    int64_t result = 0;
    switch (AValue.vt()) {
    case VT_EMPTY:
        return 0;
    case VT_BOOL:
        return AValue.boolean() ? -1 : 0;
    case VT_I1:
        return AValue.i1();
    case VT_UI1:
        return AValue.ui1();
    case VT_I2:
        return AValue.i2();
    case VT_UI2:
        return AValue.ui2();
    case VT_I4:
        return AValue.i4();
    case VT_UI4:
        return AValue.ui4();
    case VT_I8:
        return AValue.i8();
    case VT_R4:
        if (!conv::roundToInt64(AValue.r4(), result))
            overflowError();
        return result;
    case VT_R8:
    case VT_DATE:
        if (!conv::roundToInt64(AValue.vt() == VT_R8 ? AValue.r8() : AValue.date(), result))
            overflowError();
        return result;
    case VT_CY:
        return conv::roundCurrency(AValue.cy());
    case VT_DECIMAL:
        if (!dec::toInt64(AValue.decimal(), result))
            overflowError();
        return result;
    case VT_BSTR:
        return parsedToInt64(parseOrThrow(AValue.bstr()), ABits);
    default:
        castError();
    }
}

// int64_t holds the limits of every narrower kind, signed or unsigned, so one comparison serves
// them all and the caller's cast afterwards cannot lose bits. The check follows the rounding:
// 32767.4 still fits a Smallint, 32767.6 rounds to 32768 and overflows.
int64_t toInt64InRange(const Variant& AValue, int64_t AMin, int64_t AMax, int ABits)
{
    const int64_t v = toInt64Rounded(AValue, ABits);
    if (v < AMin || v > AMax)
        overflowError();
    return v;
}

double toDouble(const Variant& AValue)
{
    switch (AValue.vt()) {
    case VT_EMPTY:
        return 0.0;
    case VT_BOOL:
        return AValue.boolean() ? -1.0 : 0.0;
    case VT_I1:
        return AValue.i1();
    case VT_UI1:
        return AValue.ui1();
    case VT_I2:
        return AValue.i2();
    case VT_UI2:
        return AValue.ui2();
    case VT_I4:
        return AValue.i4();
    case VT_UI4:
        return AValue.ui4();
    case VT_I8:
        return double(AValue.i8());
    case VT_R4:
        return AValue.r4();
    case VT_R8:
        return AValue.r8();
    case VT_DATE:
        return AValue.date();
    case VT_CY:
        return double(AValue.cy()) / 10000.0;
    case VT_DECIMAL:
        return dec::toDouble(AValue.decimal());
    case VT_BSTR:
        return parsedToDouble(parseOrThrow(AValue.bstr()));
    default:
        castError();
    }
}

// The result is the amount times 10000. Decimal and text are converted through Decimal and so
// avoid binary fractions; reals are scaled first and then rounded to even, so 1.23456 becomes
// 12345.6 and then 12346.
int64_t toCurrency(const Variant& AValue)
{
    int64_t result = 0;
    switch (AValue.vt()) {
    case VT_CY:
        return AValue.cy();
    case VT_DECIMAL:
        if (!dec::toCurrency(AValue.decimal(), result))
            overflowError();
        return result;
    case VT_BSTR:
        if (!dec::toCurrency(parsedToDecimal(parseOrThrow(AValue.bstr())), result))
            overflowError();
        return result;
    case VT_R4:
    case VT_R8:
    case VT_DATE:
        if (!conv::roundToInt64(toDouble(AValue) * 10000.0, result))
            overflowError();
        return result;
    default:
        // Whole numbers, Booleans and Empty come here. A large Int64 can exceed the scaled range:
        // 922337203685477 still fits, one more overflows.
        if (__builtin_mul_overflow(toInt64Rounded(AValue, 64), int64_t(10000), &result))
            overflowError();
        return result;
    }
}

// Int64 values, other integers, Booleans and Empty take the default path, where toInt64Rounded
// returns them unchanged and raises the cast error for kinds that are not numbers.
Decimal toDecimal(const Variant& AValue)
{
    switch (AValue.vt()) {
    case VT_DECIMAL:
        return AValue.decimal();
    case VT_CY:
        return dec::fromCurrency(AValue.cy());
    case VT_R4:
    case VT_R8:
    case VT_DATE:
        return dec::fromDouble(toDouble(AValue));
    case VT_UI4:
        return dec::fromUInt64(AValue.ui4());
    case VT_BSTR:
        return parsedToDecimal(parseOrThrow(AValue.bstr()));
    default:
        return dec::fromInt64(toInt64Rounded(AValue, 64));
    }
}

// Text is left entirely to textToDate and its failure is a cast error; a number outside kMinDate
// to kMaxDate is an overflow. The negated range test also turns NaN away.
double toDate(const Variant& AValue)
{
    double result = 0.0;
    if (AValue.vt() == VT_BSTR) {
        if (!textToDate(AValue.bstr(), *formatSettings(), result))
            castError();
        return result;
    }
    result = toDouble(AValue);
    if (!(result >= kMinDate && result <= kMaxDate))
        overflowError();
    return result;
}

// Numbers are compared with zero in their own kind, not rounded first: 0.25 is True, although it
// would round to the integer 0.
bool toBool(const Variant& AValue)
{
    switch (AValue.vt()) {
    case VT_EMPTY:
        return false;
    case VT_BOOL:
        return AValue.boolean();
    case VT_CY:
        return AValue.cy() != 0;
    case VT_DECIMAL:
        return !dec::isZero(AValue.decimal());
    case VT_R4:
        return AValue.r4() != 0.0f;
    case VT_R8:
        return AValue.r8() != 0.0;
    case VT_DATE:
        return AValue.date() != 0.0;
    case VT_BSTR: {
        const QString text = AValue.bstr().trimmed();
        const auto settings = formatSettings();
        // The English words are accepted whatever the settings say, beside the configured ones.
        // They are tried before the number parser, which would refuse them with a cast error.
        if (text.compare(u"True"_s, Qt::CaseInsensitive) == 0 ||
            text.compare(settings->TrueText, Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(u"False"_s, Qt::CaseInsensitive) == 0 ||
            text.compare(settings->FalseText, Qt::CaseInsensitive) == 0)
            return false;
        const ParsedNumber number = parseOrThrow(AValue.bstr());
        // No conversion is needed, since an empty digit string means zero: "0.00" is False and
        // "0.001", with digits "1", is True. This also decides numbers too small or too large for
        // a double.
        return number.isHexOct ? number.hexOctValue != 0 : !number.digits.empty();
    }
    default:
        return toInt64Rounded(AValue, 64) != 0;
    }
}

// APrecision counts significant digits. Zero is handled first, which also prints negative zero
// without a sign. The decimal separator is exchanged last, because to_chars writes a point
// regardless of settings.
QString formatReal(double AValue, int APrecision)
{
    if (AValue == 0.0)
        return u"0"_s;
    if (std::isnan(AValue))
        return u"NAN"_s;
    if (std::isinf(AValue))
        return AValue < 0 ? u"-INF"_s : u"INF"_s;
    // to_chars keeps printf's %G layout ("1.5", "1E+15", "1E-05") without its locale.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, AValue,
                                       std::chars_format::general, APrecision);
    QString text = QString::fromLatin1(buffer, written.ptr - buffer).toUpper();
    const QChar separator = formatSettings()->DecimalSeparator;
    if (separator != u'.')
        text.replace(u'.', separator);
    return text;
}

QString toText(const Variant& AValue)
{
    switch (AValue.vt()) {
    case VT_EMPTY:
        return QString();
    case VT_BSTR:
        return AValue.bstr();
    case VT_BOOL: {
        const auto settings = formatSettings();
        return AValue.boolean() ? settings->TrueText : settings->FalseText;
    }
    case VT_I1:
        return QString::number(AValue.i1());
    case VT_UI1:
        return QString::number(AValue.ui1());
    case VT_I2:
        return QString::number(AValue.i2());
    case VT_UI2:
        return QString::number(AValue.ui2());
    case VT_I4:
        return QString::number(AValue.i4());
    case VT_UI4:
        return QString::number(AValue.ui4());
    case VT_I8:
        return QString::number(AValue.i8());
    case VT_R4:
        return formatR4(AValue.r4());
    case VT_R8:
        return formatR8(AValue.r8());
    case VT_CY:
        return formatCurrency(AValue.cy());
    case VT_DATE:
        return dateToText(AValue.date(), *formatSettings());
    case VT_DECIMAL:
        return dec::toString(AValue.decimal(), formatSettings()->DecimalSeparator);
    default:
        castError();
    }
}

// The kinds changeType accepts as a scalar target. A code carrying VT_BYREF matches no case and is
// refused, so this list and the branches of changeType have to be kept in step.
bool isScalarTarget(VARTYPE AType)
{
    switch (AType) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_VARIANT:
    case VT_UNKNOWN:
    case VT_DECIMAL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
        return true;
    default:
        return false;
    }
}

// Expects a Dispatch or Unknown value. A null pointer converts to a null of the requested kind
// without a query, as there is no object to ask.
Variant interfaceAs(const Variant& AValue, VARTYPE AType)
{
    IUnknown* object = AValue.vt() == VT_DISPATCH ? AValue.dispatch() : AValue.unknown();
    if (!object)
        return AType == VT_DISPATCH ? Variant::fromDispatch(nullptr)
                                    : Variant::fromUnknown(nullptr);
    if (AType == VT_UNKNOWN && AValue.vt() == VT_UNKNOWN)
        return AValue;
    if (AType == VT_DISPATCH && AValue.vt() == VT_DISPATCH)
        return AValue;
    void* out = nullptr;
    // Dispatch to Unknown is queried as well, though the pointer could simply be upcast: COM
    // defines an object's identity by the pointer that QueryInterface returns for IUnknown.
    if (FAILED(object->QueryInterface(AType == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &out)) ||
        !out)
        castError();
    // The new reference from QueryInterface is taken over by the result.
    Variant result = AType == VT_DISPATCH ? Variant::fromDispatch(static_cast<IDispatch*>(out))
                                          : Variant::fromUnknown(static_cast<IUnknown*>(out));
    static_cast<IUnknown*>(out)->Release();
    return result;
}

// If the element type already matches, the value is returned as it stands. Otherwise a new array
// with the same bounds is filled, and the source is only read.
Variant arrayAs(const Variant& AValue, VARTYPE AType)
{
    if (!AValue.isArray())
        castError();
    const VARTYPE element = VARTYPE(AType & VT_TYPEMASK);
    if (AValue.arrayElementType() == element)
        return AValue;
    const VarArray* source = AValue.array();
    std::vector<ArrayBound> bounds;
    for (int d = 0; d < source->dimCount(); ++d)
        bounds.push_back(source->bound(d));
    Variant result = Variant::createArray(element, bounds);
    // Same shape, same element order: convert position by position.
    std::vector<int32_t> index(bounds.size());
    for (int64_t pos = 0; pos < source->elementCount(); ++pos) {
        // Splits the flat position into indexes, first dimension fastest. With 2 by 3 elements and
        // low bounds of 0, position 3 gives 3 % 2 = 1, then rest = 1 and 1 % 3 = 1, so the index
        // is (1, 1). Any other order would transpose the elements.
        int64_t rest = pos;
        for (size_t d = 0; d < bounds.size(); ++d) {
            index[d] = int32_t(bounds[d].lowBound + rest % bounds[d].elementCount);
            rest /= bounds[d].elementCount;
        }
        result.arrayPut(index, source->at(pos));
    }
    return result;
}

} // namespace

// Invokes the default member without arguments and repeats while the answer is another object, at
// most eight times. The result may be any kind except Dispatch, so Null or an array can come back.
// A null object, or a chain still yielding objects after the eighth call, raises the cast error.
Variant dispatchDefaultValue(IDispatch* AObject)
{
    // An object's value may be another object; a few steps settle every sensible case and stop
    // an object that returns itself.
    Variant current = Variant::fromDispatch(AObject);
    for (int step = 0; step < 8; ++step) {
        IDispatch* object = current.dispatch();
        if (!object)
            castError();
        DISPPARAMS none;
        Variant result;
        EXCEPINFO info;
        // Both flags are passed because the default member may be a property or a method.
        const HRESULT hr = object->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET | DISPATCH_METHOD,
                                          &none, &result, &info, nullptr);
        // Only DISP_E_EXCEPTION comes with details in info, so it is raised with them; other
        // failures become a plain cast error.
        if (hr == DISP_E_EXCEPTION)
            raiseHResult(hr, &info);
        if (FAILED(hr))
            castError();
        Variant value = result.valueCopy();
        if (value.vt() != VT_DISPATCH)
            return value;
        // current owns the object whose raw pointer the next round uses, so it has to be replaced
        // by the new value before result and value go out of scope.
        current = std::move(value);
    }
    castError();
}

// The order of the steps matters: references are loaded first, then Null is settled, then an equal
// kind returns early, then the special targets, and only then are objects asked for their value.
// The converters called at the end rely on getting a plain scalar.
Variant changeType(const Variant& AValue, VARTYPE AType)
{
    const Variant& source = AValue.deref();
    if (AType & VT_ARRAY) {
        if (AType & VT_BYREF)
            raiseVarError(VarErrorId::BadVarType);
        return arrayAs(source.isByRef() ? source.valueCopy() : source, AType);
    }
    if (!isScalarTarget(AType))
        raiseVarError(VarErrorId::BadVarType);
    // Declared outside the branches because rawValue, and later raw, may point to it until the
    // function returns.
    Variant loaded;
    const Variant* rawValue = &source;
    if (source.isByRef()) {
        loaded = source.valueCopy();
        rawValue = &loaded;
    }
    // In the lenient mode Null to Integer gives 0 and Null to String an empty text, by the rules
    // for Empty. In the strict mode Null passes on and meets a cast error below, except for the
    // targets Empty, Null and Variant.
    if (rawValue->isNull() && AType != VT_NULL && AType != VT_VARIANT && !nullStrictConvert()) {
        loaded.clear(); // Null reads as Empty when conversions are not strict
        rawValue = &loaded;
    }
    const Variant& raw = *rawValue;
    if (raw.vt() == AType || AType == VT_VARIANT)
        return raw;
    if (AType == VT_EMPTY)
        return {};
    if (AType == VT_NULL) {
        if (raw.vt() == VT_EMPTY)
            return Variant::null();
        castError();
    }
    if (AType == VT_DISPATCH || AType == VT_UNKNOWN) {
        if (raw.vt() != VT_DISPATCH && raw.vt() != VT_UNKNOWN)
            castError();
        return interfaceAs(raw, AType);
    }
    // Has to follow the interface targets, which do accept an Unknown. For a scalar target an
    // Unknown is not queried for IDispatch, so it has no value to offer.
    if (raw.isArray() || raw.vt() == VT_NULL || raw.vt() == VT_UNKNOWN)
        castError();
    if (AType == VT_ERROR) {
        const Variant v = conv::plainValue(raw);
        if (v.vt() == VT_ERROR)
            return v;
        switch (v.vt()) {
        case VT_I1:
        case VT_UI1:
        case VT_I2:
        case VT_UI2:
        case VT_I4:
        case VT_UI4:
            // The cast keeps the 32 bits: a LongWord of 0x80004005, 2147500037, becomes the
            // negative code -2147467259. Int64, reals and text are refused rather than narrowed.
            return Variant::fromError(SCODE(toInt64Rounded(v, 32)));
        default:
            castError();
        }
    }
    const Variant value = raw.vt() == VT_DISPATCH ? conv::plainValue(raw) : raw;
    // Tested again because an object's value may already have the requested kind. It may also be
    // Null, an error or an array, which the check after this one rejects.
    if (value.vt() == AType)
        return value;
    if (value.vt() == VT_NULL || value.vt() == VT_ERROR || value.vt() == VT_UNKNOWN ||
        value.isArray())
        castError();
    // A Boolean's bits go to the unsigned kinds unchanged: True is all ones (255 as a Byte).
    if (value.vt() == VT_BOOL && (AType == VT_UI1 || AType == VT_UI2 || AType == VT_UI4)) {
        // On the ordinary path True would arrive as -1 and fail the range check that starts at 0,
        // so these three targets are served before the switch.
        const uint32_t bits = value.boolean() ? UINT32_MAX : 0;
        return AType == VT_UI1   ? Variant::fromUI1(uint8_t(bits))
               : AType == VT_UI2 ? Variant::fromUI2(uint16_t(bits))
                                 : Variant::fromUI4(bits);
    }
    switch (AType) {
    case VT_I1:
        return Variant::fromI1(int8_t(toInt64InRange(value, INT8_MIN, INT8_MAX, 8)));
    case VT_UI1:
        return Variant::fromUI1(uint8_t(toInt64InRange(value, 0, UINT8_MAX, 8)));
    case VT_I2:
        return Variant::fromI2(int16_t(toInt64InRange(value, INT16_MIN, INT16_MAX, 16)));
    case VT_UI2:
        return Variant::fromUI2(uint16_t(toInt64InRange(value, 0, UINT16_MAX, 16)));
    case VT_I4:
        return Variant::fromI4(int32_t(toInt64InRange(value, INT32_MIN, INT32_MAX, 32)));
    case VT_UI4:
        return Variant::fromUI4(uint32_t(toInt64InRange(value, 0, UINT32_MAX, 32)));
    case VT_I8:
        return Variant::fromI8(toInt64Rounded(value, 64));
    case VT_R4: {
        // A finite value beyond FLT_MAX must be stopped here, since converting it to float is
        // undefined. Infinities and NaN exist in both types and pass through.
        const double d = toDouble(value);
        if (std::isfinite(d) && std::fabs(d) > double(FLT_MAX))
            overflowError();
        return Variant::fromR4(float(d));
    }
    case VT_R8:
        return Variant::fromR8(toDouble(value));
    case VT_CY:
        return Variant::fromCurrency(toCurrency(value));
    case VT_DATE:
        return Variant::fromDate(toDate(value));
    case VT_DECIMAL:
        return Variant::fromDecimal(toDecimal(value));
    case VT_BOOL:
        return Variant::fromBool(toBool(value));
    case VT_BSTR:
        return Variant(toText(value));
    default:
        // Each kind isScalarTarget admits is dealt with before the switch or by a case in it. One
        // added to that list alone would end up here.
        raiseVarError(VarErrorId::BadVarType);
    }
}

namespace {

// The fast accessors below handle the kinds they are asked for most and leave the rest to
// changeType's full rules.
const Variant& direct(const Variant& AValue)
{
    return AValue.deref();
}

} // namespace

// Only the exact kind takes the short way. A by-reference value has VT_BYREF in its vt(), so it
// fails the comparison and is loaded by changeType.
int32_t varToI4(const Variant& AValue)
{
    const Variant& v = direct(AValue);
    if (v.vt() == VT_I4)
        return v.i4();
    return changeType(v, VT_I4).i4();
}

int64_t varToI8(const Variant& AValue)
{
    const Variant& v = direct(AValue);
    if (v.vt() == VT_I8)
        return v.i8();
    if (v.vt() == VT_I4)
        return v.i4();
    return changeType(v, VT_I8).i8();
}

double varToR8(const Variant& AValue)
{
    const Variant& v = direct(AValue);
    if (v.vt() == VT_R8)
        return v.r8();
    // Each 32-bit integer is exactly representable as a double, so this shortcut gives the same
    // value as the full conversion.
    if (v.vt() == VT_I4)
        return v.i4();
    return changeType(v, VT_R8).r8();
}

bool varToBool(const Variant& AValue)
{
    const Variant& v = direct(AValue);
    if (v.vt() == VT_BOOL)
        return v.boolean();
    return changeType(v, VT_BOOL).boolean();
}

QString varToStr(const Variant& AValue)
{
    const Variant& v = direct(AValue);
    if (v.vt() == VT_BSTR)
        return v.bstr();
    return changeType(v, VT_BSTR).bstr();
}

int64_t varToCurrency(const Variant& AValue)
{
    return changeType(AValue, VT_CY).cy();
}
double varToDate(const Variant& AValue)
{
    return changeType(AValue, VT_DATE).date();
}
Decimal varToDecimal(const Variant& AValue)
{
    return changeType(AValue, VT_DECIMAL).decimal();
}

QString varTypeName(VARTYPE AType)
{
    // The flags are peeled off one per call, VT_BYREF first and without a trace in the name:
    // VT_BYREF | VT_ARRAY | VT_I4 becomes "Array of Integer". Codes not in the table print as four
    // hex digits, such as "$0024".
    if (AType & VT_BYREF)
        return varTypeName(VARTYPE(AType & ~VT_BYREF));
    if (AType & VT_ARRAY)
        return u"Array of "_s + varTypeName(VARTYPE(AType & VT_TYPEMASK));
    switch (AType) {
#define QZV_VARTYPE_CASE(Code, Name)                                                               \
    case Code:                                                                                     \
        return QStringLiteral(Name);
        QZV_VARTYPE_NAMES(QZV_VARTYPE_CASE)
#undef QZV_VARTYPE_CASE
    default:
        return QStringLiteral("$%1").arg(AType, 4, 16, QChar(u'0'));
    }
}

// Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as "0.3".
QString formatR8(double AValue)
{
    return formatReal(AValue, 15);
}
// The value is widened to double, where 0.1f is about 0.100000001; seven digits bring it back to
// "0.1", while fifteen would show the difference.
QString formatR4(float AValue)
{
    return formatReal(AValue, 7);
}

QString formatCurrency(int64_t AScaled)
{
    const bool negative = AScaled < 0;
    // Negating in unsigned arithmetic is well defined even for the smallest int64_t, whose
    // magnitude has no signed counterpart.
    const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(AScaled) : uint64_t(AScaled);
    QString text = QString::number(magnitude / 10000);
    uint64_t fraction = magnitude % 10000;
    if (fraction) {
        // Padding to four places keeps the leading zeros of the fraction: 10500 has fraction 500,
        // hence "0500", then "05" and finally "1.05". The trimming loop stops by itself, because a
        // nonzero fraction contains a nonzero digit.
        QString digits = QString::number(fraction).rightJustified(4, u'0');
        while (digits.endsWith(u'0'))
            digits.chop(1);
        text += formatSettings()->DecimalSeparator + digits;
    }
    return negative ? u'-' + text : text;
}

} // namespace qzv
