// Pascal built-ins on numbers: the real functions, rounding, Odd.
#include "QZVSctPasIntrinsics.h"
#include "QZVSctPasIntrinsics_p.h"

#include <platform/base/Exception.h>
#include <platform/ole/VarErrors.h>
#include <platform/ole/VarOps.h>

#include <cmath>
#include <optional>

namespace qzv {

using namespace pas_intrinsics;

namespace {

// The exact value of an integer argument (Integer, Int64 and the other integer kinds), or
// nothing for any other kind: Abs and Sqr keep integers integers, as the operators do.
std::optional<qint64> integerArg(const Variant& AArg)
{
    Variant temp;
    const Variant& value = argValue(AArg, temp);
    switch (value.vt()) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_I8:
        return value.integral();
    default:
        return std::nullopt;
    }
}

// An integer result: an Integer when it fits 32 bits, else an Int64.
Variant integerResult(qint64 AValue)
{
    if (AValue >= INT32_MIN && AValue <= INT32_MAX)
        return Variant(qint32(AValue));
    return Variant::fromI8(AValue);
}

void realFunction(Variant* AArgs, Variant& AResult, double (*AFunction)(double))
{
    const double x = argReal(AArgs[0]);
    AResult = Variant(checkedReal(AFunction(x), x));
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
    AResult = Variant(checkedReal(std::log(x), x));
}

void TSqrt::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    realFunction(AArgs, AResult, [](double x) { return std::sqrt(x); });
}

void TAbs::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    if (const std::optional<qint64> n = integerArg(AArgs[0])) {
        if (*n == INT64_MIN)
            raiseIntOverflow();
        AResult = integerResult(*n < 0 ? -*n : *n);
        return;
    }
    AResult.setR8(std::fabs(argReal(AArgs[0])));
}

void TSqr::Run(const TQZVCall&, Variant* AArgs, Variant& AResult)
{
    if (const std::optional<qint64> n = integerArg(AArgs[0])) {
        qint64 square = 0;
        if (__builtin_mul_overflow(*n, *n, &square))
            raiseIntOverflow();
        AResult = integerResult(square);
        return;
    }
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
