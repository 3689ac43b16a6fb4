// qzv-script's host: exception objects and classes for scripts, console dialogs, positions.
#include "QZVScriptHost.h"

#include <engine/QZVSctPasCompiler.h>
#include <engine/QZVSctPasIntrinsics.h>
#include <engine/QZVSctVM.h>

#include <platform/base/Exception.h>
#include <platform/ole/DispInvoke.h>
#include <platform/ole/VarConv.h>
#include <platform/ole/VarErrors.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace qzv {

using namespace Qt::StringLiterals;

namespace {

// ---- exception objects ---------------------------------------------------------------------

// Member names of the two dispatch classes below and their ids.
constexpr DISPID kDispCreate = 1;
constexpr DISPID kDispMessage = 2;
constexpr DISPID kDispClassName = 3;

DISPID memberId(const QString& AName)
{
    if (AName.compare(u"Create"_s, Qt::CaseInsensitive) == 0)
        return kDispCreate;
    if (AName.compare(u"Message"_s, Qt::CaseInsensitive) == 0)
        return kDispMessage;
    if (AName.compare(u"ClassName"_s, Qt::CaseInsensitive) == 0)
        return kDispClassName;
    return DISPID_UNKNOWN;
}

HRESULT idsOfNames(const QString* ANames, unsigned ACount, DISPID* AIds, bool AClass)
{
    HRESULT result = S_OK;
    for (unsigned i = 0; i < ACount; ++i) {
        AIds[i] = i == 0 ? memberId(ANames[0]) : DISPID_UNKNOWN;
        if (AIds[i] == DISPID_UNKNOWN || (AIds[i] == kDispCreate) != AClass)
            AIds[i] = DISPID_UNKNOWN, result = DISP_E_UNKNOWNNAME;
    }
    return result;
}

// An exception as a script holds it: the same object the machine raises and catches.
class TScriptException final : public DispatchObject {
public:
    explicit TScriptException(std::exception_ptr AError) : FError(std::move(AError)) {}
    const std::exception_ptr& Error() const { return FError; }

    HRESULT GetIDsOfNames(const QString* ANames, unsigned ACount, DISPID* AIds) override
    {
        return idsOfNames(ANames, ACount, AIds, false);
    }
    HRESULT Invoke(DISPID AId, WORD AFlags, DISPPARAMS* AParams, Variant* AResult,
                   EXCEPINFO* AExcepInfo, unsigned*) override
    {
        Exception* object = exceptionObject(FError);
        return guardedInvoke(AExcepInfo, u"Exception"_s, [&]() -> HRESULT {
            if (!object || (AId != kDispMessage && AId != kDispClassName))
                return DISP_E_MEMBERNOTFOUND;
            if (AFlags & DISPATCH_PROPERTYPUT) {
                if (AId != kDispMessage || !AParams || AParams->cArgs != 1)
                    return DISP_E_BADPARAMCOUNT;
                object->SetMessage(varToStr(AParams->rgvarg[0]));
                return S_OK;
            }
            if (AParams && AParams->cArgs != 0)
                return DISP_E_BADPARAMCOUNT;
            if (AResult)
                *AResult = Variant(AId == kDispMessage ? object->Message() : object->ClassName());
            return S_OK;
        });
    }

private:
    std::exception_ptr FError;
};

using TExceptionFactory = std::exception_ptr (*)(const QString& AMessage);

// A class of exceptions by name: `Create(Message)` makes one, `on E: Class` tests for it.
class TScriptExceptionClass final : public DispatchObject {
public:
    TScriptExceptionClass(QString AName, TExceptionFactory AFactory)
        : FName(std::move(AName)), FFactory(AFactory)
    {}
    const QString& Name() const { return FName; }

