// Internals shared by the conversion and operation sources; included by nobody else.
#pragma once

#include "Variant.h"

#include <platform/base/FormatSettings.h>

#include <QStringView>

#include <string>

namespace qzv::conv {

// A number read from text: digits (no leading zeros, may be empty for zero) times 10^exponent,
// or a hexadecimal/octal literal.
struct ParsedNumber {
    bool negative = false;
    std::string digits;
    int exponent = 0;
    bool isHexOct = false;
    uint64_t hexOctValue = 0;
};

enum class ParseResult { Ok, Invalid, Overflow };
ParseResult parseNumber(QStringView AText, const FormatSettings& ASettings, ParsedNumber& ANumber);

// The plain value of a cell for conversion: references followed, typed by-reference storage
// loaded, objects replaced by their default value.
Variant plainValue(const Variant& AValue);

// Real to integer, rounding half to even; false when the result is outside int64.
bool roundToInt64(double AValue, int64_t& AResult) noexcept;
// Currency to integer, rounding half to even.
int64_t roundCurrency(int64_t AScaled) noexcept;

} // namespace qzv::conv
