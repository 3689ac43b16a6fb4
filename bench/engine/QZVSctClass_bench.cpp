// Name-table lookups as the compilers make them: one per identifier read.
#include <engine/QZVSctClass.h>

#include <benchmark/benchmark.h>

#include <memory>

using namespace qzv;
using namespace Qt::StringLiterals;

namespace {

// A table about the size a studio session reaches: the intrinsics of both dialects, the wrapper
// units' member names and the project's own identifiers.
void fillTable(TQZVNameTable& ATable)
{
    for (int i = 0; i < 5000; ++i)
        ATable.GetNameIndex(u"Identifier%1"_s.arg(i), true);
}

// One name looked up again and again. With ACreate set the first call registers it, so every
// timed call finds an existing name; without, the name stays unknown.
void BM_NameTableFind(benchmark::State& state, const char16_t* AName, bool ACreate)
{
    TQZVNameTable table;
    fillTable(table);
    const QString name = QString::fromUtf16(AName);
    for (auto _ : state)
        benchmark::DoNotOptimize(table.GetNameIndex(name, ACreate));
}
// Spelled as a script would, not upper-cased.
BENCHMARK_CAPTURE(BM_NameTableFind, existing, u"identifier2718", true);
BENCHMARK_CAPTURE(BM_NameTableFind, existingNonAscii, u"gr\u00f6\u00dfe", true);
BENCHMARK_CAPTURE(BM_NameTableFind, missing, u"NoSuchName", false);

// Registering names never seen before. The table is replaced every Batch names so that it keeps
// the size of a real one instead of growing for the whole run.
void BM_NameTableRegisterNew(benchmark::State& state)
{
    constexpr int Batch = 1 << 14;
    std::vector<QString> names;
    names.reserve(Batch);
    for (int i = 0; i < Batch; ++i)
        names.push_back(u"NewName%1"_s.arg(i));
    auto table = std::make_unique<TQZVNameTable>();
    int next = 0;
    for (auto _ : state) {
        if (next == Batch) {
            state.PauseTiming();
            table = std::make_unique<TQZVNameTable>();
            next = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(table->GetNameIndex(names[size_t(next++)], true));
    }
}
BENCHMARK(BM_NameTableRegisterNew);

void BM_NameHashTableFind(benchmark::State& state)
{
    std::vector<std::unique_ptr<TQZVNamedItem>> items;
    TQZVNameHashTable table(false);
    for (int i = 0; i < 1000; ++i) {
        items.push_back(std::make_unique<TQZVNamedItem>(i * 7));
        table.Add(items.back().get());
    }
    int key = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Find(key));
        key = (key + 7) % 7000;
    }
}
BENCHMARK(BM_NameHashTableFind);

} // namespace
