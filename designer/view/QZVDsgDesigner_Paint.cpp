// What the designer draws: the overlay with icons, handles and drag feedback, the grid on the
// root, and the context menu.
#include "QZVDsgDesigner.h"

#include "QZVDsgServices.h"

#include <platform/vcl/Controls.h>

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>

namespace qzv {

using namespace Qt::StringLiterals;

// Lies over the designed root's children and shows what the designer draws; mouse input goes
// through it to the controls below, where the designer's filter takes it.
class DesignOverlay : public QWidget {
public:
    DesignOverlay(TQZVDesigner& ADesigner, QWidget* AParent) : QWidget(AParent), m_designer(ADesigner)
    {
        // Without a system background Qt does not fill the widget before painting, so the controls
        // below stay visible wherever paintOverlay draws nothing.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override { m_designer.paintOverlay(this); }

private:
    // A plain reference, so the designer has to exist for as long as the overlay can be painted.
    TQZVDesigner& m_designer;
};

namespace {

// Mixes each channel linearly: 0 gives AFrom, 1 gives ATo, and white towards black by 0.1 gives a
// 90 percent grey. Alpha is not carried over, so the result is opaque.
QColor blend(const QColor& AFrom, const QColor& ATo, double AAmount)
{
    return QColor::fromRgbF(float(AFrom.redF() + (ATo.redF() - AFrom.redF()) * AAmount),
                            float(AFrom.greenF() + (ATo.greenF() - AFrom.greenF()) * AAmount),
                            float(AFrom.blueF() + (ATo.blueF() - AFrom.blueF()) * AAmount));
}

// The built-in picture of a non-visual component: a small box with the initials of its class.
void drawBuiltInIcon(QPainter& APainter, const QRect& ACell, const QString& AClassName, const QPalette& APalette)
{
    const QRect box(ACell.center() - QPoint(11, 11), QSize(22, 22));
    APainter.setPen(QPen(APalette.color(QPalette::Dark), 1));
    APainter.setBrush(APalette.color(QPalette::Base));
    APainter.drawRoundedRect(box.adjusted(0, 0, -1, -1), 3, 3);
    QString initials;
    // The leading T of a class name is dropped unless it is the whole name. TOpenDialog thus
    // becomes OpenDialog and shows OD.
    const QString name = AClassName.startsWith(u'T') && AClassName.size() > 1 ? AClassName.mid(1) : AClassName;
    for (const QChar c : name)
        if (c.isUpper() && initials.size() < 2)
            initials += c;
    // A name without capitals falls back to its first two characters.
    if (initials.isEmpty())
        initials = name.left(2);
    QFont font = APainter.font();
    font.setPixelSize(10);
    font.setBold(true);
    APainter.setFont(font);
    APainter.setPen(APalette.color(QPalette::Text));
    APainter.drawText(box, Qt::AlignCenter, initials);
}

} // namespace

QMenu* TQZVDesigner::PopupMenu() const
{
    return FPopupMenu;
}

void TQZVDesigner::SetPopupMenu(QMenu* AValue)
{
    FPopupMenu = AValue;
}

// Brings the overlay up to date after a change to anything it shows; it is created at the first
// need. The painting itself is just scheduled by update(), so several calls in a row cost one
// repaint.
void TQZVDesigner::updateOverlay()
{
    if (!FActive)
        return;
    QWidget* surface = SurfaceWidget();
    if (!surface)
        return;
    if (!FOverlay)
        FOverlay = new DesignOverlay(*this, surface);
    if (FOverlay->geometry() != surface->rect())
        FOverlay->setGeometry(surface->rect());
    // Raised at each call, because a control added to the surface later would otherwise lie above
    // the overlay.
    FOverlay->raise();
    FOverlay->show();
    FOverlay->update();
}

// Returns eight rectangles indexed by the pp values, where an empty one means no handle there.
// Both paintOverlay and handleAt use the result, so what is drawn and what can be grabbed agree.
std::vector<QRect> TQZVDesigner::HandleRects(TComponent* AComponent) const
{
    std::vector<QRect> result(8);
    if (!AComponent || AComponent == Root() || std::find(FSelected.begin(), FSelected.end(), AComponent) == FSelected.end())
        return result;
    if (FDrag == Drag::Move || FDrag == Drag::Resize)
        return result;  // hidden while dragging
    const QRect r = ComponentRect(AComponent);
    const int l = r.x(), t = r.y(), w = r.width(), h = r.height();
    const bool single = FSelected.size() == 1;
    constexpr int size = 6;
    // A single selection has its handles centred on the edges, a multiple one has them inside the
    // corners. For a control at (100,50) of 80 by 30, the left and right handles start at 97 and
    // 177 when single, and at 100 and 174 otherwise.
    const int top = single ? t - 3 : t;
    const int middleY = t + h / 2 - 3;
    const int bottom = single ? t + h - 3 : t + h - 6;
    const int left = single ? l - 3 : l;
    const int middleX = l + w / 2 - 3;
    const int right = single ? l + w - 3 : l + w - 6;
    result[ppTopLeft] = QRect(left, top, size, size);
    result[ppTopRight] = QRect(right, top, size, size);
    result[ppBottomRight] = QRect(right, bottom, size, size);
    result[ppBottomLeft] = QRect(left, bottom, size, size);
    if (single) {
        result[ppTop] = QRect(middleX, top, size, size);
        result[ppRight] = QRect(right, middleY, size, size);
        result[ppBottom] = QRect(middleX, bottom, size, size);
        result[ppLeft] = QRect(left, middleY, size, size);
    }
    return result;
}

void TQZVDesigner::paintOverlay(QWidget* AOverlay)
{
    QPainter painter(AOverlay);
    const QPalette palette = AOverlay->palette();
    const QColor window = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);

