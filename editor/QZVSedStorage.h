// Text storage with a gap, and the index of line starts kept beside it.
//
// Both structures are built for typing: an edit moves a gap to the edit point, so a run of
// keystrokes in one place costs a constant amount however long the text is. Nothing here knows
// about undo, marks or events; the document (QZVSedDocument.h) puts those on top.
#pragma once

#include "Fwd.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace qzv {

// One character array with a gap at the last edit point. The gap is FArr[FGapStart, FGapEnd).
class TGapStorage {
public:
    // AGapSize: the gap re-created after growing; large for documents, small for undo texts.
    explicit TGapStorage(int AGapSize = 1024);

    int Count() const noexcept { return FCount; }
    char16_t At(int AIndex) const noexcept
    {
        return AIndex < FGapStart ? FArr[AIndex] : FArr[AIndex + (FGapEnd - FGapStart)];
    }
    void Insert(int AIndex, const char16_t* AChars, int ACount);
    void Insert(int AIndex, const QString& AText) { Insert(AIndex, reinterpret_cast<const char16_t*>(AText.constData()), int(AText.size())); }
    void Delete(int AIndex, int ACount);
    void Clear();
    // Copies [AStart, AStart + ACount) into ADest, which must have room.
    void CopyTo(int AStart, int ACount, char16_t* ADest) const;
    QString Text(int AStart, int ACount) const;
    QString Text() const { return Text(0, FCount); }
    // A contiguous pointer to [AStart, AStart + ACount): moves the gap out of the way if needed.
    const char16_t* Contiguous(int AStart, int ACount);
    // Bytes held, gap included (for memory figures).
    std::size_t Capacity() const noexcept { return FArr.size(); }

private:
    void MoveGap(int AIndex);
    void EnsureCapacity(int ANeeded);

    std::vector<char16_t> FArr;
    int FCount = 0;
    int FGapStart = 0;
    int FGapEnd = 0;
    int FGapSize;
};

// Start offsets of lines 1 .. n-1 (line 0 starts at 0), in a gap array.
//
// Entries in front of the gap hold absolute offsets; entries behind it hold their distance from
// the end of the text. An edit at offset p first puts the gap between the starts <= p and those
// > p; a change of text length then moves every later start without touching it. Moving the gap
// converts only the entries it passes, so edits near each other cost next to nothing.
class TLineManager {
public:
    TLineManager() = default;

    int Count() const noexcept { return int(FData.size()) - (FGapEnd - FGapStart) + 1; }
    int TextLength() const noexcept { return FTextLength; }
    // Start offset of ALine (0 .. Count()-1); ALine == Count() gives the text length.
    int LineStart(int ALine) const noexcept;
    // The line containing AOffset (0 .. text length); an offset at a line start belongs to it.
    int LineOfOffset(int AOffset) const noexcept;

    // Rebuilds the index from the whole text.
    void Rebuild(const TGapStorage& AText);
    // After AText got ACount characters at AStart. Returns the number of breaks added.
    int Inserted(const TGapStorage& AText, int AStart, int ACount);
    // Before AText loses [AStart, AStart + ACount). Returns the number of breaks removed.
    int Deleting(const TGapStorage& AText, int AStart, int ACount);
    std::size_t Capacity() const noexcept { return FData.capacity(); }

private:
    int Stored(int AIndex) const noexcept;  // start of line AIndex + 1
    int StartsAtMost(int AOffset) const noexcept; // how many stored starts are <= AOffset
    void MoveGap(int AIndex);
    void InsertStart(int AIndex, int AOffset); // gap must be at AIndex
    void RemoveStarts(int AIndex, int ACount); // gap must be at AIndex

    std::vector<std::int32_t> FData;
    int FGapStart = 0;
    int FGapEnd = 0;
    int FTextLength = 0;
};

} // namespace qzv
