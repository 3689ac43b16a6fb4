// The studio's main window driven as a user would, in-process and off screen: projects, the
// code road from typing to debugging and saving, errors of a run, layouts and pictures.
#include "StudioTesting.h"

#include <studio/QZVStdStyles.h>
#include <studio/d_frmEditor.h>
#include <studio/d_frmMain.h>

#include <docking/QZVDckSite.h>
#include <docking/view/QZVDckViewManager.h>
#include <editor/QZVSedDocument.h>
#include <editor/view/QZVSedView.h>
#include <ide/QZVIdeProjNodes.h>
#include <scripting/QZVSctScripterDebug.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

using namespace qzv;
using namespace Qt::StringLiterals;

namespace {

class ApplicationEnvironment : public ::testing::Environment {
public:
    void TearDown() override { delete qApp; }
};
const auto* const kApplicationEnvironment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// Answers the window's questions as a test says and records what it was asked and shown.
class ScriptedDialogs : public StudioDialogs {
public:
    explicit ScriptedDialogs(QString AFolder) : m_folder(std::move(AFolder)) {}

    Answer SaveAnswer = Answer::Yes;
    bool ConfirmAnswer = true;
    QString InputAnswer;
    QStringList Asked;
    QStringList Errors;
    QStringList Shown; // what running scripts showed

    Answer askYesNoCancel(QWidget*, const QString&, const QString& AText) override
    {
        Asked << AText;
        return SaveAnswer;
    }
    bool confirm(QWidget*, const QString&, const QString& AText) override
    {
        Asked << AText;
        return ConfirmAnswer;
    }
    QString openFileName(QWidget*, const QString&, const QString&) override { return {}; }
    // Every new file goes into the test's folder under the name the studio proposes.
    QString saveFileName(QWidget*, const QString&, const QString& APath, const QString&) override
    {
        return QDir(m_folder).filePath(QFileInfo(APath).fileName());
    }
    bool inputText(QWidget*, const QString&, const QString& APrompt, QString& AValue) override
    {
        Asked << APrompt;
        AValue = InputAnswer;
        return !InputAnswer.isEmpty();
    }
    void showError(QWidget*, const QString&, const QString& AText) override { Errors << AText; }
    void showMessage(QWidget*, const QString&, const QString& AText) override { Shown << AText; }
    int messageBox(QWidget*, const QString&, const QString& AText, TQZVVbMsgButtons, TQZVVbMsgIcon) override
    {
        Shown << AText;
        return vbrOK;
    }

private:
    QString m_folder;
};

QByteArray readFile(const QString& APath)
{
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& APath, const QByteArray& ABytes)
{
    QDir().mkpath(QFileInfo(APath).absolutePath());
    QFile file(APath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ABytes);
}

class StudioWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        studioTestApp();
        applyStudioStyle(QString::fromUtf16(kSapphireKamri));
        ASSERT_TRUE(m_temp.isValid());
    }

    void TearDown() override
    {
        m_window.reset();
        // Frames released during the test are deleted later; let that happen between tests.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    StudioPaths paths() const
    {
        StudioPaths paths;
        paths.SchemesDir = QStringLiteral(QZV_DATA_DIR "/schemes");
        paths.FactoryLayoutsDir = QStringLiteral(QZV_DATA_DIR "/layouts");
        paths.UserLayoutsDir = m_temp.filePath(u"user-layouts"_s);
        return paths;
    }

    void Open(StudioPaths APaths)
    {
        auto dialogs = std::make_unique<ScriptedDialogs>(m_temp.path());
        m_dialogs = dialogs.get();
        m_window = std::make_unique<TfrmMain>(std::move(APaths), std::move(dialogs));
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        (void)QTest::qWaitForWindowActive(m_window.get());
    }
    void Open() { Open(paths()); }

    TfrmMain& window() const { return *m_window; }
    TfrmEditor& current() const { return *m_window->CurrentEditor(); }

    static void Type(TfrmEditor& AEditor, const QString& AText)
    {
        AEditor.CodeView().setFocus();
        // Line by line: QTest types printable characters only; a line break is the Return key.
        const QStringList lines = AText.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(&AEditor.CodeView(), Qt::Key_Return);
            QTest::keyClicks(&AEditor.CodeView(), lines[i]);
        }
    }
    static void ClickGutter(TfrmEditor& AEditor, int ALine)
    {
        TQZVEditView& view = AEditor.CodeView();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.GutterMarkPoint(ALine));
    }
    // A key as the user presses it: to the widget with the focus, so the window's shortcuts
    // decide what it does.
    void Press(QKeyCombination AKey)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : m_window.get();
        QTest::keyClick(target, AKey.key(), AKey.keyboardModifiers());
    }
    // Runs ASteps one per debugger break, in order; each step must resume the script.
    void AtBreaks(std::vector<std::function<void()>> ASteps)
    {
        auto steps = std::make_shared<std::vector<std::function<void()>>>(std::move(ASteps));
        auto next = std::make_shared<size_t>(0);
        QObject::connect(m_window.get(), &TfrmMain::RunStateChanged, m_window.get(), [this, steps, next] {
            if (!m_window->InBreak() || *next >= steps->size())
                return;
            // Outside the signal: the step presses keys that end the break.
            QTimer::singleShot(0, m_window.get(), (*steps)[(*next)++]);
        });
    }
    bool WaitUntilStopped()
    {
        return QTest::qWaitFor([this] { return !m_window->IsRunning(); }, 20000);
    }
    QStringList Items(QListWidget* AList) const
    {
        QStringList items;
        for (int i = 0; i < AList->count(); ++i)
            items << AList->item(i)->text();
        return items;
    }

    QTemporaryDir m_temp;
    std::unique_ptr<TfrmMain> m_window;
    ScriptedDialogs* m_dialogs = nullptr;
};

} // namespace

