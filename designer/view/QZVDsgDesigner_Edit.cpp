// Edits of the surface: moving, deleting, inserting, alignment, order, and the clipboard.
#include "QZVDsgDesigner.h"

#include "QZVDsgViewConsts.h"

#include <platform/rtl/ObjectText.h>
#include <platform/rtl/Stream.h>
#include <platform/rtl/TypeInfo.h>
#include <platform/vcl/Controls.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace qzv {

using namespace Qt::StringLiterals;

namespace {

// Reads AText up to its terminating zero and returns a QString by value, so callers can chain
// arg() on the result to fill in a name or a reason.
QString message(const char16_t* AText)
{
    return QString::fromUtf16(AText);
}

// The clipboard's name of the designer's private format.
QString mimeTypeOf(const QString& AFormat)
{
    // Lower-casing has to come before the replacement: the pattern keeps only a to z and digits,
    // so a capital left in would turn into a hyphen. "My Format 2" becomes
    // "application/x-my-format-2". Copying and pasting both build the name here, which is what
    // makes the two sides match.
    QString name = AFormat.toLower();
    name.replace(QRegularExpression(u"[^a-z0-9]+"_s), u"-"_s);
    return u"application/x-"_s + name;
}

// The first word of a form file's component block.
bool startsLikeFormText(QStringView AText)
{
    const QStringView text = AText.trimmed();
    // The word must be followed by white space, so "objects" is refused. The size test stands
    // before the index, so text that is just "object" gives false instead of reading past its end.
    for (QStringView word : {u"object", u"inherited", u"inline"})
        if (text.startsWith(word, Qt::CaseInsensitive) && text.size() > word.size() && text[word.size()].isSpace())
            return true;
    return false;
}

// A component goes with what its record holds (a panel's controls, a list's actions).
void destroyWithChildren(TComponent* AComponent, TComponent* ARoot)
{
    const std::vector<TComponent*> record = TQZVDesignHistory::RecordOf(AComponent, ARoot);
    // The record is walked backwards through QPointers. Destroying one component may take others
    // of the record with it; their pointers then turn null, and deleting null does nothing. Plain
    // pointers here could be deleted twice.
    std::vector<QPointer<TComponent>> doomed(record.rbegin(), record.rend());
    for (const QPointer<TComponent>& component : doomed)
        delete component.data();
}

} // namespace

// Shifts the components by a pixel distance inside one history change. An empty list or a zero
// distance returns before the history is touched, so no step is recorded for it.
void TQZVDesigner::moveBy(const QList<TComponent*>& AComponents, int ADx, int ADy)
{
    if (AComponents.isEmpty() || (ADx == 0 && ADy == 0))
        return;
    FHistory->BeginChange(message(dsg_msg::StepMove), AComponents, true);
    for (TComponent* component : AComponents) {
        // The root is left out of the shift even when it is in the list.
        if (component == Root())
            continue;
        if (auto* control = qobject_cast<TControl*>(component)) {
            control->SetBounds(control->Left() + ADx, control->Top() + ADy, control->Width(), control->Height());
        } else {
            // A nonvisual component has no bounds; its icon position is packed into DesignInfo,
            // left in the low 16 bits and top in the high 16. Left 24 and top 16 are stored as 16
            // * 65536 + 24 = 1048600. Both halves are clamped to 0..65535, since a negative left
            // would otherwise spill into the bits of top.
            const quint32 info = component->DesignInfo();
            const int left = std::clamp(int(info & 0xFFFF) + ADx, 0, 0xFFFF);
            const int top = std::clamp(int(info >> 16) + ADy, 0, 0xFFFF);
            component->SetDesignInfo(quint32(left) | (quint32(top) << 16));
        }
    }
    FHistory->EndChange();
    modified();
}

// ---- delete ----

bool TQZVDesigner::isDeleteLocked(TComponent* AComponent) const
{
    if (lockOf(AComponent) & lmNoDelete)
        return true;
    // A container counts as locked when one of its direct child controls is, because deleting the
    // container takes its children with it.
    if (auto* container = qobject_cast<TWinControl*>(AComponent))
        for (int i = 0; i < container->ControlCount(); ++i)
            if (lockOf(container->Controls(i)) & lmNoDelete)
                return true;
    return false;
}

