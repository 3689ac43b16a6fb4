// The variables view and the watch view.
#include "QZVIdeDebugCtrls.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSet>

using namespace Qt::StringLiterals;

namespace qzv {

// --- Shared tree ----------------------------------------------------------------------------

TQZVVarsTreeBase::TQZVVarsTreeBase(TQZVVarsModel::Mode AMode, QWidget* AParent)
    : QTreeView(AParent), FModel(AMode)
{
    setModel(&FModel);
    // Parented to the tree, which would not delete the delegate otherwise.
    setItemDelegate(new TQZVDebugItemDelegate(this));
    setUniformRowHeights(true);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setAllColumnsShowFocus(true);
    setExpandsOnDoubleClick(true);
    // Off for trees in general; the watch view allows the edit key again in its own constructor.
    setEditTriggers(NoEditTriggers);
    header()->setSectionsClickable(false);
    header()->setStretchLastSection(true);
    setColumnWidth(0, 160);
    // The first page at once, even before the view has laid itself out.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& AIndex) {
        // expand() emits this signal before it returns, and RestoreExpanded relies on that: the
        // children have to be there when it descends.
        if (FModel.canFetchMore(AIndex))
            FModel.fetchMore(AIndex);
    });
}

// Paths are the names from the top, joined by a character no name holds.
void TQZVVarsTreeBase::SaveExpanded(const QModelIndex& AParent, const QString& APath,
                                    QSet<QString>& AResult)
{
    // Counts only the rows the model has fetched so far.
    const int rows = FModel.rowCount(AParent);
    for (int i = 0; i < rows; ++i) {
        const QModelIndex child = FModel.index(i, 0, AParent);
        // Whatever is expanded below a collapsed row is not remembered.
        if (!isExpanded(child))
            continue;
        // An expanded a with an expanded b inside gives two entries, one for a and one for a
        // followed by b. Siblings of the same name share one path.
        const QString path = APath + u'\x1f' + child.data(Qt::DisplayRole).toString();
        AResult.insert(path);
        SaveExpanded(child, path, AResult);
    }
}

// Walks the new tree from the top and expands the rows whose path was saved. A path that is gone,
// or whose row has no children now, is skipped and stays in the set until the next save.
void TQZVVarsTreeBase::RestoreExpanded(const QModelIndex& AParent, const QString& APath,
                                       const QSet<QString>& AExpanded)
{
    const int rows = FModel.rowCount(AParent);
    for (int i = 0; i < rows; ++i) {
        const QModelIndex child = FModel.index(i, 0, AParent);
        const QString path = APath + u'\x1f' + child.data(Qt::DisplayRole).toString();
        if (!AExpanded.contains(path) || !FModel.hasChildren(child))
            continue;
        expand(child); // fetches the first page
        RestoreExpanded(child, path, AExpanded);
    }
}

// Saving comes before AChange because the model reset loses the expanded state. The body lives in
// this source file, so only code here can instantiate it.
template <class F> void TQZVVarsTreeBase::Rebuild(F&& AChange)
{
    // If a was expanded when the program resumed, the rebuild that empties the tree saves it. The
    // next rebuild starts with no rows, leaves the set alone and expands a again.
    if (FModel.rowCount() > 0) {
        FExpanded.clear();
        SaveExpanded({}, {}, FExpanded);
    }
    AChange();
    if (!FExpanded.isEmpty())
        RestoreExpanded({}, {}, FExpanded);
}

// --- Variables ------------------------------------------------------------------------------

TQZVVariablesView::TQZVVariablesView(TQZVDebuggerSource* ASource, QWidget* AParent)
    : TQZVVarsTreeBase(TQZVVarsModel::Mode::Variables, AParent)
{
    SetSource(ASource);
}

TQZVVariablesView::~TQZVVariablesView()
{
    SetSource(nullptr);
    // SetSource can end in UpdateVars, which hands FVars to the model again. FVars is destroyed
    // before the model, which belongs to the base class, so the model has to let go of it here.
    Model().SetVariables(nullptr, false);
}

void TQZVVariablesView::SetSource(TQZVDebuggerSource* AValue)
{
    // On false the variables are not read again.
    if (!MoveListener(FSource, AValue, this))
        return;
    UpdateVars();
}

void TQZVVariablesView::SetKind(TQZVVarsViewDataKind AValue)
{
    if (FKind != AValue) {
        FKind = AValue;
        UpdateVars();
    }
}

void TQZVVariablesView::SetExpression(const QString& AValue)
{
    if (FExpression != AValue) {
        FExpression = AValue;
        UpdateVars();
    }
}

void TQZVVariablesView::SetShowRoot(bool AValue)
{
    if (FShowRoot != AValue) {
        FShowRoot = AValue;
        // Shows the same variables again without reading them from the debugger.
        Model().SetVariables(&FVars, FShowRoot);
    }
}

void TQZVVariablesView::UpdateVars()
{
    Rebuild([this] {
        // The model lets go of the old tree before it is cleared.
        Model().SetVariables(nullptr, false);
        FVars.BeginUpdate();
        FVars.Clear();
        // Without a source or a frame the steps below still run, which leaves the view with an
        // empty tree.
        TQZVStackFrame* frame = FSource ? FSource->StackFrame() : nullptr;
        if (frame) {
            // Set before the variables are filled in, from the debugger the frame belongs to.
            FVars.SetDebugger(&frame->Debugger());
            if (FKind == dkLocalVars)
                frame->GetVariables(FVars);
            else if (!FExpression.trimmed().isEmpty())
                frame->Eval(FExpression, FVars);
        }
        FVars.EndUpdate();
        // Decided before the model gets the flag, so a value from SetShowRoot lasts only until
        // here while FAutoShowRoot is on.
        if (FAutoShowRoot)
            FShowRoot = FKind == dkExpression;
        Model().SetVariables(&FVars, FShowRoot);
    });
}

