// Decimal arithmetic on a small fixed-width unsigned integer of 32-bit limbs.
#include "VarDecimal.h"

#include "VarErrors.h"

#include <array>
#include <cmath>
#include <charconv>

namespace qzv::dec {

namespace {

// The most decimal places a result may keep. pack drops digits until the scale is within it, and
// products arrive there with a scale of up to 56.
constexpr int kMaxScale = 28;

// 256 bits: room for a 96-bit mantissa times 10^28 (93 bits) when scales are aligned, and for
// a 96 x 96-bit product.
struct Wide {
    // Least significant limb first, all zero by default, so the of functions need to set only the
    // low limbs. Sign and scale are not held here; callers carry them alongside.
    std::array<uint32_t, 8> limb{};

    static Wide of(const Decimal& AValue) noexcept
    {
        Wide w;
        w.limb[0] = uint32_t(AValue.lo64);
        w.limb[1] = uint32_t(AValue.lo64 >> 32);
        w.limb[2] = AValue.hi32;
        return w;
    }
    static Wide of(uint64_t AValue) noexcept
    {
        Wide w;
        w.limb[0] = uint32_t(AValue);
        w.limb[1] = uint32_t(AValue >> 32);
        return w;
    }
    bool isZero() const noexcept
    {
        for (uint32_t l : limb)
            if (l)
                return false;
        return true;
    }
    // A Decimal stores three limbs (lo64 and hi32), so each higher limb must be zero before the
    // value can be packed.
    bool fits96() const noexcept
    {
        for (size_t i = 3; i < limb.size(); ++i)
            if (limb[i])
                return false;
        return true;
    }
    // False on overflow out of 256 bits.
    bool mulSmall(uint32_t AFactor) noexcept
    {
        // The 64-bit step cannot overflow: the largest product of two 32-bit values plus a 32-bit
        // carry stays below 2^64.
        uint64_t carry = 0;
        for (uint32_t& l : limb) {
            const uint64_t p = uint64_t(l) * AFactor + carry;
            l = uint32_t(p);
            carry = p >> 32;
        }
        return carry == 0;
    }
    bool addSmall(uint32_t AValue) noexcept
    {
        uint64_t carry = AValue;
        for (uint32_t& l : limb) {
            // Stops as soon as nothing is carried, which for small additions is usually after the
            // first limb.
            if (!carry)
                break;
            const uint64_t s = uint64_t(l) + carry;
            l = uint32_t(s);
            carry = s >> 32;
        }
        return carry == 0;
    }
    // Divides in place from the top limb down and returns the remainder. With divisor 10 that
    // remainder is the last decimal digit, which the rounding and text code relies on. The divisor
    // must not be zero.
    uint32_t divSmall(uint32_t ADivisor) noexcept
    {
        uint64_t rem = 0;
        for (size_t i = limb.size(); i-- > 0;) {
            const uint64_t cur = (rem << 32) | limb[i];
            limb[i] = uint32_t(cur / ADivisor);
            rem = cur % ADivisor;
        }
        return uint32_t(rem);
    }
    bool add(const Wide& AOther) noexcept
    {
        uint64_t carry = 0;
        for (size_t i = 0; i < limb.size(); ++i) {
            const uint64_t s = uint64_t(limb[i]) + AOther.limb[i] + carry;
            limb[i] = uint32_t(s);
            carry = s >> 32;
        }
        return carry == 0;
    }
    // Requires *this >= AOther.
    void sub(const Wide& AOther) noexcept
    {
        int64_t borrow = 0;
        for (size_t i = 0; i < limb.size(); ++i) {
            int64_t d = int64_t(limb[i]) - AOther.limb[i] - borrow;
            // A negative difference borrows 2^32 from the next limb. With a smaller left side the
            // final borrow would be lost and the result would wrap, so addSigned compares first.
            borrow = d < 0;
            limb[i] = uint32_t(d + (borrow ? (int64_t(1) << 32) : 0));
        }
    }
    int compare(const Wide& AOther) const noexcept
    {
        for (size_t i = limb.size(); i-- > 0;)
            if (limb[i] != AOther.limb[i])
                return limb[i] < AOther.limb[i] ? -1 : 1;
        return 0;
    }
    static bool mul(const Wide& A, const Wide& B, Wide& AResult) noexcept
    {
        // Cleared first because the partial products are added up in it; it must therefore be a
        // different object from A and B.
        AResult = Wide();
        for (size_t i = 0; i < A.limb.size(); ++i) {
            if (!A.limb[i])
                continue;
            uint64_t carry = 0;
            for (size_t j = 0; j < B.limb.size(); ++j) {
                if (i + j >= AResult.limb.size()) {
                    // Columns past the top limb may hold only zeros; a non-zero limb or a pending
                    // carry there means the product needs more than 256 bits.
                    if (B.limb[j] || carry)
                        return false;
                    continue;
                }
                // Product, earlier column value and carry together reach at most 2^64 - 1, so the
                // sum fits exactly.
                const uint64_t p = uint64_t(A.limb[i]) * B.limb[j] + AResult.limb[i + j] + carry;
                AResult.limb[i + j] = uint32_t(p);
                carry = p >> 32;
            }
            if (carry)
                return false;
        }
        return true;
    }
    bool scaleUp(int APowerOfTen) noexcept
    {
        for (int i = 0; i < APowerOfTen; ++i)
            if (!mulSmall(10))
                return false;
        return true;
    }
};

// Brings a wide mantissa with any scale >= 0 into a Decimal: drops digits while the scale is
// above 28 or the mantissa above 96 bits, rounding half to even once at the end.
bool pack(Wide AMantissa, int AScale, bool ANegative, Decimal& AResult) noexcept
{
    uint32_t lastDropped = 0;
    bool sticky = false;
    bool dropped = false;
    while (AScale > kMaxScale || !AMantissa.fits96()) {
        // With no decimal places left, dropping a digit would change the magnitude, so this is a
        // true overflow.
        if (AScale == 0)
            return false;
        // The previous digit joins sticky before it is overwritten, so the last one dropped can be
        // told apart as a tie or more than a tie. From scale 30, 12250 drops to 122 and stays (an
        // even tie), while 12251 becomes 123.
        if (dropped)
            sticky = sticky || lastDropped != 0;
        lastDropped = AMantissa.divSmall(10);
        dropped = true;
        --AScale;
    }
    if (dropped && (lastDropped > 5 || (lastDropped == 5 && (sticky || (AMantissa.limb[0] & 1))))) {
        AMantissa.addSmall(1);
        if (!AMantissa.fits96()) {
            if (AScale == 0)
                return false;
            AMantissa.divSmall(
                10); // 2^96 is not a multiple of 10, but its last digit is 6: round up
            AMantissa.addSmall(1);
            --AScale;
        }
    }
    AResult = Decimal();
    AResult.scale = uint8_t(AScale);
    // Zero never carries a sign, even when a negative value has been rounded away to nothing.
    AResult.sign = ANegative && !AMantissa.isZero() ? DECIMAL_NEG : 0;
    AResult.hi32 = AMantissa.limb[2];
    AResult.lo64 = (uint64_t(AMantissa.limb[1]) << 32) | AMantissa.limb[0];
    return true;
}

Decimal packOrThrow(const Wide& AMantissa, int AScale, bool ANegative)
{
    Decimal d;
    if (!pack(AMantissa, AScale, ANegative, d))
        raiseVarError(VarErrorId::Overflow);
    return d;
}

bool negative(const Decimal& AValue) noexcept
{
    return (AValue.sign & DECIMAL_NEG) != 0;
}

// Both mantissas at the larger of the two scales.
void align(const Decimal& A, const Decimal& B, Wide& AWideA, Wide& AWideB, int& AScale) noexcept
{
    AWideA = Wide::of(A);
    AWideB = Wide::of(B);
    AScale = std::max(A.scale, B.scale);
    AWideA.scaleUp(AScale - A.scale); // cannot overflow 256 bits: 96 bits + 10^28
    AWideB.scaleUp(AScale - B.scale);
}

// Adds on magnitudes with separate signs; subtraction is the same with the sign of B flipped.
// Equal signs add, different signs take the smaller from the larger and keep the larger one's
// sign. For 1.5 - 2.25 the mantissas are 150 and 225 at scale 2, giving 75 and so -0.75.
Decimal addSigned(const Decimal& A, const Decimal& B, bool ANegateB)
{
    Wide a, b;
    int scale = 0;
    align(A, B, a, b, scale);
    const bool negA = negative(A);
    const bool negB = negative(B) != ANegateB;
    if (negA == negB) {
        a.add(b);
        return packOrThrow(a, scale, negA);
    }
    if (a.compare(b) >= 0) {
        a.sub(b);
        return packOrThrow(a, scale, negA);
    }
    b.sub(a);
    return packOrThrow(b, scale, negB);
}

// Rounds away the fraction, half to even; the integral mantissa.
Wide integral(const Decimal& AValue) noexcept
{
    Wide w = Wide::of(AValue);
    uint32_t last = 0;
    bool sticky = false;
    // Removes one digit per decimal place, keeping track of the last digit and of anything
    // non-zero below it. 2.5 gives 2 and 3.5 gives 4, but 2.51 gives 3 because the 1 makes it more
    // than a tie.
    for (int i = 0; i < AValue.scale; ++i) {
        if (i > 0)
            sticky = sticky || last != 0;
        last = w.divSmall(10);
    }
    if (AValue.scale > 0 && (last > 5 || (last == 5 && (sticky || (w.limb[0] & 1)))))
        w.addSmall(1);
    return w;
}

} // namespace

Decimal fromUInt64(uint64_t AValue) noexcept
{
    Decimal d;
    d.lo64 = AValue;
    return d;
}

Decimal fromInt64(int64_t AValue) noexcept
{
    Decimal d;
    // Negated as unsigned because the smallest int64 has no positive counterpart; this way it
    // yields 2^63.
    d.lo64 = AValue < 0 ? uint64_t(0) - uint64_t(AValue) : uint64_t(AValue);
    d.sign = AValue < 0 ? DECIMAL_NEG : 0;
    return d;
}

Decimal fromCurrency(int64_t AScaled) noexcept
{
    Decimal d = fromInt64(AScaled);
    // The scaled integer becomes the mantissa unchanged: 12345 at scale 4 is 1.2345.
    d.scale = 4;
    return d;
}

// Builds the mantissa digit by digit, then settles the exponent: a positive one multiplies, a
// negative one becomes the scale for pack. ADigits must hold decimal digits only. False means too
// large, and AResult is then unchanged.
bool fromDigits(const std::string& ADigits, int AExponent, bool ANegative, Decimal& AResult)
{
    Wide w;
    int exponent = AExponent;
    size_t used = 0;
    bool sticky = false;
    uint32_t firstDropped = 0;
    for (char c : ADigits) {
        // Past 60 digits the rest can only matter for rounding: 60 digits already exceed 96 bits.
        if (used >= 60) {
            if (used == 60)
                firstDropped = uint32_t(c - '0');
            else
                sticky = sticky || c != '0';
            // Each digit left out raises the exponent by one, which keeps the magnitude of the
            // number.
            ++exponent;
            ++used;
            continue;
        }
        w.mulSmall(10);
        w.addSmall(uint32_t(c - '0'));
        ++used;
    }
    if (used > 60 && (firstDropped > 5 || (firstDropped == 5 && sticky)))
        w.addSmall(1);
    if (exponent > 0) {
        // A non-zero mantissa times 10^41 or more is far beyond 96 bits, so it fails without
        // scaling. Zero stays zero under any exponent and is a success.
        if (exponent > 40 || !w.scaleUp(exponent))
            return w.isZero() ? (AResult = Decimal(), true) : false;
        exponent = 0;
    }
    // The mantissa has at most about 60 digits, so below 10^-100 nothing is left within 28 decimal
    // places.
    if (-exponent > 100) {
        AResult = Decimal(); // far below the smallest decimal
        return true;
    }
    if (w.isZero()) {
        AResult = Decimal();
        return true;
    }
    return pack(w, -exponent, ANegative, AResult);
}

Decimal fromDouble(double AValue)
{
    // Infinities and NaN have no decimal form and raise the overflow error.
    if (!std::isfinite(AValue))
        raiseVarError(VarErrorId::Overflow);
    // 15 significant digits, as "[-]d.ddddddddddddddde[+-]xx"; to_chars ignores the C locale.
    char buffer[64];
    // Going through 15 digits drops the binary tail: 0.1 is written as 1.00000000000000e-01 and
    // becomes exactly 0.1.
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, AValue, std::chars_format::scientific, 14);
    const char* const end = written.ptr;
    std::string digits;
    const char* p = buffer;
    const bool neg = *p == '-';
    if (neg)
        ++p;
    for (; p != end && *p != 'e'; ++p)
        if (*p != '.')
            digits += *p;
    int exponent = 0;
    // from_chars does not accept a leading plus sign, so it is stepped over; a minus sign is read
    // as part of the exponent.
    if (p != end && p + 1 != end)
        std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
    // The digits were collected without their point, which stood before the last 14 of them. For
    // 0.1 the exponent -1 becomes -15, applied to 100000000000000.
    exponent -= 14;
    Decimal d;
    if (!fromDigits(digits, exponent, neg, d))
        raiseVarError(VarErrorId::Overflow);
    return d;
}

