// Micro-benchmarks of the variant layer: copy and clear, the generic operations, string
// building, conversions, comparison and array access.
#include <platform/base/FormatSettings.h>
#include <platform/ole/VarConv.h>
#include <platform/ole/VarOps.h>
#include <platform/ole/Variant.h>

#include <benchmark/benchmark.h>

using namespace qzv;
using namespace Qt::StringLiterals;

namespace {

// Fixed settings so that the figures do not depend on the machine's locale.
[[maybe_unused]] const bool g_invariantSettings = [] {
    setFormatSettings(FormatSettings::invariant());
    return true;
}();

void BM_CopyInteger(benchmark::State& AState)
{
    const Variant source(42);
    for (auto _ : AState) {
        Variant copy(source);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyInteger);

// A string copy only counts a reference: the characters stay where they are.
void BM_CopyString(benchmark::State& AState)
{
    const Variant source(QString(1000, u'x'));
    for (auto _ : AState) {
        Variant copy(source);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyString);

void BM_AssignAndClearString(benchmark::State& AState)
{
    const Variant source(u"some text"_s);
    Variant cell;
    for (auto _ : AState) {
        cell = source;
        cell.clear();
        benchmark::DoNotOptimize(cell);
    }
}
BENCHMARK(BM_AssignAndClearString);

void BM_MoveString(benchmark::State& AState)
{
    Variant a(u"some text"_s);
    Variant b;
    for (auto _ : AState) {
        b = std::move(a);
        a = std::move(b);
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_MoveString);

// Integer addition through the generic operation (the machine's fast path does not come here;
// this is the price of a case it hands over).
void BM_GenericAddIntegers(benchmark::State& AState)
{
    const Variant a(12345);
    const Variant b(678);
    for (auto _ : AState)
        benchmark::DoNotOptimize(varAdd(a, b));
}
BENCHMARK(BM_GenericAddIntegers);

void BM_GenericAddSmallintOverflow(benchmark::State& AState)
{
    const Variant a = Variant::fromI2(32767);
    const Variant b = Variant::fromI2(1);
    for (auto _ : AState)
        benchmark::DoNotOptimize(varAdd(a, b));
}
BENCHMARK(BM_GenericAddSmallintOverflow);

void BM_GenericAddIntegerDouble(benchmark::State& AState)
{
    const Variant a(12345);
    const Variant b(0.5);
    for (auto _ : AState)
        benchmark::DoNotOptimize(varOp(a, b, int(VarOpCode::Add)));
}
BENCHMARK(BM_GenericAddIntegerDouble);

void BM_GenericAddCurrency(benchmark::State& AState)
{
    const Variant a = Variant::fromCurrency(123456);
    const Variant b(7);
    for (auto _ : AState)
        benchmark::DoNotOptimize(varAdd(a, b));
}
BENCHMARK(BM_GenericAddCurrency);

void BM_GenericAddDecimal(benchmark::State& AState)
{
    const Variant a = changeType(Variant(u"1234.5678"_s), VT_DECIMAL);
    const Variant b = changeType(Variant(u"0.0001"_s), VT_DECIMAL);
    for (auto _ : AState)
        benchmark::DoNotOptimize(varAdd(a, b));
}
BENCHMARK(BM_GenericAddDecimal);

// s := s & x in a loop of N appends, the left cell owned alone: time per append must stay flat
// as N grows (the complexity line should read O(N) for the whole loop).
void BM_ConcatInPlaceLoop(benchmark::State& AState)
{
    const Variant piece(u"abcdefghij"_s);
    for (auto _ : AState) {
        Variant s(QString{});
        for (int64_t i = 0; i < AState.range(0); ++i)
            varOpInPlace(s, piece, int(VarOpCode::Concat));
        benchmark::DoNotOptimize(s);
    }
    AState.SetComplexityN(AState.range(0));
    AState.SetItemsProcessed(AState.iterations() * AState.range(0));
}
BENCHMARK(BM_ConcatInPlaceLoop)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN);

// The same loop written as s := Concat(s, x) with a fresh result each time copies the whole
// string per step: quadratic, shown for contrast on small N only.
void BM_ConcatCopyingLoop(benchmark::State& AState)
{
    const Variant piece(u"abcdefghij"_s);
    for (auto _ : AState) {
        Variant s(QString{});
        for (int64_t i = 0; i < AState.range(0); ++i)
            s = varOp(s, piece, int(VarOpCode::Concat));
        benchmark::DoNotOptimize(s);
    }
    AState.SetComplexityN(AState.range(0));
    AState.SetItemsProcessed(AState.iterations() * AState.range(0));
}
BENCHMARK(BM_ConcatCopyingLoop)
    ->RangeMultiplier(4)
    ->Range(1000, 16000)
    ->Complexity(benchmark::oNSquared);

void BM_ConvertTextToInteger(benchmark::State& AState)
{
    const Variant text(u" 12345 "_s);
    for (auto _ : AState)
        benchmark::DoNotOptimize(varToI4(text));
}
BENCHMARK(BM_ConvertTextToInteger);

void BM_ConvertDoubleToText(benchmark::State& AState)
{
    const Variant value(3.14159);
    for (auto _ : AState)
        benchmark::DoNotOptimize(varToStr(value));
}
BENCHMARK(BM_ConvertDoubleToText);

void BM_CompareStrings(benchmark::State& AState)
{
    const Variant a(u"alpha beta gamma"_s);
    const Variant b(u"alpha beta delta"_s);
    for (auto _ : AState)
        benchmark::DoNotOptimize(varCompareBool(a, b, int(VarCmpCode::Less)));
}
BENCHMARK(BM_CompareStrings);

void BM_ArrayGet(benchmark::State& AState)
{
    const ArrayBound bounds[] = {{0, 100}, {1, 100}};
    const Variant array = Variant::createArray(VT_VARIANT, bounds);
    int32_t index[2] = {0, 1};
    for (auto _ : AState) {
        index[0] = (index[0] + 7) % 100;
        benchmark::DoNotOptimize(array.arrayGet(index));
    }
}
BENCHMARK(BM_ArrayGet);

void BM_ArrayPutConverting(benchmark::State& AState)
{
    const ArrayBound bounds[] = {{0, 1000}};
    Variant array = Variant::createArray(VT_I4, bounds);
    const Variant value(2.5);
    int32_t index[1] = {0};
    for (auto _ : AState) {
        index[0] = (index[0] + 7) % 1000;
        array.arrayPut(index, value);
    }
}
BENCHMARK(BM_ArrayPutConverting);

} // namespace
