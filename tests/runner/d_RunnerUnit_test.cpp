// The project runner over saved projects on disk: what runs in which order, how units and forms
// reach each other, how a run ends (the main form's close, Terminate, a debugger's abort), and
// what a failing start leaves behind.
#include <runner/d_RunnerUnit.h>
#include <runner/d_RunnerUnit_QZVSW.h>

#include <designer/QZVDsgModule.h>
#include <dialects/pascal/QZVSctPasIntrinsics.h>
#include <dialects/vb/QZVSctVbIntrinsics.h>
#include <ide/QZVIdeProjMgr.h>
#include <ide/QZVIdeProjNodes.h>
#include <scripting/QZVSctScripter.h>
#include <scripting/QZVSctScripterDebug.h>

#include <platform/base/Exception.h>
#include <platform/vcl/Forms.h>
#include <platform/vcl/StdCtrls.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

using namespace qzv;
using namespace Qt::StringLiterals;

namespace {

// Called by the fixture's constructor for each test, but the static's initialiser runs on the
// first call alone. The tests of one process thus share the application and the registered
// classes.
void initApplication()
{
    static const bool done = [] {
        // Never destroyed: Qt's GUI must not be torn down by exit handlers.
        static int argc = 1;
        // Static because QApplication goes on using argc and argv after its constructor has
        // returned.
        static char name[] = "qzv_runner_test";
        static char* argv[] = {name, nullptr};
        static QApplication* application = new QApplication(argc, argv);
        (void)application;
        RegisterVclClasses();
        RegisterRunnerWrappers();
        return true;
    }();
    (void)done;
}

// A form file with one button whose OnClick names AHandler (none when empty).
QString buttonForm(const QString& AFormName, const QString& AHandler = u"Button1Click"_s)
{
    // One arg call replaces both places marked %1, so the form's name and its caption are the
    // same: "MainForm" gives object MainForm with Caption = 'MainForm'. Tests that check captions
    // rely on this.
    QString text = u"object %1: TForm\n  Left = 0\n  Top = 0\n  Width = 200\n  Height = 120\n"
                   "  Caption = '%1'\n  object Button1: TButton\n    Left = 8\n    Top = 8\n"
                   "    Width = 75\n    Height = 25\n    TabOrder = 0\n    Caption = 'Go'\n"_s.arg(AFormName);
    // The line is added while the button's block is still open, which makes it a property of
    // Button1. An empty handler leaves it out, and the form's script then needs no Button1Click.
    if (!AHandler.isEmpty())
        text += u"    OnClick = %1\n"_s.arg(AHandler);
    // The first "end" closes the button, the second the form.
    return text + u"  end\nend\n"_s;
}

// A project written to a scratch folder, loaded as the studio loads it, and a runner over it.
// Messages of both dialects' message boxes are collected in Log.
struct RunnerFixture : ::testing::Test {
    // Removes the folder and its files when the fixture goes. As the first member it is destroyed
    // last, after the manager that loaded a project from it.
    QTemporaryDir Dir;
    TQZVProjectManager Manager{nullptr};
    // Messages in the order in which the scripts showed them. Tests clear it when they want to
    // look at a later step alone.
    QStringList Log;
    // Counts calls of the runner's OnTerminate. It is not reset within a test, so a test with
    // several runs has to compare against an earlier value.
    int Terminations = 0;

    // The application comes first, then the node classes the manager needs to build a project from
    // its XML, then the message hooks. The hooks are set for the whole process and hold this
    // fixture's address.
    RunnerFixture()
    {
        initApplication();
        Manager.RegisterNodeClass(TQZVScriptProject::staticClass());
        Manager.RegisterNodeClass(TQZVScriptUnit::staticClass());
        Manager.RegisterNodeClass(TQZVScriptForm::staticClass());
        TQZVPasHostHooks hooks;
        hooks.ShowMessage = [this](const QString& AText) { Log << AText; };
        SetPasHostHooks(std::move(hooks));
        TQZVVbHostHooks vbHooks;
        vbHooks.MsgBox = [this](const QString& AText, const QString&, TQZVVbMsgButtons,
                                TQZVVbMsgIcon) {
            // The box is answered at once with 1, so no dialog waits for a user.
            Log << AText;
            return 1;
        };
        SetVbHostHooks(std::move(vbHooks));
    }
    // Empties the hooks because they captured this fixture and would otherwise outlive it. A
    // runner made in a test body is destroyed before this point, so messages shown while it shuts
    // down still reach Log.
    ~RunnerFixture() override
    {
        SetPasHostHooks({});
        SetVbHostHooks({});
    }