// Works like isDeleteLocked with the copy flag: the component itself is tested first, then the
// direct child controls of a container.
bool TQZVDesigner::isCopyLocked(TComponent* AComponent) const
{
    if (lockOf(AComponent) & lmNoCopy)
        return true;
    if (auto* container = qobject_cast<TWinControl*>(AComponent))
        for (int i = 0; i < container->ControlCount(); ++i)
            if (lockOf(container->Controls(i)) & lmNoCopy)
                return true;
    return false;
}

// Deletes the selection without the root as one history change. The locks of the whole selection
// are checked first, so a single locked component refuses the deletion before anything has
// changed, and the exception leaves the form as it was.
void TQZVDesigner::DeleteSelectedComponents()
{
    checkActive();
    QList<TComponent*> doomed = SelectedComponents();
    doomed.removeAll(Root());
    if (doomed.isEmpty())
        return;
    QList<TComponent*> locked;
    for (TComponent* component : doomed)
        if (isDeleteLocked(component))
            locked.append(component);
    if (locked.size() == 1)
        throw EQZVDesigner(message(dsg_msg::DeleteLockedOne).arg(locked.first()->Name()));
    if (locked.size() > 1)
        throw EQZVDesigner(message(dsg_msg::DeleteLockedMany));
    CancelMode();
    // The change is opened while the components still exist, since the history is given them as
    // live objects.
    FHistory->BeginChange(message(dsg_msg::StepDelete), doomed);
    std::vector<QPointer<TComponent>> pointers(doomed.begin(), doomed.end());
    // The last selected first; destroying one may take others (its children) with it.
    for (auto it = pointers.rbegin(); it != pointers.rend(); ++it)
        if (*it)
            destroyWithChildren(it->data(), Root());
    FHistory->EndChange();
    // The selection falls back to the root because the components it held are destroyed by now.
    setSelected({Root()});
    fillAllComponents();
    modified();
}

// ---- insert ----

TComponent* TQZVDesigner::InsertComponent(const TMetaClass* AClass, TWinControl* AParent, QRect ARect)
{
    // ARect is in the coordinates of the root. The new component is owned by the root whatever its
    // parent is, and a null AParent means the root as parent as well. A class without a creator
    // function gives nullptr and no history step.
    checkActive();
    TWinControl* root = Root();
    if (!AClass || !AClass->CreateComponent)
        return nullptr;
    TWinControl* parent = AParent ? AParent : root;
    // Held in a QPointer because code called further down may destroy the component; the pointer
    // then turns null, and so does the value returned at the end.
    QPointer<TComponent> component = AClass->CreateComponent(root);
    FHistory->BeginChange(message(dsg_msg::StepInsert), {});
    try {
        component->SetName(FModule->GetUniqueCompName(AClass->ClassName()));
        component->SetDesigning(true);
        const QPoint origin = parent == root ? QPoint() : originOf(parent);
        // Bounds are relative to the parent, so the parent's origin is taken off. A click at 120,
        // 80 in a panel whose origin is 100, 50 puts the control at 20, 30. The icon of a
        // nonvisual component uses the point in root coordinates unchanged.
        const QPoint at = ARect.topLeft() - origin;
        if (auto* control = qobject_cast<TControl*>(component.data())) {
            // A click keeps the class's own size; a dragged rectangle gives its own.
            if (ARect.width() > 1 || ARect.height() > 1)
                control->SetBounds(at.x(), at.y(), ARect.width(), ARect.height());
            else
                control->SetBounds(at.x(), at.y(), control->Width(), control->Height());
            control->SetParent(parent);
        } else {
            const QPoint icon = ARect.topLeft();
            component->SetDesignInfo(quint32(std::clamp(icon.x(), 0, 0xFFFF))
                                     | (quint32(std::clamp(icon.y(), 0, 0xFFFF)) << 16));
        }
        // Handed to the history once the name, position and parent are set, so the component is
        // complete when it is reported as created.
        FHistory->AddCreated({component.data()});
        FHistory->EndChange();
    } catch (...) {
        // On failure the open change is cancelled and the half-made component destroyed before the
        // exception goes on, so neither a step nor a stray component remains.
        FHistory->CancelChange();
        delete component.data();
        throw;
    }
    setSelected({component.data()});
    DoComponentInserted(component);
    fillAllComponents();
    modified();
    return component;
}