// New project, a code unit typed in, a breakpoint from the gutter, F9 to the break, F8 one line
// on, Ctrl+F2 back to the old layout; then a full run, Save All and the project opened again.
TEST_F(StudioWindowTest, CodeRoadFromTypingToDebuggingAndSaving)
{
    Open();
    ASSERT_EQ(window().EditorCount(), 1) << "the first showing starts a new project with one unit";
    EXPECT_EQ(window().CurrentLayout(), u"Default"_s);
    window().actAddUnit->trigger();
    ASSERT_EQ(window().EditorCount(), 2);
    TfrmEditor& unit = current();
    EXPECT_EQ(unit.Unit()->DisplayName(), u"Unit2.sct"_s);
    EXPECT_EQ(unit.Language().SchemeName, u"Pascal"_s);

    Type(unit, u"var n;\nprocedure Hello;\nbegin\nn := 1;\nn := n + 1;\nShowMessage(n);\nend;\n"
               u"begin\nHello;\nend;\n"_s);
    EXPECT_TRUE(unit.Code().Text().contains(u"n := n + 1;"_s));
    EXPECT_TRUE(unit.Unit()->IsModified(false));

    ClickGutter(unit, 3);
    ASSERT_EQ(window().Debugger().BreakpointCount(), 1);
    EXPECT_EQ(window().Debugger().Breakpoints(0)->Line(), 3);
    EXPECT_EQ(unit.Code().Breakpoints().Count(), 1) << "the gutter shows the debugger's breakpoint";
    EXPECT_EQ(window().BreakpointsView->count(), 1);

    std::vector<int> lines;
    QString layoutAtBreak;
    QStringList stackAtBreak;
    int caretAtBreak = -1;
    int frameMarks = 0;
    AtBreaks({
        [&] {
            lines.push_back(window().BreakLine());
            layoutAtBreak = window().CurrentLayout();
            stackAtBreak = Items(window().StackView);
            caretAtBreak = current().CodeView().Caret().Line;
            frameMarks = current().Code().DebugFrameLines().Count();
            window().GrabWhenIdle().save(QStringLiteral(QZV_PICTURE_DIR "/studio-break.png"));
            Press(QKeyCombination(Qt::Key_F8));
        },
        [&] {
            lines.push_back(window().BreakLine());
            Press(QKeyCombination(Qt::CTRL, Qt::Key_F2));
        },
    });
    Press(QKeyCombination(Qt::Key_F9));
    ASSERT_TRUE(WaitUntilStopped());
    EXPECT_EQ(lines, (std::vector<int>{3, 4})) << "the break at the breakpoint, then one line on";
    EXPECT_EQ(layoutAtBreak, u"Debug"_s);
    ASSERT_FALSE(stackAtBreak.isEmpty());
    EXPECT_TRUE(stackAtBreak.first().contains(u"line 4"_s)) << stackAtBreak.join(u'|').toStdString();
    EXPECT_EQ(caretAtBreak, 3) << "the editor shows the execution point";
    EXPECT_GE(frameMarks, 1);
    EXPECT_EQ(window().CurrentLayout(), u"Default"_s) << "Program Reset brings the old layout back";
    EXPECT_TRUE(m_dialogs->Shown.isEmpty()) << "the script was stopped before it showed anything";
    EXPECT_TRUE(m_dialogs->Errors.isEmpty()) << "a reset is not an error: " << m_dialogs->Errors.join(u'|').toStdString();
    EXPECT_EQ(window().StackView->count(), 0);
    EXPECT_EQ(unit.Code().DebugFrameLines().Count(), 0);

    // The breakpoint off again, and a run to the end.
    ClickGutter(unit, 3);
    EXPECT_EQ(window().Debugger().BreakpointCount(), 0);
    Press(QKeyCombination(Qt::Key_F9));
    ASSERT_TRUE(WaitUntilStopped());
    EXPECT_EQ(m_dialogs->Shown, QStringList{u"2"_s});
    EXPECT_EQ(window().CurrentLayout(), u"Default"_s);

    // Save All writes what the editor holds; the project opened again reads the same.
    unit.CodeView().SetCaretOffset(unit.Code().GetCharsCount());
    Type(unit, u"{ saved }"_s);
    const QString written = unit.Code().Text();
    Press(QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_S));
    EXPECT_FALSE(window().Project()->NeedSave());
    EXPECT_EQ(QString::fromUtf8(readFile(m_temp.filePath(u"Unit2.sct"_s))), written);
    const QByteArray project = readFile(m_temp.filePath(u"Project1.xml"_s));
    EXPECT_TRUE(project.contains("Unit1.sct") && project.contains("Unit2.sct")) << project.toStdString();

    ASSERT_TRUE(window().OpenProject(m_temp.filePath(u"Project1.xml"_s)));
    ASSERT_EQ(window().Project()->DocumentCount(), 2);
    auto* second = static_cast<TQZVScriptUnit*>(window().Project()->Documents(1));
    ASSERT_TRUE(second->Open(true));
    EXPECT_EQ(current().Unit(), second);
    EXPECT_EQ(current().Code().Text(), written);
    EXPECT_TRUE(m_dialogs->Errors.isEmpty()) << m_dialogs->Errors.join(u'|').toStdString();
}

