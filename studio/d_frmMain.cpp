// The main window: panels, actions, menus and the project's life.
#include "d_frmMain.h"

#include "QZVStdDialogs.h"
#include "QZVStdRun.h"
#include "QZVStdStyles.h"
#include "d_frmEditor.h"

#include <docking/QZVDckSite.h>
#include <docking/view/QZVDckSiteView.h>
#include <docking/view/QZVDckViewManager.h>
#include <editor/view/QZVSedView.h>
#include <ide/QZVIdeProjMgr.h>
#include <ide/QZVIdeProjNodes.h>
#include <ide/view/QZVIdeProjView.h>
#include <platform/base/Exception.h>
#include <dialects/pascal/QZVSctPasIntrinsics.h>
#include <dialects/vb/QZVSctVbIntrinsics.h>
#include <scripting/QZVSctScripterDebug.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

// Builds the studio's main window and runs the life of the project in it. The constructor wires
// the project manager, the debugger and the script host hooks to methods here, then makes panels,
// actions and menus in that order, since each step uses the one before. User commands run through
// Guarded, which reports failures, and end in UpdateActions, which derives all enabled states
// anew. Opening a unit makes an editor frame in a dock panel, kept in FEditors until
// ReleaseEditor. A project is replaced only after QueryCloseProject agrees, with its editors
// released before the manager is cleared.
enum class Glyph { AddUnit, Open, SaveAll, Run, StepOver, TraceInto, Reset, SaveLayout };

