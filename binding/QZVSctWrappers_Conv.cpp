// Conversions between host values and variants, type tests, construction and event binding.
#include "QZVSctExceptWrappers.h"
#include "QZVSctMemMgr.h"
#include "QZVSctWrappers.h"

#include <platform/ole/VarConv.h>
#include <platform/ole/VarErrors.h>

#include <QMetaObject>
#include <QObject>

#include <cstring>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

[[noreturn]] void invalidOp()
{
    raiseVarError(VarErrorId::InvalidOp);
}

// The class of wrappers that have no members and no type: script-handler tokens.
class TokenWrapperClass final : public TQZVWrapperClass {
public:
    TokenWrapperClass() noexcept : TQZVWrapperClass(nullptr) {}
    TQZVWrapperKind Kind() const override { return TQZVWrapperKind::Disp; }
};

} // namespace

TQZVScriptControlLink::~TQZVScriptControlLink() = default;

Variant TQZVScriptControlLink::ExceptObject()
{
    return NilObjectVar();
}

// --- Wrappers and objects ---------------------------------------------------------------------

Variant NilObjectVar() noexcept
{
    return Variant::fromDispatch(nullptr);
}

Variant WrapperToVar(TQZVDispWrapper* AWrapper)
{
    return Variant::fromDispatch(AWrapper);
}

TQZVDispWrapper* VarToWrapper(const Variant& AValue, bool AAllowNil)
{
    const Variant& value = AValue.deref();
    IUnknown* object = nullptr;
    switch (value.vt()) {
    case VT_EMPTY:
    case VT_NULL:
        break;
    case VT_DISPATCH:
        object = value.dispatch();
        break;
    case VT_UNKNOWN:
        object = value.unknown();
        break;
    default:
        invalidOp();
    }
    if (!object) {
        if (AAllowNil)
            return nullptr;
        invalidOp();
    }
    // The reference QueryInterface adds is dropped at once: AValue keeps the object alive.
    IQZVDispWrapper* wrapper = nullptr;
    if (FAILED(object->QueryInterface(IID_IQZVDispWrapper, reinterpret_cast<void**>(&wrapper))))
        invalidOp();
    TQZVDispWrapper* result = wrapper->GetWrapper();
    wrapper->Release();
    return result;
}

ComPtr<TQZVClassWrapper> TQZVClassWrapperClass::Create(QObject* AValue) const
{
    return TQZVLiveWrappers::Instance().FindOrCreate(AValue, *this);
}

Variant ObjectToVar(QObject* AObject)
{
    if (!AObject)
        return NilObjectVar();
    TQZVLiveWrappers& map = TQZVLiveWrappers::Instance();
    ComPtr<TQZVClassWrapper> wrapper = map.Find(AObject);
    if (!wrapper)
        wrapper = FindClassWrapper(AObject->metaObject()).Create(AObject);
    return Variant::fromDispatch(wrapper.get());
}

QObject* ObjectFromVar(const Variant& AValue, const QMetaObject* AClass)
{
    TQZVDispWrapper* wrapper = VarToWrapper(AValue, true);
    if (!wrapper)
        return nullptr;
    if (wrapper->WrapperClass().Kind() != TQZVWrapperKind::Class
        || dynamic_cast<TQZVMetatypeWrapper*>(wrapper))
        invalidOp();
    QObject* object = static_cast<TQZVClassWrapper*>(wrapper)->Value();
    if (!AClass || !object || object->metaObject()->inherits(AClass))
        return object;
    invalidOp();
}

Variant ClassToVar(const QMetaObject* AClass)
{
    if (!AClass)
        return NilObjectVar();
    return FindClassWrapper(AClass).MetatypeToVar();
}

const TQZVTypeWrapperClass* MetatypeFromVar(const Variant& AValue, bool AAllowNil)
{
    TQZVDispWrapper* wrapper = VarToWrapper(AValue, AAllowNil);
    if (!wrapper)
        return nullptr;
    auto* metatype = dynamic_cast<TQZVMetatypeWrapper*>(wrapper);
    if (!metatype)
        invalidOp();
    return &metatype->Type();
}

