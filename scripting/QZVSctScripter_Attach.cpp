// The script control's side of the script debugger: the Debugger, DebugModule and DebugName
// properties, and the language kind check they share with Language.
#include "QZVSctScripter.h"
#include "QZVSctScripterDebug.h"

namespace qzv {

TRunnerDebugBase* TQZVScriptControl::DebuggerAdaptor() const
{
    return FDebugger ? FDebugger->RunnerDebug() : nullptr;
}

void TQZVScriptControl::SetLanguage(TQZVScriptLanguage AValue)
{
    CheckState({ssInactive});
    if (AValue == FLanguage)
        return;
    if (FDebugger)
        FDebugger->CheckScriptKind(this, ScriptLanguageKind(AValue));
    FLanguage = AValue;
    if (FDebugger)
        FDebugger->ScriptLanguageChanged();
}

void TQZVScriptControl::SetDebugger(TQZVScriptDebugger* AValue)
{
    CheckState({ssInactive});
    if (AValue == FDebugger)
        return;
    if (AValue)
        AValue->CheckScriptKind(this, ScriptLanguageKind(FLanguage));
    if (TQZVScriptDebugger* old = FDebugger) {
        // The old debugger takes its module from this control while it still is its debugger.
        old->DetachScript(*this);
        RemoveFreeNotification(old);
        FDebugger = nullptr;
        FDebugModule = nullptr;
    }
    FDebugger = AValue;
    if (AValue) {
        FreeNotification(AValue);
        AValue->AttachScript(*this);
    }
}

void TQZVScriptControl::DetachDebugger()
{
    // Called while this control is being destroyed: no DebugNameChanged for it.
    FDebugModule = nullptr;
    if (TQZVScriptDebugger* old = std::exchange(FDebugger, nullptr)) {
        old->DetachScript(*this);
        RemoveFreeNotification(old);
    }
}

void TQZVScriptControl::SetDebugModule(TQZVDebugModule* AValue)
{
    if (AValue && (!FDebugger || AValue->Debugger() != FDebugger))
        return;
    FDebugModule = AValue;
    if (FDebugger)
        FDebugger->DoDebugNameChanged(*this);
}

QString TQZVScriptControl::DebugName() const
{
    if (ComponentState().testFlag(TComponentStateFlag::csLoading))
        return FLoadingDebugName;
    return FDebugModule ? FDebugModule->Name() : QString();
}

void TQZVScriptControl::SetDebugName(const QString& AValue)
{
    // The debugger may be read after this property; the name is applied in Loaded.
    if (ComponentState().testFlag(TComponentStateFlag::csLoading)) {
        FLoadingDebugName = AValue;
        return;
    }
    if (AValue == DebugName())
        return;
    if (AValue.isEmpty())
        SetDebugModule(nullptr);
    else if (FDebugger)
        SetDebugModule(FDebugger->Modules().FindOrAdd(AValue));
}

void TQZVScriptControl::ApplyLoadingDebugName()
{
    const QString name = std::exchange(FLoadingDebugName, QString());
    if (!name.isEmpty())
        SetDebugName(name);
}

void TQZVScriptControl::Notification(TComponent* AComponent, TOperation AOperation)
{
    TComponent::Notification(AComponent, AOperation);
    // The debugger detaches its scripts while it is destroyed; this is what is left to do
    // when it goes some other way. It is only compared here: its own part is gone.
    if (AOperation == opRemove && AComponent == FDebugger) {
        FDebugger = nullptr;
        FDebugModule = nullptr;
    }
}

} // namespace qzv
