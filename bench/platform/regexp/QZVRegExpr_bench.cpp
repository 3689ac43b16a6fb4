// Speed of the regular-expression layer on the highlighter's and the search's typical work.
#include <platform/regexp/QZVRegExpr.h>

#include <benchmark/benchmark.h>

#include <QHash>
#include <QStringList>

#include <vector>

namespace qzv {
namespace {

using namespace Qt::StringLiterals;

const QString PascalLine = u"    if (Count > 0) and (Items[Count - 1].Name = 'abc') then Result := $FF + Value; // done"_s;

// The highlighter's inner loop: at every position, try the identifier rule if the character can
// start it. Argument: 1 = JIT, 0 = interpreter.
void BM_AnchoredRuleOverLine(benchmark::State& state)
{
    // Code is JIT-compiled on first use, so the setting must hold through the loop.
    TQZVRegExp::SetJitEnabled(state.range(0) != 0);
    TQZVRegExp re(u"[A-Za-z_] \\w*"_s, roExtended);
    const qsizetype end = PascalLine.size();
    for (auto _ : state) {
        qsizetype matches = 0;
        for (qsizetype pos = 0; pos < end;) {
            if (re.FirstChars().Accepts(PascalLine[pos].unicode()) && re.MatchAt(PascalLine, pos, end)) {
                ++matches;
                pos = re.GroupEnd(0);
            } else {
                ++pos;
            }
        }
        benchmark::DoNotOptimize(matches);
    }
    state.SetItemsProcessed(state.iterations() * end);
    TQZVRegExp::SetJitEnabled(true);
}
BENCHMARK(BM_AnchoredRuleOverLine)->Arg(1)->Arg(0);

// One anchored attempt that fails at once: the floor cost of a rule tried in vain.
void BM_AnchoredMiss(benchmark::State& state)
{
    TQZVRegExp re(u"\\{ [^}]* \\}"_s, roExtended);
    for (auto _ : state)
        benchmark::DoNotOptimize(re.MatchAt(PascalLine, 4, PascalLine.size()));
}
BENCHMARK(BM_AnchoredMiss);

// Document search: a word through 100,000 lines held as one text. Argument: ignore case.
void BM_SearchDocument(benchmark::State& state)
{
    QString text;
    for (int i = 0; i < 100000; ++i)
        text += PascalLine + u"\n"_s;
    text += u"needle\n"_s;
    TQZVRegExp re(u"\\bNeedle\\b"_s, state.range(0) ? roIgnoreCase : TQZVRegExpOptions(roMultiLine));
    for (auto _ : state) {
        const bool found = re.Search(text, 0);
        if (state.range(0))
            benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_SearchDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A syntax block's start pattern over a tail of codes, with the partial answer at the end.
void BM_CodesMatch(benchmark::State& state)
{
    int32_t next = 0;
    QHash<QString, int32_t> codes;
    const auto resolve = [&](const QString& AName) {
        auto found = codes.constFind(AName);
        return found != codes.constEnd() ? *found : *codes.insert(AName, next++);
    };
    TQZVRegExp re;
    re.CompileCodes(u"kw:function id ( sym:( [^ sym:) ] * sym:) ) ? sym:{"_s, resolve);
    std::vector<int32_t> tail;
    for (const QString& name : u"kw:function id sym:( id sym:, id sym:) sym:{"_s.split(u' '))
        tail.push_back(resolve(name));
    for (auto _ : state) {
        benchmark::DoNotOptimize(re.MatchCodesAt(tail, 0, qsizetype(tail.size())));
        benchmark::DoNotOptimize(re.MatchCodesAt(tail, 0, 5)); // needs more
    }
}
BENCHMARK(BM_CodesMatch);

// Binding an end pattern to values it has seen before (every block start in VBScript).
void BM_RebindKnownValues(benchmark::State& state)
{
    TQZVRegExp re;
    re.CompileCodes(u"kw:end $1"_s, [](const QString& AName) { return int32_t(AName.size()); });
    const std::vector<int32_t> sub = {17}, func = {23};
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        re.BindCodeVariables([&](int) { return std::span<const int32_t>(flip ? sub : func); });
    }
}
BENCHMARK(BM_RebindKnownValues);

// Loading a scheme compiles each of its rules once.
void BM_CompileRule(benchmark::State& state)
{
    for (auto _ : state) {
        TQZVRegExp re;
        re.Compile(u"(\\#\\d+ | \\#\\$[0-9A-Fa-f]+ | '[^']*')+"_s, roExtended | roIgnoreCase);
        benchmark::DoNotOptimize(re.MatchAt(PascalLine, 0, 1));
    }
}
BENCHMARK(BM_CompileRule);

} // namespace
} // namespace qzv
