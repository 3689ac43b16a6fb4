// Calling dispatch objects from C++.
#include "DispInvoke.h"

#include "VarErrors.h"

#include <new>
#include <vector>

namespace qzv {

DISPID dispatchIdOf(IDispatch* AObject, const QString& AName)
{
    if (!AObject)
        raiseVarError(VarErrorId::InvalidOp);
    DISPID id = DISPID_UNKNOWN;
    const HRESULT hr = AObject->GetIDsOfNames(&AName, 1, &id);
    if (FAILED(hr))
        raiseHResult(hr);
    return id;
}

Variant dispatchInvoke(IDispatch* AObject, DISPID AId, WORD AFlags, std::span<const Variant> AArgs)
{
    if (!AObject)
        raiseVarError(VarErrorId::InvalidOp);
    // The reversed copies live until Invoke returns: arguments a, b, c arrive as c, b, a, and
    // AArgs itself is not touched.
    std::vector<Variant> reversed(AArgs.rbegin(), AArgs.rend());
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params;
    params.rgvarg = reversed.data();
    params.cArgs = unsigned(reversed.size());
    if ((AFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && !reversed.empty()) {
        // The value was the last argument, so it is rgvarg[0], where the named one belongs.
        params.rgdispidNamedArgs = &putId;
        // Any index arguments stay positional: putting v at index i sends {v, i} with cArgs 2 and
        // cNamedArgs 1.
        params.cNamedArgs = 1;
    }
    Variant result;
    EXCEPINFO info;
    unsigned argErr = 0;
    const HRESULT hr = AObject->Invoke(AId, AFlags, &params, &result, &info, &argErr);
    if (FAILED(hr))
        raiseHResult(hr, &info);
    return result;
}

HRESULT reportInvokeError(EXCEPINFO* AExcepInfo, const QString& ASource) noexcept
{
    // Called from a catch block: the exception in flight is the one to report.
    try {
        // Rethrowing lets the handlers below sort the exception by type. With no exception in
        // flight this would end the program through std::terminate.
        throw;
    } catch (const EOleException& e) {
        // An error that already names its source keeps it; ASource only fills the gap.
        return setExcepInfo(AExcepInfo, e.Source().isEmpty() ? ASource : e.Source(), e.Message(),
                            e.ErrorCode());
    } catch (const Exception& e) {
        return setExcepInfo(AExcepInfo, ASource, e.Message(), hresultOf(e));
    } catch (const std::bad_alloc&) {
        // Must come before std::exception, its base class, or running out of memory would be
        // reported as E_FAIL.
        return setExcepInfo(AExcepInfo, ASource, varErrorMessage(VarErrorId::OutOfMemory),
                            E_OUTOFMEMORY);
    } catch (const std::exception& e) {
        return setExcepInfo(AExcepInfo, ASource, QString::fromUtf8(e.what()), E_FAIL);
    } catch (...) {
        // Nothing can be read from an exception of unknown type, so the status name serves as the
        // description.
        return setExcepInfo(AExcepInfo, ASource, hresultName(E_UNEXPECTED), E_UNEXPECTED);
    }
}

} // namespace qzv
