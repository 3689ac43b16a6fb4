// Edit document: editing rules, undo groups, marks and their events, modified state, files.
#include <editor/QZVSedDocument.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace qzv;
using namespace Qt::StringLiterals;

namespace {

// Checks the edit document from single edits up to file handling: how breaks split and join, how
// edits group into undo steps, how marks follow the text, when the modified state flips, and which
// bytes are read and written. Where undo steps are counted after SetText, ClearUndo comes first so
// that the setup is not counted. Marks are watched through handles kept by the test, and events
// through handlers connected before the edit. The file tests go through buffers or a temporary
// folder and compare bytes as well as text.
QString textOf(const TQZVEditDocument& ADoc) { return ADoc.Text(); }

// Makes one Insert call for each character, as a keyboard would, so that the merging of
// neighbouring edits is put to work. A single Insert of the whole text would give one step without
// any merging.
void typeChars(TQZVEditDocument& ADoc, int AAt, const QString& AText)
{
    for (int i = 0; i < AText.size(); ++i)
        ADoc.Insert(AAt + i, AText.mid(i, 1));
}

QByteArray readFile(const QString& APath)
{
    QFile f(APath);
    // An ASSERT cannot be used here, since it returns without a value and this function returns
    // bytes; a failed open is recorded and the read then yields an empty array.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// The file is flushed and closed when f goes out of scope, so the bytes are on disk when the
// caller goes on. A failed ASSERT leaves only this helper, not the test that called it.
void writeFile(const QString& APath, const QByteArray& ABytes)
{
    QFile f(APath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ABytes);
}

// Stands in for what a view stores with an undo step. The caret number has no meaning to the
// document; it only lets a test tell which stored state came back.
struct ViewState : TQZVDocUndoInfo {
    explicit ViewState(int ACaret) : caret(ACaret) {}
    // Makes an independent copy, so a state that lives on the test's stack can be kept beyond the
    // call it was passed to.
    std::unique_ptr<TQZVDocUndoInfo> Clone() const override { return std::make_unique<ViewState>(caret); }
    int caret;
};

} // namespace

// ---- lines and breaks --------------------------------------------------------------------------

TEST(TQZVEditDocument, LinesAndLineEndKinds)
{
    TQZVEditDocument doc;
    // One break of each kind: CR LF at 3 and 4, LF at 8, CR at 14. The CR LF pair counts as one
    // break, so there are four lines, not five.
    doc.SetText(u"one\r\ntwo\nthree\rfour"_s);
    ASSERT_EQ(doc.GetLinesCount(), 4);
    EXPECT_EQ(doc.Lines(), (QStringList{u"one"_s, u"two"_s, u"three"_s, u"four"_s}));
    EXPECT_EQ(doc.GetLineWithCr(0).Text(), u"one\r\n"_s);
    EXPECT_EQ(doc.GetLineEndKind(0), TQZVLineEndKind::leCRLF);
    EXPECT_EQ(doc.GetLineEndKind(1), TQZVLineEndKind::leLF);
    EXPECT_EQ(doc.GetLineEndKind(2), TQZVLineEndKind::leCR);
    // The last line has no break after it, which is a kind of its own.
    EXPECT_EQ(doc.GetLineEndKind(3), TQZVLineEndKind::leNone);
    EXPECT_EQ(doc.GetLineByOffset(4), 0); // between CR and LF: still line 0
    EXPECT_EQ(doc.GetLineByOffset(5), 1);
    EXPECT_EQ(doc.LineView(2), u"three"_s);
}

TEST(TQZVEditDocument, InsertBetweenCrAndLfKeepsBreaksWhole)
{
    TQZVEditDocument doc;
    doc.SetText(u"a\r\nb"_s);
    doc.ClearUndo();
    // Offset 2 is between the CR at 1 and the LF at 2. The insert parts the pair, and each half
    // becomes a break of its own, so two lines turn into three.
    doc.Insert(2, u"x"_s);
    EXPECT_EQ(textOf(doc), u"a\rx\nb"_s);
    EXPECT_EQ(doc.Lines(), (QStringList{u"a"_s, u"x"_s, u"b"_s}));
    EXPECT_EQ(doc.UndoCount(), 1);
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(textOf(doc), u"a\r\nb"_s);
    // Undo has to join the halves into one break again; restoring the characters but not the line
    // count would leave the line table wrong.
    EXPECT_EQ(doc.GetLinesCount(), 2);
    ASSERT_TRUE(doc.Redo());
    EXPECT_EQ(textOf(doc), u"a\rx\nb"_s);
}

TEST(TQZVEditDocument, DeleteHalfOfCrLfRemovesOnlyThatCharacter)
{
    // The text is a, CR, LF, b at offsets 0 to 3, and each case cuts through the pair from another
    // side.
    const struct { int start, count; QString expected; } cases[] = {
        {2, 1, u"a\rb"_s},  // the LF: the CR stays and becomes a break of its own
        {1, 1, u"a\nb"_s},  // the CR: the LF stays
        {2, 2, u"a\r"_s},   // LF and the text after it
        {0, 2, u"\nb"_s},   // text and the CR
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        TQZVEditDocument doc;
        doc.SetText(u"a\r\nb"_s);
        doc.ClearUndo();
        doc.Delete(c.start, c.count);
        EXPECT_EQ(textOf(doc), c.expected);
        // The expected lines are worked out separately from the expected text. The pattern tries
        // CR LF before a lone CR or LF, otherwise a whole pair would split into two breaks. For
        // "a\r" it gives "a" and an empty last line.
        EXPECT_EQ(doc.Lines(), c.expected.split(QRegularExpression(u"\r\n|\r|\n"_s)));
        ASSERT_TRUE(doc.Undo());
        EXPECT_EQ(textOf(doc), u"a\r\nb"_s);
        // One Undo must have used up the history: a delete that touches half a pair is still a
        // single step.
        EXPECT_FALSE(doc.CanUndo());
    }
}

TEST(TQZVEditDocument, ErrorsNameTheBadIndex)
{
    TQZVEditDocument doc;
    doc.SetText(u"abc\ndef"_s);
    // The text has 7 characters. An insert may go to 7, the end, but a character index stops at 6.
    // Delete(5, 9) reports 13 because that is its last character, 5 + 9 - 1, and Delete(2, -1)
    // reports the range [2, 1] by the same sum. The segment asks for 5 characters from offset 1 of
    // a two-character string.
    const struct { std::function<void()> call; QString message; } cases[] = {
        {[&] { doc.Insert(8, u"x"_s); }, u"Invalid Char index for insert: 8. Valid range: [0, 7]."_s},
        {[&] { doc.Delete(5, 9); }, u"Invalid Char index: 13. Valid range: [0, 6]."_s},
        {[&] { doc.Delete(2, -1); }, u"Range start should be less or equal to range end: range: [2, 1]"_s},
        {[&] { doc.GetLine(2); }, u"Invalid line index: 2. Valid range: [0, 1]"_s},
        {[&] { doc.InsertSeg(0, TQZVSegment{u"ab"_s, 1, 5}); }, u"Invalid segment passed to document method"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const EQZVEditDocError& e) {
            // Compared as std::string so that a mismatch is printed as readable text.
            EXPECT_EQ(e.Message().toStdString(), c.message.toStdString());
        }
    }
    // A refused call must not have changed anything before it threw.
    EXPECT_EQ(textOf(doc), u"abc\ndef"_s);
}

TEST(TQZVEditDocument, InsertLineAppendLineDeleteLine)
{
    TQZVEditDocument doc;
    // Fixes the break that the line methods add, which the expected texts spell out as LF.
    doc.SetLineSeparator(TQZVLineSeparator::lsLF);
    // The first line goes into the empty document without a break before it; the second one brings
    // the break between them.
    doc.AppendLine(u"a"_s);
    doc.AppendLine(u"c"_s);
    doc.InsertLine(1, u"b"_s);
    EXPECT_EQ(textOf(doc), u"a\nb\nc"_s);
    // The last line has no break of its own, so the one before it goes as well; otherwise "a\nb\n"
    // would be left with an empty third line.
    doc.DeleteLine(2);
    EXPECT_EQ(textOf(doc), u"a\nb"_s);
    // For a line further up it is the break after it that goes.
    doc.DeleteLine(0);
    EXPECT_EQ(textOf(doc), u"b"_s);
}

// ---- undo and redo -----------------------------------------------------------------------------

TEST(TQZVEditDocument, TypingAndBackspacingMergeIntoOneStep)
{
    TQZVEditDocument doc;
    typeChars(doc, 0, u"abc"_s);
    EXPECT_EQ(doc.UndoCount(), 1);
    // Backspace three times.
    for (int i = 2; i >= 0; --i)
        doc.Delete(i, 1);
    // The three deletes at 2, 1 and 0 merge with each other but not with the typing before them,
    // so text that was typed and then erased can still be brought back.
    EXPECT_EQ(doc.UndoCount(), 2);
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(textOf(doc), u"abc"_s);
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(textOf(doc), u""_s);
    EXPECT_FALSE(doc.CanUndo());
    ASSERT_TRUE(doc.Redo());
    ASSERT_TRUE(doc.Redo());
    // Typing and erasing cancel out, so the empty text alone proves little; that both steps were
    // redone shows in CanRedo below.
    EXPECT_EQ(textOf(doc), u""_s);
    EXPECT_FALSE(doc.CanRedo());
}

TEST(TQZVEditDocument, DeleteForwardMergesAndSaveCutsTheStep)
{
    TQZVEditDocument doc;
    doc.SetText(u"abcdef"_s);
    doc.ClearUndo();
    // Deleting forward keeps the same offset: the first call removes "b", the second "c", which
    // has moved up to 1. The merge rule must accept this as well as the falling offsets of
    // backspacing.
    doc.Delete(1, 1);
    doc.Delete(1, 1);
    EXPECT_EQ(doc.UndoCount(), 1);
    doc.SetModified(false); // as after a save
    doc.Delete(1, 1);
    // The third delete would have merged but for the save. With one step, Undo would jump from
    // "aef" over the saved "adef" straight to "abcdef".
    EXPECT_EQ(doc.UndoCount(), 2);
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(textOf(doc), u"adef"_s);
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(textOf(doc), u"abcdef"_s);
}

TEST(TQZVEditDocument, CompoundEditIsOneStepAndNestedCallsCount)
{
    TQZVEditDocument doc;
    doc.SetText(u"hello world"_s);
    doc.ClearUndo();
    // Calls are counted: only the End that matches the first Begin closes the step.
    doc.BeginCompoundEdit();
    doc.Delete(0, 5);
    doc.BeginCompoundEdit();
    doc.Insert(0, u"goodbye"_s);
    // Nothing can be undone while the compound edit is open, although a delete and an insert have
    // already been made.
    EXPECT_FALSE(doc.CanUndo());
    doc.EndCompoundEdit();
    // Comes after the inner End but before the outer one, so it still belongs to the same step.
    doc.Insert(doc.GetCharsCount(), u"!"_s);
    doc.EndCompoundEdit();
    EXPECT_EQ(textOf(doc), u"goodbye world!"_s);
    EXPECT_EQ(doc.UndoCount(), 1);
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(textOf(doc), u"hello world"_s);
    ASSERT_TRUE(doc.Redo());
    EXPECT_EQ(textOf(doc), u"goodbye world!"_s);
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(textOf(doc), u"hello world"_s);
    // An empty compound edit leaves the history alone.
    doc.BeginCompoundEdit();
    doc.EndCompoundEdit();
    // The Undo above left a step on the redo side. A compound edit without changes must not throw
    // it away as a real edit would.
    EXPECT_TRUE(doc.CanRedo());
}

TEST(TQZVEditDocument, UndoPassesOtherAuthorsCustomStepsAndReturnsViewState)
{
    TQZVEditDocument doc;
    ViewState before(0);
    // The step is recorded for author 1 together with the view state from before the edit.
    doc.Insert(0, u"abc"_s, {1, &before});
    // A custom step changes no text. It lies on top of author 1's insert, and so in the way of
    // that author's Undo.
    doc.AddCustomUndoStep(2, std::make_unique<ViewState>(42));
    EXPECT_TRUE(doc.CanUndo(1));
    std::unique_ptr<TQZVDocUndoInfo> old;
    ViewState now(3);
    // Two states change hands: old receives the one stored with the insert, caret 0, and now,
    // caret 3, is stored for the Redo.
    ASSERT_TRUE(doc.Undo(1, &now, &old));
    EXPECT_EQ(textOf(doc), u""_s); // author 2's custom step was passed on the way
    ASSERT_TRUE(old);
    EXPECT_EQ(static_cast<ViewState&>(*old).caret, 0);
    // Both steps moved over, the insert and the custom step that was passed.
    EXPECT_EQ(doc.RedoCount(), 2);
    ASSERT_TRUE(doc.Redo(1, nullptr, &old));
    ASSERT_TRUE(old);
    // Redo hands back the state given to Undo. One redo step is left afterwards, that of author 2.
    EXPECT_EQ(static_cast<ViewState&>(*old).caret, 3);
    EXPECT_EQ(textOf(doc), u"abc"_s);
    // Only author 2 may undo its own custom step, which now sits on the redo list.
    EXPECT_TRUE(doc.CanRedo(2));
}

TEST(TQZVEditDocument, FormLoadingLeavesNoHistory)
{
    TQZVEditDocument doc;
    doc.SetFormLoading(true);
    // A compound edit has its own bookkeeping for the step it builds, so the flag is tested
    // through one rather than through a bare insert.
    doc.BeginCompoundEdit();
    doc.Insert(0, u"unit text"_s);
    doc.EndCompoundEdit();
    EXPECT_FALSE(doc.CanUndo());
    doc.SetFormLoading(false);
    doc.Insert(0, u"x"_s);
    // Recording starts again once the flag is off; the loaded text itself stays out of the
    // history.
    EXPECT_TRUE(doc.CanUndo());
}

TEST(TQZVEditDocument, UndoLimitDropsOldestSteps)
{
    TQZVEditDocument doc;
    doc.SetUndoLimit(3);
    for (int i = 0; i < 5; ++i) {
        doc.Insert(doc.GetCharsCount(), QString::number(i));
        // Without the cut the five inserts, each at the end of the last, would merge into one step
        // and the limit would not be reached.
        doc.CutUndoMerge();
    }
    EXPECT_EQ(doc.UndoCount(), 3);
    while (doc.Undo()) {
    }
    // The steps for "2", "3" and "4" were kept. Those for "0" and "1" were dropped, so their text
    // can no longer be undone.
    EXPECT_EQ(textOf(doc), u"01"_s);
    // At this point the three steps are all on the redo side. Lowering the limit leaves none of
    // them, not even one.
    doc.SetUndoLimit(1);
    EXPECT_EQ(doc.UndoCount() + doc.RedoCount(), 0);
}

// ---- modified state ----------------------------------------------------------------------------

TEST(TQZVEditDocument, ModifiedFollowsUndoBackToTheSavedText)
{
    TQZVEditDocument doc;
    QList<TQZVDocStatusChanges> events;
    QObject::connect(&doc, &TQZVEditDocument::DocChanged, [&](TQZVDocStatusChanges c) { events << c; });
    typeChars(doc, 0, u"ab"_s);
    EXPECT_TRUE(doc.GetModified());
    // Marks "ab" as the saved text and also cuts merging, so "cd" becomes a second step that can
    // be undone alone.
    doc.SetModified(false);
    typeChars(doc, 2, u"cd"_s);
    EXPECT_TRUE(doc.GetModified());
    ASSERT_TRUE(doc.Undo());
    EXPECT_FALSE(doc.GetModified()); // back at the saved text
    ASSERT_TRUE(doc.Undo());
    // Going back past the saved text is a change too: the document is now empty while "ab" was
    // saved.
    EXPECT_TRUE(doc.GetModified());
    // Typing here throws away the redo side that led to the saved text: equal undo counts
    // must not read as unmodified afterwards.
    doc.Insert(0, u"x"_s);
    ASSERT_TRUE(doc.Undo());
    ASSERT_TRUE(doc.Redo());
    // There is one undo step again, as at the save, but the text is "x" and not "ab". A comparison
    // of counts alone would report unmodified.
    EXPECT_TRUE(doc.GetModified());
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](TQZVDocStatusChanges c) {
        return c.testFlag(TQZVDocStatusChange::dcModifiedPropertyChanged);
    }));
}

