// A small dispatch object for the tests: named members "Value" (default, read/write) and "Add"
// (method adding its two arguments), with a counter of live objects.
#pragma once

#include <platform/ole/DispInvoke.h>
#include <platform/ole/Dispatch.h>
#include <platform/ole/VarErrors.h>
#include <platform/ole/Variant.h>
#include <platform/ole/VarOps.h>

namespace qzv::test {

// Gives the tests a dispatch object whose results can be predicted and whose calls can be
// inspected afterwards. GetIDsOfNames turns a name into an id and Invoke switches on that id,
// reading arguments from the end of rgvarg. The public fields keep what calls brought: the stored
// value, the first argument of the last accepted addition and the last flags. Failures leave
// Invoke as status codes, with a record where one is filled.
class TestObject : public DispatchObject {
public:
    static inline int s_alive = 0;
    // DISPID_VALUE makes this the default member, the one read when the object itself is converted
    // to a number or text.
    static constexpr DISPID kValue = DISPID_VALUE;
    static constexpr DISPID kAdd = 7;
    static constexpr DISPID kFail = 8;

    explicit TestObject(Variant AValue = {}) : value(std::move(AValue)) { ++s_alive; }
    ~TestObject() override { --s_alive; }

    HRESULT GetIDsOfNames(const QString* ANames, unsigned ACount, DISPID* AIds) override
    {
        HRESULT hr = S_OK;
        // Goes on after an unknown name so that each entry of AIds gets written; a single unknown
        // name is enough to fail the whole call.
        for (unsigned i = 0; i < ACount; ++i) {
            // Only entry 0 can name a member. Later entries name arguments, and no member here has
            // named ones, so {"Add", "x"} gives 7 and DISPID_UNKNOWN.
            if (i == 0 && ANames[i].compare(QStringLiteral("Value"), Qt::CaseInsensitive) == 0)
                AIds[i] = kValue;
            else if (i == 0 && ANames[i].compare(QStringLiteral("Add"), Qt::CaseInsensitive) == 0)
                AIds[i] = kAdd;
            else if (i == 0 && ANames[i].compare(QStringLiteral("Fail"), Qt::CaseInsensitive) == 0)
                AIds[i] = kFail;
            else {
                AIds[i] = DISPID_UNKNOWN;
                hr = DISP_E_UNKNOWNNAME;
            }
        }
        return hr;
    }

    HRESULT Invoke(DISPID AId, WORD AFlags, DISPPARAMS* AParams, Variant* AResult,
                   EXCEPINFO* AExcepInfo, unsigned* /*AArgErr*/) override
    {
        // Stored before the switch, so refused calls and unknown ids leave their flags too.
        lastFlags = AFlags;
        switch (AId) {
        case kValue:
            if (AFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
                if (AParams->cNamedArgs != 1 || AParams->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
                    return DISP_E_PARAMNOTOPTIONAL;
                value = AParams->rgvarg[0].valueCopy();
                return S_OK;
            }
            if (AParams->cArgs != 0)
                return DISP_E_BADPARAMCOUNT;
            // A caller that does not want the result passes null.
            if (AResult)
                *AResult = value;
            return S_OK;
        case kAdd:
            if (!(AFlags & DISPATCH_METHOD))
                return DISP_E_MEMBERNOTFOUND;
            if (AParams->cArgs != 2)
                return DISP_E_BADPARAMCOUNT;
            if (AParams->cNamedArgs != 0)
                return DISP_E_NONAMEDARGS;
            // rgvarg[1] is the first argument: record the order to show it in the tests.
            firstArgument = AParams->rgvarg[1];
            // varAdd can raise, for example on "first" + 2; the guard turns that into a status
            // code and a record.
            return guardedInvoke(AExcepInfo, QStringLiteral("TestObject"), [&] {
                // First argument plus second. The order shows with texts, where adding joins them.
                Variant sum = varAdd(AParams->rgvarg[1], AParams->rgvarg[0]);
                if (AResult)
                    *AResult = std::move(sum);
                return S_OK;
            });
        case kFail:
            return setExcepInfo(AExcepInfo, QStringLiteral("TestObject"),
                                QStringLiteral("It failed"), E_FAIL);
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

    Variant value;
    Variant firstArgument;
    WORD lastFlags = 0;
};

} // namespace qzv::test
