// The debugger source: follows one script debugger, keeps the selected stack frame and tells
// every attached view what changed. The views never listen to the debugger themselves.
#pragma once

#include "Fwd.h"

#include <scripting/QZVSctScripterDebug.h>

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace qzv {

// What a state change announces (a set of these bits).
enum TQZVDbgSourceChangeItem : unsigned {
    scFrameIndex = 0x1,
    scDebuggerState = 0x2,
    scDebugNameChanged = 0x4,
};
using TQZVDbgSourceChange = unsigned;

// A view's listener of a source.
class IQZVDbgSourceNotifier {
public:
    virtual ~IQZVDbgSourceNotifier();
    virtual void StateChanged(TQZVDbgSourceChange AChange) = 0;
    virtual void LogMessage(const QString& AMsg, TQZVDebugMsgKind AKind) = 0;
    virtual void BreakpointsChanged() = 0;
};

// A view's SetSource: moves AListener from the source in ASlot to AValue; false when AValue is
// already there.
bool MoveListener(TQZVDebuggerSource*& ASlot, TQZVDebuggerSource* AValue,
                  IQZVDbgSourceNotifier* AListener);

class TQZVDebuggerSource : public TComponent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TQZVDebuggerSource(qzv::TComponent* AOwner = nullptr);
    ~TQZVDebuggerSource() override;

    QString About() const { return FAbout; }
    void SetAbout(const QString& AValue) { FAbout = AValue; }
    TQZVScriptDebugger* Debugger() const { return FDebugger; }
    // Selects frame 0 and announces {scFrameIndex, scDebuggerState}.
    void SetDebugger(TQZVScriptDebugger* AValue);
    TQZVServiceProvider* ServiceProvider() const { return FServiceProvider; }
    // The source becomes a member of the provider.
    void SetServiceProvider(TQZVServiceProvider* AValue);

    // Whether the debugger is stopped (frames, variables and evaluation are available).
    bool InBreak() const;
    // -1 without a debugger or without frames.
    int StackFrameIndex() const { return FStackFrameIndex; }
    // Clamped to the frames; announces scFrameIndex when the index changes.
    void SetStackFrameIndex(int AValue);
    // The selected frame; null without a debugger, outside a break or with no frames.
    TQZVStackFrame* StackFrame() const;
    int StackFrameCount() const;

    // A data tip: the value of AExpression (a name under the mouse, a selected expression) in
    // the selected frame, into AResult (children listed when asked). Nothing on the script
    // changes: an expression that would run a script routine gives an error root instead.
    // False outside a break or with an empty expression (AResult then stays empty).
    bool DataTip(const QString& AExpression, TQZVVariables& AResult) const;

    void AddNotifier(IQZVDbgSourceNotifier* ANotifier);
    void RemoveNotifier(IQZVDbgSourceNotifier* ANotifier);

    std::function<void(TQZVDebuggerSource& Sender)> OnStateChanged;
    std::function<void(TQZVDebuggerSource& Sender, const QString& AMsg, TQZVDebugMsgKind AKind)>
        OnLogMessage;
    std::function<void(TQZVDebuggerSource& Sender)> OnBreakpointsChanged;

    void Notification(TComponent* AComponent, TOperation AOperation) override;

protected:
    virtual void DoStateChanged(TQZVDbgSourceChange AChange);
    virtual void DoLogMessage(const QString& AMsg, TQZVDebugMsgKind AKind);
    virtual void DoBreakpointsChanged();

private:
    class TDbgNotifier;
    friend class TDbgNotifier;
    int Clamped(int AIndex) const;
    // Frame 0, clamped, and {scFrameIndex, scDebuggerState} to everybody.
    void Restart();
    bool IsDestroying() const;
    // Runs AProc on the source's thread: a debugger in asynchronous mode tells its listeners
    // on the break-delivery thread.
    void OnOwnThread(std::function<void()> AProc);
    template <class F> void Notify(F&& ACall);

    QString FAbout;
    TQZVServiceProvider* FServiceProvider = nullptr;
    TQZVScriptDebugger* FDebugger = nullptr;
    int FStackFrameIndex = -1;
    std::unique_ptr<TDbgNotifier> FDbgNotifier;
    std::vector<IQZVDbgSourceNotifier*> FNotifiers;
    bool FDestroying = false;
};

} // namespace qzv
