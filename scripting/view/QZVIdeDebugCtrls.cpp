// The call stack views, the breakpoints view and the event log view.
#include "QZVIdeDebugCtrls.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>

using namespace Qt::StringLiterals;

namespace qzv {

// Puts Qt item views over debugger models: a list and a combo box of stack frames, a breakpoint
// tree and a message log. Each view's constructor wires the model and its signals first and
// attaches the source last, so the first update already finds the view complete. A frame chosen by
// the user goes to the source through SetStackFrameIndex, and a change of frame comes back through
// the model's SelectedFrameChanged. Delegates turn model roles into colours. The stack list and
// the breakpoint tree draw the text returned here while they have no rows.
QString ProcessNotAccessibleText()
{
    return u"Process is not accessible"_s;
}

namespace {

// Must run inside the view's paintEvent, after the base class has painted, because it opens its
// own painter on the viewport and draws on top of what is there.
void paintEmptyHint(QAbstractItemView& AView)
{
    QPainter p(AView.viewport());
    p.setPen(AView.palette().color(QPalette::Disabled, QPalette::Text));
    const QFontMetrics metrics(AView.font());
    // drawText takes the baseline, not the top, so the ascent is added: with an ascent of 12 the
    // baseline is at y = 14 and the text begins about 2 pixels below the edge.
    p.drawText(QPoint(3, metrics.ascent() + 2), ProcessNotAccessibleText());
}

} // namespace

// --- Row painting ---------------------------------------------------------------------------

void TQZVDebugItemDelegate::initStyleOption(QStyleOptionViewItem* AOption,
                                           const QModelIndex& AIndex) const
{
    // The base call fills the palette and text from the model, so the colour changes have to come
    // after it.
    QStyledItemDelegate::initStyleOption(AOption, AIndex);
    QPalette& pal = AOption->palette;
    // Dimming wins: a row that is both dimmed and in error is painted in the disabled colour, not
    // in red.
    if (AIndex.data(DimRole).toBool()) {
        pal.setColor(QPalette::Text, pal.color(QPalette::Disabled, QPalette::Text));
    } else if (AIndex.data(ErrorRole).toBool()) {
        // A red that reads on the view's base, light or dark.
        const bool dark = pal.color(QPalette::Base).lightness() < 128;
        pal.setColor(QPalette::Text, dark ? QColor(0xff, 0x70, 0x70) : QColor(0xc0, 0x10, 0x10));
    }
}

// Rows without a check box go to the base class. For the others the style paints the content to
// the right of the box, then the background under the box, and the frame and tick are drawn by
// hand on top.
void TQZVDebugItemDelegate::paint(QPainter* APainter, const QStyleOptionViewItem& AOption,
                                  const QModelIndex& AIndex) const
{
    QStyleOptionViewItem option = AOption;
    initStyleOption(&option, AIndex);
    if (!(option.features & QStyleOptionViewItem::HasCheckIndicator)) {
        // Gets the untouched AOption, because the base paint calls initStyleOption itself.
        QStyledItemDelegate::paint(APainter, AOption, AIndex);
        return;
    }
    // The style paints the row without its box; the box is ours, in the text colour, because
    // some styles draw it in the window colour, which vanishes on a dark base.
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // Has to be asked while option still carries HasCheckIndicator and the full row rectangle,
    // since the style derives the box position from both.
    const QRect box =
        style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, widget);
    const Qt::CheckState state = option.checkState;
    option.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    // right() is the last pixel inside the box, so a box ending at pixel 18 makes the content
    // start at 22, leaving three free pixels.
    option.rect.setLeft(box.right() + 4);
    style->drawControl(QStyle::CE_ItemViewItem, &option, APainter, widget);
    // Starts from the row's original rectangle, as option.rect no longer covers the box. Keeping
    // the state flags gives this strip the same selection background as the rest of the row.
    QStyleOptionViewItem band = AOption; // the selection under the box
    band.rect.setRight(box.right());
    band.text.clear();
    band.icon = QIcon();
    band.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    // Must precede the drawing of the box, which it would otherwise cover.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &band, APainter, widget);
    const bool selected = option.state & QStyle::State_Selected;
    const QColor ink =
        option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    // The half pixels put a 1 pixel pen on pixel centres, so antialiasing leaves the straight
    // edges sharp. A 16 by 16 box gives a 13 by 13 frame.
    const QRectF frame = QRectF(box).adjusted(1.5, 1.5, -1.5, -1.5);
    // The painter is shared by all rows of the view, so pen, brush and render hint are put back at
    // the end.
    APainter->save();
    APainter->setRenderHint(QPainter::Antialiasing);
    APainter->setPen(QPen(ink, 1));
    APainter->setBrush(Qt::NoBrush);
    APainter->drawRoundedRect(frame, 2, 2);
    if (state == Qt::Checked) {
        APainter->setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const qreal w = frame.width();
        const qreal h = frame.height();
        // The tick's corners are fractions of the frame, so it scales with the style's box. In a
        // 13 by 13 frame they are about (2.9, 6.8), (5.5, 9.6) and (10.4, 3.6).
        const QPointF points[] = {frame.topLeft() + QPointF(w * 0.22, h * 0.52),
                                  frame.topLeft() + QPointF(w * 0.42, h * 0.74),
                                  frame.topLeft() + QPointF(w * 0.80, h * 0.28)};
        APainter->drawPolyline(points, 3);
    }
    APainter->restore();
}