// ---- alignment and order ----

void TQZVDesigner::AlignSelectedToGrid()
{
    checkActive();
    QList<TComponent*> items = SelectedComponents();
    items.removeAll(Root());
    if (items.isEmpty())
        return;
    FHistory->BeginChange(message(dsg_msg::StepAlign), items, true);
    for (TComponent* component : items) {
        int left = 0, top = 0;
        GetComponentPosition(component, left, top);
        // Rounds to the nearest grid line, halves away from zero. With a step of 8, a left of 11
        // gives 1.375 and goes to 8, while 12 gives 1.5 and goes to 16. The division is done in
        // double, as an integer division would drop the fraction and pull positions towards zero.
        const int x = int(std::lround(double(left) / FGrid.XStep())) * FGrid.XStep();
        const int y = int(std::lround(double(top) / FGrid.YStep())) * FGrid.YStep();
        if (auto* control = qobject_cast<TControl*>(component))
            control->SetBounds(x, y, control->Width(), control->Height());
        else
            component->SetDesignInfo(quint32(std::clamp(x, 0, 0xFFFF)) | (quint32(std::clamp(y, 0, 0xFFFF)) << 16));
    }
    FHistory->EndChange();
    modified();
}

// Works on the default component and its siblings, since positions can be compared only within one
// parent. Positions and sizes are first copied into boxes, both axes are worked out on the copies,
// and the result is written back in one pass at the end.
void TQZVDesigner::AlignSelected(TQZVDesignerAlignType AHorzAlign, TQZVDesignerAlignType AVertAlign)
{
    checkActive();
    TComponent* current = DefaultComponent();
    if (!current || current == Root())
        return;
    QList<TComponent*> items = siblingsOfDefault();
    // The first selected control leads a centring: the order of selection, not of the list.
    setSelected(items);
    TWinControl* parent = parentOf(current);
    // Left and top, like width and height, sit in arrays indexed by axis, so that the same code
    // serves horizontal (0) and vertical (1) alignment.
    struct Box {
        TComponent* Component;
        int Position[2];  // left, top
        int Size[2];      // width, height
    };
    std::vector<Box> boxes;
    for (TComponent* component : items) {
        int left = 0, top = 0;
        GetComponentPosition(component, left, top);
        const QSize size = ComponentRect(component).size();
        boxes.push_back({component, {left, top}, {size.width(), size.height()}});
    }
    const int parentSize[2] = {parent ? parent->ClientWidth() : 0, parent ? parent->ClientHeight() : 0};
    const int n = int(boxes.size());
    bool applied = false;
    FHistory->BeginChange(message(dsg_msg::StepAlign), items, true);
    for (int axis = 0; axis < 2; ++axis) {
        const TQZVDesignerAlignType how = axis == 0 ? AHorzAlign : AVertAlign;
        switch (how) {
        case atLeftTop:
            // A lone component already defines its own edge, so fewer than two leave this axis as
            // it is.
            if (n >= 2) {
                int least = boxes[0].Position[axis];
                for (const Box& b : boxes)
                    least = std::min(least, b.Position[axis]);
                for (Box& b : boxes)
                    b.Position[axis] = least;
                applied = true;
            }
            break;
        case atRightBottom:
            if (n >= 2) {
                // Lines up the far edges, so the new position depends on the size of each box.
                // Boxes at 10 with width 40 and at 20 with width 60 end at 50 and 80; the edge
                // becomes 80 and they move to 40 and 20.
                int most = boxes[0].Position[axis] + boxes[0].Size[axis];
                for (const Box& b : boxes)
                    most = std::max(most, b.Position[axis] + b.Size[axis]);
                for (Box& b : boxes)
                    b.Position[axis] = most - b.Size[axis];
                applied = true;
            }
            break;
        case atSpaceEqually:
            if (n >= 3) {
                // Sorts pointers, not the boxes, so that boxes keeps the selection order that
                // atCenter relies on when the other axis is handled. The sort is stable: boxes at
                // equal positions stay in selection order.
                std::vector<Box*> sorted;
                for (Box& b : boxes)
                    sorted.push_back(&b);
                std::stable_sort(sorted.begin(), sorted.end(),
                                 [axis](const Box* a, const Box* b) { return a->Position[axis] < b->Position[axis]; });
                const int first = sorted.front()->Position[axis];
                const int last = sorted.back()->Position[axis];
                // Spaces the left or top edges evenly, not the gaps between the boxes; the first
                // and last stay put. Edges at 10, 12, 30 and 100 become 10, 40, 70 and 100.
                // Multiplying before dividing and rounding each result keeps rounding errors from
                // adding up along the row.
                for (int i = 1; i < n - 1; ++i)
                    sorted[size_t(i)]->Position[axis] = first + int(std::lround(double(i) * (last - first) / (n - 1)));
                applied = true;
            }
            break;
        case atCenter:
            if (n >= 2) {
                const Box& lead = boxes.front();
                // Taken before the loop, because the loop also rewrites the leading box. That box
                // ends where it was, since the same halved size is added and taken off again. A
                // lead at 20 with width 31 has its centre at 35, so a box of width 10 goes to 30.
                const int centre = lead.Position[axis] + lead.Size[axis] / 2;
                for (Box& b : boxes)
                    b.Position[axis] = centre - b.Size[axis] / 2;
                applied = true;
            }
            break;
        case atCenterInWindow:
            if (n >= 1) {
                // Centres each box on its own in the client area of the parent, so one component
                // is enough. A parent 200 wide puts a box of width 50 at 75.
                for (Box& b : boxes)
                    b.Position[axis] = parentSize[axis] / 2 - b.Size[axis] / 2;
                applied = true;
            }
            break;
        case atNoChanges:
            break;
        }
    }
    // Only positions are written from the boxes; a control keeps its present width and height, so
    // alignment does not resize it.
    for (const Box& b : boxes) {
        if (auto* control = qobject_cast<TControl*>(b.Component))
            control->SetBounds(b.Position[0], b.Position[1], control->Width(), control->Height());
        else
            b.Component->SetDesignInfo(quint32(std::clamp(b.Position[0], 0, 0xFFFF))
                                       | (quint32(std::clamp(b.Position[1], 0, 0xFFFF)) << 16));
    }
    FHistory->EndChange();
    if (applied)
        modified();
    else
        updateOverlay();
}