    QString Path(const QString& AName) const { return Dir.filePath(AName); }

    // Opening for writing truncates, so a second call with the same name replaces the file. A
    // failed ASSERT_TRUE leaves this function and marks the test as failed, but the test body
    // carries on.
    void Write(const QString& AName, const QString& AText)
    {
        QFile file(Path(AName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AText.toUtf8());
    }

    // The project file: units as {file, form name or empty}.
    TQZVScriptProject* Load(const std::vector<std::pair<QString, QString>>& AUnits,
                            const QString& ALanguage = u"Pascal"_s)
    {
        // The units go into the XML in the order of AUnits, and that is the order the run-order
        // tests depend on.
        QString xml = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scriptproject language=\"%1\">\n"_s
                          .arg(ALanguage);
        // For a form the entry gives the script's path and the form's name. The .sfm file is not
        // mentioned, so a test has to write it beside the script under the same base name.
        for (const auto& [file, formName] : AUnits)
            xml += formName.isEmpty()
                       ? u"  <scriptunit path=\"%1\"/>\n"_s.arg(file)
                       : u"  <scriptform path=\"%1\" formname=\"%2\"/>\n"_s.arg(file, formName);
        Write(u"Project.xml"_s, xml + u"</scriptproject>\n"_s);
        Manager.Load(Path(u"Project.xml"_s), TQZVScriptProject::staticClass());
        // The cast relies on the root having the class that was passed to Load one line above.
        return static_cast<TQZVScriptProject*>(Manager.Root());
    }

    // Makes the runner without starting it, so a test can still look at it before Run. The
    // callback is bound to the fixture, which outlives a runner held in the test body.
    std::unique_ptr<TProjectRunner> Runner(TQZVScriptProject* AProject,
                                           TQZVScriptDebugger* ADebugger = nullptr)
    {
        auto runner = std::make_unique<TProjectRunner>(AProject, ADebugger);
        runner->SetOnTerminate(TNotifyEvent::Bind<&RunnerFixture::Terminated>(this));
        return runner;
    }
    void Terminated(TObject*) { ++Terminations; }

    // Posted events are sent first, then the event queue is worked off. Deferred deletions need
    // the last call of their own, since Qt does not deliver them from the other two when no event
    // loop is running; without it, objects released by deleteLater would live on.
    static void ProcessEvents()
    {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// --- What runs, and how the run ends ----------------------------------------------------------

TEST_F(RunnerFixture, AProjectWithOnlyAFormRunsItShowsItAndClosingItEndsTheRunOnce)
{
    // The two messages come from different places: "main code" from the unit's main block during
    // Run, "closing" from the handler that the form file names in OnClose.
    Write(u"Main.sct"_s, u"procedure FormClose(Sender; var Action);\nbegin\n"
                         "  ShowMessage('closing');\nend;\n\nbegin\n  ShowMessage('main code');\nend;\n"_s);
    Write(u"Main.sfm"_s, u"object MainForm: TForm\n  Caption = 'Only'\n  OnClose = FormClose\nend\n"_s);
    auto runner = Runner(Load({{u"Main.sct"_s, u"MainForm"_s}}));
    runner->Run();
    // Run has finished the main code by the time it returns, and the close handler has not been
    // called yet.
    EXPECT_EQ(Log, QStringList{u"main code"_s});
    ASSERT_NE(runner->MainForm(), nullptr);
    EXPECT_TRUE(runner->MainForm()->Visible());
    EXPECT_EQ(runner->MainForm()->Caption(), u"Only"_s);

    // The form is not freed inside its own close handling: the run ends afterwards.
    runner->MainForm()->Close();
    // Close calls the handler directly, so the message is there at once, while the end of the run
    // waits for the event queue.
    EXPECT_EQ(Log.last(), u"closing"_s);
    ASSERT_NE(runner->MainForm(), nullptr);
    EXPECT_EQ(Terminations, 0);
    ProcessEvents();
    // A second round gives a doubled termination the chance to show up: the count has to stay at
    // 1.
    ProcessEvents();
    EXPECT_EQ(Terminations, 1);
    EXPECT_EQ(runner->FormCount(), 0);
    EXPECT_FALSE(runner->Running());
}

TEST_F(RunnerFixture, AMainFormWhoseCloseHandlerRefusesKeepsTheRunGoing)
{
    // Action 0 is caNone: the form stays, and so does the run.
    Write(u"Main.sct"_s, u"procedure FormClose(Sender; var Action);\nbegin\n  Action := 0;\nend;\n"
                         "begin\nend;\n"_s);
    Write(u"Main.sfm"_s, u"object MainForm: TForm\n  OnClose = FormClose\nend\n"_s);
    auto runner = Runner(Load({{u"Main.sct"_s, u"MainForm"_s}}));
    runner->Run();
    runner->MainForm()->Close();
    // A queued termination would be carried out here, so the zero below means that none was
    // queued, not that it is still waiting.
    ProcessEvents();
    EXPECT_EQ(Terminations, 0);
    EXPECT_TRUE(runner->Running());
    ASSERT_NE(runner->MainForm(), nullptr);
    EXPECT_TRUE(runner->MainForm()->Visible());
}

TEST_F(RunnerFixture, AProjectWithoutAFormRunsItsUnitsInOrderAndStaysRunningUntilTerminated)
{
    Write(u"First.sct"_s, u"begin\n  ShowMessage('first');\nend;\n"_s);
    // First.Name gets its value in First's main code. The text "second one" thus proves that First
    // ran earlier and that a unit can read another's variable by the unit's name.
    Write(u"Second.sct"_s, u"begin\n  ShowMessage('second ' + First.Name);\nend;\n"_s);
    Write(u"First.sct"_s, u"var Name;\nbegin\n  Name := 'one';\n  ShowMessage('first');\nend;\n"_s);
    auto runner = Runner(Load({{u"First.sct"_s, {}}, {u"Second.sct"_s, {}}}));
    runner->Run();
    EXPECT_EQ(Log, (QStringList{u"first"_s, u"second one"_s}));
    EXPECT_EQ(runner->UnitCount(), 2);
    // Units are counted from zero and named after their file without the extension.
    EXPECT_EQ(runner->UnitName(1), u"Second"_s);
    ProcessEvents();
    EXPECT_TRUE(runner->Running());
    EXPECT_EQ(Terminations, 0);
    // No events are processed between this call and the check, so Terminate has to notify and
    // clear the units before it returns.
    runner->Terminate();
    EXPECT_EQ(Terminations, 1);
    EXPECT_EQ(runner->UnitCount(), 0);
    // Nothing is left to end a second time.
    runner->Terminate();
    EXPECT_EQ(Terminations, 1);
}

TEST_F(RunnerFixture, AFormReachesACodeUnitQualifiedAndBareAndItsButtonRunsTheNamedHandler)
{
    Write(u"Unit2.sct"_s, u"function Twice(n);\nbegin\n  Result := 2 * n;\nend;\nbegin\nend;\n"_s);
    // The handler calls the same function with the unit's name, 2 * 3 = 6, and without it, 2 * 4 =
    // 8, which gives the logged "6 8".
    Write(u"Main.sct"_s, u"procedure Button1Click(Sender);\nbegin\n"
                         "  ShowMessage(IntToStr(Unit2.Twice(3)) + ' ' + IntToStr(Twice(4)));\n"
                         "  Button1.Caption := 'Done';\n"
                         "  Caption := Sender.Name;\nend;\nbegin\nend;\n"_s);
    Write(u"Main.sfm"_s, buttonForm(u"MainForm"_s));
    // Unit2 is listed after the form, yet its function has to be found, since the handler runs
    // when the whole start is over.
    auto runner = Runner(Load({{u"Main.sct"_s, u"MainForm"_s}, {u"Unit2.sct"_s, {}}}));
    runner->Run();
    // Clicks the button from inside the form's own script engine, where Button1 is known by its
    // bare name.
    runner->MainForm()->VM().ExecuteStatement(u"Button1.Click"_s);
    EXPECT_EQ(Log, QStringList{u"6 8"_s});
    auto* button = dynamic_cast<TButton*>(runner->MainForm()->FindComponent(u"Button1"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Caption(), u"Done"_s);
    // "Form" publishes the form's members: Caption alone is the form's.
    EXPECT_EQ(runner->MainForm()->Caption(), u"Button1"_s);

    // A click the user makes takes the same way.
    Log.clear();
    // The log was emptied above, so the message can come from this click alone.
    button->Click();
    EXPECT_EQ(Log, QStringList{u"6 8"_s});
}

TEST_F(RunnerFixture, CreateFormFindsTheFormInOtherLetterCaseAndLeavesItHidden)
{
    // The checks follow the script's order: the form is counted (2) and still hidden when
    // CreateForm returns, and Show comes last. That is why the test finds it visible although the
    // script logged "hidden".
    Write(u"Main.sct"_s,
          u"var Second;\n"
          "procedure Button1Click(Sender);\nbegin\n"
          "  Second := ScriptApplication.CreateForm('SECONDform');\n"
          "  ShowMessage(IntToStr(ScriptApplication.FormCount));\n"
          "  if Second.Visible then ShowMessage('shown') else ShowMessage('hidden');\n"
          "  ShowMessage(Second.Code.Greeting);\n"
          "  ShowMessage(ScriptApplication.MainForm.Caption);\n"
          "  Second.Show;\n"
          "end;\nbegin\nend;\n"_s);
    Write(u"Main.sfm"_s, buttonForm(u"MainForm"_s));
    // The greeting uses Form.Caption in the unit's main code, so the form file must have been read
    // before that code runs, and the code must be done before CreateForm returns.
    Write(u"Second.sct"_s, u"var Greeting;\nbegin\n  Greeting := 'hello from ' + Form.Caption;\nend;\n"_s);
    Write(u"Second.sfm"_s, u"object SecondForm: TForm\n  Caption = 'Second'\nend\n"_s);
    auto runner = Runner(Load({{u"Main.sct"_s, u"MainForm"_s}, {u"Second.sct"_s, u"SecondForm"_s}}));
    runner->Run();
    // The project lists two forms, but Run makes the main one alone; the other waits for
    // CreateForm.
    EXPECT_EQ(runner->FormCount(), 1);
    runner->MainForm()->VM().ExecuteStatement(u"Button1.Click"_s);
    EXPECT_EQ(Log, (QStringList{u"2"_s, u"hidden"_s, u"hello from Second"_s, u"MainForm"_s}));
    ASSERT_EQ(runner->FormCount(), 2);
    EXPECT_TRUE(runner->Forms(1)->Visible());
    EXPECT_NE(runner->Forms(1), runner->MainForm());

    // A name no form has.
    EXPECT_THROW(
        {
            try {
                // The inner try checks the text and throws again so that EXPECT_THROW outside can
                // check the type. Without the rethrow the outer check would fail.
                runner->ScriptApp()->CreateForm(u"Nope"_s);
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), u"The project has no form Nope."_s);
                throw;
            }
        },
        Exception);
    // The refused name must not leave a half-made form in the list.
    EXPECT_EQ(runner->FormCount(), 2);
}

TEST_F(RunnerFixture, AVbProjectRunsItsUnitsInTheVbDialect)
{
    Write(u"Helpers.sct"_s, u"Function Twice(n)\n  Twice = n * 2\nEnd Function\n"_s);
    // The handler's text works out as 5 * 2 = 10 through the unit's name, 1 * 2 = 2 without it,
    // and "Go", the caption buttonForm gives the button. MsgBox "started" stands outside any Sub
    // and so runs as main code.
    Write(u"Main.sct"_s, u"Sub Button1Click(Sender)\n"
                         "  MsgBox \"vb \" & Helpers.Twice(5) & \" \" & Twice(1) & \" \" & Sender.Caption\n"
                         "End Sub\nMsgBox \"started\"\n"_s);
    Write(u"Main.sfm"_s, buttonForm(u"MainForm"_s));
    auto runner = Runner(Load({{u"Main.sct"_s, u"MainForm"_s}, {u"Helpers.sct"_s, {}}},
                              u"NativeVb"_s));
    // The language comes from the project file and is already settled when the runner is made,
    // before Run.
    EXPECT_EQ(runner->ProjLang(), TQZVScriptLanguage::slNativeVb);
    runner->Run();
    runner->MainForm()->VM().ExecuteStatement(u"Button1.Click"_s);
    EXPECT_EQ(Log, (QStringList{u"started"_s, u"vb 10 2 Go"_s}));
}

TEST_F(RunnerFixture, DisableFormsFreezesTheVisibleFormsAndEnableFormsThawsThoseStillLive)
{
    Write(u"Main.sct"_s, u"begin\nend;\n"_s);
    // No handler is named here, because the script beside it defines none.
    Write(u"Main.sfm"_s, buttonForm(u"MainForm"_s, {}));
    Write(u"Other.sct"_s, u"begin\nend;\n"_s);
    Write(u"Other.sfm"_s, buttonForm(u"OtherForm"_s, {}));
    Write(u"Hidden.sct"_s, u"begin\nend;\n"_s);
    Write(u"Hidden.sfm"_s, buttonForm(u"HiddenForm"_s, {}));
    auto runner = Runner(Load({{u"Main.sct"_s, u"MainForm"_s}, {u"Other.sct"_s, u"OtherForm"_s},
                               {u"Hidden.sct"_s, u"HiddenForm"_s}}));
    runner->Run();
    TForm* other = runner->ScriptApp()->CreateForm(u"OtherForm"_s);
    // CreateForm leaves a form hidden, so it has to be shown before DisableForms will count it.
    other->Show();
    TForm* hidden = runner->ScriptApp()->CreateForm(u"HiddenForm"_s);
    hidden->Handle(); // a window, but not shown

    std::vector<TForm*> frozen;
    runner->DisableForms(frozen);
    // The visible forms come in the order they were made. The hidden one is missing although it
    // has a window, so visibility decides and not the handle.
    EXPECT_EQ(frozen, (std::vector<TForm*>{runner->MainForm(), other}));
    EXPECT_FALSE(runner->MainForm()->Enabled());
    EXPECT_FALSE(other->Enabled());
    EXPECT_TRUE(hidden->Enabled());
    EXPECT_TRUE(runner->MainForm()->Visible());

    // A form freed meanwhile is skipped.
    std::unique_ptr<TForm>{other}.reset();
    // The list still holds the address of the form just deleted. EnableForms has to compare each
    // entry with the runner's live forms before it uses one, or it would touch freed memory.
    runner->EnableForms(frozen);
    EXPECT_TRUE(runner->MainForm()->Enabled());
    // Three forms less the deleted one: a form freed from outside also drops out of the runner's
    // list.
    EXPECT_EQ(runner->FormCount(), 2);
}

TEST_F(RunnerFixture, ScriptsSeeTheRunnerUnitsClassesAndTheirOwnCodeObject)
{
    // Form answers to both TRuntimeForm and TForm, and Form.Code leads back to the script's own
    // variables, here Marker with the value 'm'. The last message shows that a script can catch an
    // exception raised by CreateForm and read its text.
    Write(u"Main.sct"_s,
          u"var Marker;\n"
          "procedure Button1Click(Sender);\nbegin\n"
          "  if Form is TRuntimeForm then ShowMessage('runtime form');\n"
          "  if Form is TForm then ShowMessage('a form');\n"
          "  if ScriptApplication is TScriptApplication then ShowMessage('application');\n"
          "  ShowMessage(Form.Code.Marker);\n"
          "  ShowMessage(ScriptApplication.Forms[0].Caption);\n"
          "  try\n    ScriptApplication.CreateForm('Nope');\n"
          "  except\n    on E: Exception do ShowMessage(E.Message);\n  end;\n"
          "end;\n"
          "procedure FormDestroy(Sender);\nbegin\n  ShowMessage('destroyed ' + Marker);\nend;\n"
          "begin\n  Marker := 'm';\nend;\n"_s);
    // buttonForm has no parameter for OnDestroy, so the line is inserted after the caption. The
    // searched text must match buttonForm's output exactly: a miss changes nothing, and the last
    // check of this test would then fail.
    Write(u"Main.sfm"_s, buttonForm(u"MainForm"_s).replace(u"  Caption = 'MainForm'\n"_s,
                                                           u"  Caption = 'MainForm'\n  OnDestroy = FormDestroy\n"_s));
    auto runner = Runner(Load({{u"Main.sct"_s, u"MainForm"_s}}));
    runner->Run();
    runner->MainForm()->VM().ExecuteStatement(u"Button1.Click"_s);
    EXPECT_EQ(Log, (QStringList{u"runtime form"_s, u"a form"_s, u"application"_s, u"m"_s,
                                u"MainForm"_s, u"The project has no form Nope."_s}));
    // OnDestroy runs while the form's script still lives, when the run ends.
    Log.clear();
    // The handler reads Marker, so "destroyed m" can appear only if the script's variables outlive
    // the form's OnDestroy.
    runner->Terminate();
    EXPECT_EQ(Log, QStringList{u"destroyed m"_s});
}

// --- Failures --------------------------------------------------------------------------------

TEST_F(RunnerFixture, AFailingStartNamesTheFileAtFaultAndLeavesNothingRunning)
{
    const QString form = buttonForm(u"MainForm"_s);
    const QString fine = u"begin\nend;\n"_s;
    // Each case puts one fault into one of the three files and keeps the other two free of it. An
    // empty message means that the wording is not checked, only that an exception comes and which
    // file is blamed.
    const struct {
        const char* why;
        QString unitCode, formCode, formFile;
        QString failedFile; // relative to the project
        QString message;    // what the error message starts with
    } cases[] = {
        {"a compile error in a code unit", u"begin\n  x := ;\nend;\n"_s, fine, form, u"Unit2.sct"_s,
         {}},
        {"a runtime error in a code unit's main code", u"begin\n  raise Exception.Create('unit fails');\nend;\n"_s,
         fine, form, u"Unit2.sct"_s, u"unit fails"_s},
        {"a compile error in the form unit", fine, u"begin\n  if then;\nend;\n"_s, form,
         u"Main.sct"_s, {}},
        {"a runtime error in the form unit's main code", fine,
         u"begin\n  raise Exception.Create('form fails');\nend;\n"_s, form, u"Main.sct"_s,
         u"form fails"_s},
        {"a damaged form file", fine, fine, u"object MainForm: TForm\n  object B: TButton\nend\n"_s,
         u"Main.sfm"_s, {}},
        {"a form file naming an unknown class", fine, fine,
         u"object MainForm: TForm\n  object B: TNoSuchControl\n  end\nend\n"_s, u"Main.sfm"_s,
         u"Class TNoSuchControl not found"_s},
        {"a unit file that is not UTF-8", u"begin\n  ShowMessage('\xff');\nend;\n"_s, fine, form,
         u"Unit2.sct"_s, u"Invalid byte sequence"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Log.clear();
        // The mended run at the end of each pass ends with Terminate and raises the counter, so
        // the failed start is measured against the value at the start of the pass.
        const int terminations = Terminations;
        Write(u"Unit2.sct"_s, c.unitCode);
        Write(u"Main.sct"_s, c.formCode);
        Write(u"Main.sfm"_s, c.formFile);
        // Write encodes its text, so the character U+00FF would reach the disk as the valid pair
        // C3 BF. The file is written again with the bare byte FF, which cannot occur in UTF-8.
        if (c.unitCode.contains(u'\xff')) {
            QFile file(Path(u"Unit2.sct"_s));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("begin\n  ShowMessage('\xff');\nend;\n");
        }
        // Lives for one pass of the loop, so it is gone before the next Load replaces the project
        // it was made for.
        auto runner = Runner(Load({{u"Unit2.sct"_s, {}}, {u"Main.sct"_s, u"MainForm"_s}}));
        QString message;
        try {
            runner->Run();
            ADD_FAILURE() << "the run started";
        } catch (const Exception& e) {
            message = e.Message();
        }
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
        }
        // Only the file name is compared, because the scratch folder differs from run to run.
        EXPECT_EQ(QFileInfo(runner->FailedFilePath()).fileName(), c.failedFile);
        EXPECT_FALSE(runner->Running());
        EXPECT_EQ(runner->FormCount(), 0);
        EXPECT_EQ(runner->UnitCount(), 0);
        EXPECT_EQ(runner->MainForm(), nullptr);
        // A start that failed was never a run, so OnTerminate must stay silent.
        EXPECT_EQ(Terminations, terminations);
        // The runner is as new: the same project starts once its file is mended.
        Write(u"Unit2.sct"_s, fine);
        // The mended form file names Button1Click, so the unit has to define it; the text in fine
        // has no such procedure.
        Write(u"Main.sct"_s, u"procedure Button1Click(Sender);\nbegin\nend;\nbegin\nend;\n"_s);
        Write(u"Main.sfm"_s, form);
        // The files were mended after Load, so this start works only if Run reads scripts and
        // forms from disk again.
        runner->Run();
        EXPECT_TRUE(runner->Running());
        runner->Terminate();
    }
}

TEST_F(RunnerFixture, AnUnknownProjectLanguageIsRefusedWhenTheRunnerIsMade)
{
    Write(u"Main.sct"_s, u"begin\nend;\n"_s);
    // Loading accepts the unknown name; the refusal comes from the runner's constructor.
    TQZVScriptProject* project = Load({{u"Main.sct"_s, {}}}, u"Klingon"_s);
    try {
        // Made directly and not through the fixture's helper, as the constructor itself is the
        // step under test.
        TProjectRunner runner(project, nullptr);
        ADD_FAILURE() << "made a runner for an unknown language";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Invalid script language name."_s);
    }
}

TEST_F(RunnerFixture, CreateFormThatFailsFreesTheFormAndKeepsTheRun)
{
    Write(u"Main.sct"_s, u"begin\nend;\n"_s);
    Write(u"Main.sfm"_s, buttonForm(u"MainForm"_s, {}));
    Write(u"Broken.sct"_s, u"begin\n  raise Exception.Create('broken start');\nend;\n"_s);
    Write(u"Broken.sfm"_s, buttonForm(u"BrokenForm"_s, {}));
    auto runner = Runner(Load({{u"Main.sct"_s, u"MainForm"_s}, {u"Broken.sct"_s, u"BrokenForm"_s}}));
    runner->Run();
    // The lower-case name also matches, so the exception has to come from the form's main code.
    // The check for Broken.sct below tells this apart from a name that was not found.
    EXPECT_THROW(runner->ScriptApp()->CreateForm(u"brokenform"_s), Exception);
    // The main form is the one left: the new form was taken out again when its script failed.
    EXPECT_EQ(runner->FormCount(), 1);
    EXPECT_TRUE(runner->Running());
    EXPECT_EQ(QFileInfo(runner->FailedFilePath()).fileName(), u"Broken.sct"_s);
}

TEST_F(RunnerFixture, RunningAProjectWritesNothingToItsFiles)
{
    Write(u"Unit2.sct"_s, u"var Count;\nbegin\n  Count := 1;\nend;\n"_s);
    // The handler changes two captions of the living form. Neither change may find its way into
    // Main.sfm.
    Write(u"Main.sct"_s, u"procedure Button1Click(Sender);\nbegin\n  Button1.Caption := 'x';\n"
                         "  Caption := 'changed';\nend;\nbegin\nend;\n"_s);
    Write(u"Main.sfm"_s, buttonForm(u"MainForm"_s));
    // Maps each file's full path to its bytes, hidden files and subfolders included. A new,
    // missing or altered file therefore makes two snapshots unequal.
    const auto snapshot = [this] {
        std::map<QString, QByteArray> files;
        QDirIterator it(Dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            files[file.fileName()] = file.readAll();
        }
        return files;
    };
    TQZVScriptProject* project = Load({{u"Main.sct"_s, u"MainForm"_s}, {u"Unit2.sct"_s, {}}});
    // Taken after Load, because the fixture's Load writes Project.xml itself.
    const auto before = snapshot();
    auto runner = Runner(project);
    runner->Run();
    runner->MainForm()->VM().ExecuteStatement(u"Button1.Click"_s);
    runner->MainForm()->Close();
    ProcessEvents();
    EXPECT_EQ(Terminations, 1);
    EXPECT_EQ(snapshot(), before);
    // Besides the files on disk, the project in memory must not count as changed either.
    EXPECT_FALSE(project->IsModified(true));
}

// --- Scripts that never end --------------------------------------------------------------------

// A debugger whose break answers with an abort and queues the runner's termination, as the
// studio's Program Reset does; another thread asks for the break while the script runs.
struct AbortingDebugger {
    TQZVScriptDebugger Debugger{nullptr};
    // Set in the break handler and read by the asking thread, hence atomic.
    std::atomic<bool> Broke{false};
    std::atomic<bool> Stop{false};
    std::thread Breaker;

    // Takes a reference to the pointer because the runner does not exist yet: it needs the
    // debugger's address when it is made. The caller fills the pointer in later and keeps that
    // variable alive as long as this object.
    explicit AbortingDebugger(TProjectRunner*& ARunner)
    {
        Debugger.SetIsSynchBreaks(true);
        Debugger.OnBreak = [this, &ARunner](TQZVScriptDebugger& ASender, TQZVScriptControl&, int) {
            // Set first, so the other thread stops asking for breaks.
            Broke = true;
            // The script is still on the call stack here, so the termination is queued and not
            // carried out at once. The abort in the next line then unwinds the script.
            ARunner->TerminateLater();
            ASender.ResumeFromBreak(TQZVBreakResumeKind::rkAbort);
        };
    }
    // Asks for breaks until one came: a request that comes before the loop runs is taken by
    // the first instruction, so it is asked again until it was taken.
    void StartBreaking()
    {
        Breaker = std::thread([this] {
            // Stop ends the loop when no break ever came, for instance because the script had
            // already finished.
            while (!Broke && !Stop) {
                Debugger.CauseBreak();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~AbortingDebugger()
    {
        // The thread uses the members of this object, so it has to end before they go. Joining is
        // also needed because destroying a std::thread that is still joinable ends the program; if
        // StartBreaking was not called, there is nothing to join.
        Stop = true;
        if (Breaker.joinable())
            Breaker.join();
    }
};

TEST_F(RunnerFixture, ADebuggerAbortEndsAnEndlessLoopInAHandlerAndTheRun)
{
    Write(u"Main.sct"_s, u"var n;\nprocedure Button1Click(Sender);\nbegin\n  n := 0;\n"
                         "  while True do n := n + 1;\nend;\nbegin\nend;\n"_s);
    Write(u"Main.sfm"_s, buttonForm(u"MainForm"_s));
    // Declared in the order of need: the pointer, the debugger that refers to it, the runner that
    // uses the debugger. Destruction goes the other way, so the runner goes first.
    TProjectRunner* current = nullptr;
    AbortingDebugger aborting(current);
    auto runner = Runner(Load({{u"Main.sct"_s, u"MainForm"_s}}), &aborting.Debugger);
    // Has to be set before StartBreaking, since the break handler calls the runner through this
    // pointer.
    current = runner.get();
    runner->Run();
    // Started after Run, so that the break meets the handler's endless loop and not the start of
    // the project.
    aborting.StartBreaking();
    QString error;
    try {
        runner->MainForm()->VM().ExecuteStatement(u"Button1.Click"_s);
    } catch (const Exception& e) {
        error = e.Message();
    }
    EXPECT_TRUE(aborting.Broke);
    // Searched for within the message, so text added around it does not matter.
    EXPECT_TRUE(error.contains(u"Script execution has been aborted."_s)) << error.toStdString();
    // Carries out the termination that the break handler queued; until then the run has not ended.
    ProcessEvents();
    EXPECT_EQ(Terminations, 1);
    EXPECT_EQ(runner->FormCount(), 0);
}

TEST_F(RunnerFixture, ADebuggerAbortEndsAnEndlessLoopInAUnitsMainCodeAndClearsTheStart)
{
    // The endless loop is in the unit's main code and the unit stands first in the project, so Run
    // gets stuck before the form's turn.
    Write(u"Spin.sct"_s, u"var n;\nbegin\n  n := 0;\n  while True do n := n + 1;\nend;\n"_s);
    Write(u"Main.sct"_s, u"begin\nend;\n"_s);
    Write(u"Main.sfm"_s, buttonForm(u"MainForm"_s, {}));
    TProjectRunner* current = nullptr;
    AbortingDebugger aborting(current);
    auto runner = Runner(Load({{u"Spin.sct"_s, {}}, {u"Main.sct"_s, u"MainForm"_s}}),
                         &aborting.Debugger);
    current = runner.get();
    // Must come before Run, which would not return by itself. Requests made before the script is
    // under way do no harm, because the thread repeats them until one is answered.
    aborting.StartBreaking();
    EXPECT_THROW(runner->Run(), Exception);
    // An aborted unit is reported like one that failed by itself: its file is named and the units
    // already loaded are dropped.
    EXPECT_EQ(QFileInfo(runner->FailedFilePath()).fileName(), u"Spin.sct"_s);
    EXPECT_EQ(runner->UnitCount(), 0);
    ProcessEvents();
    // The termination the break queued finds nothing left and fires nothing.
    EXPECT_EQ(Terminations, 0);
}

} // namespace
