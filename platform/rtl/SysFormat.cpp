// Format: the specifier parser and the conversions, with the argument rules of each type.
#include "SysFormat.h"

#include "SysConsts.h"
#include "SysDateText.h"
#include "SysFloat.h"
#include "SysInteger.h"

#include <platform/base/Exception.h>
#include <platform/base/FormatSettings.h>

#include <cmath>

namespace qzv {

namespace {

using namespace Qt::StringLiterals;

// Fixed-point conversions carry up to 18 significant digits before switching to exponent form.
constexpr int kFixedPrecision = 18;
// Precision for e and g when the specifier has none; it matches the 15 significant digits of
// FloatToStr.
constexpr int kDefaultGeneralPrecision = 15;
// Decimals for f and n when the specifier has none; m takes CurrencyDecimals from the settings
// instead.
constexpr int kDefaultFixedDecimals = 2;
// Specifier numbers beyond this are clamped: no field can usefully be wider, and the clamp keeps
// the digit arithmetic from overflowing.
constexpr int kMaxSpecifierNumber = 100000000;

// Holds the state of one pass over a format string. The position in the text and the next argument
// index advance together and are not reset, so an object serves a single run().
class Formatter {
public:
    Formatter(const QString& AFormat, std::span<const FormatArg> AArgs,
              const FormatSettings& ASettings)
        : m_format(AFormat), m_args(AArgs), m_settings(ASettings)
    {}

    QString run();

private:
    [[noreturn]] void invalid() const
    {
        throw EConvertError(message(SysMessage::InvalidFormat, m_format));
    }
    // Past the end this yields a null character, which matches no digit or symbol, so the parser
    // can look ahead without its own bounds checks.
    QChar at(qsizetype APos) const { return APos < m_format.size() ? m_format[APos] : QChar(); }
    const FormatArg& nextArg()
    {
        // The lower bound matters because an index given as "*" can be negative.
        if (m_argIndex < 0 || m_argIndex >= int64_t(m_args.size()))
            throw EConvertError(message(SysMessage::ArgumentMissing, m_format));
        // The step happens on every fetch, so "%1:s %s" takes argument 1 and then argument 2.
        return m_args[size_t(m_argIndex++)];
    }
    bool readNumber(int& AValue);
    QString convert(char16_t AType, int APrecision);

    // The argument as an integer; AWide tells whether it is 64 bits wide (u and x show it so).
    int64_t integerOf(const FormatArg& AArg, bool& AWide) const;
    double realOf(const FormatArg& AArg) const;
    QString textOf(const FormatArg& AArg) const;
    QString floatText(const FormatArg& AArg, TFloatFormat AFormat, int APrecision,
                      int ADigits) const;

    // The format, arguments and settings are borrowed, not copied, so the caller's objects must
    // outlive the run.
    const QString& m_format;
    std::span<const FormatArg> m_args;
    const FormatSettings& m_settings;
    qsizetype m_pos = 0;
    int64_t m_argIndex = 0;
};

// number -> digits | "*"
bool Formatter::readNumber(int& AValue)
{
    // A "*" uses up an argument before the value is fetched: "%*.*f" takes width, precision and
    // then the number. Unlike digits, it can deliver a negative number.
    if (at(m_pos) == u'*') {
        ++m_pos;
        bool wide = false;
        const FormatArg& arg = nextArg();
        if (arg.kind() != FormatArg::Kind::Integer && arg.kind() != FormatArg::Kind::Int64 &&
            !arg.isVariant())
            invalid();
        AValue = int(
            std::clamp<int64_t>(integerOf(arg, wide), -kMaxSpecifierNumber, kMaxSpecifierNumber));
        return true;
    }
    if (!(at(m_pos) >= u'0' && at(m_pos) <= u'9'))
        return false;
    int value = 0;
    while (at(m_pos) >= u'0' && at(m_pos) <= u'9') {
        // Clamping at each step bounds the next product: 100000000 * 10 + 9 still fits in an int.
        value = std::min(value * 10 + (at(m_pos).unicode() - u'0'), kMaxSpecifierNumber);
        ++m_pos;
    }
    AValue = value;
    return true;
}

int64_t Formatter::integerOf(const FormatArg& AArg, bool& AWide) const
{
    using Kind = FormatArg::Kind;
    // Anything but a plain Integer counts as wide, so a variant holding a real or text prints
    // through x with 64 bits. Only the Boolean case below resets this.
    AWide = AArg.kind() != Kind::Integer;
    switch (AArg.kind()) {
    case Kind::Integer:
    case Kind::Int64:
        return AArg.integer();
    default:
        break;
    }
    if (!AArg.isVariant())
        invalid();
    switch (AArg.kind()) {
    case Kind::Boolean:
        AWide = false;
        return AArg.integer() ? -1 : 0; // a variant's true is -1
    case Kind::String: {
        int64_t value = 0;
        // Text that is not a whole number falls through to realOf, so a variant "2.5" is read as a
        // real, where the decimal separator is ".", and then rounded to 2.
        if (TryStrToInt64(AArg.text(), value))
            return value;
        break;
    }
    default:
        break;
    }
    // Reals round half to even, as variant conversion does.
    const double real = realOf(AArg);
    const double rounded = std::nearbyint(real);
    // The negated test also rejects NaN, which fails both comparisons. The upper bound is strict
    // because 2^63 is exact as a double but does not fit in int64_t.
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0))
        invalid();
    return int64_t(rounded);
}