void TQZVDesigner::BringSelectedToFront()
{
    restackSelected(true);
}

void TQZVDesigner::SendSelectedToBack()
{
    restackSelected(false);
}

void TQZVDesigner::restackSelected(bool AToFront)
{
    checkActive();
    QList<TControl*> controls;
    // Nonvisual components, the root and controls without a parent have no place in a stacking
    // order and are dropped here. If nothing is left, no history step is made.
    for (TComponent* component : SelectedComponents())
        if (auto* control = qobject_cast<TControl*>(component); control && control != Root() && control->Parent())
            controls.append(control);
    if (controls.isEmpty())
        return;
    FHistory->BeginChange(message(dsg_msg::StepOrder), QList<TComponent*>(controls.begin(), controls.end()));
    // Sent back in reverse, so that the selection keeps its own order at the back too.
    if (!AToFront)
        std::reverse(controls.begin(), controls.end());
    // Index 0 is the back and the last index the front. With children A B C D, bringing A and B
    // forward gives B C D A, then C D A B. Sending C and D back takes D first: D A B C, then C D A
    // B.
    for (TControl* control : controls) {
        TWinControl* parent = control->Parent();
        parent->SetChildOrder(control, AToFront ? parent->ControlCount() - 1 : 0);
        // The widget is restacked along with the child list, so the surface shows the new order at
        // once. A control without a handle has no widget yet, and just its place in the list
        // changes.
        if (control->HandleAllocated()) {
            if (AToFront)
                control->Handle()->raise();
            else
                control->Handle()->lower();
        }
    }
    FHistory->EndChange();
    modified();
}

