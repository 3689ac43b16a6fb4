// Edit document: mark collections and how marks follow insertions and deletions.
#include "QZVSedDocument.h"

#include <algorithm>

namespace qzv {

// Holds marks as character offsets in lists sorted by position, an order that the binary searches
// in LowerBound and UpperBound depend on. Lines and columns are worked out on demand from the
// document's line table. For a deletion, ReportDeleting has to run first, while the dying marks
// can still be read; AdjustDelete then moves or drops them by the same fateOf rules, using the
// line table as it was before the change. Marks are shared pointers, so a removed mark can outlive
// its list and then reads as line -1.
int TQZVMark::Line() const
{
    if (!FValid || !FCollection)
        return -1;
    return FCollection->Document().GetLineByOffset(FPos);
}

// Zero-based: a mark at offset 12 on a line that starts at 10 gives 2.
int TQZVMark::Column() const
{
    if (!FValid || !FCollection)
        return -1;
    return FPos - FCollection->Document().GetLineStart(Line());
}

TQZVMarkCollection::TQZVMarkCollection(TQZVEditDocument& ADocument, bool AKeepMarks, bool ALineBound,
                                       bool AProduceEvents)
    : FDocument(ADocument), FKeepMarks(AKeepMarks), FLineBound(ALineBound), FProduceEvents(AProduceEvents)
{
}

TQZVMarkCollection::~TQZVMarkCollection()
{
    // Clients may hold marks longer than the collection: they must read as deleted.
    for (auto& m : FMarks) {
        m->FValid = false;
        m->FCollection = nullptr;
    }
}

// Index of the first mark at or after APos, or Count() if there is none. With marks at 3, 7, 7 and
// 9, APos 7 gives 1 here and 3 from UpperBound.
int TQZVMarkCollection::LowerBound(int APos) const
{
    return int(std::partition_point(FMarks.begin(), FMarks.end(), [&](const TQZVMarkPtr& m) { return m->FPos < APos; })
               - FMarks.begin());
}

int TQZVMarkCollection::UpperBound(int APos) const
{
    return int(std::partition_point(FMarks.begin(), FMarks.end(), [&](const TQZVMarkPtr& m) { return m->FPos <= APos; })
               - FMarks.begin());
}

TQZVMarkPtr TQZVMarkCollection::CreateMark(int APos, const QString& AName, void* AData)
{
    FDocument.CheckInsertIndex(APos);
    auto mark = std::make_shared<TQZVMark>();
    mark->FCollection = this;
    mark->FPos = APos;
    mark->FName = AName;
    mark->FData = AData;
    // Going in behind marks already at this offset keeps the list sorted and makes
    // DeleteLastLineMark take the later one first.
    FMarks.insert(FMarks.begin() + UpperBound(APos), mark);
    if (FProduceEvents) {
        emit FDocument.MarkCreating(mark.get());
        FDocument.AddChange(TQZVDocStatusChange::dcMarkersCreated);
        FDocument.Changed();
    }
    return mark;
}

TQZVMarkPtr TQZVMarkCollection::CreateMarkAt(int ALine, int AColumn, const QString& AName, void* AData)
{
    FDocument.CheckLine(ALine);
    // On a line of 8 characters, column 20 becomes 8 and column -1 becomes 0.
    const int column = std::clamp(AColumn, 0, FDocument.GetLineLength(ALine));
    return CreateMark(FDocument.GetLineStart(ALine) + column, AName, AData);
}

void TQZVMarkCollection::Remove(int AIndex, bool AReport)
{
    // This copy keeps the mark alive past the erase, in case the list held the last reference.
    TQZVMarkPtr mark = FMarks[std::size_t(AIndex)];
    // Sent while the mark is still valid, so a listener can ask for its line and column.
    if (AReport && FProduceEvents)
        emit FDocument.MarkDeleting(mark.get());
    FMarks.erase(FMarks.begin() + AIndex);
    mark->FValid = false;
    if (FProduceEvents) {
        FDocument.AddChange(TQZVDocStatusChange::dcMarkersDeleted);
        FDocument.Changed();
    }
}

// AMark is compared by address only, so null or a mark of another collection matches nothing and
// nothing changes.
void TQZVMarkCollection::DeleteMark(const TQZVMark* AMark)
{
    const auto it = std::find_if(FMarks.begin(), FMarks.end(), [&](const TQZVMarkPtr& m) { return m.get() == AMark; });
    if (it != FMarks.end())
        Remove(int(it - FMarks.begin()), true);
}

void TQZVMarkCollection::DeleteLineMarks(int ALine)
{
    FDocument.CheckLine(ALine);
    const int first = LowerBound(FDocument.GetLineStart(ALine));
    // The + 1 takes in a mark at the end of the line's text: for a line at 10 with 5 characters,
    // 10 to 15 are in and 16 is out.
    const int last = LowerBound(FDocument.GetLineStart(ALine) + FDocument.GetLineLength(ALine) + 1);
    // Backwards, because a removal shifts the indexes above it.
    for (int i = last - 1; i >= first; --i)
        Remove(i, true);
}

void TQZVMarkCollection::DeleteLastLineMark(int ALine)
{
    FDocument.CheckLine(ALine);
    const int first = LowerBound(FDocument.GetLineStart(ALine));
    const int last = LowerBound(FDocument.GetLineStart(ALine) + FDocument.GetLineLength(ALine) + 1);
    if (last > first)
        Remove(last - 1, true);
}

void TQZVMarkCollection::Clear()
{
    for (int i = Count() - 1; i >= 0; --i)
        Remove(i, true);
}

std::vector<TQZVMarkPtr> TQZVMarkCollection::MarksOfSegment(int AStart, int ACount) const
{
    // A mark exactly at AStart + ACount is left out. The result holds its own references, so it
    // survives later deletions from the list.
    return {FMarks.begin() + LowerBound(AStart), FMarks.begin() + LowerBound(AStart + ACount)};
}

std::vector<TQZVMarkPtr> TQZVMarkCollection::MarksOfLines(int AFirstLine, int ALastLine) const
{
    FDocument.CheckLine(AFirstLine);
    FDocument.CheckLine(ALastLine);
    const int start = FDocument.GetLineStart(AFirstLine);
    const int end = FDocument.GetLineStart(ALastLine) + FDocument.GetLineLength(ALastLine) + 1;
    return MarksOfSegment(start, end - start);
}

TQZVMarkPtr TQZVMarkCollection::FirstMarkOfLine(int ALine) const
{
    const auto marks = MarksOfLines(ALine, ALine);
    return marks.empty() ? nullptr : marks.front();
}

void TQZVMarkCollection::AdjustInsert(int AStart, int ACount, bool AEndsAtLineStart)
{
    // A mark at the insertion point stays in front of typed text on its line; text that ends
    // with a break pushes the whole line, and its marks, down.
    const bool moveAtStart = !FLineBound || AEndsAtLineStart;
    // The marks from here on move by the same amount, so no sorting is needed. Inserting 3
    // characters at 5 takes a mark at 6 to 9; one at 5 goes to 8 only if moveAtStart is set.
    for (auto it = FMarks.begin() + (moveAtStart ? LowerBound(AStart) : UpperBound(AStart)); it != FMarks.end(); ++it)
        (*it)->FPos += ACount;
}

namespace {
enum class Fate { Keep, Shift, Inside };

// What a deletion of [s, s + n) does to a mark at APos (positions before the change).
// Line-bound marks belong to lines: when a deletion spans lines, the surviving line keeps the
// identity of the first line if text of it is left before s, else the identity of the last line.
Fate fateOf(int APos, int s, int n, bool ALineBound, bool ASpans, bool AHeadEmpty, bool AEndIsLineStart)
{
    const int e = s + n;
    if (APos < s)
        return Fate::Keep;
    if (APos > e)
        return Fate::Shift;
    if (APos > s && APos < e)
        return Fate::Inside;
    // Only marks on an edge of the deletion get this far. Without a line change both edges meet at
    // s: for s 10 and n 5, a mark at 10 stays and one at 15 shifts to 10.
    if (!ALineBound || !ASpans)
        return APos == s ? Fate::Keep : Fate::Shift;
    // With lines starting at 0, 3 and 6, deleting [3, 6) leaves nothing of the second line, so its
    // mark at 3 counts as inside, while the mark at 6 shifts to 3.
    if (APos == s && APos != e)
        return AHeadEmpty ? Fate::Inside : Fate::Keep;
    // Deleting [1, 6) of the same lines leaves the first line's head, so the third line's mark at
    // 6 counts as inside.
    return AEndIsLineStart && !AHeadEmpty ? Fate::Inside : Fate::Shift;
}
} // namespace

void TQZVMarkCollection::ReportDeleting(int AStart, int ACount, bool AWholeText)
{
    if (!FProduceEvents)
        return;
    if (AWholeText && FKeepMarks)
        return; // Clear() reports them
    if (FKeepMarks)
        return;
    const bool spans = FDocument.GetLineByOffset(AStart) != FDocument.GetLineByOffset(AStart + ACount);
    const bool headEmpty = FDocument.GetLineStart(FDocument.GetLineByOffset(AStart)) == AStart;
    const int end = AStart + ACount;
    const bool endIsLineStart = FDocument.GetLineStart(FDocument.GetLineByOffset(end)) == end;
    // The mark at end is looked at too, since fateOf can count it as inside.
    for (int i = LowerBound(AStart); i < Count() && FMarks[std::size_t(i)]->FPos <= end; ++i) {
        if (fateOf(FMarks[std::size_t(i)]->FPos, AStart, ACount, FLineBound, spans, headEmpty, endIsLineStart) == Fate::Inside)
            emit FDocument.MarkDeleting(FMarks[std::size_t(i)].get());
    }
}

void TQZVMarkCollection::AdjustDelete(int AStart, int ACount, bool ASpansLines)
{
    const int firstLine = FDocument.GetLineByOffset(AStart);
    const int lineStart = FDocument.GetLineStart(firstLine);
    const bool headEmpty = lineStart == AStart;
    const int end = AStart + ACount;
    const bool endIsLineStart = FDocument.GetLineStart(FDocument.GetLineByOffset(end)) == end;
    bool resort = false;
    bool deleted = false;
    for (int i = LowerBound(AStart); i < Count();) {
        TQZVMark& mark = *FMarks[std::size_t(i)];
        switch (fateOf(mark.FPos, AStart, ACount, FLineBound, ASpansLines, headEmpty, endIsLineStart)) {
        case Fate::Keep:
            ++i;
            break;
        case Fate::Shift:
            mark.FPos = std::max(AStart, mark.FPos - ACount);
            ++i;
            break;
        case Fate::Inside:
            if (FKeepMarks) {
                // With lineStart 20 and AStart 23, a line-bound mark jumps back over one at 21,
                // hence the sort below.
                mark.FPos = FLineBound ? lineStart : AStart;
                resort = resort || FLineBound;
                ++i;
            } else {
                // Already reported by ReportDeleting.
                mark.FValid = false;
                // FValid is cleared before this because the erase may destroy the mark. The index
                // stays put, as the next mark slides into its place.
                FMarks.erase(FMarks.begin() + i);
                deleted = true;
            }
            break;
        }
    }
    if (resort)
        std::stable_sort(FMarks.begin(), FMarks.end(), [](const TQZVMarkPtr& a, const TQZVMarkPtr& b) { return a->FPos < b->FPos; });
    if (deleted && FProduceEvents)
        FDocument.AddChange(TQZVDocStatusChange::dcMarkersDeleted);
}

// ---- document side -----------------------------------------------------------------------------

TQZVBreakpointKind TQZVEditDocument::GetBreakpointKind(const TQZVMark& ABreak) const
{
    // Breakpoints and debug frames share the FKind field, so the caller must know which sort of
    // mark it holds.
    return TQZVBreakpointKind(ABreak.FKind);
}

void TQZVEditDocument::SetBreakpointKind(TQZVMark& ABreak, TQZVBreakpointKind AKind)
{
    if (ABreak.FKind == AKind)
        return;
    ABreak.FKind = AKind;
    AddChange(TQZVDocStatusChange::dcMarkSettingsChanged);
    Changed();
}

TQZVDebugFrameKind TQZVEditDocument::GetDebugFrameKind(const TQZVMark& AFrameMark) const
{
    return TQZVDebugFrameKind(AFrameMark.FKind);
}

void TQZVEditDocument::SetDebugFrameKind(TQZVMark& AFrameMark, TQZVDebugFrameKind AKind)
{
    if (AFrameMark.FKind == AKind)
        return;
    AFrameMark.FKind = AKind;
    AddChange(TQZVDocStatusChange::dcMarkSettingsChanged);
    Changed();
}

TQZVMarkCollection* TQZVEditDocument::CreateCustomMarkers(bool AKeepMarks, bool ALineBound, bool AProduceEvents)
{
    // The document owns the collection. Since the vector holds pointers, the returned address
    // stays good when it grows, until DetachCustomMarkers.
    FCustomMarkers.push_back(std::make_unique<TQZVMarkCollection>(*this, AKeepMarks, ALineBound, AProduceEvents));
    return FCustomMarkers.back().get();
}

void TQZVEditDocument::DetachCustomMarkers(TQZVMarkCollection* ACollection)
{
    // This destroys the collection, and its destructor invalidates marks that clients still hold.
    // ACollection must not be used afterwards.
    std::erase_if(FCustomMarkers, [&](const auto& c) { return c.get() == ACollection; });
}

} // namespace qzv