TEST(TQZVEditDocument, ClearUndoKeepsAModifiedDocumentModified)
{
    TQZVEditDocument doc;
    doc.Insert(0, u"a"_s);
    doc.ClearUndo();
    // With the history gone no step leads back to the saved text, so the state must not be reset
    // along with the counts.
    EXPECT_TRUE(doc.GetModified());
    EXPECT_FALSE(doc.CanUndo());
    doc.SetModified(false);
    EXPECT_FALSE(doc.GetModified());
}

TEST(TQZVEditDocument, UpdateBracketsFireOneEvent)
{
    TQZVEditDocument doc;
    QList<TQZVDocStatusChanges> events;
    QObject::connect(&doc, &TQZVEditDocument::DocChanged, [&](TQZVDocStatusChanges c) { events << c; });
    doc.BeginUpdate();
    doc.Insert(0, u"ab"_s);
    doc.Delete(0, 1);
    doc.BeginUpdate();
    doc.EndUpdate();
    // The inner EndUpdate only lowers the nesting; events wait for the outermost one.
    EXPECT_TRUE(events.isEmpty());
    doc.EndUpdate();
    // The insert and the delete are gathered into one event that carries the flags of both.
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events[0].testFlag(TQZVDocStatusChange::dcInsert));
    EXPECT_TRUE(events[0].testFlag(TQZVDocStatusChange::dcDelete));
}

