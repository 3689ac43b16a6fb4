// The debugger views attached to a source over Pascal scripts under the debugger: the call
// stack and its combo box, variables, watches (errors, endless expressions, enabling), the
// breakpoints view and the event log.
#include "DebugViewTestUtil.h"

#include <scripting/view/QZVIdeDebugCtrls.h>

#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qzv::test {
namespace {

// The texts of a model's rows under AParent, column AColumn, "name=value" for two columns.
QStringList rows(QAbstractItemModel& AModel, const QModelIndex& AParent = {})
{
    QStringList result;
    // Only the direct children that the model already lists are read; nothing here fetches further
    // pages.
    for (int i = 0; i < AModel.rowCount(AParent); ++i) {
        QString text = AModel.index(i, 0, AParent).data().toString();
        if (AModel.columnCount(AParent) > 1)
            text += u'=' + AModel.index(i, 1, AParent).data().toString();
        result << text;
    }
    return result;
}

// Returns the first row whose text in column 0 is exactly AName, or an invalid index when there is
// none, so callers check isValid() before using it.
QModelIndex rowNamed(QAbstractItemModel& AModel, const QString& AName, const QModelIndex& AParent = {})
{
    for (int i = 0; i < AModel.rowCount(AParent); ++i)
        if (AModel.index(i, 0, AParent).data().toString() == AName)
            return AModel.index(i, 0, AParent);
    return {};
}

using DebugViews = DebugViewFixture;

// The views are attached before the run and get their content from Source alone. The test moves
// the selected frame first from the combo box and then from the list, and checks each time that
// the other views follow.
TEST_F(DebugViews, BreakInANestedCallFillsTheStackAndChoosingAFrameMovesTheOtherViews)
{
    TQZVCallStackView stack(&Source);
    TQZVCallStackComboBox combo(&Source);
    TQZVVariablesView vars(&Source);
    TQZVWatchView watches(&Source);
    watches.Add(u"B"_s);
    watches.Add(u"K + 1"_s);
    Break(12);
    // Runs inside Run() at each stop. An ASSERT in such a callback leaves only the callback, not
    // the test, which is why counts are checked again after Run().
    AtBreak = [&](int) {
        if (BreakCount > 1)
            return; // the second call of Inner
        // Frame 0 is the innermost call and the global code comes last.
        EXPECT_EQ(rows(stack.Model()),
                  (QStringList{u"Unit1: Inner"_s, u"Unit1: Outer"_s, u"Unit1: Global code"_s}));
        EXPECT_EQ(stack.currentIndex().row(), 0);
        EXPECT_EQ(combo.count(), 3);
        EXPECT_EQ(combo.currentText(), u"Unit1: Inner"_s);
        EXPECT_EQ(combo.ItemIndex(), 0);
        // Outer(5) calls Inner with 6, so N is 6, K is 6 * 2 = 12 and the watch K + 1 gives 13.
        EXPECT_EQ(rows(vars.Model()), (QStringList{u"N=6"_s, u"K=12"_s, u"Pair={...}"_s}));
        EXPECT_EQ(rows(watches.Model())[1], u"K + 1=13"_s);
        EXPECT_EQ(watches.Model().index(0, 1).data().toString().contains(u"B"_s), true)
            << "B is not visible in Inner";

        // The combo box chooses frame 1 (Outer).
        combo.setCurrentIndex(1);
        // QComboBox emits activated only for a choice by the user, not for setCurrentIndex, so the
        // signal is sent by hand.
        Q_EMIT combo.activated(1);
        EXPECT_EQ(Source.StackFrameIndex(), 1);
        EXPECT_EQ(stack.currentIndex().row(), 1);
        EXPECT_EQ(rows(vars.Model()), (QStringList{u"A=5"_s, u"B=6"_s}));
        // The watch that failed in Inner now has a value, because watches are evaluated in the
        // selected frame.
        EXPECT_EQ(rows(watches.Model())[0], u"B=6"_s);

        // The list chooses frame 2 on double-click, not on a plain selection.
        stack.setCurrentIndex(stack.Model().index(2));
        EXPECT_EQ(Source.StackFrameIndex(), 1);
        Q_EMIT stack.doubleClicked(stack.Model().index(2));
        EXPECT_EQ(Source.StackFrameIndex(), 2);
        EXPECT_EQ(combo.currentIndex(), 2);
        // Total is still 0: the first call of Inner has not yet added its K at this line.
        EXPECT_EQ(rows(vars.Model()), (QStringList{u"Total=0"_s, u"Big={...}"_s}));
    };
    Run();
    EXPECT_EQ(BreakCount, 2); // Outer(5) and Outer(7)
    // Outside the break: empty views, the combo's single placeholder.
    EXPECT_EQ(stack.Model().rowCount(), 0);
    EXPECT_EQ(combo.count(), 1);
    EXPECT_EQ(combo.currentText(), u"Process is not accessible"_s);
    EXPECT_EQ(combo.ItemIndex(), -1);
    Q_EMIT combo.activated(0); // does nothing
    // Row 0 is the placeholder here and must not be taken for frame 0.
    EXPECT_EQ(Source.StackFrameIndex(), -1);
    EXPECT_EQ(vars.Model().rowCount(), 0);
    // The watches themselves outlive the run; only their values give way to the notice.
    EXPECT_EQ(rows(watches.Model()),
              (QStringList{u"B=[process not accessible]"_s, u"K + 1=[process not accessible]"_s}));
}

TEST_F(DebugViews, AVbScriptFillsTheSameViews)
{
    Script.SetLanguage(TQZVScriptLanguage::slNativeVb);
    Load({u"Dim Total"_s,               // 0
          u"Sub Inner(N)"_s,            // 1
          u"  Dim K"_s,                 // 2
          u"  K = N * 2"_s,             // 3
          u"  Total = Total + K"_s,     // 4
          u"End Sub"_s,                 // 5
          u"Sub Outer(A)"_s,            // 6
          u"  Inner A + 1"_s,           // 7
          u"End Sub"_s,                 // 8
          u"Total = 0"_s,               // 9
          u"Outer 5"_s});               // 10
    TQZVCallStackView stack(&Source);
    TQZVVariablesView vars(&Source);
    TQZVWatchView watches(&Source);
    watches.Add(u"K + 1"_s);
    Break(4);
    QStringList frames;
    AtBreak = [&](int) {
        frames = rows(stack.Model());
        // Only the presence of the row is checked, so other rows and their order are left open for
        // this language.
        EXPECT_TRUE(rows(vars.Model()).contains(u"K=12"_s)) << rows(vars.Model()).join(u' ').toStdString();
        EXPECT_EQ(rows(watches.Model()), QStringList{u"K + 1=13"_s});
        Source.SetStackFrameIndex(1);
        EXPECT_TRUE(rows(vars.Model()).contains(u"A=5"_s)) << rows(vars.Model()).join(u' ').toStdString();
    };
    Run();
    // The frames were copied during the break, as the view is empty by now. The size is asserted
    // first so that the indexing below stays in range.
    ASSERT_EQ(frames.size(), 3);
    EXPECT_TRUE(frames[0].startsWith(u"Unit1: "_s) && frames[0].contains(u"Inner"_s, Qt::CaseInsensitive))
        << frames[0].toStdString();
    EXPECT_TRUE(frames[1].contains(u"Outer"_s, Qt::CaseInsensitive)) << frames[1].toStdString();
}

TEST_F(DebugViews, WatchesFollowEachStepAndShowTheirErrors)
{
    TQZVWatchView watches(&Source);
    watches.Add(u"K"_s);
    watches.Add(u"Undeclared + 1"_s);
    // The divisor is 0 whatever number K holds, so this watch parses but fails when evaluated,
    // while the next one lacks its closing bracket and cannot be parsed.
    watches.Add(u"1 div (K - K)"_s);
    watches.Add(u"(K"_s);
    Break(9);
    Resumes = {TQZVBreakResumeKind::rkStepOver, TQZVBreakResumeKind::rkStepOver,
               TQZVBreakResumeKind::rkContinue};
    QStringList kValues;
    QStringList errors;
    AtBreak = [&](int ALine) {
        // The second call of Inner hits the breakpoint again, and that stop must not add to the
        // lists.
        if (BreakCount > 3)
            return;
        kValues << u"%1:%2"_s.arg(ALine).arg(watches.Model().index(0, 1).data().toString());
        if (BreakCount == 1)
            for (int i = 1; i < 4; ++i) {
                errors << watches.Model().index(i, 1).data().toString();
                // Errors are painted in their own colour.
                EXPECT_TRUE(watches.Model().index(i, 1).data(ErrorRole).toBool());
            }
    };
    Run();
    // The line before K is set shows it empty, then 12 after the step.
    ASSERT_EQ(kValues.size(), 3);
    EXPECT_EQ(kValues[1], u"10:12"_s);
    EXPECT_EQ(kValues[2], u"11:12"_s);
    ASSERT_EQ(errors.size(), 3);
    for (const QString& error : errors)
        EXPECT_FALSE(error.isEmpty());
    // Only a telling word of each message is checked, not its full wording.
    EXPECT_TRUE(errors[0].contains(u"Undeclared"_s, Qt::CaseInsensitive)) << errors[0].toStdString();
    EXPECT_TRUE(errors[1].contains(u"zero"_s, Qt::CaseInsensitive)) << errors[1].toStdString();
    EXPECT_NE(errors[2], errors[0]);
}

TEST_F(DebugViews, AnEndlessWatchIsCutOffAndTheScriptGoesOn)
{
    // The limit is in milliseconds and comes back in the text of the watch that was cut off.
    Debugger.SetEvalTimeLimit(100);
    TQZVWatchView watches(&Source);
    TQZVWatchItem* endless = watches.Add(u"Spin(1)"_s);
    // Stands after the endless watch to show that cutting one off does not keep the next from
    // being evaluated.
    TQZVWatchItem* plain = watches.Add(u"K"_s);
    Break(12);
    QStringList seen;
    AtBreak = [&](int) {
        // Two texts for each of the two stops: items 0 and 1 come from the first call of Inner, 2
        // and 3 from the second, where K is 8 * 2 = 16.
        seen << watches.Model().index(0, 1).data().toString()
             << watches.Model().index(1, 1).data().toString();
        EXPECT_TRUE(endless->TimedOut());
        EXPECT_FALSE(plain->TimedOut());
    };
    Run();
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[0], u"Evaluation cut off after 100 ms"_s);
    EXPECT_EQ(seen[1], u"12"_s);
    EXPECT_EQ(seen[3], u"16"_s);
    // The script ran to its end.
    EXPECT_EQ(Script.ReadVar(u"Total"_s).i4(), 12 + 16);
    // A watch that ends within the limit is not cut off: Spin(0) returns at once.
    watches.SetExpression(endless, u"Spin(0)"_s);
    EXPECT_FALSE(endless->TimedOut());
}

