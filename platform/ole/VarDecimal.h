// Arithmetic on OLE DECIMAL values (96-bit mantissa, power-of-ten scale 0..28, sign).
//
// Addition, subtraction, multiplication, comparison and negation are exact up to rounding the
// result to 96 bits and 28 places, half to even, as OLE rounds. Division goes through double
// (about 15 significant digits) and says so: scripts rarely divide decimals, and an exact
// 192-by-96-bit division is not worth its code here. Results that do not fit raise
// EVariantOverflowError.
#pragma once

#include "Variant.h"

#include <QString>

#include <cstdint>
#include <string>

namespace qzv::dec {

Decimal fromInt64(int64_t AValue) noexcept;
Decimal fromUInt64(uint64_t AValue) noexcept;
// Scaled by 10000 (currency).
Decimal fromCurrency(int64_t AScaled) noexcept;
// Keeps 15 significant digits, as OLE's conversion from double does.
Decimal fromDouble(double AValue);
// From ASCII decimal digits with a power of ten: value = digits * 10^AExponent. False when the
// value is too large for a decimal.
bool fromDigits(const std::string& ADigits, int AExponent, bool ANegative, Decimal& AResult);

double toDouble(const Decimal& AValue) noexcept;
// Rounded half to even; false when out of range.
bool toInt64(const Decimal& AValue, int64_t& AResult) noexcept;
bool toCurrency(const Decimal& AValue, int64_t& AScaled) noexcept;
// Plain notation without trailing zeros: "-12.5", "0.001", "3".
QString toString(const Decimal& AValue, QChar ADecimalSeparator);

bool isZero(const Decimal& AValue) noexcept;
Decimal negate(const Decimal& AValue) noexcept;
Decimal add(const Decimal& ALeft, const Decimal& ARight);
Decimal subtract(const Decimal& ALeft, const Decimal& ARight);
Decimal multiply(const Decimal& ALeft, const Decimal& ARight);
Decimal divide(const Decimal& ALeft, const Decimal& ARight); // see the file comment
// -1, 0 or 1.
int compare(const Decimal& ALeft, const Decimal& ARight) noexcept;

} // namespace qzv::dec
