// Edit document: recording, merging, undoing and redoing steps, and the modified state they drive.
#include "QZVSedDocument.h"
#include "QZVSedDocument_p.h"

namespace qzv {

using undo_detail::UndoAction;
using Kind = UndoAction::Kind;

namespace {

// AInfo may be null; a step then simply has no info.
std::unique_ptr<TQZVDocUndoInfo> cloneInfo(const TQZVDocUndoInfo* AInfo)
{
    return AInfo ? AInfo->Clone() : nullptr;
}

// Folds ANew into ATop when they continue one typing, backspacing or deleting run.
bool tryMerge(UndoAction& ATop, const UndoAction& ANew)
{
    if (!ATop.CanMerge || ATop.kind != ANew.kind || ATop.AuthorID != ANew.AuthorID)
        return false;
    switch (ATop.kind) {
    case Kind::Delete:
        // Inserted text is merged only when it continues at the end: (5,1) followed by (6,1)
        // becomes (5,2), while another insertion at 5 starts a step of its own.
        if (ANew.Start != ATop.Start + ATop.Count)
            return false;
        ATop.Count += ANew.Count;
        return true;
    case Kind::Insert:
        // Backspacing: after the character at 9 the one at 8 goes, 8 + 1 == 9, so the new text
        // belongs in front of the stored text and Start moves back.
        if (ANew.Start + ANew.Count == ATop.Start) {
            ATop.Store.prepend(ANew.Store);
            ATop.Start = ANew.Start;
            ATop.Count += ANew.Count;
            return true;
        }
        // Deleting forward: the text closes up after each removal, so the next one has the same
        // Start and its text follows what is stored.
        if (ANew.Start == ATop.Start) {
            ATop.Store.append(ANew.Store);
            ATop.Count += ANew.Count;
            return true;
        }
        return false;
    case Kind::Dummy:
        return ATop.Info && ANew.Info && ATop.Info->Merge(*ANew.Info);
    case Kind::Compound:
        return false;
    }
    return false;
}

} // namespace

int TQZVEditDocument::UndoCount() const { return int(FUndo->undo.size()); }
int TQZVEditDocument::RedoCount() const { return int(FUndo->redo.size()); }

void TQZVEditDocument::RecordInsert(int AStart, int ACount, const TQZVEditAuthor& AAuthor)
{
    auto action = std::make_unique<UndoAction>(Kind::Delete);
    action->AuthorID = AAuthor.AuthorID;
    action->Info = cloneInfo(AAuthor.Info);
    action->Start = AStart;
    action->Count = ACount;
    Record(std::move(action));
}

void TQZVEditDocument::RecordDelete(int AStart, int ACount, const TQZVEditAuthor& AAuthor)
{
    if (FUndoLimit == 0)
        return; // loading: nothing to keep, and the copy would cost as much as the file
    auto action = std::make_unique<UndoAction>(Kind::Insert);
    action->AuthorID = AAuthor.AuthorID;
    action->Info = cloneInfo(AAuthor.Info);
    action->Start = AStart;
    action->Count = ACount;
    // The text is read from the storage here, so the call has to come while the range is still in
    // place; undo re-inserts this copy.
    action->Store = FStorage.Text(AStart, ACount);
    Record(std::move(action));
}

void TQZVEditDocument::AddCustomUndoStep(int AAuthorID, std::unique_ptr<TQZVDocUndoInfo> AInfo)
{
    auto action = std::make_unique<UndoAction>(Kind::Dummy);
    action->AuthorID = AAuthorID;
    action->Info = std::move(AInfo);
    Record(std::move(action));
}

void TQZVEditDocument::Record(std::unique_ptr<UndoAction> AAction)
{
    // Anything recorded while UndoRedo runs would clear the redo list it is filling, so FInUndo
    // drops it.
    if (FUndoLimit == 0 || FInUndo)
        return;
    auto& list = *FUndo;
    const int before = UndoCount();
    if (!list.redo.empty()) {
        list.redo.clear();
        if (FUndoCountNoMod > before)
            FUndoCountNoMod = -1; // the saved text was on the redo side
    }
    // Within a compound edit text steps collect in one shared step, while Dummy steps still go on
    // the main list. The compound takes the author and info of its first change; the inner steps
    // lose theirs, so that a change of author does not keep tryMerge from joining them.
    if (FCompoundEditCnt > 0 && AAction->IsAuthorsCommon()) {
        if (!list.openCompound) {
            auto compound = std::make_unique<UndoAction>(Kind::Compound);
            compound->AuthorID = AAction->AuthorID;
            compound->Info = std::move(AAction->Info);
            compound->Inner = std::make_unique<undo_detail::UndoList>();
            list.openCompound = compound.get();
            list.undo.push_back(std::move(compound));
            TrimUndo();
        }
        auto& inner = list.openCompound->Inner->undo;
        AAction->AuthorID = -1;
        AAction->Info.reset();
        if (inner.empty() || !tryMerge(*inner.back(), *AAction))
            inner.push_back(std::move(AAction));
        return;
    }
    if (!list.undo.empty() && tryMerge(*list.undo.back(), *AAction)) {
        // A merge leaves the count as it was: saved at 3 steps, a letter merged into step 3 still
        // gives 3, and UndoRedo would later take the changed text for the saved one.
        if (FUndoCountNoMod == before)
            FUndoCountNoMod = -1; // the saved step itself changed
        return;
    }
    list.undo.push_back(std::move(AAction));
    TrimUndo();
}

void TQZVEditDocument::TrimUndo()
{
    auto& list = *FUndo;
    while (int(list.undo.size()) > FUndoLimit && !list.undo.empty()) {
        if (list.undo.front().get() == list.openCompound)
            break; // never drop the step the open compound edit is filling
        list.undo.pop_front();
        // FUndoCountNoMod counts steps from the front, so it shifts with each one dropped: 40
        // becomes 39. From 0 it becomes -1, which no count equals, because undoing can no longer
        // reach the saved text.
        if (FUndoCountNoMod >= 0 && --FUndoCountNoMod < 0)
            FUndoCountNoMod = -1;
    }
}

void TQZVEditDocument::CutUndoMerge()
{
    if (!FUndo->undo.empty())
        FUndo->undo.back()->CanMerge = false;
}

// Runs one step and returns the step that reverses it, without author or info, which UndoRedo
// fills in. A Delete has to copy its text before removing it, as that copy is what its inverse
// puts back.
std::unique_ptr<UndoAction> TQZVEditDocument::Execute(UndoAction& AAction)
{
    switch (AAction.kind) {
    case Kind::Delete: {
        auto inverse = std::make_unique<UndoAction>(Kind::Insert);
        inverse->Start = AAction.Start;
        inverse->Count = AAction.Count;
        inverse->Store = FStorage.Text(AAction.Start, AAction.Count);
        RawDelete(AAction.Start, AAction.Count, {});
        return inverse;
    }
    case Kind::Insert: {
        RawInsert(AAction.Start, AAction.Store, {});
        auto inverse = std::make_unique<UndoAction>(Kind::Delete);
        inverse->Start = AAction.Start;
        inverse->Count = AAction.Count;
        return inverse;
    }
    case Kind::Dummy:
        return std::make_unique<UndoAction>(Kind::Dummy);
    case Kind::Compound: {
        // Run the inner steps newest first; their inverses, in the order run, make the redo.
        auto& inner = *AAction.Inner;
        BeginUpdate();
        while (!inner.undo.empty()) {
            std::unique_ptr<UndoAction> step = std::move(inner.undo.back());
            inner.undo.pop_back();
            inner.redo.push_back(Execute(*step));
        }
        // Steps A, B run as B, A and leave the inverses B', A'. As the new undo stack they run
        // from the back, A' first, which replays the original order.
        std::swap(inner.undo, inner.redo);
        AddChange(TQZVDocStatusChange::dcCompoundChange);
        EndUpdate();
        auto inverse = std::make_unique<UndoAction>(Kind::Compound);
        inverse->Inner = std::move(AAction.Inner);
        return inverse;
    }
    }
    return nullptr;
}

// A text or compound step can be undone by any author, a Dummy step only by its own. Dummy steps
// of others on top do not block the search, as UndoRedo carries them along.
bool TQZVEditDocument::CanUndo(int AAuthorID) const
{
    if (FCompoundEditCnt > 0)
        return false;
    for (auto it = FUndo->undo.rbegin(); it != FUndo->undo.rend(); ++it)
        if ((*it)->IsAuthorsCommon() || (*it)->AuthorID == AAuthorID)
            return true;
    return false;
}

bool TQZVEditDocument::CanRedo(int AAuthorID) const
{
    if (FCompoundEditCnt > 0)
        return false;
    for (auto it = FUndo->redo.rbegin(); it != FUndo->redo.rend(); ++it)
        if ((*it)->IsAuthorsCommon() || (*it)->AuthorID == AAuthorID)
            return true;
    return false;
}

bool TQZVEditDocument::Undo(int AAuthorID, const TQZVDocUndoInfo* ANewInfo, std::unique_ptr<TQZVDocUndoInfo>* AOldInfo)
{
    return UndoRedo(true, AAuthorID, ANewInfo, AOldInfo);
}

bool TQZVEditDocument::Redo(int AAuthorID, const TQZVDocUndoInfo* ANewInfo, std::unique_ptr<TQZVDocUndoInfo>* AOldInfo)
{
    return UndoRedo(false, AAuthorID, ANewInfo, AOldInfo);
}

// Moves steps across until one is common or belongs to AAuthorID. With text, a Dummy of author 2
// and a Dummy of author 3 on top, an undo by author 2 runs both Dummy steps and leaves the text.
// The check at the start guarantees such a step, so the loop does not run off an empty stack.
bool TQZVEditDocument::UndoRedo(bool AUndo, int AAuthorID, const TQZVDocUndoInfo* ANewInfo,
                                std::unique_ptr<TQZVDocUndoInfo>* AOldInfo)
{
    if (AUndo ? !CanUndo(AAuthorID) : !CanRedo(AAuthorID))
        return false;
    CheckWritable();
    auto& from = AUndo ? FUndo->undo : FUndo->redo;
    auto& to = AUndo ? FUndo->redo : FUndo->undo;
    BeginUpdate();
    FInUndo = true;
    try {
        for (;;) {
            std::unique_ptr<UndoAction> action = std::move(from.back());
            from.pop_back();
            const bool last = action->IsAuthorsCommon() || action->AuthorID == AAuthorID;
            std::unique_ptr<UndoAction> inverse = Execute(*action);
            inverse->AuthorID = action->AuthorID;
            inverse->CanMerge = false;
            if (last) {
                inverse->Info = cloneInfo(ANewInfo);
                if (AOldInfo)
                    *AOldInfo = std::move(action->Info);
            } else {
                inverse->Info = std::move(action->Info);
            }
            to.push_back(std::move(inverse));
            if (last)
                break;
        }
    } catch (...) {
        FInUndo = false;
        EndUpdate();
        throw;
    }
    FInUndo = false;
    // Typing after an undo starts a step of its own.
    CutUndoMerge();
    // The text counts as unmodified exactly when the undo stack is back at the depth it had when
    // saved.
    SetModifiedFlag(UndoCount() != FUndoCountNoMod, FModifiedFixed);
    EndUpdate();
    return true;
}

void TQZVEditDocument::ClearUndo()
{
    // Clearing leaves both counts at 0, which compares as unmodified. A document away from its
    // saved step therefore passes its present flag on as fixed first.
    if (UndoCount() != FUndoCountNoMod)
        SetModifiedFlag(FModified, true);
    FUndo->undo.clear();
    FUndo->redo.clear();
    FUndo->openCompound = nullptr;
    FUndoCountNoMod = 0;
}

// Undo and redo share the limit, and redo is given up first: with 60 undo and 50 redo steps, a
// limit of 100 drops all redo steps and keeps the 60. A negative value counts as 0, which also
// stops recording.
void TQZVEditDocument::SetUndoLimit(int AValue)
{
    FUndoLimit = std::max(0, AValue);
    if (UndoCount() + RedoCount() > FUndoLimit) {
        if (FUndoCountNoMod > UndoCount())
            FUndoCountNoMod = -1;
        FUndo->redo.clear();
        TrimUndo();
    }
}

} // namespace qzv