// Breakpoints live on their lines: F5 toggles them, a line inserted above moves them down in the
// debugger, and deleting their line deletes them.
TEST_F(StudioWindowTest, BreakpointsFollowTheirLines)
{
    Open();
    TfrmEditor& unit = current();
    unit.Code().SetText(u"var a;\nbegin\na := 1;\na := 2;\nend;\n"_s);
    TQZVScriptDebugger& debugger = window().Debugger();
    unit.CodeView().setFocus();
    unit.CodeView().SetCaret({2, 0});
    QTest::keyClick(&unit.CodeView(), Qt::Key_F5);
    ASSERT_EQ(debugger.BreakpointCount(), 1);
    EXPECT_EQ(debugger.Breakpoints(0)->Line(), 2);
    QTest::keyClick(&unit.CodeView(), Qt::Key_F5);
    EXPECT_EQ(debugger.BreakpointCount(), 0) << "F5 again removes it";
    QTest::keyClick(&unit.CodeView(), Qt::Key_F5);
    ASSERT_EQ(debugger.BreakpointCount(), 1);

    unit.CodeView().SetCaret({0, 0});
    QTest::keyClick(&unit.CodeView(), Qt::Key_Return);
    ASSERT_EQ(debugger.BreakpointCount(), 1);
    EXPECT_EQ(debugger.Breakpoints(0)->Line(), 3) << "a line inserted above moves it down";
    EXPECT_EQ(window().BreakpointsView->item(0)->text(), u"Unit1.sct, line 4"_s);
    ASSERT_EQ(unit.Code().Breakpoints().Count(), 1);
    EXPECT_EQ(unit.Code().Breakpoints().At(0)->Line(), 3);

    // Deleting the whole line with the breakpoint deletes the breakpoint.
    unit.CodeView().Select(unit.Code().GetLineStart(3), unit.Code().GetLineStart(4));
    QTest::keyClick(&unit.CodeView(), Qt::Key_Delete);
    EXPECT_EQ(unit.Code().Text(), u"\nvar a;\nbegin\na := 2;\nend;\n"_s);
    EXPECT_EQ(debugger.BreakpointCount(), 0);
    EXPECT_EQ(window().BreakpointsView->count(), 0);
    EXPECT_EQ(unit.Code().Breakpoints().Count(), 0);
}