// The tool bar's pictures, drawn so that no image file can go missing and they follow the DPI.
QIcon glyphIcon(Glyph AGlyph)
{
    QIcon icon;
    // Each picture is drawn twice in the same 16-unit coordinates: ratio 1 gives 16x16 pixels,
    // ratio 2 gives 32x32 for high-DPI screens.
    for (qreal ratio : {1.0, 2.0}) {
        const qreal s = 16;
        QPixmap pixmap(QSize(16, 16) * ratio);
        // The ratio must be set before the painter starts, as it is what scales the 16-unit
        // drawing up to the 32 pixels.
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink(0x3b, 0x4a, 0x66);
        p.setPen(QPen(ink, 1.2));
        switch (AGlyph) {
        case Glyph::AddUnit: {
            p.setBrush(Qt::white);
            p.drawRect(QRectF(3, 1.5, 9, 12));
            // The plus is drawn over the sheet's lower right corner, so it has to come after the
            // sheet.
            p.setPen(QPen(QColor(0x2e, 0x9d, 0x4b), 2.2));
            p.drawLine(QPointF(11.5, 8), QPointF(11.5, 15));
            p.drawLine(QPointF(8, 11.5), QPointF(15, 11.5));
            break;
        }
        case Glyph::Open: {
            p.setBrush(QColor(0xf2, 0xc1, 0x4e));
            QPainterPath path;
            path.moveTo(1.5, 3);
            path.lineTo(6, 3);
            path.lineTo(7.5, 4.5);
            path.lineTo(14.5, 4.5);
            path.lineTo(14.5, 13.5);
            path.lineTo(1.5, 13.5);
            path.closeSubpath();
            p.drawPath(path);
            break;
        }
        case Glyph::SaveAll:
        case Glyph::SaveLayout: {
            // Both save pictures share one shape and differ in this fill alone.
            p.setBrush(AGlyph == Glyph::SaveAll ? QColor(0x2f, 0x6f, 0xd0) : QColor(0x6a, 0x7b, 0x98));
            p.drawRoundedRect(QRectF(2, 2, 12, 12), 1.5, 1.5);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(4.5, 2, 7, 4.5));
            p.drawRect(QRectF(5, 9, 6, 5));
            break;
        }
        case Glyph::Run: {
            p.setBrush(QColor(0x2e, 0x9d, 0x4b));
            p.setPen(QPen(QColor(0x1d, 0x6b, 0x32), 1));
            QPolygonF triangle{{4, 2}, {14, 8}, {4, 14}};
            p.drawPolygon(triangle);
            break;
        }
        case Glyph::StepOver:
        case Glyph::TraceInto: {
            p.setPen(QPen(QColor(0x2f, 0x6f, 0xd0), 1.8));
            p.setBrush(Qt::NoBrush);
            if (AGlyph == Glyph::StepOver) {
                QPainterPath arc;
                arc.moveTo(2.5, 10);
                arc.cubicTo(3, 2, 13, 2, 13.5, 9);
                p.drawPath(arc);
                p.drawLine(QPointF(13.5, 9), QPointF(10.5, 7));
                p.drawLine(QPointF(13.5, 9), QPointF(15, 5.8));
            } else {
                p.drawLine(QPointF(8, 1.5), QPointF(8, 10));
                p.drawLine(QPointF(8, 10), QPointF(5, 7));
                p.drawLine(QPointF(8, 10), QPointF(11, 7));
            }
            // The dot below the arrow belongs to both stepping pictures.
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawEllipse(QPointF(8, 13.5), 1.8, 1.8);
            break;
        }
        case Glyph::Reset: {
            p.setBrush(QColor(0xc8, 0x3a, 0x32));
            p.setPen(QPen(QColor(0x8e, 0x24, 0x1e), 1));
            p.drawRoundedRect(QRectF(3, 3, 10, 10), 1.5, 1.5);
            break;
        }
        }
        (void)s;
        // Painting has to end before the pixmap is copied into the icon.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

// ---- construction ---------------------------------------------------------------------------------

TfrmMain::TfrmMain(StudioPaths APaths, std::unique_ptr<StudioDialogs> ADialogs, QWidget* AParent)
    : QMainWindow(AParent),
      FPaths(std::move(APaths)),
      FDialogs(ADialogs ? std::move(ADialogs) : std::make_unique<StudioDialogs>()),
      FDockManager(std::make_unique<TQZVDockViewManager>()),
      FProjMgr(std::make_unique<TQZVProjectManager>(nullptr)),
      FProjView(std::make_unique<TQZVProjectManagerView>(nullptr)),
      FDebugger(std::make_unique<TQZVScriptDebugger>(nullptr)),
      FLayouts(FPaths.FactoryLayoutsDir, FPaths.UserLayoutsDir),
      FLayout(u"Default"_s)
{
    setObjectName(u"MainForm"_s);
    setWindowTitle(tr("QZV Studio"));
    resize(1029, 661);

    // Node classes and events are set before anything can create or load a project; the first one
    // comes with showEvent.
    FProjMgr->RegisterNodeClass(TQZVScriptUnit::staticClass());
    FProjMgr->RegisterNodeClass(TQZVScriptForm::staticClass());
    FProjMgr->RegisterNodeClass(TQZVScriptProject::staticClass());
    FProjMgr->SetOnOpen(TQZVOpenEvent::Bind<&TfrmMain::ProjMgrOpen>(this));
    FProjMgr->SetOnAddition(TQZVNodeEvent::Bind<&TfrmMain::ProjMgrAddition>(this));
    FProjMgr->SetOnDeletion(TQZVNodeEvent::Bind<&TfrmMain::ProjMgrDeletion>(this));
    FProjMgr->SetOnFilePathChanged(TQZVOpeningEvent::Bind<&TfrmMain::ProjMgrFilePathChanged>(this));
    FProjMgr->SetOnSaveQuery(TQZVSaveQueryEvent::Bind<&TfrmMain::ProjMgrSaveQuery>(this));
    FProjMgr->SetOnSaveAs(TQZVSaveAsEvent::Bind<&TfrmMain::ProjMgrSaveAs>(this));

    // The studio serves breaks on the script's own thread, inside the script (a nested loop).
    FDebugger->SetIsSynchBreaks(true);
    // DebuggerBreak is called on the script's thread while the script waits inside it, so the
    // script does not go on until that call returns.
    FDebugger->OnBreak = [this](TQZVScriptDebugger&, TQZVScriptControl& AControl, int ALine) {
        DebuggerBreak(AControl, ALine);
    };
    FDebugger->OnBreakpointsChanged = [this](TQZVScriptDebugger&) {
        RefreshBreakpointsView();
    };
    // Quitting the nested loop lets the waiting break handler return. Without a break there is no
    // loop and nothing to quit.
    FDebugger->OnResume = [this](TQZVScriptDebugger&) {
        if (FBreakLoop)
            FBreakLoop->quit();
    };
    FDebugger->OnLogMessage = [this](TQZVScriptDebugger&, TQZVDebugMsgKind, const QString& AMsg) {
        ShowMessage(AMsg);
    };

    // What scripts say to the user goes through the window's dialogs (process-wide hooks: one
    // studio window per process).
    TQZVPasHostHooks pasHooks;
    pasHooks.ShowMessage = [this](const QString& AText) {
        FDialogs->showMessage(this, windowTitle(), AText);
    };
    pasHooks.InputQuery = [this](const QString& ACaption, const QString& APrompt, QString& AValue) {
        return FDialogs->inputText(this, ACaption, APrompt, AValue);
    };
    pasHooks.Beep = [] { QApplication::beep(); };
    // The hooks hold this window's pointer, so the destructor has to replace them with empty ones.
    SetPasHostHooks(std::move(pasHooks));
    TQZVVbHostHooks vbHooks;
    vbHooks.MsgBox = [this](const QString& APrompt, const QString& ATitle, TQZVVbMsgButtons AButtons,
                            TQZVVbMsgIcon AIcon) {
        // A script that passes no title gets the window's title instead, here and in InputBox.
        return FDialogs->messageBox(this, ATitle.isEmpty() ? windowTitle() : ATitle, APrompt, AButtons, AIcon);
    };
    vbHooks.InputBox = [this](const QString& ATitle, const QString& APrompt, QString& AValue) {
        return FDialogs->inputText(this, ATitle.isEmpty() ? windowTitle() : ATitle, APrompt, AValue);
    };
    SetVbHostHooks(std::move(vbHooks));

    // Panels come first because the View menu lists the panels that exist when it is built, and
    // actions come before the menus and the tool bar that show them.
    CreatePanels();
    CreateActions();
    CreateMenusAndToolBar();

    // The view gets its manager after CreatePanels, which made the tree widget that the connection
    // below needs.
    FProjView->SetProjectManager(FProjMgr.get());
    FProjView->SetOnDblClick(TNotifyEvent::Bind<&TfrmMain::ProjectViewDblClick>(this));
    // A refresh of the tree can mean a new name or modified state, so the editors' captions are
    // brought up to date with it.
    connect(FProjectTree->TreeModel(), &TQZVProjTreeModel::RowsRefreshed, this, [this] {
        UpdateActions();
        for (TfrmEditor* editor : FEditors)
            editor->UpdateCaption();
    });

    RefreshLayoutCombo();
    // The built-in arrangement steps in when the stored default layout cannot be loaded, so the
    // window does not start without one.
    if (!LoadLayout(u"Default"_s))
        ApplyDesignLayout();
    FillStylesCombo();
    UpdateActions();
}

TfrmMain::~TfrmMain()
{
    // A run's controls go before the debugger they are attached to, the editors before the
    // project they are bound to, the dock widgets before their manager.
    if (FRunner) {
        // Stopped before it is destroyed, while the debugger and the editors still exist.
        FRunner->Stop();
        FRunner.reset();
    }
    for (TfrmEditor* editor : FEditors)
        editor->OpenedDoc().MarkClosed();
    // The tree view lets go of the manager before Clear removes the nodes it shows.
    FProjView->SetProjectManager(nullptr);
    FProjMgr->Clear();
    // As a child of the window the site would otherwise be deleted by the base class, after
    // FDockManager, a member, is already gone.
    delete FDockSite;
    FDockSite = nullptr;
    FEditors.clear();
    // From here on a script call must not reach this window through the captured pointer.
    SetPasHostHooks({});
    SetVbHostHooks({});
}

void TfrmMain::CreatePanels()
{
    // Each panel is added under a fixed name such as "MessagesPanel". The View menu finds panels
    // again by that name, so changing one affects each lookup that uses it.
    FDockSite = new TQZVDockSiteView(*FDockManager, u"DockSite"_s, this);
    FDockSite->Site()->SetUseSpace(true);
    setCentralWidget(FDockSite);

    FProjectTree = new TQZVProjTreeView(*FProjView);
    FProjectTree->setObjectName(u"ProjectManagerView"_s);
    FDockManager->AddPanel(*FDockSite, u"ProjectManagerPanel"_s, tr("Project Manager"), FProjectTree);

    Messages = new QListWidget;
    Messages->setObjectName(u"MessagesView"_s);
    Messages->setWordWrap(true);
    FDockManager->AddPanel(*FDockSite, u"MessagesPanel"_s, tr("Messages"), Messages);
    connect(Messages, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* AItem) {
        // ShowMessage stored the unit's pointer and the line under these two roles.
        auto* unit = static_cast<TQZVScriptUnit*>(AItem->data(Qt::UserRole).value<void*>());
        const int line = AItem->data(Qt::UserRole + 1).toInt();
        // The unit may have left the project since the message was written.
        if (!unit || !Project())
            return;
        // The stored pointer is compared with the documents of the current project and used only
        // after a match, so a message about a removed unit does nothing. Open must succeed before
        // an editor is looked for.
        for (int i = 0; i < Project()->DocumentCount(); ++i)
            if (Project()->Documents(i) == unit && unit->Open(true))
                if (TfrmEditor* editor = EditorOf(unit))
                    editor->EnsureLineVisible(line);
    });

    StackView = new QListWidget;
    StackView->setObjectName(u"StackView"_s);
    FDockManager->AddPanel(*FDockSite, u"StackPanel"_s, tr("Call Stack"), StackView);
    connect(StackView, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* AItem) {
        // Rows stand for live stack frames, which can be asked for only while the script is
        // paused.
        if (!InBreak())
            return;
        // The row number serves as the frame index, so row 0 is the innermost frame. It is checked
        // against the debugger's count, as the list may show an older state.
        const int index = StackView->row(AItem);
        if (index < 0 || index >= FDebugger->StackFrameCount())
            return;
        const TQZVStackFrame* frame = FDebugger->StackFrames(index);
        // A frame whose module belongs to no unit of the project has no code to show and is passed
        // over.
        if (TQZVScriptUnit* unit = FindUnitNode(frame->Module()); unit && unit->Open(true))
            if (TfrmEditor* editor = EditorOf(unit))
                editor->EnsureLineVisible(frame->Line());
    });

    LocalsView = new QTreeWidget;
    LocalsView->setObjectName(u"LocalsView"_s);
    LocalsView->setColumnCount(3);
    LocalsView->setHeaderLabels({tr("Name"), tr("Type"), tr("Value")});
    LocalsView->setRootIsDecorated(false);
    LocalsView->header()->setStretchLastSection(true);
    FDockManager->AddPanel(*FDockSite, u"LocalsPanel"_s, tr("Local Variables"), LocalsView);

    BreakpointsView = new QListWidget;
    BreakpointsView->setObjectName(u"BreakpointsView"_s);
    FDockManager->AddPanel(*FDockSite, u"BreakpointsPanel"_s, tr("Breakpoints"), BreakpointsView);
    connect(BreakpointsView, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* AItem) {
        auto* breakpoint = static_cast<TQZVBreakpoint*>(AItem->data(Qt::UserRole).value<void*>());
        // The row holds a plain pointer, and the breakpoint may be gone by now. It is searched in
        // the debugger's list first and dereferenced only when found there.
        for (int i = 0; i < FDebugger->BreakpointCount(); ++i) {
            if (FDebugger->Breakpoints(i) != breakpoint)
                continue;
            if (TQZVScriptUnit* unit = FindUnitNode(breakpoint->Module()); unit && unit->Open(true))
                if (TfrmEditor* editor = EditorOf(unit))
                    editor->EnsureLineVisible(breakpoint->Line());
            return;
        }
    });
    // TODO(#26): the object tree, inspector, palette, watches and event log panels.
}

