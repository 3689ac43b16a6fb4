// Source utilities: cost of one refresh, which the editor frame runs on every edit and cursor move.
#include <scripting/QZVSctSource.h>

#include <benchmark/benchmark.h>

using namespace qzv;
using namespace Qt::StringLiterals;

namespace {

// A form unit of about 12 lines per handler, with comments and strings the scanner must skip.
QStringList pascalUnit(int AHandlers)
{
    // Three opening lines, then eleven per handler: 100 handlers give 1,103 lines.
    QStringList lines{u"uses Dialogs;"_s, u"var Counter = 0;"_s, u""_s};
    for (int i = 0; i < AHandlers; ++i) {
        const QString n = QString::number(i);
        // The comment and the string hold "procedure" and "end" as bait, and the inner begin and
        // try have ends of their own, so a scanner that miscounts one would close the procedure
        // too early.
        lines << u"procedure Button"_s + n + u"Click(Sender; var Key);"_s << u"var s;"_s
              << u"begin"_s << u"  { a comment with procedure and end }"_s
              << u"  s := 'It''s the end' + #13#10;"_s << u"  if Counter > "_s + n + u" then"_s
              << u"  begin"_s << u"    try Counter := 0; except ShowMessage('x'); end;"_s
              << u"  end;"_s << u"end;"_s << u""_s;
    }
    return lines;
}

QStringList vbModule(int AHandlers)
{
    // Two opening lines, then eight per handler: 100 handlers give 802 lines. Exit Sub and End
    // Select are near misses for the End Sub that really closes the routine.
    QStringList lines{u"Dim counter"_s, u""_s};
    for (int i = 0; i < AHandlers; ++i) {
        const QString n = QString::number(i);
        lines << u"Sub Button"_s + n + u"Click(Sender, ByRef Key)"_s
              << u"  ' a comment with Sub and End Sub"_s
              << u"  s = \"It\"\"s the End\" : If counter > "_s + n + u" Then Exit Sub"_s
              << u"  Select Case counter"_s << u"    Case 1: counter = 0"_s << u"  End Select"_s
              << u"End Sub"_s << u""_s;
    }
    return lines;
}

void refresh(benchmark::State& AState, TQZVScriptLanguage ALanguage, const QStringList& ALines)
{
    // One object serves all passes, so its construction and SetLanguage stay outside the measured
    // time.
    TQZVSourceUtils utils;
    utils.SetLanguage(ALanguage);
    for (auto _ : AState) {
        utils.Refresh(ALines);
        benchmark::DoNotOptimize(utils.ProcCount());
    }
    AState.counters["lines"] = double(ALines.size());
    // kIsRate divides the total of lines over all passes by the elapsed time.
    AState.counters["lines/s"] = benchmark::Counter(
        double(ALines.size()) * double(AState.iterations()), benchmark::Counter::kIsRate);
}

void BM_RefreshPascal(benchmark::State& AState)
{
    refresh(AState, TQZVScriptLanguage::slPascal, pascalUnit(int(AState.range(0))));
}

void BM_RefreshVb(benchmark::State& AState)
{
    refresh(AState, TQZVScriptLanguage::slVBScript, vbModule(int(AState.range(0))));
}

} // namespace

// The two sizes are a hundredfold apart; if the cost grows linearly, lines/s stays about level
// between them.
BENCHMARK(BM_RefreshPascal)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshVb)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