// Enabling a watch does not evaluate it by itself. The four texts collected are the disabled
// notice, the notice for a watch without a value, the value after a frame change, and the disabled
// notice again at the second stop.
TEST_F(DebugViews, ADisabledWatchIsNotEvaluatedUntilTheNextStateChangeAfterEnabling)
{
    TQZVWatchView watches(&Source);
    TQZVWatchItem* item = watches.Add(u"Total"_s);
    watches.SetEnabled(item, false);
    Break(12);
    QStringList seen;
    AtBreak = [&](int) {
        seen << watches.Model().index(0, 1).data().toString();
        EXPECT_EQ(item->Vars().Root(), nullptr) << "a disabled watch is not evaluated";
        if (BreakCount == 1) {
            watches.SetEnabled(item, true);
            seen << watches.Model().index(0, 1).data().toString();
            // Choosing another frame counts as a state change, so the watch is evaluated now;
            // Total is 0 in the global frame.
            Source.SetStackFrameIndex(2);
            seen << watches.Model().index(0, 1).data().toString();
            // Disabled again so that the check for a null root at the top also holds at the second
            // stop.
            watches.SetEnabled(item, false);
        }
    };
    Run();
    EXPECT_EQ(seen, (QStringList{u"[disabled]"_s, u"[process not accessible]"_s, u"0"_s,
                                 u"[disabled]"_s}));
}

