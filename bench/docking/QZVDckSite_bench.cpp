// Cost of the layout arithmetic, a site layout pass and reading and writing layout documents.
#include <docking/QZVDckSeqLayout.h>
#include <docking/QZVDckSite.h>

#include <benchmark/benchmark.h>

using namespace qzv;
using namespace Qt::StringLiterals;

namespace {

// Times the docking code without widgets, from bare arithmetic to whole documents. BM_CalcLayout
// lays out a plain array of items. The others build a StudioSite, which writes a layout document
// as text, adds the panels it names and loads it; they then resize the site, save it or load it
// back. Both resizing benchmarks alternate between two widths, so each round has a real change to
// work out.
void BM_CalcLayout(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<TSeqItem> items(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Every fifth item keeps its size: 4, 9 and 14 of 16, and none of 4. The equal shares add
        // up to 1 over all items.
        items[size_t(i)].Kind = i % 5 == 4 ? sikPreserveSize : sikProportional;
        items[size_t(i)].Size = 10 + i;
        items[size_t(i)].DSize = 1.0 / count;
    }
    int width = 4000;
    for (auto _ : state) {
        TSeqHandler::CalcLayout(items, width, 4);
        width = width == 4000 ? 3000 : 4000; // a resize each time, so the shares are recomputed
        benchmark::DoNotOptimize(items.data());
    }
}
BENCHMARK(BM_CalcLayout)->Arg(4)->Arg(16)->Arg(64);

// A studio-sized site: three columns around the space and a tab row below, 24 panels.
struct StudioSite {
    // Declared first because site is constructed with its address; it also outlives site.
    TQZVDockManager manager;
    TQZVDockSite site{&manager, u"Site"_s};

    StudioSite()
    {
        // Two rows share the height 0.8 to 0.2. Inside the upper one, the columns take 0.2, 0.6
        // and 0.2 of the width.
        QString zones = u"<zone kind=\"VERT\"><zone kind=\"HORZ\" size=\"500\" dsize=\"0.8\">"_s;
        int panel = 0;
        // Returns the markup for n panel zones and adds those panels to the site as it goes, so
        // they exist before the layout naming them is loaded. The counter runs on between calls: 4
        // + 4 + 6 + 10 gives P0 to P23, with no name used twice.
        auto panels = [&](int n) {
            QString s;
            for (int i = 0; i < n; ++i) {
                const QString name = u"P"_s + QString::number(panel++);
                site.AddPanel(name);
                s += u"<zone kind=\"PANEL\" id=\""_s + name +
                     u"\" visible=\"true\" size=\"100\" dsize=\"0.2\"/>"_s;
            }
            return s;
        };
        zones += u"<zone kind=\"VERT\" size=\"240\" dsize=\"0.2\">"_s + panels(4) +
                 u"<zone kind=\"TABS\" size=\"100\" dsize=\"0.2\">"_s + panels(4) +
                 u"</zone></zone>"_s;
        // The space is the only PANEL zone without an id, and no panel is added for it.
        zones += u"<zone kind=\"PANEL\" size=\"500\" dsize=\"0.6\" isspace=\"true\"/>"_s;
        zones +=
            u"<zone kind=\"VERT\" size=\"240\" dsize=\"0.2\">"_s + panels(6) + u"</zone></zone>"_s;
        zones +=
            u"<zone kind=\"TABS\" size=\"120\" dsize=\"0.2\">"_s + panels(10) + u"</zone></zone>"_s;
        site.SetClientRect(QRect(0, 0, 1600, 900));
        site.LoadDesignLayout(
            (u"<sitelist><site id=\"SELF_SITE\" dpi=\"96\">"_s + zones + u"</site></sitelist>"_s)
                .toUtf8());
    }
};

void BM_UpdateLayout(benchmark::State& state)
{
    StudioSite studio;
    int width = 1600;
    for (auto _ : state) {
        // The site starts at 1600, so the first round already changes the width, to 1200.
        width = width == 1600 ? 1200 : 1600;
        studio.site.SetClientRect(QRect(0, 0, width, 900));
    }
}
BENCHMARK(BM_UpdateLayout);

void BM_SaveLayout(benchmark::State& state)
{
    StudioSite studio;
    for (auto _ : state)
        benchmark::DoNotOptimize(studio.manager.SaveToBytes());
}
BENCHMARK(BM_SaveLayout);

void BM_LoadLayout(benchmark::State& state)
{
    StudioSite studio;
    // Saved from the same site that reads it back, so the panels it names are there.
    const QByteArray document = studio.manager.SaveToBytes();
    for (auto _ : state)
        studio.manager.LoadFromBytes(document);
    state.SetBytesProcessed(qint64(state.iterations()) * document.size());
}
BENCHMARK(BM_LoadLayout);

} // namespace
