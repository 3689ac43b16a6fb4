// Floating-point text: a decimal digit string as the common form, rounded half away from zero,
// and the renderers for the float formats and FormatFloat pictures.
#include "SysFloat.h"

#include "SysConsts.h"

#include <platform/base/Exception.h>
#include <platform/base/FormatSettings.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace qzv {

namespace {

using namespace Qt::StringLiterals;

// Doubles show 15 significant digits in general text, as the platform's FloatToStr does; more
// would expose binary noise (0.1 + 0.2 gives 0.30000000000000004).
constexpr int kGeneralPrecision = 15;
// Pictures switch to general text beyond this many integer digits.
constexpr int kMaxPictureIntegerDigits = 18;
constexpr int kMaxPrecision = 19; // a currency has up to 19 significant digits
constexpr int kMaxDecimals = 18;

// A non-negative value as 0.d1d2d3... x 10^exponent. digits has no leading or trailing zeros;
// zero is the empty string. The sign is kept apart because sections and currency formats place
// it themselves.
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;

    bool isZero() const { return digits.empty(); }
    // The digit at decimal position APower (0 = units, -1 = tenths, ...).
    char digitAt(int APower) const
    {
        const int index = exponent - 1 - APower;
        return index >= 0 && index < int(digits.size()) ? digits[size_t(index)] : '0';
    }
};

void normalize(Decimal& ADecimal)
{
    std::string& d = ADecimal.digits;
    const size_t first = d.find_first_not_of('0');
    if (first == std::string::npos) {
        d.clear();
        ADecimal.exponent = 0;
        return;
    }
    d.erase(0, first);
    ADecimal.exponent -= int(first);
    d.erase(d.find_last_not_of('0') + 1);
}

// The shortest digits that read back as AValue (finite values only).
Decimal decimalOf(double AValue)
{
    Decimal result;
    result.negative = std::signbit(AValue) && AValue != 0;
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(AValue),
                                            std::chars_format::scientific);
    Q_ASSERT(error == std::errc());
    const std::string text(buffer, end);
    const size_t e = text.find('e');
    for (size_t i = 0; i < e; ++i) {
        if (text[i] != '.')
            result.digits += text[i];
    }
    result.exponent = std::stoi(text.substr(e + 1)) + 1;
    normalize(result);
    return result;
}

Decimal decimalOfCurrency(int64_t AScaled)
{
    Decimal result;
    result.negative = AScaled < 0;
    const uint64_t magnitude = AScaled < 0 ? 0 - uint64_t(AScaled) : uint64_t(AScaled);
    result.digits = std::to_string(magnitude);
    result.exponent = int(result.digits.size()) - 4;
    normalize(result);
    return result;
}

// Keeps the first AKeep digits, rounding half away from zero.
void roundToDigits(Decimal& ADecimal, int AKeep)
{
    std::string& d = ADecimal.digits;
    if (AKeep >= int(d.size()))
        return;
    if (AKeep < 0) {
        d.clear();
        ADecimal.exponent = 0;
        return;
    }
    const bool up = d[size_t(AKeep)] >= '5';
    d.resize(size_t(AKeep));
    if (up) {
        int i = AKeep - 1;
        while (i >= 0 && d[size_t(i)] == '9')
            d[size_t(i--)] = '0';
        if (i >= 0) {
            ++d[size_t(i)];
        } else {
            d.insert(d.begin(), '1');
            ++ADecimal.exponent;
        }
    }
    normalize(ADecimal);
}

void roundToDecimals(Decimal& ADecimal, int APlaces)
{
    roundToDigits(ADecimal, ADecimal.exponent + APlaces);
}

QString exponentText(int AExponent, int AMinDigits, bool AAlwaysSign)
{
    QString text = AExponent < 0 ? u"-"_s : AAlwaysSign ? u"+"_s : QString();
    return text + QString::number(std::abs(AExponent)).rightJustified(AMinDigits, u'0');
}

