// The variant error family: message table, raising by id, and the mapping to status codes.
#include "VarErrors.h"

namespace qzv {

using namespace Qt::StringLiterals;

QString varErrorMessage(VarErrorId AId)
{
    // Each table row expands to one case, so a row added to QZV_VARIANT_ERRORS gets its enum
    // value, text, throw and status code together.
    switch (AId) {
#define QZV_VARERROR_TEXT(Id, Class, Code, Text)                                                   \
    case VarErrorId::Id:                                                                           \
        return QString::fromUtf16(Text);
        QZV_VARIANT_ERRORS(QZV_VARERROR_TEXT)
#undef QZV_VARERROR_TEXT
    }
    // The cases cover the whole enum, so an integer cast to an id outside the table is undefined
    // behaviour here, not an empty string.
    Q_UNREACHABLE();
    return QString();
}

void raiseVarError(VarErrorId AId)
{
    switch (AId) {
// The throw names the concrete class of the row, so handlers can catch that class or one of its
// bases.
#define QZV_VARERROR_THROW(Id, Class, Code, Text)                                                  \
    case VarErrorId::Id:                                                                           \
        throw Class(QString::fromUtf16(Text));
        QZV_VARIANT_ERRORS(QZV_VARERROR_THROW)
#undef QZV_VARERROR_THROW
    }
    Q_UNREACHABLE();
}

void raiseZeroDivide()
{
    throw EZeroDivide(QString::fromUtf16(core_msg::ZeroDivide));
}
void raiseDivByZero()
{
    throw EDivByZero(QString::fromUtf16(core_msg::DivByZero));
}
void raiseFloatOverflow()
{
    throw EOverflow(QString::fromUtf16(core_msg::Overflow));
}
void raiseInvalidFloatOp()
{
    throw EInvalidOp(QString::fromUtf16(core_msg::InvalidOp));
}
void raiseIntOverflow()
{
    throw EIntOverflow(QString::fromUtf16(core_msg::IntOverflow));
}

HRESULT hresultOf(const Exception& AError) noexcept
{
    const ClassInfo* type = AError.classType();
// Rows are tested in table order and the first match returns. Two pairs share a code: InvalidOp
// with BadVarType, and TypeCast with NotAnArray, so the code alone does not tell them apart.
#define QZV_VARERROR_CODE(Id, Class, Code, Text)                                                   \
    if (type->inheritsFrom(Class::staticClass()))                                                  \
        return Code;
    QZV_VARIANT_ERRORS(QZV_VARERROR_CODE)
#undef QZV_VARERROR_CODE
    if (type->inheritsFrom(EDivByZero::staticClass()) ||
        type->inheritsFrom(EZeroDivide::staticClass()))
        return DISP_E_DIVBYZERO;
    if (type->inheritsFrom(EIntOverflow::staticClass()) ||
        type->inheritsFrom(EOverflow::staticClass()))
        return DISP_E_OVERFLOW;
    if (type->inheritsFrom(EOutOfMemory::staticClass()))
        return E_OUTOFMEMORY;
    // The stored code goes out unchanged, so a failure received from one object keeps its own
    // number when passed on; EOleException takes this path too.
    if (type->inheritsFrom(EOleSysError::staticClass()))
        return static_cast<const EOleSysError&>(AError).ErrorCode();
    return DISP_E_EXCEPTION;
}

void raiseHResult(HRESULT ACode, const EXCEPINFO* AExcepInfo)
{
    // No case needs a break because the raise functions never return. Shared codes come back as
    // one class: a NotAnArray error sent as DISP_E_TYPEMISMATCH returns as EVariantTypeCastError,
    // and EDivByZero returns as EZeroDivide.
    switch (ACode) {
    case DISP_E_TYPEMISMATCH:
        raiseVarError(VarErrorId::TypeCast);
    case DISP_E_BADVARTYPE:
        raiseVarError(VarErrorId::BadVarType);
    case DISP_E_OVERFLOW:
        raiseVarError(VarErrorId::Overflow);
    case DISP_E_BADINDEX:
        raiseVarError(VarErrorId::BadIndex);
    case DISP_E_ARRAYISLOCKED:
        raiseVarError(VarErrorId::ArrayLocked);
    case E_INVALIDARG:
        raiseVarError(VarErrorId::InvalidArg);
    case E_OUTOFMEMORY:
        raiseVarError(VarErrorId::OutOfMemory);
    case DISP_E_DIVBYZERO:
        raiseZeroDivide();
    default:
        break;
    }
    if (ACode == DISP_E_EXCEPTION && AExcepInfo) {
        // An scode of 0 would read as success, so the generic code replaces it.
        const HRESULT code = AExcepInfo->scode ? AExcepInfo->scode : DISP_E_EXCEPTION;
        // Out of memory is one class wherever it happened, so that a script catches it as such.
        if (code == E_OUTOFMEMORY)
            raiseVarError(VarErrorId::OutOfMemory);
        QString message = AExcepInfo->bstrDescription;
        if (message.isEmpty())
            message = hresultName(code);
        throw EOleException(message, code, AExcepInfo->bstrSource);
    }
    // Reached by codes without a case, and by DISP_E_EXCEPTION when no EXCEPINFO was passed.
    throw EOleSysError(hresultName(ACode), ACode);
}

} // namespace qzv