void TfrmMain::CreateActions()
{
    // Makes one action and binds its work. The work is copied into the connection, so the lambda
    // passed in may be a temporary.
    auto make = [this](const QString& AName, const QString& ACaption, QKeySequence AKey,
                       auto&& AWork) {
        auto* action = new QAction(ACaption, this);
        action->setObjectName(AName);
        if (!AKey.isEmpty()) {
            action->setShortcut(AKey);
            // Shortcuts of the window work wherever the focus is inside it, the editors too.
            action->setShortcutContext(Qt::WindowShortcut);
        }
        // Guarded swallows the exceptions it reports, so UpdateActions runs after a failed action
        // as well.
        connect(action, &QAction::triggered, this, [this, AWork] {
            Guarded(AWork);
            UpdateActions();
        });
        return action;
    };
    actNewProj = make(u"actNewProj"_s, tr("New Project"), QKeySequence(Qt::CTRL | Qt::Key_N), [this] {
        // The member is read when the action fires, by which time make has returned and the
        // assignment is done. When DeferWhileRunning returns true, the work is skipped in this
        // call.
        if (!DeferWhileRunning(actNewProj))
            NewProject();
    });
    actAddUnit = make(u"actAddUnit"_s, tr("Add Unit"), {}, [this] {
        if (!DeferWhileRunning(actAddUnit))
            AddUnit();
    });
    actAddUnit->setIcon(glyphIcon(Glyph::AddUnit));
    actOpen = make(u"actOpen"_s, tr("Open..."), QKeySequence(Qt::CTRL | Qt::Key_O), [this] {
        if (!DeferWhileRunning(actOpen))
            OpenProjectAsk();
    });
    actOpen->setIcon(glyphIcon(Glyph::Open));
    actSave = make(u"actSave"_s, tr("Save"), QKeySequence(Qt::CTRL | Qt::Key_S), [this] {
        if (!DeferWhileRunning(actSave))
            SaveCurrent(false);
    });
    actSaveAs = make(u"actSaveAs"_s, tr("Save As..."), {}, [this] {
        if (!DeferWhileRunning(actSaveAs))
            SaveCurrent(true);
    });
    actSaveProjectAs = make(u"actSaveProjectAs"_s, tr("Save Project As..."), {}, [this] {
        if (!DeferWhileRunning(actSaveProjectAs))
            SaveAll(true);
    });
    actSaveAll = make(u"actSaveAll"_s, tr("Save All"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] {
        if (!DeferWhileRunning(actSaveAll))
            SaveAll(false);
    });
    actSaveAll->setIcon(glyphIcon(Glyph::SaveAll));
    actClose = make(u"actClose"_s, tr("Close"), {}, [this] { CloseCurrent(); });
    actCloseAll = make(u"actCloseAll"_s, tr("Close All"), {}, [this] {
        if (!DeferWhileRunning(actCloseAll))
            CloseAll();
    });
    actCloseIDE = make(u"actCloseIDE"_s, tr("Exit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] {
        if (!DeferWhileRunning(actCloseIDE))
            CloseIDE();
    });
    // Run serves two cases, starting a project and going on from a pause; UpdateActions enables it
    // for both.
    actRun = make(u"actRun"_s, tr("Run"), QKeySequence(Qt::Key_F9), [this] { Run(); });
    actRun->setIcon(glyphIcon(Glyph::Run));
    actTraceInto = make(u"actTraceInto"_s, tr("Trace Into"), QKeySequence(Qt::Key_F7), [this] {
        Resume(int(TQZVBreakResumeKind::rkStepInto));
    });
    actTraceInto->setIcon(glyphIcon(Glyph::TraceInto));
    actStepOver = make(u"actStepOver"_s, tr("Step Over"), QKeySequence(Qt::Key_F8), [this] {
        Resume(int(TQZVBreakResumeKind::rkStepOver));
    });
    actStepOver->setIcon(glyphIcon(Glyph::StepOver));
    actTerminate = make(u"actTerminate"_s, tr("Program Reset"), QKeySequence(Qt::CTRL | Qt::Key_F2), [this] {
        Terminate();
    });
    actTerminate->setIcon(glyphIcon(Glyph::Reset));
    actSaveLayout = make(u"actSaveLayout"_s, tr("Save Layout..."), {}, [this] { SaveLayoutAsk(); });
    actSaveLayout->setIcon(glyphIcon(Glyph::SaveLayout));
    actSaveLayout->setToolTip(tr("Save the arrangement of the panels as a layout"));
    // Icons only on the tool bar for all but Run, so that the bar fits a small window.
    for (QAction* action : {actAddUnit, actOpen, actSaveAll, actTraceInto, actStepOver, actTerminate, actSaveLayout})
        action->setPriority(QAction::LowPriority);
}