// A failed run shows the error, puts the editor on the line at fault and leaves the studio
// ready for the next run.
TEST_F(StudioWindowTest, ErrorsOfARunMoveTheEditorToTheirLine)
{
    const struct {
        QString source;
        int line; // 0-based
        const char* why;
    } cases[] = {
        {u"var a;\nbegin\na := 0;\na := 1 div a;\nend;\n"_s, 3, "a runtime error in the main code"},
        {u"var a;\nbegin\na := ;\nend;\n"_s, 2, "a compile error"},
        {u"procedure P;\nbegin\nraise Exception.Create('boom');\nend;\nbegin\nP;\nend;\n"_s, 2,
         "an exception raised inside a procedure"},
    };
    Open();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.why);
        m_dialogs->Errors.clear();
        current().Code().SetText(row.source);
        current().CodeView().SetCaretOffset(0);
        Press(QKeyCombination(Qt::Key_F9));
        ASSERT_TRUE(WaitUntilStopped());
        ASSERT_EQ(m_dialogs->Errors.size(), 1);
        EXPECT_TRUE(m_dialogs->Errors.first().startsWith(u"Unit1.sct(%1): "_s.arg(row.line + 1)))
            << m_dialogs->Errors.first().toStdString();
        EXPECT_EQ(current().CodeView().Caret().Line, row.line);
        ASSERT_GE(window().Messages->count(), 1);
        EXPECT_EQ(window().Messages->item(window().Messages->count() - 1)->text(), m_dialogs->Errors.first());
        EXPECT_FALSE(window().IsRunning());
        EXPECT_TRUE(window().actRun->isEnabled());
    }
}

// An error inside another unit's procedure is that unit's: its editor opens at the line, and the
// message in the Messages panel leads back there.
TEST_F(StudioWindowTest, AnErrorInAnotherUnitOpensThatUnit)
{
    Open();
    TfrmEditor& first = current();
    first.Code().SetText(u"procedure Boom;\nbegin\nraise Exception.Create('boom');\nend;\n"_s);
    window().actAddUnit->trigger();
    TfrmEditor& second = current();
    ASSERT_NE(&first, &second);
    second.Code().SetText(u"begin\nUnit1.Boom;\nend;\n"_s);
    Press(QKeyCombination(Qt::Key_F9));
    ASSERT_TRUE(WaitUntilStopped());
    ASSERT_EQ(m_dialogs->Errors.size(), 1);
    EXPECT_TRUE(m_dialogs->Errors.first().startsWith(u"Unit1.sct(3): boom"_s)) << m_dialogs->Errors.first().toStdString();
    EXPECT_EQ(window().CurrentEditor(), &first);
    EXPECT_EQ(first.CodeView().Caret().Line, 2);

    // From the second unit, the message leads back to the line at fault.
    second.Unit()->Open(true);
    ASSERT_EQ(window().CurrentEditor(), &second);
    first.CodeView().SetCaret({0, 0});
    QListWidget& messages = *window().Messages;
    QListWidgetItem* error = messages.item(messages.count() - 1);
    ASSERT_TRUE(error);
    emit messages.itemDoubleClicked(error);
    EXPECT_EQ(window().CurrentEditor(), &first);
    EXPECT_EQ(first.CodeView().Caret().Line, 2);
}