// Integer part with optional separators, then ADecimals fraction digits.
QString fixedText(const Decimal& ADecimal, int ADecimals, bool AThousands,
                  const FormatSettings& ASettings)
{
    QString text;
    const int top = std::max(ADecimal.exponent, 1) - 1;
    for (int power = top; power >= 0; --power) {
        text += QLatin1Char(ADecimal.digitAt(power));
        if (AThousands && power > 0 && power % 3 == 0)
            text += ASettings.ThousandSeparator;
    }
    if (ADecimals > 0) {
        text += ASettings.DecimalSeparator;
        for (int power = -1; power >= -ADecimals; --power)
            text += QLatin1Char(ADecimal.digitAt(power));
    }
    return text;
}

QString exponentFormText(Decimal ADecimal, int APrecision, int AExpDigits,
                         const FormatSettings& ASettings)
{
    roundToDigits(ADecimal, APrecision);
    QString text;
    for (int i = 0; i < APrecision; ++i) {
        if (i == 1)
            text += ASettings.DecimalSeparator;
        text += QLatin1Char(i < int(ADecimal.digits.size()) ? ADecimal.digits[size_t(i)] : '0');
    }
    const int exponent = ADecimal.isZero() ? 0 : ADecimal.exponent - 1;
    return text + u'E' + exponentText(exponent, AExpDigits, true);
}

QString generalText(Decimal ADecimal, int APrecision, int AExpDigits,
                    const FormatSettings& ASettings)
{
    roundToDigits(ADecimal, APrecision);
    if (ADecimal.isZero())
        return u"0"_s;
    const std::string& d = ADecimal.digits;
    // Fixed while the integer digits fit the precision and the value is at least 0.00001.
    if (ADecimal.exponent >= -4 && ADecimal.exponent <= APrecision) {
        const int decimals = std::max(int(d.size()) - ADecimal.exponent, 0);
        return fixedText(ADecimal, decimals, false, ASettings);
    }
    QString text{QLatin1Char(d[0])};
    if (d.size() > 1)
        text +=
            ASettings.DecimalSeparator + QString::fromLatin1(d.data() + 1, qsizetype(d.size() - 1));
    return text + u'E' + exponentText(ADecimal.exponent - 1, AExpDigits, false);
}

QString decimalToText(Decimal ADecimal, TFloatFormat AFormat, int APrecision, int ADigits,
                      const FormatSettings& ASettings)
{
    APrecision = std::clamp(APrecision, 1, kMaxPrecision);
    const bool negative = ADecimal.negative;
    QString text;
    switch (AFormat) {
    case ffGeneral:
        text = generalText(ADecimal, APrecision, std::clamp(ADigits, 0, 4), ASettings);
        break;
    case ffExponent:
        text = exponentFormText(ADecimal, APrecision, std::clamp(ADigits, 0, 4), ASettings);
        break;
    case ffFixed:
    case ffNumber:
    case ffCurrency:
        roundToDigits(ADecimal, APrecision);
        if (ADecimal.exponent > APrecision) {
            text = exponentFormText(ADecimal, APrecision, 3, ASettings);
            break;
        }
        ADigits = std::clamp(ADigits, 0, kMaxDecimals);
        roundToDecimals(ADecimal, ADigits);
        text = fixedText(ADecimal, ADigits, AFormat != ffFixed, ASettings);
        if (AFormat == ffCurrency)
            text.prepend(ASettings.CurrencyString);
        break;
    }
    // A value that rounds to zero shows no sign.
    return negative && !ADecimal.isZero() ? u'-' + text : text;
}

QString nonFiniteText(double AValue)
{
    return std::isnan(AValue) ? u"NAN"_s : AValue < 0 ? u"-INF"_s : u"INF"_s;
}

// --- FormatFloat ------------------------------------------------------------------------------

// Splits a picture at ';' outside quotes.
std::vector<QString> pictureSections(const QString& AFormat)
{
    std::vector<QString> sections(1);
    QChar quote;
    for (QChar c : AFormat) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            sections.emplace_back();
            continue;
        }
        sections.back() += c;
    }
    return sections;
}