void TfrmMain::CreateMenusAndToolBar()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(actNewProj);
    // TODO(#26): "Add Form" once form units have their designer.
    file->addAction(actAddUnit);
    file->addAction(actOpen);
    file->addSeparator();
    file->addAction(actSave);
    file->addAction(actSaveAs);
    file->addAction(actSaveProjectAs);
    file->addAction(actSaveAll);
    file->addSeparator();
    file->addAction(actClose);
    file->addAction(actCloseAll);
    file->addSeparator();
    file->addAction(actCloseIDE);

    // One entry per tool panel, checked while the panel shows.
    FViewMenu = menuBar()->addMenu(tr("&View"));
    TQZVDockSite& site = *FDockSite->Site();
    // Editor panels are document panels and do not belong in this menu, so only tool panels get an
    // entry.
    for (int i = 0; i < site.PanelCount(); ++i) {
        TQZVDockPanel* panel = site.Panel(i);
        if (panel->ClientKind() != dkTool)
            continue;
        QAction* toggle = FViewMenu->addAction(panel->Caption());
        toggle->setCheckable(true);
        // The entry remembers the name, not the pointer, and looks the panel up at each use. If no
        // such panel is found, the click does nothing.
        const QString name = panel->Name();
        connect(toggle, &QAction::triggered, this, [this, name](bool AChecked) {
            if (TQZVDockPanel* target = Panel(name)) {
                if (AChecked)
                    FDockManager->ShowPanel(target);
                else
                    FDockManager->ClosePanel(target);
            }
        });
        // The check mark is read from the panel each time the menu opens, so a panel shown or
        // closed by other means is still displayed correctly. With the toggle as context object
        // the connection ends when the toggle does.
        connect(FViewMenu, &QMenu::aboutToShow, toggle, [this, toggle, name] {
            const TQZVDockPanel* target = Panel(name);
            toggle->setChecked(target && target->PanelVisible());
        });
    }
    // TODO(#26): the Edit menu (alignment palette, tab and creation order) with the designer.

    QMenu* run = menuBar()->addMenu(tr("&Run"));
    run->addAction(actRun);
    run->addAction(actTraceInto);
    run->addAction(actStepOver);
    run->addSeparator();
    run->addAction(actTerminate);

    QToolBar* tools = addToolBar(tr("Tools"));
    // A fixed object name is what Qt uses to recognise a tool bar when window state is saved or
    // restored.
    tools->setObjectName(u"ToolBar2"_s);
    tools->setMovable(false);
    tools->setIconSize(QSize(16, 16));
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tools->addAction(actAddUnit);
    tools->addSeparator();
    tools->addAction(actOpen);
    tools->addAction(actSaveAll);
    tools->addSeparator();
    tools->addAction(actRun);
    tools->addAction(actTerminate);
    tools->addSeparator();
    tools->addAction(actTraceInto);
    tools->addAction(actStepOver);
    tools->addSeparator();
    tools->addWidget(new QLabel(tr(" Layout: ")));
    LayoutCombo = new QComboBox;
    LayoutCombo->setObjectName(u"LayoutCombo"_s);
    LayoutCombo->setMinimumContentsLength(10);
    LayoutCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    tools->addWidget(LayoutCombo);
    // The signal comes from a choice by the user, not from setting the index in code. The flag
    // also keeps a refill of the list from loading a layout.
    connect(LayoutCombo, &QComboBox::textActivated, this, [this](const QString& AName) {
        if (!FUpdatingLayoutCombo)
            LoadLayout(AName);
    });
    tools->addAction(actSaveLayout);
    tools->addSeparator();
    tools->addWidget(new QLabel(tr(" Style: ")));
    StylesCombo = new QComboBox;
    StylesCombo->setObjectName(u"StylesCombo"_s);
    StylesCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    tools->addWidget(StylesCombo);
    connect(StylesCombo, &QComboBox::textActivated, this, [this](const QString& AName) {
        // An unknown name leaves the present look in place, so a message is enough.
        if (!applyStudioStyle(AName))
            ShowMessage(tr("The style %1 is not available.").arg(AName));
    });

    FStatusState = new QLabel;
    FStatusCaret = new QLabel;
    // The minimum width keeps the label from shifting as the numbers grow.
    FStatusCaret->setMinimumWidth(140);
    statusBar()->addWidget(FStatusState, 1);
    statusBar()->addPermanentWidget(FStatusCaret);
}

