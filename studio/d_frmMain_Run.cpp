// The main window's runs: F9, the debugger's breaks with their nested loop, stepping and
// Program Reset, and the debugger views.
#include "d_frmMain.h"

#include "QZVStdDialogs.h"
#include "QZVStdRun.h"
#include "d_frmEditor.h"

#include <editor/QZVSedDocument.h>
#include <ide/QZVIdeProjMgr.h>
#include <ide/QZVIdeProjNodes.h>
#include <scripting/QZVSctScripter.h>
#include <scripting/QZVSctScripterDebug.h>

#include <QAction>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace qzv {

bool TfrmMain::InBreak() const
{
    return FRunner && FDebugger->BreakKind() != TQZVBreakKind::bkNone;
}

std::unique_ptr<IProjectRun> TfrmMain::CreateRun()
{
    RunUnitSource source;
    source.Text = [this](TQZVScriptUnit& AUnit) -> QString {
        // An open editor holds the newest text; the project was saved just before the run, so
        // the file of any other unit is current.
        if (TfrmEditor* editor = EditorOf(&AUnit))
            return editor->Code().Text();
        QFile file(AUnit.FilePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return DecodeUnicodeText(file.readAll()).Text;
    };
    source.DebugModule = [this](TQZVScriptUnit& AUnit) { return DebugModuleOf(&AUnit); };
    return std::make_unique<UnitScriptsRun>(*Project(), *FDebugger, std::move(source));
}

void TfrmMain::Run()
{
    if (InBreak()) {
        Resume(int(TQZVBreakResumeKind::rkContinue));
        return;
    }
    if (IsRunning() || !Project())
        return;
    if (!FProjMgr->Save(false))
        return;
    FBeforeRunLayout = FLayout;
    // Without a "Debug" layout the arrangement stays as it is.
    LoadLayout(u"Debug"_s);
    Messages->clear();
    FTerminating = false;
    FRunner = CreateRun();
    FRunner->OnError = [this](const qzv::RunError& AError) { RunError(AError); };
    UpdateEditorViews();
    UpdateActions();
    emit RunStateChanged();
    ++FRunDepth;
    FRunner->Start();
    --FRunDepth;
    // Code units have no forms to keep the run alive: once their main code is done, so is the run.
    if (FRunner && FRunner->Finished() && !FTerminating) {
        FTerminating = true;
        QTimer::singleShot(0, this, [this] { TerminateRun(nullptr); });
    }
    UpdateActions();
}

void TfrmMain::Resume(int AKind)
{
    if (InBreak())
        FDebugger->ResumeFromBreak(TQZVBreakResumeKind(AKind));
}

void TfrmMain::Terminate()
{
    if (!IsRunning())
        return;
    if (InBreak())
        FDebugger->ResumeFromBreak(TQZVBreakResumeKind::rkAbort);
    FTerminating = true;
    QTimer::singleShot(0, this, [this] { TerminateRun(nullptr); });
}

bool TfrmMain::DeferWhileRunning(QAction* AAction)
{
    if (!IsRunning())
        return false;
    if (!FDialogs->confirm(this, windowTitle(), tr("Debug session in progress. Terminate?")))
        return true;
    if (InBreak())
        FDebugger->ResumeFromBreak(TQZVBreakResumeKind::rkAbort);
    FTerminating = true;
    QPointer<QAction> action = AAction;
    QTimer::singleShot(0, this, [this, action] { TerminateRun(action); });
    return true;
}

void TfrmMain::TerminateRun(QAction* AThen)
{
    // Never from inside the script: wait until the break and the run's start have unwound.
    if (FRunDepth > 0 || InBreak()) {
        QPointer<QAction> then = AThen;
        QTimer::singleShot(0, this, [this, then] { TerminateRun(then); });
        return;
    }
    if (FRunner) {
        FRunner->Stop();
        FRunner.reset();
        LoadLayout(FBeforeRunLayout);
    }
    FTerminating = false;
    ClearDebugViews();
    UpdateEditorViews();
    UpdateActions();
    emit RunStateChanged();
    if (AThen)
        AThen->trigger();
}

void TfrmMain::RunError(const qzv::RunError& AError)
{
    // An abort is how Program Reset ends a script: no error for the user.
    if (FTerminating)
        return;
    QString where;
    if (AError.Unit)
        where = AError.Line >= 0 ? u"%1(%2): "_s.arg(AError.Unit->DisplayName()).arg(AError.Line + 1)
                                 : AError.Unit->DisplayName() + u": "_s;
    ShowMessage(where + AError.Message, AError.Unit, AError.Line);
    Guarded([&] {
        if (AError.Unit && AError.Unit->Open(true))
            if (TfrmEditor* editor = EditorOf(AError.Unit))
                editor->EnsureLineVisible(AError.Line);
    });
    FDialogs->showError(this, tr("Run"), where + AError.Message);
}

TQZVScriptUnit* TfrmMain::FindUnitNode(const TQZVDebugModule* AModule) const
{
    if (!AModule)
        return nullptr;
    for (const auto& [node, data] : FNodeData)
        if (data->DebugModule == AModule)
            return dynamic_cast<TQZVScriptUnit*>(const_cast<TQZVProjNode*>(node));
    return nullptr;
}

void TfrmMain::DebuggerBreak(TQZVScriptControl& AControl, int ALine)
{
    // Runs inside the script (synchronous breaks): nothing may escape into it but the resume.
    Guarded([&] {
        const TQZVStackFrame* top = FDebugger->StackFrameCount() > 0 ? FDebugger->StackFrames(0) : nullptr;
        FBreakLine = top ? top->Line() : ALine;
        TQZVScriptUnit* unit = FindUnitNode(top ? top->Module() : AControl.DebugModule());
        if (isMinimized())
            showNormal();
        raise();
        activateWindow();
        if (unit && unit->Open(true))
            if (TfrmEditor* editor = EditorOf(unit))
                editor->EnsureLineVisible(FBreakLine);
        UpdateEditorViews();
        FillDebugViews();
    });
    UpdateActions();
    emit RunStateChanged();
    // The break lasts until the user resumes; the debugger's resume notice quits this loop.
    QEventLoop loop;
    QEventLoop* outer = FBreakLoop;
    FBreakLoop = &loop;
    // Quit only takes effect once the resuming action has returned to the loop, by which time
    // the debugger has left the break.
    while (FDebugger->BreakKind() != TQZVBreakKind::bkNone)
        loop.exec();
    FBreakLoop = outer;
    FBreakLine = -1;
    ClearDebugViews();
    UpdateEditorViews();
    UpdateActions();
    emit RunStateChanged();
}

void TfrmMain::FillDebugViews()
{
    StackView->clear();
    LocalsView->clear();
    const int count = FDebugger->StackFrameCount();
    for (int i = 0; i < count; ++i) {
        const TQZVStackFrame* frame = FDebugger->StackFrames(i);
        StackView->addItem(tr("%1, line %2").arg(frame->ShortDescription()).arg(frame->Line() + 1));
    }
    if (count == 0)
        return;
    TQZVVariables variables;
    FDebugger->StackFrames(0)->GetVariables(variables);
    TQZVVariable& root = *variables.Root();
    for (int i = 0; i < root.Count(); ++i) {
        const TQZVVariable& item = *root.Items(i);
        LocalsView->addTopLevelItem(new QTreeWidgetItem({item.Name(), item.Type_(), item.Value()}));
    }
    LocalsView->resizeColumnToContents(0);
}

void TfrmMain::ClearDebugViews()
{
    StackView->clear();
    LocalsView->clear();
}

void TfrmMain::RefreshBreakpointsView()
{
    if (!BreakpointsView)
        return;
    BreakpointsView->clear();
    for (int i = 0; i < FDebugger->BreakpointCount(); ++i) {
        TQZVBreakpoint* breakpoint = FDebugger->Breakpoints(i);
        const QString module = breakpoint->Module() ? breakpoint->Module()->Name() : QString();
        auto* item = new QListWidgetItem(
            tr("%1, line %2%3")
                .arg(module)
                .arg(breakpoint->Line() + 1)
                .arg(breakpoint->Enabled() ? QString() : tr(" (disabled)")),
            BreakpointsView);
        item->setData(Qt::UserRole, QVariant::fromValue<void*>(breakpoint));
    }
}

} // namespace qzv