// A VB project is edited with VB highlighting, runs as VB and is debugged the same way: a unit
// typed in, a breakpoint, F9 to the break, F8, Ctrl+F2, a full run, Save All, opened again.
TEST_F(StudioWindowTest, VbProjectFollowsItsLanguage)
{
    writeFile(m_temp.filePath(u"vb/Calc.xml"_s),
              "<?xml version=\"1.0\"?>\n<scriptproject language=\"NativeVb\">\n"
              "  <scriptunit path=\"Main.sct\"/>\n</scriptproject>\n");
    writeFile(m_temp.filePath(u"vb/Main.sct"_s), "Dim x\nx = 6 * 7\nMsgBox x\n");
    Open();
    ASSERT_TRUE(window().OpenProject(m_temp.filePath(u"vb/Calc.xml"_s)));
    ASSERT_EQ(window().EditorCount(), 1);
    EXPECT_EQ(current().Language().SchemeName, u"VBScript"_s);
    EXPECT_EQ(current().Language().Language, TQZVScriptLanguage::slNativeVb);
    Press(QKeyCombination(Qt::Key_F9));
    ASSERT_TRUE(WaitUntilStopped());
    EXPECT_TRUE(m_dialogs->Errors.isEmpty()) << m_dialogs->Errors.join(u'|').toStdString();
    EXPECT_EQ(m_dialogs->Shown, QStringList{u"42"_s});

    window().actAddUnit->trigger();
    TfrmEditor& unit = current();
    EXPECT_EQ(unit.Language().SchemeName, u"VBScript"_s);
    Type(unit, u"Dim total\nSub Add(n)\ntotal = total + n\nEnd Sub\ntotal = 0\nAdd 4\nAdd 5\nMsgBox total\n"_s);
    ClickGutter(unit, 2);
    ASSERT_EQ(window().Debugger().BreakpointCount(), 1);
    std::vector<int> lines;
    QStringList stack;
    AtBreaks({
        [&] {
            lines.push_back(window().BreakLine());
            stack = Items(window().StackView);
            Press(QKeyCombination(Qt::Key_F8));
        },
        [&] {
            lines.push_back(window().BreakLine());
            Press(QKeyCombination(Qt::CTRL, Qt::Key_F2));
        },
    });
    m_dialogs->Shown.clear();
    Press(QKeyCombination(Qt::Key_F9));
    ASSERT_TRUE(WaitUntilStopped());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], 2);
    EXPECT_NE(lines[1], 2) << "F8 moved on";
    EXPECT_GE(stack.size(), 2) << "the procedure and the unit's main code";
    // Main.sct ran to its end before the break in the second unit; the reset stopped the rest.
    EXPECT_EQ(m_dialogs->Shown, QStringList{u"42"_s});
    EXPECT_TRUE(m_dialogs->Errors.isEmpty()) << m_dialogs->Errors.join(u'|').toStdString();
    EXPECT_EQ(window().CurrentLayout(), u"Default"_s);

    ClickGutter(unit, 2);
    m_dialogs->Shown.clear();
    Press(QKeyCombination(Qt::Key_F9));
    ASSERT_TRUE(WaitUntilStopped());
    EXPECT_EQ(m_dialogs->Shown, (QStringList{u"42"_s, u"9"_s}));

    const QString written = unit.Code().Text();
    Press(QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_S));
    ASSERT_TRUE(window().OpenProject(m_temp.filePath(u"vb/Calc.xml"_s)));
    ASSERT_EQ(window().Project()->DocumentCount(), 2);
    EXPECT_EQ(window().Project()->LanguageName(), u"NativeVb"_s);
    ASSERT_TRUE(window().Project()->Documents(1)->Open(true));
    EXPECT_EQ(current().Code().Text(), written);
    EXPECT_EQ(current().Language().SchemeName, u"VBScript"_s);
}

// The save questions: Cancel keeps everything, No on a never-saved unit drops it.
TEST_F(StudioWindowTest, SaveQuestionsDecideWhatIsKept)
{
    Open();
    Type(current(), u"begin\nend;\n"_s);
    m_dialogs->SaveAnswer = StudioDialogs::Answer::Cancel;
    window().actNewProj->trigger();
    ASSERT_FALSE(m_dialogs->Asked.isEmpty());
    EXPECT_EQ(m_dialogs->Asked.last(), u"Save 'Project1.xml'?"_s);
    EXPECT_EQ(window().EditorCount(), 1) << "Cancel keeps the project and its editor";
    EXPECT_EQ(current().Code().Text(), u"begin\nend;\n"_s);

    window().actAddUnit->trigger();
    ASSERT_EQ(window().Project()->DocumentCount(), 2);
    m_dialogs->SaveAnswer = StudioDialogs::Answer::No;
    window().actClose->trigger();
    EXPECT_EQ(window().Project()->DocumentCount(), 1) << "a never-saved unit answered No leaves the project";
    EXPECT_EQ(window().EditorCount(), 1);
}

