// Gap storage and line index against a plain string model under random edits.
#include <editor/QZVSedStorage.h>

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace qzv;
using namespace Qt::StringLiterals;

namespace {

// Line starts of a plain string, as the index must give them.
std::vector<int> lineStartsOf(const QString& AText)
{
    std::vector<int> starts{0};
    for (int i = 0; i < AText.size(); ++i) {
        if (AText[i] == u'\r' && i + 1 < AText.size() && AText[i + 1] == u'\n')
            ++i;
        if (AText[i] == u'\r' || AText[i] == u'\n')
            starts.push_back(i + 1);
    }
    return starts;
}

void expectIndexMatches(const TLineManager& ALines, const QString& AText)
{
    const auto starts = lineStartsOf(AText);
    ASSERT_EQ(ALines.Count(), int(starts.size()));
    for (int i = 0; i < int(starts.size()); ++i)
        ASSERT_EQ(ALines.LineStart(i), starts[std::size_t(i)]) << "line " << i;
    for (int offset = 0; offset <= AText.size(); ++offset) {
        const auto it = std::upper_bound(starts.begin(), starts.end(), offset);
        ASSERT_EQ(ALines.LineOfOffset(offset), int(it - starts.begin()) - 1) << "offset " << offset;
    }
}

bool splitsPair(const QString& AText, int AOffset)
{
    return AOffset > 0 && AOffset < AText.size() && AText[AOffset - 1] == u'\r' && AText[AOffset] == u'\n';
}

} // namespace

TEST(TGapStorage, InsertDeleteAcrossGapAndGrowth)
{
    TGapStorage storage(4);
    QString model;
    QRandomGenerator random(7);
    for (int step = 0; step < 2000; ++step) {
        if (model.isEmpty() || random.bounded(3) != 0) {
            const int at = int(random.bounded(model.size() + 1));
            const QString text = QString(int(random.bounded(1, 40)), QChar(u'a' + step % 26));
            storage.Insert(at, text);
            model.insert(at, text);
        } else {
            const int at = int(random.bounded(model.size()));
            const int count = int(random.bounded(model.size() - at + 1));
            storage.Delete(at, count);
            model.remove(at, count);
        }
        ASSERT_EQ(storage.Count(), model.size());
    }
    EXPECT_EQ(storage.Text(), model);
    const int mid = int(model.size() / 2);
    EXPECT_EQ(QStringView(storage.Contiguous(3, mid), mid), QStringView(model).mid(3, mid));
}

// Every mix of breaks, including CR and LF inserted or deleted next to each other so that pairs
// form and part, must leave the index equal to a rescan.
// An empty storage, never written or emptied again, reads as empty text (it used to hand a null
// buffer to memcpy, which the sanitizer reports: saving a new, empty unit did that).
TEST(TGapStorage, EmptyStorageReadsAsEmptyText)
{
    TGapStorage fresh;
    EXPECT_EQ(fresh.Text(), QString());
    TGapStorage emptied;
    emptied.Insert(0, u"abc"_s);
    emptied.Clear();
    EXPECT_EQ(emptied.Text(), QString());
    EXPECT_EQ(emptied.Text(0, 0), QString());
}

TEST(TLineManager, FollowsRandomEditsWithMixedBreaks)
{
    const QString pieces[] = {u"\r"_s, u"\n"_s, u"\r\n"_s, u"ab"_s, u"x\ry"_s, u"\n\n"_s, u"q\r\nw"_s, u""_s};
    TGapStorage storage(8);
    TLineManager lines;
    lines.Rebuild(storage);
    QString model;
    QRandomGenerator random(11);
    for (int step = 0; step < 3000; ++step) {
        if (model.isEmpty() || random.bounded(2) == 0) {
            int at = int(random.bounded(model.size() + 1));
            if (splitsPair(model, at))
                continue; // the document never does this
            const QString& text = pieces[random.bounded(int(std::size(pieces)))];
            storage.Insert(at, text);
            lines.Inserted(storage, at, int(text.size()));
            model.insert(at, text);
        } else {
            const int at = int(random.bounded(model.size()));
            const int count = int(random.bounded(std::min<qsizetype>(6, model.size() - at) + 1));
            if (splitsPair(model, at) || splitsPair(model, at + count))
                continue;
            lines.Deleting(storage, at, count);
            storage.Delete(at, count);
            model.remove(at, count);
        }
        SCOPED_TRACE(step);
        ASSERT_NO_FATAL_FAILURE(expectIndexMatches(lines, model));
    }
}
