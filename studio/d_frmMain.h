// The studio's main window: the dock site with the tool panels and the documents' space, the
// project manager, the script debugger, one editor frame per opened unit, the actions with their
// menus and tool bar, the dock layouts and the runs of the project.
//
// Sources: d_frmMain.cpp (panels, actions, project), d_frmMain_Run.cpp (run and debugger
// breaks), d_frmMain_Layout.cpp (layouts and looks).
//
// Run states, all on the user-interface thread:
//
//   not running --F9--> running --break--> in break (nested event loop inside the script)
//        ^                 |   <--F9/F7/F8--    |
//        +--- TerminateRun <--- Ctrl+F2 / end --+
//
// A run ends only through TerminateRun, a queued call that waits until no script is on the stack,
// so the run's objects are never freed from inside a script call or a break.
#pragma once

#include "Fwd.h"
#include "QZVStdDialogs.h"
#include "QZVStdLayouts.h"

#include <ide/QZVIdeProjMgr.h>
#include <platform/rtl/Fwd.h>

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QAction;
class QComboBox;
class QEventLoop;
class QLabel;
class QListWidget;
class QMenu;
class QTreeWidget;

namespace qzv {

class TQZVDockViewManager;
class TQZVDockSiteView;
class TQZVDockPanel;
class TQZVDockZone;
class TQZVScriptDebugger;
class TQZVDebugModule;
class TQZVProjTreeView;
class TQZVScriptControl;

// What the main window keeps per unit node (the node's Data): the unit's debug module, which
// holds its breakpoints for the studio's whole session.
struct TNodeData {
    TQZVDebugModule* DebugModule = nullptr;
};

// Where the main window finds its data and keeps the user's files.
struct StudioPaths {
    QString SchemesDir;        // syntax and colour schemes
    QString FactoryLayoutsDir; // "Default", "Debug" as shipped
    QString UserLayoutsDir;    // the user's layouts (written here)
};

// The data folders found from the program's folder (build tree or install prefix), with
// ASourceDataDir (the source tree's data) as the last resort, and the user's layouts folder.
StudioPaths findStudioPaths(const QString& AApplicationDir, const QString& ASourceDataDir);

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // ADialogs answers the window's questions (null: Qt's standard dialogs).
    explicit TfrmMain(StudioPaths APaths, std::unique_ptr<StudioDialogs> ADialogs = nullptr,
                      QWidget* AParent = nullptr);
    ~TfrmMain() override;

    TQZVProjectManager& ProjMgr() const { return *FProjMgr; }
    TQZVScriptProject* Project() const;
    TQZVScriptDebugger& Debugger() const { return *FDebugger; }
    StudioDialogs& Dialogs() const { return *FDialogs; }
    const StudioPaths& Paths() const { return FPaths; }
    TQZVDockViewManager& DockManager() const { return *FDockManager; }
    TQZVProjTreeView& ProjectTree() const { return *FProjectTree; }
    TQZVDebugModule* DebugModuleOf(const TQZVProjNode* ANode) const;

    // ---- editors
    int EditorCount() const { return int(FEditors.size()); }
    TfrmEditor* Editor(int AIndex) const { return FEditors.at(size_t(AIndex)); }
    TfrmEditor* CurrentEditor() const { return FCurrentEditor; }
    void SetCurrentEditor(TfrmEditor* AEditor);
    // Brings the editor's tab to the front of the documents' area and makes it current.
    void ShowEditor(TfrmEditor& AEditor);
    TfrmEditor* EditorOf(const TQZVProjDocument* ADocument) const;
    // The frame goes with its dock panel, later (it may be on the stack now).
    void ReleaseEditor(TfrmEditor& AEditor);
    void ReleaseAllEditors();
    void UpdateEditorViews();
    void EditorChanged(TfrmEditor& AEditor);

    // ---- project (the actions' work, callable from code)
    void NewProject();
    // False when the user kept the old project or the file could not be read (reported).
    bool OpenProject(const QString& AFileName);
    // Asks about unsaved changes; false when the user cancelled.
    bool QueryCloseProject();

    // ---- layouts (d_frmMain_Layout.cpp)
    const LayoutStore& Layouts() const { return FLayouts; }
    const QString& CurrentLayout() const { return FLayout; }
    // False when no file of that name exists or it cannot be read (then reported).
    bool LoadLayout(const QString& AName);
    bool SaveLayout(const QString& AName);
    // The arrangement built into the program, for a start without layout files.
    void ApplyDesignLayout();
    TQZVDockPanel* Panel(const QString& AName) const;

    // ---- running (d_frmMain_Run.cpp)
    bool IsRunning() const { return FRunner != nullptr; }
    bool InBreak() const;
    // Line (0-based) and module of the top stack frame at the last break; -1 outside a break.
    int BreakLine() const { return FBreakLine; }

