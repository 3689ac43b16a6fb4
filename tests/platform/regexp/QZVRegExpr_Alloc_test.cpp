// TQZVRegExp allocates nothing per match once a pattern has been used: the highlighter tries
// rules at every position of every line. Counts global operator new calls around the matches.
#include <platform/regexp/QZVRegExpr.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
// Counts for the whole process and is never reset, so only the difference between two readings
// means anything.
std::atomic<long> allocations{0};
}

// The default operator new[] forwards to this replacement, so array allocations are counted too.
void* operator new(std::size_t ASize)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be mistaken for exhausted memory, so an empty request
    // asks for one byte.
    if (void* p = std::malloc(ASize ? ASize : 1))
        return p;
    throw std::bad_alloc();
}
// Blocks come from malloc above, so both the plain and the sized delete must hand them to free.
void operator delete(void* APointer) noexcept { std::free(APointer); }
void operator delete(void* APointer, std::size_t) noexcept { std::free(APointer); }

namespace qzv {
namespace {

using namespace Qt::StringLiterals;

class QZVRegExprAllocations : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { TQZVRegExp::SetJitEnabled(GetParam()); }
    // The switch is static and outlives the fixture, so it is turned back on for whatever test
    // runs next.
    void TearDown() override { TQZVRegExp::SetJitEnabled(true); }
};

TEST_P(QZVRegExprAllocations, MatchingAndRebindingAllocateNothing)
{
    const QString line = u"  if (Count > 0) then Result := 'abc''d' + Name; // done"_s;
    TQZVRegExp word(u"[A-Za-z_] \\w*"_s, roExtended);
    TQZVRegExp text(u"' (?: [^'] | '' )* '"_s, roExtended);
    TQZVRegExp end(u"$1 \\b"_s, roExtended | roIgnoreCase);
    TQZVRegExp block;
    block.CompileCodes(u"kw:end $0"_s, [](const QString& AName) { return int32_t(AName.size()); });
    // Built outside the lambda so that their own storage stays out of the count.
    const std::vector<int32_t> codes = {6, 3, 6, 4};
    const std::vector<int32_t> sub = {3}, other = {4};
    const QString name = u"Name"_s, count = u"Count"_s;

    auto work = [&] {
        long found = 0;
        for (qsizetype pos = 0; pos < line.size(); ++pos) {
            found += word.MatchAt(line, pos, line.size());
            found += text.MatchAt(line, pos, line.size());
            // Rebinds before each match, Count at even positions and Name at odd ones, so the cost
            // of changing a variable is measured too.
            end.BindVariables([&](int) { return QStringView(pos % 2 ? name : count); });
            found += end.MatchAt(line, pos, line.size());
        }
        found += word.Search(line, 3);
        found += word.SearchBackward(line, 0, line.size());
        for (int round = 0; round < 10; ++round) {
            // Even rounds bind {4} and odd rounds {3}, the second codes of the pairs 6, 4 and 6,
            // 3.
            block.BindCodeVariables([&](int) { return std::span<const int32_t>(round % 2 ? sub : other); });
            found += block.MatchCodesAt(codes, 0, 2) == mrMatch;
            found += block.MatchCodesAt(codes, 2, 4) == mrMatch;
            found += block.MatchCodesAt(codes, 3, 4) == mrNeedMore;
        }
        return found;
    };
    const long first = work(); // compiles the forms used, grows the interpreter's frames
    const long before = allocations.load();
    const long second = work();
    // Read before the assertions, which may allocate themselves.
    const long during = allocations.load() - before;
    EXPECT_EQ(second, first);
    // Two runs that matched nothing would also agree, so this proves the matchers did real work.
    EXPECT_GT(first, 0);
    EXPECT_EQ(during, 0);
}

INSTANTIATE_TEST_SUITE_P(JitAndInterpreter, QZVRegExprAllocations, ::testing::Values(true, false));

} // namespace
} // namespace qzv
