// Hidden line ranges of collapsed folds and the line/row mapping over them.
#include "QZVSedFoldMap.h"

#include <algorithm>

namespace qzv {

void TQZVFoldMap::SetHidden(std::vector<std::pair<int, int>> ARanges)
{
    std::sort(ARanges.begin(), ARanges.end());
    FRanges.clear();
    for (const auto& r : ARanges) {
        if (r.second < r.first)
            continue;
        // Touching ranges join as well, [3,5] and [6,8] into [3,8], so a visible line separates
        // any two ranges left.
        if (!FRanges.empty() && r.first <= FRanges.back().second + 1)
            FRanges.back().second = std::max(FRanges.back().second, r.second);
        else
            FRanges.push_back(r);
    }
    // Running totals, so that a line maps with one binary search: [3,5] and [10,11] give 0 and 3.
    FBefore.assign(FRanges.size(), 0);
    for (std::size_t i = 1; i < FRanges.size(); ++i)
        FBefore[i] = FBefore[i - 1] + Length(i - 1);
}

bool TQZVFoldMap::IsHidden(int ALine) const
{
    const auto it = std::upper_bound(FRanges.begin(), FRanges.end(), ALine,
                                     [](int L, const auto& r) { return L < r.first; });
    return it != FRanges.begin() && ALine <= std::prev(it)->second;
}

int TQZVFoldMap::LineToRow(int ALine) const
{
    const auto it = std::upper_bound(FRanges.begin(), FRanges.end(), ALine,
                                     [](int L, const auto& r) { return L < r.first; });
    if (it == FRanges.begin())
        return ALine;
    const std::size_t i = std::size_t(std::prev(it) - FRanges.begin());
    if (ALine <= FRanges[i].second)
        return FRanges[i].first - 1 - FBefore[i];
    return ALine - FBefore[i] - Length(i);
}

int TQZVFoldMap::RowToLine(int ARow) const
{
    // Range i starts after the visible row first - before(i) - 1: count the ranges at or above ARow.
    std::size_t lo = 0, hi = FRanges.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (FRanges[mid].first - FBefore[mid] <= ARow)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo == 0 ? ARow : ARow + FBefore[lo - 1] + Length(lo - 1);
}

int TQZVFoldMap::RowCount(int ALineCount) const { return ALineCount - HiddenCount(); }

} // namespace qzv