// ---- marks -------------------------------------------------------------------------------------

TEST(TQZVEditDocument, BreakpointFollowsItsLine)
{
    TQZVEditDocument doc;
    doc.SetText(u"first\nsecond\nthird"_s);
    // The mark sits at offset 6, the start of "second".
    auto bp = doc.Breakpoints().CreateMarkAt(1, 0);
    doc.Insert(doc.GetLineStart(1) + 6, u" more"_s); // typing at the line's end
    EXPECT_EQ(bp->Line(), 1);
    doc.Insert(doc.GetLineStart(1), u"X"_s); // typing at the line's start
    // The mark sticks to the start of the line: an insert exactly at its position does not push it
    // to column 1.
    EXPECT_EQ(bp->Line(), 1);
    EXPECT_EQ(bp->Column(), 0);
    // The same offset as before, but now the old text of the line moves down and the mark has to
    // go with it.
    doc.Insert(doc.GetLineStart(1), u"\n"_s); // a break at the start pushes the line down
    EXPECT_EQ(bp->Line(), 2);
    doc.Delete(0, 5); // text before it on an earlier line
    EXPECT_EQ(bp->Line(), 2);
    // Removing "first" takes the position from 7 to 2 while the line number stays 2.
    EXPECT_EQ(bp->Pos(), doc.GetLineStart(2));
    EXPECT_TRUE(bp->Valid());
}

