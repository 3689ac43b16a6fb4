// Dispatch through wrappers per call: property read, property write and a method call through
// Invoke, with the argument blocks the machine builds (arguments reversed, the put value named).
#include "../../tests/binding/BindingTestClasses.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace qzv::test {
namespace {

// Times calls through a wrapped object's dispatch interface, and the cost of wrapping itself.
// Fixture registers the test unit, wraps its own thing and keeps the dispatch pointer of that
// wrapper. The call benchmarks look up the member id and build the argument block before the loop,
// so a round is little more than Invoke. The last two make no call: one wraps the fixture's thing
// again, the other makes and destroys a plain QObject.
struct Fixture {
    Fixture()
    {
        RegisterTestUnit();
        object = ObjectToVar(&thing);
        dispatch = object.dispatch();
    }
    DISPID id(const QString& AName) const { return IdOf(object, AName); }
    // Declared before object, so it is destroyed after the Variant that wraps it.
    TTestThing thing;
    Variant object;
    IDispatch* dispatch = nullptr;
};

void BM_PublishedPropertyRead(benchmark::State& AState)
{
    Fixture f;
    const DISPID id = f.id(u"Count"_s);
    DISPPARAMS params;
    Variant result;
    for (auto _ : AState) {
        f.dispatch->Invoke(id, DISPATCH_PROPERTYGET, &params, &result, nullptr, nullptr);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_PublishedPropertyRead);

void BM_PublishedPropertyWrite(benchmark::State& AState)
{
    Fixture f;
    const DISPID id = f.id(u"Count"_s);
    Variant value(7);
    // A property put passes its value as a named argument with this id, hence one argument and one
    // name in the block.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &named, 1, 1};
    for (auto _ : AState)
        f.dispatch->Invoke(id, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(f.thing.Count());
}
BENCHMARK(BM_PublishedPropertyWrite);

void BM_MethodCall(benchmark::State& AState)
{
    Fixture f;
    const DISPID id = f.id(u"Add"_s);
    Variant args[2] = {Variant(2), Variant(1)}; // Add(1, 2), reversed
    DISPPARAMS params{args, nullptr, 2, 0};
    Variant result;
    for (auto _ : AState) {
        f.dispatch->Invoke(id, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_MethodCall);

void BM_MethodCallWithVarParameters(benchmark::State& AState)
{
    Fixture f;
    const DISPID id = f.id(u"Swap"_s);
    Variant a(1), b(2);
    // The last parameter comes first, as in Add. The references lead to a and b themselves, so one
    // block serves all rounds.
    Variant args[2] = {Variant::byRef(&b), Variant::byRef(&a)};
    DISPPARAMS params{args, nullptr, 2, 0};
    for (auto _ : AState)
        f.dispatch->Invoke(id, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(a);
}
BENCHMARK(BM_MethodCallWithVarParameters);

void BM_ObjectToVarHeld(benchmark::State& AState)
{
    // The fixture's object keeps the thing wrapped during the whole loop, so no round starts from
    // an unwrapped one.
    Fixture f;
    for (auto _ : AState) {
        Variant v = ObjectToVar(&f.thing);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_ObjectToVarHeld);

void BM_QObjectDestroyUnwrapped(benchmark::State& AState)
{
    // The release hook's cost on objects that were never wrapped: one filter test.
    for (auto _ : AState) {
        QObject object;
        benchmark::DoNotOptimize(&object);
    }
}
BENCHMARK(BM_QObjectDestroyUnwrapped);

} // namespace
} // namespace qzv::test