    // ---- actions (public for tests and the picture mode)
    QAction* actNewProj = nullptr;
    QAction* actAddUnit = nullptr;
    QAction* actOpen = nullptr;
    QAction* actSave = nullptr;
    QAction* actSaveAs = nullptr;
    QAction* actSaveProjectAs = nullptr;
    QAction* actSaveAll = nullptr;
    QAction* actClose = nullptr;
    QAction* actCloseAll = nullptr;
    QAction* actRun = nullptr;
    QAction* actTerminate = nullptr;
    QAction* actStepOver = nullptr;
    QAction* actTraceInto = nullptr;
    QAction* actSaveLayout = nullptr;
    QAction* actCloseIDE = nullptr;
    QComboBox* LayoutCombo = nullptr;
    QComboBox* StylesCombo = nullptr;
    QListWidget* Messages = nullptr;
    QListWidget* StackView = nullptr;
    QTreeWidget* LocalsView = nullptr;
    QListWidget* BreakpointsView = nullptr;

    void UpdateActions();
    // A picture of the whole window once pending work (layout, painting, highlighting) is done.
    QPixmap GrabWhenIdle();

signals:
    // A run started or ended, a break began or ended.
    void RunStateChanged();

protected:
    void closeEvent(QCloseEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;
    // A look applied from anywhere shows in the styles box.
    void changeEvent(QEvent* AEvent) override;

private:
    // construction (d_frmMain.cpp)
    void CreatePanels();
    void CreateActions();
    void CreateMenusAndToolBar();

    // project manager events
    void ProjMgrOpen(TObject* Sender, bool AShowEditor, TQZVProjDocOpenContext* AContext);
    void ProjMgrAddition(TObject* Sender, TQZVProjNode* ANode);
    void ProjMgrDeletion(TObject* Sender, TQZVProjNode* ANode);
    void ProjMgrFilePathChanged(TObject* Sender, TQZVProjDocument* ADocument);
    void ProjMgrSaveQuery(TObject* Sender, TQZVProjDocument* ADocument, TQZVProjDocumentSaveQueryRes& ASave);
    void ProjMgrSaveAs(TObject* Sender, TQZVProjDocument* ADocument, QString& AFilePath, bool& ASave);
    void ProjectViewDblClick(TObject* Sender);

    // actions
    void AddUnit();
    void OpenProjectAsk();
    void SaveCurrent(bool AChangeName);
    void SaveAll(bool AChangeName);
    void CloseCurrent();
    void CloseAll();
    void CloseIDE();
    // Runs AWork, reporting an error (the studio's exception box) instead of letting it out.
    void Guarded(const std::function<void()>& AWork);
    // While running: asks to end the run and, if the user agrees, runs AAction after it ended.
    bool DeferWhileRunning(QAction* AAction);
    void ShowMessage(const QString& AText, TQZVScriptUnit* AUnit = nullptr, int ALine = -1);

    // running (d_frmMain_Run.cpp)
    void Run();
    void Resume(int AKind);
    void Terminate();
    void TerminateRun(QAction* AThen);
    void RunError(const qzv::RunError& AError);
    void DebuggerBreak(TQZVScriptControl& AControl, int ALine);
    void FillDebugViews();
    void ClearDebugViews();
    void RefreshBreakpointsView();
    TQZVScriptUnit* FindUnitNode(const TQZVDebugModule* AModule) const;
    std::unique_ptr<IProjectRun> CreateRun();

    // layouts and looks (d_frmMain_Layout.cpp)
    void RefreshLayoutCombo();
    void SaveLayoutAsk();
    void DockDocumentPanel(TQZVDockPanel& APanel);
    void FillStylesCombo();

    StudioPaths FPaths;
    std::unique_ptr<StudioDialogs> FDialogs;
    std::unique_ptr<TQZVDockViewManager> FDockManager;
    TQZVDockSiteView* FDockSite = nullptr;
    std::unique_ptr<TQZVProjectManager> FProjMgr;
    std::unique_ptr<TQZVProjectManagerView> FProjView;
    TQZVProjTreeView* FProjectTree = nullptr;
    std::unique_ptr<TQZVScriptDebugger> FDebugger;
    std::unordered_map<const TQZVProjNode*, std::unique_ptr<TNodeData>> FNodeData;
    std::vector<TfrmEditor*> FEditors;
    TfrmEditor* FCurrentEditor = nullptr;
    QMenu* FViewMenu = nullptr;
    QLabel* FStatusState = nullptr;
    QLabel* FStatusCaret = nullptr;

    bool FActivated = false;
    bool FClosing = false; // the Exit action allowed the window to close
    LayoutStore FLayouts;
    QString FLayout;
    QString FBeforeRunLayout;
    bool FUpdatingLayoutCombo = false;

    std::unique_ptr<IProjectRun> FRunner;
    bool FTerminating = false;
    int FRunDepth = 0;        // > 0 while a run's Start is on the stack
    int FBreakLine = -1;
    QEventLoop* FBreakLoop = nullptr; // the innermost break's loop
};

} // namespace qzv