// --- Call stack -----------------------------------------------------------------------------

TQZVCallStackView::TQZVCallStackView(TQZVDebuggerSource* ASource, QWidget* AParent)
    : QListView(AParent), FModel(false)
{
    setModel(&FModel);
    setUniformItemSizes(true);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    connect(&FModel, &TQZVCallStackModel::SelectedFrameChanged, this,
            &TQZVCallStackView::FollowSource);
    // Connected after setModel, which gives the view a new selection model; a connection made
    // earlier would stay with the old one.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& ACurrent) {
                // The mode is tested when the signal arrives, so SetSourceIndexUpdate works
                // without reconnecting anything.
                if (FIndexUpdate == iuOnClick)
                    Choose(ACurrent);
            });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& AIndex) {
        if (FIndexUpdate == iuOnDblClick)
            Choose(AIndex);
    });
    SetSource(ASource);
}

// Sends the row number to the source as the frame index. It does nothing while FollowSource is
// moving the current row, or without a valid row, a source or frames.
void TQZVCallStackView::Choose(const QModelIndex& AIndex)
{
    if (!FFollowing && AIndex.isValid() && Source() && FModel.HasFrames())
        Source()->SetStackFrameIndex(AIndex.row());
}

// Moves the current row to the frame the source has selected; a negative index leaves the row
// alone. setCurrentIndex emits currentChanged before it returns, so in iuOnClick mode Choose runs
// inside this call, and FFollowing stops it from sending the index back.
void TQZVCallStackView::FollowSource(int AIndex)
{
    FFollowing = true;
    if (AIndex >= 0)
        setCurrentIndex(FModel.index(AIndex));
    FFollowing = false;
}

// Looks the frame up by row number on every call. The InBreak test comes before the lookup, so the
// debugger is not asked for frames while it is not stopped.
TQZVStackFrame* TQZVCallStackView::Selected() const
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !FModel.HasFrames() || !Source() || !Source()->InBreak())
        return nullptr;
    return Source()->Debugger()->StackFrames(current.row());
}

void TQZVCallStackView::paintEvent(QPaintEvent* AEvent)
{
    QListView::paintEvent(AEvent);
    if (FModel.rowCount() == 0)
        paintEmptyHint(*this);
}

TQZVCallStackComboBox::TQZVCallStackComboBox(TQZVDebuggerSource* ASource, QWidget* AParent)
    : QComboBox(AParent), FModel(true)
{
    setModel(&FModel);
    setSizeAdjustPolicy(AdjustToMinimumContentsLengthWithIcon);
    // With this size policy the width depends on the 24 characters, not on the longest entry, so a
    // change of frames does not shift the layout around it.
    setMinimumContentsLength(24);
    // A negative index shows row 0, since passing -1 to the combo box would leave it blank.
    connect(&FModel, &TQZVCallStackModel::SelectedFrameChanged, this,
            [this](int AIndex) { setCurrentIndex(AIndex < 0 ? 0 : AIndex); });
    // activated is emitted for the user's choices only, not for setCurrentIndex, so no guard like
    // FFollowing is needed here.
    connect(this, &QComboBox::activated, this, [this](int AIndex) {
        if (Source() && FModel.HasFrames())
            Source()->SetStackFrameIndex(AIndex);
    });
    SetSource(ASource);
}

// --- Breakpoints ----------------------------------------------------------------------------

TQZVBreakpointsView::TQZVBreakpointsView(TQZVDebuggerSource* ASource, QWidget* AParent)
    : QTreeView(AParent)
{
    setModel(&FModel);
    // The view does not take ownership of a delegate; the parent given here is what deletes it.
    setItemDelegate(new TQZVDebugItemDelegate(this));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    setAllColumnsShowFocus(true);
    header()->setSectionsClickable(false);
    header()->setStretchLastSection(false);
    // grep ORDER BPCOLUMNS
    static const int widths[] = {200, 75, 200, 200, 75, 75, 60};
    // Every column below colCount reads its own entry, so a new column needs a width in the table,
    // at its place in the column order.
    for (int i = 0; i < TQZVBreakpointsModel::colCount; ++i)
        setColumnWidth(i, widths[i]);
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& AIndex) {
        if (TQZVBreakpoint* bp = FModel.BreakpointOf(AIndex))
            Q_EMIT BreakpointEditRequested(bp);
    });
    SetSource(ASource);
}