TEST(TQZVEditDocument, DeletingLinesDeletesBreakpointsAndMovesBookmarks)
{
    TQZVEditDocument doc;
    doc.SetText(u"l0\nl1\nl2\nl3\nl4"_s);
    QList<TQZVMark*> deleting;
    QObject::connect(&doc, &TQZVEditDocument::MarkDeleting, [&](TQZVMark* m) { deleting << m; });
    // The handles keep deleted marks readable, so Valid can still be asked after the delete.
    std::vector<TQZVMarkPtr> bps, bms;
    for (int line = 0; line < 5; ++line) {
        bps.push_back(doc.Breakpoints().CreateMarkAt(line, 0));
        bms.push_back(doc.Bookmarks().CreateMarkAt(line, 0));
    }
    // Whole lines 1 and 2: from the start of line 1 to the start of line 3.
    doc.Delete(doc.GetLineStart(1), doc.GetLineStart(3) - doc.GetLineStart(1));
    EXPECT_EQ(textOf(doc), u"l0\nl3\nl4"_s);
    EXPECT_TRUE(bps[0]->Valid());
    EXPECT_FALSE(bps[1]->Valid());
    EXPECT_FALSE(bps[2]->Valid());
    EXPECT_TRUE(bps[3]->Valid());
    EXPECT_EQ(bps[3]->Line(), 1);
    EXPECT_EQ(bps[4]->Line(), 2);
    // The event comes once for each deleted breakpoint, in line order, and not for the bookmarks
    // that were only moved.
    EXPECT_EQ(deleting, (QList<TQZVMark*>{bps[1].get(), bps[2].get()}));
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(bms[std::size_t(i)]->Line(), 1) << i; // moved to the start of the range's line
    // Bookmarks are not merged, although three of them now share one position.
    EXPECT_EQ(doc.Bookmarks().Count(), 5);
    // Joining a line to the previous one by deleting the break: the joined line's mark goes.
    doc.Delete(2, 1);
    EXPECT_EQ(textOf(doc), u"l0l3\nl4"_s);
    EXPECT_FALSE(bps[3]->Valid());
    EXPECT_TRUE(bps[0]->Valid());
    // Undo brings the text back, not deleted breakpoints.
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(doc.Breakpoints().Count(), 2);
}

