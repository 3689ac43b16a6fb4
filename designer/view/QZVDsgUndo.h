// TQZVDesignHistory: undo and redo of a designed form's edits, one history per module.
//
// A step keeps, for each component the edit touched, what it was before and after: its record
// in the module's clipboard stream (with the children it holds) and its place (parent, child
// order, creation order), or only its bounds when the edit just moved or sized it. Going back
// replaces the component by the one read from the stream, so a step costs what the changed
// components cost, not the whole form, and the form file comes back byte for byte. Components
// are found by name when a step is applied: objects are made anew, names are what stays.
// References from other components to a replaced one are set again afterwards. The root cannot
// be replaced: an edit of its own properties keeps the whole form file, the one kind of step
// whose cost grows with the form.
#pragma once

#include "Fwd.h"

#include <designer/Fwd.h>
#include <platform/rtl/Fwd.h>

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace qzv {

class TQZVDesignHistory {
public:
    // The component and every component its record holds, parents before children.
    static std::vector<TComponent*> RecordOf(TComponent* AComponent, TComponent* ARoot);

    explicit TQZVDesignHistory(TQZVModule& AModule);
    ~TQZVDesignHistory();
    TQZVDesignHistory(const TQZVDesignHistory&) = delete;
    TQZVDesignHistory& operator=(const TQZVDesignHistory&) = delete;

    // An edit of these components begins: their state is kept. With ABoundsOnly the edit only
    // moves or sizes them (the cheap kind of step). Begin/End pairs nest; the outermost pair
    // makes one step.
    void BeginChange(const QString& ALabel, const QList<TComponent*>& AComponents, bool ABoundsOnly = false);
    // More components the open edit is about to change.
    void AddComponents(const QList<TComponent*>& AComponents);
    // Components the open edit has just made: they had no state before.
    void AddCreated(const QList<TComponent*>& AComponents);
    // Ends the edit: the state after is kept and the step recorded when anything changed.
    void EndChange();
    // Ends the edit leaving no step (it failed and was undone by its caller, or changed nothing).
    void CancelChange();
    // Ends the edit by putting back what it changed, leaving no step (the edit failed halfway).
    void AbandonChange();
    // True while a step is being undone or redone.
    bool Applying() const { return FApplying; }
    bool InChange() const { return FOpen != nullptr; }

    bool CanUndo() const { return FIndex > 0; }
    bool CanRedo() const { return FIndex < int(FSteps.size()); }
    QString UndoLabel() const;
    QString RedoLabel() const;
    void Undo();
    void Redo();
    int Count() const { return int(FSteps.size()); }
    void Clear();

    // The form as it is now is saved; it is modified whenever the history stands elsewhere.
    void SetSavePoint() { FSavePoint = FIndex; }
    bool Modified() const { return FIndex != FSavePoint; }

    // After an undo or redo: the components the step put back (for the selection), in step order.
    std::function<void(const QList<TComponent*>& AComponents)> OnApplied;

private:
    struct Place {
        QString ParentName;  // empty: the root (or no parent, for a component that is no control)
        int ChildIndex = -1;
        int ComponentIndex = -1;
    };
    struct State {
        bool Exists = false;
        QString Name;
        QByteArray Stream;  // empty for a bounds-only entry
        Place Where;
        QRect Bounds;
        quint32 DesignInfo = 0;
    };
    struct Entry {
        QPointer<TComponent> Live;  // while the edit is open only
        bool IsRoot = false;
        State Before;
        State After;
    };
    // A reference property of a component outside the step pointing into it (a button's
    // Action): set again by name when the step's side it belongs to comes back.
    struct Reference {
        QString Holder;  // empty: the root
        QString Property;
        QString Target;
    };
    struct Step {
        QString Label;
        bool BoundsOnly = false;
        std::vector<Entry> Entries;
        std::vector<Reference> ReferencesBefore;
        std::vector<Reference> ReferencesAfter;
    };

    State capture(TComponent* AComponent, bool ABoundsOnly) const;
    void apply(const Step& AStep, bool AForward);
    void applyBounds(const Step& AStep, bool AForward, QList<TComponent*>& APut);
    TComponent* findByName(const QString& AName) const;
    void referencesInto(const std::vector<TComponent*>& ATargets, std::vector<Reference>& AResult) const;

    TQZVModule& FModule;
    std::vector<std::unique_ptr<Step>> FSteps;
    int FIndex = 0;  // steps before it are done
    int FSavePoint = 0;
    std::unique_ptr<Step> FOpen;
    int FOpenLevel = 0;
    bool FApplying = false;
};

} // namespace qzv