// ---- helpers ------------------------------------------------------------------------------------

void TfrmMain::Guarded(const std::function<void()>& AWork)
{
    // Exceptions never cross into Qt's event loop: each action reports its own failure.
    try {
        // C++ takes the first handler that fits, so ESaveCancel has to stay ahead of the general
        // ones or a cancelled save would be shown as an error.
        AWork();
    } catch (const ESaveCancel&) {
        // A save the user cancelled stops the action that asked for it, silently.
    } catch (const Exception& error) {
        // Once FTerminating is set, a failure is dropped without a dialog.
        if (!FTerminating)
            FDialogs->showError(this, windowTitle(), error.Message());
    } catch (const std::exception& error) {
        if (!FTerminating)
            FDialogs->showError(this, windowTitle(), QString::fromLocal8Bit(error.what()));
    }
}

void TfrmMain::ShowMessage(const QString& AText, TQZVScriptUnit* AUnit, int ALine)
{
    // The list given as parent takes ownership and appends the item at its end.
    auto* item = new QListWidgetItem(AText, Messages);
    // The pointer is kept as an opaque value and does not keep the unit alive; the double-click
    // handler checks it before use.
    item->setData(Qt::UserRole, QVariant::fromValue<void*>(AUnit));
    item->setData(Qt::UserRole + 1, ALine);
    Messages->scrollToItem(item);
}

