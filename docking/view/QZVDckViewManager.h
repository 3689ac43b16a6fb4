// Ties the dock widgets to one docking model: it owns the model's manager, keeps a frame per
// panel, creates and closes the floating windows, runs a panel drag from caption or tab to a hot
// spot, and saves and loads layout files for the widgets.
//
// Lifetime: the view manager must outlive its site views; it closes the floating windows itself.
#pragma once

#include "Fwd.h"
#include "QZVDckSiteView.h"

#include <docking/QZVDckSite.h>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <unordered_map>
#include <vector>

namespace qzv {

// A top-level window holding one floating site; it docks back when its panels are dragged onto
// another site.
class TQZVFloatingForm : public QWidget {
    Q_OBJECT
public:
    TQZVFloatingForm(TQZVDockViewManager& AManager, TQZVDockSite& ASite, QWidget* AParent);
    TQZVDockSiteView* SiteView() const { return FSiteView; }
    void UpdateTitle();

protected:
    void moveEvent(QMoveEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;

private:
    void StoreRect();
    TQZVDockViewManager& FManager;
    TQZVDockSiteView* FSiteView;
};

class TQZVDockViewManager : public QObject {
    Q_OBJECT
public:
    explicit TQZVDockViewManager(QObject* AParent = nullptr);
    ~TQZVDockViewManager() override;

    TQZVDockManager& Model() { return *FModel; }

    // A new panel in ASite showing AClient (which the panel's frame adopts).
    TQZVDockPanel* AddPanel(TQZVDockSiteView& ASite, const QString& AName, const QString& ACaption,
                            QWidget* AClient, TQZVDockClientKind AKind = dkTool);
    TQZVDockPanelFrame* FrameOf(const TQZVDockPanel* APanel) const;
    TQZVDockSiteView* ViewOf(const TQZVDockSite* ASite) const;
    TQZVFloatingForm* FloatingFormOf(const TQZVDockSite* ASite) const;
    std::vector<TQZVFloatingForm*> FloatingForms() const;
    const std::vector<TQZVDockSiteView*>& SiteViews() const { return FViews; }

    // Places every frame after a model change (also called by the model's change hook).
    void SyncAll();

    void ClosePanel(TQZVDockPanel* APanel);
    // Takes the panel out of its site for good; its frame and client widget are deleted later
    // (the caller may be running inside the client).
    void RemovePanel(TQZVDockPanel* APanel);
    void ShowPanel(TQZVDockPanel* APanel);
    // Pins a docked panel (its tab group, if it is in one) to its auto-hide strip, or docks an
    // auto-hidden one back.
    void TogglePin(TQZVDockPanel* APanel);
    void Activate(TQZVDockPanel* APanel);
    // Ctrl+Tab: the next (or previous) document tab of the active tab group.
    void CycleDocuments(bool AForward);

    // Dragging a panel. Positions are global.
    void BeginDrag(TQZVDockPanel* APanel, const QPoint& AGlobal);
    void DragTo(const QPoint& AGlobal);
    void Drop(const QPoint& AGlobal);
    void CancelDrag();
    bool Dragging() const { return FDragPanel != nullptr; }
    // Where a drop at the current position would put the panel (no view: it floats).
    const TQZVDockDropTarget& DropTarget() const;

    // Layout files. A file that cannot be read changes what it must not and nothing else: the
    // model applies what it can and keeps every panel; AError names the file and the fault.
    bool SaveLayout(const QString& AFileName, QString* AError = nullptr);
    bool LoadLayout(const QString& AFileName, QString* AError = nullptr);

signals:
    void ActivePanelChanged(TQZVDockPanel* APanel);

protected:
    // Escape cancels a drag, wherever the keyboard focus is.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    friend class TQZVDockSiteView;
    friend class TQZVFloatingForm;
    void RegisterView(TQZVDockSiteView* AView);
    void UnregisterView(TQZVDockSiteView* AView);
    TQZVDockPanelFrame* EnsureFrame(TQZVDockPanel* APanel);
    void AttachFloatingSite(TQZVDockSite& ASite);
    void DestroyFloatingSite(TQZVDockSite& ASite);
    void UpdateDropTarget(const QPoint& AGlobal);
    void ClearFeedback();
    QWidget* MainWindow() const;

    std::unique_ptr<TQZVDockManager> FModel;
    std::unique_ptr<QWidget> FParking; // holds frames of panels no view shows
    std::vector<TQZVDockSiteView*> FViews;
    std::unordered_map<const TQZVDockPanel*, QPointer<TQZVDockPanelFrame>> FFrames;
    std::unordered_map<const TQZVDockSite*, QPointer<TQZVFloatingForm>> FFloating;
    bool FSyncing = false;
    bool FSyncAgain = false;
    bool FDestroying = false;
    TQZVDockPanel* FDragPanel = nullptr;
    QSize FDragSize;
    std::unique_ptr<TQZVDockDropTarget> FTarget;
};

struct TQZVDockDropTarget {
    QPointer<TQZVDockSiteView> View; // null: the panel floats
    TQZVDockHotSpot Spot;
    QRect Preview; // in View's coordinates
};

} // namespace qzv
