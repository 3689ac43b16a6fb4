// Integer text: StrToInt and its 64-bit, default-value and non-raising forms.
#pragma once

#include <QString>

#include <cstdint>

namespace qzv {

// Accepted text: leading blanks, optional sign, then decimal digits or '$' / "0x" followed by
// hexadecimal digits. Hexadecimal text may use the full unsigned width and wraps ("$FFFFFFFF"
// is -1), as the platform's integer reader does; decimal text must be in range.
// StrToInt raises EConvertError "'%1' is not a valid integer value".
int32_t StrToInt(const QString& AText);
int64_t StrToInt64(const QString& AText);
int32_t StrToIntDef(const QString& AText, int32_t ADefault);
bool TryStrToInt(const QString& AText, int32_t& AValue);
bool TryStrToInt64(const QString& AText, int64_t& AValue);

} // namespace qzv
