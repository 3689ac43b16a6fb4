// The main window's dock layouts (factory and user files, the built-in arrangement) and looks.
#include "d_frmMain.h"

#include "QZVStdDialogs.h"
#include "QZVStdStyles.h"
#include "d_frmEditor.h"

#include <docking/QZVDckSite.h>
#include <docking/view/QZVDckSiteView.h>
#include <docking/view/QZVDckViewManager.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QSignalBlocker>

#include <vector>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

// Whether APanel sits in the documents' area: a tab of the group that holds the space.
bool inDocumentArea(const TQZVDockPanel& APanel, TQZVDockZone* ASpace)
{
    const TQZVDockZone* zone = APanel.Zone();
    if (!zone || !ASpace || !APanel.PanelVisible())
        return false;
    const TQZVDockZone* group = zone->Parent();
    return group && group->Kind() == zkTabs && ASpace->Parent() == group;
}

} // namespace

StudioPaths findStudioPaths(const QString& AApplicationDir, const QString& ASourceDataDir)
{
    StudioPaths paths;
    const QStringList schemeDirs{AApplicationDir + u"/data/schemes"_s,
                                 AApplicationDir + u"/../share/qzv/schemes"_s,
                                 ASourceDataDir.isEmpty() ? QString() : ASourceDataDir + u"/schemes"_s};
    for (const QString& dir : schemeDirs)
        if (!dir.isEmpty() && QFileInfo::exists(dir + u"/Default.xml"_s)) {
            paths.SchemesDir = QDir(dir).absolutePath();
            break;
        }
    paths.FactoryLayoutsDir = LayoutStore::findFactoryDir(AApplicationDir, ASourceDataDir);
    paths.UserLayoutsDir = LayoutStore::defaultUserDir();
    return paths;
}