TEST(TQZVEditDocument, DeletingTheWholeTextClearsBookmarks)
{
    TQZVEditDocument doc;
    doc.SetText(u"a\nb"_s);
    auto bm = doc.Bookmarks().CreateMarkAt(1, 0);
    int deleting = 0;
    QObject::connect(&doc, &TQZVEditDocument::MarkDeleting, [&](TQZVMark*) { ++deleting; });
    doc.Clear();
    // A bookmark outlives the deletion of its line but not that of the whole text, and it goes
    // with a MarkDeleting event like any other.
    EXPECT_EQ(doc.Bookmarks().Count(), 0);
    EXPECT_FALSE(bm->Valid());
    EXPECT_EQ(deleting, 1);
}

TEST(TQZVEditDocument, MarkQueriesAndKinds)
{
    TQZVEditDocument doc;
    doc.SetText(u"a\nbb\nccc"_s);
    auto* custom = doc.CreateCustomMarkers(false, false, false);
    // Offsets: 3 is the second "b", 4 the break after it, 7 the last "c".
    auto m1 = custom->CreateMark(3);
    auto m2 = custom->CreateMark(4);
    auto m3 = custom->CreateMark(7);
    EXPECT_EQ(custom->MarksOfLines(1, 1).size(), 2U);
    // The second argument is a count: the segment covers 4 to 7 and holds m2 and m3.
    EXPECT_EQ(custom->MarksOfSegment(4, 4).size(), 2U);
    doc.Delete(3, 2); // m2 strictly inside? no: [3,5) holds 4 -> deleted; m1 at start stays
    EXPECT_TRUE(m1->Valid());
    EXPECT_FALSE(m2->Valid());
    // m3 lies after the two deleted characters and moves from 7 to 5.
    EXPECT_EQ(m3->Pos(), 5);
    auto bp = doc.Breakpoints().CreateMarkAt(0, 0);
    doc.SetBreakpointKind(*bp, mkBreakDisabled);
    EXPECT_EQ(doc.GetBreakpointKind(*bp), mkBreakDisabled);
    doc.Breakpoints().DeleteLineMarks(0);
    EXPECT_FALSE(bp->Valid());
    doc.DetachCustomMarkers(custom);
    // Detaching a custom list invalidates the marks that were still in it.
    EXPECT_FALSE(m1->Valid());
}

