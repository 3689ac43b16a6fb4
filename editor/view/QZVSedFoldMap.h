// Which document lines a view hides under collapsed folds, and the mapping between document
// lines and the rows the view shows (headless).
#pragma once

#include <utility>
#include <vector>

namespace qzv {

class TQZVFoldMap {
public:
    // Hidden line ranges [first, last], in any order; overlapping and nested ranges merge.
    void SetHidden(std::vector<std::pair<int, int>> ARanges);
    void Clear() { SetHidden({}); }
    bool Empty() const { return FRanges.empty(); }
    bool IsHidden(int ALine) const;
    // A hidden line maps to the row of the visible line above it.
    int LineToRow(int ALine) const;
    int RowToLine(int ARow) const;
    int RowCount(int ALineCount) const;
    int HiddenCount() const { return FRanges.empty() ? 0 : FBefore.back() + Length(FRanges.size() - 1); }
    const std::vector<std::pair<int, int>>& Ranges() const { return FRanges; }

private:
    int Length(std::size_t AIndex) const { return FRanges[AIndex].second - FRanges[AIndex].first + 1; }
    std::vector<std::pair<int, int>> FRanges; // sorted, disjoint, not touching
    std::vector<int> FBefore;                 // hidden lines in the ranges before each range
};

} // namespace qzv
