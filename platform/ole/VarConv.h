// Conversions between variant kinds with VariantChangeType's rules, under the current
// FormatSettings (platform/base/FormatSettings.h).
//
// - References are followed first; typed by-reference storage is read.
// - Empty converts to 0, "", False, the zero date, or a zero decimal; Null converts to nothing
//   but Null, Empty and Variant (EVariantTypeCastError).
// - Text to number accepts leading and trailing blanks, a sign (leading, trailing or
//   parentheses), the currency string, thousand separators in the integral part, the decimal
//   separator, an exponent (E or D) and &H / &O prefixes. Anything else, including "" and
//   "--1", is EVariantTypeCastError; a number too large for the target is
//   EVariantOverflowError (" 1e999" to Double, 40000 to Smallint).
// - Real to integer, currency and decimal rounds half to even (2.5 -> 2, 3.5 -> 4).
// - Boolean is -1 (True) or 0 as a number (all bits set for the unsigned kinds), TrueText/FalseText
// as text; any non-zero number is
//   True; text "True"/"False" converts in any case.
// - Date is days since 1899-12-30; as text it is the short date and long time, leaving out a
//   zero time or a zero date.
// - A dispatch object converts through its default member (DISPID_VALUE, property get).
#pragma once

#include "Variant.h"

#include <QString>

namespace qzv {

// VariantChangeType: AValue converted to AType (a plain type code, VT_VARIANT, or VT_ARRAY
// combined with an element type).
Variant changeType(const Variant& AValue, VARTYPE AType);

int32_t varToI4(const Variant& AValue);
int64_t varToI8(const Variant& AValue);
double varToR8(const Variant& AValue);
bool varToBool(const Variant& AValue);
QString varToStr(const Variant& AValue);
int64_t varToCurrency(const Variant& AValue); // scaled by 10000
double varToDate(const Variant& AValue);
Decimal varToDecimal(const Variant& AValue);

// Whether Null converts to nothing (true, the default: EVariantTypeCastError) or to the zero
// of the target kind as Empty does (0, "", False). Process-wide; the run-time library's
// strictness switch.
bool nullStrictConvert() noexcept;
void setNullStrictConvert(bool AStrict) noexcept;

// The kind's name as scripts show it ("Integer", "String", "Array of Variant").
QString varTypeName(VARTYPE AType);

// Number and currency text as the conversions write it (15 significant digits for Double,
// 7 for Single; the current decimal separator).
QString formatR8(double AValue);
QString formatR4(float AValue);
QString formatCurrency(int64_t AScaled);

// The default value of a dispatch object (its DISPID_VALUE property), followed while it is
// itself an object. Null or memberless objects raise EVariantTypeCastError.
Variant dispatchDefaultValue(IDispatch* AObject);

} // namespace qzv
