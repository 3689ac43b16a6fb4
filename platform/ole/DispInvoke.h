// Calling dispatch objects from C++: name lookup and Invoke with arguments in source order,
// failures raised as exceptions.
#pragma once

#include "Dispatch.h"
#include "Variant.h"

#include <span>
#include <utility>

namespace qzv {

// The dispatch id of AName on AObject; an unknown name raises EOleSysError(DISP_E_UNKNOWNNAME).
DISPID dispatchIdOf(IDispatch* AObject, const QString& AName);

// Invokes AId with AArgs in source order (first argument first); they are reversed into OLE
// order here. For DISPATCH_PROPERTYPUT and DISPATCH_PROPERTYPUTREF the last argument is the value
// and travels as the named argument DISPID_PROPERTYPUT. A failure raises: DISP_E_EXCEPTION as
// EOleException with the object's description and source, variant codes as the variant errors,
// other codes as EOleSysError. A null object raises EVariantInvalidOpError.
Variant dispatchInvoke(IDispatch* AObject, DISPID AId, WORD AFlags,
                       std::span<const Variant> AArgs = {});

// For Invoke implementations: runs ABody (returning an HRESULT) and turns any exception it
// raises into DISP_E_EXCEPTION with EXCEPINFO filled (the message as description, ASource or the
// original object's source, the matching status code), so no exception leaves Invoke.
HRESULT reportInvokeError(EXCEPINFO* AExcepInfo, const QString& ASource) noexcept;
template <class Body>
HRESULT guardedInvoke(EXCEPINFO* AExcepInfo, const QString& ASource, Body&& ABody) noexcept
{
    try {
        return std::forward<Body>(ABody)();
    } catch (...) {
        return reportInvokeError(AExcepInfo, ASource);
    }
}

} // namespace qzv
