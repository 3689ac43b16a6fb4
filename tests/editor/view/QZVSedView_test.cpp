// The edit view driven by key, mouse and input-method events on the offscreen platform.
#include <editor/QZVSedDocument.h>
#include <editor/QZVSedParser.h>
#include <editor/view/QZVSedView.h>

#include <platform/regexp/QZVRegExpr.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace qzv;
using namespace Qt::StringLiterals;
using C = TQZVEditCommand;

// Fontconfig keeps its configuration until exit on purpose; its allocations are not ours.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer looks this hook up by its C name at run time and drops leaks whose stack
    // matches the pattern after "leak:".
    return "leak:libfontconfig.so\n";
}

namespace {

QApplication& app()
{
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these have
    // to be static and not locals of the call.
    static int argc = 1;
    static char name[] = "qzv_editor_view_test";
    static char* argv[] = {name, nullptr};
    // Built on the first call and then shared by the tests, since a process may have just one
    // application object. It is not deleted here.
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// Gives a test its own document, parser and shown view, wired together in SetUp. Tests press keys
// through Key and Type, then compare the document's text with the view's caret and selection.
class EditViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before the view is made, because a widget can't be constructed without a
        // QApplication.
        app();
        parser.SetSchemesDir(QStringLiteral(QZV_DATA_DIR) + u"/schemes"_s);
        parser.LoadSchemeDoc(u"Pascal"_s, u"Default"_s);
        doc.SetParser(&parser);
        view = std::make_unique<TQZVEditView>();
        view->resize(640, 400);
        view->SetDocument(&doc);
        view->show();
    }
    void TearDown() override
    {
        // The view goes first, while the document it shows is still alive.
        view.reset();
        // Members are destroyed in reverse order, so the parser dies before the document.
        // Detaching it here keeps the document from holding a pointer to a dead parser.
        doc.SetParser(nullptr);
    }
    void SetText(const QString& AText, TQZVTextPos ACaret = {})
    {
        doc.SetText(AText);
        // Without this, a Ctrl+Z in a test could go on to undo the loading of its own start text.
        doc.ClearUndo();
        // The caret is set last because the position refers to the new text.
        view->SetCaret(ACaret);
    }
    // QTest delivers press and release straight to the view before returning, so the result can be
    // checked on the next line.
    void Key(Qt::Key AKey, Qt::KeyboardModifiers AMods = {}) { QTest::keyClick(view.get(), AKey, AMods); }
    void Type(const QString& AText) { QTest::keyClicks(view.get(), AText); }
    QString Text() const { return doc.Text(); }

    TQZVEditDocument doc;
    TQZVEditParser parser;
    // A pointer, because the fixture's members are constructed before SetUp has called app(),
    // which is too early for a widget.
    std::unique_ptr<TQZVEditView> view;
};

Qt::Key toKey(QKeyCombination AKey) { return AKey.key(); }

} // namespace

// Every row of the built-in table reaches its command through a key press in its mode.
TEST_F(EditViewTest, EveryDefaultBindingRunsItsCommand)
{
    SetText(u"alpha beta\ngamma\n"_s);
    for (const TQZVDefaultBindingRow& row : DefaultBindingTable()) {
        const TQZVEditCommandModes modes = row.Modes;
        for (TQZVEditCommandMode mode : {TQZVEditCommandMode::cmForView, TQZVEditCommandMode::cmForCompletion,
                                         TQZVEditCommandMode::cmForIncSearch}) {
            // A row bound in several modes is tried once in each of them; sedUp, for example, in
            // the view and in incremental search.
            if (!modes.testFlag(mode))
                continue;
            SCOPED_TRACE(EditCommandName(row.Command).toStdString() + " mode " + std::to_string(int(mode)));
            // No hook may be set while the mode is being prepared, or it would record and cancel
            // the commands that switch the mode.
            view->OnBeforeCommand = nullptr;
            view->SetCaret({1, 2});
            if (mode == TQZVEditCommandMode::cmForCompletion) {
                view->SetCaret({1, 1}); // after "g": "gamma" is offered
                view->InvokeCommand(C::sedCompletionShow);
            } else if (mode == TQZVEditCommandMode::cmForIncSearch) {
                view->InvokeCommand(C::sedIncrementalSearchStart);
            }
            // In the wrong mode the key could resolve to another command, and the failure below
            // would point at the binding instead of the setup.
            ASSERT_EQ(view->Mode(), mode);
            std::vector<C> ran;
            // The hook sees the command before it runs. Recording and then cancelling it proves
            // the binding while text and caret stay as they were, so the same text serves the
            // whole table.
            view->OnBeforeCommand = [&](C& ACommand, QString&, bool& ACancel) {
                ran.push_back(ACommand);
                ACancel = true;
            };
            QTest::keyClick(view.get(), toKey(row.Keys), row.Keys.keyboardModifiers());
            // Exactly one: a key that ran nothing and a key that ran two commands both fail. The
            // index below needs the element as well.
            ASSERT_EQ(ran.size(), 1u);
            EXPECT_EQ(ran[0], row.Command);
            // Taken off before the two calls below, which it would cancel, and before ran, which
            // it holds by reference, goes out of scope.
            view->OnBeforeCommand = nullptr;
            // The tested command was cancelled, so a completion list or a search is still open.
            // Both are closed here whatever the mode was, and the next pass starts from the view
            // mode.
            view->InvokeCommand(C::sedCompletionCancel);
            view->InvokeCommand(C::sedIncrementalSearchCancel);
            ASSERT_EQ(view->Mode(), TQZVEditCommandMode::cmForView);
        }
    }
}