TEST_F(DebugViews, WatchKeysAddEditDeleteAndToggle)
{
    TQZVWatchView watches(&Source);
    watches.resize(300, 200);
    // The keys open real editors, and the search below picks the new one by its visibility, so the
    // view has to be on screen.
    watches.show();
    Break(12);
    AtBreak = [&](int) {
        if (BreakCount > 1)
            return;
        QTest::keyClick(&watches, Qt::Key_A, Qt::ControlModifier);
        ASSERT_EQ(watches.Items().Count(), 1);
        auto* editor = watches.findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr) << "Ctrl+A opens an editor for the new watch";
        QTest::keyClicks(editor, u"K * 3"_s);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the delegate commits through a queued call
        // K is 12 in the first call, so the value 36 shows that the typed expression was committed
        // and evaluated within the same break.
        EXPECT_EQ(rows(watches.Model()), QStringList{u"K * 3=36"_s});
        // Ctrl+A, then nothing typed: the empty watch goes again.
        QTest::keyClick(&watches, Qt::Key_A, Qt::ControlModifier);
        ASSERT_EQ(watches.Items().Count(), 2);
        editor = nullptr;
        for (QLineEdit* open : watches.findChildren<QLineEdit*>())
            if (open->isVisible())
                editor = open; // the last editor is still on its way out
        ASSERT_NE(editor, nullptr);
        // Escape cancels the edit. Only the new, still empty watch is removed; the first one
        // stays.
        QTest::keyClick(editor, Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_EQ(watches.Items().Count(), 1);
        // The closed editor may have held the focus, and Space and Delete act on the current row,
        // so both are set explicitly.
        watches.setFocus();
        watches.setCurrentIndex(watches.Model().index(0, 0));
        QTest::keyClick(&watches, Qt::Key_Space);
        EXPECT_FALSE(watches.Items().Items(0)->Enabled());
        EXPECT_EQ(watches.Model().index(0, 1).data().toString(), u"[disabled]"_s);
        // The check box does the same.
        watches.Model().setData(watches.Model().index(0, 0), Qt::Checked, Qt::CheckStateRole);
        EXPECT_TRUE(watches.Items().Items(0)->Enabled());
        QTest::keyClick(&watches, Qt::Key_Delete);
        EXPECT_EQ(watches.Items().Count(), 0);
    };
    Run();
    // The second stop is still reached, so the editing and the event processing inside the first
    // one did not disturb the run.
    EXPECT_EQ(BreakCount, 2);
}