double Formatter::realOf(const FormatArg& AArg) const
{
    using Kind = FormatArg::Kind;
    switch (AArg.kind()) {
    case Kind::Double:
    case Kind::Date:
        return AArg.real();
    case Kind::Currency:
        // Undoes the scale of 10000: a stored 25000 becomes 2.5.
        return double(AArg.integer()) / 10000.0;
    default:
        break;
    }
    // Without variant rules an integer is refused here, so "%f" with a plain 5 raises instead of
    // printing 5.00.
    if (!AArg.isVariant())
        invalid();
    switch (AArg.kind()) {
    case Kind::Integer:
    case Kind::Int64:
        return double(AArg.integer());
    case Kind::Boolean:
        return AArg.integer() ? -1.0 : 0.0;
    case Kind::String: {
        double value = 0;
        if (TryStrToFloat(AArg.text(), value, m_settings))
            return value;
        break;
    }
    default:
        break;
    }
    invalid();
}

QString Formatter::textOf(const FormatArg& AArg) const
{
    using Kind = FormatArg::Kind;
    // Strings pass with or without variant rules; every other kind needs them, and a pointer is
    // refused even then.
    if (AArg.kind() == Kind::String)
        return AArg.text();
    if (!AArg.isVariant())
        invalid();
    switch (AArg.kind()) {
    case Kind::Integer:
    case Kind::Int64:
        return QString::number(AArg.integer());
    case Kind::Double:
        return FloatToStr(AArg.real(), m_settings);
    case Kind::Currency:
        return CurrToStr(AArg.integer(), m_settings);
    case Kind::Date:
        return DateTimeToStr(AArg.real(), m_settings);
    case Kind::Boolean:
        return AArg.integer() ? m_settings.TrueText : m_settings.FalseText;
    default:
        invalid();
    }
}

QString Formatter::floatText(const FormatArg& AArg, TFloatFormat AFormat, int APrecision,
                             int ADigits) const
{
    // Currency keeps its exact digits in the fixed forms.
    if (AArg.kind() == FormatArg::Kind::Currency && AFormat >= ffFixed)
        return CurrToStrF(AArg.integer(), AFormat, ADigits, m_settings);
    return FloatToStrF(realOf(AArg), AFormat, APrecision, ADigits, m_settings);
}

QString Formatter::convert(char16_t AType, int APrecision)
{
    // The argument is fetched before the type letter is examined, so an unknown letter with no
    // argument left reports the missing argument.
    const FormatArg& arg = nextArg();
    switch (AType) {
    case u'd':
    case u'u':
    case u'x': {
        bool wide = false;
        const int64_t value = integerOf(arg, wide);
        QString digits;
        bool negative = false;
        if (AType == u'd') {
            negative = value < 0;
            // Negating in unsigned arithmetic keeps the lowest int64_t value from overflowing; its
            // digits come out as 9223372036854775808.
            digits = QString::number(negative ? 0 - uint64_t(value) : uint64_t(value));
        } else {
            // Narrow values are cut to 32 bits first, so an int of -1 gives FFFFFFFF for x, while
            // a 64-bit -1 gives sixteen F digits.
            const uint64_t bits = wide ? uint64_t(value) : uint64_t(uint32_t(value));
            digits = AType == u'u' ? QString::number(bits) : QString::number(bits, 16).toUpper();
        }
        // Precision is a minimum digit count and the sign is added afterwards, so "%.3d" with -5
        // gives "-005".
        if (APrecision > digits.size())
            digits = digits.rightJustified(APrecision, u'0');
        return negative ? u'-' + digits : digits;
    }
    case u'e':
        return floatText(arg, ffExponent, APrecision < 0 ? kDefaultGeneralPrecision : APrecision,
                         3);
    case u'f':
        return floatText(arg, ffFixed, kFixedPrecision,
                         APrecision < 0 ? kDefaultFixedDecimals : APrecision);
    case u'g':
        return floatText(arg, ffGeneral, APrecision < 0 ? kDefaultGeneralPrecision : APrecision, 0);
    case u'n':
        return floatText(arg, ffNumber, kFixedPrecision,
                         APrecision < 0 ? kDefaultFixedDecimals : APrecision);
    case u'm':
        return floatText(arg, ffCurrency, kFixedPrecision,
                         APrecision < 0 ? m_settings.CurrencyDecimals : APrecision);
    case u'p':
        // Variant rules do not loosen this: only a pointer argument is accepted. The result is
        // zero-filled to the full address width, 16 digits where pointers have 8 bytes.
        if (arg.kind() != FormatArg::Kind::Pointer)
            invalid();
        return QString::number(quintptr(arg.pointerValue()), 16)
            .toUpper()
            .rightJustified(int(sizeof(void*) * 2), u'0');
    case u's': {
        QString text = textOf(arg);
        // For s the precision is a maximum length: "%.3s" with "abcdef" gives "abc". The default
        // of -1 leaves the text whole.
        if (APrecision >= 0 && APrecision < text.size())
            text.truncate(APrecision);
        return text;
    }
    default:
        invalid();
    }
}