// What the commands do to text, caret and selection. The caret starts at (1, 3), inside "ghijkl".
TEST_F(EditViewTest, CommandsChangeTextCaretAndSelection)
{
    const QString start = u"abc def\nghijkl mno\n  xy\nend"_s;
    // Positions are zero-based line and column. "next word" goes from column 3 to 7, past the
    // blank. "ctrl+tab" fills from column 3 to the next multiple of 8, so five blanks. In the copy
    // case Right leaves the selection at its right end, column 3, rather than stepping from the
    // caret at 0, so the paste gives "ghighijkl" with the caret at 6.
    const struct {
        const char* why;
        // Pressed in order on the same view, so later keys work on what the earlier ones left
        // behind.
        std::vector<QKeyCombination> keys;
        QString text;
        TQZVTextPos caret;
        // An empty value means that nothing may be selected; QString treats null and empty as
        // equal.
        QString selected;
    } cases[] = {
        {"left", {Qt::Key_Left}, start, {1, 2}, {}},
        {"right", {Qt::Key_Right}, start, {1, 4}, {}},
        {"up keeps the column", {Qt::Key_Up}, start, {0, 3}, {}},
        {"down to a short line stops at its end", {Qt::Key_Down}, start, {2, 3}, {}},
        {"home", {Qt::Key_Home}, start, {1, 0}, {}},
        {"end", {Qt::Key_End}, start, {1, 10}, {}},
        {"text home", {Qt::CTRL | Qt::Key_Home}, start, {0, 0}, {}},
        {"text end", {Qt::CTRL | Qt::Key_End}, start, {3, 3}, {}},
        {"next word", {Qt::CTRL | Qt::Key_Right}, start, {1, 7}, {}},
        {"previous word", {Qt::CTRL | Qt::Key_Left}, start, {1, 0}, {}},
        {"select left", {Qt::SHIFT | Qt::Key_Left, Qt::SHIFT | Qt::Key_Left}, start, {1, 1}, u"hi"_s},
        {"select to line end", {Qt::SHIFT | Qt::Key_End}, start, {1, 10}, u"jkl mno"_s},
        {"select up", {Qt::SHIFT | Qt::Key_Up}, start, {0, 3}, u" def\nghi"_s},
        {"select word right", {Qt::CTRL | Qt::SHIFT | Qt::Key_Right}, start, {1, 7}, u"jkl "_s},
        {"select all", {Qt::CTRL | Qt::Key_A}, start, {3, 3}, start},
        {"typing", {Qt::Key_X, Qt::Key_Y}, u"abc def\nghixyjkl mno\n  xy\nend"_s, {1, 5}, {}},
        {"backspace", {Qt::Key_Backspace}, u"abc def\nghjkl mno\n  xy\nend"_s, {1, 2}, {}},
        {"shift backspace", {Qt::SHIFT | Qt::Key_Backspace}, u"abc def\nghjkl mno\n  xy\nend"_s, {1, 2}, {}},
        {"delete", {Qt::Key_Delete}, u"abc def\nghikl mno\n  xy\nend"_s, {1, 3}, {}},
        {"delete word right", {Qt::CTRL | Qt::Key_Delete}, u"abc def\nghimno\n  xy\nend"_s, {1, 3}, {}},
        {"delete word left", {Qt::CTRL | Qt::Key_Backspace}, u"abc def\njkl mno\n  xy\nend"_s, {1, 0}, {}},
        {"delete to line end", {Qt::CTRL | Qt::Key_K}, u"abc def\nghi\n  xy\nend"_s, {1, 3}, {}},
        {"delete to line wrap", {Qt::CTRL | Qt::SHIFT | Qt::Key_K}, u"abc def\nghi\n  xy\nend"_s, {1, 3}, {}},
        {"delete line", {Qt::CTRL | Qt::Key_Y}, u"abc def\n  xy\nend"_s, {1, 0}, {}},
        {"backspace deletes the selection", {Qt::SHIFT | Qt::Key_Right, Qt::SHIFT | Qt::Key_Right, Qt::Key_Backspace},
         u"abc def\nghil mno\n  xy\nend"_s, {1, 3}, {}},
        {"typing replaces the selection", {Qt::SHIFT | Qt::Key_Home, Qt::Key_Z}, u"abc def\nzjkl mno\n  xy\nend"_s, {1, 1}, {}},
        {"new line", {Qt::Key_Return}, u"abc def\nghi\njkl mno\n  xy\nend"_s, {2, 0}, {}},
        {"undo of typing", {Qt::Key_X, Qt::Key_Y, Qt::CTRL | Qt::Key_Z}, start, {1, 3}, {}},
        {"redo", {Qt::Key_X, Qt::CTRL | Qt::Key_Z, Qt::CTRL | Qt::SHIFT | Qt::Key_Z}, u"abc def\nghixjkl mno\n  xy\nend"_s, {1, 4}, {}},
        {"indent", {Qt::CTRL | Qt::SHIFT | Qt::Key_I}, u"abc def\n  ghijkl mno\n  xy\nend"_s, {1, 5}, {}},
        {"unindent", {Qt::Key_Down, Qt::CTRL | Qt::SHIFT | Qt::Key_U}, u"abc def\nghijkl mno\nxy\nend"_s, {2, 1}, {}},
        {"indent to the line above", {Qt::Key_Down, Qt::Key_Down, Qt::CTRL | Qt::Key_I}, u"abc def\nghijkl mno\n  xy\n  end"_s, {3, 5}, {}},
        {"unindent to the line above", {Qt::Key_Down, Qt::CTRL | Qt::Key_U}, u"abc def\nghijkl mno\nxy\nend"_s, {2, 1}, {}},
        {"ctrl+tab inserts a tab's worth", {Qt::CTRL | Qt::Key_Tab}, u"abc def\nghi     jkl mno\n  xy\nend"_s, {1, 8}, {}},
        {"overwrite", {Qt::Key_Insert, Qt::Key_Q}, u"abc def\nghiqkl mno\n  xy\nend"_s, {1, 4}, {}},
        {"cut and paste", {Qt::SHIFT | Qt::Key_Home, Qt::CTRL | Qt::Key_X, Qt::Key_End, Qt::CTRL | Qt::Key_V},
         u"abc def\njkl mnoghi\n  xy\nend"_s, {1, 10}, {}},
        {"copy with ctrl+ins, paste with shift+ins", {Qt::SHIFT | Qt::Key_Home, Qt::CTRL | Qt::Key_Insert, Qt::Key_Right, Qt::SHIFT | Qt::Key_Insert},
         u"abc def\nghighijkl mno\n  xy\nend"_s, {1, 6}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Text, undo history and caret are reset here, so a case does not depend on the ones
        // before it.
        SetText(start, {1, 3});
        // The Insert key in the "overwrite" case switches a setting of the view, which SetText
        // does not reset. Left on, it would make typing in the following cases replace characters.
        view->SetSettings(view->Settings() & ~TQZVViewSettings(TQZVViewSetting::vsOverwrite));
        for (const QKeyCombination& k : c.keys)
            QTest::keyClick(view.get(), k.key(), k.keyboardModifiers());
        EXPECT_EQ(Text(), c.text);
        // Line and column are printed by hand so that a failure shows where the caret really was.
        EXPECT_EQ(view->Caret(), c.caret) << view->Caret().Line << ":" << view->Caret().Col;
        EXPECT_EQ(view->SelectedText(), c.selected);
    }
}

TEST_F(EditViewTest, UndoAndRedoRestoreTextCaretAndSelection)
{
    SetText(u"one two three\nfour"_s, {0, 4});
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_EQ(view->SelectedText(), u"two"_s);
    // Replaces the selection. Removing "two" and inserting "2" count as one undo step, since a
    // single Ctrl+Z below brings the word back.
    Type(u"2"_s);
    EXPECT_EQ(Text(), u"one 2 three\nfour"_s);
    // Moves the caret away first, so its return to (0, 7) must come from the undo record and not
    // from where it happened to be.
    view->SetCaret({1, 4});
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), u"one two three\nfour"_s);
    EXPECT_EQ(view->SelectedText(), u"two"_s);
    EXPECT_EQ(view->Caret(), (TQZVTextPos{0, 7}));
    Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Text(), u"one 2 three\nfour"_s);
    // Redo puts back the caret the undo started from.
    EXPECT_EQ(view->Caret(), (TQZVTextPos{1, 4}));
}

