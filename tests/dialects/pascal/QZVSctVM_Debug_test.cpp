// Debugging across machines: stepping that follows one debugger through calls of another
// machine's code object, watches that call into other machines, and object children in the
// variables tree. Pascal scripts on real machines.
#include <dialects/pascal/QZVSctPasCompiler.h>
#include <engine/QZVSctVM.h>

#include <platform/ole/VarConv.h>

#include <tests/support/TestSupport.h>

#include <gtest/gtest.h>

#include <QString>

#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace qzv::test {
namespace {

// The trailing numbers are the zero-based script lines that breakpoints, break traces and frame
// lines use, so adding or removing a line shifts the expectations below. Work computes (Total + n)
// * 2: from Total = 0, Work(5) gives 10.
const QString kLibSource = u"var Total;\n"              // 0
                           "procedure Work(n);\n"        // 1
                           "begin\n"                     // 2
                           "  Total := Total + n;\n"     // 3
                           "  Total := Total * 2;\n"     // 4
                           "end;\n"                      // 5
                           "function Twice(n);\n"        // 6
                           "begin\n"                     // 7
                           "  Result := n * 2;\n"        // 8
                           "end;\n"                      // 9
                           "begin\n"                     // 10
                           "  Total := 0;\n"             // 11
                           "end;\n"_s;                   // 12

const QString kMainSource = u"var Count;\n"             // 0
                            "begin\n"                    // 1
                            "  Count := 1;\n"            // 2
                            "  Lib.Work(5);\n"           // 3
                            "  Count := Count + 1;\n"    // 4
                            "end;\n"_s;                  // 5

// Two machines on one debugger; the main script calls the library through its code object.
struct TwoMachines : ::testing::Test {
    // Declared before the machines so that it is destroyed after them; both are opened with a
    // pointer to it.
    TQZVVMDebugger Debugger;
    TQZVVirtMachine Lib{makeCom<TQZVPasLanguage>()};
    TQZVVirtMachine Main{makeCom<TQZVPasLanguage>()};
    std::vector<TQZVVMResumeKind> Resumes; // one per break, then rkContinue
    std::function<void(TQZVPasStackFrames&)> AtBreak;
    QString Trace;                         // "machine kind@line" per break