const QMetaObject* ClassFromVar(const Variant& AValue, const QMetaObject* AClass)
{
    const TQZVTypeWrapperClass* type = MetatypeFromVar(AValue, true);
    if (!type)
        return nullptr;
    if (type->Kind() != TQZVWrapperKind::Class)
        invalidOp();
    const QMetaObject* wrapped = static_cast<const TQZVClassWrapperClass*>(type)->GetWrappedClass();
    if (AClass && wrapped && !wrapped->inherits(AClass))
        invalidOp();
    return wrapped;
}

TQZVRecordWrapper& RecordFromVar(const TQZVRecordWrapperClass& AWrapperClass,
                                 const Variant& AValue)
{
    TQZVDispWrapper* wrapper = VarToWrapper(AValue, false);
    if (&wrapper->WrapperClass() != &AWrapperClass || dynamic_cast<TQZVMetatypeWrapper*>(wrapper))
        invalidOp();
    return static_cast<TQZVRecordWrapper&>(*wrapper);
}

// --- Sets -------------------------------------------------------------------------------------

namespace {
[[noreturn]] void unsupportedSet()
{
    throw EQZVWrapperError(message(BindingMessage::UnsupportedSet), E_FAIL);
}
} // namespace

Variant SetToVar(int ASize, const void* AValue)
{
    uint32_t bits = 0;
    switch (ASize) {
    case 1:
        bits = *static_cast<const uint8_t*>(AValue);
        break;
    case 2:
        bits = *static_cast<const uint16_t*>(AValue);
        break;
    case 4:
        bits = *static_cast<const uint32_t*>(AValue);
        break;
    default:
        unsupportedSet();
    }
    return Variant(int32_t(bits));
}

void SetFromVar(int ASize, const Variant& AValue, void* ASet)
{
    if (ASize != 1 && ASize != 2 && ASize != 4)
        unsupportedSet();
    const uint32_t bits = uint32_t(varToI8(AValue));
    switch (ASize) {
    case 1:
        *static_cast<uint8_t*>(ASet) = uint8_t(bits);
        break;
    case 2:
        *static_cast<uint16_t*>(ASet) = uint16_t(bits);
        break;
    default:
        *static_cast<uint32_t*>(ASet) = bits;
        break;
    }
}

// --- Events -----------------------------------------------------------------------------------

Variant EventToVar(const TQZVEventWrapperClass& AWrapperClass, const TMethod& AMethod)
{
    // Handler ids of designed modules (below 0x10000) are not callable methods.
    if (reinterpret_cast<quintptr>(AMethod.Code) <= MaxHandlerId)
        return NilObjectVar();
    auto wrapper = makeCom<TQZVEventWrapper>(AWrapperClass, AMethod);
    return Variant::fromDispatch(wrapper.get());
}

TMethod EventFromVar(const TQZVEventWrapperClass& AEventType, const Variant& AValue)
{
    TQZVDispWrapper* wrapper = VarToWrapper(AValue, true);
    if (!wrapper)
        return {};
    if (auto* token = dynamic_cast<TQZVScriptHandlerWrapper*>(wrapper)) {
        if (!token->ScriptControl())
            invalidOp();
        return token->ScriptControl()->GetEventHandler(token->ProcName(), AEventType);
    }
    auto* event = dynamic_cast<TQZVEventWrapper*>(wrapper);
    if (!event || &event->WrapperClass() != &AEventType)
        invalidOp();
    return event->Value();
}

TQZVScriptHandlerWrapper::TQZVScriptHandlerWrapper(TQZVScriptControlLink* AScriptControl,
                                                   QString AProcName)
    : TQZVDispWrapper(StaticClass()), FScriptControl(AScriptControl),
      FProcName(std::move(AProcName))
{}

const TQZVWrapperClass& TQZVScriptHandlerWrapper::StaticClass()
{
    static const TokenWrapperClass tokenClass;
    return tokenClass;
}

Variant EventHandlerToVar(TQZVScriptControlLink* AScriptControl, const QString& AProcName)
{
    auto token = makeCom<TQZVScriptHandlerWrapper>(AScriptControl, AProcName);
    return Variant::fromDispatch(token.get());
}

class TQZVEventHandlers::Handler final : public TMethodHandler {
public:
    Handler(TQZVScriptControlLink& AControl, QString AProcName,
            const TQZVEventWrapperClass& AType)
        : Control(AControl), ProcName(std::move(AProcName)), UppName(ProcName.toUpper()),
          Type(AType)
    {}
    void InvokeMethod(void** AArgs) override { Type.GetScriptHandler()(Control, ProcName, AArgs); }

