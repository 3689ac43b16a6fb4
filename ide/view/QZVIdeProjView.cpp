// The project tree widget and its item model.
#include "QZVIdeProjView.h"

#include <ide/QZVIdeProjMgr.h>

#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace qzv {

// ---- item model ---------------------------------------------------------------------------------

TQZVProjTreeModel::TQZVProjTreeModel(TQZVProjectManagerView& AView, QObject* AParent)
    : QAbstractItemModel(AParent), FView(AView)
{
    // The headless model calls this after each refresh it ran; rows may have been replaced, so
    // every index handed out before is stale.
    FView.OnItemsChanged = [this](TQZVProjectManagerView&) {
        // A reset makes Qt drop its indexes, current row and expansion. RowsRefreshed is therefore
        // emitted after the reset has ended, when the tree view can ask for the new rows and
        // restore both.
        beginResetModel();
        endResetModel();
        emit RowsRefreshed();
    };
}

// The handler captures this object, so it must be removed before the object goes. FView is used
// here and so must still exist.
TQZVProjTreeModel::~TQZVProjTreeModel() { FView.OnItemsChanged = nullptr; }

TQZVProjTreeItem* TQZVProjTreeModel::ItemOf(const QModelIndex& AIndex) const
{
    return AIndex.isValid() ? static_cast<TQZVProjTreeItem*>(AIndex.internalPointer()) : nullptr;
}

// Rows do not know their own position, so it is found by searching the parent's rows, or the
// top-level rows if there is no parent. An item that is not found gives -1, which IndexOf turns
// into an invalid index.
int TQZVProjTreeModel::RowOf(const TQZVProjTreeItem* AItem) const
{
    if (const TQZVProjTreeItem* parent = AItem->Parent()) {
        for (int i = 0; i < parent->Count(); ++i)
            if (parent->Item(i) == AItem)
                return i;
        return -1;
    }
    for (int i = 0; i < FView.ItemCount(); ++i)
        if (FView.Items(i) == AItem)
            return i;
    return -1;
}

QModelIndex TQZVProjTreeModel::IndexOf(const TQZVProjTreeItem* AItem) const
{
    if (!AItem)
        return {};
    const int row = RowOf(AItem);
    return row < 0 ? QModelIndex() : createIndex(row, 0, const_cast<TQZVProjTreeItem*>(AItem));
}

// The row's own address becomes the internal pointer, which ItemOf reads back. An index is thus
// usable only as long as its row exists, and a row outside the range gives an invalid index.
QModelIndex TQZVProjTreeModel::index(int ARow, int AColumn, const QModelIndex& AParent) const
{
    if (AColumn != 0 || ARow < 0)
        return {};
    if (const TQZVProjTreeItem* parent = ItemOf(AParent))
        return ARow < parent->Count() ? createIndex(ARow, 0, parent->Item(ARow)) : QModelIndex();
    return ARow < FView.ItemCount() ? createIndex(ARow, 0, FView.Items(ARow)) : QModelIndex();
}

QModelIndex TQZVProjTreeModel::parent(const QModelIndex& AChild) const
{
    const TQZVProjTreeItem* item = ItemOf(AChild);
    // A top-level row has a null parent, for which IndexOf gives the invalid index, Qt's sign for
    // the root.
    return item ? IndexOf(item->Parent()) : QModelIndex();
}

int TQZVProjTreeModel::rowCount(const QModelIndex& AParent) const
{
    // By Qt's convention only column 0 has children. The invalid root index has column -1 and
    // passes this test.
    if (AParent.column() > 0)
        return 0;
    if (const TQZVProjTreeItem* parent = ItemOf(AParent))
        return parent->Count();
    return FView.ItemCount();
}

int TQZVProjTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TQZVProjTreeModel::data(const QModelIndex& AIndex, int ARole) const
{
    const TQZVProjTreeItem* item = ItemOf(AIndex);
    if (!item)
        return {};
    switch (ARole) {
    case Qt::DisplayRole:
        return item->Text();
    case Qt::DecorationRole:
        return item->Node() ? NodeIcon(item->Node()->ImageName()) : QIcon();
    case Qt::ToolTipRole:
        // Only documents have a file to show. The cast gives null for a form node, and also for a
        // row without a node, so neither gets a tooltip.
        if (auto* document = dynamic_cast<const TQZVProjDocument*>(item->Node()))
            return document->FilePath();
        return {};
    default:
        return {};
    }
}