// ---- files -------------------------------------------------------------------------------------

TEST(TQZVEditDocument, EncodingsRoundTripWithTheirByteOrderMarks)
{
    // Mixes both kinds of break with characters that take two and three bytes in UTF-8, so a slip
    // in byte counts or break handling changes the result.
    const QString text = u"Grüße\r\nπ ≠ 3\n€"_s;
    const struct { int codePage; bool preamble; } cases[] = {
        {codepage::Utf8, true},     {codepage::Utf8, false},    {codepage::Utf16LE, true},
        {codepage::Utf16BE, true},  {codepage::Utf32LE, true},  {codepage::Utf32BE, true},
    };
    for (const auto& c : cases) {
        // Puts the case into one number: UTF-8 with its mark shows as 650011.
        SCOPED_TRACE(c.codePage * 10 + c.preamble);
        TQZVEditDocument source;
        source.SetText(text);
        const QByteArray bytes = source.Encode(c.codePage, c.preamble);
        QBuffer in;
        in.setData(bytes);
        in.open(QIODevice::ReadOnly);
        TQZVEditDocument doc;
        // Only the bytes are handed over; code page and mark have to be found from them.
        doc.LoadFromStreamDetect(in);
        EXPECT_EQ(textOf(doc), text);
        EXPECT_EQ(doc.CodePage(), c.codePage);
        EXPECT_EQ(doc.CodePageUsePreamble(), c.preamble);
        EXPECT_FALSE(doc.GetModified());
        EXPECT_FALSE(doc.CanUndo());
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        doc.SaveToStream(out);
        // Saved without naming a code page, the bytes must match, mark included, which shows that
        // the document remembers what it detected.
        EXPECT_EQ(out.data(), bytes);
    }
}