TQZVScriptProject* TfrmMain::Project() const
{
    // Null without a project and also when the root is of another document class.
    return dynamic_cast<TQZVScriptProject*>(FProjMgr->Root());
}

TQZVDebugModule* TfrmMain::DebugModuleOf(const TQZVProjNode* ANode) const
{
    // The node serves as a key only and is not dereferenced. Nodes that ProjMgrAddition skipped
    // have no entry and give null.
    auto it = FNodeData.find(ANode);
    return it == FNodeData.end() ? nullptr : it->second->DebugModule;
}

void TfrmMain::UpdateActions()
{
    const bool project = FProjMgr->Root() != nullptr;
    const bool running = IsRunning();
    const bool inBreak = InBreak();
    // A frame that was detached has no unit, so a current editor alone is not enough to enable the
    // editor's actions.
    const bool editor = FCurrentEditor && FCurrentEditor->Unit();
    actAddUnit->setEnabled(project);
    actSave->setEnabled(editor);
    actSaveAs->setEnabled(editor);
    actSaveProjectAs->setEnabled(project);
    // The test of project comes first because Root is null without one.
    actSaveAll->setEnabled(project && FProjMgr->Root()->NeedSave());
    actClose->setEnabled(editor);
    actCloseAll->setEnabled(project);
    // With a project open, Run is on when nothing runs, off while the script runs, and on again in
    // a break, where it continues the script.
    actRun->setEnabled(project && (!running || inBreak));
    actTerminate->setEnabled(running);
    actStepOver->setEnabled(project && running && inBreak);
    actTraceInto->setEnabled(project && running && inBreak);
    QString state;
    // A break happens inside a run, so it is tested first; otherwise a paused script would read as
    // "Running". With no run and no project the text stays empty.
    if (inBreak)
        state = tr("Paused");
    else if (running)
        state = tr("Running");
    else if (TQZVScriptProject* root = Project())
        state = root->DisplayName()
                + (root->IsNew() ? tr(" (not saved yet)") : root->IsModified(true) ? tr(" (modified)") : QString());
    FStatusState->setText(state);
    if (FCurrentEditor && FCurrentEditor->Unit()) {
        const TQZVTextPos caret = FCurrentEditor->CodeView().Caret();
        FStatusCaret->setText(tr("Line %1, Col %2").arg(caret.Line + 1).arg(caret.Col + 1));
    } else {
        FStatusCaret->clear();
    }
}

// ---- editors ------------------------------------------------------------------------------------

void TfrmMain::SetCurrentEditor(TfrmEditor* AEditor)
{
    // Focus returns to the same editor often, and nothing needs an update then.
    if (FCurrentEditor == AEditor)
        return;
    FCurrentEditor = AEditor;
    UpdateActions();
}

void TfrmMain::EditorChanged(TfrmEditor& AEditor)
{
    // Editors report each caret move and edit; only the current one affects the actions and the
    // status bar.
    if (&AEditor == FCurrentEditor)
        UpdateActions();
}

TfrmEditor* TfrmMain::EditorOf(const TQZVProjDocument* ADocument) const
{
    for (TfrmEditor* editor : FEditors)
        if (editor->Unit() && editor->Unit() == ADocument)
            return editor;
    return nullptr;
}

void TfrmMain::ReleaseEditor(TfrmEditor& AEditor)
{
    // The frame leaves the list before anything else happens, so a second call for it ends at the
    // test below and the rest runs once.
    auto it = std::find(FEditors.begin(), FEditors.end(), &AEditor);
    if (it == FEditors.end())
        return;
    FEditors.erase(it);
    // The last one opened takes over: with A, B and C open and B current, releasing B makes C
    // current.
    if (FCurrentEditor == &AEditor)
        FCurrentEditor = FEditors.empty() ? nullptr : FEditors.back();
    // DocClose has already marked the document closed when it calls here; other callers have not.
    if (AEditor.OpenedDoc().Opened())
        AEditor.OpenedDoc().MarkClosed();
    // The frame may live on until its panel is deleted. Without a unit it no longer acts on the
    // project in that time.
    AEditor.Detach();
    // The panel and its frame go later: the frame may be on the stack (its close handler).
    FDockManager->RemovePanel(AEditor.DockPanel());
    UpdateActions();
}

void TfrmMain::ReleaseAllEditors()
{
    // Each call removes the editor it is given from the list, which is what ends this loop.
    while (!FEditors.empty())
        ReleaseEditor(*FEditors.back());
}

void TfrmMain::UpdateEditorViews()
{
    for (TfrmEditor* editor : FEditors)
        editor->UpdateView();
}

// ---- project manager events ---------------------------------------------------------------------

