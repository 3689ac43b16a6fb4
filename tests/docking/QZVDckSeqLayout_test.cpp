// Sequence layout arithmetic on tables of cases: proportional, size-preserving and space items.
#include <docking/QZVDckSeqLayout.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

using namespace qzv;

namespace {

// Checks how a row of items is fitted into a given length, comparing whole-number sizes and
// fractions with worked results. Table rows become TSeqItem lists through makeItems, and
// TSeqHandler then rewrites those lists in place. The tests share one rule: the free length is the
// zone less one splitter between each pair of neighbours, and with enough room the sizes add up to
// it with no item under the minimum. Later tests cover many generated shapes, claimed-up or
// damaged fractions, and the normalizing step alone.
struct In {
    TSeqItemKind kind;
    int size;
    double dsize;
};

struct Case {
    const char* name;
    int zone;
    // Length of one splitter; three items have two, so a zone of 1008 with splitters of 4 leaves
    // 1000 free.
    int splitter;
    std::vector<In> items;
    std::vector<int> sizes;
    std::vector<double> dsizes; // empty: not checked
};

std::vector<TSeqItem> makeItems(const std::vector<In>& AIn)
{
    std::vector<TSeqItem> items;
    for (const In& in : AIn) {
        TSeqItem item;
        item.Kind = in.kind;
        item.Size = in.size;
        item.DSize = in.dsize;
        items.push_back(item);
    }
    return items;
}

constexpr auto P = sikProportional;
constexpr auto F = sikPreserveSize;
constexpr auto S = sikSpace;

} // namespace