TEST(TQZVEditDocument, InvalidBytesAreNeverLost)
{
    // Latin-1 text with a stray byte: not UTF-8.
    const QByteArray bytes("caf\xE9 \x81\xFF\r\nend\r", 13);
    TQZVEditDocument doc;
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    doc.LoadFromStreamDetect(in);
    EXPECT_TRUE(doc.LoadedAsRawBytes());
    // The lone CR at the end is a break as well, so an empty third line follows "end".
    EXPECT_EQ(doc.GetLinesCount(), 3);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    doc.SaveToStream(out);
    EXPECT_EQ(out.data(), bytes);

    // With the code page named the bytes are reported and the document keeps its text.
    TQZVEditDocument strict;
    strict.SetText(u"kept"_s);
    // The first load has read the buffer to its end.
    in.seek(0);
    try {
        strict.LoadFromStream(in, codepage::Utf8, u"bad.pas"_s);
        ADD_FAILURE() << "no error";
    } catch (const EQZVEditDocError& e) {
        EXPECT_EQ(e.Message().toStdString(), u"File bad.pas is not valid in code page 65001: invalid byte sequence near byte 4. Nothing was loaded."_s.toStdString());
    }
    // The bytes are decoded before the old text is given up, so a failed load changes nothing.
    EXPECT_EQ(textOf(strict), u"kept"_s);

    // A name holding a placeholder is reported as it is. Filled one argument after another, the
    // name's "%1" took the code page, "%2" the byte and "%3" stayed in the text.
    in.seek(0);
    try {
        strict.LoadFromStream(in, codepage::Utf8, u"100%1.pas"_s);
        ADD_FAILURE() << "no error";
    } catch (const EQZVEditDocError& e) {
        EXPECT_EQ(
            e.Message().toStdString(),
            u"File 100%1.pas is not valid in code page 65001: invalid byte sequence near byte 4. Nothing was loaded."_s
                .toStdString());
    }

    // A file marked as UTF-16 with half a character at its end is reported, not cut short.
    QBuffer odd;
    // Two bytes of mark, "a" as a whole unit, then one byte of the next. The literal is split
    // because "b" is a hex digit and would otherwise be read as part of the escape.
    odd.setData(QByteArray("\xFF\xFE" "a\x00" "b", 5));
    odd.open(QIODevice::ReadOnly);
    EXPECT_THROW(strict.LoadFromStreamDetect(odd), EQZVEditDocError);
    EXPECT_EQ(textOf(strict), u"kept"_s);
}