TQZVBreakpoint* TQZVBreakpointsView::Selected() const
{
    return FModel.BreakpointOf(currentIndex());
}

// Space toggles the selected breakpoint and Delete removes it, both without modifiers only. Other
// keys, and these two when no breakpoint is selected, go to the tree.
void TQZVBreakpointsView::keyPressEvent(QKeyEvent* AEvent)
{
    TQZVBreakpoint* bp = Selected();
    if (bp && AEvent->modifiers() == Qt::NoModifier) {
        if (AEvent->key() == Qt::Key_Space) {
            bp->SetEnabled(!bp->Enabled());
            return;
        }
        if (AEvent->key() == Qt::Key_Delete) {
            // Read before the deletion, which may move the current index.
            const int row = currentIndex().row();
            bp->Delete();
            // Keeps the selection near the old place, so Delete can be pressed repeatedly. With 4
            // rows left after deleting row 4, min(4, 3) picks row 3, the new last one; after
            // deleting row 1, row 1 is picked again.
            if (FModel.rowCount() > 0)
                setCurrentIndex(FModel.index(std::min(row, FModel.rowCount() - 1), 0));
            return;
        }
    }
    QTreeView::keyPressEvent(AEvent);
}

void TQZVBreakpointsView::paintEvent(QPaintEvent* AEvent)
{
    QTreeView::paintEvent(AEvent);
    if (FModel.rowCount() == 0)
        paintEmptyHint(*this);
}

// --- Event log ------------------------------------------------------------------------------

namespace {

// Paints a message row in its kind's colours, text 3 pixels after the icon.
class TEventLogDelegate final : public QStyledItemDelegate {
public:
    explicit TEventLogDelegate(TQZVEventLogView& AView)
        : QStyledItemDelegate(&AView), FView(AView)
    {
    }

    // The height leaves room for the 16 pixel icon even with a small font: text 14 high gives 16 +
    // 2 = 18. Text 100 wide gives 22 + 100 + 8 = 130.
    QSize sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        const QFontMetrics metrics(AOption.font);
        const int height = std::max(metrics.boundingRect(u"Wg"_s).height(), 16) + 2;
        const int width = 16 + 3 + 3
                          + metrics.horizontalAdvance(AIndex.data(Qt::DisplayRole).toString()) + 8;
        return {width, height};
    }

    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption,
               const QModelIndex& AIndex) const override
    {
        const auto kind =
            TQZVDebugMsgKind(AIndex.data(TQZVEventLogModel::KindRole).toInt());
        const bool selected = AOption.state & QStyle::State_Selected;
        const TQZVEventLogView::MsgColors colors = FView.PaintColors(kind, selected);
        APainter->save();
        APainter->fillRect(AOption.rect, colors.Back);
        // Centres the icon vertically: in a row 20 high it has 2 pixels above and below.
        const QRect iconRect(AOption.rect.left() + 2,
                             AOption.rect.top() + (AOption.rect.height() - 16) / 2, 16, 16);
        if (selected) // the swapped colours may hide the icon: it keeps a base-coloured tile
            APainter->fillRect(iconRect.adjusted(-1, -1, 1, 1),
                               FView.palette().color(QPalette::Base));
        DebugMsgKindImage(kind).paint(APainter, iconRect);
        APainter->setPen(colors.Fore);
        APainter->setFont(AOption.font);
        const QRect textRect = AOption.rect.adjusted(16 + 2 + 3, 0, 0, 0);
        APainter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                           AIndex.data(Qt::DisplayRole).toString());
        if (AOption.state & QStyle::State_HasFocus) {
            APainter->setPen(QPen(colors.Fore, 1, Qt::DotLine));
            // A 1 pixel pen draws the right and bottom edges just outside the rectangle, so it is
            // shrunk by one to stay within the row.
            APainter->drawRect(AOption.rect.adjusted(0, 0, -1, -1));
        }
        APainter->restore();
    }

private:
    TQZVEventLogView& FView;
};

// A colour too close in lightness to its base (navy on a dark base) is mirrored in lightness,
// keeping its hue, so the kinds keep their colours on light and dark palettes.
QColor readableOn(const QColor& AColor, const QColor& ABase)
{
    // Lightness runs from 0 to 255. Navy has 64: on a white base the gap is 191 and it is kept,
    // while on a base of 30 the gap is 34 and it becomes 191.
    if (std::abs(AColor.lightness() - ABase.lightness()) >= 90)
        return AColor;
    const QColor hsl = AColor.toHsl();
    // When the mirrored value is also too close, a fixed one is used: 120 on a base of 50 mirrors
    // to 135, only 85 away, so 220 is taken.
    const int mirrored = 255 - hsl.lightness();
    // Mirroring a mid-tone may not help: then move it away from the base as far as it goes.
    const int lightness = std::abs(mirrored - ABase.lightness()) >= 90
                              ? mirrored
                              : (ABase.lightness() < 128 ? 220 : 60);
    // A grey has hue -1, which fromHsl accepts, so it stays grey.
    return QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), lightness);
}

} // namespace