// What a picture section asks for, from one pass over it.
struct Picture {
    int integerPlaceholders = 0;
    int fractionPlaceholders = 0;
    int firstIntegerZero = -1; // index among integer placeholders of the first '0'
    int lastFractionZero = -1; // index among fraction placeholders of the last '0'
    bool thousands = false;
    bool scientific = false;
    qsizetype exponentAt = -1; // position of the E
    int exponentDigits = 0;
    bool hasPoint = false;
};

Picture analyze(const QString& ASection)
{
    Picture p;
    for (qsizetype i = 0; i < ASection.size(); ++i) {
        const QChar c = ASection[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype end = ASection.indexOf(c, i + 1);
            i = end < 0 ? ASection.size() : end;
        } else if (c == u'0' || c == u'#') {
            if (p.hasPoint) {
                if (c == u'0')
                    p.lastFractionZero = p.fractionPlaceholders;
                ++p.fractionPlaceholders;
            } else {
                if (c == u'0' && p.firstIntegerZero < 0)
                    p.firstIntegerZero = p.integerPlaceholders;
                ++p.integerPlaceholders;
            }
        } else if (c == u'.') {
            p.hasPoint = true;
        } else if (c == u',') {
            p.thousands = true;
        } else if ((c == u'E' || c == u'e') && i + 2 < ASection.size() &&
                   (ASection[i + 1] == u'+' || ASection[i + 1] == u'-') &&
                   ASection[i + 2] == u'0') {
            p.scientific = true;
            p.exponentAt = i;
            qsizetype j = i + 2;
            while (j < ASection.size() && ASection[j] == u'0')
                ++j;
            p.exponentDigits = int(std::min<qsizetype>(j - i - 2, 4));
            break; // what follows the exponent is literal text
        }
    }
    return p;
}

// Appends the quoted text starting at AQuote (an unclosed quote runs to the end) and returns the
// position of the closing quote.
qsizetype copyQuoted(const QString& ASection, qsizetype AQuote, QString& AOut)
{
    const qsizetype close = ASection.indexOf(ASection[AQuote], AQuote + 1);
    const qsizetype stop = close < 0 ? ASection.size() : close;
    AOut += QStringView(ASection).mid(AQuote + 1, stop - AQuote - 1);
    return stop;
}

// Renders AValue (already rounded, sign left out) through one picture section.
QString renderPicture(const QString& ASection, const Picture& APicture, const Decimal& AValue,
                      int ADisplayExponent, const FormatSettings& ASettings)
{
    const Picture& p = APicture;
    QString out;
    // Integer digits: placeholder k stands for decimal position Ni-1-k. A position prints when
    // the value has a digit there or a '0' placeholder at or above it asks for padding.
    const int integerDigits = p.scientific ? p.integerPlaceholders : std::max(AValue.exponent, 0);
    const int zeroFrom =
        p.firstIntegerZero < 0 ? -1 : p.integerPlaceholders - 1 - p.firstIntegerZero;
    const int printFrom = std::max(integerDigits, zeroFrom + 1) - 1; // highest position printed
    // Decimal position of the digit shown at APower: in scientific form the mantissa's digits
    // sit at positions Ni-1 downwards.
    const auto digit = [&](int APower) {
        return QLatin1Char(AValue.digitAt(APower));
    };
    const auto emitInteger = [&](int APower) {
        out += digit(APower);
        if (p.thousands && !p.scientific && APower > 0 && APower % 3 == 0)
            out += ASettings.ThousandSeparator;
    };
    int lastFraction = p.lastFractionZero;
    for (int k = p.fractionPlaceholders - 1; k > lastFraction; --k) {
        if (AValue.digitAt(-1 - k) != '0') {
            lastFraction = k;
            break;
        }
    }

    int integerIndex = 0;
    int fractionIndex = 0;
    bool pointSeen = false;
    const auto emitLeadingIntegers = [&] {
        // Digits above the placeholders all go out at the first one.
        for (int power = printFrom; power >= p.integerPlaceholders; --power)
            emitInteger(power);
    };
    const qsizetype end = p.scientific ? p.exponentAt : ASection.size();
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = ASection[i];
        if (c == u'\'' || c == u'"') {
            i = copyQuoted(ASection, i, out);
        } else if ((c == u'0' || c == u'#') && !pointSeen) {
            if (integerIndex == 0)
                emitLeadingIntegers();
            const int power = p.integerPlaceholders - 1 - integerIndex++;
            if (power <= printFrom)
                emitInteger(power);
        } else if ((c == u'0' || c == u'#') && pointSeen) {
            if (fractionIndex <= lastFraction)
                out += digit(-1 - fractionIndex);
            ++fractionIndex;
        } else if (c == u'.') {
            if (pointSeen)
                continue; // only the first point counts
            pointSeen = true;
            if (p.integerPlaceholders == 0)
                emitLeadingIntegers(); // no integer placeholders: the digits go before the point
            if (lastFraction >= 0)
                out += ASettings.DecimalSeparator;
        } else if (c == u',') {
            continue;
        } else {
            out += c;
        }
    }
    if (p.scientific) {
        out += ASection[p.exponentAt];
        out += exponentText(ADisplayExponent, p.exponentDigits, ASection[p.exponentAt + 1] == u'+');
        qsizetype i = p.exponentAt + 2;
        while (i < ASection.size() && ASection[i] == u'0')
            ++i;
        for (; i < ASection.size(); ++i) {
            const QChar c = ASection[i];
            if (c == u'\'' || c == u'"')
                i = copyQuoted(ASection, i, out);
            else
                out += c;
        }
    }
    return out;
}

} // namespace

