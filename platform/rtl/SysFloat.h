// Floating-point and currency text: FloatToStr, FloatToStrF, CurrToStr, FormatFloat pictures,
// StrToFloat. Not here: Format (SysFormat.h), dates (SysDateText.h).
//
// Every routine has a form that takes the format settings explicitly; the short form uses the
// process's current settings (platform/base/FormatSettings.h).
#pragma once

#include <QString>

#include <cstdint>

namespace qzv {

struct FormatSettings;

// ffGeneral: shortest text, fixed or scientific; ffExponent: "-d.ddd...E+dddd";
// ffFixed: "-ddd.ddd..."; ffNumber: ffFixed with thousand separators; ffCurrency: money.
enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// A double's general text with 15 significant digits: "1.5", "1E20", "1E-7", "NAN", "INF".
QString FloatToStr(double AValue);
QString FloatToStr(double AValue, const FormatSettings& ASettings);

// APrecision counts significant digits (1..19); ADigits is the minimum exponent digit count for
// ffGeneral and ffExponent (0..4) and the decimal count for the others (0..18).
QString FloatToStrF(double AValue, TFloatFormat AFormat, int APrecision, int ADigits);
QString FloatToStrF(double AValue, TFloatFormat AFormat, int APrecision, int ADigits,
                    const FormatSettings& ASettings);

// Currency values are 64-bit integers scaled by 10000; their digits are exact, never rounded
// through a double.
QString CurrToStr(int64_t AScaledValue);
QString CurrToStr(int64_t AScaledValue, const FormatSettings& ASettings);
QString CurrToStrF(int64_t AScaledValue, TFloatFormat AFormat, int ADigits,
                   const FormatSettings& ASettings);

// Picture formatting: 0 # . , E+ E- e+ e- 'text' "text", and up to three sections
// "positive;negative;zero".
QString FormatFloat(const QString& AFormat, double AValue);
QString FormatFloat(const QString& AFormat, double AValue, const FormatSettings& ASettings);

// Text to double: blanks around, optional sign, digits with DecimalSeparator, optional exponent.
// StrToFloat raises EConvertError "'%1' is not a valid floating point value".
double StrToFloat(const QString& AText);
double StrToFloat(const QString& AText, const FormatSettings& ASettings);
bool TryStrToFloat(const QString& AText, double& AValue, const FormatSettings& ASettings);

} // namespace qzv