double toDouble(const Decimal& AValue) noexcept
{
    // The separator is fixed to a dot because from_chars expects one whatever the current settings
    // are.
    const QByteArray text = toString(AValue, u'.').toLatin1();
    double value = 0.0;
    std::from_chars(text.constData(), text.constData() + text.size(), value);
    return value;
}

// Rounds half to even through integral, then checks the range; on false AResult is unchanged.
bool toInt64(const Decimal& AValue, int64_t& AResult) noexcept
{
    const Wide w = integral(AValue);
    if (w.limb[2] || w.limb[3] || (w.limb[1] & 0x80000000u)) {
        // Only -2^63 has the top bit and fits.
        if (negative(AValue) && !w.limb[2] && w.limb[1] == 0x80000000u && !w.limb[0] &&
            !w.limb[3]) {
            AResult = INT64_MIN;
            return true;
        }
        return false;
    }
    const int64_t magnitude = int64_t((uint64_t(w.limb[1]) << 32) | w.limb[0]);
    AResult = negative(AValue) ? -magnitude : magnitude;
    return true;
}

bool toCurrency(const Decimal& AValue, int64_t& AScaled) noexcept
{
    // value * 10^4 is the mantissa over 10^(scale - 4).
    if (AValue.scale >= 4) {
        // Lowering the scale by 4 multiplies by 10000 without touching the mantissa, and toInt64
        // does the rounding: 1.23456 becomes 12345.6 and then 12346.
        Decimal shifted = AValue;
        shifted.scale = uint8_t(AValue.scale - 4);
        return toInt64(shifted, AScaled);
    }
    Wide w = Wide::of(AValue);
    // Fewer than four places need no rounding, only zeros: 1.5 is mantissa 15 at scale 1, times
    // 1000 gives 15000.
    w.scaleUp(4 - AValue.scale);
    if (!w.fits96() || w.limb[2])
        return false;
    Decimal whole;
    whole.lo64 = (uint64_t(w.limb[1]) << 32) | w.limb[0];
    whole.sign = AValue.sign;
    return toInt64(whole, AScaled);
}

