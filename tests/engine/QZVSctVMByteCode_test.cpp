// Code units built through the emitter: numbering, threading, depth analysis, disassembly.
#include <engine/QZVSctVMByteCode.h>
#include <engine/QZVSctVMErrors.h>

#include <functional>

#include <tests/support/TestSupport.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qzv {
namespace {

// Instruction numbers are pinned as literals, so inserting or reordering an enumerator shifts the
// later ones and fails here, as does a name table that falls out of step with the enum.
TEST(InstrTable, FixedNumbersAndNames)
{
    const struct {
        int code;
        const char* name;
    } cases[] = {{icBreak, "icBreak"},           {icRet, "icRet"},
                 {icPushLiteral, "icPushLiteral"}, {icGreater, "icGreater"},
                 {icPower, "icPower"},           {icPopJmpIfNotEqual, "icPopJmpIfNotEqual"},
                 {icGlobCall, "icGlobCall"},     {icAssignLValue, "icAssignLValue"},
                 {icForJmpStep, "icForJmpStep"}, {isReraise, "isReraise"},
                 {icSetNamespace, "icSetNamespace"}, {icEventHandlerMake, "icEventHandlerMake"}};
    // Runs parallel to the rows above and is read by position through row, so a new row needs its
    // number at the same place. For example, the fifth row, icPower, pairs with 40.
    const int numbers[] = {0, 2, 8, 16, 40, 49, 52, 62, 75, 79, 86, 90};
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.code, numbers[row++]);
        EXPECT_STREQ(instrInfo(c.code).Name, c.name);
    }
    // 90 is the last number in use, so 91 is the first index past the table. It must give a
    // placeholder entry that can still be read, not run off the end.
    EXPECT_STREQ(instrInfo(91).Name, "<invalid>");
}

// A unit with Begin/EndEmit around whatever the test emits.
struct UnitFixture : ::testing::Test {
    // The constructor has already opened the unit, so a test emits straight away. Stack size,
    // label targets and try indices are read only after the test's own EndEmit, which runs the
    // analysis.
    TQZVByteCode unit;
    UnitFixture() { unit.BeginEmit(u"Test"_s, nullptr, 1); }
};

TEST_F(UnitFixture, EmptyUnitHasNoStack)
{
    unit.EndEmit();
    EXPECT_EQ(unit.Count(), 0);
    EXPECT_EQ(unit.StackSize(), 0);
    EXPECT_EQ(unit.StackLocalsOffset(), 0);
}

// Depth climbs to 3 with the three pushes, then icMultiply leaves 2, icPlus 1 and the assignment
// 0. The stack size is that peak of 3 plus the two local cells.
TEST_F(UnitFixture, StraightLineDepthAndDisassembly)
{
    const int a = unit.AddLocalVar();
    const int b = unit.AddLocalVar();
    // Marks just the next instruction emitted: the listing shows the star on instruction 0 and on
    // none of the later ones.
    unit.SetNextInstrBreakable();
    unit.Emit(icPushLocalVar, a);
    unit.Emit(icPushLocalVar, b);
    unit.Emit(icPush0);
    unit.Emit(icMultiply);
    unit.Emit(icPlus);
    unit.Emit(icAssignLocalVar, a);
    unit.Emit(icRet);
    unit.EndEmit();
    EXPECT_EQ(unit.StackSize(), 3 + 2);
    EXPECT_EQ(unit.StackLocalsOffset(), 1);
    EXPECT_EQ(unit.Disassemble(), u"   0* icPushLocalVar       L0\n"
                                  "   1  icPushLocalVar       L1\n"
                                  "   2  icPush0\n"
                                  "   3  icMultiply\n"
                                  "   4  icPlus\n"
                                  "   5  icAssignLocalVar     L0\n"
                                  "   6  icRet\n"_s);
}

