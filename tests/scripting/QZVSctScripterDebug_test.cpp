// The script debugger driving Pascal scripts through script controls: breakpoints with
// conditions, pass counts and actions, stepping, evaluation in frames, invalid breakpoints,
// breakpoint bookkeeping, and stopping a running script from another thread.
#include <scripting/QZVSctScripter.h>
#include <scripting/QZVSctScripterDebug.h>
#include <platform/rtl/ServiceProvider.h>

#include <dialects/pascal/QZVSctPasIntrinsics.h>

#include "../binding/BindingTestClasses.h"

#include <platform/ole/VarConv.h>
#include <platform/rtl/StringList.h>

#include <tests/support/TestSupport.h>

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace qzv::test {
namespace {

using Resume = TQZVBreakResumeKind;

// A Pascal script on ADebugger under the module AName.
void attach(TQZVScriptControl& AScript, TQZVScriptDebugger& ADebugger, const QString& AName,
            const QStringList& ALines = {})
{
    // A new control starts as VBScript, so Pascal is chosen before the debugger is attached: the
    // debugger holds one language kind at a time, and for Active Scripting it has no adaptor.
    AScript.SetLanguage(TQZVScriptLanguage::slPascal);
    AScript.SetDebugger(&ADebugger);
    // The name comes after the debugger, because it is looked up among the debugger's modules;
    // without a debugger it would change nothing and DebugModule would stay null.
    AScript.SetDebugName(AName);
    AScript.Source()->SetText(ALines.join(u'\n'));
}

// The message of what AAction throws, or "no error".
// One script control on a synchronous debugger. Each break is recorded as "kind@line", the
// AtBreak hook looks around, and the break resumes with the next of Resumes (then continue).
struct ScriptDebugging : ::testing::Test {
    // Declared before Script, so it is destroyed after it: members go in reverse order, and the
    // script holds a pointer to this debugger until then.
    TQZVScriptDebugger Debugger;
    TQZVScriptControl Script;
    QStringList Log;       // "kind:text" of every logged message
    QStringList Breaks;    // "kind@line"
    QStringList Invalid;   // lines of breakpoints reported invalid
    std::vector<Resume> Resumes;
    // Runs while the break still lasts, so stack frames can be read and expressions evaluated from
    // it. It stays set from one run to the next until a test replaces it.
    std::function<void(TQZVScriptControl&, int)> AtBreak;

    ScriptDebugging()
    {
        // A synchronous break lasts while OnBreak runs, so the handler below does the whole job of
        // a user: it looks around and resumes before it returns.
        Debugger.SetIsSynchBreaks(true);
        attach(Script, Debugger, u"Unit1"_s);
        Debugger.OnLogMessage = [this](TQZVScriptDebugger&, TQZVDebugMsgKind AKind,
                                       const QString& AMsg) {
            // The number in front is the plain enum value: the tests expect 0 for trouble with a
            // condition, 1 for a breakpoint reached, 2 and 3 for an action's message and
            // expression, 4 and 5 for the call stack. The message goes in last, so a percent sign
            // inside it is not taken for a placeholder.
            Log << u"%1:%2"_s.arg(int(AKind)).arg(AMsg);
        };
        Debugger.OnInvalidBreakpoint = [this](TQZVScriptDebugger&, TQZVBreakpoint& ABreakpoint) {
            Invalid << QString::number(ABreakpoint.Line());
        };
        Debugger.OnBreak = [this](TQZVScriptDebugger& ADebugger, TQZVScriptControl& AScript,
                                  int ALine) {
            Breaks << u"%1@%2"_s.arg(int(ADebugger.BreakKind())).arg(ALine);
            if (AtBreak)
                AtBreak(AScript, ALine);
            Resume kind = Resume::rkContinue;
            if (!Resumes.empty()) {
                // The resume kinds are used up from the front, one per break. A test that runs
                // several times has to fill the list again before each run.
                kind = Resumes.front();
                Resumes.erase(Resumes.begin());
            }
            // Resuming comes last, after AtBreak, because the frames of the break are gone once
            // the script goes on.
            ADebugger.ResumeFromBreak(kind);
        };
    }
    // The body runs before any member is destroyed, so the script is closed while the debugger,
    // its handlers and the lists they write to still exist.
    ~ScriptDebugging() override { Script.Close(false, true); }

    void Load(const QStringList& ALines) { Script.Source()->SetText(ALines.join(u'\n')); }
    TQZVDebugModule* Module() { return Script.DebugModule(); }
    // ALine counts from 0, as the line numbers beside the scripts below do. If the line already
    // has a breakpoint, that one is returned instead of a second.
    TQZVBreakpoint* Break(int ALine) { return Debugger.SetBreakpoint(Module(), ALine); }
    // Reading a variable needs an active control, so tests call this after Open and before Close.
    QString Var(const QString& AName) { return varToStr(Script.ReadVar(AName)); }
};

const QStringList kLoop = {
    u"var Total, i;"_s,          // 0
    u"begin"_s,                  // 1
    u"  Total := 0;"_s,          // 2
    u"  for i := 1 to 9 do"_s,   // 3
    u"    Total := Total + i;"_s, // 4
    u"  i := 0;"_s,              // 5
    u"end;"_s,                   // 6
};

TEST_F(ScriptDebugging, ConditionsAndPassCountsDecideWhereItStops)
{
    const QString at = u"1:Breakpoint at Unit1, line: 5"_s;
    QStringList notBoolean;
    // The condition is the loop variable itself, so each of the nine passes logs its own value,
    // from 1 to 9, and none stops.
    for (int i = 1; i <= 9; ++i)
        notBoolean << u"0:Breakpoint at Unit1, line: 5: condition i is not Boolean (Integer %1): "
                      "the breakpoint does not stop"_s.arg(i);
    // The pass counter starts again after it is full. With a count of 3 the nine passes stop at i
    // = 3, 6 and 9. With i > 6 and a count of 2, i = 7 is pass 1, i = 8 is pass 2 and stops, and i
    // = 9 is pass 1 again and runs on.
    const struct {
        const char* name;
        QString condition;
        int passCount;
        QString stops; // the value of i at each stop
        QStringList log;
    } cases[] = {
        {"every pass", u""_s, 0, u"1 2 3 4 5 6 7 8 9"_s, QStringList(9, at)},
        {"every third pass",
         u""_s,
         3,
         u"3 6 9"_s,
         {at + u". Pass 1 of 3"_s, at + u". Pass 2 of 3"_s, at + u". Pass 3 of 3"_s,
          at + u". Pass 1 of 3"_s, at + u". Pass 2 of 3"_s, at + u". Pass 3 of 3"_s,
          at + u". Pass 1 of 3"_s, at + u". Pass 2 of 3"_s, at + u". Pass 3 of 3"_s}},
        {"a false condition logs nothing", u"i mod 4 = 0"_s, 0, u"4 8"_s, {at, at}},
        {"passes count only where the condition holds",
         u"i > 6"_s,
         2,
         u"8"_s,
         {at + u". Pass 1 of 2"_s, at + u". Pass 2 of 2"_s, at + u". Pass 1 of 2"_s}},
        // Only True stops; a value that is no Boolean at all is a mistake worth saying.
        {"a condition that is not Boolean never stops and says so", u"i"_s, 0, u""_s, notBoolean},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Log.clear();
        QStringList stops;
        // The hook holds a reference to a list that lives for one round, so it is set anew in
        // every round before the script opens.
        AtBreak = [&](TQZVScriptControl&, int) { stops << Debugger.StackFrames(0)->Eval(u"i"_s); };
        // The source can change only while the control is inactive, which the Close at the end of
        // the previous round has ensured.
        Load(kLoop);
        TQZVBreakpoint* bp = Break(4);
        bp->SetCondition(c.condition);
        bp->SetPassCount(c.passCount);
        Script.Open(false);
        EXPECT_EQ(stops.join(u' '), c.stops);
        EXPECT_EQ(Log, c.log);
        // The same total in every case shows that stopping, logging or evaluating the condition
        // did not disturb the script's own variables.
        EXPECT_EQ(Var(u"Total"_s), u"45"_s);
        Script.Close(false, false);
        // Without this, Break(4) in the next round would hand back this same breakpoint instead of
        // a new one.
        bp->Delete();
    }
}

TEST_F(ScriptDebugging, ActionsLogAndSwitchGroupsWithoutStopping)
{
    Load(kLoop);
    TQZVBreakpoint* logger = Break(4);
    // The action is carried out on the pass that fills the count, here at i = 4 and i = 8. The
    // expression is read before the addition on that line, hence 6 (1 to 3) and 28 (1 to 7) in the
    // log. The ninth pass starts a new count.
    logger->SetPassCount(4);
    logger->Action().SetBreak(false);
    logger->Action().SetLogMessage(u"quarter"_s);
    logger->Action().SetEvalExpression(u"Total"_s);
    // The group names differ in case from those given to the breakpoints below, "late" against
    // "Late" and "Early" against "EARLY", so this also checks that groups are matched without
    // regard to case.
    logger->Action().SetEnableGroup(u"late"_s);
    logger->Action().SetDisableGroup(u"Early"_s);
    TQZVBreakpoint* early = Break(2);
    early->SetGroup(u"EARLY"_s);
    TQZVBreakpoint* late = Break(5);
    late->SetGroup(u"Late"_s);
    late->SetEnabled(false);
    Script.Open(false);
    // The first stop comes before the disabling; the closing line is only enabled by it.
    EXPECT_EQ(Breaks, (QStringList{u"1@2"_s, u"1@5"_s}));
    const QString at = u"1:Breakpoint at Unit1, line: "_s;
    // Lines in the log count from 1.
    EXPECT_EQ(Log, (QStringList{at + u"3"_s, at + u"5. Pass 1 of 4"_s, at + u"5. Pass 2 of 4"_s,
                                at + u"5. Pass 3 of 4"_s, at + u"5. Pass 4 of 4"_s,
                                u"2:Breakpoint message: quarter"_s,
                                u"3:Breakpoint expression Total: 6"_s, at + u"5. Pass 1 of 4"_s,
                                at + u"5. Pass 2 of 4"_s, at + u"5. Pass 3 of 4"_s,
                                at + u"5. Pass 4 of 4"_s, u"2:Breakpoint message: quarter"_s,
                                u"3:Breakpoint expression Total: 28"_s, at + u"5. Pass 1 of 4"_s,
                                at + u"6"_s}));
    // The switching done by an action lasts: it changes the breakpoint's own Enabled and is not
    // undone when the run ends.
    EXPECT_FALSE(early->Enabled());
    EXPECT_TRUE(late->Enabled());
    // An empty group name changes nothing.
    Debugger.DisableGroup(u""_s);
    EXPECT_TRUE(late->Enabled());
}

const QStringList kCalls = {
    u"var g;"_s,            // 0
    u"procedure Inner(p);"_s, // 1
    u"var x;"_s,            // 2
    u"begin"_s,             // 3
    u"  x := p * 2;"_s,     // 4
    u"  g := x + 1;"_s,     // 5
    u"end;"_s,              // 6
    u"begin"_s,             // 7
    u"  g := 10;"_s,        // 8
    u"  Inner(g);"_s,       // 9
    u"  g := g + 100;"_s,   // 10
    u"end;"_s,              // 11
};

TEST_F(ScriptDebugging, SteppingMovesToTheExpectedLines)
{
    const struct {
        const char* name;
        std::vector<Resume> resumes;
        QString expected;
    } cases[] = {
        {"over", {Resume::rkStepOver}, u"1@9 2@10"_s},
        {"into, then over to the caller",
         {Resume::rkStepInto, Resume::rkStepOver, Resume::rkStepOver, Resume::rkStepOver},
         u"1@9 2@4 2@5 2@6 2@10"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Breaks.clear();
        Resumes = c.resumes;
        Load(kCalls);
        Break(9);
        Script.Open(false);
        EXPECT_EQ(Breaks.join(u' '), c.expected);
        // 10 * 2 + 1 + 100 = 121 whichever way the script was stepped, so the call was run exactly
        // once.
        EXPECT_EQ(Var(u"g"_s), u"121"_s);
        Script.Close(false, false);
        Debugger.ClearBreakpoints();
    }
}

TEST_F(ScriptDebugging, EvaluationSeesTheSelectedFrame)
{
    Load(kCalls);
    Break(5);
    QStringList seen;
    AtBreak = [&](TQZVScriptControl& AScript, int) {
        // A failed ASSERT inside the hook leaves just the hook, not the test. The check on the
        // size of seen after the run notices that the rest was skipped.
        ASSERT_EQ(Debugger.StackFrameCount(), 2);
        // Frames count from the innermost: 0 is the procedure where the script stopped, 1 its
        // caller, whose line is that of the call.
        TQZVStackFrame& inner = *Debugger.StackFrames(0);
        TQZVStackFrame& outer = *Debugger.StackFrames(1);
        EXPECT_EQ(inner.ScriptControl(), &AScript);
        EXPECT_EQ(inner.Module(), Module());
        seen << u"%1:%2 %3:%4"_s.arg(inner.LongDescription()).arg(inner.Line())
                    .arg(outer.ShortDescription()).arg(outer.Line());
        // The same names are looked up in two frames. Inner sees x and p, 20 + 10 = 30; the main
        // code sees g but no x. This form of Eval gives the error text back as its result and does
        // not throw.
        seen << inner.Eval(u"x + p"_s) << outer.Eval(u"g"_s) << outer.Eval(u"x"_s);
        TQZVVariables variables;
        inner.GetVariables(variables);
        TQZVVariable& root = *variables.Root();
        QString text = root.Name() + u':';
        for (int i = 0; i < root.Count(); ++i)
            text += u" %1=%2 (%3)"_s.arg(root.Items(i)->Name(), root.Items(i)->Value(),
                                         root.Items(i)->Type_());
        seen << text;
        TQZVVariables result;
        // This form of Eval puts its result in as the root, named after the expression, so the
        // collection has to be empty. The second call below uses the same collection again and is
        // refused.
        inner.Eval(u"x * 10"_s, result);
        seen << result.Root()->Name() + u'=' + result.Root()->Value();
        EXPECT_EQ(errorOf([&] { inner.Eval(u"p"_s, result); }), u"Variables already has root."_s);
    };
    Script.Open(false);
    // One stop adds six entries: one for the frames, three evaluations, the list of locals and the
    // single result. It is an ASSERT because the entries are indexed next.
    ASSERT_EQ(seen.size(), 6);
    EXPECT_EQ(seen[0], u"Inner:5 Global code:9"_s);
    EXPECT_EQ(seen[1], u"30"_s);
    EXPECT_EQ(seen[2], u"10"_s);
    EXPECT_EQ(seen[3].left(9), u"Undeclare"_s); // the caller has no x
    EXPECT_EQ(seen[4], u"Locals: p=10 (Integer) x=20 (Integer)"_s);
    EXPECT_EQ(seen[5], u"x * 10=200"_s);
}

TEST_F(ScriptDebugging, BreakpointsOnLinesWithoutCodeAreInvalid)
{
    Load(kCalls);
    TQZVBreakpoint* header = Break(1);
    TQZVBreakpoint* code = Break(8);
    // Before the script is compiled there is nothing to check a line against, so both the good and
    // the bad breakpoint are merely nonactive.
    EXPECT_EQ(header->State(), bsNonactive);
    EXPECT_EQ(code->State(), bsNonactive);
    // Prepare compiles without running, and that is enough to decide which breakpoints sit on
    // code. The one on the procedure header is reported through OnInvalidBreakpoint.
    Script.Prepare();
    EXPECT_EQ(header->State(), bsInvalid);
    EXPECT_EQ(code->State(), bsValid);
    EXPECT_EQ(Invalid, QStringList{u"1"_s});
    // The script is compiled by now, so a new breakpoint is judged at once and does not wait for
    // the next Prepare.
    TQZVBreakpoint* blank = Break(7);
    EXPECT_EQ(blank->State(), bsInvalid);
    EXPECT_EQ(Invalid, (QStringList{u"1"_s, u"7"_s}));
    // Moving onto code makes it valid; the run stops there.
    blank->SetLine(10);
    EXPECT_EQ(blank->State(), bsValid);
    header->Delete();
    code->SetEnabled(false);
    Script.Open(false);
    EXPECT_EQ(Breaks, QStringList{u"1@10"_s});
    Script.Close(false, false);
    // Closing drops the compiled code, and with it the grounds for calling a line valid, so the
    // state goes back to nonactive.
    EXPECT_EQ(blank->State(), bsNonactive);
}

TEST_F(ScriptDebugging, ConditionsThatFailAreReportedAndNeverStopTheRun)
{
    // The first row leaves the message empty, which any log text contains, so for the compile
    // error only the prefix is checked and not the wording.
    const struct {
        const char* name;
        QString condition;
        QString message;
    } cases[] = {
        {"does not compile", u"i +* 2"_s, u""_s},
        {"raises", u"StrToInt('x') = 1"_s, u"'x' is not a valid integer value"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Log.clear();
        Breaks.clear();
        Load(kLoop);
        TQZVBreakpoint* bp = Break(4);
        bp->SetCondition(c.condition);
        // A condition that fails counts as met, so all nine passes are counted: the fifth stops,
        // and passes six to nine make a new count of 1 to 4.
        bp->SetPassCount(5);
        Script.Open(false);
        EXPECT_EQ(Var(u"Total"_s), u"45"_s);
        // As if there were no condition: the fifth pass stops.
        EXPECT_EQ(Breaks, QStringList{u"1@4"_s});
        // Nine passes log two messages each, the failed condition and then the pass, which makes
        // 18. The size is asserted first because the entries are indexed below.
        ASSERT_EQ(Log.size(), 18);
        const QString prefix = u"0:Breakpoint at Unit1, line: 5: condition %1 cannot be evaluated: "_s
                                   .arg(c.condition);
        EXPECT_TRUE(Log[0].startsWith(prefix)) << Log[0].toStdString();
        EXPECT_TRUE(Log[0].contains(c.message)) << Log[0].toStdString();
        EXPECT_EQ(Log[1], u"1:Breakpoint at Unit1, line: 5. Pass 1 of 5"_s);
        Script.Close(false, false);
        bp->Delete();
    }
}

TEST_F(ScriptDebugging, StackLoggingAndBookkeeping)
{
    EXPECT_EQ(Debugger.StackFrameCount(), 0);
    // Outside a break there are no frames to hand out and nothing to resume, and both calls throw
    // instead of doing nothing.
    EXPECT_THROW(Debugger.StackFrames(0), EQZVScriptControl);
    EXPECT_THROW(Debugger.ResumeFromBreak(Resume::rkContinue), EQZVScriptControl);
    Load(kCalls);
    TQZVBreakpoint* bp = Break(4);
    bp->Action().SetBreak(false);
    bp->Action().SetLogStackFrames(1);
    TQZVBreakpoint* all = Break(5);
    all->Action().SetBreak(false);
    all->Action().SetLogStackFrames(kLogAllStackFrames);
    Script.Open(false);
    EXPECT_EQ(Breaks, QStringList{});
    EXPECT_EQ(Log, (QStringList{u"1:Breakpoint at Unit1, line: 5"_s,
                                u"4:Breakpoint Call Stack: log 1 stack frame(s)"_s,
                                u"5:    Unit1: Inner"_s, u"1:Breakpoint at Unit1, line: 6"_s,
                                u"4:Breakpoint Call Stack: log all stack frames"_s,
                                u"5:    Unit1: Inner"_s, u"5:    Unit1: Global code"_s}));
    // Two breakpoints cannot share a line; a failed move leaves both where they were.
    TQZVBreakpoint* moved[] = {bp, all};
    const int lines[] = {8, 8};
    EXPECT_THROW(Debugger.MoveBreakpoints(moved, lines), EQZVScriptControl);
    EXPECT_EQ(bp->Line(), 4);
    EXPECT_EQ(all->Line(), 5);
    // Looking up by line still works after the refused move, so the debugger's own records were
    // left alone as well as the breakpoints.
    EXPECT_EQ(Debugger.FindBreakpoint(Module(), 5), all);
    // Setting a breakpoint on an occupied line returns the one already there. Callers can
    // therefore set without asking first, but must not expect fresh settings.
    EXPECT_EQ(Debugger.SetBreakpoint(Module(), 5), all);
    EXPECT_EQ(all->Index(), 1);
    // Freeing the module frees its breakpoints and takes it from the script.
    delete Module();
    // The pointers bp and all are dead from here on, since their breakpoints went with the module.
    EXPECT_EQ(Debugger.BreakpointCount(), 0);
    EXPECT_EQ(Script.DebugModule(), nullptr);
}

TEST_F(ScriptDebugging, HostObjectsListTheirPropertiesAsChildren)
{
    RegisterTestUnit();
    TTestThing thing;
    thing.SetName(u"Thing1"_s);
    thing.SetCount(7);
    thing.SetCaption(u"it's"_s);
    TComponent buddy(nullptr);
    thing.SetBuddy(&buddy);
    Script.AddObject(u"Thing"_s, &thing, false);
    Load({u"var t;"_s, u"begin"_s, u"  t := Thing;"_s, u"  t.Count := 8;"_s, u"end;"_s});
    Break(3);
    QString tree;
    // A count cannot be -1, so this value would show that the hook did not run.
    int buddyChildren = -1;
    AtBreak = [&](TQZVScriptControl&, int) {
        TQZVVariables variables;
        Debugger.StackFrames(0)->GetVariables(variables);
        TQZVVariable& t = *variables.Root()->Items(0);
        tree = u"%1 %2 %3:"_s.arg(t.Name(), t.Type_(), t.Value());
        for (int i = 0; i < t.Count(); ++i)
            tree += u" %1 %2 %3;"_s.arg(t.Items(i)->Name(), t.Items(i)->Type_(), t.Items(i)->Value());
        // Index 7, counted from 0, is Buddy in the expected list below. Going from the child to
        // its id and back to an index has to lead to the same child.
        TQZVVariable& buddyVar = *t.Items(t.IndexOfId(t.Items(7)->Id()));
        EXPECT_TRUE(buddyVar.Expandable());
        buddyChildren = buddyVar.Count(); // Name, Tag, Owner
    };
    Script.Open(false);
    // Member-table order, declared types, indexed properties unread, hidden members left out.
    EXPECT_EQ(tree, u"t Object {...}: Name string 'Thing1'; Tag Integer 0; Owner Object nil; "
                    "Count Integer 7; Caption string 'it''s'; Active Boolean False; Ratio Double 0; "
                    "Buddy Object {...}; OnChange Object nil; OnCompute Object nil; "
                    "Items[] Collection {...};"_s);
    // The buddy is a plain TComponent, so it has far fewer members than the TTestThing around it:
    // its children are filled from the object's own class.
    EXPECT_EQ(buddyChildren, 3);
}

TEST_F(ScriptDebugging, SteppingIntoAnotherScriptShowsBothInTheCallStack)
{
    TQZVScriptControl lib;
    attach(lib, Debugger, u"Lib"_s,
           {u"function Twice(n);"_s, u"begin"_s, u"  Result := n * 2;"_s, u"end;"_s, u"begin"_s,
            u"end;"_s});
    // The library has to be active before the other script calls it: its code object does not
    // exist while it is inactive, and procedures do not run in a control that is merely prepared.
    lib.Open(false);
    Script.AddObject(u"Lib"_s, lib.CodeObject().get(), false);
    Load({u"var r;"_s, u"begin"_s, u"  r := Lib.Twice(4);"_s, u"  r := r + 1;"_s, u"end;"_s});
    Break(2);
    Resumes = {Resume::rkStepInto, Resume::rkStepOver, Resume::rkStepOver};
    QStringList stacks;
    AtBreak = [&](TQZVScriptControl& AScript, int) {
        // Named by the control handed to the handler, which is the one the script stopped in: Lib
        // while inside Twice, Unit1 before and after.
        QString text = AScript.DebugName() + u':';
        for (int i = 0; i < Debugger.StackFrameCount(); ++i) {
            TQZVStackFrame& frame = *Debugger.StackFrames(i);
            text += u" %1/%2:%3"_s.arg(frame.Module()->Name(), frame.LongDescription())
                        .arg(frame.Line());
        }
        stacks << text;
    };
    Script.Open(false);
    EXPECT_EQ(stacks, (QStringList{u"Unit1: Unit1/Global code:2"_s,
                                   u"Lib: Lib/Twice:2 Unit1/Global code:2"_s,
                                   u"Lib: Lib/Twice:3 Unit1/Global code:2"_s,
                                   u"Unit1: Unit1/Global code:3"_s}));
    // Twice(4) is 8, and the following line adds 1.
    EXPECT_EQ(Var(u"r"_s), u"9"_s);
    // lib is a local and is destroyed before the fixture, so the script that calls into it is
    // closed first.
    Script.Close(false, true);
}

TEST_F(ScriptDebugging, AFailingBreakHandlerEndsTheBreakAndFailsTheScript)
{
    Load(kLoop);
    Break(4);
    // Replaces the fixture's handler, so nobody calls ResumeFromBreak. The exception itself has to
    // end the break.
    Debugger.OnBreak = [](TQZVScriptDebugger&, TQZVScriptControl&, int) {
        throw EQZVScriptControl(u"the view is gone"_s);
    };
    // Only the start is compared, because source information is on by default and the place of the
    // error may follow the message.
    EXPECT_TRUE(errorOf([&] { Script.Open(false); }).startsWith(u"the view is gone"_s));
    EXPECT_EQ(Debugger.BreakKind(), TQZVBreakKind::bkNone);
    EXPECT_EQ(Debugger.StackFrameCount(), 0);
}

TEST_F(ScriptDebugging, ModulesAndTheLanguageKindCheck)
{
    int changes = 0;
    // Replaced by a plain counter: adding a module has to raise at least one notice, renaming one
    // exactly one.
    Debugger.OnBreakpointsChanged = [&](TQZVScriptDebugger&) { ++changes; };
    TQZVDebugModules& modules = Debugger.Modules();
    EXPECT_EQ(modules.FindByName(u"Unit1"_s), Module());
    EXPECT_EQ(modules.FindByName(u"unit1"_s), nullptr); // exact
    // Module names are told apart by case, unlike breakpoint groups, so "unit1" becomes a second
    // module beside "Unit1". Asking for it again returns the same one.
    TQZVDebugModule* other = modules.FindOrAdd(u"unit1"_s);
    EXPECT_NE(other, Module());
    EXPECT_EQ(modules.FindOrAdd(u"unit1"_s), other);
    EXPECT_EQ(other->Debugger(), &Debugger);
    EXPECT_GT(changes, 0);
    changes = 0;
    other->SetName(u"Unit2"_s);
    EXPECT_EQ(changes, 1);

    // One adaptor serves one language kind.
    ASSERT_NE(Debugger.RunnerDebug(), nullptr);
    EXPECT_EQ(Debugger.RunnerDebug()->GetLangKind(), slkNative);
    TQZVScriptControl vb;
    vb.SetLanguage(TQZVScriptLanguage::slVBScript);
    EXPECT_EQ(errorOf([&] { vb.SetDebugger(&Debugger); }),
              u"Cannot connect ActiveX and Pascal scripts to single debugger."_s);
    // The refused control was not left half attached: the debugger still counts only the fixture's
    // script.
    EXPECT_EQ(Debugger.ScriptCount(), 1);
    // The only script may change its kind; the adaptor follows (none for Active Scripting).
    Script.SetLanguage(TQZVScriptLanguage::slVBScript);
    EXPECT_EQ(Debugger.RunnerDebug(), nullptr);
    Script.SetLanguage(TQZVScriptLanguage::slPascal);
    EXPECT_NE(Debugger.RunnerDebug(), nullptr);
    // Detaching takes away both sides of the link: the debugger loses its adaptor along with its
    // last script, and the script loses its module.
    Script.SetDebugger(nullptr);
    EXPECT_EQ(Debugger.RunnerDebug(), nullptr);
    EXPECT_EQ(Script.DebugModule(), nullptr);
}

// Deleting a module through its collection frees its breakpoints as freeing it does (the
// collection used to detach the module first, so its breakpoints kept pointing at it).
TEST_F(ScriptDebugging, DeletingAModuleFromTheListFreesItsBreakpoints)
{
    TQZVDebugModules& modules = Debugger.Modules();
    TQZVDebugModule* other = modules.FindOrAdd(u"Unit2"_s);
    (void)Debugger.SetBreakpoint(other, 3);
    TQZVBreakpoint* kept = Debugger.SetBreakpoint(Module(), 4);
    ASSERT_EQ(Debugger.BreakpointCount(), 2);
    QStringList seen;
    // Set after the breakpoints are in place, so it records just the notices raised by the
    // deletion. It reads the name through every remaining breakpoint, which would touch a freed
    // module if one still pointed there.
    Debugger.OnBreakpointsChanged = [&](TQZVScriptDebugger& ADebugger) {
        // Whoever lists the breakpoints on the change notice finds only live modules.
        for (int i = 0; i < ADebugger.BreakpointCount(); ++i)
            seen << ADebugger.Breakpoints(i)->Module()->Name();
    };
    // The list deletes by index, so the module's own Index is passed. After this call other must
    // not be used.
    modules.Delete(other->Index());
    EXPECT_EQ(modules.FindByName(u"Unit2"_s), nullptr);
    ASSERT_EQ(Debugger.BreakpointCount(), 1);
    // The breakpoint of the other module is untouched and is still the same object.
    EXPECT_EQ(Debugger.Breakpoints(0), kept);
    EXPECT_FALSE(seen.contains(u"Unit2"_s));
}

// --- Stopping a running script from another thread --------------------------------------------

const QStringList kEndless = {
    u"var n;"_s,
    u"begin"_s,
    u"  ShowMessage('running');"_s,
    u"  n := 0;"_s,
    u"  while True do n := n + 1;"_s,
    u"end;"_s,
};

// Runs its tests once with synchronous and once with asynchronous breaks. The script spins on a
// worker thread while the test thread breaks, resumes or closes it.
struct Stopping : ::testing::TestWithParam<bool> {
    TQZVScriptDebugger Debugger;
    TQZVScriptControl Script;
    // Atomic because it is set in the break handler while the test thread polls it.
    std::atomic<bool> Broke{false};

    Stopping()
    {
        Debugger.SetIsSynchBreaks(GetParam());
        attach(Script, Debugger, u"Spin"_s, kEndless);
        Debugger.OnBreak = [this](TQZVScriptDebugger& ADebugger, TQZVScriptControl&, int) {
            Broke = true;
            // Synchronous: the break lasts while this handler runs, so it waits for the resume.
            if (ADebugger.IsSynchBreaks())
                while (ADebugger.BreakKind() != TQZVBreakKind::bkNone)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }

    // Runs the script on a worker; returns the error that ended it.
    std::thread Start(QString& AError)
    {
        // The worker writes to the caller's string, so the caller must keep the string alive and
        // read it only after join. The returned thread has to be joined, since destroying a
        // running std::thread ends the program.
        return std::thread([this, &AError] {
            try {
                Script.Open(false);
                AError = u"no error"_s;
            } catch (const Exception& e) {
                // The error is kept as text because an exception that leaves a thread's function
                // ends the whole program. It is how the abort gets back to the test.
                AError = e.Message();
            }
        });
    }

    void WaitForBreak()
    {
        // The request is repeated every 2 ms because the worker may not have reached the script
        // yet, and one made too early could find nothing to break.
        while (!Broke) {
            Debugger.CauseBreak();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};

TEST_P(Stopping, ACausedBreakAbortsTheRunningScript)
{
    QString error;
    std::thread worker = Start(error);
    WaitForBreak();
    EXPECT_EQ(Debugger.BreakKind(), TQZVBreakKind::bkCausedBreak);
    ASSERT_GE(Debugger.StackFrameCount(), 1);
    // The resume comes from the test thread. Aborting raises an error in the script, which comes
    // out of Open on the worker and is stored there.
    Debugger.ResumeFromBreak(Resume::rkAbort);
    worker.join();
    EXPECT_TRUE(error.startsWith(u"Script execution has been aborted."_s)) << error.toStdString();
    EXPECT_EQ(Debugger.BreakKind(), TQZVBreakKind::bkNone);
}

TEST_P(Stopping, ClosingTheControlStopsItsScript)
{
    // Close only once the loop runs: a Close that comes before Open finds nothing to stop, and
    // on a busy machine the worker may take longer than any fixed pause to get there.
    std::atomic<bool> running{false};
    TQZVPasHostHooks hooks;
    // The script's ShowMessage call ends up here, on the worker, right before the endless loop,
    // and tells the test thread that there is something to stop.
    hooks.ShowMessage = [&running](const QString&) { running = true; };
    SetPasHostHooks(std::move(hooks));
    QString error;
    std::thread worker = Start(error);
    while (!running)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Called while Open is still running on the worker. The endless loop has no way out of its
    // own, so join below would hang if this did not stop it.
    Script.Close(false, false);
    // The hooks are shared by all scripts and hold a reference to a local flag, so they are reset
    // before the flag goes out of scope.
    SetPasHostHooks({});
    worker.join();
    EXPECT_TRUE(error.startsWith(u"Script execution has been aborted."_s)) << error.toStdString();
}

TEST(StoppingAsynchronously, ClosingTheControlEndsABreakInProgress)
{
    TQZVScriptDebugger debugger;
    TQZVScriptControl script;
    attach(script, debugger, u"Spin"_s, kEndless);
    std::atomic<bool> broke{false};
    // The handler just sets the flag and returns without resuming. In asynchronous mode the break
    // goes on after that, with the script thread waiting.
    debugger.OnBreak = [&](TQZVScriptDebugger&, TQZVScriptControl&, int) { broke = true; };
    QString error;
    std::thread worker([&] {
        try {
            script.Open(false);
        } catch (const Exception& e) {
            error = e.Message();
        }
    });
    while (!broke) {
        debugger.CauseBreak();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // This thread asks the waiting script thread; then the control is closed.
    EXPECT_EQ(debugger.StackFrames(0)->Eval(u"n >= 0"_s), u"True"_s);
    TQZVVariables variables;
    debugger.StackFrames(0)->GetVariables(variables);
    // The main code's variables are listed for the asking thread too, and n is the only one the
    // script declares.
    ASSERT_EQ(variables.Root()->Count(), 1);
    EXPECT_EQ(variables.Root()->Items(0)->Name(), u"n"_s);
    // Nobody has resumed, so closing has to end the break as well as the script; otherwise the
    // worker would wait on and join would not return.
    script.Close(false, false);
    worker.join();
    EXPECT_TRUE(error.startsWith(u"Script execution has been aborted."_s)) << error.toStdString();
    EXPECT_EQ(debugger.BreakKind(), TQZVBreakKind::bkNone);
    EXPECT_EQ(debugger.StackFrameCount(), 0);
}

TEST(StoppingAsynchronously, GroupActionsChangeBreakpointsOfAMachineStoppedInItsMainCode)
{
    // The machine holds its lock while its main code runs; the group action runs on the
    // break-delivery thread and must not wait for it.
    TQZVScriptDebugger debugger;
    TQZVScriptControl script;
    attach(script, debugger, u"Unit1"_s, kLoop);
    TQZVBreakpoint* trigger = debugger.SetBreakpoint(script.DebugModule(), 4);
    // The action runs once, at i = 5, in the middle of the loop: the nine passes do not fill a
    // second count of five.
    trigger->SetPassCount(5);
    trigger->Action().SetBreak(false);
    trigger->Action().SetEnableGroup(u"g"_s);
    TQZVBreakpoint* late = debugger.SetBreakpoint(script.DebugModule(), 5);
    late->SetGroup(u"g"_s);
    late->SetEnabled(false);
    QStringList breaks;
    debugger.OnBreak = [&](TQZVScriptDebugger& ADebugger, TQZVScriptControl&, int ALine) {
        breaks << QString::number(ALine) + u'=' + ADebugger.StackFrames(0)->Eval(u"Total"_s);
        ADebugger.ResumeFromBreak(Resume::rkContinue);
    };
    script.Open(false);
    EXPECT_EQ(breaks, QStringList{u"5=45"_s});
    EXPECT_TRUE(late->Enabled());
    // Enabled during the run and checked against the code already compiled, so it is valid and not
    // merely waiting for the next Prepare.
    EXPECT_EQ(late->State(), bsValid);
}

TEST(StoppingAsynchronously, AFailingBreakHandlerIsLoggedAndTheScriptGoesOn)
{
    TQZVScriptDebugger debugger;
    TQZVScriptControl script;
    attach(script, debugger, u"Unit1"_s, kLoop);
    // With a count of 9 the loop stops once, on its last pass, so the failing handler is called
    // once and leaves one line in the log.
    debugger.SetBreakpoint(script.DebugModule(), 4)->SetPassCount(9);
    QStringList log;
    debugger.OnLogMessage = [&](TQZVScriptDebugger&, TQZVDebugMsgKind AKind, const QString& AMsg) {
        // Keeps the debugger's own output and drops the nine pass messages, which would otherwise
        // hide the one of interest.
        if (AKind == dmDebuggerOutput)
            log << AMsg;
    };
    debugger.OnBreak = [](TQZVScriptDebugger&, TQZVScriptControl&, int) {
        throw EQZVScriptControl(u"the view is gone"_s);
    };
    script.Open(false);
    // The full total shows that the loop finished. With synchronous breaks the same exception
    // comes out of Open instead and fails the script.
    EXPECT_EQ(varToStr(script.ReadVar(u"Total"_s)), u"45"_s);
    EXPECT_EQ(log, QStringList{u"the view is gone"_s});
    EXPECT_EQ(debugger.BreakKind(), TQZVBreakKind::bkNone);
}

// Reads the frames whenever it hears something, as a view does.
struct FrameReader final : IQZVScriptDebuggerNotifier {
    QStringList Seen;
    void Read(TQZVScriptDebugger& ADebugger, const QString& AWhen)
    {
        QString text = AWhen + u':';
        for (int i = 0; i < ADebugger.StackFrameCount(); ++i)
            text += u" %1@%2"_s.arg(ADebugger.StackFrames(i)->LongDescription())
                        .arg(ADebugger.StackFrames(i)->Line());
        Seen << text;
    }
    void Breaked(TQZVScriptDebugger& ADebugger) override { Read(ADebugger, u"break"_s); }
    // By the time listeners hear of the resume there must be no frames left, so the text is just
    // "resume:".
    void Resumed(TQZVScriptDebugger& ADebugger) override { Read(ADebugger, u"resume"_s); }
};

TEST_F(ScriptDebugging, AListenerReadingFramesAtTheResumeSeesNoneAndTheNextBreakItsOwn)
{
    // Frames read while the resume was announced used to stay in the debugger's list and be
    // handed out at the next break, pointing into the engine's frames of the old one.
    FrameReader reader;
    Debugger.AddNotifier(&reader);
    Load(kCalls);
    // The first break is inside Inner with two frames on the stack, the second in the main code
    // with one, so a frame left over from the first would show up in the second entry.
    Break(5);
    Break(10);
    Script.Open(false);
    EXPECT_EQ(reader.Seen, (QStringList{u"break: Inner@5 Global code@9"_s, u"resume:"_s,
                                        u"break: Global code@10"_s, u"resume:"_s}));
    // The listener is a local of the test while the debugger belongs to the fixture, so it is
    // taken off before it goes out of scope.
    Debugger.RemoveNotifier(&reader);
}

// A listener that writes what it hears into a shared list, under its own name.
struct NamedListener final : IQZVScriptDebuggerNotifier {
    QString Name;
    // A reference to one list shared by several listeners, so the entries show the order between
    // them. The list has to outlive the listeners.
    QStringList& Heard;
    NamedListener(QString AName, QStringList& AHeard) : Name(std::move(AName)), Heard(AHeard) {}
    void Breaked(TQZVScriptDebugger&) override { Heard << Name + u" break"_s; }
    void Resumed(TQZVScriptDebugger&) override { Heard << Name + u" resume"_s; }
    void LogMessage(TQZVScriptDebugger&, const QString&, TQZVDebugMsgKind) override
    {
        Heard << Name + u" log"_s;
    }
};

TEST_F(ScriptDebugging, ListenersOfTheServiceProviderHearAfterTheDebuggersOwn)
{
    QStringList heard;
    NamedListener own(u"own"_s, heard);
    NamedListener registered(u"provider"_s, heard);
    // On the heap because the test deletes it halfway, while the debugger still refers to it.
    auto* provider = new TQZVServiceProvider;
    provider->Notifiers().RegisterNotifier(&registered);
    provider->Notifiers().RegisterNotifier(&registered); // no duplicates
    Debugger.AddNotifier(&own);
    Debugger.SetServiceProvider(provider);
    EXPECT_TRUE(provider->Members().IsMember(&Debugger));
    // Writes to the same list as the listeners, which places the event among them: after both
    // listeners have heard of the break and before either hears of the resume.
    Debugger.OnBreak = [&](TQZVScriptDebugger& ADebugger, TQZVScriptControl&, int) {
        heard << u"event break"_s;
        ADebugger.ResumeFromBreak(Resume::rkContinue);
    };
    Load(kLoop);
    Break(5);
    Script.Open(false);
    EXPECT_EQ(heard, (QStringList{u"own log"_s, u"provider log"_s, u"own break"_s,
                                  u"provider break"_s, u"event break"_s, u"own resume"_s,
                                  u"provider resume"_s}));
    // A provider that goes away is let go; the debugger's own listeners still hear.
    delete provider;
    EXPECT_EQ(Debugger.ServiceProvider(), nullptr);
    heard.clear();
    Script.Close(false, false);
    Script.Open(false);
    // Own log, own break, event break and own resume. The three entries of the provider's listener
    // are gone.
    EXPECT_EQ(heard.size(), 4);
    EXPECT_FALSE(heard.join(u' ').contains(u"provider"_s));
    Debugger.RemoveNotifier(&own);
}

TEST_F(ScriptDebugging, HitCountsCountPassesWhoseConditionHolds)
{
    Load(kLoop);
    TQZVBreakpoint* every = Break(4);
    every->Action().SetBreak(false);
    every->SetCondition(u"i > 6"_s);
    every->SetPassCount(2);
    Script.Open(false);
    // Passes with i = 7, 8, 9 meet the condition; the pass count does not change the hits.
    EXPECT_EQ(every->HitCount(), 3);
    // i = 7 is pass 1, i = 8 fills the count of 2 and starts it again, and i = 9 is pass 1 of the
    // new count. The hit count goes on over that restart.
    EXPECT_EQ(every->CurrentPassCount(), 1);
    // Clears both counters while the script is still active; closing it or deleting the breakpoint
    // is not needed.
    Debugger.ResetBreakpointsState();
    EXPECT_EQ(every->HitCount(), 0);
    EXPECT_EQ(every->CurrentPassCount(), 0);
}

TEST_F(ScriptDebugging, AnEndlessEvaluationIsCutOffAndTheScriptGoesOn)
{
    Debugger.SetEvalTimeLimit(50);
    // Spin guards its endless loop with a try block that would turn an ordinary error into -1. If
    // the cut-off were such an error, the evaluation would give -1 and no message.
    Load({u"var Total, i;"_s, u"function Spin(n);"_s, u"begin"_s,
          u"  try"_s, u"    while True do n := n + 1;"_s, u"  except"_s, u"    n := -1;"_s,
          u"  end;"_s, u"  Result := n;"_s, u"end;"_s,
          u"begin"_s, u"  Total := 0;"_s, u"  for i := 1 to 3 do"_s,
          u"    Total := Total + i;"_s, u"end;"_s});
    TQZVBreakpoint* bp = Break(13);
    // A condition that never ends: logged as not evaluable, and the breakpoint stops.
    bp->SetCondition(u"Spin(0) > 0"_s);
    QStringList seen;
    AtBreak = [&](TQZVScriptControl&, int) {
        // Two evaluations at each of three stops give six entries. The even ones are cut off, and
        // the odd ones, which follow at once, show that the script can still be evaluated
        // afterwards.
        seen << Debugger.StackFrames(0)->Eval(u"Spin(1)"_s) << Debugger.StackFrames(0)->Eval(u"i"_s);
    };
    Script.Open(false);
    // The script's own try block did not catch the cut-off.
    ASSERT_EQ(seen.size(), 6);
    EXPECT_EQ(seen[0], u"Evaluation cut off after 50 ms"_s);
    EXPECT_EQ(seen[1], u"1"_s);
    EXPECT_EQ(seen[5], u"3"_s);
    // 1 + 2 + 3: the abandoned evaluations left the running loop and its variables as they were.
    EXPECT_EQ(Var(u"Total"_s), u"6"_s);
    EXPECT_TRUE(Log.join(u'\n').contains(u"cannot be evaluated: Evaluation cut off after 50 ms"_s))
        << Log.join(u'\n').toStdString();
    // The cut-off comes back as an ordinary result string, so this is how a caller tells it from a
    // real value.
    EXPECT_TRUE(Debugger.IsEvalCutOff(seen[0]));
    EXPECT_FALSE(Debugger.IsEvalCutOff(u"1"_s));
}

// The parameter is passed to SetIsSynchBreaks, so true is the synchronous mode. The names replace
// the bare index in the test output.
INSTANTIATE_TEST_SUITE_P(Modes, Stopping, ::testing::Values(true, false),
                         [](const auto& AInfo) { return AInfo.param ? "Synchronous" : "Asynchronous"; });

} // namespace
} // namespace qzv::test
