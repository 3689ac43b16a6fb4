// Random: a fixed seed repeats the sequence; ranges hold.
#include <platform/rtl/SysRandom.h>

#include <gtest/gtest.h>

#include <set>

namespace qzv {
namespace {

// Puts the process's seed back, so the order of tests does not matter.
class RandomTest : public ::testing::Test {
protected:
    ~RandomTest() override { SetRandSeed(m_saved); }

private:
    uint32_t m_saved = RandSeed();
};

TEST_F(RandomTest, FixedSeedGivesTheSameSequence)
{
    // The sequence seed = seed * 0x08088405 + 1 from 0: 1, 134775814, ...
    SetRandSeed(0);
    EXPECT_EQ(Random(100), 0);
    EXPECT_EQ(Random(100), 3);
    EXPECT_EQ(RandSeed(), 134775814u);

    SetRandSeed(12345);
    std::vector<double> first;
    for (int i = 0; i < 5; ++i)
        first.push_back(Random());
    SetRandSeed(12345);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Random(), first[size_t(i)]);
}

TEST_F(RandomTest, RangesHold)
{
    SetRandSeed(42);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int n = Random(10);
        ASSERT_GE(n, 0);
        ASSERT_LT(n, 10);
        seen.insert(n);
        const double r = Random();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_EQ(Random(1), 0);
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(Random(-5), 0);
    const int large = Random(2147483647);
    EXPECT_GE(large, 0);
}

TEST_F(RandomTest, RandomizeChangesTheSeed)
{
    SetRandSeed(7);
    Randomize();
    const uint32_t a = RandSeed();
    EXPECT_NE(a, 7u);
}

} // namespace
} // namespace qzv