// EndEmit moves a label that lands on an unconditional jump on to where that jump leads. Here
// first goes 5, 6, 9 and second goes 6, 9, so both end at the icRet. The loop 7, 8, 7 has no such
// end, and following it must still terminate.
TEST_F(UnitFixture, JumpChainsAreThreadedAndCyclesEnd)
{
    TQZVLabel* first = unit.CreateLabel();
    TQZVLabel* second = unit.CreateLabel();
    TQZVLabel* final = unit.CreateLabel();
    TQZVLabel* loopA = unit.CreateLabel();
    TQZVLabel* loopB = unit.CreateLabel();
    unit.Emit(icPush0);
    unit.Emit(icPopJmpIfTrue, first); // 0..1
    unit.Emit(icPush0);
    unit.Emit(icPopJmpIfTrue, loopA); // 2..3
    unit.Emit(icRet);                 // 4
    unit.BindLabel(first);
    unit.Emit(icJump, second); // 5
    unit.BindLabel(second);
    unit.Emit(icJump, final); // 6
    unit.BindLabel(loopA);
    unit.Emit(icJump, loopB); // 7
    unit.BindLabel(loopB);
    unit.Emit(icJump, loopA); // 8
    unit.BindLabel(final);
    unit.Emit(icRet); // 9
    unit.EndEmit();
    EXPECT_EQ(unit.IndexOf(first->FTarget), 9);
    EXPECT_EQ(unit.IndexOf(second->FTarget), 9);
    // The cycle stops at the first target seen again: each label ends on a jump of the cycle.
    EXPECT_EQ(unit.Code()[unit.IndexOf(loopA->FTarget)].Code, icJump);
    EXPECT_EQ(unit.Code()[unit.IndexOf(loopB->FTarget)].Code, icJump);
    // The two conditional jumps each pop the single cell pushed before them, and there are no
    // locals, so the peak is 1.
    EXPECT_EQ(unit.StackSize(), 1);
}

TEST_F(UnitFixture, HandlerAndFinallyCodeAreAnalysedEvenWhenNothingJumpsThere)
{
    TQZVTry* block = unit.BeginProtectedBlock();
    // The block's bookkeeping lives in local cells: one for the finally return and two for the
    // exception. These are the 3 added to the depth in the stack size below.
    block->FFinallyRetVar = unit.AddLocalVar();
    block->FExceptionVar = unit.AddLocalVarArray(2);
    block->FHandlerLabel = unit.CreateLabel();
    block->FFinallyLabel = unit.CreateLabel();
    TQZVLabel* end = unit.CreateLabel();
    unit.Emit(icPush0);
    unit.Emit(icPop);
    // Ends the guarded range, so instructions 0 and 1 carry try index 0 while the icCallFinally at
    // 2 already carries -1.
    unit.EndProtectedBlock();
    unit.Emit(icCallFinally, block);
    unit.Emit(icJump, end);
    unit.BindLabel(block->FFinallyLabel);
    // Finally code reached only through icCallFinally, four cells deep.
    for (int i = 0; i < 4; ++i)
        unit.Emit(icPushUnassigned);
    for (int i = 0; i < 4; ++i)
        unit.Emit(icPop);
    unit.Emit(icFinallyRet, block);
    unit.BindLabel(block->FHandlerLabel);
    // Handler code reached by nothing in the code, only by a raise: six cells deep.
    for (int i = 0; i < 6; ++i)
        unit.Emit(icPush0);
    unit.Emit(icRaise);
    unit.BindLabel(end);
    unit.Emit(icRet);
    unit.EndEmit();
    // The handler's six cells are the peak. No jump leads to that code, so the analysis has to
    // start from the handler label as well as from instruction 0, or the stack would come out too
    // small.
    EXPECT_EQ(unit.StackSize(), 6 + 3);
    EXPECT_EQ(unit.TryCount(), 1);
    EXPECT_EQ(unit.TryAt(0), block);
    EXPECT_EQ(unit.Code()[0].TryIndex, 0);
    EXPECT_EQ(unit.Code()[2].TryIndex, -1);
}

