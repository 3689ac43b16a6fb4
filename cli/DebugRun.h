// qzv-script's --break and --debug: a script debugger on the run's control that reports to
// standard error.
//
//   --break LINE        a breakpoint on LINE (counted from 1, like error messages); repeatable
//   --break-if EXPR     the last breakpoint stops only where EXPR is True
//   --break-pass N      the last breakpoint stops on every Nth pass
//   --break-log TEXT    the last breakpoint logs TEXT when reached
//   --break-nostop      the last breakpoint does not stop (it only logs)
//   --debug             at every stop print the call stack and the innermost frame's variables
//
// The debugger's log (breakpoints reached, their messages, conditions it could not evaluate)
// goes to standard error as it comes; the script always goes on after a stop.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace qzv {

class TQZVScriptControl;
class TQZVScriptDebugger;

struct TDebugBreakpointOption {
    int Line = 0; // 1-based
    QString Condition;
    int PassCount = 0;
    QString LogMessage;
    bool Stop = true;
};

struct TDebugRunOptions {
    std::vector<TDebugBreakpointOption> Breakpoints;
    bool Debug = false;
    bool Wanted() const { return Debug || !Breakpoints.empty(); }
};

// Takes the option at AArgs[AIndex] when it is one of the above (moving AIndex past its value):
// 1 taken, 0 not one of them, -1 wrong (AError says why).
int TakeDebugOption(const QStringList& AArgs, qsizetype& AIndex, TDebugRunOptions& AOptions,
                    QString& AError);

// The debugger of one run. Setup attaches it to the run's control; it must outlive the control's
// run (the control detaches when it is destroyed).
class TDebugRun {
public:
    TDebugRun(TDebugRunOptions AOptions, QString AFile);
    ~TDebugRun();
    TDebugRun(const TDebugRun&) = delete;
    TDebugRun& operator=(const TDebugRun&) = delete;

    // Nothing to do without --break or --debug.
    void Setup(TQZVScriptControl& AControl);
    std::function<void(TQZVScriptControl&)> SetupProc();

private:
    void PrintBreak(int ALine);

    TDebugRunOptions FOptions;
    QString FFile;
    std::unique_ptr<TQZVScriptDebugger> FDebugger;
};

} // namespace qzv