TQZVEventLogView::TQZVEventLogView(TQZVDebuggerSource* ASource, QWidget* AParent)
    : QListView(AParent)
{
    // The loop counter is cast to the kind, so the kinds have to run from 0 without gaps.
    for (int i = 0; i < TQZVEventLogModel::kKindCount; ++i)
        FColors[std::size_t(i)] = DefaultColors(TQZVDebugMsgKind(i));
    setModel(&FModel);
    setItemDelegate(new TEventLogDelegate(*this));
    setUniformItemSizes(true);
    setSelectionMode(ExtendedSelection);
    setEditTriggers(NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(&FModel, &TQZVEventLogModel::RowsShown, this, [this] {
        // The last row also becomes the current one, which normally replaces the user's selection.
        if (FShowNewMessage && FModel.rowCount() > 0) {
            const QModelIndex last = FModel.index(FModel.rowCount() - 1);
            setCurrentIndex(last);
            scrollTo(last);
        }
    });
    SetSource(ASource);
}

TQZVEventLogView::MsgColors TQZVEventLogView::DefaultColors(TQZVDebugMsgKind AKind)
{
    // grep ORDER TQZVDebugMsgKind
    static const QColor fore[] = {QColor(0x00, 0x00, 0x80), QColor(0xff, 0x00, 0x00),
                                  QColor(0xd9, 0x00, 0x00), QColor(0xff, 0x80, 0x80),
                                  QColor(0xd9, 0x00, 0x00), QColor(0xff, 0x80, 0x20)};
    // The clamp gives a kind outside the table the nearest entry, so 7 would get the sixth colour.
    return {fore[std::clamp(int(AKind), 0, 5)], QColor()};
}

void TQZVEventLogView::SetUseMsgColors(bool AValue)
{
    FUseMsgColors = AValue;
    viewport()->update();
}

void TQZVEventLogView::SetColors(TQZVDebugMsgKind AKind, const MsgColors& AValue)
{
    // The kind is used directly as the index, so it must be below kKindCount.
    FColors[std::size_t(AKind)] = AValue;
    viewport()->update();
}

TQZVEventLogView::MsgColors TQZVEventLogView::PaintColors(TQZVDebugMsgKind AKind,
                                                          bool ASelected) const
{
    const QPalette& pal = palette();
    if (!FUseMsgColors)
        return ASelected ? MsgColors{pal.color(QPalette::HighlightedText),
                                     pal.color(QPalette::Highlight)}
                         : MsgColors{pal.color(QPalette::Text), pal.color(QPalette::Base)};
    const MsgColors own = FColors[std::size_t(AKind)];
    const QColor back = own.Back.isValid() ? own.Back : pal.color(QPalette::Base);
    // Contrast is ensured before the swap, so it holds for selected rows too: navy on white simply
    // becomes white on navy.
    const QColor fore = readableOn(own.Fore, back);
    // Selected rows swap the two.
    return ASelected ? MsgColors{back, fore} : MsgColors{fore, back};
}

void TQZVEventLogView::CopyToClipboard() const
{
    QModelIndexList rows = selectionModel()->selectedRows();
    // selectedRows follows the order of selection, so the rows are sorted to copy the messages in
    // log order.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& A, const QModelIndex& B) { return A.row() < B.row(); });
    QStringList lines;
    if (rows.isEmpty()) {
        for (int i = 0; i < FModel.Count(); ++i)
            lines << FModel.Message(i);
    } else {
        for (const QModelIndex& row : rows)
            lines << FModel.Message(row.row());
    }
    QApplication::clipboard()->setText(lines.join(u'\n'));
}

void TQZVEventLogView::keyPressEvent(QKeyEvent* AEvent)
{
    if (AEvent->matches(QKeySequence::Copy)) {
        CopyToClipboard();
        return;
    }
    QListView::keyPressEvent(AEvent);
}

void TQZVEventLogView::contextMenuEvent(QContextMenuEvent* AEvent)
{
    // exec returns only when the menu is closed, so the menu can live on the stack.
    QMenu menu(this);
    menu.addAction(u"&Copy"_s, QKeySequence::Copy, this, [this] { CopyToClipboard(); });
    menu.addAction(u"C&lear"_s, this, [this] { Clear(); });
    menu.exec(AEvent->globalPos());
}

} // namespace qzv

#include "moc_QZVIdeDebugCtrls.cpp"
