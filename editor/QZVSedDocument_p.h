// Undo steps of the edit document. Private to QZVSedDocument*.cpp.
#pragma once

#include "QZVSedDocument.h"

#include <deque>

namespace qzv::undo_detail {

// One undo step. Text steps are named by what undoing them does:
//   Delete   (Start, Count)          recorded for inserted text; undo deletes it
//   Insert   (Start, Count, Store)   recorded for removed text; undo re-inserts Store
//   Dummy                            a custom step of one author; changes no text
//   Compound (Inner)                 steps undone as one; after running it is its own inverse
struct UndoAction {
    enum class Kind { Delete, Insert, Dummy, Compound };

    explicit UndoAction(Kind AKind) : kind(AKind) {}

    bool IsAuthorsCommon() const noexcept { return kind != Kind::Dummy; }

    Kind kind;
    int AuthorID = -1;
    std::unique_ptr<TQZVDocUndoInfo> Info;
    bool CanMerge = true;
    int Start = 0;
    int Count = 0;
    QString Store;
    std::unique_ptr<UndoList> Inner;
};

// Two stacks; the top is the back.
struct UndoList {
    std::deque<std::unique_ptr<UndoAction>> undo;
    std::deque<std::unique_ptr<UndoAction>> redo;
    // The compound step the open compound edit records into; created with its first change so
    // that an empty compound edit leaves the history alone.
    UndoAction* openCompound = nullptr;
};

} // namespace qzv::undo_detail