TEST_F(EditViewTest, StickyColumnSurvivesShortLines)
{
    SetText(u"0123456789012345678901234\nshort\n0123456789012345678901234\nx\n0123456789012345678901234"_s, {0, 20});
    Key(Qt::Key_Down);
    // "short" has five characters, so the caret stops at column 5 while the view goes on
    // remembering column 20.
    EXPECT_EQ(view->Caret(), (TQZVTextPos{1, 5}));
    Key(Qt::Key_Down);
    EXPECT_EQ(view->Caret(), (TQZVTextPos{2, 20}));
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    EXPECT_EQ(view->Caret(), (TQZVTextPos{4, 20}));
    // A horizontal move takes a new column.
    Key(Qt::Key_Left);
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    EXPECT_EQ(view->Caret(), (TQZVTextPos{2, 19}));
}

TEST_F(EditViewTest, ReadOnlyViewBeepsOnEditsAndStillCopies)
{
    SetText(u"keep me"_s, {0, 0});
    view->SetReadOnly(true);
    QSignalSpy beeps(view.get(), &TQZVEditView::Beeped);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    // Cut would change the text, so it beeps and leaves "ke" in place and still selected for the
    // copy below.
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_EQ(Text(), u"keep me"_s);
    // Emptied so that the "ke" found below can have come from Ctrl+C alone.
    QGuiApplication::clipboard()->clear();
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"ke"_s);
    Type(u"z"_s);
    EXPECT_EQ(Text(), u"keep me"_s);
    // The total so far: one beep for the cut, one for the typed letter. Selecting and copying add
    // none.
    EXPECT_EQ(beeps.count(), 2);
}

