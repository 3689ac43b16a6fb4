// The variables tree model: frame variables, an expression's value, or watches.
#include "QZVIdeDebugModels.h"


#include <algorithm>

using namespace Qt::StringLiterals;

namespace qzv {

// Compares pointers, not expressions, so two watches on the same expression stay distinct. An
// unknown or null item gives -1.
int TQZVWatchItems::IndexOf(const TQZVWatchItem* AItem) const
{
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == AItem)
            return int(i);
    return -1;
}

TQZVVarsModel::TQZVVarsModel(Mode AMode, QObject* AParent) : QAbstractItemModel(AParent), FMode(AMode)
{
}

TQZVVarsModel::~TQZVVarsModel() = default;

// AVars must stay alive as long as it is set here; null gives an empty tree. The row caches are
// keyed by variables of the old tree, so they are emptied within the reset.
void TQZVVarsModel::SetVariables(TQZVVariables* AVars, bool AShowRoot)
{
    beginResetModel();
    FVars = AVars;
    FShowRoot = AShowRoot;
    FShown.clear();
    FRowOf.clear();
    endResetModel();
}

void TQZVVarsModel::Refresh()
{
    beginResetModel();
    FShown.clear();
    FRowOf.clear();
    endResetModel();
}

// --- Watches --------------------------------------------------------------------------------

TQZVWatchItem* TQZVVarsModel::AddWatch(const QString& AExpression)
{
    const int row = FWatches.Count();
    beginInsertRows({}, row, row);
    FWatches.FItems.push_back(std::make_unique<TQZVWatchItem>(AExpression));
    endInsertRows();
    // The pointer stays valid while the list grows, because the vector holds unique_ptrs and not
    // the items themselves.
    return FWatches.FItems.back().get();
}

void TQZVVarsModel::DeleteWatch(TQZVWatchItem* AItem)
{
    const int row = FWatches.IndexOf(AItem);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    // Its variables go with it: forget every row handed out under it.
    FShown.clear();
    FRowOf.clear();
    // This destroys the item, so the caller must not use AItem afterwards.
    FWatches.FItems.erase(FWatches.FItems.begin() + row);
    endRemoveRows();
}

void TQZVVarsModel::SetWatchExpression(TQZVWatchItem* AItem, const QString& AExpression)
{
    if (!AItem || AItem->FExpression == AExpression)
        return;
    AItem->FExpression = AExpression;
    // Only marks the item: the old result stays until EvaluateWatches runs.
    AItem->FNeedUpdate = true;
}

void TQZVVarsModel::SetWatchEnabled(TQZVWatchItem* AItem, bool AValue)
{
    if (!AItem || AItem->FEnabled == AValue)
        return;
    AItem->FEnabled = AValue;
    AItem->FNeedUpdate = true;
}

// Sends no signal to the views; EvaluateWatches must follow to rebuild the rows and fill in new
// results.
void TQZVVarsModel::InvalidateWatches()
{
    for (auto& item : FWatches.FItems) {
        item->FNeedUpdate = true;
        item->FTimedOut = false;
        item->FVars.Clear();
    }
}

void TQZVVarsModel::EvaluateWatch(TQZVWatchItem& AItem, TQZVStackFrame& AFrame)
{
    // Cleared before evaluating, so an expression that ends in an error is not tried again until
    // something marks it anew.
    AItem.FNeedUpdate = false;
    AItem.FTimedOut = false;
    AItem.FVars.Clear();
    AItem.FVars.SetDebugger(&AFrame.Debugger());
    if (AItem.FExpression.trimmed().isEmpty())
        return;
    AFrame.Eval(AItem.FExpression, AItem.FVars);
    // A timeout arrives as an ordinary error value, so it is recognised by the type "Error"
    // together with the debugger's own check of the text.
    if (TQZVVariable* root = AItem.FVars.Root())
        AItem.FTimedOut =
            root->Type_() == u"Error"_s && AFrame.Debugger().IsEvalCutOff(root->Value());
}

void TQZVVarsModel::EvaluateWatches(TQZVStackFrame* AFrame)
{
    // Evaluation replaces the trees that indexes and both caches point into, so all of it happens
    // inside one reset.
    beginResetModel();
    FShown.clear();
    FRowOf.clear();
    for (auto& item : FWatches.FItems) {
        // A disabled watch keeps its mark and is evaluated once it is enabled. Without a frame the
        // mark stays too, so the next break evaluates it.
        if (!item->FNeedUpdate || !item->FEnabled)
            continue;
        if (AFrame)
            EvaluateWatch(*item, *AFrame);
        else
            item->FVars.Clear();
    }
    endResetModel();
}

// --- Structure ------------------------------------------------------------------------------

