// TStrings and TStringList: list operations, text forms, update brackets and streaming.
#include "StringList.h"

#include "Filer.h"
#include "RtlConsts.h"
#include "Stream.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qzv {

// ---- TStrings ----

TStrings::TStrings() = default;
TStrings::~TStrings() = default;

// The defaults for objects store nothing: this returns null and PutObject ignores its argument. A
// list that keeps objects overrides both.
TObject* TStrings::GetObject(int) const
{
    return nullptr;
}

void TStrings::Put(int AIndex, const QString& AValue)
{
    // The replacement is a delete and an insert at the same index, bracketed so that listeners see
    // one change. The object is fetched first because Delete drops it along with the string.
    BeginUpdate();
    TObject* object = GetObject(AIndex);
    Delete(AIndex);
    InsertObject(AIndex, AValue, object);
    EndUpdate();
}

void TStrings::PutObject(int, TObject*) {}

int TStrings::Add(const QString& AValue)
{
    // Appending is an insert at Count(), which is why the index is taken before the insert.
    const int index = Count();
    Insert(index, AValue);
    return index;
}

int TStrings::AddObject(const QString& AValue, TObject* AObject)
{
    // The index comes from Add because a sorted list chooses the place itself. When Add ignores a
    // duplicate it returns the existing item's index, and that item then receives AObject.
    const int index = Add(AValue);
    PutObject(index, AObject);
    return index;
}

void TStrings::InsertObject(int AIndex, const QString& AValue, TObject* AObject)
{
    Insert(AIndex, AValue);
    PutObject(AIndex, AObject);
}

void TStrings::AddStrings(const TStrings& AStrings)
{
    BeginUpdate();
    for (int i = 0; i < AStrings.Count(); ++i)
        AddObject(AStrings.Get(i), AStrings.GetObject(i));
    EndUpdate();
}