TEST_F(EditViewTest, CustomBindingsReplaceDefaultsAndTakeSequences)
{
    SetText(u"abc"_s, {0, 3});
    TQZVEditCommandList custom;
    auto& undo = custom.Add(C::sedUndo);
    undo.Modes = TQZVEditCommandMode::cmForView;
    // The empty second key makes this a binding of a single keystroke.
    undo.Bindings.push_back({QKeyCombination(Qt::AltModifier, Qt::Key_Backspace), {}});
    auto& home = custom.Add(C::sedTextHome);
    home.Modes = TQZVEditCommandMode::cmForView;
    home.Bindings.push_back({QKeyCombination(Qt::ControlModifier, Qt::Key_K), QKeyCombination(Qt::ControlModifier, Qt::Key_B)});
    view->SetCustomKeyBindings(custom);
    Type(u"d"_s);
    Key(Qt::Key_Z, Qt::ControlModifier);
    // Undo now has a custom item, so the default Ctrl+Z no longer undoes, and it types nothing
    // either.
    EXPECT_EQ(Text(), u"abcd"_s);
    Key(Qt::Key_Backspace, Qt::AltModifier);
    EXPECT_EQ(Text(), u"abc"_s);
    // Ctrl+K Esc runs nothing (Ctrl+K alone would delete to the line end); Ctrl+K Ctrl+B runs.
    view->SetCaret({0, 1});
    Key(Qt::Key_K, Qt::ControlModifier);
    Key(Qt::Key_Escape);
    // Had the first Ctrl+K run its default command at column 1, just "a" would be left.
    EXPECT_EQ(Text(), u"abc"_s);
    EXPECT_EQ(view->Caret(), (TQZVTextPos{0, 1}));
    Key(Qt::Key_K, Qt::ControlModifier);
    Key(Qt::Key_B, Qt::ControlModifier);
    // The sequence ran sedTextHome, which took the caret from column 1 to the start of the text.
    EXPECT_EQ(view->Caret(), (TQZVTextPos{0, 0}));
    EXPECT_EQ(Text(), u"abc"_s);
}