void TfrmMain::ProjMgrOpen(TObject*, bool, TQZVProjDocOpenContext* AContext)
{
    auto* unit = dynamic_cast<TQZVScriptUnit*>(&AContext->Document());
    // Documents that are not script units get no editor frame here.
    if (!unit)
        return;
    // The number only goes up while the process runs, so a new panel gets a fresh name even if a
    // released one still awaits deletion: "EditorPanel1", "EditorPanel2" and so on.
    static int panelNumber = 0;
    auto* editor = new TfrmEditor(*this);
    TQZVDockPanel* panel = FDockManager->AddPanel(*FDockSite, u"EditorPanel%1"_s.arg(++panelNumber),
                                                  unit->DisplayName(), editor, dkDocument);
    // The panel is set and the editor listed before Open, because opening calls back into the
    // frame: DocOpening updates the caption, which needs the panel.
    editor->SetDockPanel(panel);
    FEditors.push_back(editor);
    try {
        AContext->Open(editor->OpenedDoc());
    } catch (...) {
        // A failed opening, such as an unreadable file, is undone in full: the editor was added
        // last, so pop_back removes it, and its panel goes too. The error then travels on to the
        // caller.
        FEditors.pop_back();
        editor->Detach();
        FDockManager->RemovePanel(panel);
        throw;
    }
    // Docked only after opening succeeded, so a failed one does not disturb the documents' area.
    DockDocumentPanel(*panel);
    FCurrentEditor = editor;
}

void TfrmMain::ProjMgrAddition(TObject*, TQZVProjNode* ANode)
{
    // Only script units take part in debugging, so the project node itself gets no module.
    if (!dynamic_cast<TQZVScriptUnit*>(ANode))
        return;
    auto data = std::make_unique<TNodeData>();
    data->DebugModule = FDebugger->Modules().Add();
    data->DebugModule->SetName(projpath::FileName(static_cast<TQZVScriptUnit*>(ANode)->FilePath()));
    // The node gets a plain pointer while FNodeData owns the data, so the pointer must be cleared
    // before the entry is erased.
    ANode->SetData(data.get());
    FNodeData[ANode] = std::move(data);
}

void TfrmMain::ProjMgrDeletion(TObject*, TQZVProjNode* ANode)
{
    auto it = FNodeData.find(ANode);
    if (it == FNodeData.end())
        return;
    // The module takes its breakpoints with it.
    if (TQZVDebugModule* module = it->second->DebugModule)
        FDebugger->Modules().Delete(module->Index());
    // Cleared first, as erasing the entry frees the data the node points to.
    ANode->SetData(nullptr);
    FNodeData.erase(it);
    // The list still shows rows of the breakpoints that went with the module.
    RefreshBreakpointsView();
}

void TfrmMain::ProjMgrFilePathChanged(TObject*, TQZVProjDocument* ADocument)
{
    // The module was named after the file when the unit was added, so a new path has to rename it
    // to keep both in step.
    if (TQZVDebugModule* module = DebugModuleOf(ADocument))
        module->SetName(projpath::FileName(ADocument->FilePath()));
    if (TfrmEditor* editor = EditorOf(ADocument))
        editor->UpdateCaption();
    RefreshBreakpointsView();
}

void TfrmMain::ProjMgrSaveQuery(TObject*, TQZVProjDocument* ADocument, TQZVProjDocumentSaveQueryRes& ASave)
{
    const QString name = ADocument->DisplayName();
    // A document without a file yet is asked about in other words than one that has changed since
    // its last save.
    const QString text = ADocument->IsNew() ? tr("Save '%1'?").arg(name)
                                            : tr("'%1' has been modified. Save Changes?").arg(name);
    switch (FDialogs->askYesNoCancel(this, windowTitle(), text)) {
    case StudioDialogs::Answer::Yes:
        ASave = sqrYes;
        break;
    case StudioDialogs::Answer::No:
        ASave = sqrNo;
        break;
    case StudioDialogs::Answer::Cancel:
        ASave = sqrCancel;
        break;
    }
}

void TfrmMain::ProjMgrSaveAs(TObject*, TQZVProjDocument* ADocument, QString& AFilePath, bool& ASave)
{
    const QString ext = ADocument->FileExt();
    // The extension carries its own dot: with ".xml" the filter reads "Script Projects (*.xml)".
    const QString filter = dynamic_cast<TQZVScriptProject*>(ADocument)
                               ? tr("Script Projects (*%1)").arg(ext)
                               : tr("Script Units (*%1)").arg(ext);
    const QString chosen = FDialogs->saveFileName(this, tr("Save %1 As").arg(ADocument->DisplayName()),
                                                  AFilePath, filter);
    // An empty name means the dialog was cancelled. ASave and AFilePath stay as the caller passed
    // them.
    if (chosen.isEmpty())
        return;
    AFilePath = chosen;
    ASave = true;
}

void TfrmMain::ProjectViewDblClick(TObject*)
{
    // This event does not come through an action, so it needs its own Guarded call and its own
    // UpdateActions.
    Guarded([this] {
        if (auto* unit = dynamic_cast<TQZVScriptUnit*>(FProjView->SelectedDoc()))
            unit->Open(true);
    });
    UpdateActions();
}

// ---- project actions ----------------------------------------------------------------------------

void TfrmMain::NewProject()
{
    // A true answer does not mean the project is gone: after saving, or with nothing to save, it
    // is still loaded. That is why the editors are released and the manager cleared below.
    if (!QueryCloseProject())
        return;
    ReleaseAllEditors();
    FProjMgr->Clear();
    // A null parent makes the new node the root, and the unit below is then created inside it.
    auto* root = FProjMgr->New<TQZVScriptProject>(nullptr);
    root->SetLanguageName(u"Pascal"_s);
    // TODO(#26): a new project starts with a form unit once forms have their designer; until
    // then a code unit, so that nothing is created that the studio cannot edit yet.
    TQZVScriptUnit* unit = FProjMgr->New<TQZVScriptUnit>(root);
    unit->Open(true);
}

