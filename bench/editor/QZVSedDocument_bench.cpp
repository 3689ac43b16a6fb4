// Edit document: edits at random places and typing in a 100,000-line document; memory per line.
#include <editor/QZVSedDocument.h>

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

using namespace qzv;
using namespace Qt::StringLiterals;

namespace {

QString linesOfCode(int ALines)
{
    QString text;
    text.reserve(qsizetype(ALines) * 32);
    for (int i = 0; i < ALines; ++i)
        text += u"  Total := Total + Values[%1];\r\n"_s.arg(i % 1000);
    return text;
}

} // namespace

// One insert or delete of 1..8 characters at a random offset, undo recording on.
static void BM_RandomEdits100kLines(benchmark::State& state)
{
    TQZVEditDocument doc;
    doc.SetText(linesOfCode(100000));
    doc.ClearUndo();
    QRandomGenerator random(3);
    const QString pieces[] = {u"x"_s, u"abc"_s, u"\r\n"_s, u"begin"_s, u"a\r\nb"_s};
    for (auto _ : state) {
        const int size = doc.GetCharsCount();
        const int at = int(random.bounded(size));
        if (random.bounded(2) == 0)
            doc.Insert(at, pieces[random.bounded(int(std::size(pieces)))]);
        else
            doc.Delete(at, std::min(int(random.bounded(1, 9)), size - at));
    }
    state.counters["lines"] = doc.GetLinesCount();
}
BENCHMARK(BM_RandomEdits100kLines);

// Typing one character after another in the middle of the document: the common case.
static void BM_TypingInTheMiddle100kLines(benchmark::State& state)
{
    TQZVEditDocument doc;
    doc.SetText(linesOfCode(100000));
    int at = doc.GetLineStart(50000) + 2;
    for (auto _ : state) {
        doc.Insert(at++, u"x"_s);
        benchmark::DoNotOptimize(doc.GetLineByOffset(at));
    }
}
BENCHMARK(BM_TypingInTheMiddle100kLines);

static void BM_LineQueries100kLines(benchmark::State& state)
{
    TQZVEditDocument doc;
    doc.SetText(linesOfCode(100000));
    QRandomGenerator random(9);
    for (auto _ : state) {
        const int line = int(random.bounded(100000));
        benchmark::DoNotOptimize(doc.LineView(line));
        benchmark::DoNotOptimize(doc.GetLineByOffset(doc.GetLineStart(line) + 3));
    }
}
BENCHMARK(BM_LineQueries100kLines);

// Bytes held by text and line index, per line (each line here is 31 characters with its break).
static void BM_DocumentMemoryPerLine(benchmark::State& state)
{
    TQZVEditDocument doc;
    for (auto _ : state)
        doc.SetText(linesOfCode(100000));
    state.counters["bytes_per_line"] = double(doc.MemoryUsed()) / doc.GetLinesCount();
    state.counters["text_bytes_per_line"] = double(doc.GetCharsCount() * 2) / doc.GetLinesCount();
}
BENCHMARK(BM_DocumentMemoryPerLine)->Iterations(1)->Unit(benchmark::kMillisecond);
