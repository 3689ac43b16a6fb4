// Sequence layout arithmetic: proportional, size-preserving and space items along one axis.
#include "QZVDckSeqLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace qzv {

namespace {

constexpr int Min = TSeqHandler::MinSize;

// Below this a sum of fractions is treated as nothing: dividing by it would turn a pixel
// share into an overflow.
constexpr double FractionEpsilon = 1e-9;

// Nearest integer, ties to even (the default floating-point rounding mode), kept inside int.
int roundEven(double AValue)
{
    if (!std::isfinite(AValue))
        return 0;
    return static_cast<int>(
        std::clamp(std::nearbyint(AValue), double(INT_MIN / 2), double(INT_MAX / 2)));
}

bool isProportional(const TSeqItem& AItem)
{
    return AItem.Kind == sikProportional;
}

// Shares R among the proportional items by their fractions (D is the sum of those fractions),
// raising an item that falls below the minimum and sharing the rest again among the others.
void shareProportional(std::vector<TSeqItem>& AItems, double R, double D)
{
    std::vector<double> weight(AItems.size(), 0.0);
    std::vector<bool> isFree(AItems.size(), false);
    for (size_t i = 0; i < AItems.size(); ++i) {
        if (isProportional(AItems[i])) {
            weight[i] = AItems[i].DSize;
            isFree[i] = true;
        }
    }
    for (;;) {
        // Fixed and space children may leave the proportional ones no share at all (their
        // fractions then add up to zero or less). They still divide what is left, by their
        // relative fractions, or evenly when those are all zero.
        if (!(D > FractionEpsilon)) {
            D = 0;
            for (size_t i = 0; i < AItems.size(); ++i)
                if (isFree[i])
                    D += weight[i];
            if (!(D > FractionEpsilon)) {
                D = 0;
                for (size_t i = 0; i < AItems.size(); ++i)
                    if (isFree[i]) {
                        weight[i] = 1;
                        D += 1;
                    }
            }
            if (D == 0)
                return;
        }
        double acc = 0;
        int used = 0;
        for (size_t i = 0; i < AItems.size(); ++i) {
            if (!isFree[i])
                continue;
            acc += R * (weight[i] / D);
            AItems[i].Size = roundEven(acc) - used;
            used += AItems[i].Size;
        }
        bool raised = false;
        for (size_t i = 0; i < AItems.size(); ++i) {
            if (isProportional(AItems[i]) && AItems[i].Size < Min) {
                AItems[i].Size = Min;
                isFree[i] = false;
                R -= Min;
                D -= weight[i];
                raised = true;
            }
        }
        if (!raised)
            return;
    }
}

// Takes back length beyond Z when the items claim more than there is. This happens only with
// inputs the zone tree does not produce (several space items), but the sizes must still fit:
// the space item gives first, then size-preserving items, then the rest, none below the minimum.
void fitToLength(std::vector<TSeqItem>& AItems, int Z, int ASpace)
{
    std::int64_t total = 0;
    for (const TSeqItem& item : AItems)
        total += item.Size;
    std::int64_t excess = total - Z;
    auto give = [&](TSeqItem& item) {
        if (excess <= 0 || item.Size <= Min)
            return;
        const std::int64_t take = std::min<std::int64_t>(excess, item.Size - Min);
        item.Size -= static_cast<int>(take);
        excess -= take;
        if (item.Kind != sikProportional)
            item.DSize = double(item.Size) / Z;
    };
    if (excess <= 0)
        return;
    if (ASpace >= 0)
        give(AItems[ASpace]);
    for (auto kind : {sikPreserveSize, sikSpace, sikProportional})
        for (auto it = AItems.rbegin(); it != AItems.rend(); ++it)
            if (it->Kind == kind)
                give(*it);
}

void layoutWithRoom(std::vector<TSeqItem>& AItems, int Z)
{
    std::int64_t P = 0, F = 0;
    int nP = 0;
    int space = -1;
    for (size_t i = 0; i < AItems.size(); ++i) {
        TSeqItem& item = AItems[i];
        item.Size = std::max(item.Size, Min);
        switch (item.Kind) {
        case sikProportional:
            P += item.Size;
            ++nP;
            break;
        case sikPreserveSize:
            F += item.Size;
            break;
        case sikSpace:
            space = int(i);
            break;
        }
    }
    std::int64_t S = 0;
    if (space >= 0) {
        TSeqItem& item = AItems[space];
        item.Size = int(std::max<std::int64_t>(Z - F - P, Min));
        item.DSize = double(item.Size) / Z;
        S = item.Size;
    }
    const std::int64_t avail = Z - std::int64_t(Min) * nP - S;
    if (avail < F) {
        for (TSeqItem& item : AItems) {
            if (item.Kind != sikPreserveSize || item.Size <= Min)
                continue;
            const int newSize = int(std::max<std::int64_t>(item.Size + (avail - F), Min));
            F += newSize - item.Size;
            item.Size = newSize;
            if (avail >= F)
                break;
        }
    } else if (nP == 0 && space < 0 && F < Z) {
        for (TSeqItem& item : AItems) {
            if (item.Kind == sikPreserveSize) {
                item.Size += int(Z - F);
                F = Z;
                break;
            }
        }
    }
    for (TSeqItem& item : AItems)
        if (item.Kind == sikPreserveSize)
            item.DSize = double(item.Size) / Z;
    const double D = TSeqHandler::NormalizeFractions(AItems);
    if (nP > 0 && Z - S - F != P)
        shareProportional(AItems, double(Z - S - F), D);
    fitToLength(AItems, Z, space);
}

void layoutEvenly(std::vector<TSeqItem>& AItems, int Z)
{
    const double count = double(AItems.size());
    double acc = 0;
    int used = 0;
    for (TSeqItem& item : AItems) {
        acc += Z / count;
        item.Size = roundEven(acc) - used;
        used += item.Size;
        if (item.Kind != sikProportional)
            item.DSize = 1 / count;
    }
    TSeqHandler::NormalizeFractions(AItems);
}

} // namespace

double TSeqHandler::NormalizeFractions(std::vector<TSeqItem>& AItems)
{
    double N = 0, T = 0;
    int c = 0;
    for (TSeqItem& item : AItems) {
        if (!std::isfinite(item.DSize) || item.DSize < 0)
            item.DSize = 0; // fractions come from layout files: never let one poison the sums
        if (isProportional(item)) {
            T += item.DSize;
            ++c;
        } else {
            N += item.DSize;
        }
    }
    if (c == 0)
        return 0;
    // When the other items already claim everything the proportional fractions keep their
    // relative values instead of turning negative; the share step divides by their own sum.
    if (1 - N <= 0)
        return 0;
    double sum = 0;
    for (TSeqItem& item : AItems) {
        if (!isProportional(item))
            continue;
        item.DSize = T > 0 ? (1 - N) / T * item.DSize : (1 - N) / c;
        sum += item.DSize;
    }
    return sum;
}

void TSeqHandler::CalcLayout(std::vector<TSeqItem>& AItems, int AZoneSize, int ASplitterSize)
{
    if (AItems.empty())
        return;
    const std::int64_t count = std::int64_t(AItems.size());
    std::int64_t Z = AZoneSize;
    if (count > 1)
        Z -= std::int64_t(ASplitterSize) * (count - 1);
    Z = std::clamp<std::int64_t>(Z, 0, INT_MAX / 4);
    if (Min * count < Z)
        layoutWithRoom(AItems, int(Z));
    else
        layoutEvenly(AItems, int(Z));
}

} // namespace qzv