namespace {

// A sheet of paper with a folded corner, the common shape of the document pictures.
QPainterPath pageShape(const QRectF& ARect)
{
    // The cut corner is 30% of the width: a page 10 wide has its top edge end at 7 and its right
    // edge start 3 below the top.
    const qreal fold = ARect.width() * 0.3;
    QPainterPath path;
    path.moveTo(ARect.topLeft());
    path.lineTo(ARect.right() - fold, ARect.top());
    path.lineTo(ARect.right(), ARect.top() + fold);
    path.lineTo(ARect.bottomRight());
    path.lineTo(ARect.bottomLeft());
    path.closeSubpath();
    return path;
}

QPixmap drawNodePicture(const QString& AImageName, int ASize, qreal ARatio)
{
    // The pixmap has ASize times ARatio real pixels but is drawn in ASize logical units. Size 16
    // at ratio 2.0 gives 32 by 32 pixels, while the coordinates below still run from 0 to 16.
    QPixmap pixmap(QSize(ASize, ASize) * ARatio);
    pixmap.setDevicePixelRatio(ARatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Every position and pen width below is a fraction of this size, so one drawing serves all
    // sizes.
    const qreal s = ASize;
    const QColor outline(0x3b, 0x4a, 0x66);
    p.setPen(QPen(outline, s / 16.0));
    if (AImageName == u"QZV_PROJPROJECT"_s) {
        // A folder.
        QPainterPath folder;
        folder.moveTo(s * 0.06, s * 0.22);
        folder.lineTo(s * 0.40, s * 0.22);
        folder.lineTo(s * 0.48, s * 0.32);
        folder.lineTo(s * 0.94, s * 0.32);
        folder.lineTo(s * 0.94, s * 0.86);
        folder.lineTo(s * 0.06, s * 0.86);
        folder.closeSubpath();
        p.setBrush(QColor(0xf2, 0xc1, 0x4e));
        p.drawPath(folder);
    } else if (AImageName == u"QZV_PROJUNIT"_s || AImageName == u"QZV_PROJFORM"_s) {
        const QRectF page(s * 0.16, s * 0.06, s * 0.68, s * 0.88);
        p.setBrush(Qt::white);
        p.drawPath(pageShape(page));
        // Lines of code; a form unit's page carries a blue band (it has a form).
        p.setPen(QPen(AImageName == u"QZV_PROJFORM"_s ? QColor(0x2f, 0x6f, 0xd0) : QColor(0x60, 0x70, 0x88), s / 14.0));
        // The lines lie at 0.42, 0.58 and 0.74 of the height. The middle one ends at 0.58 of the
        // width instead of 0.70, like uneven lines of text.
        for (int i = 0; i < 3; ++i) {
            const qreal y = s * (0.42 + 0.16 * i);
            p.drawLine(QPointF(s * 0.28, y), QPointF(s * (i == 1 ? 0.58 : 0.70), y));
        }
    } else if (AImageName == u"QZV_PROJFORMFORM"_s) {
        // A window: title bar above a client area.
        const QRectF window(s * 0.06, s * 0.14, s * 0.88, s * 0.72);
        p.setBrush(QColor(0xf4, 0xf6, 0xfa));
        p.drawRect(window);
        p.setBrush(QColor(0x2f, 0x6f, 0xd0));
        p.drawRect(QRectF(window.topLeft(), QSizeF(window.width(), s * 0.2)));
    } else {
        // A null pixmap tells NodeIcon that the name has no picture.
        return {};
    }
    return pixmap;
}

} // namespace

// Each name is drawn once, at three sizes and two pixel ratios, giving six pixmaps from which Qt
// picks the best fit. An unknown name leaves the icon null, and that is cached too. Pixmaps need a
// running GUI application, so this must not be called before one exists.
QIcon TQZVProjTreeModel::NodeIcon(const QString& AImageName)
{
    static QHash<QString, QIcon> cache;
    auto it = cache.constFind(AImageName);
    if (it != cache.constEnd())
        return *it;
    QIcon icon;
    for (int size : {16, 24, 32}) {
        for (qreal ratio : {1.0, 2.0}) {
            const QPixmap pixmap = drawNodePicture(AImageName, size, ratio);
            if (!pixmap.isNull())
                icon.addPixmap(pixmap);
        }
    }
    cache.insert(AImageName, icon);
    return icon;
}

// ---- tree view ----------------------------------------------------------------------------------

TQZVProjTreeView::TQZVProjTreeView(TQZVProjectManagerView& AView, QWidget* AParent)
    : QTreeView(AParent), FModel(new TQZVProjTreeModel(AView, this))
{
    // This must come before the connection to selectionModel below, because setModel gives the
    // view a new selection model and a connection to the earlier one would no longer report
    // changes.
    setModel(FModel);
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A double-click opens the node, so it must not also fold or unfold the row.
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(true);
    setIconSize(QSize(16, 16));
    connect(FModel, &TQZVProjTreeModel::RowsRefreshed, this, [this] {
        // Expansion and selection both come back from the view model, because the reset has just
        // cleared them in Qt.
        MirrorExpansion();
        SelectNode(FModel->View().Selected());
    });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { SelectionToModel(); });
    // Folding done by the user is recorded on the row itself, so that MirrorExpansion can restore
    // it after the next refresh.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& AIndex) {
        if (TQZVProjTreeItem* item = FModel->ItemOf(AIndex))
            item->SetExpanded(true);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& AIndex) {
        if (TQZVProjTreeItem* item = FModel->ItemOf(AIndex))
            item->SetExpanded(false);
    });
    // Rows that existed before this widget raise no RowsRefreshed, so their expansion is taken
    // over here.
    MirrorExpansion();
}

