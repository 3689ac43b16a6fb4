// The tab order and creation order dialogs: a list of names with up and down buttons; Ok hands
// the new order to the designer, which records it as one step.
#pragma once

#include "Fwd.h"

#include <platform/vcl/Fwd.h>
#include <platform/rtl/Fwd.h>

#include <QDialog>
#include <QList>
#include <QStringList>

class QListWidget;
class QToolButton;

namespace qzv {

class TQZVOrderDialog : public QDialog {
    Q_OBJECT
public:
    enum class Kind { TabOrder, CreationOrder };

    // The designer must be active.
    TQZVOrderDialog(TQZVDesigner& ADesigner, Kind AKind, QWidget* AParent = nullptr);
    ~TQZVOrderDialog() override;

    // The entries as shown ("(None)" alone when there are none).
    QStringList Entries() const;
    bool HasEntries() const { return !FComponents.isEmpty(); }
    // The control whose children a tab order dialog lists.
    TWinControl* OrderParent() const { return FParent; }
    int Current() const;
    void SetCurrent(int AIndex);
    void MoveUp();
    void MoveDown();
    QToolButton* UpButton() const { return FUp; }
    QToolButton* DownButton() const { return FDown; }

    void accept() override;

private:
    void move(int ADelta);

    TQZVDesigner& FDesigner;
    Kind FKind;
    TWinControl* FParent = nullptr;
    QList<TComponent*> FComponents;  // in the list's order
    QListWidget* FList = nullptr;
    QToolButton* FUp = nullptr;
    QToolButton* FDown = nullptr;
};

// Show the dialog modally; true when it was closed with Ok.
bool EditTabOrder(TQZVDesigner& ADesigner, QWidget* AParent = nullptr);
bool EditCreationOrder(TQZVDesigner& ADesigner, QWidget* AParent = nullptr);

} // namespace qzv
