// The debugger views at a break of a Pascal script: a step with all five views and 20 watches
// attached, a change of the selected frame (what the views redo at each step), and expanding a
// 100,000-element array to its first screen.
#include <scripting/QZVSctScripter.h>
#include <scripting/QZVSctScripterDebug.h>
#include <scripting/view/QZVIdeDebugCtrls.h>
#include <scripting/view/QZVIdeDebugSource.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace qzv {
namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "qzv_scripting_view_bench";
    static char* argv[] = {name, nullptr};
    if (!qApp) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

const QStringList kScript = {
    u"var Total, Big, i;"_s,               // 0
    u"procedure Inner(N);"_s,              // 1
    u"var K, Pair;"_s,                     // 2
    u"begin"_s,                            // 3
    u"  K := N * 2;"_s,                    // 4
    u"  Pair := array[0..1];"_s,           // 5
    u"  Pair[0] := K; Pair[1] := 'two';"_s,// 6
    u"  Total := Total + K;"_s,            // 7
    u"end;"_s,                             // 8
    u"begin"_s,                            // 9
    u"  Total := 0;"_s,                    // 10
    u"  Big := array[0..99999];"_s,        // 11
    u"  for i := 1 to 1000000 do"_s,       // 12
    u"    Inner(i);"_s,                    // 13
    u"end;"_s,                             // 14
};

// A script under a synchronous debugger with the five views attached and 20 watches.
struct Studio {
    struct App {
        App() { ensureApplication(); }
    } Application; // before any widget
    TQZVScriptDebugger Debugger;
    TQZVScriptControl Script;
    TQZVDebuggerSource Source;
    QWidget Window;
    TQZVCallStackView* Stack;
    TQZVCallStackComboBox* Combo;
    TQZVVariablesView* Vars;
    TQZVWatchView* Watches;
    TQZVBreakpointsView* Breakpoints;
    TQZVEventLogView* Log;
    std::function<void()> AtBreak;

    explicit Studio(bool AViews)
    {
        Debugger.SetIsSynchBreaks(true);
        Script.SetLanguage(TQZVScriptLanguage::slPascal);
        Script.SetDebugger(&Debugger);
        Script.SetDebugName(u"Unit1"_s);
        Script.Source()->SetText(kScript.join(u'\n'));
        Source.SetDebugger(&Debugger);
        if (AViews) {
            Stack = new TQZVCallStackView(&Source, &Window);
            Combo = new TQZVCallStackComboBox(&Source, &Window);
            Vars = new TQZVVariablesView(&Source, &Window);
            Watches = new TQZVWatchView(&Source, &Window);
            Breakpoints = new TQZVBreakpointsView(&Source, &Window);
            Log = new TQZVEventLogView(&Source, &Window);
            const QString expressions[] = {u"K"_s, u"N"_s, u"Total"_s, u"K * 2"_s, u"Pair"_s};
            for (int i = 0; i < 20; ++i)
                Watches->Add(expressions[i % 5] + u" + %1"_s.arg(i));
        }
        Debugger.OnBreak = [this](TQZVScriptDebugger&, TQZVScriptControl&, int) {
            if (AtBreak)
                AtBreak();
        };
    }
    ~Studio() { Script.Close(false, true); }
};

// Steps over lines of Inner with the views attached (or not): time per step, including the
// machine's own step and the views' refresh (both the break and the resume).
void stepOver(benchmark::State& AState, bool AViews)
{
    Studio studio(AViews);
    studio.Debugger.SetBreakpoint(studio.Script.DebugModule(), 4);
    int steps = 0;
    bool stop = false;
    auto started = std::chrono::steady_clock::now();
    studio.AtBreak = [&] {
        if (stop) {
            studio.Debugger.ClearBreakpoints();
            studio.Debugger.ResumeFromBreak(TQZVBreakResumeKind::rkAbort);
            return;
        }
        if (steps > 0) {
            AState.SetIterationTime(std::chrono::duration<double>(
                                        std::chrono::steady_clock::now() - started)
                                        .count());
            stop = !AState.KeepRunning();
        }
        ++steps;
        started = std::chrono::steady_clock::now();
        studio.Debugger.ResumeFromBreak(TQZVBreakResumeKind::rkStepOver);
    };
    if (!AState.KeepRunning())
        return;
    try {
        studio.Script.Open(false);
    } catch (const Exception&) {
        // The abort that ended the run.
    }
}

void BM_StepOverWithFiveViewsAnd20Watches(benchmark::State& AState)
{
    stepOver(AState, true);
}
BENCHMARK(BM_StepOverWithFiveViewsAnd20Watches)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StepOverWithoutViews(benchmark::State& AState)
{
    stepOver(AState, false);
}
BENCHMARK(BM_StepOverWithoutViews)->UseManualTime()->Unit(benchmark::kMillisecond);

// What the views redo at a step, inside one break: another frame is selected.
void BM_ViewsFollowAFrameChange(benchmark::State& AState)
{
    Studio studio(true);
    studio.Debugger.SetBreakpoint(studio.Script.DebugModule(), 7);
    int frame = 0;
    studio.AtBreak = [&] {
        for (auto _ : AState) {
            frame = 1 - frame;
            studio.Source.SetStackFrameIndex(frame);
        }
        studio.Debugger.ClearBreakpoints();
        studio.Debugger.ResumeFromBreak(TQZVBreakResumeKind::rkAbort);
    };
    try {
        studio.Script.Open(false);
    } catch (const Exception&) {
    }
}
BENCHMARK(BM_ViewsFollowAFrameChange)->Unit(benchmark::kMillisecond);

// A 100,000-element array in an expression view, from its evaluation to the first screen of
// elements painted.
void BM_ExpandAnArrayOf100000Elements(benchmark::State& AState)
{
    Studio studio(true);
    studio.Vars->SetKind(TQZVVariablesView::dkExpression);
    studio.Debugger.SetBreakpoint(studio.Script.DebugModule(), 13);
    studio.AtBreak = [&] {
        studio.Vars->resize(400, 600);
        studio.Vars->show();
        // Expanded once by hand; each rebuild after that expands it again (the view keeps
        // expanded rows across refreshes), which lists the first page.
        studio.Vars->SetExpression(u"Big"_s);
        studio.Vars->expand(studio.Vars->Model().index(0, 0));
        for (auto _ : AState) {
            AState.PauseTiming();
            studio.Vars->SetExpression({});
            AState.ResumeTiming();
            studio.Vars->SetExpression(u"Big"_s); // evaluate, rebuild, expand, first page
            studio.Vars->viewport()->repaint();
        }
        if (studio.Vars->Model().rowCount(studio.Vars->Model().index(0, 0)) == 0)
            AState.SkipWithError("nothing was listed");
        studio.Debugger.ClearBreakpoints();
        studio.Debugger.ResumeFromBreak(TQZVBreakResumeKind::rkAbort);
    };
    try {
        studio.Script.Open(false);
    } catch (const Exception&) {
    }
}
BENCHMARK(BM_ExpandAnArrayOf100000Elements)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qzv
