// The variant error family: exception classes, their ids and fixed message texts.
//
// Conversions and operations raise these; a dispatch boundary maps them to status codes with
// hresultOf(). Division by zero and the out-of-memory case use the core classes of
// platform/base (EZeroDivide for "/", EDivByZero for integer division and remainder), as OLE's
// DISP_E_DIVBYZERO is mapped by the run-time library; out of memory is EOutOfMemory wherever it
// happens, so a script catches one class for it.
#pragma once

#include "Dispatch.h"

#include <platform/base/Exception.h>

namespace qzv {

QZV_DECLARE_EXCEPTION(EVariantError, Exception)
QZV_DECLARE_EXCEPTION(EVariantTypeCastError, EVariantError)
QZV_DECLARE_EXCEPTION(EVariantInvalidOpError, EVariantError)
QZV_DECLARE_EXCEPTION(EVariantOverflowError, EVariantError)
QZV_DECLARE_EXCEPTION(EVariantInvalidArgError, EVariantError)
QZV_DECLARE_EXCEPTION(EVariantBadVarTypeError, EVariantError)
QZV_DECLARE_EXCEPTION(EVariantBadIndexError, EVariantError)
QZV_DECLARE_EXCEPTION(EVariantArrayLockedError, EVariantError)
QZV_DECLARE_EXCEPTION(EVariantNotAnArrayError, EVariantError)

// A failed status code coming back from a dispatch interface (ErrorCode), and the failure an
// object reported through EXCEPINFO (DISP_E_EXCEPTION: Source and the description as message).
class EOleSysError : public Exception {
public:
    EOleSysError(QString AMessage, HRESULT AErrorCode)
        : Exception(std::move(AMessage)), FErrorCode(AErrorCode)
    {}
    HRESULT ErrorCode() const noexcept { return FErrorCode; }
    QZV_EXCEPTION_CLASS(EOleSysError, Exception)

private:
    HRESULT FErrorCode;
};

class EOleException : public EOleSysError {
public:
    EOleException(QString AMessage, HRESULT AErrorCode, QString ASource)
        : EOleSysError(std::move(AMessage), AErrorCode), FSource(std::move(ASource))
    {}
    const QString& Source() const noexcept { return FSource; }
    QZV_EXCEPTION_CLASS(EOleException, EOleSysError)

private:
    QString FSource;
};

// Id, exception class, status code, message: the one table of the family.
#define QZV_VARIANT_ERRORS(X)                                                                      \
    X(TypeCast, EVariantTypeCastError, DISP_E_TYPEMISMATCH, u"Invalid variant type conversion")    \
    X(InvalidOp, EVariantInvalidOpError, DISP_E_BADVARTYPE, u"Invalid variant operation")          \
    X(Overflow, EVariantOverflowError, DISP_E_OVERFLOW, u"Overflow while converting variant")      \
    X(InvalidArg, EVariantInvalidArgError, E_INVALIDARG, u"Invalid argument")                      \
    X(BadVarType, EVariantBadVarTypeError, DISP_E_BADVARTYPE, u"Invalid variant type")             \
    X(BadIndex, EVariantBadIndexError, DISP_E_BADINDEX,                                            \
      u"Variant or safe array index out of bounds")                                                \
    X(ArrayLocked, EVariantArrayLockedError, DISP_E_ARRAYISLOCKED,                                 \
      u"Variant or safe array is locked")                                                          \
    X(NotAnArray, EVariantNotAnArrayError, DISP_E_TYPEMISMATCH, u"Variant is not an array")        \
    X(OutOfMemory, EOutOfMemory, E_OUTOFMEMORY, u"Out of memory")

enum class VarErrorId {
#define QZV_VARERROR_ENUM(Id, Class, Code, Text) Id,
    QZV_VARIANT_ERRORS(QZV_VARERROR_ENUM)
#undef QZV_VARERROR_ENUM
};

QString varErrorMessage(VarErrorId AId);
// Throws the exception class of AId with its message.
[[noreturn]] void raiseVarError(VarErrorId AId);
// The division-by-zero errors: EZeroDivide for "/", EDivByZero for integer division and remainder.
[[noreturn]] void raiseZeroDivide();
[[noreturn]] void raiseDivByZero();
// The floating-point errors of a result: EOverflow (too large), EInvalidOp (no value, as 0 / 0).
[[noreturn]] void raiseFloatOverflow();
[[noreturn]] void raiseInvalidFloatOp();
// An Int64 result that does not fit 64 bits: EIntOverflow.
[[noreturn]] void raiseIntOverflow();

// The status code that stands for the exception currently being handled, for Invoke results:
// variant errors map to their DISP_E_ code, division by zero to DISP_E_DIVBYZERO, integer and
// floating-point overflow to DISP_E_OVERFLOW, anything else to DISP_E_EXCEPTION.
HRESULT hresultOf(const Exception& AError) noexcept;

// Raises the exception matching a failed status code (the reverse of hresultOf); AExcepInfo's
// description is the message when the code is DISP_E_EXCEPTION, and its E_OUTOFMEMORY is
// EOutOfMemory again.
[[noreturn]] void raiseHResult(HRESULT ACode, const EXCEPINFO* AExcepInfo = nullptr);

} // namespace qzv