int TQZVVarsModel::TopCount() const
{
    if (FMode == Mode::Watches)
        return FWatches.Count();
    if (!FVars || !FVars->Root())
        return 0;
    return FShowRoot ? 1 : FVars->Root()->Count();
}

// ARow must be below TopCount, which also guarantees a root in variables mode. A watch without a
// result gives null.
TQZVVariable* TQZVVarsModel::TopVar(int ARow) const
{
    if (FMode == Mode::Watches)
        return FWatches.Items(ARow)->FVars.Root();
    return FShowRoot ? FVars->Root() : FVars->Root()->Items(ARow);
}

TQZVVariable* TQZVVarsModel::ParentVar(const QModelIndex& AParent) const
{
    if (!AParent.isValid())
        return nullptr;
    return VariableOf(AParent);
}

TQZVVariable* TQZVVarsModel::VariableOf(const QModelIndex& AIndex) const
{
    if (!AIndex.isValid())
        return nullptr;
    // An index stores the variable above its row, not the row's own; null marks a top row. Row 3
    // with pointer p therefore stands for p->Fetched(3).
    auto* parent = static_cast<TQZVVariable*>(AIndex.internalPointer());
    if (!parent)
        return AIndex.row() < TopCount() ? TopVar(AIndex.row()) : nullptr;
    return AIndex.row() < parent->FetchedCount() ? parent->Fetched(AIndex.row()) : nullptr;
}

TQZVWatchItem* TQZVVarsModel::WatchOf(const QModelIndex& AIndex) const
{
    if (FMode != Mode::Watches || !AIndex.isValid() || AIndex.internalPointer()
        || AIndex.row() >= FWatches.Count())
        return nullptr;
    return FWatches.Items(AIndex.row());
}

QModelIndex TQZVVarsModel::IndexOfWatch(const TQZVWatchItem* AItem, int AColumn) const
{
    const int row = FWatches.IndexOf(AItem);
    return row < 0 ? QModelIndex() : createIndex(row, AColumn, nullptr);
}

int TQZVVarsModel::ShownCount(TQZVVariable* AVar) const
{
    return FShown.value(AVar, 0);
}

QModelIndex TQZVVarsModel::index(int ARow, int AColumn, const QModelIndex& AParent) const
{
    if (ARow < 0 || AColumn < 0 || AColumn >= 2)
        return {};
    TQZVVariable* parent = ParentVar(AParent);
    // A valid parent without a variable, such as a watch with no result, must stop here, or its
    // children would be taken for top rows.
    if (AParent.isValid() && !parent)
        return {};
    if (!parent) {
        if (ARow >= TopCount())
            return {};
        if (TQZVVariable* top = TopVar(ARow))
            FRowOf.insert(top, ARow);
        return createIndex(ARow, AColumn, nullptr);
    }
    // Rows that are fetched but not yet announced are refused: with 300 fetched and 256 shown, row
    // 256 gives no index.
    if (ARow >= ShownCount(parent))
        return {};
    // Remembered for parent(), which has the variable but needs its row.
    FRowOf.insert(parent->Fetched(ARow), ARow);
    return createIndex(ARow, AColumn, parent);
}

QModelIndex TQZVVarsModel::parent(const QModelIndex& AChild) const
{
    // The stored pointer is already the parent's variable; what remains is to find its row and the
    // variable above it. For c inside b inside a, where a is a top row, the index of c holds b and
    // the result is b's row with a as pointer. Asked again, that index holds a and gives a top row
    // with a null pointer.
    auto* parent = AChild.isValid() ? static_cast<TQZVVariable*>(AChild.internalPointer()) : nullptr;
    if (!parent)
        return {};
    // A top row?
    if (FMode == Mode::Watches) {
        if (!parent->Parent()) {
            for (int i = 0; i < FWatches.Count(); ++i)
                if (FWatches.Items(i)->FVars.Root() == parent)
                    return createIndex(i, 0, nullptr);
            return {};
        }
    } else if (FShowRoot ? parent == FVars->Root() : parent->Parent() == FVars->Root()) {
        return createIndex(FShowRoot ? 0 : FRowOf.value(parent, 0), 0, nullptr);
    }
    return createIndex(FRowOf.value(parent, 0), 0, parent->Parent());
}

int TQZVVarsModel::rowCount(const QModelIndex& AParent) const
{
    if (AParent.column() > 0)
        return 0;
    if (!AParent.isValid())
        return TopCount();
    TQZVVariable* var = ParentVar(AParent);
    return var ? ShownCount(var) : 0;
}

int TQZVVarsModel::columnCount(const QModelIndex&) const
{
    return 2;
}

