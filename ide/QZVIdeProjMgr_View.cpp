// The project tree view's model: rows, texts, refresh rules and selection.
#include "QZVIdeProjMgr.h"

#include <algorithm>

namespace qzv {

TQZVProjectManagerView::TQZVProjectManagerView(TComponent* AOwner) : TComponent(AOwner) {}

// Detaching removes this view from the manager's list and unlinks its items from their nodes, so
// neither keeps a pointer to it.
TQZVProjectManagerView::~TQZVProjectManagerView() { SetProjectManager(nullptr); }

// Setting the same manager again returns early, which also keeps the view from being registered
// twice. Old items go before the new manager is stored, and Refresh then builds the new tree.
void TQZVProjectManagerView::SetProjectManager(TQZVProjectManager* AValue)
{
    if (AValue == FProjectManager)
        return;
    if (FProjectManager) {
        auto& views = FProjectManager->FViews;
        views.erase(std::remove(views.begin(), views.end(), this), views.end());
    }
    clearItems();
    FProjectManager = AValue;
    if (FProjectManager) {
        FProjectManager->FViews.push_back(this);
        Refresh();
    }
}

// Only the outermost EndUpdate refreshes, and only if Refresh was asked for meanwhile: three
// requests inside two nested updates cause one rebuild.
void TQZVProjectManagerView::EndUpdate()
{
    Q_ASSERT(FUpdateCount > 0);
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FRefreshPending)
        Refresh();
}

// Items are unlinked from their nodes as they go, so a node never points at a dead item.
void TQZVProjectManagerView::deleteItem(TQZVProjTreeItem* AItem)
{
    // The whole subtree is unlinked first; the erase at the end then frees it at once, since each
    // item owns its children.
    std::vector<TQZVProjTreeItem*> pending{AItem};
    while (!pending.empty()) {
        TQZVProjTreeItem* item = pending.back();
        pending.pop_back();
        if (item == FSelected)
            FSelected = nullptr;
        if (item->FNode)
            item->FNode->dropTreeItem(item);
        for (const auto& child : item->FItems)
            pending.push_back(child.get());
    }
    auto& siblings = AItem->FParent ? AItem->FParent->FItems : FItems;
    siblings.erase(std::find_if(siblings.begin(), siblings.end(),
                                [AItem](const auto& A) { return A.get() == AItem; }));
}

void TQZVProjectManagerView::clearItems()
{
    while (!FItems.empty())
        deleteItem(FItems.back().get());
}

// A node can have items in several views, so each candidate is followed up to its top-level item,
// which must be in this view's FItems.
TQZVProjTreeItem* TQZVProjectManagerView::FindItem(const TQZVProjNode* ANode) const
{
    if (!ANode)
        return nullptr;
    for (TQZVProjTreeItem* item : ANode->FTreeNodes) {
        // The item's view is the one whose top-level list leads to it.
        TQZVProjTreeItem* top = item;
        while (top->FParent)
            top = top->FParent;
        for (const auto& own : FItems)
            if (own.get() == top)
                return item;
    }
    return nullptr;
}

// Existing items are kept, so their expanded state and the selection survive a refresh. New ones
// go after their siblings, and children are visited either way to pick up additions.
void TQZVProjectManagerView::addItems(TQZVProjNode& ANode, TQZVProjTreeItem* AParentItem)
{
    TQZVProjTreeItem* item = FindItem(&ANode);
    if (!item) {
        auto& siblings = AParentItem ? AParentItem->FItems : FItems;
        siblings.push_back(std::make_unique<TQZVProjTreeItem>(AParentItem, &ANode));
        item = siblings.back().get();
        item->FText = ANode.DisplayName();
        ANode.FTreeNodes.push_back(item);
    }
    for (int i = 0; i < ANode.NodeCount(); ++i)
        addItems(*ANode.Nodes(i), item);
}

void TQZVProjectManagerView::Refresh()
{
    if (FUpdateCount > 0) {
        FRefreshPending = true;
        return;
    }
    FRefreshPending = false;
    TQZVProjDocument* root = FProjectManager ? FProjectManager->Root() : nullptr;
    if (!root) {
        clearItems();
    } else {
        // Existing items, last to first in tree order, so deleting one never skips another.
        std::vector<TQZVProjTreeItem*> order;
        std::vector<TQZVProjTreeItem*> pending;
        for (const auto& item : FItems)
            pending.push_back(item.get());
        // Reversed so that the first top-level item leaves the stack first. For A with children B
        // and C the order is A, B, C, and the loop below visits C, B, A.
        std::reverse(pending.begin(), pending.end());
        while (!pending.empty()) {
            TQZVProjTreeItem* item = pending.back();
            pending.pop_back();
            order.push_back(item);
            for (auto it = item->FItems.rbegin(); it != item->FItems.rend(); ++it)
                pending.push_back(it->get());
        }
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            TQZVProjTreeItem* item = *it;
            if (item->FNode)
                item->FText = item->FNode->DisplayName();
            else
                deleteItem(item); // its subtree came later in the order: already handled
        }
        // Runs after the stale items are gone; a live node whose item was deleted along with its
        // parent gets a new one here.
        addItems(*root, nullptr);
        if (!FItems.empty())
            FItems.front()->FExpanded = true;
    }
    // Also called when the tree was emptied, but not for a postponed refresh.
    if (OnItemsChanged)
        OnItemsChanged(*this);
}

TQZVProjDocument* TQZVProjectManagerView::SelectedDoc() const
{
    // Gives null both when nothing is selected and when the selected node is not a document.
    return dynamic_cast<TQZVProjDocument*>(Selected());
}

void TQZVProjectManagerView::DblClick() { FOnDblClick(this); }

} // namespace qzv
