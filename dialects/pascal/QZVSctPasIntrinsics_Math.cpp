// Pascal built-ins on numbers: the real functions, rounding, Odd.
#include "QZVSctPasIntrinsics.h"
#include "QZVSctPasIntrinsics_p.h"

#include <platform/base/Exception.h>

#include <cmath>

namespace qzv {

using namespace pas_intrinsics;

namespace {

// The platform runs its floating point with the invalid-operation and overflow exceptions
// unmasked, so a script sees an error instead of NaN or infinity coming out of finite input.
double checked(double AResult, double AInput)
{
    if (std::isnan(AResult) && !std::isnan(AInput))
        throw EInvalidOp(QString::fromUtf16(core_msg::InvalidOp));
    if (std::isinf(AResult) && !std::isinf(AInput))
        throw EOverflow(QString::fromUtf16(core_msg::Overflow));
    return AResult;
}

void realFunction(Variant* AArgs, Variant& AResult, double (*AFunction)(double))
{
    const double x = argReal(AArgs[0]);
    AResult = Variant(checked(AFunction(x), x));
}

// Int64 of a whole real, or the platform's invalid-operation error when it does not fit.
qint64 toInt64(double AValue)
{
    if (!(AValue >= -9223372036854775808.0 && AValue < 9223372036854775808.0))
        throw EInvalidOp(QString::fromUtf16(core_msg::InvalidOp));
    return qint64(AValue);
}

} // namespace

void TArcTan::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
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

void TExp::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    realFunction(AArgs, AResult, [](double x) { return std::exp(x); });
}

void TLn::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    const double x = argReal(AArgs[0]);
    if (x == 0)
        throw EZeroDivide(QString::fromUtf16(core_msg::ZeroDivide));
    AResult = Variant(checked(std::log(x), x));
}

void TSqrt::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    realFunction(AArgs, AResult, [](double x) { return std::sqrt(x); });
}

void TAbs::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult.setR8(std::fabs(argReal(AArgs[0])));
}

void TSqr::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    realFunction(AArgs, AResult, [](double x) { return x * x; });
}

void TInt::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant(std::trunc(argReal(AArgs[0])));
}

void TFrac::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    const double x = argReal(AArgs[0]);
    AResult = Variant(x - std::trunc(x));
}

void TRound::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    // nearbyint follows the current rounding mode, which is round-half-to-even by default and
    // nothing in the process changes.
    AResult = Variant::fromI8(toInt64(std::nearbyint(argReal(AArgs[0]))));
}

void TTrunc::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant::fromI8(toInt64(std::trunc(argReal(AArgs[0]))));
}

void TOdd::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    AResult = Variant((argInt(AArgs[0]) & 1) != 0);
}

} // namespace qzv
