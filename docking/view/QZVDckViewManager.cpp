// The view manager: panel frames, floating windows, activation and layout files.
// Dragging: QZVDckViewManager_Drag.cpp.
#include "QZVDckViewManager.h"
#include "QZVDckPanelFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace qzv {

// ---- floating windows ---------------------------------------------------------------------------

TQZVFloatingForm::TQZVFloatingForm(TQZVDockViewManager& AManager, TQZVDockSite& ASite,
                                   QWidget* AParent)
    : QWidget(AParent, Qt::Tool), FManager(AManager)
{
    setObjectName(QStringLiteral("FloatingForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FSiteView = new TQZVDockSiteView(AManager, ASite, this);
    layout->addWidget(FSiteView);
    // A stored rectangle without width or height cannot be restored, so the window then opens at
    // 300 by 200.
    const QRect r = ASite.FloatingRect();
    if (r.width() > 0 && r.height() > 0)
        setGeometry(r);
    else
        resize(300, 200);
    UpdateTitle();
}

void TQZVFloatingForm::UpdateTitle()
{
    QStringList captions;
    if (TQZVDockSite* site = FSiteView->Site())
        for (int i = 0; i < site->PanelCount(); ++i)
            if (site->Panel(i)->PanelVisible())
                captions << site->Panel(i)->Caption();
    setWindowTitle(captions.join(u", "));
}

// Copies the window's geometry into the model while the user moves or sizes it, so that SyncAll
// can reopen a hidden window in the same place. Nothing is stored while the window is hidden.
void TQZVFloatingForm::StoreRect()
{
    if (TQZVDockSite* site = FSiteView->Site(); site && isVisible())
        site->SetFloatingRect(geometry());
}

void TQZVFloatingForm::moveEvent(QMoveEvent* AEvent)
{
    StoreRect();
    QWidget::moveEvent(AEvent);
}

void TQZVFloatingForm::resizeEvent(QResizeEvent* AEvent)
{
    StoreRect();
    QWidget::resizeEvent(AEvent);
}

// The event is ignored, so Qt does not hide the window itself; SyncAll does that once the site has
// no visible content left.
void TQZVFloatingForm::closeEvent(QCloseEvent* AEvent)
{
    // Closing the window closes its panels; they stay in the site, hidden, ready to be shown.
    AEvent->ignore();
    if (TQZVDockSite* site = FSiteView->Site()) {
        // The list is copied first: closing a panel can run the model's hooks, and the loop must
        // not depend on the site's indices meanwhile.
        std::vector<TQZVDockPanel*> panels;
        for (int i = 0; i < site->PanelCount(); ++i)
            panels.push_back(site->Panel(i));
        for (TQZVDockPanel* panel : panels)
            FManager.ClosePanel(panel);
    }
}

// ---- manager ------------------------------------------------------------------------------------

TQZVDockViewManager::TQZVDockViewManager(QObject* AParent)
    : QObject(AParent), FModel(std::make_unique<TQZVDockManager>()),
      FParking(std::make_unique<QWidget>()), FTarget(std::make_unique<TQZVDockDropTarget>())
{
    FParking->setObjectName(QStringLiteral("DockParking"));
    TQZVDockStyleMetrics metrics;
    metrics.SplitterSize = 4;
    metrics.TabAreaSize = 24;
    metrics.AutoHideStripSize = 24;
    FModel->SetStyleMetrics(metrics);
    QList<QRect> areas;
    for (QScreen* screen : QGuiApplication::screens())
        areas << screen->availableGeometry();
    FModel->SetWorkAreas(areas);
    // The hooks capture this, so the destructor has to clear them before the members go.
    FModel->OnLayoutChange = [this] { SyncAll(); };
    FModel->OnAttachFloatingSite = [this](TQZVDockSite& ASite) { AttachFloatingSite(ASite); };
    FModel->OnDestroyFloatingSite = [this](TQZVDockSite& ASite) { DestroyFloatingSite(ASite); };
    FModel->OnActiveChanged = [this](TQZVDockPanel* APanel) {
        // The hook passes just the newly active panel, so the frames and views are repainted
        // without working out which one lost its active look.
        for (auto& [panel, frame] : FFrames)
            if (frame)
                frame->update();
        for (TQZVDockSiteView* view : FViews)
            view->update();
        emit ActivePanelChanged(APanel);
    };
    // Walks up from the widget that got the focus to the nearest panel frame and makes its panel
    // active. Focus that lands outside the frames, or nowhere, leaves the active panel as it is.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* ANow) {
        for (QWidget* w = ANow; w; w = w->parentWidget())
            if (auto* frame = qobject_cast<TQZVDockPanelFrame*>(w)) {
                FModel->SetActivePanel(frame->Panel());
                return;
            }
    });
}