// --- Watches --------------------------------------------------------------------------------

TQZVWatchView::TQZVWatchView(TQZVDebuggerSource* ASource, QWidget* AParent)
    : TQZVVarsTreeBase(TQZVVarsModel::Mode::Watches, AParent)
{
    setEditTriggers(EditKeyPressed);
    // A new watch left empty goes again; an edited one is evaluated at once.
    connect(itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        // Runs backwards, because each deletion moves the later watches down by one.
        for (int i = Items().Count() - 1; i >= 0; --i)
            if (Items().Items(i)->Expression().isEmpty())
                Model().DeleteWatch(Items().Items(i));
        // Also reached when editing is cancelled; only watches still marked are evaluated.
        EvaluateMarked();
    });
    SetSource(ASource);
}

TQZVWatchView::~TQZVWatchView()
{
    // Done while the model in the base class still exists, since detaching can run UpdateWatches
    // once more.
    SetSource(nullptr);
}

void TQZVWatchView::SetSource(TQZVDebuggerSource* AValue)
{
    if (!MoveListener(FSource, AValue, this))
        return;
    UpdateWatches();
}

void TQZVWatchView::UpdateWatches()
{
    Model().InvalidateWatches();
    EvaluateMarked();
}

void TQZVWatchView::EvaluateMarked()
{
    TQZVStackFrame* frame = FSource ? FSource->StackFrame() : nullptr;
    // Set before the rebuild, so the model knows whether there is a frame when it produces its
    // rows. EvaluateWatches is called with a null frame too.
    Model().SetProcessAccessible(frame != nullptr);
    Rebuild([&] { Model().EvaluateWatches(frame); });
}

TQZVWatchItem* TQZVWatchView::Add(const QString& AExpression)
{
    TQZVWatchItem* item = Model().AddWatch(AExpression.trimmed());
    EvaluateMarked();
    return item;
}

void TQZVWatchView::AddAndEdit()
{
    // Not evaluated here: closing the editor does that, or removes the watch if it is still empty.
    TQZVWatchItem* item = Model().AddWatch({});
    const QModelIndex index = Model().IndexOfWatch(item);
    setCurrentIndex(index);
    // edit() called directly opens the editor whatever the edit triggers are.
    edit(index);
}

void TQZVWatchView::Delete(TQZVWatchItem* AItem)
{
    // Taken before the deletion, after which the item has no index. Deleting the last of 3 watches
    // gives min(2, 1), so watch 1 becomes current. AItem has to be one of Items().
    const int row = Items().IndexOf(AItem);
    Model().DeleteWatch(AItem);
    if (Items().Count() > 0)
        setCurrentIndex(Model().IndexOfWatch(Items().Items(std::min(row, Items().Count() - 1))));
}

void TQZVWatchView::SetExpression(TQZVWatchItem* AItem, const QString& AExpression)
{
    Model().SetWatchExpression(AItem, AExpression.trimmed());
    EvaluateMarked();
}

void TQZVWatchView::SetEnabled(TQZVWatchItem* AItem, bool AValue)
{
    Model().SetWatchEnabled(AItem, AValue);
    const QModelIndex index = Model().IndexOfWatch(AItem);
    // Covers the name and value columns, so the row is repainted without evaluating anything.
    Q_EMIT Model().dataChanged(index, index.siblingAtColumn(1));
}

// Climbs from a nested row to its top row, so a member shown inside a watch yields that watch. The
// cast is needed only because Model() is not const.
TQZVWatchItem* TQZVWatchView::Selected() const
{
    QModelIndex index = currentIndex();
    while (index.parent().isValid())
        index = index.parent();
    return const_cast<TQZVWatchView*>(this)->Model().WatchOf(index);
}

bool TQZVWatchView::event(QEvent* AEvent)
{
    // Ctrl+A adds a watch here, whatever the window binds it to.
    if (AEvent->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
            // Accepting the override makes Qt deliver the key as an ordinary key press, which
            // keyPressEvent then handles, instead of triggering a shortcut.
            AEvent->accept();
            return true;
        }
    }
    return TQZVVarsTreeBase::event(AEvent);
}

void TQZVWatchView::keyPressEvent(QKeyEvent* AEvent)
{
    // Tested before the base class sees the key, which would treat it as select all.
    if (AEvent->key() == Qt::Key_A && AEvent->modifiers() == Qt::ControlModifier) {
        AddAndEdit();
        return;
    }
    // While an editor is open, Space and Delete are left alone, as they belong to the text being
    // typed.
    if (AEvent->modifiers() == Qt::NoModifier && state() != EditingState) {
        // Selected() returns the top watch, so on a nested row these keys toggle or delete the
        // whole watch.
        if (TQZVWatchItem* item = Selected()) {
            if (AEvent->key() == Qt::Key_Space) {
                SetEnabled(item, !item->Enabled());
                return;
            }
            if (AEvent->key() == Qt::Key_Delete) {
                Delete(item);
                return;
            }
        }
    }
    TQZVVarsTreeBase::keyPressEvent(AEvent);
}

} // namespace qzv
