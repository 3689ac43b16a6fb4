// The widget that shows one dock panel: its caption (title, auto-hide pin, close button) above the
// panel's client widget. Moving a panel between sites moves this frame, so the client lives on.
#pragma once

#include "Fwd.h"

#include <docking/QZVDckSite.h>

#include <QPointer>
#include <QWidget>

namespace qzv {

class TQZVDockPanelFrame : public QWidget {
    Q_OBJECT
public:
    TQZVDockPanelFrame(TQZVDockViewManager& AManager, TQZVDockPanel* APanel, QWidget* AClient,
                       QWidget* AParent);

    TQZVDockPanel* Panel() const { return FPanel; }
    QWidget* Client() const { return FClient.data(); }
    // Tool panels carry a caption; documents are told apart by their tabs alone.
    bool ShowsCaption() const;
    QRect CaptionRect() const;
    QRect CloseButtonRect() const;
    QRect PinButtonRect() const;
    // Lays the client out below the caption again (after a DPI or client-kind change).
    void UpdateMargins();

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    TQZVDpiValue Dpi() const;

    TQZVDockViewManager& FManager;
    TQZVDockPanel* FPanel;
    QPointer<QWidget> FClient;
    QPoint FPressPos;    // where a caption press started, for the drag threshold
    bool FPressed = false;
};

} // namespace qzv