TQZVDockViewManager::~TQZVDockViewManager()
{
    // Deleting the windows below can call back into the manager. With the flag set and the hooks
    // cleared, no sync starts and FFloating does not change under the loop.
    FDestroying = true;
    FModel->OnLayoutChange = nullptr;
    FModel->OnAttachFloatingSite = nullptr;
    FModel->OnDestroyFloatingSite = nullptr;
    FModel->OnActiveChanged = nullptr;
    // The floating windows' views point into model sites that go with the model.
    for (auto& [site, form] : FFloating)
        delete form.data();
    FFloating.clear();
}

void TQZVDockViewManager::RegisterView(TQZVDockSiteView* AView)
{
    FViews.push_back(AView);
}

void TQZVDockViewManager::UnregisterView(TQZVDockSiteView* AView)
{
    std::erase(FViews, AView);
    if (TQZVDockSite* site = AView->Site())
        for (int i = 0; i < site->PanelCount(); ++i)
            FFrames.erase(site->Panel(i));
}

QWidget* TQZVDockViewManager::MainWindow() const
{
    for (TQZVDockSiteView* view : FViews)
        if (view->Site() && !view->Site()->Floating())
            return view->window();
    return nullptr;
}

TQZVDockPanel* TQZVDockViewManager::AddPanel(TQZVDockSiteView& ASite, const QString& AName,
                                             const QString& ACaption, QWidget* AClient,
                                             TQZVDockClientKind AKind)
{
    TQZVDockSite* site = ASite.Site();
    if (!site)
        return nullptr;
    // The frame exists before the model's change notice places it.
    TQZVDockPanel* panel = nullptr;
    {
        // With FSyncing set, a change notice from inside AddPanel only sets FSyncAgain. Otherwise
        // a sync could run before FFrames knows the panel, and EnsureFrame could give it a frame
        // without its client. The old value is put back because a caller inside a running sync
        // needs it to stay true.
        const bool syncing = FSyncing;
        FSyncing = true;
        panel = site->AddPanel(AName, AKind);
        FSyncing = syncing;
    }
    panel->SetCaption(ACaption);
    FFrames[panel] = new TQZVDockPanelFrame(*this, panel, AClient, &ASite);
    SyncAll();
    return panel;
}

// Uses find rather than operator[], so that asking adds no entry. The result is null for an
// unknown panel and also for a frame Qt has deleted, since the QPointer clears itself.
TQZVDockPanelFrame* TQZVDockViewManager::FrameOf(const TQZVDockPanel* APanel) const
{
    auto it = FFrames.find(APanel);
    return it == FFrames.end() ? nullptr : it->second.data();
}

// A panel without a living frame gets a new one with no client, parked until a view takes it.
TQZVDockPanelFrame* TQZVDockViewManager::EnsureFrame(TQZVDockPanel* APanel)
{
    QPointer<TQZVDockPanelFrame>& frame = FFrames[APanel];
    if (!frame)
        frame = new TQZVDockPanelFrame(*this, APanel, nullptr, FParking.get());
    return frame;
}

TQZVDockSiteView* TQZVDockViewManager::ViewOf(const TQZVDockSite* ASite) const
{
    for (TQZVDockSiteView* view : FViews)
        if (view->Site() == ASite)
            return view;
    return nullptr;
}

TQZVFloatingForm* TQZVDockViewManager::FloatingFormOf(const TQZVDockSite* ASite) const
{
    auto it = FFloating.find(ASite);
    return it == FFloating.end() ? nullptr : it->second.data();
}

// Follows the model's site order, as the hash order of FFloating is unspecified.
std::vector<TQZVFloatingForm*> TQZVDockViewManager::FloatingForms() const
{
    std::vector<TQZVFloatingForm*> result;
    for (int i = 0; i < FModel->SiteCount(); ++i)
        if (TQZVFloatingForm* form = FloatingFormOf(FModel->GetSites(i)))
            result.push_back(form);
    return result;
}

void TQZVDockViewManager::AttachFloatingSite(TQZVDockSite& ASite)
{
    // Both the model's hook and SyncAll can ask for the same site; the second request must not
    // open another window.
    if (FloatingFormOf(&ASite))
        return;
    auto* form = new TQZVFloatingForm(*this, ASite, MainWindow());
    FFloating[&ASite] = form;
    // A new floating site has not been laid out yet: its window gives it a size now.
    ASite.SetClientRect(QRect(QPoint(0, 0), form->size()));
}

