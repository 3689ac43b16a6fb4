// Form file speed through the designed module: a form of 1,000 standard controls loaded from
// text and from binary, loaded and shown (every widget made and laid out, offscreen), and saved.
#include <designer/QZVDsgModule.h>

#include <platform/rtl/Stream.h>
#include <platform/rtl/TypeInfo.h>
#include <platform/vcl/ActnList.h>
#include <platform/vcl/ExtCtrls.h>
#include <platform/vcl/Forms.h>
#include <platform/vcl/StdCtrls.h>

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

using namespace Qt::StringLiterals;

namespace qzv::bench {
namespace {

// Times loading, showing and saving a large form through a module whose root is that form.
// formFile builds the form in code once, saves it as text and as binary, and hands out the bytes;
// the benchmarks fetch them before their loops, so building is never timed. Designed pairs an
// empty form with a module and fills it from such bytes. The load benchmarks make a new Designed
// each round, while the save benchmarks load one and write it out repeatedly. The application must
// exist before the first form, which formFile sees to.
constexpr int PanelCount = 40;       // 8 × 5 panels
constexpr int ControlsPerPanel = 24; // 6 × 4 controls each: 40 + 960 = 1,000 controls

void initApplication()
{
    // The static makes the setup run once, however often this is called.
    static const bool done = [] {
        // A platform chosen in the environment wins. The variable has to be set before
        // QApplication is constructed, which reads it.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv, so they must live as long as it does; it
        // is never deleted here.
        static int argc = 1;
        static char name[] = "qzv_designer_bench";
        static char* argv[] = {name, nullptr};
        static QApplication* application = new QApplication(argc, argv);
        (void)application;
        RegisterVclClasses();
        return true;
    }();
    (void)done;
}

template <class T> T* make(TForm& AForm, TWinControl* AParent, const QString& AName, int ALeft,
                           int ATop, int AWidth, int AHeight)
{
    // The form is the owner and AParent only the visual parent, so callers do not delete what they
    // get.
    auto* control = new T(&AForm);
    control->SetName(AName);
    control->SetParent(AParent);
    control->SetBounds(ALeft, ATop, AWidth, AHeight);
    return control;
}

// Each control gets the properties a designer typically leaves non-default: bounds, caption or
// text, a font or colour now and then, items for lists, and a click handler on buttons.
void fillPanel(TForm& AForm, TQZVModule& AModule, TPanel* APanel, int APanelIndex)
{
    // Looked up once per panel and used for its three buttons (i = 2, 10 and 18).
    const TPropInfo& onClick = *GetTypeData(&TButton::staticMetaObject).FindProperty(u"OnClick"_s);
    for (int i = 0; i < ControlsPerPanel; ++i) {
        // Four columns 49 apart and six rows 26 apart: i = 23 gives left 4 + 3 * 49 = 151 and top
        // 20 + 5 * 26 = 150. A width of 45 then ends at 196, inside the panel's 200.
        const int left = 4 + (i % 4) * 49;
        const int top = 20 + (i / 4) * 26;
        const QString suffix = u"%1_%2"_s.arg(APanelIndex).arg(i);
        // Eight kinds over 24 controls make three of each per panel, 120 of each on the form.
        switch (i % 8) {
        case 0: {
            auto* label = make<TLabel>(AForm, APanel, u"Label"_s + suffix, left, top, 45, 13);
            label->SetAutoSize(false);
            label->SetCaption(u"Label "_s + suffix);
            label->Font()->SetStyle(TFont::TFontStyles(TFont::fsBold));
            break;
        }
        case 1: {
            auto* edit = make<TEdit>(AForm, APanel, u"Edit"_s + suffix, left, top, 45, 23);
            edit->SetText(u"Text "_s + suffix);
            edit->SetMaxLength(20);
            break;
        }
        case 2: {
            auto* button = make<TButton>(AForm, APanel, u"Button"_s + suffix, left, top, 45, 25);
            button->SetCaption(u"Go"_s);
            // The handler is given as the form and a method name, not as code. Control 10 of panel
            // 3 gets Button3_10Click.
            AModule.SetEventProp(button, onClick, {&AForm, u"Button"_s + suffix + u"Click"_s});
            break;
        }
        case 3: {
            auto* check = make<TCheckBox>(AForm, APanel, u"Check"_s + suffix, left, top, 45, 17);
            check->SetCaption(u"Check"_s);
            // The boxes are i = 3, 11 and 19; the first and last leave 3 modulo 16, so two of
            // three are checked.
            check->SetChecked(i % 16 == 3);
            break;
        }
        case 4: {
            auto* radio = make<TRadioButton>(AForm, APanel, u"Radio"_s + suffix, left, top, 45, 17);
            radio->SetCaption(u"Radio"_s);
            break;
        }
        case 5: {
            auto* combo = make<TComboBox>(AForm, APanel, u"Combo"_s + suffix, left, top, 45, 23);
            combo->Items()->SetText(u"one\r\ntwo\r\nthree"_s);
            // Set after the items, because the index refers to them; 1 picks "two".
            combo->SetItemIndex(1);
            break;
        }
        case 6: {
            auto* list = make<TListBox>(AForm, APanel, u"List"_s + suffix, left, top, 45, 24);
            list->Items()->SetText(u"red\r\ngreen"_s);
            list->SetColor(clInfoBk);
            break;
        }
        case 7: {
            auto* memo = make<TMemo>(AForm, APanel, u"Memo"_s + suffix, left, top, 45, 24);
            memo->Lines()->SetText(u"first\r\nsecond"_s);
            memo->SetScrollBars(TControl::TScrollStyle::ssVertical);
            break;
        }
        }
    }
}

// The form file of 1,000 controls, made once, in the asked form.
const QByteArray& formFile(TStreamOriginalFormat AFormat)
{
    // Both formats come from the same form on the first call. Later calls only choose between the
    // stored byte arrays, and the returned reference stays valid until the program ends.
    static const auto files = [] {
        initApplication();
        TForm form(nullptr);
        TQZVModule module(nullptr);
        module.SetRoot(&form);
        form.SetName(u"BigForm"_s);
        form.SetCaption(u"1,000 controls"_s);
        form.SetBounds(0, 0, 1600, 800);
        for (int p = 0; p < PanelCount; ++p) {
            // Eight panels of 200 by 160 to a row fill the 1600 by 800 form exactly: panel 13 sits
            // at left 1000, top 160.
            auto* panel = make<TPanel>(form, &form, u"Panel%1"_s.arg(p), (p % 8) * 200,
                                       (p / 8) * 160, 200, 160);
            panel->SetCaption(QString());
            panel->SetBevelOuter(p % 2 ? TControl::bvLowered : TControl::bvRaised);
            fillPanel(form, module, panel, p);
        }
        TMemoryStream text;
        module.SaveToStream(text, sofText);
        TMemoryStream binary;
        module.SaveToStream(binary, sofBinary);
        // The module lets go of the form while both still exist.
        module.SetRoot(nullptr);
        return std::pair{text.Bytes(), binary.Bytes()};
    }();
    return AFormat == sofBinary ? files.second : files.first;
}

// The destructor detaches the module first; then the members go in reverse order, the module
// before the form. Keep Form declared first, since the constructor hands it to Module.
struct Designed {
    std::unique_ptr<TForm> Form = std::make_unique<TForm>(nullptr);
    TQZVModule Module{nullptr};
    Designed() { Module.SetRoot(Form.get()); }
    ~Designed() { Module.SetRoot(nullptr); }
    void load(const QByteArray& ABytes)
    {
        // Each load has a stream of its own, so no read position carries over between rounds.
        TMemoryStream stream(ABytes);
        Module.LoadFromStream(stream);
    }
};

void BM_LoadText(benchmark::State& AState)
{
    const QByteArray& file = formFile(sofText);
    for (auto _ : AState) {
        // Made and destroyed inside the round, so the time covers the empty form, the load and the
        // freeing of all controls.
        Designed designed;
        designed.load(file);
        benchmark::DoNotOptimize(designed.Form->ComponentCount());
    }
    // The size of the file as a plain number, not a rate.
    AState.counters["bytes"] = double(file.size());
}
BENCHMARK(BM_LoadText)->Unit(benchmark::kMillisecond);

void BM_LoadBinary(benchmark::State& AState)
{
    const QByteArray& file = formFile(sofBinary);
    for (auto _ : AState) {
        Designed designed;
        designed.load(file);
        benchmark::DoNotOptimize(designed.Form->ComponentCount());
    }
    AState.counters["bytes"] = double(file.size());
}
BENCHMARK(BM_LoadBinary)->Unit(benchmark::kMillisecond);

// Loading, then the first Show: every control's widget is made, mirrored and laid out, and the
// event loop runs until the window is painted.
void BM_LoadTextAndShow(benchmark::State& AState)
{
    const QByteArray& file = formFile(sofText);
    for (auto _ : AState) {
        Designed designed;
        designed.load(file);
        designed.Form->Show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(designed.Form->Handle());
        // Hiding the window and handling the events that follow are not timed. The destruction of
        // designed comes after timing resumes and is.
        AState.PauseTiming();
        designed.Form->Hide();
        QApplication::processEvents();
        AState.ResumeTiming();
    }
}
BENCHMARK(BM_LoadTextAndShow)->Unit(benchmark::kMillisecond);

void BM_SaveText(benchmark::State& AState)
{
    Designed designed;
    designed.load(formFile(sofText));
    for (auto _ : AState) {
        TMemoryStream stream;
        designed.Module.SaveToStream(stream, sofText);
        benchmark::DoNotOptimize(stream.Size());
    }
}
BENCHMARK(BM_SaveText)->Unit(benchmark::kMillisecond);

void BM_SaveBinary(benchmark::State& AState)
{
    Designed designed;
    // The text file serves here too: the loop saves the live form, so the format it was loaded
    // from plays no part.
    designed.load(formFile(sofText));
    for (auto _ : AState) {
        TMemoryStream stream;
        designed.Module.SaveToStream(stream, sofBinary);
        benchmark::DoNotOptimize(stream.Size());
    }
}
BENCHMARK(BM_SaveBinary)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qzv::bench