QString FloatToStr(double AValue)
{
    return FloatToStr(AValue, *formatSettings());
}

QString FloatToStr(double AValue, const FormatSettings& ASettings)
{
    return FloatToStrF(AValue, ffGeneral, kGeneralPrecision, 0, ASettings);
}

QString FloatToStrF(double AValue, TFloatFormat AFormat, int APrecision, int ADigits)
{
    return FloatToStrF(AValue, AFormat, APrecision, ADigits, *formatSettings());
}

QString FloatToStrF(double AValue, TFloatFormat AFormat, int APrecision, int ADigits,
                    const FormatSettings& ASettings)
{
    if (!std::isfinite(AValue))
        return nonFiniteText(AValue);
    return decimalToText(decimalOf(AValue), AFormat, APrecision, ADigits, ASettings);
}

QString CurrToStr(int64_t AScaledValue)
{
    return CurrToStr(AScaledValue, *formatSettings());
}

QString CurrToStr(int64_t AScaledValue, const FormatSettings& ASettings)
{
    return CurrToStrF(AScaledValue, ffGeneral, 0, ASettings);
}

QString CurrToStrF(int64_t AScaledValue, TFloatFormat AFormat, int ADigits,
                   const FormatSettings& ASettings)
{
    return decimalToText(decimalOfCurrency(AScaledValue), AFormat, kMaxPrecision, ADigits,
                         ASettings);
}

QString FormatFloat(const QString& AFormat, double AValue)
{
    return FormatFloat(AFormat, AValue, *formatSettings());
}