QPixmap TfrmMain::GrabWhenIdle()
{
    // Zero-interval work (background highlighting, deferred layouts) runs in slices; a few
    // rounds of events let it finish. Bounded, so a busy timer cannot hold the picture forever.
    QElapsedTimer clock;
    clock.start();
    for (int round = 0; round < 20 && clock.elapsed() < 2000; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return grab();
}

TQZVDockPanel* TfrmMain::Panel(const QString& AName) const
{
    return FDockSite && FDockSite->Site() ? FDockSite->Site()->FindPanel(AName) : nullptr;
}

void TfrmMain::ApplyDesignLayout()
{
    // Left: call stack above the local variables; the documents in the middle; right: the
    // project; bottom: messages and breakpoints as tabs.
    TQZVDockSite& site = *FDockSite->Site();
    TQZVDockPanel* project = Panel(u"ProjectManagerPanel"_s);
    TQZVDockPanel* messages = Panel(u"MessagesPanel"_s);
    TQZVDockPanel* stack = Panel(u"StackPanel"_s);
    TQZVDockPanel* locals = Panel(u"LocalsPanel"_s);
    TQZVDockPanel* breakpoints = Panel(u"BreakpointsPanel"_s);
    TQZVDockZone* space = site.Tree().SpaceZone();
    site.DockPanel(project, space, DockAlign::Right);
    site.DockPanel(stack, space, DockAlign::Left);
    site.DockPanel(locals, stack->Zone(), DockAlign::Bottom);
    site.DockPanel(messages, site.RootZone(), DockAlign::Bottom);
    site.DockPanel(breakpoints, messages->Zone(), DockAlign::Tabs);
    // Sizes of the side columns and the bottom row; the documents' area takes the rest.
    auto setSize = [](TQZVDockZone* AZone, int ASize) {
        TQZVDockZone* parent = AZone ? AZone->Parent() : nullptr;
        if (!parent)
            return;
        std::vector<int> sizes(size_t(parent->ChildCount()), 0);
        sizes[size_t(AZone->GetIndex())] = ASize;
        parent->SetChildrenSizes(sizes);
    };
    setSize(stack->Zone()->Parent(), 241);
    setSize(project->Zone(), 231);
    setSize(messages->Zone()->Parent(), 130);
    if (TQZVDockZone* tabs = messages->Zone()->Parent())
        tabs->SetSelectedPage(messages->Zone());
    for (TQZVDockPanel* panel : {project, messages, stack, locals, breakpoints})
        panel->SetPanelVisible(true);
    site.UpdateLayout();
    for (TfrmEditor* editor : FEditors)
        if (editor->DockPanel())
            DockDocumentPanel(*editor->DockPanel());
}

bool TfrmMain::LoadLayout(const QString& AName)
{
    const QString file = FLayouts.fileToRead(AName);
    if (file.isEmpty())
        return false;
    TfrmEditor* current = FCurrentEditor;
    QString error;
    // A damaged file is applied as far as it goes and reported; every panel stays reachable.
    if (!FDockManager->LoadLayout(file, &error))
        ShowMessage(error);
    FLayout = LayoutStore::nameFromInput(AName);
    // The editors belong to the documents' area whatever a layout says about them.
    TQZVDockZone* space = FDockSite->Site()->Tree().SpaceZone();
    for (TfrmEditor* editor : FEditors)
        if (TQZVDockPanel* panel = editor->DockPanel(); panel && !inDocumentArea(*panel, space))
            DockDocumentPanel(*panel);
    // Hiding panels during the load moved the focus, and with it the current editor: put back
    // the one that was current.
    if (current)
        ShowEditor(*current);
    RefreshLayoutCombo();
    return true;
}

bool TfrmMain::SaveLayout(const QString& AName)
{
    const QString file = FLayouts.fileToWrite(AName);
    if (file.isEmpty()) {
        FDialogs->showError(this, tr("Save Layout"),
                            tr("'%1' cannot be used as a layout name, or the folder %2 cannot be made.")
                                .arg(AName, FLayouts.userDir()));
        return false;
    }
    QString error;
    if (!FDockManager->SaveLayout(file, &error)) {
        FDialogs->showError(this, tr("Save Layout"), error);
        return false;
    }
    FLayout = LayoutStore::nameFromInput(AName);
    RefreshLayoutCombo();
    return true;
}

void TfrmMain::SaveLayoutAsk()
{
    QString name = FLayout;
    if (!FDialogs->inputText(this, tr("Save Layout"), tr("Enter layout name:"), name))
        return;
    if (!LayoutStore::nameFromInput(name).isEmpty())
        SaveLayout(name);
}

void TfrmMain::RefreshLayoutCombo()
{
    if (!LayoutCombo)
        return;
    const bool updating = FUpdatingLayoutCombo;
    FUpdatingLayoutCombo = true;
    const QSignalBlocker blocker(LayoutCombo);
    LayoutCombo->clear();
    LayoutCombo->addItems(FLayouts.names());
    LayoutCombo->setCurrentIndex(LayoutCombo->findText(FLayout, Qt::MatchFixedString));
    FUpdatingLayoutCombo = updating;
}

void TfrmMain::DockDocumentPanel(TQZVDockPanel& APanel)
{
    TQZVDockSite& site = *FDockSite->Site();
    TQZVDockZone* space = site.Tree().SpaceZone();
    // Join the documents already there as a tab; the first document joins the space itself.
    TQZVDockPanel* neighbour = nullptr;
    for (TfrmEditor* editor : FEditors) {
        TQZVDockPanel* panel = editor->DockPanel();
        if (panel && panel != &APanel && inDocumentArea(*panel, space)) {
            neighbour = panel;
            break;
        }
    }
    if (!inDocumentArea(APanel, space)) {
        APanel.SetPanelVisible(true);
        site.DockPanel(&APanel, neighbour ? neighbour->Zone() : space, DockAlign::Tabs);
    }
    APanel.SetPanelVisible(true);
    if (TQZVDockZone* group = APanel.Zone() ? APanel.Zone()->Parent() : nullptr; group && group->Kind() == zkTabs)
        group->SetSelectedPage(APanel.Zone());
    site.UpdateLayout();
    FDockManager->Activate(&APanel);
}

void TfrmMain::changeEvent(QEvent* AEvent)
{
    QMainWindow::changeEvent(AEvent);
    if (StylesCombo && (AEvent->type() == QEvent::StyleChange || AEvent->type() == QEvent::PaletteChange)) {
        const QSignalBlocker blocker(StylesCombo);
        StylesCombo->setCurrentIndex(StylesCombo->findText(currentStudioStyle()));
    }
}

void TfrmMain::ShowEditor(TfrmEditor& AEditor)
{
    if (TQZVDockPanel* panel = AEditor.DockPanel())
        DockDocumentPanel(*panel);
    SetCurrentEditor(&AEditor);
}

void TfrmMain::FillStylesCombo()
{
    const QSignalBlocker blocker(StylesCombo);
    StylesCombo->clear();
    StylesCombo->addItems(studioStyleNames());
    StylesCombo->setCurrentIndex(StylesCombo->findText(currentStudioStyle()));
}

} // namespace qzv