    // Icons of non-visual components, with their names below when asked.
    for (TComponent* component : NonvisualComponents()) {
        const QRect cell = ComponentRect(component);
        // A face a shade off the form's, so that the raised frame shows in light and dark alike.
        painter.fillRect(cell, blend(window, text, 0.1));
        // Light on the top and left, shadow on the bottom and right, gives the cell its raised
        // look.
        painter.setPen(palette.color(QPalette::Light));
        painter.drawLine(cell.topLeft(), cell.topRight());
        painter.drawLine(cell.topLeft(), cell.bottomLeft());
        painter.setPen(palette.color(QPalette::Shadow));
        painter.drawLine(cell.bottomLeft(), cell.bottomRight());
        painter.drawLine(cell.topRight(), cell.bottomRight());
        QIcon icon;
        if (FServiceProvider && (FServiceOptions & dsoUseCompImageService))
            if (auto* service = FServiceProvider->Services().Find<IQZVCompImageService>())
                service->GetCompImageParams(this, GetClassOf(component->metaObject()), icon);
        // The icon stays null when there is no service or it supplies no picture, and then the
        // initials are drawn.
        if (!icon.isNull())
            icon.paint(&painter, QRect(cell.center() - QPoint(11, 11), QSize(24, 24)));
        else
            drawBuiltInIcon(painter, cell, component->ClassName(), palette);
        if (FShowComponentCaptions) {
            const QFontMetrics metrics(AOverlay->font());
            const int width = metrics.horizontalAdvance(component->Name());
            painter.setPen(text);
            painter.setFont(AOverlay->font());
            // Centred under the icon, but kept on the form when the icon sits at its edge.
            const int left = std::clamp(cell.center().x() - width / 2, 0, std::max(AOverlay->width() - width - 1, 0));
            painter.drawText(QRect(left, cell.y() + FIconHeight, width + 1, metrics.height()),
                             Qt::AlignCenter, component->Name());
        }
    }

    // Grab handles of the selection.
    const bool focused = Focused();
    const bool single = FSelected.size() == 1;
    const auto themed = [&](double AAmount) { return blend(window, text, AAmount); };
    for (TComponent* component : FSelected) {
        if (component == Root())
            continue;
        QColor fill, border;
        // Locks are shown just for a single, focused selection: the fill tells that moving is
        // locked and the border that sizing is.
        if (single && focused) {
            fill = HandleColor.isValid() ? HandleColor : themed(0.85);
            border = HandleBorderColor.isValid() ? HandleBorderColor : themed(0.85);
            const TQZVDesignerLockMode lock = lockOf(component);
            if (lock & lmNoMove)
                fill = LockedHandleColor;
            if (lock & lmNoResize)
                border = LockedHandleColor;
        } else if (single) {
            fill = InactiveHandleColor.isValid() ? InactiveHandleColor : themed(0.45);
            border = InactiveHandleBorderColor.isValid() ? InactiveHandleBorderColor : themed(0.85);
        } else {
            fill = MultiSelectHandleColor.isValid() ? MultiSelectHandleColor : themed(0.5);
            border = MultiSelectHandleBorderColor.isValid() ? MultiSelectHandleBorderColor : themed(0.5);
        }
        for (const QRect& handle : HandleRects(component)) {
            if (handle.isEmpty())
                continue;
            painter.fillRect(handle, fill);
            painter.setPen(border);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(handle.adjusted(0, 0, -1, -1));
        }
    }