void TQZVDesigner::SetTabOrders(TWinControl* AParent, const QList<TWinControl*>& AOrder)
{
    checkActive();
    if (!AParent || AOrder.isEmpty())
        return;
    // Records every windowed child of AParent, not just those in AOrder, so the step also covers
    // siblings that the caller left out of the order.
    QList<TComponent*> touched;
    for (int i = 0; i < AParent->ControlCount(); ++i)
        if (qobject_cast<TWinControl*>(AParent->Controls(i)))
            touched.append(AParent->Controls(i));
    FHistory->BeginChange(message(dsg_msg::StepOrder), touched);
    // The tab order is the index in AOrder. An entry with another parent is skipped but still uses
    // up its number: in a list whose second entry is foreign, the first gets 0 and the third gets
    // 2.
    for (int i = 0; i < AOrder.size(); ++i)
        if (AOrder[i]->Parent() == AParent)
            AOrder[i]->SetTabOrder(i);
    FHistory->EndChange();
    NotifyComponentsChanged(this, QList<TComponent*>(AOrder.begin(), AOrder.end()));
    modified();
}

void TQZVDesigner::SetCreationOrder(const QList<TComponent*>& AOrder)
{
    checkActive();
    TWinControl* root = Root();
    QList<TComponent*> nonvisual;
    int controls = 0;
    // Counts the controls to learn where the nonvisual part of the owner's list begins, and
    // collects the nonvisual components for the history.
    for (TComponent* component : rootComponents()) {
        if (qobject_cast<TControl*>(component))
            ++controls;
        else
            nonvisual.append(component);
    }
    if (AOrder.isEmpty())
        return;
    FHistory->BeginChange(message(dsg_msg::StepOrder), nonvisual);
    // Controls keep the front of the owner's list; the others follow in the order given.
    for (int i = 0; i < AOrder.size(); ++i)
        if (AOrder[i]->Owner() == root && !qobject_cast<TControl*>(AOrder[i]))
            AOrder[i]->SetComponentIndex(std::min(controls + i, root->ComponentCount() - 1));
    FHistory->EndChange();
    NotifyComponentsChanged(this, AOrder);
    modified();
}

// ---- clipboard ----

bool TQZVDesigner::CanCopyToClipboard() const
{
    // Answers false for an inactive designer instead of throwing as checkActive does, so it can be
    // asked at any time. One copy-locked component among the siblings is enough to refuse the
    // whole copy.
    if (!FActive || !(FClipboardOptions & dcoCopy))
        return false;
    const QList<TComponent*> items = siblingsOfDefault();
    if (items.isEmpty())
        return false;
    return std::none_of(items.begin(), items.end(), [this](TComponent* c) { return isCopyLocked(c); });
}

bool TQZVDesigner::CanCutToClipboard() const
{
    // Cutting needs what copying needs, and also its own option and no delete lock on the
    // components.
    if (!CanCopyToClipboard() || !(FClipboardOptions & dcoCut))
        return false;
    const QList<TComponent*> items = siblingsOfDefault();
    return std::none_of(items.begin(), items.end(), [this](TComponent* c) { return isDeleteLocked(c); });
}

TWinControl* TQZVDesigner::pasteTarget() const
{
    TComponent* current = DefaultComponent();
    // With no default component, or a nonvisual one, the cast gives null and the paste goes to the
    // root. Otherwise containerAt picks the container that belongs to the control.
    auto* control = qobject_cast<TControl*>(current);
    if (!control)
        return Root();
    return containerAt(control);
}

bool TQZVDesigner::CanPasteFromClipboard() const
{
    if (!FActive || !(FClipboardOptions & dcoPaste))
        return false;
    TWinControl* target = pasteTarget();
    if (!target || (lockOf(target) & lmNoInsertIn))
        return false;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return false;
    // The private format is accepted by its name alone; text must begin like a component block, so
    // ordinary text does not enable pasting.
    return data->hasFormat(mimeTypeOf(FClipboardFormat)) || (data->hasText() && startsLikeFormText(data->text()));
}