// Produces digits from the last to the first, then trims zeros after the point, so 1.50 is written
// as "1.5". Only as many zeros go as there are decimal places, so 100 keeps its own.
QString toString(const Decimal& AValue, QChar ADecimalSeparator)
{
    Wide w = Wide::of(AValue);
    QString digits;
    while (!w.isZero())
        digits.prepend(QChar(u'0' + w.divSmall(10)));
    int scale = AValue.scale;
    while (scale > 0 && digits.endsWith(u'0')) {
        digits.chop(1);
        --scale;
    }
    // Zero has no digits after the loop above and returns before the sign is looked at, so "-0"
    // cannot appear.
    if (digits.isEmpty())
        return QStringLiteral("0");
    if (scale > 0) {
        if (digits.size() <= scale)
            digits.prepend(QString(scale - digits.size() + 1, u'0'));
        digits.insert(digits.size() - scale, ADecimalSeparator);
    }
    if (negative(AValue))
        digits.prepend(u'-');
    return digits;
}

bool isZero(const Decimal& AValue) noexcept
{
    return AValue.hi32 == 0 && AValue.lo64 == 0;
}

Decimal negate(const Decimal& AValue) noexcept
{
    Decimal d = AValue;
    // Zero keeps a clear sign instead of turning into a negative zero.
    d.sign = isZero(AValue) ? 0 : uint8_t(AValue.sign ^ DECIMAL_NEG);
    return d;
}

