// The script control's event handlers (host event properties bound to script procedures) and
// the exception its scripts are handling.
#include "QZVSctScripter.h"

#include <binding/QZVSctExceptWrappers.h>
#include <binding/QZVSctWrappers.h>
#include <engine/QZVSctVM.h>

#include <platform/rtl/TypeInfo.h>

namespace qzv {

TMethod TQZVScriptControl::GetEventHandler(const QString& AProcName,
                                           const TQZVEventWrapperClass& AEventType)
{
    return FEventHandlers.Get(*this, AProcName, AEventType);
}

Variant TQZVScriptControl::ExceptObject()
{
    // Asked from a host routine the script calls, so the handler runs on this thread.
    const std::exception_ptr error = HandledException();
    return error ? ExceptionToVar(error) : NilObjectVar();
}

void TQZVScriptControl::HookEvent(QObject* AInstance, const TPropInfo& APropInfo,
                                  const QString& AProcName)
{
    // A property that is no event has no event type: it is reported like an unregistered one.
    const QString typeName = APropInfo.EventType
        ? APropInfo.EventType->Name
        : QString::fromLatin1(APropInfo.Property.typeName());
    const TQZVEventWrapperClass& eventType = FindEventWrapper(typeName);
    APropInfo.SetMethod(AInstance, GetEventHandler(AProcName, eventType));
}

void TQZVScriptControl::HookEvent(QObject* AInstance, const QString& APropName,
                                  const QString& AProcName)
{
    const TPropInfo* info = GetTypeData(AInstance->metaObject()).FindProperty(APropName);
    if (!info)
        raiseScriptControl(ScripterMessage::PropertyNotFound, APropName);
    HookEvent(AInstance, *info, AProcName);
}

void TQZVScriptControl::ClearEventHandlers()
{
    FEventHandlers.Clear();
}

int TQZVScriptControl::EventHandlerCount() const
{
    return FEventHandlers.Count();
}

} // namespace qzv
