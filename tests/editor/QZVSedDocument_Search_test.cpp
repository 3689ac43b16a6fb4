// Edit document: word navigation, search and replace.
#include <editor/QZVSedDocument.h>

#include <platform/regexp/QZVRegExpr.h>

#include <gtest/gtest.h>

using namespace qzv;
using namespace Qt::StringLiterals;

// Checks word navigation, search and replace on short texts whose offsets can be counted by hand.
// Each test fills a new document and compares the returned offsets, the text they cut out, or the
// text after an edit. Offsets run through the whole text, breaks included, and -1 means there is
// no such word. A search works through a state object: the First call creates it, Found and
// MatchStart read it, and the Next call moves it on.
TEST(TQZVEditDocumentWords, NavigationStopsAtSeparators)
{
    TQZVEditDocument doc;
    doc.SetText(u"Foo.Bar(12)  baz\nqux"_s);
    //            0123456789012345 6789
    const struct { const char* what; int result; int expected; } cases[] = {
        {"next start from 0", doc.FindNextWordStart(0), 4},
        {"next start from 4", doc.FindNextWordStart(4), 8},
        {"next start over break", doc.FindNextWordStart(14), 17},
        {"next start at the end", doc.FindNextWordStart(18), -1},
        {"prev start from 6", doc.FindPrevWordStart(6), 4},
        {"prev start from 4", doc.FindPrevWordStart(4), 0},
        {"prev start from 0", doc.FindPrevWordStart(0), -1},
        {"next end from 0", doc.FindNextWordEnd(0), 3},
        {"next end from 3", doc.FindNextWordEnd(3), 7},
        {"next end of the text", doc.FindNextWordEnd(18), 20},
        {"prev end from 9", doc.FindPrevWordEnd(9), 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
    int start = 0;
    int count = 0;
    ASSERT_TRUE(doc.FindNearWord(5, start, count));
    EXPECT_EQ(doc.GetChars(start, count), u"Bar"_s);
    ASSERT_TRUE(doc.FindNearWord(16, start, count)); // right after "baz"
    EXPECT_EQ(doc.GetChars(start, count), u"baz"_s);
    // Offset 12 lies between two spaces and touches no word, while 16 above still counts as near
    // because "baz" ends there.
    EXPECT_FALSE(doc.FindNearWord(12, start, count));
    ASSERT_TRUE(doc.FindNextWord(11, start, count));
    EXPECT_EQ(doc.GetChars(start, count), u"baz"_s);
    ASSERT_TRUE(doc.FindPrevWord(11, start, count));
    EXPECT_EQ(doc.GetChars(start, count), u"12"_s);
}

TEST(TQZVEditDocumentSearch, FindsTextAndPatternsBothWays)
{
    TQZVEditDocument doc;
    doc.SetText(u"Total := total + subtotal;\nTOTAL := 1;"_s);
    const auto all = [&](const QString& APattern, TQZVSearchOptions AOptions, int AFrom = 0) {
        QList<int> found;
        auto state = doc.FindPatternFirst(APattern, AOptions, AFrom);
        // The loop ends only because each Next call moves past the match just recorded.
        while (state->Found()) {
            found << state->MatchStart();
            doc.FindPatternNext(*state);
        }
        return found;
    };
    using O = TQZVSearchOption;
    EXPECT_EQ(all(u"total"_s, {}), (QList<int>{0, 9, 20, 27}));
    EXPECT_EQ(all(u"total"_s, O::soMatchCase), (QList<int>{9, 20}));
    // The match at 20 drops out: the "b" of "subtotal" stands right before it.
    EXPECT_EQ(all(u"total"_s, O::soWholeWord), (QList<int>{0, 9, 27}));
    // A backward search has to start at the end of the text, here 38, to see all the matches.
    EXPECT_EQ(all(u"total"_s, O::soBackward, doc.GetCharsCount()), (QList<int>{27, 20, 9, 0}));
    // The caret matches after a break too, which gives 27 besides 0.
    EXPECT_EQ(all(u"^\\w+"_s, O::soRegExp), (QList<int>{0, 27}));
    // The pattern also fits "tal" at 2 and "total" at 20, but both begin inside a longer word, so
    // only 9 is left.
    EXPECT_EQ(all(u"t\\w*l"_s, TQZVSearchOptions(O::soRegExp) | O::soMatchCase | O::soWholeWord), (QList<int>{9}));
    EXPECT_THROW(doc.FindPatternFirst(u"(unclosed"_s, O::soRegExp), EQZVRegExpError);
}

TEST(TQZVEditDocumentSearch, ReplaceAllIsOneUndoStepAndUsesGroups)
{
    TQZVEditDocument doc;
    doc.SetText(u"a := f(x); b := f(yy);"_s);
    doc.ClearUndo();
    EXPECT_EQ(doc.ReplacePatternAll(u"f\\((\\w+)\\)"_s, u"g($1, $1)"_s, TQZVSearchOption::soRegExp), 2);
    EXPECT_EQ(doc.Text(), u"a := g(x, x); b := g(yy, yy);"_s);
    EXPECT_EQ(doc.UndoCount(), 1);
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(doc.Text(), u"a := f(x); b := f(yy);"_s);
    // A replacement that contains the pattern is not replaced again.
    EXPECT_EQ(doc.ReplacePatternAll(u"a"_s, u"aa"_s, {}), 1);
    EXPECT_EQ(doc.Text(), u"aa := f(x); b := f(yy);"_s);
    // Step by step: replace the first, skip nothing, stop at the range end.
    auto state = doc.ReplacePatternFirst(u"f"_s, u"h"_s, {}, 0, 0, 12);
    ASSERT_TRUE(state->Found());
    // The second "f" is at 17, beyond the range end 12, so the state finds nothing more and that
    // "f" stays.
    EXPECT_FALSE(doc.ReplacePatternNext(*state));
    EXPECT_EQ(doc.Text(), u"aa := h(x); b := f(yy);"_s);
}
