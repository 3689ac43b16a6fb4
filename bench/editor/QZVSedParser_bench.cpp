// Highlighting parser with the shipped Pascal scheme on a generated 100,000-line unit: from
// scratch, and re-parsing after typing one character on line 50,000. Then constructs that span
// many lines, which must cost per line what plain code costs: the same unit behind a comment
// that never ends, and blocks nested thousands deep.
#include <editor/QZVSedDocument.h>
#include <editor/QZVSedParser.h>

#include "PascalUnit.h"

#include <benchmark/benchmark.h>

#include <QFile>

using namespace qzv;
using namespace Qt::StringLiterals;

namespace {

// The unit without its closing braces, behind one "{": a comment to the end of the file.
QString unterminatedComment(int ALines)
{
    QString text = bench::pascalUnit(ALines);
    text.replace(u'}', u' ');
    return u"{\n"_s + text;
}

struct Highlighter {
    explicit Highlighter(const QString& AText = bench::pascalUnit(100000))
    {
        parser.SetSchemesDir(QStringLiteral(QZV_DATA_DIR) + u"/schemes"_s);
        parser.LoadSchemeDoc(u"Pascal"_s, u"Default"_s);
        doc.SetText(AText);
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

// Whole-file highlighting of N lines (as the view scrolls through it), plain and behind a comment
// that never ends: the two must grow alike, linearly.
static void highlightFromScratch(benchmark::State& state, const QString& AText)
{
    Highlighter h(AText);
    for (auto _ : state) {
        h.parser.Refresh();
        benchmark::DoNotOptimize(h.HighlightAll());
        (void)h.parser.IsFoldStart(h.doc.GetLinesCount() - 1);
    }
    state.counters["lines_per_s"] = benchmark::Counter(double(h.doc.GetLinesCount()), benchmark::Counter::kIsIterationInvariantRate);
}

static void BM_HighlightPlainUnit(benchmark::State& state) { highlightFromScratch(state, bench::pascalUnit(int(state.range(0)))); }
BENCHMARK(BM_HighlightPlainUnit)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond);

static void BM_HighlightUnterminatedComment(benchmark::State& state)
{
    highlightFromScratch(state, unterminatedComment(int(state.range(0))));
}
BENCHMARK(BM_HighlightUnterminatedComment)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond);

// N lines each opening a block that closes only at the end: N blocks open at once.
static void BM_HighlightNestedBlocks(benchmark::State& state)
{
    const int depth = int(state.range(0)) / 2;
    highlightFromScratch(state, u"begin x;\n"_s.repeated(depth) + u"end;\n"_s.repeated(depth));
}
BENCHMARK(BM_HighlightNestedBlocks)->Arg(16000)->Arg(64000)->Arg(256000)->Unit(benchmark::kMillisecond);

// A scheme rule that backtracks catastrophically, (a|aa)+$, over N lines of 999 a's and a b:
// the rule is given up at its first exhausted attempt, so this costs what a plain file costs.
static void BM_HighlightCatastrophicRule(benchmark::State& state)
{
    const QString scheme = uR"x(<SchemeList root="Main"><Scheme name="Main">
        <Regex regex="(a|aa)+$" token0="string"/>
        <Regex regex="b" token0="keyword"/>
      </Scheme></SchemeList>)x"_s;
    QFile colors(QStringLiteral(QZV_DATA_DIR) + u"/schemes/Default.xml"_s);
    colors.open(QIODevice::ReadOnly);
    const QString colorText = QString::fromUtf8(colors.readAll());
    TQZVEditDocument doc;
    TQZVEditParser parser;
    parser.SetSchemeLoaders([&](const QString&) { return scheme; }, [&](const QString&) { return colorText; });
    doc.SetText((QString(999, u'a') + u"b\n"_s).repeated(int(state.range(0))));
    doc.SetParser(&parser);
    for (auto _ : state) {
        parser.LoadSchemeDoc(u"Hostile"_s, u"Default"_s); // tries the rule afresh
        int items = 0;
        for (int line = 0; line < doc.GetLinesCount(); ++line)
            items += parser.GetParsedLine(line)->TokenCount();
        benchmark::DoNotOptimize(items);
    }
    doc.SetParser(nullptr);
    state.counters["lines_per_s"] = benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_HighlightCatastrophicRule)->Arg(5)->Arg(2000)->Unit(benchmark::kMillisecond);