void TQZVDockViewManager::DestroyFloatingSite(TQZVDockSite& ASite)
{
    auto it = FFloating.find(&ASite);
    if (it == FFloating.end())
        return;
    // Copied out because erase destroys the map's own pointer. With the entry gone first, a nested
    // call for this site ends at the lookup.
    QPointer<TQZVFloatingForm> form = it->second;
    FFloating.erase(it);
    if (!form)
        return;
    // The frames live on (parked) and the window goes once the event that led here is done.
    for (int i = 0; i < ASite.PanelCount(); ++i)
        if (TQZVDockPanelFrame* frame = FrameOf(ASite.Panel(i)))
            frame->setParent(FParking.get());
    // The frames had to be moved out above, as Qt deletes children with their window. The view
    // gives up the site now because the window lives on until the event loop handles deleteLater.
    form->SiteView()->DetachSite();
    form->hide();
    form->deleteLater();
}

// Brings the widgets in line with the model in a fixed order: windows for floating sites that lack
// one, layout of the views, titles and visibility of the windows, and last the parking of frames
// that no view shows. A call from within a running sync just requests another pass, which avoids
// recursion.
void TQZVDockViewManager::SyncAll()
{
    if (FDestroying)
        return;
    if (FSyncing) {
        FSyncAgain = true;
        return;
    }
    FSyncing = true;
    // Limits the loop to four passes: after the fourth, ++rounds is 4 and the test fails even if
    // FSyncAgain is set, so changes that keep causing new notices cannot hang the program.
    int rounds = 0;
    do {
        FSyncAgain = false;
        for (int i = 0; i < FModel->SiteCount(); ++i) {
            TQZVDockSite* site = FModel->GetSites(i);
            if (site->Floating() && site->PanelCount() > 0 && !FloatingFormOf(site))
                AttachFloatingSite(*site);
        }
        const std::vector<TQZVDockSiteView*> views = FViews;
        for (TQZVDockSiteView* view : views)
            view->SyncToModel();
        for (int i = 0; i < FModel->SiteCount(); ++i) {
            TQZVDockSite* site = FModel->GetSites(i);
            TQZVFloatingForm* form = FloatingFormOf(site);
            if (!form)
                continue;
            form->UpdateTitle();
            const bool content = site->RootZone()->ContainsVisibleContent();
            // The stored rectangle is applied only on the way from hidden to shown; a window
            // already visible keeps the geometry the user gave it.
            if (content && !form->isVisible()) {
                if (site->FloatingRect().width() > 0)
                    form->setGeometry(site->FloatingRect());
                form->show();
            } else if (!content && form->isVisible()) {
                form->hide();
            }
        }
        // Frames of panels no view shows (their site has no window) wait hidden.
        for (auto& [panel, frame] : FFrames) {
            if (!frame)
                continue;
            // The key is dereferenced here, so a panel must leave FFrames before it is destroyed.
            const TQZVDockSite* site = panel->Site();
            if (!site || !ViewOf(site)) {
                frame->hide();
                frame->setParent(FParking.get());
            }
        }
    } while (FSyncAgain && ++rounds < 4);
    FSyncing = false;
}

// The panel stops being active before it is hidden, so the model is not left with a hidden active
// panel. Its frame stays in FFrames for ShowPanel.
void TQZVDockViewManager::ClosePanel(TQZVDockPanel* APanel)
{
    if (!APanel)
        return;
    if (FModel->ActivePanel() == APanel)
        FModel->SetActivePanel(nullptr);
    APanel->SetPanelVisible(false);
}

void TQZVDockViewManager::RemovePanel(TQZVDockPanel* APanel)
{
    if (!APanel || !APanel->Site())
        return;
    if (FModel->ActivePanel() == APanel)
        FModel->SetActivePanel(nullptr);
    auto it = FFrames.find(APanel);
    if (it != FFrames.end()) {
        if (TQZVDockPanelFrame* frame = it->second) {
            // Parked and hidden, the frame gets no input or paint before it goes.
            frame->hide();
            frame->setParent(FParking.get());
            frame->deleteLater();
        }
        // The entry goes before the model removes the panel: a sync started by that removal would
        // read the panel through this key.
        FFrames.erase(it);
    }
    APanel->Site()->RemovePanel(APanel);
}

void TQZVDockViewManager::ShowPanel(TQZVDockPanel* APanel)
{
    if (!APanel)
        return;
    // Visible first, active second: Activate gives the client the focus only if its frame can
    // already be seen.
    APanel->SetPanelVisible(true);
    Activate(APanel);
}

