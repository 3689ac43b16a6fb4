// Starting a project: 10 code units and 3 forms of 100 controls each, run to the main form
// shown; the share of compiling; and one form built by the runner against the same form file
// loaded through the designed module alone.
#include <runner/d_RunnerUnit.h>
#include <runner/d_RunnerUnit_QZVSW.h>

#include <designer/QZVDsgModule.h>
#include <ide/QZVIdeProjMgr.h>
#include <ide/QZVIdeProjNodes.h>
#include <scripting/QZVSctScripter.h>

#include <platform/rtl/Stream.h>
#include <platform/vcl/Forms.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include <time.h>

using namespace Qt::StringLiterals;

namespace qzv::bench {
namespace {

constexpr int UnitCount = 10;
constexpr int FormCount = 3;
constexpr int ControlsPerForm = 100; // 40 buttons with handlers, 30 edits, 30 labels

void initApplication()
{
    static const bool done = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "qzv_runner_bench";
        static char* argv[] = {name, nullptr};
        static QApplication* application = new QApplication(argc, argv);
        (void)application;
        RegisterVclClasses();
        RegisterRunnerWrappers();
        return true;
    }();
    (void)done;
}

void writeFile(const QString& APath, const QString& AText)
{
    QFile file(APath);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(APath));
    file.write(AText.toUtf8());
}

// A code unit of a dozen routines and some main code, as a small project's units are.
QString unitCode(int AIndex)
{
    QString text = u"var Total%1, Names%1;\n"_s.arg(AIndex);
    for (int i = 0; i < 12; ++i)
        text += u"function F%1_%2(a; b);\nvar i;\nbegin\n  Result := 0;\n  for i := 1 to a do\n"
                "    Result := Result + i * b;\n  if Result > 1000 then Result := Result mod 1000;\n"
                "end;\n"_s.arg(AIndex).arg(i);
    return text + u"begin\n  Total%1 := F%1_0(3, 4);\n  Names%1 := 'unit %1';\nend;\n"_s.arg(AIndex);
}

QString formFile(int AIndex)
{
    QString text = u"object Form%1: TForm\n  Left = 0\n  Top = 0\n  Width = 900\n  Height = 700\n"
                   "  Caption = 'Form %1'\n"_s.arg(AIndex);
    for (int i = 0; i < ControlsPerForm; ++i) {
        const int left = 8 + (i % 10) * 88;
        const int top = 8 + (i / 10) * 64;
        if (i % 10 < 4)
            text += u"  object Button%1: TButton\n    Left = %2\n    Top = %3\n    Width = 80\n"
                    "    Height = 25\n    TabOrder = %1\n    OnClick = Button%1Click\n"
                    "    Caption = 'Button %1'\n  end\n"_s.arg(i).arg(left).arg(top);
        else if (i % 10 < 7)
            text += u"  object Edit%1: TEdit\n    Left = %2\n    Top = %3\n    Width = 80\n"
                    "    Height = 24\n    TabOrder = %1\n    Text = 'Edit %1'\n  end\n"_s.arg(i)
                        .arg(left)
                        .arg(top);
        else
            text += u"  object Label%1: TLabel\n    Left = %2\n    Top = %3\n    Width = 80\n"
                    "    Height = 16\n    Caption = 'Label %1'\n  end\n"_s.arg(i).arg(left).arg(top);
    }
    return text + u"end\n"_s;
}

QString formCode()
{
    QString text;
    for (int i = 0; i < ControlsPerForm; ++i)
        if (i % 10 < 4)
            text += u"procedure Button%1Click(Sender);\nbegin\n  Caption := Sender.Caption;\nend;\n"_s.arg(i);
    return text + u"begin\nend;\n"_s;
}

struct ProjectFiles {
    QTemporaryDir Dir;
    QString ProjectFile;

