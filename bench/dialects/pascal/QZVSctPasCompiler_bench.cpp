// Speed of the Pascal front end: scanning, parsing and code generation of a large module.
#include <dialects/pascal/QZVSctPasCompiler.h>
#include <dialects/pascal/QZVSctPasCompiler_Tree.h>

#include <engine/QZVSctClass.h>
#include <engine/QZVSctVMByteCode.h>

#include <benchmark/benchmark.h>

#include <QString>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace qzv {
namespace {

// Keeps what the parser reports, as the machine does.
class Keeper final : public IQZVParserCallbacks {
public:
    // Ids come from the shared name table, not from this object, so they carry over from one
    // round's Keeper to the next.
    int GetNameId(QStringView AName) override
    {
        return TQZVNameTable::Instance().GetNameIndex(AName, true);
    }
    void GlobalStmtParsed(std::unique_ptr<IQZVEmitable> AStmt) override
    {
        // Takes ownership and keeps the order of parsing, in which the statements are emitted
        // later.
        Stmts.push_back(std::move(AStmt));
    }
    void GlobalObjParsed(std::unique_ptr<TQZVGlobalObject>& AObj, bool& ADuplicateName) override
    {
        // Never reports a duplicate, so every object is accepted. Moving it out leaves the
        // caller's pointer empty.
        ADuplicateName = false;
        Objects.push_back(std::move(AObj));
    }
    void UsedUnitParsed(const QString&, bool& ADuplicateName) override { ADuplicateName = false; }

    std::vector<std::unique_ptr<IQZVEmitable>> Stmts;
    std::vector<std::unique_ptr<TQZVGlobalObject>> Objects;
};

class NoGlobals final : public TQZVAbstractNamespace {
public:
    NoGlobals() : TQZVAbstractNamespace(nullptr) {}
    // Returns an empty result for every name, so code generation finds no global through this
    // namespace.
    TQZVNameSearchRes Find(TQZVThread&, int, const QString&) override { return {}; }
    void EnumDebugVars(bool, const TQZVDebugVarProc&) override {}
};

// A module of ARoutines routines of 16 lines each, with every kind of statement.
QString largeModule(int ARoutines)
{
    QString text = u"var Total = 0;\n"_s;
    for (int i = 0; i < ARoutines; ++i) {
        // arg replaces only %1. The '%d' in the Format call is no place marker and stays as it is.
        text += uR"(function Routine%1(a; var b);
var x = 1, y;
const k = 10; { a comment }
begin
  for x := 1 to k do
    if (a > x) and (b <> nil) then b := b + Format('%d', [x]) else y := a * x div 3;
  case a of 1: y := 'one'; 2..5: y := [1, 3..5]; else y := array[2] of Integer; end;
  try
    while y < 100 do y := y + 1;
    repeat y := y - 1 until y <= 0;
  except
    on E: Exception do ShowMessage(E.Message);
  end;
  Total := Total + Form.Edit1.Text.Length; // late-bound members
  Result := x;
end;
)"_s.arg(i);
    }
    // The call needs Routine0, so ARoutines must be at least 1. With the first line this makes 16
    // * ARoutines + 2 lines, 1,602 for 100 routines.
    return text + u"begin Routine0(1, Total); end;\n"_s;
}

void BM_PasCompileModule(benchmark::State& AState)
{
    const QString source = largeModule(int(AState.range(0)));
    NoGlobals globals;
    for (auto _ : AState) {
        // A new Keeper each round, so freeing the parsed trees is part of the time. It is declared
        // before the parser that reports to it and so outlives it.
        Keeper keeper;
        TQZVPasParser parser(keeper);
        parser.Parse(source);
        // Parsing only collects; byte code is made here. Objects that are not routines fail the
        // cast and are passed over.
        for (const auto& object : keeper.Objects)
            if (auto* proc = dynamic_cast<TQZVProcObject*>(object.get()))
                proc->EmitByteCode(globals);
        TQZVByteCode main;
        main.BeginEmit(u"Global code"_s, &globals, 0);
        for (const auto& stmt : keeper.Stmts)
            stmt->Emit(globals, main);
        // The return goes after the last statement and before the code is closed.
        main.Emit(icRet);
        main.EndEmit();
        benchmark::DoNotOptimize(main.Count());
    }
    // Times 2 because size counts UTF-16 units of two bytes each.
    AState.SetBytesProcessed(std::int64_t(AState.iterations()) * source.size() * 2);
    AState.counters["lines/s"] = benchmark::Counter(
        double(AState.iterations()) * double(source.count(u'\n')), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PasCompileModule)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qzv