QString FormatFloat(const QString& AFormat, double AValue, const FormatSettings& ASettings)
{
    if (!std::isfinite(AValue))
        return nonFiniteText(AValue);
    const std::vector<QString> sections = pictureSections(AFormat);
    const auto sectionText = [&](size_t AIndex) {
        return AIndex < sections.size() ? sections[AIndex] : QString();
    };
    const Decimal exact = decimalOf(AValue);
    size_t chosen = 0;
    if (exact.negative && !sectionText(1).isEmpty())
        chosen = 1;
    else if (exact.isZero() && !sectionText(2).isEmpty())
        chosen = 2;

    for (;;) {
        const QString section = sections[chosen];
        if (section.isEmpty())
            return FloatToStrF(AValue, ffGeneral, kGeneralPrecision, 0, ASettings);
        const Picture picture = analyze(section);
        Decimal value = exact;
        value.negative = false;
        roundToDigits(value, kGeneralPrecision);
        if (!picture.scientific && value.exponent > kMaxPictureIntegerDigits)
            return FloatToStrF(AValue, ffGeneral, kGeneralPrecision, 0, ASettings);
        int displayExponent = 0;
        if (picture.scientific) {
            const int significant =
                std::max(picture.integerPlaceholders + picture.fractionPlaceholders, 1);
            roundToDigits(value, significant);
            if (!value.isZero()) {
                displayExponent = value.exponent - picture.integerPlaceholders;
                value.exponent = picture.integerPlaceholders;
            }
        } else {
            roundToDecimals(value, picture.fractionPlaceholders);
        }
        // A value that rounds to zero takes the zero section when there is one.
        if (value.isZero() && chosen != 2 && !sectionText(2).isEmpty()) {
            chosen = 2;
            continue;
        }
        QString text = renderPicture(section, picture, value, displayExponent, ASettings);
        if (chosen == 0 && exact.negative && !value.isZero())
            text.prepend(u'-');
        return text;
    }
}

double StrToFloat(const QString& AText)
{
    return StrToFloat(AText, *formatSettings());
}

double StrToFloat(const QString& AText, const FormatSettings& ASettings)
{
    double value = 0;
    if (!TryStrToFloat(AText, value, ASettings))
        throw EConvertError(message(SysMessage::InvalidFloat, AText));
    return value;
}

bool TryStrToFloat(const QString& AText, double& AValue, const FormatSettings& ASettings)
{
    // Grammar: blanks [sign] digits [sep digits] [(E|e) [sign] digits] blanks, with at least one
    // mantissa digit. It is rewritten in ASCII with '.' for from_chars, which ignores the C
    // locale (setlocale would otherwise change strtod's decimal point under Qt).
    const QString text = AText.trimmed();
    std::string ascii;
    qsizetype i = 0;
    const auto at = [&](qsizetype AIndex) {
        return AIndex < text.size() ? text[AIndex] : QChar();
    };
    bool negative = false;
    if (at(i) == u'+' || at(i) == u'-') {
        negative = at(i) == u'-';
        ++i;
    }
    // Decimal position of the first non-zero mantissa digit, for telling underflow from
    // overflow below.
    int mantissaDigits = 0;
    int integerDigits = 0;
    std::optional<int> leadingPower;
    while (at(i).isDigit() && at(i).unicode() < 128) {
        if (leadingPower || at(i) != u'0')
            ++integerDigits;
        if (!leadingPower && at(i) != u'0')
            leadingPower = 0;
        ascii += char(at(i++).unicode());
        ++mantissaDigits;
    }
    if (leadingPower)
        leadingPower = integerDigits;
    if (at(i) == ASettings.DecimalSeparator) {
        ascii += '.';
        ++i;
        int power = 0;
        while (at(i).isDigit() && at(i).unicode() < 128) {
            --power;
            if (!leadingPower && at(i) != u'0')
                leadingPower = power + 1;
            ascii += char(at(i++).unicode());
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return false;
    long long exponent = 0;
    if (at(i) == u'e' || at(i) == u'E') {
        ascii += 'e';
        ++i;
        bool negativeExponent = false;
        if (at(i) == u'+' || at(i) == u'-') {
            negativeExponent = at(i) == u'-';
            ascii += char(at(i++).unicode());
        }
        if (!(at(i).isDigit() && at(i).unicode() < 128))
            return false;
        while (at(i).isDigit() && at(i).unicode() < 128) {
            if (exponent < 100000)
                exponent = exponent * 10 + (at(i).unicode() - u'0');
            ascii += char(at(i++).unicode());
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != text.size())
        return false;
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too small to represent is zero; too large is not a value.
        if (!leadingPower || *leadingPower + exponent < 0)
            value = 0;
        else
            return false;
    } else if (error != std::errc() || end != ascii.data() + ascii.size()) {
        return false;
    }
    AValue = negative ? -value : value;
    return true;
}

} // namespace qzv