    TwoMachines()
    {
        // Runs synchronously inside Open or RunProc while the script is stopped. The machine is
        // told apart by address, and the kinds appear as numbers: 0 for a breakpoint, 1 for a
        // finished step.
        Debugger.OnBreak = [this](TQZVVMDebugger&, TQZVVMBreakKind AKind, TQZVVirtMachine& AVM,
                                  int ALine, TQZVPasStackFrames& AFrames,
                                  TQZVVMResumeKind& AResume) {
            Trace += u"%1 %2@%3 "_s.arg(&AVM == &Lib ? u"lib"_s : u"main"_s).arg(int(AKind)).arg(ALine);
            if (AtBreak)
                AtBreak(AFrames);
            // Each break consumes one entry; once the list is empty AResume keeps the value it
            // came in with.
            if (!Resumes.empty()) {
                AResume = Resumes.front();
                Resumes.erase(Resumes.begin());
            }
        };
        Lib.Initialize(kLibSource);
        // Opening the library runs its global code, which sets Total to 0. Main is only prepared
        // here, so that each test can set breakpoints before its own Open runs the script.
        Lib.Open(&Debugger);
        Main.Initialize(kMainSource);
        EXPECT_TRUE(Main.AddExternObject(Lib.CodeObject().get(), u"Lib"_s, false));
    }
    ~TwoMachines() override
    {
        // Main goes first because its script refers to the library's code object.
        Main.Close();
        Lib.Close();
    }
};

TEST_F(TwoMachines, SteppingFollowsTheDebuggerIntoAndOutOfAnotherMachine)
{
    const struct {
        const char* name;
        std::vector<int> libBreakpoints;
        std::vector<TQZVVMResumeKind> resumes;
        QString expected;
    } cases[] = {
        {"into the other machine, then back to the caller's next line",
         {},
         {rkStepInto, rkStepOver, rkStepOver, rkStepOver},
         u"main 0@3 lib 1@3 lib 1@4 lib 1@5 main 1@4"_s},
        {"over the call", {}, {rkStepOver}, u"main 0@3 main 1@4"_s},
        {"over the call, a breakpoint inside still stops; stepping out returns to the caller",
         {4},
         {rkStepOver, rkStepOver, rkStepOver},
         u"main 0@3 lib 0@4 lib 1@5 main 1@4"_s},
        {"continue from inside ends stepping in both machines",
         {},
         {rkStepInto, rkContinue},
         u"main 0@3 lib 1@3"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Trace.clear();
        Resumes = c.resumes;
        // Main is set up afresh for each case, including its extern object and breakpoint, while
        // Lib stays open throughout.
        Main.Close();
        Main.Initialize(kMainSource);
        ASSERT_TRUE(Main.AddExternObject(Lib.CodeObject().get(), u"Lib"_s, false));
        ASSERT_TRUE(Main.SetBreakpoint(3));
        for (int line : c.libBreakpoints)
            ASSERT_TRUE(Lib.SetBreakpoint(line));
        // Lib keeps its globals between cases. The closing Work(1) of the previous case leaves (10
        // + 1) * 2 = 22, from which Work(5) would yield 54 instead of the expected 10.
        Lib.WriteVar(u"Total"_s, Variant(0));
        Main.Open(&Debugger);
        // Removed before the Work(1) call below, where a remaining breakpoint would add to the
        // trace that must stay empty, and so that the next case starts without it.
        for (int line : c.libBreakpoints)
            Lib.RemoveBreakpoint(line);
        EXPECT_EQ(Trace.trimmed(), c.expected);
        // However the run was stepped, both scripts must have run to their end exactly once.
        EXPECT_EQ(varToStr(Lib.ReadVar(u"Total"_s)), u"10"_s);
        EXPECT_EQ(varToStr(Main.ReadVar(u"Count"_s)), u"2"_s);
        // No step stop is left behind in either machine: a later call runs through.
        Trace.clear();
        std::vector<Variant> args{Variant(1)};
        Lib.RunProc(u"Work"_s, args);
        EXPECT_EQ(Trace, u""_s);
    }
}

TEST_F(TwoMachines, TheCallStackListsFramesOfEveryMachineOfTheDebugger)
{
    ASSERT_TRUE(Lib.SetBreakpoint(3));
    QString frames;
    // Frames come innermost first. The two 3s are different lines: the first statement of Work,
    // and the main script's call to it.
    AtBreak = [&](TQZVPasStackFrames& AFrames) {
        for (const auto& frame : AFrames.FItems)
            frames += u"%1:%2 "_s.arg(frame->Description()).arg(frame->Line());
    };
    Main.Open(&Debugger);
    EXPECT_EQ(frames.trimmed(), u"Work:3 Global code:3"_s);
}

TEST_F(TwoMachines, AWatchCallingAnotherMachineNeitherStopsNorStepsThere)
{
    // Stepping into from line 2 leaves the thread stepping in any frame while it is stopped at
    // line 3; the watch enters the library, where a breakpoint waits in Twice.
    ASSERT_TRUE(Main.SetBreakpoint(2));
    ASSERT_TRUE(Lib.SetBreakpoint(8));
    Resumes = {rkStepInto, rkStepInto};
    QString watch;
    AtBreak = [&](TQZVPasStackFrames& AFrames) {
        // The third break is in Work, whose line is also 3, so the line test alone would evaluate
        // the watch again in the library's frame.
        if (!watch.isEmpty())
            return;
        // At the first break the watch is not asked yet; at the step break it is.
        if (AFrames.FItems[0]->Line() != 3)
            return;
        TQZVPasDebugVar var;
        AFrames.FItems[0]->Eval(u"Lib.Twice(4)"_s, var);
        watch = var.Type_ + u' ' + var.Value;
    };
    Main.Open(&Debugger);
    EXPECT_EQ(watch, u"Integer 8"_s);
    EXPECT_EQ(Trace.trimmed(), u"main 0@2 main 1@3 lib 1@3"_s);
}

// A dispatch object with properties a provider lists, as the host binding's wrappers do.
class TPropertyBag final : public DispatchObject {
public:
    explicit TPropertyBag(ComPtr<IDispatch> AChild = {}) : FChild(std::move(AChild)) {}
    // Names never resolve, so the properties can be reached only through the ids that the provider
    // lists.
    HRESULT GetIDsOfNames(const QString*, unsigned, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID AId, WORD AFlags, DISPPARAMS*, Variant* AResult, EXCEPINFO* AInfo,
                   unsigned*) override
    {
        if (!(AFlags & DISPATCH_PROPERTYGET) || !AResult)
            return DISP_E_MEMBERNOTFOUND;
        switch (AId) {
        // The apostrophe checks quoting: the tree shows the value as a Pascal literal with the
        // quote doubled.
        case 1:
            *AResult = Variant(u"it's"_s);
            return S_OK;
        case 2:
            *AResult = Variant(std::int16_t(3));
            return S_OK;
        case 4:
            // This text does not reach the tree, which shows "Inaccessible value" for the failed
            // read.
            AInfo->bstrDescription = u"broken"_s;
            return DISP_E_EXCEPTION;
        case 5:
            *AResult = Variant::fromDispatch(FChild.get());
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    ComPtr<IDispatch> FChild;
};

class TBagProvider final : public IQZVDebugPropertiesProvider {
public:
    // Returning false disowns the object, which then gets no children. The order of the list is
    // the order in the tree, and the final flag marks an indexed property, shown as Items[].
    bool GetDebugProperties(IDispatch* AObject, std::vector<TQZVDebugProperty>& AProperties) override
    {
        if (!dynamic_cast<TPropertyBag*>(AObject))
            return false;
        AProperties = {{u"Name"_s, 1, VT_BSTR, false},
                       {u"Size"_s, 2, VT_I4, false},
                       {u"Items"_s, 3, VT_VARIANT, true},
                       {u"Broken"_s, 4, VT_I4, false},
                       {u"Child"_s, 5, VT_DISPATCH, false}};
        return true;
    }
};

TEST_F(TwoMachines, ObjectVariablesListTheirPropertiesAsChildren)
{
    TBagProvider provider;
    RegisterDebugPropertiesProvider(&provider);
    ComPtr<IDispatch> leaf = makeCom<TPropertyBag>();
    // The bag holds a leaf that has no child of its own, so the walk goes one level down and ends
    // at nil.
    ComPtr<IDispatch> bag = makeCom<TPropertyBag>(leaf);
    ASSERT_TRUE(Main.AddExternObject(bag.get(), u"Bag"_s, false));
    ASSERT_TRUE(Main.AddExternObject(Lib.CodeObject().get(), u"Plain"_s, false));
    ASSERT_TRUE(Main.SetBreakpoint(4));
    QString tree;
    QString plain;
    AtBreak = [&](TQZVPasStackFrames& AFrames) {
        // Declared before it is assigned because the lambda calls itself through this variable.
        // The unnamed bool& is the enumeration's stop flag; leaving it untouched visits all
        // children.
        std::function<void(const TQZVPasDebugVar&, bool&)> walk;
        walk = [&](const TQZVPasDebugVar& AVar, bool&) {
            tree += u"%1 %2 %3"_s.arg(AVar.Name, AVar.Type_, AVar.Value);
            if (AVar.Children) {
                tree += u" ("_s;
                AVar.Children->Enum(walk);
                tree += u')';
            }
            tree += u"; "_s;
        };
        TQZVPasDebugVar var;
        AFrames.FItems[0]->Eval(u"Bag"_s, var);
        bool stop = false;
        walk(var, stop);
        // The library's code object is no TPropertyBag, so the provider declines it and the "
        // children" suffix must not appear.
        AFrames.FItems[0]->Eval(u"Plain"_s, var);
        plain = var.Type_ + u' ' + var.Value + (var.Children ? u" children"_s : u""_s);
    };
    Main.Open(&Debugger);
    // The provider is a local registered by address, so it has to be unregistered before it goes
    // out of scope.
    UnregisterDebugPropertiesProvider(&provider);
    // Declared types name the children; the nil child has no children; indexed properties are
    // never read; a failing read is shown, not raised.
    EXPECT_EQ(tree, u"Bag Object {...} (Name string 'it''s'; Size Integer 3; Items[] Collection {...}; "
                    "Broken Error Inaccessible value; Child Object {...} (Name string 'it''s'; "
                    "Size Integer 3; Items[] Collection {...}; Broken Error Inaccessible value; "
                    "Child Object nil; ); ); "_s);
    // An object no provider knows has no children.
    EXPECT_EQ(plain, u"Object {...}"_s);
}

} // namespace
} // namespace qzv::test