QByteArray TQZVDesigner::CopyStream()
{
    checkActive();
    TMemoryStream stream;
    // Gives the same binary list that CopyToClipboard stores under the private format and
    // PasteStream takes back.
    FModule->ClipboardSave(stream, siblingsOfDefault());
    return stream.Bytes();
}

void TQZVDesigner::CopyToClipboard()
{
    checkActive();
    const QList<TComponent*> items = siblingsOfDefault();
    if (items.isEmpty() || !CanCopyToClipboard())
        return;
    auto data = std::make_unique<QMimeData>();
    TMemoryStream stream;
    FModule->ClipboardSave(stream, items);
    data->setData(mimeTypeOf(FClipboardFormat), stream.Bytes());
    // The text form too, so that the components can be pasted into a form file by hand.
    QString text;
    for (TComponent* component : items) {
        TMemoryStream one;
        // Each component is saved as a list of its own, because the text converter takes one
        // component at a time. PasteText goes the opposite way: it converts block by block and
        // then adds the closing zero byte once.
        FModule->ClipboardSave(one, {component});
        QByteArray bytes = one.Bytes();
        bytes.chop(1);  // the list end: the text form holds one component
        TMemoryStream binary(bytes);
        TMemoryStream out;
        ObjectBinaryToText(binary, out);
        text += QString::fromUtf8(out.Bytes());
    }
    data->setText(text);
    // The clipboard takes ownership of the data object, so the unique_ptr must let go of it here.
    QGuiApplication::clipboard()->setMimeData(data.release());
}

void TQZVDesigner::CutToClipboard()
{
    checkActive();
    if (!CanCutToClipboard())
        return;
    // The copy has to come first, since the deletion destroys the components. The change opened
    // next encloses the one DeleteSelectedComponents opens itself; if the deletion throws, the
    // outer change is cancelled and the error goes on to the caller.
    CopyToClipboard();
    FHistory->BeginChange(message(dsg_msg::StepCut), {});
    try {
        DeleteSelectedComponents();
    } catch (...) {
        FHistory->CancelChange();
        throw;
    }
    FHistory->EndChange();
}

void TQZVDesigner::PasteFromClipboard()
{
    checkActive();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // The private format is preferred over text. Text needs only to be non-blank here, so that
    // text of another kind reaches PasteText and gets its more precise error instead of the one
    // for an empty clipboard.
    if (data && data->hasFormat(mimeTypeOf(FClipboardFormat)))
        PasteStream(data->data(mimeTypeOf(FClipboardFormat)));
    else if (data && data->hasText() && !data->text().trimmed().isEmpty())
        PasteText(data->text());
    else
        throw EQZVDesigner(message(dsg_msg::ClipboardEmpty));
}

void TQZVDesigner::PasteText(const QString& AText)
{
    checkActive();
    // The text form of one or more components, each block starting at the left margin.
    if (!startsLikeFormText(AText))
        throw EQZVDesigner(message(dsg_msg::ClipboardNotForm).arg(u"it does not start with 'object'"_s));
    // The pair \r\n stands first in the pattern so that it counts as one line break; otherwise it
    // would split twice and add an empty line.
    const QStringList lines = AText.split(QRegularExpression(u"\r\n|\n|\r"_s));
    QStringList blocks;
    for (const QString& line : lines) {
        // A new block begins at a component word in the first column. The test for a leading space
        // is needed because startsLikeFormText trims its text, and an indented child "object"
        // would otherwise cut its parent in two. Blank lines ahead of the first component stay in
        // its block.
        if (!line.isEmpty() && !line.front().isSpace() && startsLikeFormText(line) && !blocks.isEmpty()
            && !blocks.last().trimmed().isEmpty())
            blocks.append(QString());
        if (blocks.isEmpty())
            blocks.append(QString());
        blocks.last() += line + u"\r\n"_s;
    }
    TMemoryStream stream;
    for (const QString& block : blocks) {
        if (block.trimmed().isEmpty())
            continue;
        TMemoryStream text(block.toUtf8());
        try {
            // The blocks are written one after another into the same stream, which the zero byte
            // below closes as a list. A block that cannot be converted stops the paste before the
            // form is touched.
            ObjectTextToBinary(text, stream);
        } catch (const Exception& e) {
            throw EQZVDesigner(message(dsg_msg::ClipboardNotForm).arg(e.Message()));
        }
    }
    const char end = 0;
    stream.Write(&end, 1);
    PasteStream(stream.Bytes());
}

