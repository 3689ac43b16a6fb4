// Format: the run-time library's format language over a list of tagged argument values.
//
//   "%" [index ":"] ["-"] [width] ["." precision] type      type: d u e f g n m p s x (any case)
//
// index, width and precision are digits or "*" (the next argument, an integer). An index sets the
// position of the next argument; later specifiers continue from there. "%%" is a percent sign.
// A specifier whose type does not fit its argument raises EConvertError "Format '%1' invalid or
// incompatible with argument"; a missing argument "No argument for format '%1'" (both name the
// whole format string).
#pragma once

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <span>

namespace qzv {

struct FormatSettings;

// One argument of Format: the run-time library's `array of const` element. Values are typed as
// they were passed: d u x take integers, e f g n m take reals and currency, s takes strings, p
// takes pointers. A value marked with variantRules() came from a script variant and converts to
// whatever its specifier asks for (a number to text for s, text to a number for d or f, a real
// rounded half to even for d), as variant arguments do on the platform.
class FormatArg {
public:
    enum class Kind : uint8_t { Integer, Int64, Double, Currency, Date, String, Boolean, Pointer };

    FormatArg(int AValue) : m_kind(Kind::Integer), m_integer(AValue) {}
    FormatArg(long AValue) : m_kind(Kind::Int64), m_integer(AValue) {}
    FormatArg(long long AValue) : m_kind(Kind::Int64), m_integer(AValue) {}
    FormatArg(double AValue) : m_kind(Kind::Double), m_real(AValue) {}
    FormatArg(bool AValue) : m_kind(Kind::Boolean), m_integer(AValue ? 1 : 0) {}
    FormatArg(QString AValue) : m_kind(Kind::String), m_text(std::move(AValue)) {}
    FormatArg(const char16_t* AValue) : FormatArg(QString::fromUtf16(AValue)) {}
    // Narrow text has no agreed encoding here, and would otherwise turn into a Boolean silently.
    FormatArg(const char*) = delete;

    // A currency amount: the value times 10000.
    static FormatArg currency(int64_t AScaledValue);
    // A date and time (days since 1899-12-30); a real to e f g n m, a date to a variant's s.
    static FormatArg date(double AValue);
    static FormatArg pointer(const void* AValue);

    FormatArg variantRules() const
    {
        FormatArg copy = *this;
        copy.m_variant = true;
        return copy;
    }

    Kind kind() const { return m_kind; }
    bool isVariant() const { return m_variant; }
    int64_t integer() const { return m_integer; } // Integer, Int64, Currency (scaled), Boolean
    double real() const { return m_real; }        // Double, Date
    const QString& text() const { return m_text; }
    const void* pointerValue() const { return m_pointer; }

private:
    FormatArg(Kind AKind) : m_kind(AKind) {}

    Kind m_kind;
    bool m_variant = false;
    int64_t m_integer = 0;
    double m_real = 0;
    const void* m_pointer = nullptr;
    QString m_text;
};

QString Format(const QString& AFormat, std::span<const FormatArg> AArgs);
QString Format(const QString& AFormat, std::span<const FormatArg> AArgs,
               const FormatSettings& ASettings);
QString Format(const QString& AFormat, std::initializer_list<FormatArg> AArgs);
QString Format(const QString& AFormat, std::initializer_list<FormatArg> AArgs,
               const FormatSettings& ASettings);

} // namespace qzv