    TQZVScriptControlLink& Control;
    QString ProcName;
    QString UppName;
    const TQZVEventWrapperClass& Type;
};

TQZVEventHandlers::TQZVEventHandlers() = default;
TQZVEventHandlers::~TQZVEventHandlers() = default;

TMethod TQZVEventHandlers::Get(TQZVScriptControlLink& AControl, const QString& AProcName,
                               const TQZVEventWrapperClass& AEventType)
{
    const QString key = AProcName.toUpper();
    for (const auto& handler : m_handlers)
        if (&handler->Type == &AEventType && handler->UppName == key && &handler->Control == &AControl)
            return TMethod::FromHandler(handler.get());
    m_handlers.push_back(std::make_unique<Handler>(AControl, AProcName, AEventType));
    return TMethod::FromHandler(m_handlers.back().get());
}

void TQZVEventHandlers::Clear()
{
    m_handlers.clear();
}

// --- Helpers of invoke routines ------------------------------------------------------------

Variant TypeToVar(const TQZVTypeWrapperClass* AWrapperClass)
{
    return AWrapperClass ? AWrapperClass->MetatypeToVar() : NilObjectVar();
}

Variant MakeVarRef(Variant& AValue) noexcept
{
    return Variant::byRef(&AValue);
}

void SetVarRef(const Variant& AArg, const Variant& AValue)
{
    if (AArg.vt() == (VT_BYREF | VT_VARIANT))
        AArg.refTarget()->deref() = AValue;
}

void RaiseWrongArgCount(const QString& AName)
{
    throw EQZVWrapperError(message(BindingMessage::WrongArgCount, AName), DISP_E_BADPARAMCOUNT);
}

// --- Type tests and construction -------------------------------------------------------------

bool VarIsType(const Variant& AValue, const Variant& AType)
{
    const TQZVTypeWrapperClass* type = MetatypeFromVar(AType, true);
    if (!type)
        return false;
    if (type->Kind() == TQZVWrapperKind::Record) {
        TQZVDispWrapper* wrapper = VarToWrapper(AValue, true);
        if (wrapper && !dynamic_cast<TQZVRecordWrapper*>(wrapper))
            invalidOp();
        return wrapper && &wrapper->WrapperClass() == type;
    }
    if (type->Kind() == TQZVWrapperKind::Exception)
        return ExceptionVarIsType(AValue, static_cast<const TQZVExceptionWrapperClass&>(*type));
    QObject* object = ObjectFromVar(AValue, nullptr);
    const QMetaObject* typeClass = ClassFromVar(AType, nullptr);
    return object && typeClass && object->metaObject()->inherits(typeClass);
}

Variant VarNewInstance(const Variant& AType, std::span<const Variant> AArgs)
{
    const TQZVTypeWrapperClass* type = MetatypeFromVar(AType, true);
    if (!type)
        invalidOp();
    const int argc = int(AArgs.size());
    if (type->Kind() == TQZVWrapperKind::Record) {
        if (argc != 0)
            RaiseWrongArgCount(u"New"_s);
        auto record = static_cast<const TQZVRecordWrapperClass*>(type)->CreateRecord();
        return Variant::fromDispatch(record.get());
    }
    // Exception classes are classes of the object model with a wrapper kind of their own:
    // `New Exception("x")` calls their constructor as `Exception.Create("x")` does.
    if (type->Kind() != TQZVWrapperKind::Class && type->Kind() != TQZVWrapperKind::Exception)
        return {};
    const TQZVDispInfo& info = type->GetDispInfo();
    const int index = info.FindName(u"CREATE", false);
    if (index <= 0 || !info.GetItem(index).Has(TQZVInvokeItemAttr::iiaConstructor))
        throw EQZVWrapperError(message(BindingMessage::NoConstructor), E_FAIL);
    const TQZVInvokeItem& item = info.GetItem(index);
    if (argc != item.ParamCount && argc < item.MinParamCount)
        RaiseWrongArgCount(u"New"_s);
    return type->DoInvokeStatic(item, TQZVDispArgs::FromSource(AArgs), true);
}

} // namespace qzv
