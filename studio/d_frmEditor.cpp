// The editor frame of one unit: code, save answers, breakpoint and stack-frame marks.
#include "d_frmEditor.h"

#include "QZVStdDialogs.h"
#include "d_frmMain.h"

#include <docking/QZVDckSite.h>
#include <docking/view/QZVDckViewManager.h>
#include <editor/QZVSedDocument.h>
#include <editor/QZVSedParser.h>
#include <editor/view/QZVSedView.h>
#include <ide/QZVIdeProjMgr.h>
#include <ide/QZVIdeProjNodes.h>
#include <platform/rtl/Stream.h>
#include <scripting/QZVSctScripterDebug.h>

#include <QEvent>
#include <QKeyEvent>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qzv {

// Holds one unit's code and carries changes between the edit document, the project manager and the
// script debugger. DocOpening binds the unit, loads its text and only then gives the document to
// the view; DocClose settles unsaved work before the main window releases the frame. Text edits
// arrive in CodeChanged, which sends shifted breakpoint lines to the debugger, while UpdateView
// goes the other way and rebuilds the marks from the debugger's lists. FUpdatingView tells the two
// directions apart. FUnit is null before opening and after closing, so the methods test it before
// they work.
TfrmEditor::TfrmEditor(TfrmMain& AMain, QWidget* AParent)
    : QWidget(AParent),
      FMain(AMain),
      FOpenedDoc(std::make_unique<TQZVOpenedDocument>(nullptr)),
      FParser(std::make_unique<TQZVEditParser>()),
      FCode(std::make_unique<TQZVEditDocument>())
{
    FOpenedDoc->SetOnOpening(TQZVOpeningEvent::Bind<&TfrmEditor::DocOpening>(this));
    FOpenedDoc->SetOnSaveFile(TQZVSaveFileEvent::Bind<&TfrmEditor::DocSaveFile>(this));
    FOpenedDoc->SetOnAfterSave(TQZVAfterSaveEvent::Bind<&TfrmEditor::DocAfterSave>(this));
    FOpenedDoc->SetOnClose(TNotifyEvent::Bind<&TfrmEditor::DocClose>(this));
    FOpenedDoc->SetOnShow(TNotifyEvent::Bind<&TfrmEditor::DocShow>(this));

    FParser->SetSchemesDir(FMain.Paths().SchemesDir);
    FCodeView = new TQZVEditView(this);
    // The flag is added to the settings the view already has, so its defaults stay on.
    FCodeView->SetSettings(FCodeView->Settings() | TQZVViewSetting::vsAutoIndent);
    FCodeView->SetTabSize(4);
    // The filter sees focus changes and F5 before the view handles them; see eventFilter.
    FCodeView->installEventFilter(this);
    // Whoever focuses the frame (the dock panel activating its client) focuses the code.
    setFocusProxy(FCodeView);
    // TODO(#26): form units get a "Design" tab with the form designer.
    FTabs = new QTabBar(this);
    FTabs->setShape(QTabBar::RoundedSouth);
    FTabs->setDrawBase(false);
    FTabs->addTab(tr("Code"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FCodeView, 1);
    layout->addWidget(FTabs, 0, Qt::AlignLeft);

    connect(FCodeView, &TQZVEditView::BreakpointClicked, this, [this](int ALine) {
        ToggleBreakpoint(ALine);
    });
    connect(FCodeView, &TQZVEditView::CaretMoved, this, [this] { FMain.EditorChanged(*this); });
    connect(FCode.get(), &TQZVEditDocument::DocChanged, this, [this](TQZVDocStatusChanges AChanges) {
        // Only text changes count: marks and the modified flag change without the text.
        if (AChanges & (TQZVDocStatusChange::dcInsert | TQZVDocStatusChange::dcDelete))
            CodeChanged();
    });
    connect(FCode.get(), &TQZVEditDocument::MarkDeleting, this,
            [this](TQZVMark* AMark) { CodeMarkDeleting(AMark); });
}

// The view is a child widget, so the QWidget destructor would delete it only after the members,
// FCode among them, are gone. Deleting it here keeps the document alive for as long as the view
// needs it.
TfrmEditor::~TfrmEditor()
{
    // The view goes before the document it shows.
    delete FCodeView;
    FCodeView = nullptr;
    FCode->SetParser(nullptr);
}

TQZVDebugModule* TfrmEditor::Module() const
{
    // A frame without a unit has no module, which turns UpdateView and ToggleBreakpoint into
    // no-ops.
    return FUnit ? FMain.DebugModuleOf(FUnit) : nullptr;
}

TQZVBreakpoint* TfrmEditor::LiveBreakpoint(void* AData) const
{
    if (!AData)
        return nullptr;
    // AData may point to a breakpoint that is already deleted, so it is only compared by address
    // and never dereferenced. The pointer returned comes from the debugger's own list.
    TQZVScriptDebugger& debugger = FMain.Debugger();
    for (int i = 0; i < debugger.BreakpointCount(); ++i)
        if (debugger.Breakpoints(i) == AData)
            return debugger.Breakpoints(i);
    return nullptr;
}

// ---- opened-document events -----------------------------------------------------------------------

void TfrmEditor::DocOpening(TObject*, TQZVProjDocument* ADocument)
{
    auto* unit = dynamic_cast<TQZVScriptUnit*>(ADocument);
    Q_ASSERT(unit);
    // Set before the rest, because UpdateView and UpdateCaption at the end do nothing without a
    // unit.
    FUnit = unit;
    // The project's language decides the highlighting (and later the handler source).
    if (TQZVScriptProject* project = FMain.Project())
        FLanguage = studioLanguageOf(project->LanguageName());
    else
        FLanguage = studioLanguageOf({});
    FParser->LoadSchemeDoc(FLanguage.SchemeName, u"Default"_s);
    if (!unit->IsNew())
        FCode->LoadFromFileDetect(unit->FilePath());
    // New lines follow the file's own line ends; a new file gets the platform's.
    const bool crlf = FCode->GetLinesCount() > 1 && FCode->GetLineEndKind(0) == TQZVLineEndKind::leCRLF;
    FCode->SetLineSeparator(crlf ? TQZVLineSeparator::lsCRLF : TQZVLineSeparator::lsLF);
    // Undo history and modified flag are reset after loading, so that filling the document does
    // not count as an edit by the user.
    FCode->ClearUndo();
    FCode->SetModified(false);
    FCode->SetParser(FParser.get());
    FCodeView->SetDocument(FCode.get());
    UpdateView();
    UpdateCaption();
}

void TfrmEditor::DocSaveFile(TObject*, const QString& AFileIdent, TStream* AFileStream, bool& AHandled)
{
    // Other identifiers leave AHandled as the caller set it.
    if (AFileIdent.compare(u"code"_s, Qt::CaseInsensitive) != 0 || !AFileStream)
        return;
    // The text is written in the code page and with the preamble setting the document itself
    // holds, so both carry over into the saved file.
    AFileStream->WriteBuffer(FCode->Encode(FCode->CodePage(), FCode->CodePageUsePreamble()));
    AHandled = true;
}

void TfrmEditor::DocAfterSave(TObject*, const QString&)
{
    FCode->SetModified(false);
    UpdateCaption();
}

void TfrmEditor::DocClose(TObject*)
{
    // There are two ways out: a plain return leaves the editor open (Cancel, or a save that did
    // not succeed), and ReleaseEditor lets it go. Answering No for a unit that has a file drops
    // the edits but keeps the unit in the project.
    TQZVScriptUnit* unit = FUnit;
    if (!unit)
        return;
    if (unit->NeedSave()) {
        switch (FMain.ProjMgr().SaveQuery(*unit)) {
        case sqrYes:
            if (!FMain.ProjMgr().Save(*unit, false))
                return;
            break;
        case sqrNo:
            if (unit->IsNew()) {
                // A unit never saved and not wanted leaves the project with its editor.
                FOpenedDoc->MarkClosed();
                // Cleared before Delete, so that EditorOf no longer finds this frame for a unit
                // that is going away.
                FUnit = nullptr;
                unit->Delete();
                FMain.ReleaseEditor(*this);
                return;
            }
            break;
        case sqrCancel:
            return;
        }
    }
    FOpenedDoc->MarkClosed();
    FUnit = nullptr;
    FMain.ReleaseEditor(*this);
}

void TfrmEditor::DocShow(TObject*)
{
    // A shown document is the selected tab of the documents' area, not just a visible panel.
    FMain.ShowEditor(*this);
}

// ---- state ------------------------------------------------------------------------------------------

void TfrmEditor::UpdateCaption()
{
    // The panel is set after construction and the unit leaves before the frame does, so either can
    // be missing here.
    if (!FUnit || !FPanel)
        return;
    const QString caption = FUnit->DisplayName() + (FUnit->IsModified(true) ? u"*"_s : QString());
    // This runs on each edit, so the site is laid out again only when the text differs, as when
    // "Unit1" becomes "Unit1*".
    if (caption != FPanel->Caption()) {
        FPanel->SetCaption(caption);
        if (TQZVDockSite* site = FPanel->Site())
            site->UpdateLayout();
    }
}

void TfrmEditor::MarkModified()
{
    if (!FUnit)
        return;
    FUnit->MarkModified();
    UpdateCaption();
    FMain.EditorChanged(*this);
}

void TfrmEditor::CodeChanged()
{
    if (FUpdatingView || !FUnit)
        return;
    // Breakpoints follow their lines: the marks moved with the text, the debugger learns the new
    // lines here, once per edit.
    TQZVScriptDebugger& debugger = FMain.Debugger();
    std::vector<TQZVBreakpoint*> moved;
    std::vector<int> lines;
    TQZVMarkCollection& marks = FCode->Breakpoints();
    for (int i = 0; i < marks.Count(); ++i) {
        const TQZVMark& mark = *marks.At(i);
        TQZVBreakpoint* breakpoint = LiveBreakpoint(mark.FData);
        if (breakpoint && mark.Valid() && mark.Line() != breakpoint->Line()) {
            moved.push_back(breakpoint);
            lines.push_back(mark.Line());
        }
    }
    std::vector<void*> dying;
    // Swapping empties the member first, so the deletions below work on a list that nothing else
    // appends to.
    dying.swap(FDyingBreakpoints);
    {
        // The debugger's change notices rebuild the marks; that rebuild is ours.
        const bool updating = FUpdatingView;
        FUpdatingView = true;
        try {
            if (!moved.empty())
                debugger.MoveBreakpoints(moved, lines);
        } catch (const Exception& error) {
            FUpdatingView = updating;
            FMain.Dialogs().showError(this, tr("Breakpoints"), error.Message());
        }
        // Each pointer is looked up again just before use, since an earlier deletion or a repeated
        // entry may have made it stale.
        for (void* data : dying)
            if (TQZVBreakpoint* breakpoint = LiveBreakpoint(data))
                breakpoint->Delete();
        FUpdatingView = updating;
    }
    if (!moved.empty() || !dying.empty())
        FMain.UpdateEditorViews();
    MarkModified();
}

void TfrmEditor::CodeMarkDeleting(TQZVMark* AMark)
{
    // Stack-frame marks sit in another collection and are made without data, so only breakpoint
    // marks removed by an edit get past this test.
    if (FUpdatingView || !AMark || AMark->Collection() != &FCode->Breakpoints() || !AMark->FData)
        return;
    FDyingBreakpoints.push_back(AMark->FData);
}

void TfrmEditor::UpdateView()
{
    TQZVDebugModule* module = Module();
    if (!module)
        return;
    TQZVScriptDebugger& debugger = FMain.Debugger();
    // The old value is restored at the end instead of false, because CodeChanged may have set the
    // flag already when this rebuild is reached.
    const bool updating = FUpdatingView;
    FUpdatingView = true;
    FCode->BeginUpdate();
    const int lineCount = FCode->GetLinesCount();
    TQZVMarkCollection& breakpoints = FCode->Breakpoints();
    breakpoints.Clear();
    for (int i = 0; i < debugger.BreakpointCount(); ++i) {
        TQZVBreakpoint* breakpoint = debugger.Breakpoints(i);
        if (breakpoint->Module() != module || breakpoint->Line() < 0 || breakpoint->Line() >= lineCount)
            continue;
        // The breakpoint is handed to its mark, which is how CodeChanged later gets from a moved
        // mark back to it through FData.
        TQZVMarkPtr mark = breakpoints.CreateMarkAt(breakpoint->Line(), 0, {}, breakpoint);
        if (!breakpoint->Enabled())
            FCode->SetBreakpointKind(*mark, mkBreakDisabled);
    }
    TQZVMarkCollection& frames = FCode->DebugFrameLines();
    // Cleared outside a break too, so the marks of the last pause vanish once the script goes on.
    frames.Clear();
    if (debugger.BreakKind() != TQZVBreakKind::bkNone) {
        for (int i = 0; i < debugger.StackFrameCount(); ++i) {
            const TQZVStackFrame* frame = debugger.StackFrames(i);
            if (frame->Module() != module || frame->Line() < 0 || frame->Line() >= lineCount)
                continue;
            TQZVMarkPtr mark = frames.CreateMarkAt(frame->Line(), 0);
            // Index 0 is the innermost frame, where the script stands; the others are its callers.
            FCode->SetDebugFrameKind(*mark, i == 0 ? fkFrameTop : fkFrame);
        }
    }
    FCode->EndUpdate();
    FUpdatingView = updating;
    FCodeView->viewport()->update();
}

void TfrmEditor::EnsureLineVisible(int ALine)
{
    if (ALine < 0)
        return;
    // A line past the end lands on the last one: 50 in a document of 20 lines becomes 19.
    ALine = std::min(ALine, FCode->GetLinesCount() - 1);
    FCodeView->SelectNone();
    FCodeView->GoToLine(ALine);
    FCodeView->SetCaret({ALine, 0});
    FCodeView->setFocus();
}

void TfrmEditor::ToggleBreakpoint(int ALine)
{
    TQZVDebugModule* module = Module();
    if (!module || ALine < 0 || ALine >= FCode->GetLinesCount())
        return;
    TQZVScriptDebugger& debugger = FMain.Debugger();
    if (TQZVBreakpoint* existing = debugger.FindBreakpoint(module, ALine))
        existing->Delete();
    else
        (void)debugger.SetBreakpoint(module, ALine);
    // Done for all editors, including this one, whose own mark is drawn by that call.
    FMain.UpdateEditorViews();
}

bool TfrmEditor::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == FCodeView) {
        if (AEvent->type() == QEvent::FocusIn)
            FMain.SetCurrentEditor(this);
        if (AEvent->type() == QEvent::KeyPress
            && static_cast<QKeyEvent*>(AEvent)->key() == Qt::Key_F5
            && static_cast<QKeyEvent*>(AEvent)->modifiers() == Qt::NoModifier) {
            // Plain F5 is consumed here; with a modifier it goes on to the view, as focus events
            // do.
            ToggleBreakpoint(FCodeView->Caret().Line);
            return true;
        }
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

} // namespace qzv

#include "moc_d_frmEditor.cpp"