void TQZVProjTreeView::MirrorExpansion()
{
    // The rows the model says are expanded; a fresh reset collapses everything in Qt.
    std::vector<QModelIndex> pending;
    for (int i = 0; i < FModel->rowCount(); ++i)
        pending.push_back(FModel->index(i, 0));
    // Walks all the rows with a list instead of recursion. Children of collapsed rows are visited
    // as well, so an expanded row inside a collapsed one shows open once its parent is unfolded.
    // Nothing is collapsed here, which is why this relies on a fresh reset or a new view.
    while (!pending.empty()) {
        const QModelIndex index = pending.back();
        pending.pop_back();
        if (TQZVProjTreeItem* item = FModel->ItemOf(index); item && item->Expanded())
            setExpanded(index, true);
        for (int i = 0; i < FModel->rowCount(index); ++i)
            pending.push_back(FModel->index(i, 0, index));
    }
}

void TQZVProjTreeView::SelectionToModel()
{
    // With no current row ItemOf gives null, so the model is told that nothing is selected.
    FModel->View().SetSelectedItem(FModel->ItemOf(currentIndex()));
}

void TQZVProjTreeView::SelectNode(const TQZVProjNode* ANode)
{
    const QModelIndex index = FModel->IndexOf(FModel->View().FindItem(ANode));
    // If the row is already current, setCurrentIndex emits no currentChanged, so the model is also
    // told directly at the end.
    if (index.isValid())
        setCurrentIndex(index);
    else
        selectionModel()->clearSelection();
    SelectionToModel();
}

void TQZVProjTreeView::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
    const QModelIndex index = indexAt(AEvent->position().toPoint());
    // Other buttons and clicks on empty space keep Qt's behaviour. A left double-click on a row
    // does not reach the base class, so QTreeView emits neither doubleClicked nor activated for
    // it.
    if (!index.isValid() || AEvent->button() != Qt::LeftButton) {
        QTreeView::mouseDoubleClickEvent(AEvent);
        return;
    }
    // DblClick takes no row, so the clicked one must be current and passed to the model before the
    // call.
    setCurrentIndex(index);
    SelectionToModel();
    FModel->View().DblClick();
}

void TQZVProjTreeView::keyPressEvent(QKeyEvent* AEvent)
{
    // Enter opens the selected unit, as a double-click does.
    if ((AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        // Key_Return is the main key and Key_Enter the one on the keypad. The selection is passed
        // on first for the same reason as in a double-click, and the event stops here; without a
        // current row it goes to QTreeView.
        SelectionToModel();
        FModel->View().DblClick();
        return;
    }
    QTreeView::keyPressEvent(AEvent);
}

} // namespace qzv

#include "moc_QZVIdeProjView.cpp"