void TQZVDesigner::PasteStream(const QByteArray& AClipboardStream)
{
    checkActive();
    pasteInto(AClipboardStream);
}

void TQZVDesigner::pasteInto(const QByteArray& AStream)
{
    TWinControl* target = pasteTarget();
    // Checked before the mode is cancelled or a change opened, so a refused paste alters nothing.
    if (lockOf(target) & lmNoInsertIn)
        throw EQZVDesigner(message(dsg_msg::PasteLocked).arg(target->Name()));
    CancelMode();
    QList<TComponent*> pasted;
    FHistory->BeginChange(message(dsg_msg::StepPaste), {});
    try {
        TMemoryStream stream(AStream);
        // A failed read destroys what it made: the form is left as it was.
        FModule->ClipboardLoad(stream, target, [&](TComponent* AComponent) { pasted.append(AComponent); });
    } catch (const Exception& e) {
        FHistory->CancelChange();
        throw EQZVDesigner(message(dsg_msg::ClipboardBadStream).arg(e.Message()));
    }
    // Runs before the loop below, which places and selects just those pasted components that
    // IsDesignComponent accepts.
    makeDesigning();
    QList<TComponent*> selected;
    for (TComponent* component : pasted) {
        if (!IsDesignComponent(component))
            continue;
        // A copy that would lie exactly on another control of its parent moves one grid step
        // right and down, as long as it stays inside the parent.
        TWinControl* parent = parentOf(component);
        const auto occupied = [&](int ALeft, int ATop) {
            for (int i = 0; parent && i < parent->ControlCount(); ++i) {
                TControl* other = parent->Controls(i);
                if (other != component && other->Left() == ALeft && other->Top() == ATop)
                    return true;
            }
            // Icons of nonvisual components lie on the root's surface, so they are compared only
            // when the parent is the root.
            if (parent == Root())
                for (TComponent* icon : NonvisualComponents())
                    if (icon != component && ComponentRect(icon).topLeft() == QPoint(ALeft, ATop))
                        return true;
            return false;
        };
        int left = 0, top = 0;
        GetComponentPosition(component, left, top);
        const QSize extent = ComponentRect(component).size();
        // The furthest position at which the component still fits. A component larger than its
        // parent would give a negative limit, so 0 is used; without a parent, the present position
        // is the limit.
        const int maxLeft = parent ? std::max(parent->ClientWidth() - extent.width(), 0) : left;
        const int maxTop = parent ? std::max(parent->ClientHeight() - extent.height(), 0) : top;
        while (occupied(left, top)) {
            // The inner max keeps a component that already lies beyond the limit from being pulled
            // back. With a step of 8, a client width of 150 and a control 40 wide, the limit is
            // 110, so a left of 100 goes to 108, then 110, and stays there.
            const int nextLeft = std::min(left + FGrid.XStep(), std::max(maxLeft, left));
            const int nextTop = std::min(top + FGrid.YStep(), std::max(maxTop, top));
            // Neither coordinate can grow any further, so the component stays here even if the
            // place is taken; without this exit the loop would not end.
            if (nextLeft == left && nextTop == top)
                break;
            left = nextLeft;
            top = nextTop;
        }
        if (auto* control = qobject_cast<TControl*>(component))
            control->SetBounds(left, top, control->Width(), control->Height());
        else
            component->SetDesignInfo(quint32(left) | (quint32(top) << 16));
        selected.append(component);
    }
    // Receives everything that was read, including components left out of the selection, and does
    // so after the shifting, when positions are final.
    FHistory->AddCreated(pasted);
    FHistory->EndChange();
    // If none of the pasted components can be selected, the root is, so the selection is not left
    // empty.
    setSelected(selected.isEmpty() ? QList<TComponent*>{Root()} : selected);
    fillAllComponents();
    modified();
}

} // namespace qzv
