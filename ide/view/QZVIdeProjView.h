// The project tree widget: a QTreeView over the project manager's view model. The model
// (TQZVProjectManagerView in ide/) keeps the rows, their texts and the selection; the item model
// here mirrors its rows for Qt and the tree view turns clicks into model calls.
#pragma once

#include <ide/Fwd.h>

#include <QAbstractItemModel>
#include <QIcon>
#include <QTreeView>

namespace qzv {

// The rows of a TQZVProjectManagerView as a Qt item model. Internal pointers are the rows
// (TQZVProjTreeItem); every refresh of the model resets this one, since a refresh may replace
// any row and projects are small.
class TQZVProjTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TQZVProjTreeModel(TQZVProjectManagerView& AView, QObject* AParent = nullptr);
    ~TQZVProjTreeModel() override;

    TQZVProjectManagerView& View() const { return FView; }
    TQZVProjTreeItem* ItemOf(const QModelIndex& AIndex) const;
    QModelIndex IndexOf(const TQZVProjTreeItem* AItem) const;

    QModelIndex index(int ARow, int AColumn, const QModelIndex& AParent = {}) const override;
    QModelIndex parent(const QModelIndex& AChild) const override;
    int rowCount(const QModelIndex& AParent = {}) const override;
    int columnCount(const QModelIndex& AParent = {}) const override;
    QVariant data(const QModelIndex& AIndex, int ARole) const override;

    // The picture of a node kind by the model's image name (QZV_PROJUNIT, ...); drawn, so no
    // image file can go missing. An unknown name gives a null icon.
    static QIcon NodeIcon(const QString& AImageName);

signals:
    // After every refresh of the rows.
    void RowsRefreshed();

private:
    int RowOf(const TQZVProjTreeItem* AItem) const;

    TQZVProjectManagerView& FView;
};

// The read-only tree. A double-click on a row does not expand it: it reaches the model's
// OnDblClick (the main window opens the unit).
class TQZVProjTreeView : public QTreeView {
    Q_OBJECT
public:
    // AView must outlive the widget.
    explicit TQZVProjTreeView(TQZVProjectManagerView& AView, QWidget* AParent = nullptr);

    TQZVProjTreeModel* TreeModel() const { return FModel; }
    // Selects ANode's row (none: clears the selection).
    void SelectNode(const TQZVProjNode* ANode);

protected:
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    void MirrorExpansion();
    void SelectionToModel();

    TQZVProjTreeModel* FModel;
};

} // namespace qzv
