// Tab order and creation order dialogs.
#include "QZVDsgOrderDialogs.h"

#include "QZVDsgDesigner.h"

#include <platform/vcl/Controls.h>

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qzv {

using namespace Qt::StringLiterals;

namespace {

// Lets the user reorder the windowed controls of one parent, or the non-visual components of the
// form, and gives the result to the designer only on Ok. The constructor picks the components into
// FComponents and mirrors their names in FList; from then on row i of the list stands for
// FComponents[i], and move() shifts both alike to keep that true. accept() reads the order from
// FComponents, so Cancel leaves the designer untouched. With no components the list shows a
// placeholder row that FComponents lacks, and HasEntries() keeps move() and accept() from acting
// on it.
int windowedChildren(const TWinControl* AControl)
{
    int count = 0;
    for (int i = 0; i < AControl->ControlCount(); ++i)
        if (qobject_cast<TWinControl*>(AControl->Controls(i)))
            ++count;
    return count;
}

} // namespace

TQZVOrderDialog::TQZVOrderDialog(TQZVDesigner& ADesigner, Kind AKind, QWidget* AParent)
    : QDialog(AParent), FDesigner(ADesigner), FKind(AKind)
{
    const bool tabs = AKind == Kind::TabOrder;
    setWindowTitle(tabs ? u"Edit Tab Order"_s : u"Edit Creation Order"_s);
    TWinControl* root = ADesigner.Root();
    if (tabs) {
        // A single selected container with windowed children lists those; any other single
        // control lists its siblings; everything else the form's.
        FParent = root;
        const QList<TComponent*> selected = ADesigner.SelectedComponents();
        if (selected.size() == 1)
            if (auto* control = qobject_cast<TControl*>(selected.first()); control && control != root) {
                auto* win = qobject_cast<TWinControl*>(control);
                // With a panel holding two edits selected, the edits are listed. A panel holding
                // only non-windowed controls counts 0, so its own siblings are listed instead, as
                // for a plain button.
                FParent = win && AcceptsControls(win) && windowedChildren(win) > 0 ? win : control->Parent();
            }
        // A control without a parent leaves null here; the loop below needs a container, so the
        // form steps in.
        if (!FParent)
            FParent = root;
        QList<TWinControl*> children;
        for (int i = 0; i < FParent->ControlCount(); ++i)
            if (auto* win = qobject_cast<TWinControl*>(FParent->Controls(i)))
                children.append(win);
        // Child order need not be tab order, hence the sort; being stable, it keeps child order
        // between equal TabOrder values.
        std::stable_sort(children.begin(), children.end(),
                         [](const TWinControl* a, const TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
        for (TWinControl* child : children)
            FComponents.append(child);
    } else {
        for (int i = 0; i < root->ComponentCount(); ++i)
            if (!qobject_cast<TControl*>(root->Components(i)))
                FComponents.append(root->Components(i));
    }

    auto* box = new QGroupBox(this);
    auto* label = new QLabel(tabs ? u"Controls listed in tab order:"_s : u"Creation order of non-visual components:"_s);
    FList = new QListWidget;
    for (TComponent* component : FComponents)
        FList->addItem(component->Name());
    if (FComponents.isEmpty())
        FList->addItem(u"(None)"_s);
    FList->setCurrentRow(0);
    FUp = new QToolButton;
    FUp->setArrowType(Qt::UpArrow);
    FUp->setFixedSize(28, 28);
    FDown = new QToolButton;
    FDown->setArrowType(Qt::DownArrow);
    FDown->setFixedSize(28, 28);
    connect(FUp, &QToolButton::clicked, this, &TQZVOrderDialog::MoveUp);
    connect(FDown, &QToolButton::clicked, this, &TQZVOrderDialog::MoveDown);
    auto* arrows = new QVBoxLayout;
    arrows->addStretch();
    arrows->addWidget(FUp);
    arrows->addWidget(FDown);
    arrows->addStretch();
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(FList);
    listRow->addLayout(arrows);
    auto* inner = new QVBoxLayout(box);
    inner->addWidget(label);
    inner->addLayout(listRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // QDialog::accept is virtual, so Ok reaches the override below, which hands over the order
    // before closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(buttons);
    resize(291, 260);
}

TQZVOrderDialog::~TQZVOrderDialog() = default;

QStringList TQZVOrderDialog::Entries() const
{
    QStringList result;
    for (int i = 0; i < FList->count(); ++i)
        result.append(FList->item(i)->text());
    return result;
}

int TQZVOrderDialog::Current() const
{
    return FList->currentRow();
}

void TQZVOrderDialog::SetCurrent(int AIndex)
{
    FList->setCurrentRow(AIndex);
}

void TQZVOrderDialog::MoveUp()
{
    move(-1);
}

void TQZVOrderDialog::MoveDown()
{
    move(1);
}

void TQZVOrderDialog::move(int ADelta)
{
    const int from = FList->currentRow();
    const int to = from + ADelta;
    // Steps past either end stop here: with three entries, Down on row 2 gives to = 3 and nothing
    // moves.
    if (!HasEntries() || from < 0 || to < 0 || to >= FComponents.size())
        return;
    FComponents.move(from, to);
    // takeItem() gives up the list's ownership and insertItem() takes it back, at an index counted
    // without the item, just as QList::move does: row 2 of A, B, C moved up gives A, C, B in both.
    QListWidgetItem* item = FList->takeItem(from);
    FList->insertItem(to, item);
    FList->setCurrentRow(to);
}

void TQZVOrderDialog::accept()
{
    if (HasEntries()) {
        if (FKind == Kind::TabOrder) {
            QList<TWinControl*> order;
            // The cast holds because the constructor puts nothing but TWinControl objects into
            // FComponents for this kind.
            for (TComponent* component : FComponents)
                order.append(static_cast<TWinControl*>(component));
            FDesigner.SetTabOrders(FParent, order);
        } else {
            FDesigner.SetCreationOrder(FComponents);
        }
    }
    QDialog::accept();
}

bool EditTabOrder(TQZVDesigner& ADesigner, QWidget* AParent)
{
    TQZVOrderDialog dialog(ADesigner, TQZVOrderDialog::Kind::TabOrder, AParent);
    return dialog.exec() == QDialog::Accepted;
}

bool EditCreationOrder(TQZVDesigner& ADesigner, QWidget* AParent)
{
    TQZVOrderDialog dialog(ADesigner, TQZVOrderDialog::Kind::CreationOrder, AParent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace qzv

#include "moc_QZVDsgOrderDialogs.cpp"