TEST_F(EditViewTest, FoldingHidesAndShowsTheBlocksLines)
{
    SetText(u"program P;\nbegin\n  A;\n  B;\n  C;\nend;\nX;\nY;"_s);
    parser.EnsureLineParsed(7);
    ASSERT_TRUE(parser.IsFoldStart(1));
    view->CollapseFold(1);
    EXPECT_TRUE(view->IsFolded(1));
    for (int line : {2, 3, 4, 5})
        EXPECT_FALSE(view->IsLineVisible(line)) << line;
    EXPECT_TRUE(view->IsLineVisible(1));
    EXPECT_TRUE(view->IsLineVisible(6));
    // Down from the fold's line goes past the hidden lines.
    view->SetCaret({1, 0});
    Key(Qt::Key_Down);
    EXPECT_EQ(view->Caret().Line, 6);
    Key(Qt::Key_Up);
    EXPECT_EQ(view->Caret().Line, 1);
    // Clicking the fold marker opens it again.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->FoldMarkerPoint(1));
    EXPECT_FALSE(view->IsFolded(1));
    for (int line : {2, 3, 4, 5})
        EXPECT_TRUE(view->IsLineVisible(line)) << line;
    // An edit above the fold moves it with its lines.
    view->CollapseFold(1);
    view->SetCaret({0, 0});
    // Enter at the very start pushes all lines down by one: the fold's line goes from 1 to 2 and
    // its first hidden line from 2 to 3.
    Key(Qt::Key_Return);
    EXPECT_TRUE(view->IsFolded(2));
    EXPECT_FALSE(view->IsLineVisible(3));
    // Going to a hidden line opens the fold.
    view->GoToLine(4);
    EXPECT_TRUE(view->IsLineVisible(4));
    EXPECT_FALSE(view->IsFolded(2));
}

TEST_F(EditViewTest, GutterClickReportsTheLine)
{
    QString text;
    for (int i = 0; i < 200; ++i)
        text += u"line %1\n"_s.arg(i);
    SetText(text);
    // Scrolls well away from the top, so a click handler that forgot the scroll position would
    // report a wrong line.
    view->GoToLine(120);
    QSignalSpy clicks(view.get(), &TQZVEditView::BreakpointClicked);
    // Counted from the first visible line, so the point clicked lies inside the viewport.
    const int line = view->FirstVisibleLine() + 3;
    // Sent to the viewport, not the view: that is the child widget of a scroll area which receives
    // the mouse, and the point is in its coordinates.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->GutterMarkPoint(line));
    ASSERT_EQ(clicks.count(), 1);
    // The signal's first argument is the zero-based line.
    EXPECT_EQ(clicks.at(0).at(0).toInt(), line);
    // The view itself changes nothing: the owner decides.
    EXPECT_EQ(doc.Breakpoints().Count(), 0);
    // A click in the text moves the caret there.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->PointOf({line, 3}, true));
    EXPECT_EQ(view->Caret(), (TQZVTextPos{line, 3}));
}

