// The interpreter's hot path on code emitted directly: a tight integer loop (instructions per
// second) and a recursive script function (time per call, argument and result included).
#include <engine/VMTestModule.h>

#include <benchmark/benchmark.h>

using namespace qzv;
using namespace qzv::test;

namespace {

// i := 0; s := 0; while i < N do begin s := s + i; i := i + 1 end; Result := s
// 13 instructions per round.
constexpr int kLoopInstrs = 13;

// The while loop tests at the top: a false comparison jumps to done, otherwise the body runs and
// jumps back to head, so a limit of 0 returns 0. The 13 instructions of a round run from the push
// of i at head to the jump back; adding or removing one there means changing kLoopInstrs too.
void emitLoop(TQZVByteCode& code, TQZVAbstractNamespace&)
{
    // Emitted by address and used when the code runs, after this function has returned, hence
    // static.
    static const Variant one(1);
    const int i = code.AddLocalVar();
    const int s = code.AddLocalVar();
    TQZVLabel* head = code.CreateLabel();
    TQZVLabel* done = code.CreateLabel();
    code.Emit(icPush0);
    code.Emit(icAssignLocalVar, i);
    code.Emit(icPush0);
    code.Emit(icAssignLocalVar, s);
    code.BindLabel(head);
    code.Emit(icPushLocalVar, i);
    code.Emit(icPushArg, TQZVParamInfo{0, pkSimple}.pack());
    code.Emit(icLess);
    code.Emit(icPopJmpIfFalse, done);
    code.Emit(icPushLocalVar, s);
    code.Emit(icPushLocalVar, i);
    code.Emit(icPlus);
    code.Emit(icAssignLocalVar, s);
    code.Emit(icPushLocalVar, i);
    code.Emit(icPushLiteral, &one);
    code.Emit(icPlus);
    code.Emit(icAssignLocalVar, i);
    code.Emit(icJump, head);
    code.BindLabel(done);
    code.Emit(icPushLocalVar, s);
    code.Emit(icAssignResult);
    code.Emit(icRet);
}

void BM_IntegerLoop(benchmark::State& state)
{
    MachineFixture m;
    m.Module.Proc(QStringLiteral("Loop"), 1, true, emitLoop);
    m.Start();
    const int rounds = int(state.range(0));
    Variant args[] = {Variant(rounds)};
    for (auto _ : state) {
        args[0] = Variant(rounds);
        benchmark::DoNotOptimize(m.VM->RunProc(QStringLiteral("Loop"), args));
    }
    // One iteration of 1,000,000 rounds counts as 13,000,000 instructions; the few before the
    // loop, the last failing test and the return are left out.
    state.SetItemsProcessed(state.iterations() * std::int64_t(rounds) * kLoopInstrs);
    state.counters["instr/s"] = benchmark::Counter(
        double(state.iterations()) * rounds * kLoopInstrs, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IntegerLoop)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_RecursiveCall(benchmark::State& state)
{
    MachineFixture m;
    m.Module.Proc(QStringLiteral("Fib"), 1, true, emitFib);
    m.Start();
    const int n = int(state.range(0));
    // Calls of Fib(n): 2 * Fib(n + 1) - 1.
    std::int64_t a = 0, b = 1;
    // After k steps a holds Fib(k), so n + 1 steps leave Fib(n + 1). For n = 25 that is 121393,
    // giving 242785 calls.
    for (int k = 0; k < n + 1; ++k) {
        const std::int64_t next = a + b;
        a = b;
        b = next;
    }
    const std::int64_t calls = 2 * a - 1;
    Variant args[] = {Variant(n)};
    for (auto _ : state) {
        args[0] = Variant(n);
        benchmark::DoNotOptimize(m.VM->RunProc(QStringLiteral("Fib"), args));
    }
    // The inverted rate is seconds divided by calls: 242785 calls in 0.0242785 s give 1e-7, which
    // the console shows as 100n.
    state.counters["ns/call"] = benchmark::Counter(
        double(state.iterations()) * double(calls),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RecursiveCall)->Arg(25)->Unit(benchmark::kMillisecond);

} // namespace
