// TStrings and TStringList: list operations, text forms, sorting, update brackets.
#include <platform/rtl/StringList.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qzv {
namespace {

// Checks the string list as a plain sequence, as text, as name=value pairs, as a sorted set and as
// a source of change events. The tests mostly edit one list step by step and compare its full
// contents through this helper, so the expected indexes follow from the edits before them. Name
// and item lookups ignore case unless the list is told otherwise, and the sorted list applies the
// same rule when it looks for duplicates. Misuse is expected to raise EStringListError with an
// exact message.
QStringList items(const TStrings& AList)
{
    return AList.ToStringList();
}

TEST(StringListTest, EditingOperations)
{
    TStringList list;
    EXPECT_EQ(list.Add(u"b"_s), 0);
    EXPECT_EQ(list.Add(u"c"_s), 1);
    list.Insert(0, u"a"_s);
    EXPECT_EQ(items(list), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_EQ(list.IndexOf(u"B"_s), 1);  // case-insensitive by default
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf(u"B"_s), -1);
    list.Delete(1);
    // Delete(1) left a and c, so moving index 1 to 0 puts c in front.
    list.Move(1, 0);
    EXPECT_EQ(items(list), (QStringList{u"c"_s, u"a"_s}));
    list.Exchange(0, 1);
    EXPECT_EQ(items(list), (QStringList{u"a"_s, u"c"_s}));
    TObject marker;
    list.AddObject(u"d"_s, &marker);
    EXPECT_EQ(list.IndexOfObject(&marker), 2);

    // The list holds three items here, so 3 is the first index past the end. The error names the
    // index that was passed in, negative ones included.
    const struct { std::function<void()> action; QString error; } failures[] = {
        {[&] { list.Delete(3); }, u"List index out of bounds (3)"_s},
        {[&] { list.Get(-1); }, u"List index out of bounds (-1)"_s},
        {[&] { list.Insert(5, u"x"_s); }, u"List index out of bounds (5)"_s},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.error.toStdString());
        try {
            f.action();
            FAIL();
        } catch (const EStringListError& e) {
            EXPECT_EQ(e.Message(), f.error);
        }
    }
}

TEST(StringListTest, TextAndCommaText)
{
    TStringList list;
    // CRLF, LF and a lone CR each end a line, and the break after "four" adds no empty fifth item.
    // Text() writes CRLF after each item, the last one too.
    list.SetText(u"one\r\ntwo\nthree\rfour\r\n"_s);
    EXPECT_EQ(items(list), (QStringList{u"one"_s, u"two"_s, u"three"_s, u"four"_s}));
    EXPECT_EQ(list.Text(), u"one\r\ntwo\r\nthree\r\nfour\r\n"_s);

    // The text written back can differ from the text read: a bare space separates items just as a
    // comma does, so "a b" comes back as "a,b". An item holding a space, comma or quote is quoted,
    // with inner quotes doubled. A single empty item is written as a pair of quotes, which keeps
    // it distinct from an empty list.
    const struct { QString text; QStringList items; QString back; } cases[] = {
        {u"a,b,c"_s, {u"a"_s, u"b"_s, u"c"_s}, u"a,b,c"_s},
        {u"a b"_s, {u"a"_s, u"b"_s}, u"a,b"_s},
        {u"\"a b\",\"c,d\""_s, {u"a b"_s, u"c,d"_s}, u"\"a b\",\"c,d\""_s},
        {u"\"say \"\"hi\"\"\""_s, {u"say \"hi\""_s}, u"\"say \"\"hi\"\"\""_s},
        {u"a,,b"_s, {u"a"_s, QString(), u"b"_s}, u"a,,b"_s},
        {u"a,"_s, {u"a"_s, QString()}, u"a,"_s},
        {u"\"\""_s, {QString()}, u"\"\""_s},
        {QString(), {}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        list.SetCommaText(c.text);
        EXPECT_EQ(items(list), c.items);
        EXPECT_EQ(list.CommaText(), c.back);
    }
}

TEST(StringListTest, NamesAndValues)
{
    TStringList list;
    list.SetText(u"Left=10\nTop=20\nplain"_s);
    EXPECT_EQ(list.Names(0), u"Left"_s);
    EXPECT_EQ(list.Names(2), QString());
    EXPECT_EQ(list.Values(u"top"_s), u"20"_s);
    EXPECT_EQ(list.ValueFromIndex(0), u"10"_s);
    list.SetValue(u"Top"_s, u"25"_s);
    list.SetValue(u"Width"_s, u"5"_s);
    // An empty value removes the line, so Top moves up to index 0. Width had no line and was
    // appended, ending at index 2, while Top was changed in place.
    list.SetValue(u"Left"_s, QString());
    EXPECT_EQ(items(list), (QStringList{u"Top=25"_s, u"plain"_s, u"Width=5"_s}));
    EXPECT_EQ(list.IndexOfName(u"width"_s), 2);
}

TEST(StringListTest, SortedListsAndDuplicates)
{
    TStringList list;
    list.SetText(u"pear\napple\nfig"_s);
    list.SetSorted(true);
    EXPECT_EQ(items(list), (QStringList{u"apple"_s, u"fig"_s, u"pear"_s}));
    EXPECT_EQ(list.Add(u"banana"_s), 1);
    EXPECT_EQ(list.Add(u"Fig"_s), 2);  // dupIgnore: the existing index
    EXPECT_EQ(list.Count(), 4);
    int index = -1;
    // A failed Find still sets the index to where the text would go: after apple and banana,
    // before fig, hence 2.
    EXPECT_FALSE(list.Find(u"cherry"_s, index));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(list.IndexOf(u"PEAR"_s), 3);
    // A caller-chosen position could break the order, so a sorted list refuses Insert.
    EXPECT_THROW(list.Insert(0, u"x"_s), EStringListError);
    list.SetDuplicates(dupError);
    try {
        list.Add(u"apple"_s);
        FAIL();
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), u"String list does not allow duplicates"_s);
    }
    // The rejected Add left four items, so accepting a second apple makes five.
    list.SetDuplicates(dupAccept);
    list.Add(u"apple"_s);
    EXPECT_EQ(list.Count(), 5);
}

TEST(StringListTest, ChangeEventsFireOncePerOutermostUpdate)
{
    // Declared before the list, so the bound handlers' target outlives the list that calls them.
    struct Counter : QObject {
        void changed(TObject*) { ++changes; }
        void changing(TObject*) { ++changings; }
        int changes = 0;
        int changings = 0;
    } counter;
    TStringList list;
    list.OnChange = TNotifyEvent::Bind<&Counter::changed>(&counter);
    list.OnChanging = TNotifyEvent::Bind<&Counter::changing>(&counter);
    list.Add(u"a"_s);
    EXPECT_EQ(counter.changes, 1);
    EXPECT_EQ(counter.changings, 1);
    list.BeginUpdate();
    list.BeginUpdate();
    list.Add(u"b"_s);
    list.SetCommaText(u"x,y,z"_s);
    // This closes only the inner bracket, so no event fires yet. The outer EndUpdate then reports
    // the Add and the SetCommaText as one change, taking the count from 1 to 2.
    list.EndUpdate();
    EXPECT_EQ(counter.changes, 1);
    list.EndUpdate();
    EXPECT_EQ(counter.changes, 2);
    EXPECT_EQ(counter.changings, 2);

    TStringList copy;
    copy.Assign(&list);
    EXPECT_TRUE(copy.Equals(list));
}

} // namespace
} // namespace qzv
