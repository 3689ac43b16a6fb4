// Sequence layout: how a horizontal or vertical zone splits its length among its children.
//
// Pure arithmetic over a list of items; it knows nothing of zones, so it is tested on tables of
// cases and reused by the drop preview.
#pragma once

#include "Fwd.h"

#include <vector>

namespace qzv {

enum TSeqItemKind {
    sikProportional = 0, // shares the free length by its fraction
    sikPreserveSize = 1, // keeps its pixel size while there is room
    sikSpace = 2,        // takes whatever the others leave
};

struct TSeqItem {
    void* Data = nullptr; // the caller's object (a child zone); never touched here
    TSeqItemKind Kind = sikProportional;
    int Size = 0;       // pixels along the axis
    double DSize = 0.0; // share of the free length, 0..1
};

class TSeqHandler {
public:
    // No item is smaller than this while the length allows it: a thinner panel cannot be grabbed.
    static constexpr int MinSize = 32;

    // Gives every item its Size and DSize for a zone of AZoneSize pixels with ASplitterSize
    // pixels between neighbours. Whatever the input, every Size is >= 0 and every DSize is finite
    // and >= 0; when there is room for MinSize each, the sizes add up to the free length.
    static void CalcLayout(std::vector<TSeqItem>& AItems, int AZoneSize, int ASplitterSize);

    // Rescales the proportional fractions so that all fractions add up to 1; returns the new sum
    // of the proportional fractions.
    static double NormalizeFractions(std::vector<TSeqItem>& AItems);
};

} // namespace qzv