void TfrmMain::AddUnit()
{
    TQZVProjDocument* root = FProjMgr->Root();
    if (!root)
        return;
    TQZVScriptUnit* unit = FProjMgr->New<TQZVScriptUnit>(root);
    // The new unit changes the project's own list of documents, so the project has to be saved as
    // well as the unit.
    root->MarkModified();
    unit->Open(true);
}

void TfrmMain::OpenProjectAsk()
{
    const QString file = FDialogs->openFileName(this, tr("Open Project"), tr("Script Projects (*.xml)"));
    if (!file.isEmpty())
        OpenProject(file);
}

bool TfrmMain::OpenProject(const QString& AFileName)
{
    if (!QueryCloseProject())
        return false;
    // Editors go before Load replaces the documents they are bound to. If loading then fails, they
    // are already closed.
    ReleaseAllEditors();
    try {
        FProjMgr->Load(AFileName, TQZVScriptProject::staticClass());
    } catch (const Exception& error) {
        // The failure is shown here and turned into false, so a caller can react to the result
        // without catching anything.
        FDialogs->showError(this, tr("Open Project"), error.Message());
        UpdateActions();
        return false;
    }
    TQZVProjDocument* root = FProjMgr->Root();
    // The first document is opened if it is a script unit; an empty project opens no editor.
    if (root && root->DocumentCount() > 0)
        if (auto* unit = dynamic_cast<TQZVScriptUnit*>(root->Documents(0)))
            unit->Open(true);
    UpdateActions();
    return true;
}

bool TfrmMain::QueryCloseProject()
{
    TQZVProjDocument* root = FProjMgr->Root();
    if (!root)
        return true;
    // A discardable project is dropped without a question, before NeedSave could lead to one.
    if (root->Discardable()) {
        ReleaseAllEditors();
        FProjMgr->Clear();
        return true;
    }
    // Nothing to save: the caller may go on, and clearing the project is left to it.
    if (!root->NeedSave())
        return true;
    switch (FProjMgr->SaveQuery()) {
    case sqrYes:
        // A save that fails or is cancelled returns false, which keeps the project open and stops
        // the caller's action.
        return FProjMgr->Save(false);
    case sqrNo:
        // A project without a file is removed at once. One that has a file stays loaded with its
        // unsaved changes until the caller clears it.
        if (root->IsNew()) {
            ReleaseAllEditors();
            FProjMgr->Clear();
        }
        return true;
    case sqrCancel:
        return false;
    }
    // Reached only with a value outside the three cases, and then treated as a refusal.
    return false;
}

void TfrmMain::SaveCurrent(bool AChangeName)
{
    // A released editor has no unit, so there is nothing to save.
    if (FCurrentEditor && FCurrentEditor->Unit())
        FProjMgr->Save(*FCurrentEditor->Unit(), AChangeName);
}

void TfrmMain::SaveAll(bool AChangeName)
{
    if (FProjMgr->Root())
        FProjMgr->Save(AChangeName);
}

void TfrmMain::CloseCurrent()
{
    // Closing starts at the unit, so that the frame's DocClose can ask about unsaved work before
    // the editor goes.
    if (FCurrentEditor && FCurrentEditor->Unit())
        FCurrentEditor->Unit()->Close();
}

void TfrmMain::CloseAll()
{
    if (!QueryCloseProject())
        return;
    // QueryCloseProject may have done this already; the loop then finds an empty list.
    ReleaseAllEditors();
    FProjMgr->Clear();
}

void TfrmMain::CloseIDE()
{
    if (!QueryCloseProject())
        return;
    ReleaseAllEditors();
    FProjMgr->Clear();
    // Marks the first showing as done, so that a later show event does not start a new project
    // during the exit.
    FActivated = true;
    // Closing waits for the next turn of the event loop, because this method may have been reached
    // from closeEvent itself. FClosing is set just before close, so that the new close event is
    // accepted.
    QTimer::singleShot(0, this, [this] {
        FClosing = true;
        close();
    });
}

void TfrmMain::showEvent(QShowEvent* AEvent)
{
    QMainWindow::showEvent(AEvent);
    // The window can be shown again after being hidden; only the first time counts.
    if (FActivated)
        return;
    // The first showing starts a new project, as a fresh studio does.
    FActivated = true;
    // A project opened before the window appeared is kept.
    if (!FProjMgr->Root())
        Guarded([this] { NewProject(); });
    UpdateActions();
}

void TfrmMain::closeEvent(QCloseEvent* AEvent)
{
    // The window closes in two passes: the first event is ignored and triggers Exit, and after
    // CloseIDE has finished its work a second one arrives with FClosing set and is accepted here.
    // If the user cancels, the second never comes and the window stays.
    if (FClosing) {
        AEvent->accept();
        return;
    }
    // Closing goes through the Exit action, which asks about unsaved work (and ends a run).
    AEvent->ignore();
    actCloseIDE->trigger();
}

} // namespace qzv

#include "moc_d_frmMain.cpp"