TEST_F(DebugViews, AHugeArrayShowsItsFirstPageAndFetchesMoreOnDemand)
{
    TQZVVariablesView vars(&Source);
    // In this mode the tree has a single root, the value of the given expression, instead of the
    // variables of the frame.
    vars.SetKind(TQZVVariablesView::dkExpression);
    vars.SetExpression(u"Big"_s);
    vars.resize(300, 400);
    vars.show();
    Break(23);
    AtBreak = [&](int) {
        ASSERT_TRUE(vars.ShowRoot());
        const QModelIndex root = vars.Model().index(0, 0);
        EXPECT_EQ(root.data().toString(), u"Big"_s);
        // The row must claim children while it lists none; otherwise the tree would offer no way
        // to open it.
        EXPECT_TRUE(vars.Model().hasChildren(root));
        EXPECT_EQ(vars.Model().rowCount(root), 0) << "nothing listed before the row opens";
        // QTreeView asks the model to fetch when a row opens, and that brings in the first page.
        vars.expand(root);
        EXPECT_EQ(vars.Model().rowCount(root), TQZVVarsModel::kPageSize);
        // Only one page was asked of the engine, not 100,000 elements.
        EXPECT_LE(vars.Root()->FetchedCount(), TQZVVarsModel::kPageSize);
        // The array starts at index 0, so the row number and the element index agree.
        EXPECT_EQ(vars.Model().index(1, 0, root).data().toString(), u"[1]"_s);
        ASSERT_TRUE(vars.Model().canFetchMore(root));
        vars.Model().fetchMore(root);
        EXPECT_EQ(vars.Model().rowCount(root), 2 * TQZVVarsModel::kPageSize);
        // Row 300 exists only if two pages hold more than 300 rows; a smaller kPageSize would need
        // another row here.
        EXPECT_EQ(vars.Model().index(300, 0, root).data().toString(), u"[300]"_s);
        // A parent found again under a large page without a search.
        EXPECT_EQ(vars.Model().parent(vars.Model().index(300, 0, root)), root);
    };
    Run();
    EXPECT_EQ(BreakCount, 1);
}

