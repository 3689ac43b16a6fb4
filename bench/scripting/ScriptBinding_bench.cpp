// Host objects from Pascal scripts, per access: property read, property write and a method call
// through a wrapper, each run in a script loop. The loop alone (the same statement on a script
// variable) is measured too, so the cost of the wrapper is the difference.
#include "../../tests/binding/BindingTestClasses.h"

#include <scripting/QZVSctScripter.h>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace qzv::test {
namespace {

constexpr int32_t kLoop = 10000;

const char16_t kScript[] = uR"(
var v, w;

procedure LoopOnly(n);
var i, x;
begin
  for i := 1 to n do x := v;
end;

procedure ReadProperty(n);
var i, x;
begin
  for i := 1 to n do x := Host.Count;
end;

procedure WriteProperty(n);
var i;
begin
  for i := 1 to n do Host.Count := i;
end;

procedure CallMethod(n);
var i, x;
begin
  for i := 1 to n do x := Host.Add(i, 2);
end;

procedure CallVarMethod(n);
var i;
begin
  for i := 1 to n do Host.Swap(v, w);
end;

begin
  v := 1;
  w := 2;
end;
)";

struct Fixture {
    Fixture()
    {
        RegisterTestUnit();
        control.SetLanguage(TQZVScriptLanguage::slPascal);
        control.AddAllUnits(true);
        control.AddObject(u"Host"_s, static_cast<QObject*>(&host), false);
        control.Source()->SetText(QString::fromUtf16(kScript));
        control.Open(false);
    }
    ~Fixture() { control.Close(true, true); }
    TTestThing host;
    TQZVScriptControl control;
};

// One RunProc per iteration, kLoop accesses inside it: items are accesses.
void BM_Script(benchmark::State& AState, const char16_t* AProc)
{
    Fixture f;
    const QString proc = QString::fromUtf16(AProc);
    Variant count(kLoop);
    for (auto _ : AState)
        f.control.RunProc(proc, std::span<Variant>(&count, 1));
    AState.SetItemsProcessed(AState.iterations() * kLoop);
}
BENCHMARK_CAPTURE(BM_Script, LoopOnly, u"LoopOnly");
BENCHMARK_CAPTURE(BM_Script, PropertyRead, u"ReadProperty");
BENCHMARK_CAPTURE(BM_Script, PropertyWrite, u"WriteProperty");
BENCHMARK_CAPTURE(BM_Script, MethodCall, u"CallMethod");
BENCHMARK_CAPTURE(BM_Script, VarParamCall, u"CallVarMethod");

} // namespace
} // namespace qzv::test
