// Integer text readers shared by StrToInt and StrToInt64.
#include "SysInteger.h"

#include "SysConsts.h"

#include <platform/base/Exception.h>

#include <limits>

namespace qzv {

namespace {

// Reads AText into a value of ABits bits. Decimal text is checked against the signed range;
// hexadecimal text against the unsigned one, then reinterpreted.
bool readInteger(const QString& AText, int ABits, int64_t& AValue)
{
    qsizetype i = 0;
    const qsizetype n = AText.size();
    while (i < n && AText[i].unicode() <= u' ')
        ++i;
    bool negative = false;
    // The sign comes before the base prefix, so "-$10" reads as -16.
    if (i < n && (AText[i] == u'+' || AText[i] == u'-')) {
        negative = AText[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && AText[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && AText[i] == u'0' && (AText[i + 1] == u'x' || AText[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // Blank text, a lone sign and a bare "$" or "0x" have no digits and fail here.
    if (i == n)
        return false;
    // Shifting a 64-bit value by 64 is undefined, so the 64-bit maximum is taken separately.
    const uint64_t unsignedMax =
        ABits == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t(1) << ABits) - 1;
    // Negative decimals may reach one further: for 32 bits the limit is 2147483648 with a minus
    // sign and 2147483647 without.
    const uint64_t limit = base == 16 ? unsignedMax
                           : negative ? (uint64_t(1) << (ABits - 1))
                                      : (uint64_t(1) << (ABits - 1)) - 1;
    uint64_t magnitude = 0;
    for (; i < n; ++i) {
        const char16_t c = AText[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        // Trailing blanks end up here too, so only leading ones are tolerated.
        if (digit < 0)
            return false;
        // Tests before multiplying, so magnitude cannot wrap. With limit 2147483647, a last digit
        // 8 after 214748364 fails, because (2147483647 - 8) / 10 is 214748363.
        if (magnitude > (limit - uint64_t(digit)) / uint64_t(base))
            return false;
        magnitude = magnitude * uint64_t(base) + uint64_t(digit);
    }
    if (base == 16 && ABits == 32)
        magnitude = uint64_t(int64_t(int32_t(uint32_t(magnitude)))); // "$FFFFFFFF" is -1
    // Unsigned negation lets a magnitude of 2^63 become the lowest int64_t without signed
    // overflow.
    const uint64_t result = negative ? 0 - magnitude : magnitude;
    AValue = int64_t(result);
    return true;
}

[[noreturn]] void raiseInvalid(const QString& AText)
{
    throw EConvertError(message(SysMessage::InvalidInteger, AText));
}

} // namespace

bool TryStrToInt(const QString& AText, int32_t& AValue)
{
    int64_t value = 0;
    if (!readInteger(AText, 32, value))
        return false;
    // Reached only on success, so AValue keeps its old content when the text is refused.
    AValue = int32_t(value);
    return true;
}

bool TryStrToInt64(const QString& AText, int64_t& AValue)
{
    return readInteger(AText, 64, AValue);
}

int32_t StrToInt(const QString& AText)
{
    int32_t value = 0;
    if (!TryStrToInt(AText, value))
        raiseInvalid(AText);
    return value;
}

int64_t StrToInt64(const QString& AText)
{
    int64_t value = 0;
    if (!TryStrToInt64(AText, value))
        raiseInvalid(AText);
    return value;
}

int32_t StrToIntDef(const QString& AText, int32_t ADefault)
{
    int32_t value = 0;
    // The default replaces malformed and out-of-range text alike, without raising.
    return TryStrToInt(AText, value) ? value : ADefault;
}

} // namespace qzv
