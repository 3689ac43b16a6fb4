// The designer surface on a form of 1,000 buttons: selecting all and moving them one grid step
// with the mouse (the step recorded and the form repainted), inserting one control and undoing
// it, and loading the form into the designer against loading it as a live form.
#include <designer/QZVDsgModule.h>
#include <designer/QZVDsgObjects.h>
#include <designer/view/QZVDsgDesigner.h>
#include <platform/rtl/Stream.h>
#include <platform/rtl/TypeInfo.h>
#include <platform/vcl/Forms.h>
#include <platform/vcl/StdCtrls.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace Qt::StringLiterals;

namespace qzv::bench {
namespace {

// Times the designer on a large form of equal buttons, driven by simulated mouse events and by
// direct calls. formFile builds the form once and keeps it as text. Surface loads that text into a
// new form, optionally puts an active designer on it, and shows it, so every benchmark starts from
// a visible window. The edit benchmarks keep one Surface for all rounds; the load benchmarks make
// a new one each round. Each calls initApplication first, because Surface creates its form before
// it asks for the file.
constexpr int Columns = 40;
constexpr int Rows = 25;  // 40 × 25 = 1,000 buttons

void initApplication()
{
    static const bool done = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Static because QApplication refers to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "qzv_designer_view_bench";
        static char* argv[] = {name, nullptr};
        static QApplication* application = new QApplication(argc, argv);
        (void)application;
        RegisterVclClasses();
        return true;
    }();
    (void)done;
}

const QByteArray& formFile()
{
    static const QByteArray file = [] {
        initApplication();
        TForm form(nullptr);
        TQZVModule module(nullptr);
        module.SetRoot(&form);
        form.SetName(u"Big"_s);
        form.SetBounds(0, 0, Columns * 40 + 16, Rows * 24 + 16);
        for (int i = 0; i < Columns * Rows; ++i) {
            auto* button = new TButton(&form);
            button->SetName(u"Button%1"_s.arg(i + 1));
            button->SetParent(&form);
            // Cells of 40 by 24 hold buttons of 36 by 20, leaving gaps of 4. The last one (i =
            // 999) is at left 1568, top 584 and ends at 1604 by 604, inside the form's 1616 by
            // 616.
            button->SetBounds(8 + (i % Columns) * 40, 8 + (i / Columns) * 24, 36, 20);
            button->SetCaption(QString::number(i + 1));
        }
        TMemoryStream stream;
        module.SaveToStream(stream, sofText);
        module.SetRoot(nullptr);
        return stream.Bytes();
    }();
    return file;
}

struct Surface {
    std::unique_ptr<TForm> Form = std::make_unique<TForm>(nullptr);
    TQZVModule Module{nullptr};
    TQZVDesignObjects Selection{nullptr};
    TQZVDesigner Designer{nullptr};

    // The form is loaded before the designer is attached, so loading runs without it in both
    // modes. The designer gets its module and selection before it is made active. Handling events
    // at the end gets the showing done before a benchmark goes on.
    explicit Surface(bool ADesign)
    {
        Module.SetRoot(Form.get());
        TMemoryStream stream(formFile());
        Module.LoadFromStream(stream);
        if (ADesign) {
            Designer.SetModule(&Module);
            Designer.SetSelection(&Selection);
            Designer.SetActive(true);
        }
        Form->Handle()->show();
        QApplication::processEvents();
    }
    ~Surface()
    {
        // The designer is switched off while the module still has its root and the form still
        // exists. The members then go in reverse order, the form last.
        Designer.SetActive(false);
        Module.SetRoot(nullptr);
    }
};

// A drag of all 1,000 by one grid step, the release applying it, and the repaint of the form.
void BM_MoveAllOneGridStep(benchmark::State& AState)
{
    initApplication();
    Surface s(true);
    s.Designer.SelectAll();
    QWidget* widget = s.Form->Handle();
    // The press lands in the first button, which spans 8 to 44 across and 8 to 28 down. x grows by
    // 8 a round along with the buttons, so the pointer stays 2 pixels inside its left edge.
    int x = 10;
    for (auto _ : AState) {
        QTest::mousePress(widget, Qt::LeftButton, {}, QPoint(x, 10));
        QTest::mouseMove(widget, QPoint(x + 8, 10));
        QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(x + 8, 10));
        // repaint paints at once, where update would leave the painting to a later event and out
        // of the round.
        widget->repaint();
        x += 8;
    }
    AState.counters["steps"] = double(s.Designer.History().Count());
}
BENCHMARK(BM_MoveAllOneGridStep)->Unit(benchmark::kMillisecond);

void BM_InsertOne(benchmark::State& AState)
{
    initApplication();
    Surface s(true);
    for (auto _ : AState) {
        s.Designer.InsertComponent(ClassOf<TButton>(), nullptr, QRect(4, 4, 1, 1));
        // Undone outside the timing, so each round inserts into the same 1,000 buttons instead of
        // a growing form.
        AState.PauseTiming();
        s.Designer.Undo();
        AState.ResumeTiming();
    }
}
BENCHMARK(BM_InsertOne)->Unit(benchmark::kMillisecond);

void BM_UndoInsert(benchmark::State& AState)
{
    initApplication();
    Surface s(true);
    for (auto _ : AState) {
        // The reverse of BM_InsertOne: the insertion is only preparation, and there is one to undo
        // in each round.
        AState.PauseTiming();
        s.Designer.InsertComponent(ClassOf<TButton>(), nullptr, QRect(4, 4, 1, 1));
        AState.ResumeTiming();
        s.Designer.Undo();
    }
}
BENCHMARK(BM_UndoInsert)->Unit(benchmark::kMillisecond);

// Loading and showing the form, live and in the designer (activation included).
void BM_LoadLive(benchmark::State& AState)
{
    initApplication();
    for (auto _ : AState) {
        // Construction and destruction both fall within the round. BM_LoadInDesigner differs only
        // in the flag, so the gap between the two is what the designer adds.
        Surface s(false);
        benchmark::DoNotOptimize(s.Form->ComponentCount());
    }
}
BENCHMARK(BM_LoadLive)->Unit(benchmark::kMillisecond);

void BM_LoadInDesigner(benchmark::State& AState)
{
    initApplication();
    for (auto _ : AState) {
        Surface s(true);
        benchmark::DoNotOptimize(s.Form->ComponentCount());
    }
}
BENCHMARK(BM_LoadInDesigner)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qzv::bench