bool TQZVVarsModel::hasChildren(const QModelIndex& AParent) const
{
    // The top level is not paged: ParentVar gives null for it, so canFetchMore answers false and
    // rowCount reports all its rows.
    if (!AParent.isValid())
        return TopCount() > 0;
    if (AParent.column() > 0)
        return false;
    TQZVVariable* var = ParentVar(AParent);
    // Asks the variable rather than rowCount, which is 0 until the first fetch and would leave the
    // row without an expander.
    return var && var->Expandable();
}

bool TQZVVarsModel::canFetchMore(const QModelIndex& AParent) const
{
    TQZVVariable* var = ParentVar(AParent);
    if (!var || !var->Expandable())
        return false;
    // The second test covers children the variable has already fetched but this model has not
    // shown, as after Refresh empties FShown.
    return !var->FetchedAll() || ShownCount(var) < var->FetchedCount();
}

void TQZVVarsModel::fetchMore(const QModelIndex& AParent)
{
    TQZVVariable* var = ParentVar(AParent);
    if (!var)
        return;
    const int shown = ShownCount(var);
    try {
        // Fetch takes a total, not a step. An array of 600 shows 256, then 512, then 600 rows.
        var->Fetch(shown + kPageSize);
    } catch (const Exception&) {
        // The engine could not list them: the row stays without children.
    }
    const int count = std::min(var->FetchedCount(), shown + kPageSize);
    if (count <= shown)
        return;
    // Children hang under column 0, whichever cell was passed in. FShown grows only between the
    // begin and end calls, so rowCount changes when views expect it.
    beginInsertRows(AParent.siblingAtColumn(0), shown, count - 1);
    FShown.insert(var, count);
    endInsertRows();
}

// --- Cells ----------------------------------------------------------------------------------

QVariant TQZVVarsModel::data(const QModelIndex& AIndex, int ARole) const
{
    if (!AIndex.isValid())
        return {};
    TQZVWatchItem* watch = WatchOf(AIndex);
    // A watch row combines two sources: its name is the expression and its value comes from the
    // root of its result.
    TQZVVariable* var = watch ? watch->FVars.Root() : VariableOf(AIndex);
    const bool error = var && var->Type_() == u"Error"_s;
    if (watch && ARole == Qt::CheckStateRole && AIndex.column() == 0)
        return watch->Enabled() ? Qt::Checked : Qt::Unchecked;
    if (ARole == DimRole)
        return watch && !watch->Enabled();
    // Applies to the value cell alone, and not to a disabled watch, whose cell reads "[disabled]"
    // even if an old error is still stored.
    if (ARole == ErrorRole)
        return error && AIndex.column() == 1 && !(watch && !watch->Enabled());
    if (ARole == Qt::EditRole && watch && AIndex.column() == 0)
        return watch->Expression();
    if (ARole != Qt::DisplayRole && ARole != Qt::ToolTipRole)
        return {};
    if (watch) {
        if (AIndex.column() == 0)
            return watch->Expression();
        if (!watch->Enabled())
            return u"[disabled]"_s;
        if (!var)
            return u"[process not accessible]"_s;
        return var->Value();
    }
    if (!var)
        return {};
    if (AIndex.column() == 0)
        return var->Name();
    // A tooltip puts the type in front, as in "Integer: 5"; without a type it is the plain value.
    if (ARole == Qt::ToolTipRole && !var->Type_().isEmpty())
        return u"%1: %2"_s.arg(var->Type_(), var->Value());
    return var->Value();
}

bool TQZVVarsModel::setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole)
{
    TQZVWatchItem* watch = WatchOf(AIndex);
    if (!watch || AIndex.column() != 0)
        return false;
    if (ARole == Qt::CheckStateRole) {
        SetWatchEnabled(watch, AValue.value<Qt::CheckState>() == Qt::Checked);
    } else if (ARole == Qt::EditRole) {
        SetWatchExpression(watch, AValue.toString().trimmed());
    } else {
        return false;
    }
    // Both cells are announced, because the value text also depends on whether the watch is
    // enabled. A new expression is only marked here, not evaluated.
    Q_EMIT dataChanged(AIndex, AIndex.siblingAtColumn(1));
    return true;
}

Qt::ItemFlags TQZVVarsModel::flags(const QModelIndex& AIndex) const
{
    Qt::ItemFlags result = QAbstractItemModel::flags(AIndex);
    // Only the name cell of a watch can be checked or edited, matching what setData accepts.
    if (WatchOf(AIndex) && AIndex.column() == 0)
        result |= Qt::ItemIsUserCheckable | Qt::ItemIsEditable;
    return result;
}

QVariant TQZVVarsModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
    if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole)
        return {};
    if (ASection == 0)
        return FMode == Mode::Watches ? u"Watch Name"_s : u"Name"_s;
    return ASection == 1 ? QVariant(u"Value"_s) : QVariant();
}

} // namespace qzv
