// The debugger source: which frame is selected as the debugger breaks, resumes and goes away,
// and who hears about it.
#include "DebugViewTestUtil.h"

#include <platform/rtl/ServiceProvider.h>

using namespace Qt::StringLiterals;

// Fontconfig keeps its configuration until exit on purpose; its allocations are not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace qzv::test {
namespace {

// Records every announcement of a source as text.
struct Recorder final : IQZVDbgSourceNotifier {
    QStringList Seen;
    void StateChanged(TQZVDbgSourceChange AChange) override
    {
        Seen << u"state %1"_s.arg(AChange);
    }
    void LogMessage(const QString& AMsg, TQZVDebugMsgKind AKind) override
    {
        Seen << u"log %1 %2"_s.arg(int(AKind)).arg(AMsg);
    }
    void BreakpointsChanged() override { Seen << u"breakpoints"_s; }
};

using DebuggerSource = DebugViewFixture;

TEST_F(DebuggerSource, FrameIndexIsClampedToTheFramesOfTheBreak)
{
    Break(12);
    QStringList seen;
    AtBreak = [&](int) {
        ASSERT_EQ(Source.StackFrameCount(), 3);
        EXPECT_EQ(Source.StackFrameIndex(), 0);
        EXPECT_EQ(Source.StackFrame(), Debugger.StackFrames(0));
        const struct {
            int set;
            int expected;
            const char* why;
        } cases[] = {
            {1, 1, "inside"},
            {2, 2, "the last frame"},
            {7, 2, "beyond the last: the last"},
            {-5, 0, "negative: the first"},
        };
        for (const auto& c : cases) {
            Source.SetStackFrameIndex(c.set);
            EXPECT_EQ(Source.StackFrameIndex(), c.expected) << c.why;
            EXPECT_EQ(Source.StackFrame(), Debugger.StackFrames(c.expected)) << c.why;
        }
        Source.SetStackFrameIndex(2);
    };
    Run();
    EXPECT_EQ(BreakCount, 2); // Inner runs twice
    // After the resume there are no frames: -1, and no frame.
    EXPECT_EQ(Source.StackFrameIndex(), -1);
    EXPECT_EQ(Source.StackFrame(), nullptr);
}

TEST_F(DebuggerSource, AnnouncesBreaksResumesFramesLogAndBreakpointsInOrder)
{
    Recorder recorder;
    Source.AddNotifier(&recorder);
    Source.AddNotifier(&recorder); // no duplicates
    int events = 0;
    Source.OnStateChanged = [&](TQZVDebuggerSource&) { ++events; };
    TQZVBreakpoint* bp = Break(12);
    bp->Action().SetLogMessage(u"here"_s);
    recorder.Seen.clear();
    AtBreak = [&](int) { Source.SetStackFrameIndex(1); Source.SetStackFrameIndex(1); };
    Run();
    const QString both = QString::number(scFrameIndex | scDebuggerState);
    const QStringList onePass = {u"breakpoints"_s,                     // the hit count
                                 u"log 1 Breakpoint at Unit1, line: 13"_s,
                                 u"log 2 Breakpoint message: here"_s,
                                 u"state "_s + both,                    // the break
                                 u"state %1"_s.arg(scFrameIndex),       // frame 1, once
                                 u"state "_s + both};                   // the resume
    // Preparing the script announces its breakpoints once; Inner runs twice.
    EXPECT_EQ(recorder.Seen, QStringList{u"breakpoints"_s} + onePass + onePass);
    EXPECT_EQ(events, 6);
    Source.RemoveNotifier(&recorder);
    recorder.Seen.clear();
    Script.SetDebugName(u"Renamed"_s);
    EXPECT_TRUE(recorder.Seen.isEmpty());
}

TEST_F(DebuggerSource, ModuleRenameIsAnnounced)
{
    Recorder recorder;
    Source.AddNotifier(&recorder);
    Script.SetDebugName(u"Renamed"_s);
    EXPECT_TRUE(recorder.Seen.contains(u"state %1"_s.arg(scDebugNameChanged))) << recorder.Seen.join(u"; ").toStdString();
}

TEST_F(DebuggerSource, LosingTheDebuggerLeavesNoFrameAndNoDanglingReference)
{
    Recorder recorder;
    Source.AddNotifier(&recorder);
    Source.SetDebugger(nullptr);
    EXPECT_EQ(Source.StackFrameIndex(), -1);
    EXPECT_EQ(recorder.Seen, QStringList{u"state %1"_s.arg(scFrameIndex | scDebuggerState)});
    // A debugger destroyed while attached is let go.
    auto* other = new TQZVScriptDebugger;
    Source.SetDebugger(other);
    EXPECT_EQ(Source.StackFrameIndex(), -1); // no frames outside a break
    delete other;
    EXPECT_EQ(Source.Debugger(), nullptr);
    EXPECT_FALSE(Source.InBreak());
}

TEST_F(DebuggerSource, BecomesAMemberOfItsServiceProvider)
{
    auto* provider = new TQZVServiceProvider;
    Source.SetServiceProvider(provider);
    EXPECT_TRUE(provider->Members().IsMember(&Source));
    Source.SetServiceProvider(nullptr);
    EXPECT_FALSE(provider->Members().IsMember(&Source));
    Source.SetServiceProvider(provider);
    delete provider;
    EXPECT_EQ(Source.ServiceProvider(), nullptr);
}

// A script whose function changes a global: a tip must never run it.
const QStringList kTipped = {
    u"var Calls, Total;"_s,                  // 0
    u"function Bump(n);"_s,                  // 1
    u"begin"_s,                              // 2
    u"  Calls := Calls + 1;"_s,              // 3
    u"  Result := n + 1;"_s,                 // 4
    u"end;"_s,                               // 5
    u"procedure Work(A);"_s,                 // 6
    u"var Local, List;"_s,                   // 7
    u"begin"_s,                              // 8
    u"  Local := A * 3;"_s,                  // 9
    u"  List := array[0..2];"_s,             // 10
    u"  List[1] := Local;"_s,                // 11
    u"  Total := Total + Local;"_s,          // 12
    u"end;"_s,                               // 13
    u"begin"_s,                              // 14
    u"  Calls := 0; Total := 0;"_s,          // 15
    u"  Work(4);"_s,                         // 16
    u"end;"_s,                               // 17
};

TEST_F(DebuggerSource, DataTipsShowValuesAndNeverRunScriptRoutines)
{
    Load(kTipped);
    Break(12);
    QStringList seen;
    AtBreak = [&](int) {
        const struct {
            QString expression;
            QString expected; // "value", or "error" for a refused or failing one
            const char* why;
        } cases[] = {
            {u"Local"_s, u"12"_s, "a local of the selected frame"},
            {u" Local "_s, u"12"_s, "blanks around a selection"},
            {u"Local * 2 + Total"_s, u"24"_s, "a selected expression"},
            {u"List[1]"_s, u"12"_s, "an element"},
            {u"Bump(1)"_s, u"error"_s, "a call of a script function"},
            {u"Bump"_s, u"error"_s, "a function named without parentheses is a call"},
            {u"Local + Bump(2)"_s, u"error"_s, "a call inside an expression"},
            {u"Nothing"_s, u"error"_s, "an unknown name"},
        };
        for (const auto& c : cases) {
            TQZVVariables result;
            ASSERT_TRUE(Source.DataTip(c.expression, result)) << c.why;
            ASSERT_NE(result.Root(), nullptr) << c.why;
            const bool error = result.Root()->Type_() == u"Error"_s;
            EXPECT_EQ(error ? u"error"_s : result.Root()->Value(), c.expected) << c.why;
        }
        TQZVVariables refused;
        Source.DataTip(u"Bump(1)"_s, refused);
        seen << refused.Root()->Value();
        // The tip is an expandable tree, like the variables view.
        TQZVVariables list;
        Source.DataTip(u"List"_s, list);
        ASSERT_TRUE(list.Root()->Expandable());
        seen << list.Root()->Items(1)->Value();
        // The caller's frame: its own names.
        Source.SetStackFrameIndex(1);
        TQZVVariables outer;
        Source.DataTip(u"Calls"_s, outer);
        seen << outer.Root()->Value();
        TQZVVariables empty;
        EXPECT_FALSE(Source.DataTip(u"  "_s, empty));
        EXPECT_EQ(empty.Root(), nullptr);
    };
    Run();
    EXPECT_EQ(seen, (QStringList{u"A data tip does not call script routines."_s, u"12"_s, u"0"_s}));
    // Nothing the tips did reached the script: Bump never ran.
    EXPECT_EQ(Script.ReadVar(u"Calls"_s).i4(), 0);
    EXPECT_EQ(Script.ReadVar(u"Total"_s).i4(), 12);
    // Outside a break there is no tip.
    TQZVVariables none;
    EXPECT_FALSE(Source.DataTip(u"Total"_s, none));
}

} // namespace
} // namespace qzv::test