void TQZVDockViewManager::TogglePin(TQZVDockPanel* APanel)
{
    TQZVDockZone* zone = APanel ? APanel->Zone() : nullptr;
    if (!zone)
        return;
    if (zone->IsAutoHidden()) {
        // The flag may sit above the panel's own zone, as when a whole tab group was pinned. The
        // loop climbs to the zone that carries it; clearing it on the panel's zone would leave the
        // group auto-hidden.
        while (zone->Parent() && !zone->AutoHide())
            zone = zone->Parent();
        zone->SetAutoHide(false);
    } else {
        // A tab group goes to its strip as a whole.
        if (zone->Parent() && zone->Parent()->Kind() == zkTabs)
            zone = zone->Parent();
        zone->SetAutoHide(true);
    }
    if (TQZVDockSiteView* view = ViewOf(APanel->Site()))
        view->SlideIn();
    SyncAll();
}

// The panel becomes active in the model even if it has no frame, no client or a hidden frame; it
// then just gets no keyboard focus.
void TQZVDockViewManager::Activate(TQZVDockPanel* APanel)
{
    FModel->SetActivePanel(APanel);
    if (TQZVDockPanelFrame* frame = FrameOf(APanel))
        if (QWidget* client = frame->Client(); client && frame->isVisible())
            client->setFocus(Qt::OtherFocusReason);
}

void TQZVDockViewManager::CycleDocuments(bool AForward)
{
    TQZVDockPanel* active = FModel->ActivePanel();
    TQZVDockZone* tabs = active && active->Zone() ? active->Zone()->Parent() : nullptr;
    if (!tabs || tabs->Kind() != zkTabs) {
        // Not in a tab group: the first group of documents of the main site.
        tabs = nullptr;
        for (TQZVDockSiteView* view : FViews) {
            if (!view->Site() || view->Site()->Floating())
                continue;
            // Depth-first search with an explicit stack. One document child is enough for a tab
            // group with visible content to qualify.
            std::vector<TQZVDockZone*> stack{view->Site()->RootZone()};
            while (!stack.empty() && !tabs) {
                TQZVDockZone* z = stack.back();
                stack.pop_back();
                if (z->Kind() == zkTabs && z->ContainsVisibleContent())
                    for (int i = 0; i < z->ChildCount() && !tabs; ++i)
                        if (z->Child(i)->Panel() && z->Child(i)->Panel()->ClientKind() == dkDocument)
                            tabs = z;
                for (int i = 0; i < z->ChildCount(); ++i)
                    stack.push_back(z->Child(i));
            }
            if (tabs)
                break;
        }
    }
    if (!tabs)
        return;
    std::vector<TQZVDockZone*> pages;
    for (int i = 0; i < tabs->ChildCount(); ++i)
        if (tabs->Child(i)->ContainsVisibleContent() && !tabs->Child(i)->IsEmptySpace())
            pages.push_back(tabs->Child(i));
    if (pages.empty())
        return;
    const auto at = std::find(pages.begin(), pages.end(), tabs->SelectedPage());
    int index = at == pages.end() ? 0 : int(at - pages.begin());
    // Adding size - 1 steps back without a negative remainder: with 3 pages and index 0, back
    // gives (0 + 2) % 3 = 2 and forward gives 1. A single page leads to itself.
    index = (index + (AForward ? 1 : int(pages.size()) - 1)) % int(pages.size());
    TQZVDockZone* page = pages[size_t(index)];
    std::vector<TQZVDockZone*> panels;
    page->GetPanelZones(false, panels);
    // The page is selected before its panel is activated, since a frame on an unselected page may
    // be hidden and would get no focus.
    tabs->SetSelectedPage(page);
    if (!panels.empty())
        Activate(panels.front()->Panel());
}

bool TQZVDockViewManager::SaveLayout(const QString& AFileName, QString* AError)
{
    // Takes over the geometry of the visible windows, so that the file matches the screen; a
    // hidden window keeps the rectangle stored earlier.
    for (int i = 0; i < FModel->SiteCount(); ++i) {
        TQZVDockSite* site = FModel->GetSites(i);
        if (TQZVFloatingForm* form = FloatingFormOf(site); form && form->isVisible())
            site->SetFloatingRect(form->geometry());
    }
    try {
        FModel->SaveToFile(AFileName);
        return true;
    } catch (const Exception& e) {
        if (AError)
            *AError = e.Message();
        return false;
    }
}

bool TQZVDockViewManager::LoadLayout(const QString& AFileName, QString* AError)
{
    for (TQZVDockSiteView* view : FViews)
        view->SlideIn();
    bool ok = true;
    try {
        FModel->LoadFromFile(AFileName);
    } catch (const Exception& e) {
        if (AError)
            *AError = e.Message();
        ok = false;
    }
    // Also runs after a failed load, because the model may have changed before the exception came.
    SyncAll();
    return ok;
}

} // namespace qzv

#include "moc_QZVDckViewManager.cpp"
