// The debugger source: the debugger's listener, the selected frame and the fan-out to views.
#include "QZVIdeDebugSource.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <algorithm>

namespace qzv {

// Relays the events of one script debugger to a list of view listeners, on the thread the source
// lives on, and keeps the index of the selected stack frame. A debugger callback enters through
// the inner TDbgNotifier, passes OnOwnThread and ends in a Do... method, which tells the listeners
// first and the matching std::function hook last. A break, a resume and a change of debugger all
// lead to Restart, which selects frame 0 again. Listeners are held as plain pointers and must be
// removed before they die; the end of the debugger is learnt through Notification.
IQZVDbgSourceNotifier::~IQZVDbgSourceNotifier() = default;

// Either source may be null: a null AValue only detaches the listener, a null ASlot only attaches
// it. A non-null ASlot must still point to a live source, because it is called to detach.
bool MoveListener(TQZVDebuggerSource*& ASlot, TQZVDebuggerSource* AValue,
                  IQZVDbgSourceNotifier* AListener)
{
    if (ASlot == AValue)
        return false;
    if (ASlot)
        ASlot->RemoveNotifier(AListener);
    ASlot = AValue;
    if (ASlot)
        ASlot->AddNotifier(AListener);
    return true;
}

class TQZVDebuggerSource::TDbgNotifier final : public IQZVScriptDebuggerNotifier {
public:
    explicit TDbgNotifier(TQZVDebuggerSource& ASource) : FSource(ASource) {}
    // The lambda carries a plain pointer to the source; OnOwnThread drops a queued call once the
    // source is gone, so the pointer is not followed after that.
    void Breaked(TQZVScriptDebugger&) override { FSource.OnOwnThread([s = &FSource] { s->Restart(); }); }
    void Resumed(TQZVScriptDebugger&) override { FSource.OnOwnThread([s = &FSource] { s->Restart(); }); }
    void DebugNameChanged(TQZVScriptDebugger&, TQZVScriptControl&) override
    {
        FSource.OnOwnThread([s = &FSource] { s->DoStateChanged(scDebugNameChanged); });
    }
    void LogMessage(TQZVScriptDebugger&, const QString& AMsg, TQZVDebugMsgKind AKind) override
    {
        // The text is captured by value because a queued call runs after the caller's reference
        // may have ended.
        FSource.OnOwnThread([s = &FSource, AMsg, AKind] { s->DoLogMessage(AMsg, AKind); });
    }
    void BreakpointsChanged(TQZVScriptDebugger&) override
    {
        FSource.OnOwnThread([s = &FSource] { s->DoBreakpointsChanged(); });
    }

private:
    TQZVDebuggerSource& FSource;
};

TQZVDebuggerSource::TQZVDebuggerSource(TComponent* AOwner)
    : TComponent(AOwner), FDbgNotifier(std::make_unique<TDbgNotifier>(*this))
{
}

TQZVDebuggerSource::~TQZVDebuggerSource()
{
    // Raised first so that a Do... method reached during the teardown below returns without
    // telling the views.
    FDestroying = true;
    SetServiceProvider(nullptr);
    // The debugger must forget the listener before FDbgNotifier frees it with the other members.
    if (FDebugger)
        FDebugger->RemoveNotifier(FDbgNotifier.get());
    FDebugger = nullptr;
    FNotifiers.clear();
}

bool TQZVDebuggerSource::IsDestroying() const
{
    return FDestroying || (ComponentState() & TComponentStateFlag::csDestroying);
}

void TQZVDebuggerSource::SetDebugger(TQZVScriptDebugger* AValue)
{
    if (FDebugger == AValue)
        return;
    if (FDebugger)
        FDebugger->RemoveNotifier(FDbgNotifier.get());
    FDebugger = AValue;
    if (FDebugger) {
        FDebugger->AddNotifier(FDbgNotifier.get());
        // Has the debugger's destruction reported to Notification, which clears the pointer.
        FDebugger->FreeNotification(this);
    }
    Restart();
}

void TQZVDebuggerSource::SetServiceProvider(TQZVServiceProvider* AValue)
{
    TQZVServiceProvider::Rebind(*this, FServiceProvider, AValue);
}

void TQZVDebuggerSource::Notification(TComponent* AComponent, TOperation AOperation)
{
    TComponent::Notification(AComponent, AOperation);
    if (AOperation != opRemove)
        return;
    if (AComponent == FServiceProvider)
        FServiceProvider = nullptr;
    if (AComponent == FDebugger) {
        // The debugger is going: its listener list dies with it.
        FDebugger = nullptr;
        // Runs after the pointer is cleared, so Clamped yields -1 and no call reaches the dying
        // debugger.
        Restart();
    }
}

bool TQZVDebuggerSource::InBreak() const
{
    return FDebugger && FDebugger->BreakKind() != TQZVBreakKind::bkNone;
}

int TQZVDebuggerSource::StackFrameCount() const
{
    return InBreak() ? FDebugger->StackFrameCount() : 0;
}

int TQZVDebuggerSource::Clamped(int AIndex) const
{
    if (!FDebugger)
        return -1;
    // The upper bound is applied last so that no frames gives -1. With 3 frames, 7 becomes 2 and
    // -4 becomes 0; with none, 0 is held against -1 and becomes -1.
    return std::min(std::max(AIndex, 0), StackFrameCount() - 1);
}

void TQZVDebuggerSource::SetStackFrameIndex(int AValue)
{
    const int index = Clamped(AValue);
    if (index == FStackFrameIndex)
        return;
    FStackFrameIndex = index;
    DoStateChanged(scFrameIndex);
}

TQZVStackFrame* TQZVDebuggerSource::StackFrame() const
{
    // The stored index is checked again because the frame count drops to 0 as soon as the break
    // ends, while a queued Restart may not have run yet.
    if (FStackFrameIndex < 0 || FStackFrameIndex >= StackFrameCount())
        return nullptr;
    return FDebugger->StackFrames(FStackFrameIndex);
}

bool TQZVDebuggerSource::DataTip(const QString& AExpression, TQZVVariables& AResult) const
{
    AResult.Clear();
    TQZVStackFrame* frame = StackFrame();
    if (!frame || AExpression.trimmed().isEmpty())
        return false;
    // The true that follows says only that the expression was evaluated; an error is found in
    // AResult.
    frame->EvalNoCalls(AExpression.trimmed(), AResult);
    return true;
}

void TQZVDebuggerSource::Restart()
{
    // Announced even when the index stays 0, unlike in SetStackFrameIndex, since frame 0 of a new
    // break is another frame.
    FStackFrameIndex = Clamped(0);
    DoStateChanged(scFrameIndex | scDebuggerState);
}

void TQZVDebuggerSource::OnOwnThread(std::function<void()> AProc)
{
    if (QThread::currentThread() == thread()) {
        AProc();
        return;
    }
    // The debugger's thread does not wait, so its state may have moved on when the call runs. The
    // QPointer is tested on the source's own thread, just before the call.
    QMetaObject::invokeMethod(
        this, [self = QPointer<TQZVDebuggerSource>(this), proc = std::move(AProc)] {
            if (self)
                proc();
        },
        Qt::QueuedConnection);
}

void TQZVDebuggerSource::AddNotifier(IQZVDbgSourceNotifier* ANotifier)
{
    // Null and a listener already in the list are ignored, so each listener is told once per
    // event.
    if (ANotifier && std::find(FNotifiers.begin(), FNotifiers.end(), ANotifier) == FNotifiers.end())
        FNotifiers.push_back(ANotifier);
}

void TQZVDebuggerSource::RemoveNotifier(IQZVDbgSourceNotifier* ANotifier)
{
    std::erase(FNotifiers, ANotifier);
}

template <class F> void TQZVDebuggerSource::Notify(F&& ACall)
{
    // A view may detach itself (or another) while being told.
    const std::vector<IQZVDbgSourceNotifier*> notifiers = FNotifiers;
    // The copy keeps the loop valid while the live list is searched before each call. If A removes
    // B while being told, B is skipped; a listener added meanwhile waits for the next event.
    for (IQZVDbgSourceNotifier* notifier : notifiers)
        if (std::find(FNotifiers.begin(), FNotifiers.end(), notifier) != FNotifiers.end())
            ACall(*notifier);
}

void TQZVDebuggerSource::DoStateChanged(TQZVDbgSourceChange AChange)
{
    if (IsDestroying())
        return;
    Notify([&](IQZVDbgSourceNotifier& ANotifier) { ANotifier.StateChanged(AChange); });
    if (OnStateChanged)
        OnStateChanged(*this);
}

void TQZVDebuggerSource::DoLogMessage(const QString& AMsg, TQZVDebugMsgKind AKind)
{
    if (IsDestroying())
        return;
    Notify([&](IQZVDbgSourceNotifier& ANotifier) { ANotifier.LogMessage(AMsg, AKind); });
    if (OnLogMessage)
        OnLogMessage(*this, AMsg, AKind);
}

void TQZVDebuggerSource::DoBreakpointsChanged()
{
    if (IsDestroying())
        return;
    Notify([&](IQZVDbgSourceNotifier& ANotifier) { ANotifier.BreakpointsChanged(); });
    if (OnBreakpointsChanged)
        OnBreakpointsChanged(*this);
}

} // namespace qzv

#include "moc_QZVIdeDebugSource.cpp"
