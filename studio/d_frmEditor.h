// The editor frame: one per opened unit, inside a document dock panel of the main window. It
// holds the unit's code (an edit document shown in an edit view), answers the project manager's
// save questions with that text, and keeps the editor's breakpoint and stack-frame marks in step
// with the script debugger.
//
// Lines passed between the editor and the debugger are physical document lines counted from 0,
// which is also how the machine reports break lines, so they pass through unchanged.
#pragma once

#include "Fwd.h"
#include "QZVStdLanguage.h"

#include <ide/Fwd.h>
#include <platform/rtl/Fwd.h>

#include <QWidget>

#include <memory>
#include <vector>

class QTabBar;
class QStackedWidget;

namespace qzv {

class TQZVEditDocument;
class TQZVEditParser;
class TQZVEditView;
class TQZVMark;
class TQZVBreakpoint;
class TQZVDebugModule;
class TQZVDockPanel;
class TQZVOpenedDocument;

class TfrmEditor : public QWidget {
    Q_OBJECT
public:
    explicit TfrmEditor(TfrmMain& AMain, QWidget* AParent = nullptr);
    ~TfrmEditor() override;

    TQZVOpenedDocument& OpenedDoc() const { return *FOpenedDoc; }
    // The bound document, or null before opening and after closing.
    TQZVScriptUnit* Unit() const { return FUnit; }
    // The document panel that hosts the frame (set once, right after the panel is made).
    TQZVDockPanel* DockPanel() const { return FPanel; }
    void SetDockPanel(TQZVDockPanel* APanel) { FPanel = APanel; }
    // Forgets the unit: the frame was released and waits for deletion with its panel.
    void Detach() { FUnit = nullptr; }
    TQZVEditDocument& Code() const { return *FCode; }
    TQZVEditView& CodeView() const { return *FCodeView; }
    // The syntax scheme and script language taken from the project's language.
    const StudioLanguage& Language() const { return FLanguage; }

    void MarkModified();
    void UpdateCaption();
    // Breakpoint and stack-frame marks from the debugger.
    void UpdateView();
    // Shows the code with the cursor at the start of ALine (0-based) and focuses it.
    void EnsureLineVisible(int ALine);
    // The breakpoint at ALine of this unit's module goes, or one is made there.
    void ToggleBreakpoint(int ALine);

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    // Opened-document events (the project manager calls them).
    void DocOpening(TObject* Sender, TQZVProjDocument* ADocument);
    void DocSaveFile(TObject* Sender, const QString& AFileIdent, TStream* AFileStream, bool& AHandled);
    void DocAfterSave(TObject* Sender, const QString& AFilePath);
    void DocClose(TObject* Sender);
    void DocShow(TObject* Sender);

    void CodeChanged();
    void CodeMarkDeleting(TQZVMark* AMark);
    TQZVDebugModule* Module() const;
    // A breakpoint pointer from a mark, if the debugger still has it.
    TQZVBreakpoint* LiveBreakpoint(void* AData) const;

    TfrmMain& FMain;
    TQZVDockPanel* FPanel = nullptr;
    std::unique_ptr<TQZVOpenedDocument> FOpenedDoc;
    std::unique_ptr<TQZVEditParser> FParser;
    std::unique_ptr<TQZVEditDocument> FCode;
    TQZVEditView* FCodeView = nullptr;
    QTabBar* FTabs = nullptr;
    TQZVScriptUnit* FUnit = nullptr;
    StudioLanguage FLanguage;
    // Set while the frame rebuilds its own marks: mark deletions and changes are its own then.
    bool FUpdatingView = false;
    // Breakpoints whose marks died with their lines during the current edit; deleted once the
    // edit is complete (deleting them inside the document's notification would rebuild marks
    // while the document is still changing them).
    std::vector<void*> FDyingBreakpoints;
};

} // namespace qzv