bool TStrings::SameText(const QString& A, const QString& B) const
{
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

int TStrings::IndexOf(const QString& AValue) const
{
    // SameText is virtual, so a subclass's case rule applies to this search and to IndexOfName.
    for (int i = 0; i < Count(); ++i)
        if (SameText(Get(i), AValue))
            return i;
    return -1;
}

int TStrings::IndexOfObject(const TObject* AObject) const
{
    // Compares pointers only; searching for null finds the first item that has no object.
    for (int i = 0; i < Count(); ++i)
        if (GetObject(i) == AObject)
            return i;
    return -1;
}

int TStrings::IndexOfName(const QString& AName) const
{
    for (int i = 0; i < Count(); ++i) {
        const QString item = Get(i);
        const qsizetype equals = item.indexOf(u'=');
        // Items without an equals sign have no name and are passed over, while "=x" matches the
        // empty name.
        if (equals >= 0 && SameText(item.left(equals), AName))
            return i;
    }
    return -1;
}

void TStrings::Exchange(int AIndex1, int AIndex2)
{
    BeginUpdate();
    // The first item's text and object are copied out before Put overwrites them, since the second
    // item's values go in first.
    const QString text1 = Get(AIndex1);
    TObject* object1 = GetObject(AIndex1);
    Put(AIndex1, Get(AIndex2));
    PutObject(AIndex1, GetObject(AIndex2));
    Put(AIndex2, text1);
    PutObject(AIndex2, object1);
    EndUpdate();
}

void TStrings::Move(int ACurIndex, int ANewIndex)
{
    if (ACurIndex == ANewIndex)
        return;
    BeginUpdate();
    const QString text = Get(ACurIndex);
    TObject* object = GetObject(ACurIndex);
    Delete(ACurIndex);
    // ANewIndex counts in the list after the removal: moving index 0 to 2 in a, b, c gives b, c,
    // a.
    InsertObject(ANewIndex, text, object);
    EndUpdate();
}

bool TStrings::Equals(const TStrings& AStrings) const
{
    // Compares the texts exactly, case included, without using SameText, and leaves the attached
    // objects out.
    if (Count() != AStrings.Count())
        return false;
    for (int i = 0; i < Count(); ++i)
        if (Get(i) != AStrings.Get(i))
            return false;
    return true;
}

QString TStrings::Text() const
{
    QString text;
    for (int i = 0; i < Count(); ++i) {
        text += Get(i);
        // The last line gets a break as well, so a list holding one empty string gives a single
        // line break and differs from an empty list. SetText reads both back correctly.
        text += QStringView(sLineBreak);
    }
    return text;
}

void TStrings::SetText(const QString& AValue)
{
    BeginUpdate();
    Clear();
    qsizetype start = 0;
    const qsizetype length = AValue.size();
    // Each pass takes one line and its break. "a\n\nb" gives a, an empty string and b; a break at
    // the very end adds no further item, because start has then reached length.
    while (start < length) {
        qsizetype end = start;
        while (end < length && AValue[end] != u'\r' && AValue[end] != u'\n')
            ++end;
        Add(AValue.mid(start, end - start));
        // Steps over the CR of a CR LF pair so that the two count as one break.
        if (end < length && AValue[end] == u'\r' && end + 1 < length && AValue[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
    EndUpdate();
}

QString TStrings::CommaText() const
{
    // A single empty string would otherwise give an empty text, which SetCommaText reads as no
    // items at all.
    if (Count() == 1 && Get(0).isEmpty())
        return u"\"\""_s;
    QStringList items;
    for (int i = 0; i < Count(); ++i) {
        QString item = Get(i);
        // Control characters count as blanks here, just as they do for the parser. Empty items
        // need no quotes because the commas around them mark their place.
        const bool quote = item.isEmpty() ? false : std::any_of(item.begin(), item.end(), [](QChar c) {
            return c <= u' ' || c == u',' || c == u'"';
        });
        if (quote)
            item = u'"' + item.replace(u"\""_s, u"\"\""_s) + u'"';
        items.append(item);
    }
    return items.join(u',');
}

// Items are separated by commas or by white space outside double quotes; a quoted item keeps
// its spaces and commas, and a doubled quote inside it stands for one.
void TStrings::SetCommaText(const QString& AValue)
{
    // Each pass of the main loop reads one item and at most one comma after it. The text a, "b
    // ""c"" d", gives a, then b "c" d, then an empty item for the final comma.
    BeginUpdate();
    Clear();
    const qsizetype length = AValue.size();
    qsizetype p = 0;
    const auto skipBlanks = [&] {
        while (p < length && AValue[p] <= u' ')
            ++p;
    };
    skipBlanks();
    while (p < length) {
        QString item;
        if (AValue[p] == u'"') {
            ++p;
            while (p < length) {
                if (AValue[p] == u'"') {
                    // Two quotes in a row add one quote and keep the item open; a lone quote
                    // closes it. An item whose quote is not closed runs to the end of the text.
                    if (p + 1 < length && AValue[p + 1] == u'"') {
                        item += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += AValue[p++];
            }
            // Characters directly after the closing quote still belong to the item, so "a b"c
            // reads as a bc.
            while (p < length && AValue[p] > u' ' && AValue[p] != u',')
                item += AValue[p++];
        } else {
            while (p < length && AValue[p] > u' ' && AValue[p] != u',')
                item += AValue[p++];
        }
        Add(item);
        skipBlanks();
        // Taking just one comma lets the next pass start on a second one, so a,,b yields an empty
        // item in the middle.
        if (p < length && AValue[p] == u',') {
            ++p;
            skipBlanks();
            if (p >= length)
                Add(QString());  // a trailing comma stands for one more, empty, item
        }
    }
    EndUpdate();
}

QString TStrings::Names(int AIndex) const
{
    const QString item = Get(AIndex);
    const qsizetype equals = item.indexOf(u'=');
    return equals < 0 ? QString() : item.left(equals);
}

QString TStrings::Values(const QString& AName) const
{
    // A missing name and a name with nothing after its equals sign both give an empty result;
    // IndexOfName tells them apart.
    const int index = IndexOfName(AName);
    return index < 0 ? QString() : ValueFromIndex(index);
}

void TStrings::SetValue(const QString& AName, const QString& AValue)
{
    const int index = IndexOfName(AName);
    if (AValue.isEmpty()) {
        if (index >= 0)
            Delete(index);
    } else if (index < 0) {
        Add(AName + u'=' + AValue);
    } else {
        // The first matching item is replaced whole, so the name takes on the spelling of AName.
        Put(index, AName + u'=' + AValue);
    }
}

QString TStrings::ValueFromIndex(int AIndex) const
{
    const QString item = Get(AIndex);
    const qsizetype equals = item.indexOf(u'=');
    // Only the first equals sign separates: "a=b=c" has the name a and the value b=c.
    return equals < 0 ? QString() : item.mid(equals + 1);
}

QStringList TStrings::ToStringList() const
{
    QStringList list;
    for (int i = 0; i < Count(); ++i)
        list.append(Get(i));
    return list;
}

void TStrings::BeginUpdate()
{
    // The notification comes before the count goes up, because TStringList::Changing stays silent
    // while UpdateCount() is above zero. EndUpdate mirrors this by lowering the count first.
    // Nested brackets thus raise one OnChanging and one OnChange.
    if (FUpdateCount == 0)
        SetUpdateState(true);
    ++FUpdateCount;
}

void TStrings::EndUpdate()
{
    Q_ASSERT(FUpdateCount > 0);
    if (--FUpdateCount == 0)
        SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

void TStrings::LoadFromStream(TStream& AStream)
{
    // Reads from the current position to the end without rewinding; a position already past the
    // end counts as no data.
    const qint64 size = AStream.Size() - AStream.Position();
    QByteArray bytes(std::max<qint64>(size, 0), Qt::Uninitialized);
    AStream.ReadBuffer(bytes.data(), bytes.size());
    // A UTF-8 byte order mark would otherwise become part of the first string. SaveToStream writes
    // none.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    SetText(QString::fromUtf8(bytes));
}

void TStrings::SaveToStream(TStream& AStream) const
{
    AStream.WriteBuffer(Text().toUtf8());
}

void TStrings::LoadFromFile(const QString& AFileName)
{
    TFileStream file(AFileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TStrings::SaveToFile(const QString& AFileName) const
{
    TFileStream file(AFileName, fmCreate);
    SaveToStream(file);
}

void TStrings::Assign(TPersistent* ASource)
{
    // Another kind of source goes to the base class, and so does null, for which the cast also
    // gives null.
    auto* source = qobject_cast<TStrings*>(ASource);
    if (!source) {
        TPersistent::Assign(ASource);
        return;
    }
    BeginUpdate();
    Clear();
    AddStrings(*source);
    EndUpdate();
}

void TStrings::DefineProperties(TFiler& AFiler)
{
    // Against an ancestor the list is written when it differs, even when it is empty.
    bool hasData = Count() > 0;
    // Only the texts are compared, since WriteData stores no objects.
    if (const auto* ancestor = qobject_cast<const TStrings*>(AFiler.Ancestor()))
        hasData = ToStringList() != ancestor->ToStringList();
    AFiler.DefineProperty(
        u"Strings"_s, [this](TReader& AReader) { ReadData(AReader); },
        [this](TWriter& AWriter) { WriteData(AWriter); }, hasData);
}

void TStrings::ReadData(TReader& AReader)
{
    // Loading replaces the contents. Strings go through Add, so a sorted list places them by its
    // own order and duplicate rule.
    BeginUpdate();
    Clear();
    AReader.ReadListBegin();
    while (!AReader.EndOfList())
        Add(AReader.ReadString());
    AReader.ReadListEnd();
    EndUpdate();
}

void TStrings::WriteData(TWriter& AWriter)
{
    AWriter.WriteListBegin();
    for (int i = 0; i < Count(); ++i)
        AWriter.WriteString(Get(i));
    AWriter.WriteListEnd();
}

void TStrings::Error(RtlMessage AMessage, int AIndex) const
{
    throw EStringListError(message(AMessage, AIndex));
}

// ---- TStringList ----

TStringList::TStringList() = default;
TStringList::~TStringList() = default;

void TStringList::checkIndex(int AIndex, int ALimit) const
{
    // ALimit is the highest index allowed: Count() - 1 to reach an item, Count() to insert. In an
    // empty list the first limit is -1, so every index is refused.
    if (AIndex < 0 || AIndex > ALimit)
        Error(RtlMessage::ListIndexError, AIndex);
}

QString TStringList::Get(int AIndex) const
{
    checkIndex(AIndex, Count() - 1);
    return FList[size_t(AIndex)].Text;
}

TObject* TStringList::GetObject(int AIndex) const
{
    checkIndex(AIndex, Count() - 1);
    return FList[size_t(AIndex)].Object;
}

void TStringList::Put(int AIndex, const QString& AValue)
{
    // Putting text at a chosen index could break the order that Find depends on, so a sorted list
    // refuses it.
    if (FSorted)
        Error(RtlMessage::SortedListError, 0);
    checkIndex(AIndex, Count() - 1);
    Changing();
    FList[size_t(AIndex)].Text = AValue;
    Changed();
}

void TStringList::PutObject(int AIndex, TObject* AObject)
{
    checkIndex(AIndex, Count() - 1);
    Changing();
    FList[size_t(AIndex)].Object = AObject;
    Changed();
}

void TStringList::Insert(int AIndex, const QString& AValue)
{
    if (FSorted)
        Error(RtlMessage::SortedListError, 0);
    checkIndex(AIndex, Count());
    insertItem(AIndex, AValue, nullptr);
}

// Does no checks of its own: callers pass an index from 0 to Count() that also suits a sorted
// list. Add comes here directly because Insert refuses sorted lists.
void TStringList::insertItem(int AIndex, const QString& AValue, TObject* AObject)
{
    Changing();
    FList.insert(FList.begin() + AIndex, Item{AValue, AObject});
    Changed();
}

int TStringList::Add(const QString& AValue)
{
    if (!FSorted) {
        const int index = Count();
        insertItem(index, AValue, nullptr);
        return index;
    }
    int index = 0;
    // Find also sets index when the value is absent, to the place that keeps the order. Duplicates
    // are looked for only in sorted lists.
    if (Find(AValue, index)) {
        switch (FDuplicates) {
        case dupIgnore: return index;
        case dupError:
            throw EStringListError(message(RtlMessage::DuplicateString));
        case dupAccept: break;
        }
    }
    insertItem(index, AValue, nullptr);
    return index;
}

void TStringList::Delete(int AIndex)
{
    checkIndex(AIndex, Count() - 1);
    Changing();
    FList.erase(FList.begin() + AIndex);
    Changed();
}

void TStringList::Clear()
{
    // Clearing an empty list raises no events.
    if (FList.empty())
        return;
    Changing();
    FList.clear();
    Changed();
}

int TStringList::IndexOf(const QString& AValue) const
{
    // Binary search needs sorted items, so an unsorted list is scanned from the start.
    if (!FSorted)
        return TStrings::IndexOf(AValue);
    int index = 0;
    return Find(AValue, index) ? index : -1;
}

void TStringList::Exchange(int AIndex1, int AIndex2)
{
    checkIndex(AIndex1, Count() - 1);
    checkIndex(AIndex2, Count() - 1);
    Changing();
    // Text and object travel together in one swap, with one pair of events instead of those of the
    // separate puts in the base class.
    std::swap(FList[size_t(AIndex1)], FList[size_t(AIndex2)]);
    Changed();
}

int TStringList::compare(const QString& A, const QString& B) const
{
    return A.compare(B, FCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

bool TStringList::SameText(const QString& A, const QString& B) const
{
    return compare(A, B) == 0;
}

// The list must already be in the order that compare defines. Searching b in a, b, b, c with
// duplicates accepted looks at index 1, goes on to the left, and ends with low at 1.
bool TStringList::Find(const QString& AValue, int& AIndex) const
{
    // With duplicates accepted, the first of equal items is the one found.
    int low = 0;
    int high = Count() - 1;
    bool found = false;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int order = compare(FList[size_t(middle)].Text, AValue);
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (order == 0) {
                found = true;
                // When duplicates are not accepted, the first match ends the search, as low then
                // exceeds high.
                if (FDuplicates != dupAccept)
                    low = middle;
            }
        }
    }
    AIndex = low;
    return found;
}

void TStringList::Sort()
{
    Changing();
    // The stable sort keeps equal strings in their earlier relative order.
    std::stable_sort(FList.begin(), FList.end(),
                     [this](const Item& a, const Item& b) { return compare(a.Text, b.Text) < 0; });
    Changed();
}

void TStringList::SetSorted(bool AValue)
{
    if (FSorted == AValue)
        return;
    // Turning sorting on orders the items but keeps duplicates already there; turning it off
    // leaves the order as it is.
    if (AValue)
        Sort();
    FSorted = AValue;
}

void TStringList::SetCaseSensitive(bool AValue)
{
    if (FCaseSensitive == AValue)
        return;
    FCaseSensitive = AValue;
    // The order depends on case sensitivity, so a sorted list is sorted again before Find can rely
    // on it.
    if (FSorted)
        Sort();
}

void TStringList::SetUpdateState(bool AUpdating)
{
    if (AUpdating)
        Changing();
    else
        Changed();
}

void TStringList::Changed()
{
    // Silent inside an update bracket; the outermost EndUpdate calls this again once the count is
    // back at zero.
    if (UpdateCount() == 0)
        OnChange(this);
}

void TStringList::Changing()
{
    if (UpdateCount() == 0)
        OnChanging(this);
}

} // namespace qzv

#include "moc_StringList.cpp"
