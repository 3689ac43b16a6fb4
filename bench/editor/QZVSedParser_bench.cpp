// Highlighting parser with the shipped Pascal scheme on a generated 100,000-line unit: from
// scratch, and re-parsing after typing one character on line 50,000.
#include <editor/QZVSedDocument.h>
#include <editor/QZVSedParser.h>

#include "PascalUnit.h"

#include <benchmark/benchmark.h>

using namespace qzv;
using namespace Qt::StringLiterals;

namespace {

struct Highlighter {
    Highlighter()
    {
        parser.SetSchemesDir(QStringLiteral(QZV_DATA_DIR) + u"/schemes"_s);
        parser.LoadSchemeDoc(u"Pascal"_s, u"Default"_s);
        doc.SetText(bench::pascalUnit(100000));
        doc.SetParser(&parser);
    }
    ~Highlighter() { doc.SetParser(nullptr); }

    // Every line's tokens, in order, as a view scrolling through the file would ask for them.
    int HighlightAll()
    {
        int items = 0;
        for (int line = 0; line < doc.GetLinesCount(); ++line)
            items += parser.GetParsedLine(line)->TokenCount();
        return items;
    }

    TQZVEditDocument doc;
    TQZVEditParser parser;
};

} // namespace

static void BM_HighlightPascal100kLinesFromScratch(benchmark::State& state)
{
    Highlighter h;
    int items = 0;
    for (auto _ : state) {
        h.parser.Refresh();
        items = h.HighlightAll();
    }
    state.counters["lines"] = h.doc.GetLinesCount();
    state.counters["items"] = items;
    state.counters["lines_per_s"] = benchmark::Counter(double(h.doc.GetLinesCount()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["snapshots"] = double(h.parser.SnapshotCount());
}
BENCHMARK(BM_HighlightPascal100kLinesFromScratch)->Unit(benchmark::kMillisecond);

// The view shows line 50,000; a character is typed there and the view asks for the line again.
static void BM_ReparseAfterTypingOnLine50000(benchmark::State& state)
{
    Highlighter h;
    (void)h.HighlightAll();
    const int line = 50000;
    int at = h.doc.GetLineStart(line) + 2;
    for (auto _ : state) {
        h.doc.Insert(at++, u"x"_s);
        benchmark::DoNotOptimize(h.parser.GetParsedLine(line)->TokenCount());
    }
}
BENCHMARK(BM_ReparseAfterTypingOnLine50000)->Unit(benchmark::kMicrosecond);

// The first keystroke after the whole file was highlighted: it also throws away the snapshots
// and fold regions of every line below the edit (later keystrokes find them gone already).
static void BM_FirstKeystrokeAfterFullHighlight(benchmark::State& state)
{
    Highlighter h;
    const int line = 50000;
    int at = h.doc.GetLineStart(line) + 2;
    for (auto _ : state) {
        state.PauseTiming();
        h.parser.Refresh();
        (void)h.HighlightAll();
        (void)h.parser.IsFoldStart(h.doc.GetLinesCount() - 1);
        state.ResumeTiming();
        h.doc.Insert(at++, u"x"_s);
        benchmark::DoNotOptimize(h.parser.GetParsedLine(line)->TokenCount());
    }
}
BENCHMARK(BM_FirstKeystrokeAfterFullHighlight)->Iterations(5)->Unit(benchmark::kMicrosecond);

// The same, then the whole visible page (50 lines) and the fold marks of its lines.
static void BM_ReparsePageAfterTypingOnLine50000(benchmark::State& state)
{
    Highlighter h;
    (void)h.HighlightAll();
    const int line = 50000;
    int at = h.doc.GetLineStart(line) + 2;
    for (auto _ : state) {
        h.doc.Insert(at++, u"x"_s);
        for (int l = line - 25; l < line + 25; ++l) {
            benchmark::DoNotOptimize(h.parser.GetParsedLine(l)->TokenCount());
            benchmark::DoNotOptimize(h.parser.IsFoldStart(l));
        }
    }
}
BENCHMARK(BM_ReparsePageAfterTypingOnLine50000)->Unit(benchmark::kMicrosecond);

// Parser memory: context snapshots and cached token lines, per document line.
static void BM_ParserMemoryFigures(benchmark::State& state)
{
    Highlighter h;
    for (auto _ : state)
        (void)h.HighlightAll();
    state.counters["snapshots"] = double(h.parser.SnapshotCount());
    state.counters["doc_bytes_per_line"] = double(h.doc.MemoryUsed()) / h.doc.GetLinesCount();
}
BENCHMARK(BM_ParserMemoryFigures)->Iterations(1)->Unit(benchmark::kMillisecond);
