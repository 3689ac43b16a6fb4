// Dock widgets: switching between two layouts of twelve panels (re-docking and painting all) and
// one step of a splitter drag.
#include <docking/view/QZVDckSiteView.h>
#include <docking/view/QZVDckViewManager.h>

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QTest>

#include <benchmark/benchmark.h>

using namespace qzv;

namespace {

// Times dock layouts with real widgets, painted into a pixmap. app makes the one application on
// first use and must be called before a Fixture, which creates widgets. Fixture puts twelve panels
// on one site, arranges them in two ways and saves each arrangement as bytes. The benchmarks load
// those bytes through the manager's model, and each round ends by rendering the window, so both
// docking and painting are counted.
QApplication& app()
{
    static int argc = 1;
    static char name[] = "qzv_docking_view_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication instance(argc, argv);
    return instance;
}

struct Fixture {
    // Declared before Window, so it outlives the window and the site view that is the window's
    // child.
    TQZVDockViewManager Manager;
    QWidget Window;
    TQZVDockSiteView* View;
    std::vector<TQZVDockPanel*> Panels;
    QByteArray LayoutA, LayoutB;

    Fixture()
    {
        Window.resize(1280, 800);
        View = new TQZVDockSiteView(Manager, QStringLiteral("Site"), &Window);
        View->resize(1280, 800);
        Window.show();
        for (int i = 0; i < 12; ++i)
            Panels.push_back(Manager.AddPanel(*View, QStringLiteral("P%1").arg(i),
                                              QStringLiteral("Panel %1").arg(i),
                                              new QLabel(QStringLiteral("client %1").arg(i))));
        TQZVDockSite& site = *View->Site();
        // A: three columns of tab groups and splits.
        for (int i = 1; i < 12; ++i)
            site.DockPanel(Panels[i], Panels[i - 1]->Zone(),
                           i % 3 == 0 ? DockAlign::Right : i % 3 == 1 ? DockAlign::Bottom
                                                                     : DockAlign::Tabs);
        // Saved before the next loop moves the same panels. Each panel was docked against the one
        // before it: 1 below panel 0, 2 as a tab with 1, 3 to the right of 2, and so on.
        LayoutA = Manager.Model().SaveToBytes();
        // B: rows, with different groups.
        for (int i = 1; i < 12; ++i)
            site.DockPanel(Panels[i], Panels[i - 1]->Zone(),
                           i % 4 == 0 ? DockAlign::Bottom : i % 4 == 2 ? DockAlign::Tabs
                                                                      : DockAlign::Right);
        LayoutB = Manager.Model().SaveToBytes();
    }
};

void BM_SwitchLayouts(benchmark::State& AState)
{
    app();
    Fixture f;
    QPixmap target(f.Window.size());
    bool flip = false;
    for (auto _ : AState) {
        // Loads B, A, B and so on, so no two rounds in a row load the same layout.
        f.Manager.Model().LoadFromBytes(flip ? f.LayoutA : f.LayoutB);
        flip = !flip;
        f.Window.render(&target); // paints the site and every frame
    }
}
BENCHMARK(BM_SwitchLayouts)->Unit(benchmark::kMillisecond);

void BM_SplitterDragStep(benchmark::State& AState)
{
    app();
    Fixture f;
    // The fixture ends up in layout B, so A has to be loaded explicitly.
    f.Manager.Model().LoadFromBytes(f.LayoutA);
    QPixmap target(f.Window.size());
    // The root's first splitter: moving it re-lays out and repaints everything on both sides.
    TQZVDockZone* row = f.View->Site()->RootZone();
    // MoveSplitter below addresses splitter 0, so without one the benchmark reports an error and
    // ends before its loop.
    if (row->Splitters().empty()) {
        AState.SkipWithError("no splitter");
        return;
    }
    int step = 1;
    for (auto _ : AState) {
        // Moves by -3, then +3, and so on, so the splitter swings about one place instead of
        // drifting to an edge.
        step = -step;
        row->MoveSplitter(0, step * 3);
        f.Window.render(&target);
    }
}
BENCHMARK(BM_SplitterDragStep)->Unit(benchmark::kMillisecond);

} // namespace