TEST_F(DebugViews, ExpandedRowsStayExpandedAcrossSteps)
{
    TQZVVariablesView vars(&Source);
    vars.resize(300, 300);
    vars.show();
    Break(12);
    // One step gives two stops in the first call of Inner. The breakpoint then stops in the second
    // call too, which the callback skips.
    Resumes = {TQZVBreakResumeKind::rkStepOver};
    QStringList seen;
    AtBreak = [&](int) {
        if (BreakCount > 2)
            return;
        // Looked up afresh at each stop, since a model index must not be kept while the model
        // changes.
        const QModelIndex pair = rowNamed(vars.Model(), u"Pair"_s);
        ASSERT_TRUE(pair.isValid());
        if (BreakCount == 1)
            vars.expand(pair);
        // The row is opened only at the first stop, so at the second one this shows that the view
        // restored it.
        EXPECT_TRUE(vars.isExpanded(pair));
        seen << rows(vars.Model(), pair).join(u' ');
    };
    Run();
    EXPECT_EQ(seen, (QStringList{u"[0]=12 [1]='two'"_s, u"[0]=12 [1]='two'"_s}));
}

// Breakpoints are changed through the debugger, through the model and through the view, and the
// rows are read right after each change without running the event loop.
TEST_F(DebugViews, BreakpointsShowTheirColumnsAndChangesAtOnce)
{
    TQZVBreakpointsView view(&Source);
    QSignalSpy edits(&view, &TQZVBreakpointsView::BreakpointEditRequested);
    TQZVBreakpoint* counted = Break(12);
    counted->SetPassCount(3);
    TQZVBreakpoint* logged = Break(17);
    logged->SetCondition(u"A > 0"_s);
    logged->SetGroup(u"G1"_s);
    logged->Action().SetBreak(false);
    logged->Action().SetLogMessage(u"in Outer"_s);
    logged->Action().SetEvalExpression(u"A"_s);
    logged->Action().SetEnableGroup(u"G2"_s);
    logged->Action().SetDisableGroup(u"G3"_s);
    logged->Action().SetLogStackFrames(2);
    TQZVBreakpoint* all = Break(21);
    all->Action().SetLogStackFrames(kLogAllStackFrames);
    all->SetEnabled(false);
    TQZVBreakpointsModel& model = view.Model();
    ASSERT_EQ(model.rowCount(), 3);
    // Lines count from 0 in the debugger and from 1 in the view: 12 is shown as 13.
    EXPECT_EQ(rows(model), (QStringList{u"Unit1=13"_s, u"Unit1=18"_s, u"Unit1=22"_s}));
    // Joins all columns of a row. An empty cell stays as a gap between two bars, so a shifted
    // column shows up in the comparison.
    const auto cells = [&](int ARow) {
        QStringList result;
        for (int c = 0; c < TQZVBreakpointsModel::colCount; ++c)
            result << model.index(ARow, c).data().toString();
        return result.join(u" | "_s);
    };
    // The action text has no "Break", because stopping is switched off for this one. The last
    // three cells are the pass count, the group and the hits.
    EXPECT_EQ(cells(1), u"Unit1 | 18 | A > 0 | Log message 'in Outer', Eval expression 'A', "
                        "Enable group 'G2', Disable group 'G3', Log 2 stack frame(s) | 0 | G1 | 0"_s);
    EXPECT_EQ(cells(2), u"Unit1 | 22 |  | Break, Log all stack frames | 0 |  | 0"_s);
    EXPECT_EQ(model.index(2, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);

    // Pass counts and hits as the script runs: Inner runs twice, Outer twice.
    Run();
    // Two hits of the three asked for, as Inner runs only twice.
    EXPECT_EQ(cells(0), u"Unit1 | 13 |  | Break | 2 of 3 |  | 2"_s);
    EXPECT_EQ(model.index(1, TQZVBreakpointsModel::colHits).data().toInt(), 2);

    // Moved by an edit above them: the line shows at once.
    Debugger.MoveBreakpoints(std::vector<TQZVBreakpoint*>{counted, logged},
                             std::vector<int>{13, 18});
    // The two lists are matched by position: counted goes to 13, shown as 14, and logged to 18,
    // shown as 19. The third was not passed and stays at 22.
    EXPECT_EQ(rows(model), (QStringList{u"Unit1=14"_s, u"Unit1=19"_s, u"Unit1=22"_s}));

    // The check box and Space toggle Enabled; Delete deletes; double-click asks for the dialog.
    model.setData(model.index(2, 0), Qt::Checked, Qt::CheckStateRole);
    EXPECT_TRUE(all->Enabled());
    view.setCurrentIndex(model.index(0, 0));
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_FALSE(counted->Enabled());
    EXPECT_EQ(model.index(0, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    // Any cell will do: the request carries the breakpoint of the row, here logged.
    Q_EMIT view.doubleClicked(model.index(1, 3));
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits.at(0).at(0).value<TQZVBreakpoint*>(), logged);
    // Row 0 is still current, since the signal sent by hand does not move the selection. So
    // counted is deleted, and its pointer must not be used from here on.
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_EQ(Debugger.BreakpointCount(), 2);
    EXPECT_EQ(rows(model), (QStringList{u"Unit1=19"_s, u"Unit1=22"_s}));
    // Set on the debugger, not through the view, which still has to list it.
    Debugger.SetBreakpoint(Script.DebugModule(), 3);
    EXPECT_EQ(model.rowCount(), 3);
    Debugger.ClearBreakpoints();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(DebugViews, LogOnlyBreakpointsFillTheEventLogInOrder)
{
    TQZVEventLogView log(&Source);
    log.Model().SetAsyncUpdate(false);
    TQZVBreakpoint* bp = Break(9);
    // Without the break the script runs straight through, and each hit only logs.
    bp->Action().SetBreak(false);
    bp->Action().SetLogMessage(u"entering Inner"_s);
    bp->Action().SetEvalExpression(u"N"_s);
    Run();
    QStringList seen;
    // Each entry is the number of the message kind followed by its text. A hit gives the place,
    // the message and the value in this order, with N = 6 in the first call and 8 in the second.
    for (int i = 0; i < log.Model().Count(); ++i)
        seen << u"%1 %2"_s.arg(int(log.Model().Kind(i))).arg(log.Model().Message(i));
    EXPECT_EQ(seen, (QStringList{
                        u"1 Breakpoint at Unit1, line: 10"_s,
                        u"2 Breakpoint message: entering Inner"_s,
                        u"3 Breakpoint expression N: 6"_s,
                        u"1 Breakpoint at Unit1, line: 10"_s,
                        u"2 Breakpoint message: entering Inner"_s,
                        u"3 Breakpoint expression N: 8"_s,
                    }));
    EXPECT_EQ(log.currentIndex().row(), 5) << "the newest message is shown";

    // Only the kinds asked for come from the source.
    log.Clear();
    // The set of kinds is a mask with one bit for each kind, so this lets through the breakpoint
    // messages alone: one for each of the two calls.
    log.Model().SetSourceMessageKinds(1u << dmLogMessage);
    Script.Close(false, false);
    Run();
    EXPECT_EQ(log.Model().Count(), 2);

    // Copy: the selected rows, else everything.
    log.clearSelection();
    // With nothing selected the whole log is copied, one message to a line and no line break at
    // the end.
    log.CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(),
              u"Breakpoint message: entering Inner\nBreakpoint message: entering Inner"_s);
}

TEST_F(DebugViews, TheLogKeepsAtMostMaxMessageCountMessages)
{
    // The log also works without a source; messages then come only from direct calls.
    TQZVEventLogView log(nullptr);
    TQZVEventLogModel& model = log.Model();
    model.SetAsyncUpdate(false);
    const auto texts = [&] {
        QStringList result;
        for (int i = 0; i < model.Count(); ++i)
            result << model.Message(i);
        return result.join(u' ');
    };
    // Each case sets a limit, logs the messages, changes the limit and compares what is left; -1
    // means no limit. Adding to a full log drops the oldest message, but lowering the limit drops
    // the newest. With a limit of 3, A to E leave C D E, and lowering it to 2 leaves C D.
    const struct {
        const char* why;
        int maxBefore;
        QStringList messages;
        int maxAfter;
        QString expected;
    } cases[] = {
        {"a full ring drops the oldest", 3, {u"A"_s, u"B"_s, u"C"_s, u"D"_s}, 3, u"B C D"_s},
        {"lowering the limit keeps the oldest", -1,
         {u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s}, 2, u"A B"_s},
        {"lowering after wrapping keeps the oldest in order", 3,
         {u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s}, 2, u"C D"_s},
        {"a limit of 0 keeps nothing", 0, {u"A"_s}, 0, u""_s},
        {"raising the limit keeps all", 2, {u"A"_s, u"B"_s, u"C"_s}, -1, u"B C"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The limit of the previous case is lifted and its messages cleared, so that each case
        // starts from an empty log.
        model.SetMaxMessageCount(-1);
        model.Clear();
        model.SetMaxMessageCount(c.maxBefore);
        for (const QString& message : c.messages)
            log.LogMessage(message);
        model.SetMaxMessageCount(c.maxAfter);
        EXPECT_EQ(texts(), c.expected);
        // Updates are synchronous here, so the rows shown and the messages kept must agree at
        // once.
        EXPECT_EQ(model.rowCount(), model.Count());
        for (int i = 0; i < model.Count(); ++i)
            EXPECT_EQ(model.Kind(i), dmDebuggerOutput);
    }
}

TEST_F(DebugViews, ABurstOfMessagesIsShownOnceControlReturns)
{
    TQZVEventLogView log(&Source);
    QSignalSpy shown(&log.Model(), &TQZVEventLogModel::RowsShown);
    for (int i = 0; i < 50; ++i)
        log.LogMessage(u"message %1"_s.arg(i));
    // Updates are asynchronous by default: the messages wait until the event loop runs, then the
    // whole burst is shown in one go with a single RowsShown.
    EXPECT_EQ(log.Model().rowCount(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(log.Model().rowCount(), 50);
    EXPECT_EQ(shown.count(), 1);
}

TEST_F(DebugViews, LogColoursStayReadableOnADarkBase)
{
    TQZVEventLogView log(nullptr);
    QPalette dark = log.palette();
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    log.setPalette(dark);
    // Goes through the kinds by number, so a newly added kind is checked too once kKindCount
    // covers it.
    for (int kind = 0; kind < TQZVEventLogModel::kKindCount; ++kind) {
        const auto colors = log.PaintColors(TQZVDebugMsgKind(kind), false);
        // Lightness runs from 0 to 255; a gap of 90 is the least accepted as readable, whichever
        // of the two colours is lighter.
        EXPECT_GE(std::abs(colors.Fore.lightness() - colors.Back.lightness()), 90) << kind;
        // Selected rows swap the colours.
        const auto selected = log.PaintColors(TQZVDebugMsgKind(kind), true);
        EXPECT_EQ(selected.Fore, colors.Back);
    }
    // Navy keeps its hue on the dark base.
    EXPECT_EQ(log.PaintColors(dmDebuggerOutput, false).Fore.hslHue(), QColor(0, 0, 0x80).hslHue());
}

} // namespace
} // namespace qzv::test