TEST_F(UnitFixture, CallAndCaseJumpDepths)
{
    // Result cell, object, two arguments, value: the assigning member call drops them all.
    TQZVCall* put = unit.AddCall(7, u"Prop"_s, bkRound, 2, true, true, false);
    // Offsets count down from the top of the stack, and FArgsOffset is that of the first argument.
    // The value is at 0, the arguments at 2 and 1, the object at 3 and the result cell at 4.
    EXPECT_EQ(put->FArgsOffset, 2);
    EXPECT_EQ(put->FObjectOffset, 3);
    EXPECT_EQ(put->FResOffset, 4);
    TQZVCall* get = unit.AddCall(8, u"Foo"_s, bkRound, 2, false, false, true);
    // With neither value nor object on the stack the arguments move up to 1 and 0, and the result
    // cell lies just below them at 2.
    EXPECT_EQ(get->FArgsOffset, 1);
    EXPECT_EQ(get->FResOffset, 2);
    TQZVLabel* hit = unit.CreateLabel();
    unit.Emit(icPush, std::intptr_t(1));
    unit.Emit(icPush0);
    unit.Emit(icPush0);
    unit.Emit(icGlobCall, get); // depth 1: the result
    unit.Emit(icPush0);
    unit.Emit(icCaseJmpIfEqual, hit); // falls through with the selector
    unit.Emit(icPush0);
    unit.Emit(icPush0);
    unit.Emit(icCaseJmpIfInRange, hit);
    unit.Emit(icPop);
    unit.Emit(icRet);
    unit.BindLabel(hit);
    unit.Emit(icRet);
    unit.EndEmit();
    // The peak of 3 is met twice: result cell plus two arguments before the call, and selector
    // plus two range bounds before icCaseJmpIfInRange.
    EXPECT_EQ(unit.StackSize(), 3);
    EXPECT_EQ(unit.DisassembleInstr(unit.Code()[3]),
              u"icGlobCall           'Foo' bkRound args=2 res@2 used"_s);
}

TEST_F(UnitFixture, ForDescriptorsAllocateTheirCells)
{
    TQZVLabel* head = unit.CreateLabel();
    TQZVFor* plain = unit.AddFor(head, false);
    // Without a step no cell is taken for it: -1 marks it as absent, and the end value and loop
    // variable reference take cells 0 and 1.
    EXPECT_EQ(plain->FStepVar, -1);
    EXPECT_EQ(plain->FToVar, 0);
    EXPECT_EQ(plain->FLoopVarRef, 1);
    TQZVFor* stepped = unit.AddFor(head, 9, true);
    EXPECT_EQ(stepped->FStepVar, 2);
    EXPECT_EQ(stepped->FToVar, 3);
    EXPECT_EQ(stepped->FLoopVarRef, 4);
    // The loop variable's own index is stored as passed in and takes no new cell, so the count
    // below is 5: two cells for the plain loop and three for the stepped one.
    EXPECT_EQ(stepped->FLoopLocalVar, 9);
    EXPECT_EQ(unit.LocalVarCount(), 5);
    TQZVArrayRedim* redim = unit.AddArrayRedim(2, 12, true, 3);
    EXPECT_EQ(redim->FArgsOffset, 3);
    EXPECT_EQ(redim->FArrayOffset, 4);
}

TEST_F(UnitFixture, FirstBreakInstrBySourceRange)
{
    int old = 0;
    unit.BeginSourcePos(10, old);
    unit.Emit(icPush0); // not breakable
    unit.SetNextInstrBreakable();
    unit.Emit(icPop);
    unit.EndSourcePos(old);
    unit.BeginSourcePos(20, old);
    unit.SetNextInstrBreakable();
    unit.Emit(icRet);
    unit.EndSourcePos(old);
    unit.EndEmit();
    EXPECT_EQ(unit.MinSourcePos(), 10);
    EXPECT_EQ(unit.MaxSourcePos(), 20);
    const struct {
        // The range includes its start and excludes start plus length. Start 1 with length 10
        // reaches position 10 and finds instruction 1, while length 9 stops at position 9 and
        // finds nothing. Instruction 0 also sits at position 10 but is passed over because it is
        // not breakable.
        int start, length, expected;
    } cases[] = {{10, 5, 1}, {1, 10, 1}, {11, 10, 2}, {21, 100, -1}, {1, 9, -1}, {12, 5, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "+" << c.length);
        const TQZVInstr* found = unit.GetFirstBreakInstr(c.start, c.length);
        EXPECT_EQ(found ? unit.IndexOf(found) : -1, c.expected);
    }
}

