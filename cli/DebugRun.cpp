// qzv-script's --break and --debug: options, and the debugger that prints what happens.
#include "DebugRun.h"

#include "ErrorMessage.h"

#include <scripting/QZVSctScripter.h>
#include <scripting/QZVSctScripterDebug.h>

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

// Turns breakpoint options into a debugger attached to one script run and prints its stops to
// standard error. TakeDebugOption reads one option per call into TDebugRunOptions; TDebugRun takes
// these, and its Setup creates the debugger, installs the handlers, attaches it to the control and
// then sets the breakpoints. At a stop the OnBreak handler calls PrintBreak if --debug was given,
// then resumes the script. Lines count from 1 in options and messages but from 0 in the debugger,
// so 1 is added or subtracted wherever they cross.
QString breakKindText(TQZVBreakKind AKind)
{
    switch (AKind) {
    case TQZVBreakKind::bkBreakpoint:
        return u"at a breakpoint"_s;
    case TQZVBreakKind::bkStep:
        return u"after a step"_s;
    case TQZVBreakKind::bkCausedBreak:
        return u"on request"_s;
    case TQZVBreakKind::bkNone:
        break;
    }
    return {};
}

} // namespace

int TakeDebugOption(const QStringList& AArgs, qsizetype& AIndex, TDebugRunOptions& AOptions,
                    QString& AError)
{
    const QString& arg = AArgs[AIndex];
    if (arg == u"--debug"_s) {
        AOptions.Debug = true;
        return 1;
    }
    const bool takesValue = arg == u"--break"_s || arg == u"--break-if"_s
                            || arg == u"--break-pass"_s || arg == u"--break-log"_s;
    if (!takesValue && arg != u"--break-nostop"_s)
        return 0;
    if (takesValue && AIndex + 1 >= AArgs.size()) {
        AError = arg == u"--break"_s ? u"--break needs a line number (counted from 1)"_s
                                     : u"%1 needs a value"_s.arg(arg);
        return -1;
    }
    if (arg == u"--break"_s) {
        bool ok = false;
        const int line = AArgs[AIndex + 1].toInt(&ok);
        if (!ok || line < 1) {
            AError = u"--break needs a line number (counted from 1), not '%1'"_s.arg(AArgs[AIndex + 1]);
            return -1;
        }
        AOptions.Breakpoints.push_back({line, {}, 0, {}, true});
        // AIndex ends on the value, not after it: with --break at index 3 it becomes 4, and the
        // caller still has to step on to 5.
        ++AIndex;
        return 1;
    }
    if (AOptions.Breakpoints.empty()) {
        AError = u"%1 goes after a --break"_s.arg(arg);
        return -1;
    }
    TDebugBreakpointOption& last = AOptions.Breakpoints.back();
    if (arg == u"--break-nostop"_s) {
        last.Stop = false;
        return 1;
    }
    const QString& value = AArgs[++AIndex];
    if (arg == u"--break-if"_s) {
        last.Condition = value;
    } else if (arg == u"--break-log"_s) {
        last.LogMessage = value;
    } else {
        bool ok = false;
        last.PassCount = value.toInt(&ok);
        if (!ok || last.PassCount < 1) {
            AError = u"--break-pass needs a count of 1 or more, not '%1'"_s.arg(value);
            return -1;
        }
    }
    return 1;
}

TDebugRun::TDebugRun(TDebugRunOptions AOptions, QString AFile)
    : FOptions(std::move(AOptions)), FFile(std::move(AFile))
{
}

TDebugRun::~TDebugRun() = default;

// An empty function means there is nothing to attach, so test it before calling. The lambda holds
// this, so the object must still exist when the control is set up.
std::function<void(TQZVScriptControl&)> TDebugRun::SetupProc()
{
    if (!FOptions.Wanted())
        return {};
    return [this](TQZVScriptControl& AControl) { Setup(AControl); };
}

void TDebugRun::Setup(TQZVScriptControl& AControl)
{
    if (!FOptions.Wanted())
        return;
    FDebugger = std::make_unique<TQZVScriptDebugger>(nullptr);
    // The script runs on this thread; a stop is handled where it happens.
    FDebugger->SetIsSynchBreaks(true);
    FDebugger->OnLogMessage = [](TQZVScriptDebugger&, TQZVDebugMsgKind, const QString& AMsg) {
        printError(AMsg);
    };
    FDebugger->OnInvalidBreakpoint = [this](TQZVScriptDebugger&, TQZVBreakpoint& ABreakpoint) {
        printError(u"%1:%2: warning: no code on this line, the breakpoint never stops"_s
                       .arg(FFile)
                       .arg(ABreakpoint.Line() + 1));
    };
    FDebugger->OnBreak = [this](TQZVScriptDebugger& ADebugger, TQZVScriptControl&, int ALine) {
        if (FOptions.Debug)
            PrintBreak(ALine);
        // Resuming comes after the printing because PrintBreak reads the frames and variables of
        // the stopped script. Without --debug a stop prints nothing here, but the script must
        // still be told to go on.
        ADebugger.ResumeFromBreak(TQZVBreakResumeKind::rkContinue);
    };
    AControl.SetDebugger(FDebugger.get());
    // For dir/my.unit.pas the name is my.unit: only the last suffix goes.
    AControl.SetDebugName(QFileInfo(FFile).completeBaseName());
    for (const TDebugBreakpointOption& option : FOptions.Breakpoints) {
        TQZVBreakpoint* breakpoint = FDebugger->SetBreakpoint(AControl.DebugModule(), option.Line - 1);
        breakpoint->SetCondition(option.Condition);
        breakpoint->SetPassCount(option.PassCount);
        breakpoint->Action().SetLogMessage(option.LogMessage);
        breakpoint->Action().SetBreak(option.Stop);
    }
}

void TDebugRun::PrintBreak(int ALine)
{
    TQZVScriptDebugger& debugger = *FDebugger;
    printError(u"%1:%2: stopped %3"_s.arg(FFile).arg(ALine + 1).arg(breakKindText(debugger.BreakKind())));
    const int count = debugger.StackFrameCount();
    for (int i = 0; i < count; ++i) {
        const TQZVStackFrame& frame = *debugger.StackFrames(i);
        printError(u"  #%1 %2, line %3"_s.arg(i).arg(frame.LongDescription()).arg(frame.Line() + 1));
    }
    // Frame 0 is read below, so a stop without frames has to end here.
    if (count == 0)
        return;
    TQZVVariables variables;
    debugger.StackFrames(0)->GetVariables(variables);
    TQZVVariable& root = *variables.Root();
    printError(u"  %1:"_s.arg(root.Name()));
    // Only the root's direct items are printed; nothing below them is walked.
    for (int i = 0; i < root.Count(); ++i) {
        const TQZVVariable& item = *root.Items(i);
        printError(u"    %1: %2 = %3"_s.arg(item.Name(), item.Type_(), item.Value()));
    }
}

} // namespace qzv