TEST(SeqLayout, TableOfCases)
{
    // The minimum in these rows is 32. Fractions 0.01, 0.495, 0.495 of 1000 would give the first
    // item 10; it is raised to 32 and the other two halve 968 into 484 each. Fixed sizes 700 and
    // 500 beside a minimum of 32 exceed 1000 by 232, which the first one gives up, leaving 468. In
    // 50 for four items, ends at 12.5, 25, 37.5 and 50 round to 12, 25, 38 and 50, hence sizes 12,
    // 13, 13, 12.
    const Case cases[] = {
        {"one proportional child takes the zone", 600, 4, {{P, 100, 0.4}}, {600}, {1.0}},
        {"fractions share the free length",
         1008,
         4,
         {{P, 100, 0.2}, {P, 100, 0.3}, {P, 100, 0.5}},
         {200, 300, 500},
         {0.2, 0.3, 0.5}},
        {"sizes that already fill the length are kept",
         1008,
         4,
         {{P, 250, 0.2}, {P, 250, 0.3}, {P, 500, 0.5}},
         {250, 250, 500},
         {0.2, 0.3, 0.5}},
        {"no fractions at all: even shares",
         900,
         0,
         {{P, 0, 0}, {P, 0, 0}, {P, 0, 0}},
         {300, 300, 300},
         {1.0 / 3, 1.0 / 3, 1.0 / 3}},
        {"a share below the minimum is raised, the rest shared again",
         1000,
         0,
         {{P, 0, 0.01}, {P, 0, 0.495}, {P, 0, 0.495}},
         {32, 484, 484},
         {}},
        {"space takes what the others leave",
         1000,
         0,
         {{P, 200, 0.5}, {S, 0, 0}, {P, 300, 0.5}},
         {200, 500, 300},
         {0.25, 0.5, 0.25}},
        {"space is never below the minimum",
         1000,
         0,
         {{P, 600, 0.5}, {S, 0, 0}, {P, 500, 0.5}},
         {484, 32, 484},
         {0.484, 0.032, 0.484}},
        {"size-preserving children keep their sizes",
         1000,
         0,
         {{F, 200, 0}, {P, 10, 0.7}, {F, 100, 0}},
         {200, 700, 100},
         {0.2, 0.7, 0.1}},
        {"size-preserving children shrink in order to leave the minimum",
         1000,
         0,
         {{F, 700, 0}, {F, 500, 0}, {P, 100, 1}},
         {468, 500, 32},
         {0.468, 0.5, 0.032}},
        {"the first size-preserving child grows when nothing else can",
         500,
         0,
         {{F, 100, 0}, {F, 200, 0}},
         {300, 200},
         {0.6, 0.4}},
        {"fixed children give way to a space and a proportional child",
         1000,
         0,
         {{F, 600, 0}, {S, 0, 0}, {F, 600, 0}, {P, 10, 1}},
         {336, 32, 600, 32},
         {}},
        {"too little room: even split, ties to even",
         50,
         0,
         {{P, 0, 0}, {P, 0, 0}, {P, 0, 0}, {P, 0, 0}},
         {12, 13, 13, 12},
         {0.25, 0.25, 0.25, 0.25}},
        {"too little room: fixed and space get 1/count",
         50,
         0,
         {{P, 40, 0.7}, {F, 40, 0}},
         {25, 25},
         {0.5, 0.5}},
        {"too little room with splitters",
         80,
         4,
         {{P, 0, 0.9}, {S, 0, 0}, {F, 0, 0}},
         {24, 24, 24},
         {1.0 / 3, 1.0 / 3, 1.0 / 3}},
        {"splitters longer than the zone",
         10,
         20,
         {{P, 50, 0.5}, {P, 50, 0.5}},
         {0, 0},
         {0.5, 0.5}},
        {"a zero-length zone", 0, 4, {{F, 100, 0}}, {0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TSeqItem> items = makeItems(c.items);
        TSeqHandler::CalcLayout(items, c.zone, c.splitter);
        std::vector<int> sizes;
        for (const TSeqItem& item : items)
            sizes.push_back(item.Size);
        EXPECT_EQ(sizes, c.sizes);
        // Bounded by the expected list, so a row with no fractions skips this check.
        for (size_t i = 0; i < c.dsizes.size(); ++i)
            EXPECT_NEAR(items[i].DSize, c.dsizes[i], 1e-12) << "item " << i;
    }
}

TEST(SeqLayout, EmptyListIsLeftAlone)
{
    std::vector<TSeqItem> items;
    TSeqHandler::CalcLayout(items, 500, 4);
    EXPECT_TRUE(items.empty());
}

// With room for the minimum, the items fill the free length exactly and none is below it.
TEST(SeqLayout, SizesFillTheFreeLengthOverManyShapes)
{
    const TSeqItemKind kinds[] = {P, F, S};
    // Four minimums of 32 and three splitters of 5 need 143, so even the shortest zone has room.
    for (int zone : {200, 333, 1000, 1921}) {
        // The mask is a four-digit base-3 number, lowest digit first, and 3 to the 4th is 81. Mask
        // 5 has digits 2, 1, 0, 0 and gives S, F, P, P.
        for (int mask = 0; mask < 81; ++mask) {
            std::vector<In> in;
            int m = mask;
            bool hasSpace = false;
            for (int i = 0; i < 4; ++i, m /= 3) {
                TSeqItemKind kind = kinds[m % 3];
                if (kind == S && hasSpace)
                    kind = P; // a zone tree has one space child at most
                hasSpace = hasSpace || kind == S;
                // Starting sizes total 370 to 690, above the free length of the two short zones
                // and below that of the two long ones, so both shrinking and growing occur. The
                // fractions add up to 1.
                in.push_back({kind, 37 * (i + 1) + mask, 0.1 * (i + 1)});
            }
            std::vector<TSeqItem> items = makeItems(in);
            TSeqHandler::CalcLayout(items, zone, 5);
            SCOPED_TRACE("zone " + std::to_string(zone) + " mask " + std::to_string(mask));
            int sum = 0;
            double fractions = 0;
            for (const TSeqItem& item : items) {
                EXPECT_GE(item.Size, TSeqHandler::MinSize);
                EXPECT_TRUE(std::isfinite(item.DSize) && item.DSize >= 0);
                sum += item.Size;
                fractions += item.DSize;
            }
            EXPECT_EQ(sum, zone - 15);
            EXPECT_NEAR(fractions, 1.0, 1e-9);
        }
    }
}

// When fixed and space items already claim the whole length the proportional fractions add up
// to nothing: the proportional items still get at least the minimum, share by their relative
// fractions, keep those fractions, and everything still fits the length.
TEST(SeqLayout, FractionsClaimedByOthersStillGiveSaneSizes)
{
    // In the second row 726 is three quarters of 968, the length less one space of 32; the
    // remaining 242 less the other space's 32 gives 210.
    const struct {
        const char* name;
        std::vector<In> items;
        std::vector<int> sizes;
    } cases[] = {
        {"space items claim all, proportional sizes kept",
         {{S, 400, 0.9}, {P, 100, 0.5}, {S, 0, 0}},
         {400, 100, 500}},
        {"proportional items share by relative fractions",
         {{S, 100, 1.0}, {P, 600, 0.3}, {P, 600, 0.1}, {S, 0, 0}},
         {32, 726, 210, 32}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TSeqItem> items = makeItems(c.items);
        TSeqHandler::CalcLayout(items, 1000, 0);
        std::vector<int> sizes;
        for (const TSeqItem& item : items) {
            sizes.push_back(item.Size);
            EXPECT_TRUE(std::isfinite(item.DSize) && item.DSize >= 0);
        }
        EXPECT_EQ(sizes, c.sizes);
        EXPECT_EQ(std::accumulate(sizes.begin(), sizes.end(), 0), 1000);
    }
    // The relative fractions survive, so room coming back restores the proportion.
    std::vector<TSeqItem> items =
        makeItems({{S, 100, 1.0}, {P, 600, 0.3}, {P, 600, 0.1}, {S, 0, 0}});
    TSeqHandler::CalcLayout(items, 1000, 0);
    // The sizes 726 and 210 are not in the ratio 3 to 1, so this fails if fractions are recomputed
    // from sizes. Just the ratio is compared, which allows both to be rescaled.
    EXPECT_NEAR(items[1].DSize / items[2].DSize, 3.0, 1e-12);
}

TEST(SeqLayout, DamagedFractionsAreTreatedAsNone)
{
    // Not-a-number, negative and infinite fractions each count as zero, which leads to the even
    // split: 600 over three items is 200 each.
    std::vector<TSeqItem> items = makeItems({{P, 0, std::nan("")}, {P, 0, -3}, {P, 0, INFINITY}});
    TSeqHandler::CalcLayout(items, 600, 0);
    for (const TSeqItem& item : items) {
        EXPECT_EQ(item.Size, 200);
        EXPECT_NEAR(item.DSize, 1.0 / 3, 1e-12);
    }
}

TEST(SeqLayout, NormalizeFractionsTable)
{
    // In the first row the fixed item claims 0.5, so 0.2 and 0.6 are scaled by 0.5 / 0.8 to 0.125
    // and 0.375. In the last row the others claim 1.2, nothing is left to share, and 0.2 stays as
    // it was.
    const struct {
        const char* name;
        std::vector<In> items;
        std::vector<double> expected;
        double sum;
    } cases[] = {
        {"proportional scaled to what the others leave",
         {{F, 0, 0.5}, {P, 0, 0.2}, {P, 0, 0.6}},
         {0.5, 0.125, 0.375},
         0.5},
        {"no proportional fractions: even",
         {{S, 0, 0.4}, {P, 0, 0}, {P, 0, 0}},
         {0.4, 0.3, 0.3},
         0.6},
        {"others claim everything: relative fractions kept",
         {{S, 0, 0.7}, {F, 0, 0.5}, {P, 0, 0.2}},
         {0.7, 0.5, 0.2},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TSeqItem> items = makeItems(c.items);
        // Returns the total left for the proportional items and rewrites the fractions in place,
        // so it must run before the loop below.
        EXPECT_NEAR(TSeqHandler::NormalizeFractions(items), c.sum, 1e-12);
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_NEAR(items[i].DSize, c.expected[i], 1e-12);
    }
}