Decimal add(const Decimal& ALeft, const Decimal& ARight)
{
    return addSigned(ALeft, ARight, false);
}
Decimal subtract(const Decimal& ALeft, const Decimal& ARight)
{
    return addSigned(ALeft, ARight, true);
}

Decimal multiply(const Decimal& ALeft, const Decimal& ARight)
{
    Wide product;
    Wide::mul(Wide::of(ALeft), Wide::of(ARight), product); // 192 bits at most: fits
    // Scales add up as the mantissas multiply: 1.5 * 0.25 is 15 * 25 = 375 at scale 3, or 0.375.
    // pack rounds away places beyond 28.
    return packOrThrow(product, ALeft.scale + ARight.scale, negative(ALeft) != negative(ARight));
}

// The quotient is computed in Double and brought back by fromDouble, so it carries at most 15
// significant digits: 1 / 3 gives 0.333333333333333. Zero by zero raises overflow, other values by
// zero the zero-divide error.
Decimal divide(const Decimal& ALeft, const Decimal& ARight)
{
    if (isZero(ARight)) {
        if (isZero(ALeft))
            raiseVarError(VarErrorId::Overflow);
        raiseZeroDivide();
    }
    return fromDouble(toDouble(ALeft) / toDouble(ARight));
}

int compare(const Decimal& ALeft, const Decimal& ARight) noexcept
{
    const bool zeroL = isZero(ALeft);
    const bool zeroR = isZero(ARight);
    // A zero with its sign bit set counts as positive, so it compares equal to plain zero.
    const bool negL = negative(ALeft) && !zeroL;
    const bool negR = negative(ARight) && !zeroR;
    if (negL != negR)
        return negL ? -1 : 1;
    Wide a, b;
    int scale = 0;
    // Aligning makes the mantissas comparable, so 1.5 and 1.50 are equal. For two negatives the
    // result is reversed, since the larger magnitude is the smaller number.
    align(ALeft, ARight, a, b, scale);
    const int c = a.compare(b);
    return negL ? -c : c;
}

} // namespace qzv::dec