// A code generator that leaves a cell behind on one path must fail at once, naming where: with
// the larger depth taken, the other path would run on cells it never pushed.
TEST(StackDepthAnalysis, FaultyCodeIsAnInternalError)
{
    // Each message gives the depth recorded first, then the conflicting one and the instruction it
    // came from. Changing the order in which paths are analysed can therefore alter these texts
    // even though the fault is still found.
    const struct {
        const char* why;
        std::function<void(TQZVByteCode&)> build;
        QString expected;
    } cases[] = {
        {"a branch skips a push that the join point expects",
         [](TQZVByteCode& AUnit) {
             TQZVLabel* join = AUnit.CreateLabel();
             AUnit.Emit(icPush0);
             AUnit.Emit(icPush0);
             AUnit.Emit(icPopJmpIfTrue, join); // 2: jumps with one cell
             AUnit.Emit(icPush0);              // 3: falls through with two
             AUnit.BindLabel(join);
             AUnit.Emit(icPop);
             AUnit.Emit(icRet);
         },
         u"Internal error in Unit: instruction 4 is reached with 1 and with 2 stack cells "
         "(from instruction 3)"_s},
        {"a loop body leaves a cell on every round",
         [](TQZVByteCode& AUnit) {
             TQZVLabel* head = AUnit.CreateLabel();
             AUnit.BindLabel(head);
             AUnit.Emit(icPush0);
             AUnit.Emit(icJump, head);
         },
         u"Internal error in Unit: instruction 0 is reached with 0 and with 1 stack cells "
         "(from instruction 1)"_s},
        {"a handler is also entered by falling into it with a cell",
         [](TQZVByteCode& AUnit) {
             // A raise enters the handler with an empty stack, so its label starts at depth 0.
             // Falling in from instruction 0 brings one cell, which conflicts.
             TQZVTry* block = AUnit.BeginProtectedBlock();
             block->FExceptionVar = AUnit.AddLocalVarArray(2);
             block->FHandlerLabel = AUnit.CreateLabel();
             AUnit.Emit(icPush0);
             AUnit.EndProtectedBlock();
             AUnit.BindLabel(block->FHandlerLabel);
             AUnit.Emit(icRet);
         },
         u"Internal error in Unit: instruction 1 is reached with 0 and with 1 stack cells "
         "(from instruction 0)"_s},
        {"more cells taken than pushed",
         [](TQZVByteCode& AUnit) {
             AUnit.Emit(icPush0);
             AUnit.Emit(icPlus);
             AUnit.Emit(icRet);
         },
         u"Internal error in Unit: instruction 1 takes 2 stack cells but finds 1"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh unit for each row, since a failed EndEmit leaves the unit not emitted. The name
        // given to BeginEmit is the one the expected messages quote.
        TQZVByteCode unit;
        unit.BeginEmit(u"Unit"_s, nullptr, 1);
        c.build(unit);
        try {
            unit.EndEmit();
            ADD_FAILURE() << "no error";
        } catch (const EQZVByteCode& error) {
            EXPECT_EQ(error.Message(), c.expected);
        }
        EXPECT_FALSE(unit.IsEmitted());
    }
}

// Paths that join with equal depths pass, however often they join.
TEST_F(UnitFixture, EqualDepthsJoinWithoutError)
{
    TQZVLabel* otherwise = unit.CreateLabel();
    TQZVLabel* done = unit.CreateLabel();
    TQZVLabel* head = unit.CreateLabel();
    // Bound at instruction 0, so the backward jump at 7 must return with the 0 cells the unit
    // starts with.
    unit.BindLabel(head);
    unit.Emit(icPush0);
    unit.Emit(icPopJmpIfFalse, otherwise);
    unit.Emit(icPush0); // x := if c then 0 else unassigned
    unit.Emit(icJump, done);
    unit.BindLabel(otherwise);
    unit.Emit(icPushUnassigned);
    // Instruction 5 is reached with one cell from the jump at 3 and with one by falling through
    // from 4, so the depths agree.
    unit.BindLabel(done);
    unit.Emit(icPop);
    unit.Emit(icPush0);
    unit.Emit(icPopJmpIfTrue, head);
    unit.Emit(icRet);
    unit.EndEmit();
    EXPECT_TRUE(unit.IsEmitted());
    EXPECT_EQ(unit.StackSize(), 1);
}

} // namespace
} // namespace qzv