// The strict reading for files that must be Unicode: marked, else UTF-8; no Latin-1 guess.
TEST(DecodeUnicodeText, MarkedOrUtf8AndPlacesTheFirstBadByte)
{
    // The suffix takes its length from the literal, so the zero character does not end the text.
    const QString text = u"a\0b\r\nπ\n"_s;
    TQZVEditDocument source;
    source.SetText(text);
    const struct {
        const char* name;
        QByteArray bytes;
        int codePage;
        QString text;
        qsizetype errorAt; // -1: decodes
        int line, column;
    } cases[] = {
        {"unmarked UTF-8, a zero byte kept", source.Encode(codepage::Utf8, false), codepage::Utf8,
         text, -1, 0, 0},
        {"UTF-8 mark", source.Encode(codepage::Utf8, true), codepage::Utf8, text, -1, 0, 0},
        {"UTF-16 BE mark", source.Encode(codepage::Utf16BE, true), codepage::Utf16BE, text, -1, 0, 0},
        {"UTF-32 LE mark", source.Encode(codepage::Utf32LE, true), codepage::Utf32LE, text, -1, 0, 0},
        // Lines end at LF, CR LF and a lone CR, as the compiler counts them.
        {"Latin-1 is not guessed", QByteArray("x\r\ny\rz\nab\xE9", 10), codepage::Utf8, {}, 9, 4, 3},
        {"half a UTF-16 unit", QByteArray("\xFF\xFE" "a\x00\n\x00" "b", 7), codepage::Utf16LE, {}, 6, 2,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TQZVUnicodeText result = DecodeUnicodeText(c.bytes);
        EXPECT_EQ(result.CodePage, c.codePage);
        EXPECT_EQ(result.Text, c.text);
        EXPECT_EQ(result.ErrorAt, c.errorAt);
        // A case that decodes has no error place to compare.
        if (c.errorAt >= 0) {
            EXPECT_EQ(result.ErrorLine, c.line);
            EXPECT_EQ(result.ErrorColumn, c.column);
        }
    }
}

TEST(TQZVEditDocument, SaveToFileReplacesAndAFailedSaveLeavesTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"unit.pas"_s);
    writeFile(path, "old contents");
    TQZVEditDocument doc;
    doc.LoadFromFileDetect(path);
    doc.SetText(u"new contents"_s);
    doc.SaveToFile(path);
    // The new text has as many bytes as the old one, so the contents are compared and not just the
    // size.
    EXPECT_EQ(readFile(path), QByteArray("new contents"));
    EXPECT_FALSE(doc.GetModified());

    // A character the file's code page cannot hold fails before the file is touched.
    doc.Insert(0, u"€"_s);
    // Latin-1 has no euro sign.
    EXPECT_THROW(doc.SaveToFile(path, codepage::Latin1, false), EQZVEditDocError);
    EXPECT_EQ(readFile(path), QByteArray("new contents"));
    // Only a save that succeeded may clear the state.
    EXPECT_TRUE(doc.GetModified());

    // A file that cannot be written (its folder is gone) leaves nothing half-written behind.
    EXPECT_THROW(doc.SaveToFile(dir.filePath(u"missing/unit.pas"_s)), EQZVEditDocError);
    // The folder listing would also show a temporary file left over from a save.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"unit.pas"_s});
}

TEST(TQZVEditDocument, LegacyCodePageByName)
{
    TQZVEditDocument doc;
    doc.SetText(u"naïve €"_s);
    const QByteArray bytes = doc.Encode(1252, false);
    // In this code page the euro sign is the single byte 80, and EF stands for the accented i.
    EXPECT_EQ(bytes, QByteArray("na\xEFve \x80"));
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    // The code page must be named: the bytes carry no mark.
    doc.LoadFromStream(in, 1252);
    EXPECT_EQ(textOf(doc), u"naïve €"_s);
    EXPECT_THROW(doc.SetCodePage(4242), EQZVEditDocError);
}
