// Speed of VB For loops through the machine: the integer counter with literal bounds, with a
// final value known only at run time, and the counter that follows real bounds. Each routine
// runs its loop N times with an empty body, so the time is the loop's own.
//
// Instruction counts per round (valgrind --tool=callgrind --toggle-collect='*RunProc*' on
// this binary with --benchmark_min_time=0, divided by the calls and N) are the steady measure;
// see "VB dialect" in docs/architecture.md for the figures.
#include <dialects/vb/QZVSctVbCompiler.h>

#include <engine/QZVSctVM.h>

#include <benchmark/benchmark.h>

#include <QString>

using namespace Qt::StringLiterals;

namespace qzv {
namespace {

// Each routine takes N and counts to it in its own way.
const QString kLoops = uR"(
Function Literal(n)
  Dim i
  For i = 1 To 1000000
  Next
End Function
Function KnownStart(n)
  Dim i
  For i = 1 To n
  Next
End Function
Function RunTimeStart(n)
  Dim i, s
  s = 1
  For i = s To n
  Next
End Function
Function RealCounter(n)
  Dim i
  For i = 0.5 To n
  Next
End Function
Function WithStep(n)
  Dim i
  For i = 1 To n Step 1
  Next
End Function
Function ShortInner(n)
  Dim i, j
  For i = 1 To n \ 4
    For j = 0 To i Mod 4
    Next
  Next
End Function
)"_s;

constexpr int kRounds = 1000000;

void runLoop(benchmark::State& AState, const QString& AName)
{
    TQZVVirtMachine vm(makeCom<TQZVVbLanguage>());
    vm.Initialize(kLoops);
    vm.Open();
    Variant args[] = {Variant(kRounds)};
    for (auto _ : AState) {
        args[0] = Variant(kRounds);
        benchmark::DoNotOptimize(vm.RunProc(AName, args));
    }
    AState.counters["ns/round"] = benchmark::Counter(
        double(AState.iterations()) * kRounds,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    vm.Close();
}

void BM_VbForLiteralBounds(benchmark::State& AState) { runLoop(AState, u"Literal"_s); }
void BM_VbForRunTimeEnd(benchmark::State& AState) { runLoop(AState, u"KnownStart"_s); }
void BM_VbForRunTimeStart(benchmark::State& AState) { runLoop(AState, u"RunTimeStart"_s); }
void BM_VbForRealCounter(benchmark::State& AState) { runLoop(AState, u"RealCounter"_s); }
void BM_VbForStep(benchmark::State& AState) { runLoop(AState, u"WithStep"_s); }
// A short inner loop entered often: its setup counts as much as its rounds.
void BM_VbForShortInner(benchmark::State& AState) { runLoop(AState, u"ShortInner"_s); }

BENCHMARK(BM_VbForLiteralBounds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VbForRunTimeEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VbForRunTimeStart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VbForRealCounter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VbForStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VbForShortInner)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qzv