    // Drag feedback.
    const QColor grey(0x80, 0x80, 0x80);
    switch (FDrag) {
    case Drag::RubberBand:
        painter.setPen(QPen(grey, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(FDragRect.adjusted(0, 0, -1, -1));
        break;
    case Drag::Move:
        // A two pixel pen reaches one pixel to each side of its path, so the rectangle is drawn in
        // by one to keep the stroke within the control's area. The controls themselves stay in
        // place until finishDrag.
        painter.setPen(QPen(grey, 2));
        painter.setBrush(Qt::NoBrush);
        for (TComponent* component : FDragItems)
            painter.drawRect(ComponentRect(component).translated(FDragOffset).adjusted(1, 1, -1, -1));
        break;
    case Drag::Resize:
    case Drag::Insert:
        painter.setPen(QPen(grey, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(FDragRect.adjusted(1, 1, -1, -1));
        break;
    default:
        break;
    }
    painter.setPen(QPen(grey, 1));
    // Outside a drag the list is empty, since finishDrag clears it.
    for (const AlignLine& line : FAlignLines) {
        if (line.Vertical)
            painter.drawLine(line.At, line.From, line.At, line.To);
        else
            painter.drawLine(line.From, line.At, line.To, line.At);
    }
}

// Must be called during the surface's paint event, as eventFilter does. Both grid steps have to be
// above zero, or the divisions and loops below break down.
void TQZVDesigner::paintGrid(QWidget* ARootWidget)
{
    if (!FGrid.Visible())
        return;
    const QPalette palette = ARootWidget->palette();
    const QColor dot = FGrid.Color().isValid()
        ? FGrid.Color()
        : blend(palette.color(QPalette::Window), palette.color(QPalette::WindowText), 0.55);
    QPainter painter(ARootWidget);
    painter.setPen(dot);
    const QRect area = ARootWidget->rect();
    QList<QPoint> points;
    // An upper estimate, so the list grows without reallocating: 100 pixels with a step of 8 give
    // 13 columns, from 0 to 96.
    points.reserve((area.width() / FGrid.XStep() + 1) * (area.height() / FGrid.YStep() + 1));
    for (int y = 0; y < area.height(); y += FGrid.YStep())
        for (int x = 0; x < area.width(); x += FGrid.XStep())
            points.append(QPoint(x, y));
    painter.drawPoints(points.constData(), int(points.size()));
}

// Prepares a menu just before it opens. The designer's items carry a property, so a menu that is
// used again loses the old ones and keeps those of its owner.
void TQZVDesigner::AdjustMenu(QMenu* AMenu)
{
    // Items of earlier openings go first.
    for (QAction* action : AMenu->actions())
        if (action->property("qzvDesignerItem").toBool()) {
            AMenu->removeAction(action);
            delete action;
        }
    const auto add = [&](const QString& AText, bool AEnabled, std::function<void()> AFunction) {
        QAction* action = AText == u"-"_s ? AMenu->addSeparator() : AMenu->addAction(AText);
        action->setProperty("qzvDesignerItem", true);
        action->setEnabled(AEnabled);
        if (AFunction)
            QObject::connect(action, &QAction::triggered, this, [this, AFunction] {
                // The action runs after popup() has returned, outside the guard around the event
                // that opened the menu, so it needs its own.
                try {
                    AFunction();
                } catch (const Exception& e) {
                    reportError(e.Message());
                }
            });
    };
    // Counted after the old items are gone and before new ones come, so it tells whether the menu
    // has items that the designer did not add itself.
    const bool hadItems = !AMenu->actions().isEmpty();
    // The designer's own menu gets the default items in any case, an assigned one just when the
    // option asks for them.
    if (AMenu != FPopupMenu.data() || (FMenuOptions & dmoAddDefaultItems)) {
        add(u"Cut"_s, CanCutToClipboard(), [this] { CutToClipboard(); });
        add(u"Copy"_s, CanCopyToClipboard(), [this] { CopyToClipboard(); });
        add(u"Paste"_s, CanPasteFromClipboard(), [this] { PasteFromClipboard(); });
        add(u"-"_s, true, {});
        add(u"Select all"_s, true, [this] { SelectAll(); });
        if (hadItems)
            add(u"-"_s, true, {});
    }
    if ((FMenuOptions & dmoAddCompEditorItems) && (FServiceOptions & dsoUseObjEditService) && FServiceProvider
        && DefaultComponent())
        if (auto* service = FServiceProvider->Services().Find<IQZVObjEditService>())
            service->AdjustMenu(this, DefaultComponent(), AMenu);
}

void TQZVDesigner::showContextMenu(QPoint ARootPos)
{
    QWidget* surface = SurfaceWidget();
    if (!surface)
        return;
    QPoint pos = ARootPos;
    if (pos == QPoint(-1, -1)) {
        // From the keyboard: at the selected control's top-right corner, or the form's corner.
        TComponent* current = DefaultComponent();
        // An empty QPoint is (0,0), the surface's top-left corner; it serves for the root, for
        // several components or for no selection.
        pos = current && current != Root() && FSelected.size() == 1 ? ComponentRect(current).topRight() : QPoint();
    }
    bool handled = false;
    // The handler can show something of its own and set the flag, which keeps the menu from
    // opening.
    if (OnContextPopup)
        OnContextPopup(this, pos, handled);
    if (handled)
        return;
    QMenu* menu = FPopupMenu;
    if (!menu) {
        menu = new QMenu(surface);
        // The temporary menu deletes itself when it closes, as no field keeps it. An assigned menu
        // stays and is cleaned up by AdjustMenu at its next opening.
        menu->setAttribute(Qt::WA_DeleteOnClose);
    }
    AdjustMenu(menu);
    menu->popup(surface->mapToGlobal(pos));
}

} // namespace qzv