    HRESULT GetIDsOfNames(const QString* ANames, unsigned ACount, DISPID* AIds) override
    {
        if (ACount > 0 && memberId(ANames[0]) == kDispClassName) {
            AIds[0] = kDispClassName;
            return ACount == 1 ? S_OK : DISP_E_UNKNOWNNAME;
        }
        return idsOfNames(ANames, ACount, AIds, true);
    }
    HRESULT Invoke(DISPID AId, WORD, DISPPARAMS* AParams, Variant* AResult,
                   EXCEPINFO* AExcepInfo, unsigned*) override
    {
        return guardedInvoke(AExcepInfo, FName, [&]() -> HRESULT {
            const unsigned count = AParams ? AParams->cArgs : 0;
            if (AId == kDispClassName) {
                if (AResult)
                    *AResult = Variant(FName);
                return S_OK;
            }
            if (AId != kDispCreate)
                return DISP_E_MEMBERNOTFOUND;
            if (count != 1)
                return DISP_E_BADPARAMCOUNT;
            ComPtr<TScriptException> object =
                makeCom<TScriptException>(FFactory(varToStr(AParams->rgvarg[0])));
            if (AResult)
                *AResult = Variant::fromDispatch(object.get());
            return S_OK;
        });
    }

private:
    QString FName;
    TExceptionFactory FFactory;
};

template <class E> std::exception_ptr makeException(const QString& AMessage)
{
    return newException<E>(AMessage);
}

std::exception_ptr makeOleError(const QString& AMessage)
{
    return newException<EOleSysError>(AMessage, E_FAIL);
}

// The exception classes scripts can name, raise and catch.
const struct {
    const char16_t* Name;
    TExceptionFactory Factory;
} kExceptionClasses[] = {
    {u"Exception", makeException<Exception>},
    {u"EAbort", makeException<EAbort>},
    {u"EConvertError", makeException<EConvertError>},
    {u"EInvalidCast", makeException<EInvalidCast>},
    {u"EIntError", makeException<EIntError>},
    {u"EDivByZero", makeException<EDivByZero>},
    {u"ERangeError", makeException<ERangeError>},
    {u"EIntOverflow", makeException<EIntOverflow>},
    {u"EMathError", makeException<EMathError>},
    {u"EInvalidOp", makeException<EInvalidOp>},
    {u"EZeroDivide", makeException<EZeroDivide>},
    {u"EOverflow", makeException<EOverflow>},
    {u"EUnderflow", makeException<EUnderflow>},
    {u"EVariantError", makeException<EVariantError>},
    {u"EOleSysError", makeOleError},
};

template <class T> T* dispatchAs(const Variant& AValue)
{
    const Variant& value = AValue.deref();
    return value.vt() == VT_DISPATCH ? dynamic_cast<T*>(value.dispatch()) : nullptr;
}

bool inheritsFromName(const Exception& AError, QStringView AName)
{
    for (const ClassInfo* c = AError.classType(); c; c = c->parent)
        if (AName.compare(QStringView(c->name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

TQZVScriptHost::TQZVScriptHost(TQZVVirtMachine& AVM) : FVM(AVM)
{
    FVM.OnVarToException = [](TQZVVirtMachine&, const Variant& V, std::exception_ptr& R) {
        if (auto* object = dispatchAs<TScriptException>(V))
            R = object->Error();
        else if (V.deref().vt() == VT_BSTR)
            R = newException<Exception>(V.deref().bstr());
    };
    FVM.OnExceptionToVar = [](TQZVVirtMachine&, const std::exception_ptr& E, Variant& R) {
        ComPtr<TScriptException> object = makeCom<TScriptException>(E);
        R = Variant::fromDispatch(object.get());
    };
    FVM.OnExceptionIsTest = [](TQZVVirtMachine&, const std::exception_ptr& E, const Variant& T,
                               bool& R) {
        const Exception* error = exceptionObject(E);
        R = false;
        if (!error)
            return;
        if (auto* type = dispatchAs<TScriptExceptionClass>(T))
            R = inheritsFromName(*error, type->Name());
        else if (T.deref().vt() == VT_BSTR)
            R = inheritsFromName(*error, T.deref().bstr());
    };
    FVM.OnFormatException = [this](TQZVVirtMachine&, int ALine, int ALinePos, Exception& E) {
        // The machine reports every frame an exception passes, innermost first: keep the
        // first report of each exception object.
        std::exception_ptr current = std::current_exception();
        if (exceptionObject(current) != &E)
            return;
        if (FRecorded && exceptionObject(FRecorded) == &E)
            return;
        FRecorded = std::move(current);
        FRecordedPos = ALine >= 0 ? TScriptErrorPos{ALine + 1, ALinePos} : TScriptErrorPos{};
    };
}

void TQZVScriptHost::PublishExceptionClasses()
{
    for (const auto& c : kExceptionClasses) {
        ComPtr<TScriptExceptionClass> object =
            makeCom<TScriptExceptionClass>(QString::fromUtf16(c.Name), c.Factory);
        (void)FVM.AddExternObject(object.get(), object->Name(), false);
    }
}

TScriptErrorPos TQZVScriptHost::PositionOf(const std::exception_ptr& AError) const
{
    const Exception* error = exceptionObject(AError);
    if (error && FRecorded && exceptionObject(FRecorded) == error)
        return FRecordedPos;
    return {};
}

void TQZVScriptHost::InstallConsoleHooks()
{
    TQZVPasHostHooks hooks;
    hooks.ShowMessage = [](const QString& AText) {
        std::cout << AText.toStdString() << '\n';
    };
    hooks.InputQuery = [](const QString& ACaption, const QString& APrompt, QString& AValue) {
        // Prompts go to the terminal only: piped output stays what the script wrote.
        if (isatty(STDIN_FILENO)) {
            std::cout.flush();
            std::cerr << (ACaption.isEmpty() ? APrompt : ACaption + u": "_s + APrompt)
                             .toStdString()
                      << ' ';
        }
        std::string line;
        if (!std::getline(std::cin, line))
            return false;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        AValue = QString::fromStdString(line);
        return true;
    };
    // The terminal's bell; a redirected error stream is for error lines only.
    hooks.Beep = [] {
        if (isatty(STDERR_FILENO))
            std::cerr << '\a' << std::flush;
    };
    SetPasHostHooks(std::move(hooks));
}

} // namespace qzv