    ProjectFiles()
    {
        QString xml = u"<?xml version=\"1.0\"?>\n<scriptproject language=\"Pascal\">\n"_s;
        for (int i = 0; i < FormCount; ++i) {
            writeFile(Dir.filePath(u"Form%1.sct"_s.arg(i)), formCode());
            writeFile(Dir.filePath(u"Form%1.sfm"_s.arg(i)), formFile(i));
            xml += u"  <scriptform path=\"Form%1.sct\" formname=\"Form%1\"/>\n"_s.arg(i);
        }
        for (int i = 0; i < UnitCount; ++i) {
            writeFile(Dir.filePath(u"Unit%1.sct"_s.arg(i)), unitCode(i));
            xml += u"  <scriptunit path=\"Unit%1.sct\"/>\n"_s.arg(i);
        }
        ProjectFile = Dir.filePath(u"Project.xml"_s);
        writeFile(ProjectFile, xml + u"</scriptproject>\n"_s);
    }
};

ProjectFiles& files()
{
    static ProjectFiles instance;
    return instance;
}

TQZVScriptProject* loadProject(TQZVProjectManager& AManager)
{
    AManager.RegisterNodeClass(TQZVScriptProject::staticClass());
    AManager.RegisterNodeClass(TQZVScriptUnit::staticClass());
    AManager.RegisterNodeClass(TQZVScriptForm::staticClass());
    AManager.Load(files().ProjectFile, TQZVScriptProject::staticClass());
    return static_cast<TQZVScriptProject*>(AManager.Root());
}

// Load the project file, start it, main form shown and painted once.
void BM_StartProjectToMainFormShown(benchmark::State& AState)
{
    initApplication();
    for (auto _ : AState) {
        TQZVProjectManager manager(nullptr);
        TProjectRunner runner(loadProject(manager), nullptr);
        runner.Run();
        QApplication::processEvents();
        AState.PauseTiming();
        runner.Terminate();
        AState.ResumeTiming();
    }
}
BENCHMARK(BM_StartProjectToMainFormShown)->Unit(benchmark::kMillisecond);

// The compiling part of the start: the ten code units and the main form's unit compiled by
// script controls alone.
void BM_CompileTheStartsScripts(benchmark::State& AState)
{
    initApplication();
    QStringList sources;
    for (int i = 0; i < UnitCount; ++i)
        sources << unitCode(i);
    sources << formCode();
    for (auto _ : AState)
        for (const QString& source : sources) {
            TQZVScriptControl control(nullptr);
            control.SetLanguage(TQZVScriptLanguage::slPascal);
            control.Source()->SetText(source);
            control.Prepare();
        }
}
BENCHMARK(BM_CompileTheStartsScripts)->Unit(benchmark::kMillisecond);

// One form of 100 controls built and started by the runner (ScriptApplication.CreateForm): its
// script compiled, names published, form file loaded, events bound, main code run; not shown.
void BM_RunnerBuildsAForm(benchmark::State& AState)
{
    initApplication();
    TQZVProjectManager manager(nullptr);
    TProjectRunner runner(loadProject(manager), nullptr);
    runner.Run();
    for (auto _ : AState) {
        TForm* form = runner.ScriptApp()->CreateForm(u"Form1"_s);
        AState.PauseTiming();
        std::unique_ptr<TForm>{form}.reset();
        AState.ResumeTiming();
    }
    runner.Terminate();
}
BENCHMARK(BM_RunnerBuildsAForm)->Unit(benchmark::kMillisecond);

// The same form file loaded onto a form through the designed module alone.
void BM_ModuleLoadsTheSameForm(benchmark::State& AState)
{
    initApplication();
    for (auto _ : AState) {
        auto form = std::make_unique<TForm>(nullptr);
        auto module = std::make_unique<TQZVModule>(nullptr);
        module->SetRoot(form.get());
        TFileStream input(files().Dir.filePath(u"Form1.sfm"_s), fmOpenRead);
        module->LoadFromStream(input);
        AState.PauseTiming();
        module.reset();
        form.reset();
        AState.ResumeTiming();
    }
}
BENCHMARK(BM_ModuleLoadsTheSameForm)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qzv::bench
