// VB built-ins on numbers: the real functions, Int, Fix, Round, Sgn, RGB.
#include "QZVSctVbIntrinsics.h"
#include "QZVSctVbIntrinsics_p.h"

#include <engine/QZVSctVMErrors.h>

#include <platform/base/Exception.h>

#include <cmath>

namespace qzv {

using namespace vb_intrinsics;

namespace {

// Computes the numeric routines on Doubles read by argReal. The plain real functions pass through
// this helper, which hands the result together with its argument to checkedReal; Log does the same
// after its own test for zero. Abs, Int and Fix let passNull answer a Null first, while Sgn
// refuses it. Round and RGB build their results themselves, from rounding and from integer
// arithmetic.
void realFunction(Variant* AArgs, Variant& AResult, double (*AFunction)(double))
{
    const double x = argReal(AArgs[0]);
    AResult = Variant(checkedReal(AFunction(x), x));
}

} // namespace

void TAbs::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    if (!passNull(AArgs[0], AResult))
        AResult.setR8(std::fabs(argReal(AArgs[0])));
}

void TAtn::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    // The lambda picks the double overload of the overloaded std function and converts to the
    // plain pointer realFunction takes.
    realFunction(AArgs, AResult, [](double x) { return std::atan(x); });
}

void TCos::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    realFunction(AArgs, AResult, [](double x) { return std::cos(x); });
}

void TSin::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    realFunction(AArgs, AResult, [](double x) { return std::sin(x); });
}

void TTan::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    realFunction(AArgs, AResult, [](double x) { return std::tan(x); });
}

void TExp::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    realFunction(AArgs, AResult, [](double x) { return std::exp(x); });
}

void TLog::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    const double x = argReal(AArgs[0]);
    // The logarithm of zero is minus infinity, so it is caught here as a division by zero; a
    // negative x yields a NaN, which goes to checkedReal.
    if (x == 0)
        throw EZeroDivide(QString::fromUtf16(core_msg::ZeroDivide));
    AResult = Variant(checkedReal(std::log(x), x));
}

// The square root, as the dialect's Sqr is (not the square, which Pascal's Sqr is).
void TSqr::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    realFunction(AArgs, AResult, [](double x) { return std::sqrt(x); });
}

void TInt::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    // Rounds toward minus infinity: Int(-2.5) is -3, where Fix gives -2.
    if (!passNull(AArgs[0], AResult))
        AResult = Variant(std::floor(argReal(AArgs[0])));
}

void TFix::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    if (!passNull(AArgs[0], AResult))
        AResult = Variant(std::trunc(argReal(AArgs[0])));
}

// The result type depends on the argument count: Round(x) answers a 64-bit integer, Round(x, 0) a
// Double.
void TRound::Run(const TQZVCall& ACall, Variant* AArgs, Variant& AResult)
{
    checkArgCount(ACall, 1, 2);
    const double x = argReal(AArgs[0]);
    // nearbyint follows the current rounding mode, which is round-half-to-even by default and
    // nothing in the process changes.
    if (ACall.FArgCount == 1) {
        // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
        const double whole = std::nearbyint(x);
        // Written as a negated range test so that a NaN fails it too. The upper bound is exclusive
        // because 2^63 itself does not fit in int64_t.
        if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0))
            throw EInvalidOp(QString::fromUtf16(core_msg::InvalidOp));
        AResult = Variant::fromI8(int64_t(whole));
        return;
    }
    const int32_t decimals = argInt(AArgs[1]);
    if (decimals < 0 || decimals > 16)
        raiseInvalidOp();
    const double scale = std::pow(10.0, decimals);
    const double scaled = x * scale;
    // From 2^52 on a Double has no fraction left at that scale: the value is already rounded.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0) {
        // Also reached when the scaling overflows to infinity; x is returned unscaled.
        AResult = Variant(x);
        return;
    }
    // Round(2.125, 2) scales to 212.5, rounds to 212 and gives 2.12.
    AResult = Variant(std::nearbyint(scaled) / scale);
}

void TSgn::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    if (isNullArg(AArgs[0]))
        raiseInvalidOp();
    const double x = argReal(AArgs[0]);
    // The two comparisons subtract to -1, 0 or 1: for -3 it is 0 - 1.
    AResult = Variant(int32_t((x > 0) - (x < 0)));
}

void TRGB::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    // Only the low byte of each part counts, so 256 becomes 0 and -1 becomes 255, and no part
    // spills into its neighbour.
    const int32_t red = argInt(AArgs[0]) & 255;
    const int32_t green = argInt(AArgs[1]) & 255;
    const int32_t blue = argInt(AArgs[2]) & 255;
    // Red takes the lowest byte: RGB(255, 128, 0) is 255 + 32768 = 33023.
    AResult = Variant(red + green * 256 + blue * 65536);
}

} // namespace qzv