// Pressing New Project during a break asks to end the run; Yes ends it, then acts.
TEST_F(StudioWindowTest, ActionsDuringARunEndItFirst)
{
    Open();
    current().Code().SetText(u"var a;\nbegin\na := 1;\na := 2;\nend;\n"_s);
    ClickGutter(current(), 2);
    bool asked = false;
    AtBreaks({[&] {
        window().actNewProj->trigger();
        asked = m_dialogs->Asked.contains(u"Debug session in progress. Terminate?"_s);
    }});
    m_dialogs->SaveAnswer = StudioDialogs::Answer::No;
    Press(QKeyCombination(Qt::Key_F9));
    ASSERT_TRUE(WaitUntilStopped());
    EXPECT_TRUE(asked);
    // The deferred New Project ran after the run: a fresh project with one empty unit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().EditorCount() == 1 && current().Code().Text().isEmpty(); }, 20000));
    EXPECT_TRUE(window().Project()->IsNew());
    EXPECT_EQ(window().CurrentLayout(), u"Default"_s);
}

// Layouts: a typed name is saved as a user layout; a user layout wins over the factory one.
TEST_F(StudioWindowTest, UserLayoutsAreSavedAndWin)
{
    Open();
    m_dialogs->InputAnswer = u"/somewhere/else/Mine.layout"_s;
    window().actSaveLayout->trigger();
    EXPECT_TRUE(QFileInfo::exists(m_temp.filePath(u"user-layouts/Mine.xml"_s)));
    EXPECT_EQ(window().CurrentLayout(), u"Mine"_s);
    EXPECT_GE(window().LayoutCombo->findText(u"Mine"_s), 0);
    EXPECT_EQ(window().LayoutCombo->currentText(), u"Mine"_s);

    // A "Debug" of the user's with the project manager hidden replaces the factory one.
    TQZVDockPanel* project = window().Panel(u"ProjectManagerPanel"_s);
    ASSERT_TRUE(project);
    ASSERT_TRUE(project->PanelVisible());
    window().DockManager().ClosePanel(project);
    ASSERT_TRUE(window().SaveLayout(u"Debug"_s));
    window().DockManager().ShowPanel(project);
    ASSERT_TRUE(window().LoadLayout(u"Default"_s));
    EXPECT_TRUE(project->PanelVisible());
    ASSERT_TRUE(window().LoadLayout(u"Debug"_s));
    EXPECT_FALSE(project->PanelVisible()) << "the user's Debug layout was read";
    // Editors stay in the documents' area whatever a layout says.
    ASSERT_TRUE(current().DockPanel());
    EXPECT_TRUE(current().DockPanel()->PanelVisible());
}

// Without layout files the built-in arrangement shows every panel, and a run keeps it.
TEST_F(StudioWindowTest, NoLayoutFilesKeepsTheBuiltInArrangement)
{
    StudioPaths bare = paths();
    bare.FactoryLayoutsDir.clear();
    Open(bare);
    for (const QString& name : {u"ProjectManagerPanel"_s, u"MessagesPanel"_s, u"StackPanel"_s, u"LocalsPanel"_s}) {
        const TQZVDockPanel* panel = window().Panel(name);
        ASSERT_TRUE(panel) << name.toStdString();
        EXPECT_TRUE(panel->PanelVisible()) << name.toStdString();
    }
    current().Code().SetText(u"begin\nend;\n"_s);
    Press(QKeyCombination(Qt::Key_F9));
    ASSERT_TRUE(WaitUntilStopped());
    EXPECT_TRUE(window().Panel(u"StackPanel"_s)->PanelVisible());
    EXPECT_EQ(window().LayoutCombo->count(), 0);
}

// Pictures of the window in both looks, written beside the test for a person to look at.
TEST_F(StudioWindowTest, Pictures)
{
    Open();
    Type(current(), u"{ The studio's first unit. }\nvar total, i;\n\nprocedure Add(n);\nbegin\n"
                    u"total := total + n * 2;\nend;\n\nbegin\ntotal := 0;\nfor i := 1 to 5 do Add(i);\n"
                    u"ShowMessage(total);\nend;\n"_s);
    ClickGutter(current(), 5);
    for (const bool dark : {false, true}) {
        applyStudioStyle(QString::fromUtf16(dark ? kSapphireKamriDark : kSapphireKamri));
        const QImage picture = window().GrabWhenIdle().toImage();
        ASSERT_FALSE(picture.isNull());
        EXPECT_GE(picture.width(), 900);
        // The look reached the window: its background follows the palette's lightness.
        const QColor background = picture.pixelColor(picture.width() - 3, picture.height() / 2);
        EXPECT_EQ(background.lightness() < 128, dark);
        picture.save(QStringLiteral(QZV_PICTURE_DIR) + (dark ? u"/studio-dark.png"_s : u"/studio-light.png"_s));
    }
    applyStudioStyle(QString::fromUtf16(kSapphireKamri));
}