TEST_F(EditViewTest, ColumnSelectionCopiesAndDeletesARectangle)
{
    SetText(u"abcdef\nab\nabcdefgh\n"_s, {0, 1});
    Key(Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
    Key(Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
    Key(Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    Key(Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    ASSERT_TRUE(view->BlockSelection());
    // The block covers columns 1 to 3 of three lines. The short line "ab" gives just "b", and the
    // rows are joined with CR LF although the document's own breaks are LF.
    EXPECT_EQ(view->SelectedText(), u"bc\r\nb\r\nbc"_s);
    Key(Qt::Key_Delete);
    EXPECT_EQ(Text(), u"adef\na\nadefgh\n"_s);
    // The deletion touched three lines, yet one undo restores them together.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), u"abcdef\nab\nabcdefgh\n"_s);
    // Past a line's end the block grows into virtual space.
    SetText(u"ab\nabcdef"_s, {0, 2});
    Key(Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    Key(Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    Key(Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
    // Two steps right of the end of "ab" put the block at columns 2 to 4. The first line has
    // nothing there and gives an empty row, the second gives "cd".
    EXPECT_EQ(view->SelectedText(), u"\r\ncd"_s);
}

TEST_F(EditViewTest, InputMethodCommitAndPreedit)
{
    SetText(u"ab"_s, {0, 1});
    {
        QInputMethodEvent compose(u"ni"_s, {});
        // sendEvent returns after the event has been handled, so an event on the stack is fine.
        QApplication::sendEvent(view.get(), &compose);
    }
    EXPECT_EQ(Text(), u"ab"_s); // composing text is not in the document yet
    QInputMethodEvent commit;
    commit.setCommitString(u"日本"_s);
    QApplication::sendEvent(view.get(), &commit);
    EXPECT_EQ(Text(), u"a日本b"_s);
    EXPECT_EQ(view->Caret(), (TQZVTextPos{0, 3}));
    // A commit that replaces text before the caret.
    QInputMethodEvent replace;
    // The start is relative to the caret: from column 3, -2 with length 2 covers columns 1 to 3,
    // the two characters committed before.
    replace.setCommitString(u"語"_s, -2, 2);
    QApplication::sendEvent(view.get(), &replace);
    EXPECT_EQ(Text(), u"a語b"_s);
    EXPECT_EQ(view->inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);
    // Undoes the replacement as one step and leaves the earlier commit in place, so the two
    // commits are separate entries in the history.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), u"a日本b"_s);
}

TEST_F(EditViewTest, PastedTenMegabytesArriveWhole)
{
    SetText(u"start\nend"_s, {0, 5});
    QString big;
    big.reserve(10 * 1024 * 1024);
    const QString line = u"  Total := Total + Values[I]; { a comment }  // and more text here\n"_s;
    // Stops at the first size that reaches the limit, so the text can be up to a line longer. The
    // checks below therefore use big.size().
    while (big.size() < 10 * 1024 * 1024)
        big += line;
    QGuiApplication::clipboard()->setText(big);
    Key(Qt::Key_V, Qt::ControlModifier);
    // "start\nend" is nine characters. An exact sum also shows that the paste did not convert the
    // LF breaks to another length.
    EXPECT_EQ(doc.GetCharsCount(), 9 + big.size());
    EXPECT_EQ(view->CaretOffset(), 5 + big.size());
    // Grabbing forces a paint of the view with the large text in it.
    const QImage shot = view->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), u"start\nend"_s);
}

TEST_F(EditViewTest, BadInputShowsAndEdits)
{
    // A 1 MB line, control characters, a lone surrogate and mixed line ends.
    QString text = u"a\x01\x02\tb\x7f\r\nmixed\rends\n"_s;
    text += QString(1024 * 1024, u'x');
    text += u"\n"_s + QChar(0xD800) + u"tail"_s;
    SetText(text, {3, 0});
    Key(Qt::Key_End);
    EXPECT_EQ(view->Caret(), (TQZVTextPos{3, 1024 * 1024}));
    Type(u"!"_s);
    // Exactly one more character: the long line was neither cut nor wrapped into several.
    EXPECT_EQ(doc.GetLineLength(3), 1024 * 1024 + 1);
    EXPECT_FALSE(view->grab().isNull());
    view->SetCaret({0, 0});
    Key(Qt::Key_End);
    Type(u"Z"_s);
    // The letter goes in front of the CR LF, and the control characters come through unchanged.
    EXPECT_EQ(doc.GetLine(0).Text(), u"a\x01\x02\tb\x7fZ"_s);
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    EXPECT_EQ(view->Caret().Line, 4);
    Key(Qt::Key_End);
    Type(u"?"_s);
    EXPECT_TRUE(Text().endsWith(u"tail?"_s));
}

TEST_F(EditViewTest, FindReplaceAndGoToLine)
{
    SetText(u"alpha beta\nBeta gamma\nbeta"_s, {0, 0});
    ASSERT_TRUE(view->Find(u"beta"_s, {}));
    // A found match is selected with the caret at its end: "beta" spans columns 6 to 10, so the
    // anchor is at 6.
    EXPECT_EQ(view->Caret(), (TQZVTextPos{0, 10}));
    EXPECT_EQ(view->SelectedText(), u"beta"_s);
    ASSERT_TRUE(view->FindNext());
    EXPECT_EQ(view->Anchor(), (TQZVTextPos{1, 0}));
    // Matching case finds the last one, and wraps round to the first.
    ASSERT_TRUE(view->Find(u"beta"_s, TQZVSearchOption::soMatchCase));
    EXPECT_EQ(view->Anchor(), (TQZVTextPos{2, 0}));
    ASSERT_TRUE(view->Find(u"beta"_s, TQZVSearchOption::soMatchCase));
    EXPECT_EQ(view->Anchor(), (TQZVTextPos{0, 6}));
    // Replace changes the selected match and selects the next.
    ASSERT_TRUE(view->Replace(u"b(e)ta"_s, u"B$1TA"_s, TQZVSearchOption::soRegExp | TQZVSearchOption::soMatchCase));
    // $1 is the captured "e", which turns "beta" into "BeTA".
    EXPECT_EQ(Text(), u"alpha BeTA\nBeta gamma\nbeta"_s);
    EXPECT_EQ(view->Anchor(), (TQZVTextPos{2, 0}));
    // The count is two, as "BeTA" does not match with its capital T and A.
    EXPECT_EQ(view->ReplaceAll(u"[bB]eta"_s, u"x"_s, TQZVSearchOption::soRegExp | TQZVSearchOption::soMatchCase), 2);
    EXPECT_EQ(Text(), u"alpha BeTA\nx gamma\nx"_s);
    // One undo takes back both replacements.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), u"alpha BeTA\nBeta gamma\nbeta"_s);
    // A malformed pattern is reported by an exception, not by the false that would mean no match.
    EXPECT_THROW(view->Find(u"(unclosed"_s, TQZVSearchOption::soRegExp), EQZVRegExpError);
    view->GoToLine(2);
    EXPECT_EQ(view->Caret(), (TQZVTextPos{2, 0}));
}

TEST_F(EditViewTest, IncrementalSearchFindsAsYouType)
{
    SetText(u"one two\nthree two\ntwelve"_s, {0, 0});
    Key(Qt::Key_E, Qt::ControlModifier);
    ASSERT_EQ(view->Mode(), TQZVEditCommandMode::cmForIncSearch);
    Type(u"tw"_s);
    EXPECT_EQ(view->Anchor(), (TQZVTextPos{0, 4}));
    // "twe" no longer fits "two" at (0, 4), so the search moves on to "twelve".
    Type(u"e"_s);
    EXPECT_EQ(view->Anchor(), (TQZVTextPos{2, 0}));
    EXPECT_EQ(view->SelectedText(), u"twe"_s);
    Key(Qt::Key_Backspace);
    // Shortening to "tw" goes back to the earlier match instead of staying on "twelve", which
    // would match as well.
    EXPECT_EQ(view->Anchor(), (TQZVTextPos{0, 4}));
    Key(Qt::Key_F3);
    EXPECT_EQ(view->Anchor(), (TQZVTextPos{1, 6}));
    // While searching, typed letters go into the search text and the document stays as it was.
    EXPECT_EQ(Text(), u"one two\nthree two\ntwelve"_s);
    Key(Qt::Key_Escape);
    EXPECT_EQ(view->Mode(), TQZVEditCommandMode::cmForView);
    // Escape ends the search mode but leaves the last match selected.
    EXPECT_EQ(view->SelectedText(), u"tw"_s);
}

TEST_F(EditViewTest, CompletionOffersDocumentWordsAndCommits)
{
    SetText(u"Report ReportAll Result\nRe"_s, {1, 2});
    Key(Qt::Key_Space, Qt::ControlModifier);
    ASSERT_EQ(view->Mode(), TQZVEditCommandMode::cmForCompletion);
    // The prefix "Re" before the caret picks the words; the unfinished word itself is not offered.
    EXPECT_EQ(view->CompletionItems(), (QStringList{u"Report"_s, u"ReportAll"_s, u"Result"_s}));
    Key(Qt::Key_Up); // wraps to the last item
    EXPECT_EQ(view->CompletionIndex(), 2);
    // Returns to the first item, so that after the list has narrowed one Down lands on
    // "ReportAll".
    Key(Qt::Key_Home);
    Type(u"p"_s); // typing narrows the list
    EXPECT_EQ(view->CompletionItems(), (QStringList{u"Report"_s, u"ReportAll"_s}));
    Key(Qt::Key_Down);
    Key(Qt::Key_Return);
    EXPECT_EQ(view->Mode(), TQZVEditCommandMode::cmForView);
    // Committing replaces the typed prefix "Rep" rather than adding to it, and the caret ends at
    // column 9, behind the word.
    EXPECT_EQ(doc.GetLine(1).Text(), u"ReportAll"_s);
    EXPECT_EQ(view->Caret(), (TQZVTextPos{1, 9}));
    Key(Qt::Key_Space, Qt::ControlModifier);
    Key(Qt::Key_Escape);
    EXPECT_EQ(view->Mode(), TQZVEditCommandMode::cmForView);
}

TEST_F(EditViewTest, AutoIndentAndTabs)
{
    SetText(u"begin\n    x := 1;"_s, {1, 11});
    Key(Qt::Key_Return);
    Type(u"y"_s);
    // The new line takes over the four blanks of the line above.
    EXPECT_EQ(doc.GetLine(2).Text(), u"    y"_s);
    // Tab on an empty line moves to the indent of the line above.
    SetText(u"    x;\n"_s, {1, 0});
    Key(Qt::Key_Tab);
    EXPECT_EQ(view->Caret(), (TQZVTextPos{1, 4}));
    // Blanks left behind by Enter are dropped unless they are to be kept.
    SetText(u"a   "_s, {0, 4});
    Key(Qt::Key_Return);
    // left(1) keeps just the "a", so the expected text is "a" and the document's own line
    // separator, with the three blanks gone.
    EXPECT_EQ(Text(), u"a\r\n"_s.left(1) + doc.LineSeparatorText());
    view->SetSettings(view->Settings() | TQZVViewSetting::vsUseTabs);
    SetText(u"x"_s, {0, 0});
    Key(Qt::Key_Tab, Qt::ControlModifier);
    // With vsUseTabs on, Ctrl+Tab puts in a real tab character where it otherwise fills with
    // blanks.
    EXPECT_EQ(Text(), u"\tx"_s);
    view->SetSettings(view->Settings() | TQZVViewSetting::vsBackspaceUnindents);
    SetText(u"a\n  b\n      c"_s, {2, 6});
    Key(Qt::Key_Backspace);
    // Backspace in the leading blanks goes back to the indent of the line above, from column 6 to
    // 2, so four blanks go at once.
    EXPECT_EQ(doc.GetLine(2).Text(), u"  c"_s);
}

namespace {
// Drop events reach a widget only during a real drag; the handler is called directly instead.
class DropView : public TQZVEditView {
public:
    using TQZVEditView::dropEvent;
};
} // namespace

TEST_F(EditViewTest, DropInsertsAndSelectsTheDroppedText)
{
    SetText(u"hello world"_s, {0, 0});
    // A second view on the fixture's document. As a local it is gone before TearDown, while the
    // document still exists.
    DropView drops;
    drops.resize(400, 200);
    drops.SetDocument(&doc);
    drops.show();
    QMimeData mime;
    mime.setText(u"hello "_s);
    // Column 11 is the end of "hello world". The event stores just a pointer to the mime data,
    // which must outlive the call below.
    QDropEvent drop(QPointF(drops.PointOf({0, 11}, true)), Qt::CopyAction, &mime, Qt::LeftButton, {});
    drops.dropEvent(&drop);
    EXPECT_EQ(Text(), u"hello worldhello "_s);
    EXPECT_EQ(drops.SelectedText(), u"hello "_s);
    // Sent to the fixture's view, not to the one that took the drop: the undo history belongs to
    // the document both share.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), u"hello world"_s);
}