// format -> { text | "%%" | "%" [index ":"] ["-"] [width] ["." precision] type }
QString Formatter::run()
{
    QString out;
    out.reserve(m_format.size());
    while (m_pos < m_format.size()) {
        const qsizetype percent = m_format.indexOf(u'%', m_pos);
        if (percent < 0) {
            out += QStringView(m_format).mid(m_pos);
            break;
        }
        out += QStringView(m_format).mid(m_pos, percent - m_pos);
        m_pos = percent + 1;
        if (at(m_pos) == u'%') {
            out += u'%';
            ++m_pos;
            continue;
        }
        int number = 0;
        int width = -1;
        int precision = -1;
        bool left = false;
        bool widthRead = false;
        // The first number is ambiguous until the next character is seen: in "%2:5d" the 2 is an
        // index, in "%5d" the 5 is the width.
        if (readNumber(number)) {
            if (at(m_pos) == u':') {
                m_argIndex = number;
                ++m_pos;
            } else {
                width = number;
                widthRead = true;
            }
        }
        // A minus sign is accepted only before the width. In "%5-d" the width is already read, so
        // the "-" is taken as the type letter and refused.
        if (!widthRead) {
            if (at(m_pos) == u'-') {
                left = true;
                ++m_pos;
            }
            if (readNumber(number))
                width = number;
        }
        if (at(m_pos) == u'.') {
            ++m_pos;
            // A bare "." means precision 0. A negative "*" value collapses to -1, which convert()
            // treats as no precision given.
            precision = readNumber(number) ? std::max(number, -1) : 0;
        }
        // Catches a format that ends inside a specifier, such as "%" or "%5", before the type
        // letter is read.
        if (m_pos >= m_format.size())
            invalid();
        const char16_t type = m_format[m_pos++].toLower().unicode();
        const QString text = convert(type, precision);
        // Width only pads and never cuts. A width of -1, or another negative one from "*", adds
        // nothing.
        if (width > text.size())
            out += left ? text.leftJustified(width) : text.rightJustified(width);
        else
            out += text;
    }
    return out;
}

} // namespace

FormatArg FormatArg::currency(int64_t AScaledValue)
{
    // The amount stays a scaled integer, so 12345 stands for 1.2345; the kind tells the converters
    // to apply the scale.
    FormatArg arg(Kind::Currency);
    arg.m_integer = AScaledValue;
    return arg;
}

FormatArg FormatArg::date(double AValue)
{
    // The day count is stored like any real; the separate kind is what makes a variant's s print a
    // date instead of a number.
    FormatArg arg(Kind::Date);
    arg.m_real = AValue;
    return arg;
}

FormatArg FormatArg::pointer(const void* AValue)
{
    FormatArg arg(Kind::Pointer);
    arg.m_pointer = AValue;
    return arg;
}

QString Format(const QString& AFormat, std::span<const FormatArg> AArgs)
{
    return Format(AFormat, AArgs, *formatSettings());
}

QString Format(const QString& AFormat, std::span<const FormatArg> AArgs,
               const FormatSettings& ASettings)
{
    return Formatter(AFormat, AArgs, ASettings).run();
}

QString Format(const QString& AFormat, std::initializer_list<FormatArg> AArgs)
{
    // The span only borrows the list's array, which lives until the caller's full expression ends
    // and so outlasts the call.
    return Format(AFormat, std::span<const FormatArg>(AArgs.begin(), AArgs.size()),
                  *formatSettings());
}

QString Format(const QString& AFormat, std::initializer_list<FormatArg> AArgs,
               const FormatSettings& ASettings)
{
    return Format(AFormat, std::span<const FormatArg>(AArgs.begin(), AArgs.size()), ASettings);
}

} // namespace qzv
