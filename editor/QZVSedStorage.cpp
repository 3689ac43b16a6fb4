// Gap storage of document text and the gap-indexed line starts.
#include "QZVSedStorage.h"

#include <algorithm>
#include <cstring>

namespace qzv {

// ---- TGapStorage -------------------------------------------------------------------------------

TGapStorage::TGapStorage(int AGapSize) : FGapSize(AGapSize) {}

// Insert asks for more entries than ANeeded. Text before the gap keeps its place, everything from
// FGapEnd on moves to the end of the new array, and the gap takes up the difference. For ANeeded
// 1029 on an empty storage newLength is max(1030, 1543) = 1543.
void TGapStorage::EnsureCapacity(int ANeeded)
{
    const auto length = int(FArr.size());
    // Grow with slack when too small; give memory back when four times too large.
    if (ANeeded < length && length <= 4 * (ANeeded + 1))
        return;
    const int newLength = std::max(ANeeded + 1, 3 * ANeeded / 2);
    // Counts to the end of the array, not of the text, so spare room behind the text moves along
    // with it.
    const int tail = length - FGapEnd;
    std::vector<char16_t> arr(std::size_t(newLength), u'\0');
    std::copy_n(FArr.begin(), FGapStart, arr.begin());
    std::copy_n(FArr.begin() + FGapEnd, tail, arr.end() - tail);
    FGapEnd = newLength - tail;
    FArr = std::move(arr);
}

// Moves just the characters between the old and the new gap position. Source and target overlap
// when more characters move than the gap is wide, hence memmove; its size is in bytes, two per
// char16_t.
void TGapStorage::MoveGap(int AIndex)
{
    Q_ASSERT(AIndex >= 0 && AIndex <= FCount);
    if (AIndex == FGapStart)
        return;
    const int gap = FGapEnd - FGapStart;
    if (AIndex < FGapStart) {
        const int moved = FGapStart - AIndex;
        std::memmove(FArr.data() + FGapEnd - moved, FArr.data() + AIndex, std::size_t(moved) * 2);
    } else {
        const int moved = AIndex - FGapStart;
        std::memmove(FArr.data() + FGapStart, FArr.data() + FGapEnd, std::size_t(moved) * 2);
    }
    FGapStart = AIndex;
    FGapEnd = AIndex + gap;
}

// AChars must not point into this storage: the gap move and a reallocation both come before it is
// read.
void TGapStorage::Insert(int AIndex, const char16_t* AChars, int ACount)
{
    Q_ASSERT(AIndex >= 0 && AIndex <= FCount && ACount >= 0);
    if (ACount == 0)
        return;
    MoveGap(AIndex);
    if (FGapEnd - FGapStart < ACount) {
        EnsureCapacity(FCount + ACount + FGapSize);
        // Widen the gap so it ends FGapSize after the inserted text.
        const int tail = FCount - FGapStart;
        const int newGapEnd = AIndex + ACount + FGapSize;
        Q_ASSERT(newGapEnd + tail <= int(FArr.size()));
        std::memmove(FArr.data() + newGapEnd, FArr.data() + FGapEnd, std::size_t(tail) * 2);
        FGapEnd = newGapEnd;
    }
    std::memcpy(FArr.data() + FGapStart, AChars, std::size_t(ACount) * 2);
    FGapStart += ACount;
    FCount += ACount;
}

void TGapStorage::Delete(int AIndex, int ACount)
{
    Q_ASSERT(AIndex >= 0 && ACount >= 0 && AIndex + ACount <= FCount);
    if (ACount == 0)
        return;
    MoveGap(AIndex);
    FGapEnd += ACount;
    FCount -= ACount;
    const int gap = FGapEnd - FGapStart;
    // Gives memory back after a large cut. With FGapSize 1024, deleting 40000 of 40500 characters
    // at a gap of 1024 leaves a gap of 41024; 500 is below 41024 / 32 = 1282, so the array shrinks
    // to 1524 entries.
    if (gap > FGapSize && FCount < gap / 32) {
        const int tail = FCount - FGapStart;
        std::memmove(FArr.data() + FGapStart + FGapSize, FArr.data() + FGapEnd, std::size_t(tail) * 2);
        FGapEnd = FGapStart + FGapSize;
        FArr.resize(std::size_t(FCount + FGapSize));
        FArr.shrink_to_fit();
    }
}

void TGapStorage::Clear()
{
    FArr.clear();
    FArr.shrink_to_fit();
    FCount = FGapStart = FGapEnd = 0;
}

void TGapStorage::CopyTo(int AStart, int ACount, char16_t* ADest) const
{
    Q_ASSERT(AStart >= 0 && ACount >= 0 && AStart + ACount <= FCount);
    // A storage that never held text has no buffer at all, and memcpy takes no null pointer
    // even for zero bytes.
    if (ACount == 0)
        return;
    // The part in front of the gap. With the gap at 10, AStart 7 and ACount 5 this is 3, and the
    // other 2 characters are read from FGapEnd on.
    const int front = std::clamp(FGapStart - AStart, 0, ACount);
    std::memcpy(ADest, FArr.data() + AStart, std::size_t(front) * 2);
    const int gap = FGapEnd - FGapStart;
    std::memcpy(ADest + front, FArr.data() + AStart + front + gap, std::size_t(ACount - front) * 2);
}

QString TGapStorage::Text(int AStart, int ACount) const
{
    QString result(ACount, Qt::Uninitialized);
    CopyTo(AStart, ACount, reinterpret_cast<char16_t*>(result.data()));
    return result;
}

// Moves the gap when it splits the range, and then to the range's end. The pointer holds until the
// next call that moves the gap or changes the text.
const char16_t* TGapStorage::Contiguous(int AStart, int ACount)
{
    if (AStart < FGapStart && AStart + ACount > FGapStart)
        MoveGap(AStart + ACount);
    return AStart < FGapStart ? FArr.data() + AStart : FArr.data() + AStart + (FGapEnd - FGapStart);
}

// ---- TLineManager ------------------------------------------------------------------------------

int TLineManager::Stored(int AIndex) const noexcept
{
    if (AIndex < FGapStart)
        return FData[std::size_t(AIndex)];
    // In a text of 100 characters a start at 80 is kept as 20; once FTextLength is 105 the same
    // entry reads as 85.
    return FTextLength - FData[std::size_t(AIndex + FGapEnd - FGapStart)];
}

int TLineManager::LineStart(int ALine) const noexcept
{
    Q_ASSERT(ALine >= 0 && ALine <= Count());
    if (ALine == 0)
        return 0;
    if (ALine == Count())
        return FTextLength;
    return Stored(ALine - 1);
}

// Binary search for the first start beyond AOffset. Entry i belongs to line i + 1, so the count
// found is also the line number: with starts 5 and 9, offset 4 gives 0 and offset 5 gives 1.
int TLineManager::StartsAtMost(int AOffset) const noexcept
{
    int lo = 0;
    int hi = Count() - 1;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (Stored(mid) <= AOffset)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int TLineManager::LineOfOffset(int AOffset) const noexcept { return StartsAtMost(AOffset); }

// An entry that changes sides is converted with the current FTextLength, so this must run before
// an edit updates that length.
void TLineManager::MoveGap(int AIndex)
{
    const int gap = FGapEnd - FGapStart;
    while (FGapStart > AIndex) {
        --FGapStart;
        --FGapEnd;
        FData[std::size_t(FGapEnd)] = FTextLength - FData[std::size_t(FGapStart)];
    }
    while (FGapStart < AIndex) {
        FData[std::size_t(FGapStart)] = FTextLength - FData[std::size_t(FGapEnd)];
        ++FGapStart;
        ++FGapEnd;
    }
    Q_ASSERT(FGapEnd - FGapStart == gap);
}

void TLineManager::InsertStart(int AIndex, int AOffset)
{
    Q_ASSERT(AIndex == FGapStart);
    if (FGapStart == FGapEnd) {
        const auto size = int(FData.size());
        const int tail = size - FGapEnd;
        const int grow = std::max(64, size / 2);
        FData.resize(std::size_t(size + grow));
        std::memmove(FData.data() + FGapEnd + grow, FData.data() + FGapEnd, std::size_t(tail) * 4);
        FGapEnd += grow;
    }
    // The slot lies in front of the gap, so it takes the absolute offset.
    FData[std::size_t(FGapStart++)] = AOffset;
}

void TLineManager::RemoveStarts(int AIndex, int ACount)
{
    Q_ASSERT(AIndex == FGapStart);
    FGapEnd += ACount;
}

void TLineManager::Rebuild(const TGapStorage& AText)
{
    FData.clear();
    const int n = AText.Count();
    for (int i = 0; i < n; ++i) {
        const char16_t c = AText.At(i);
        if (c == u'\r') {
            if (i + 1 < n && AText.At(i + 1) == u'\n')
                ++i;
            FData.push_back(i + 1);
        } else if (c == u'\n') {
            FData.push_back(i + 1);
        }
    }
    // The starts all lie in front of an empty gap, as absolute offsets; "a\r\nb\n" gives 3 and 5.
    FGapStart = FGapEnd = int(FData.size());
    FTextLength = n;
}

int TLineManager::Inserted(const TGapStorage& AText, int AStart, int ACount)
{
    if (ACount == 0)
        return 0;
    // Must be searched with the old FTextLength, which the entries behind the gap still refer to.
    const int k = StartsAtMost(AStart);
    MoveGap(k);
    FTextLength += ACount;
    int added = 0;
    // LF inserted right after a lone CR completes a pair: that break now ends one later.
    if (AText.At(AStart) == u'\n' && AStart > 0 && AText.At(AStart - 1) == u'\r' && k > 0
        && Stored(k - 1) == AStart) {
        // Drops the start after the CR; the loop below adds the one after the LF, so the two
        // cancel out in the result.
        --FGapStart;
        --added;
    }
    const int end = AStart + ACount;
    const int length = AText.Count();
    for (int i = AStart; i < end; ++i) {
        const char16_t c = AText.At(i);
        if (c == u'\r') {
            if (i + 1 < length && AText.At(i + 1) == u'\n') {
                if (i + 1 < end) {
                    InsertStart(FGapStart, i + 2);
                    ++added;
                    ++i;
                }
                // else: the LF after the insertion keeps the start it had.
                continue;
            }
            InsertStart(FGapStart, i + 1);
            ++added;
        } else if (c == u'\n') {
            InsertStart(FGapStart, i + 1);
            ++added;
        }
    }
    return added;
}

int TLineManager::Deleting(const TGapStorage& AText, int AStart, int ACount)
{
    if (ACount == 0)
        return 0;
    // The starts in (AStart, AStart + ACount] go, because the last character of their break is
    // deleted. In "ab\ncd", deleting the LF at 2 gives k = 0 and j = 1, so start 3 is removed.
    const int k = StartsAtMost(AStart);
    const int j = StartsAtMost(AStart + ACount);
    MoveGap(k);
    RemoveStarts(k, j - k);
    int removed = j - k;
    // A lone CR and an LF brought together by the deletion become one break.
    const int after = AStart + ACount;
    if (AStart > 0 && after < AText.Count() && AText.At(AStart - 1) == u'\r' && AText.At(after) == u'\n'
        && k > 0 && Stored(k - 1) == AStart) {
        // The start after the CR goes; the start after the LF lies behind the gap and stays.
        --FGapStart;
        ++removed;
    }
    FTextLength -= ACount;
    return removed;
}

} // namespace qzv
