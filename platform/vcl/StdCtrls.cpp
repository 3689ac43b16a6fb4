// The standard controls and their widgets.
#include "StdCtrls.h"

#include "Forms.h"
#include "Graphics.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextOption>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

// Anything other than right or centre, taLeftJustify included, counts as left. The result holds no
// vertical flag, so a caller that needs one adds it, as TLabel does with AlignTop.
Qt::Alignment horizontalAlignment(TControl::TAlignment AValue)
{
    switch (AValue) {
    case TControl::taRightJustify: return Qt::AlignRight;
    case TControl::taCenter: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}

} // namespace

// ---- TLabel ----

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner)
{
    FWidth = 65;
    FHeight = 17;
}

TLabel::~TLabel() = default;

void TLabel::SetAlignment(TAlignment AValue)
{
    setValue(FAlignment, AValue);
}

// Turning it on fits the label to its text at once. Turning it off keeps the current bounds, as
// adjustSize then returns early.
void TLabel::SetAutoSize(bool AValue)
{
    if (FAutoSize != AValue) {
        FAutoSize = AValue;
        adjustSize();
    }
}

// Turning wrapping on leaves the bounds alone, since adjustSize skips wrapped labels; turning it
// off fits an auto-sized label to its text again.
void TLabel::SetWordWrap(bool AValue)
{
    if (setValue(FWordWrap, AValue))
        adjustSize();
}

void TLabel::FontChanged()
{
    TControl::FontChanged();
    adjustSize();
}

// The base goes first: adjustSize does nothing while isLoading() is true, so the fitting skipped
// during reading is made up for here.
void TLabel::Loaded()
{
    TControl::Loaded();
    adjustSize();
}

void TLabel::adjustSize()
{
    // Sized from the font alone, so that the size is the same with or without a widget.
    if (!FAutoSize || FWordWrap || isLoading())
        return;
    const QFontMetrics metrics(FontToQFont(*Font(), QApplication::font()));
    // An empty caption is measured as one space, so the label keeps the height of a line instead
    // of collapsing. The ampersands that mark shortcut keys take no room on screen: "&File" is
    // measured as "File".
    const QString text = FText.isEmpty() ? u" "_s : QString(FText).remove(u'&');
    // With no flags set, line breaks in the text count, so a caption of two lines gets the height
    // of two.
    const QSize size = metrics.size(0, text);
    SetBounds(FLeft, FTop, size.width(), size.height());
}

std::unique_ptr<QWidget> TLabel::CreateWidget()
{
    return std::make_unique<QLabel>();
}

void TLabel::UpdateWidget()
{
    TControl::UpdateWidget();
    auto* label = static_cast<QLabel*>(FHandle.get());
    label->setText(FText);
    label->setWordWrap(FWordWrap);
    label->setAlignment(horizontalAlignment(FAlignment) | Qt::AlignTop);
}

// ---- TCustomEdit ----

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner)
{
    FColor = clWindow;
    SetTabStop(true);
}

TCustomEdit::~TCustomEdit() = default;

// Base is the palette role that Qt fills text fields with, which is why an edit names it as its
// colour's role.
int TCustomEdit::ColorRole() const
{
    return QPalette::Base;
}

// A negative length is stored as 0, which stands for no limit.
void TCustomEdit::SetMaxLength(int AValue)
{
    if (FMaxLength != AValue) {
        FMaxLength = std::max(AValue, 0);
        updateWidget();
    }
}

void TCustomEdit::SetReadOnly(bool AValue)
{
    setValue(FReadOnly, AValue);
}

// Stays silent while the form is being read, so that setting the stored text does not run the
// OnChange handler.
void TCustomEdit::Change()
{
    if (!isLoading())
        FOnChange(this);
}

// ---- TEdit ----

TEdit::TEdit(TComponent* AOwner) : TCustomEdit(AOwner)
{
    FWidth = 121;
    FHeight = 23;
}

TEdit::~TEdit() = default;

std::unique_ptr<QWidget> TEdit::CreateWidget()
{
    return std::make_unique<QLineEdit>();
}

void TEdit::HookWidget(QWidget* AWidget)
{
    auto* edit = static_cast<QLineEdit*>(AWidget);
    // FUpdatingWidget marks changes that the control itself makes to its widget; without that test
    // UpdateWidget's setText would come back here as if the user had typed. FText is stored before
    // Change runs, so a handler already reads the new text.
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& AText) {
        if (FUpdatingWidget || AText == FText)
            return;
        FText = AText;
        Guarded([this] { Change(); });
    });
}

void TEdit::UpdateWidget()
{
    TCustomEdit::UpdateWidget();
    auto* edit = static_cast<QLineEdit*>(FHandle.get());
    // A zero MaxLength means no limit; Qt's own limit is its largest length.
    edit->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
    // Setting a line edit's text moves the cursor to the end and drops the selection and undo
    // history, so equal text is left alone. The limit is set beforehand and cuts only what the
    // widget shows: with MaxLength 3, an FText of "abcdef" appears as "abc" and stays whole in
    // FText.
    if (edit->text() != FText)
        edit->setText(FText);
    edit->setReadOnly(FReadOnly);
}

// ---- TMemo ----

TMemo::TMemo(TComponent* AOwner) : TCustomEdit(AOwner), FLines(std::make_unique<TStringList>())
{
    FWidth = 185;
    FHeight = 89;
    FLines->OnChange = TNotifyEvent::Bind<&TMemo::linesChanged>(this);
}

// The handler is bound to this memo, so it is removed before the members go, and FLines cannot
// call into a half-destroyed object.
TMemo::~TMemo()
{
    FLines->OnChange.Clear();
}

// Runs when code changes FLines. FText and the widget are brought up to date before Change, so an
// OnChange handler finds all three in step. Typing takes the other way, through HookWidget, which
// keeps this handler unbound while it stores the text.
void TMemo::linesChanged(TObject*)
{
    FText = FLines->Text();
    updateWidget();
    Change();
}

void TMemo::SetAlignment(TAlignment AValue)
{
    setValue(FAlignment, AValue);
}

void TMemo::SetScrollBars(TScrollStyle AValue)
{
    setValue(FScrollBars, AValue);
}

void TMemo::SetWordWrap(bool AValue)
{
    setValue(FWordWrap, AValue);
}

std::unique_ptr<QWidget> TMemo::CreateWidget()
{
    return std::make_unique<QPlainTextEdit>();
}

void TMemo::HookWidget(QWidget* AWidget)
{
    auto* edit = static_cast<QPlainTextEdit*>(AWidget);
    connect(edit, &QPlainTextEdit::textChanged, this, [this, edit] {
        if (FUpdatingWidget)
            return;
        Guarded([this, edit] {
            QString text = edit->toPlainText();
            if (FMaxLength > 0 && text.size() > FMaxLength) {
                // The plain text editor has no length limit of its own: cut what was typed over.
                text.truncate(FMaxLength);
                updateWidget();
            }
            // The text came from the widget, so storing it must not write back to it. With
            // OnChange still bound, SetText would run linesChanged, which updates the widget and
            // calls Change, and the Change below would then report the same edit again. The
            // handler must be bound again afterwards, or later changes made in code would go
            // unnoticed.
            ++FUpdatingWidget;
            FLines->OnChange.Clear();
            FLines->SetText(text);
            FLines->OnChange = TNotifyEvent::Bind<&TMemo::linesChanged>(this);
            --FUpdatingWidget;
            // Read back from FLines rather than taken from the editor, so FText has the same form
            // as after linesChanged.
            FText = FLines->Text();
            Change();
        });
    });
}

void TMemo::UpdateWidget()
{
    TCustomEdit::UpdateWidget();
    auto* edit = static_cast<QPlainTextEdit*>(FHandle.get());
    // Joined with a plain line feed because toPlainText separates lines that way, which lets the
    // two be compared below. The line feed counts towards MaxLength: the lines "abc" and "def"
    // with a limit of 5 show as "abc", a line feed and "d", while FLines keeps both lines whole.
    QString text = FLines->ToStringList().join(u'\n');
    if (FMaxLength > 0 && text.size() > FMaxLength)
        text.truncate(FMaxLength);
    // setPlainText resets the cursor and the undo history, so it is called only when the text
    // differs.
    if (edit->toPlainText() != text)
        edit->setPlainText(text);
    edit->setReadOnly(FReadOnly);
    edit->setLineWrapMode(FWordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    const bool horizontal =
        FScrollBars == TScrollStyle::ssHorizontal || FScrollBars == TScrollStyle::ssBoth;
    const bool vertical =
        FScrollBars == TScrollStyle::ssVertical || FScrollBars == TScrollStyle::ssBoth;
    edit->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    edit->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // defaultTextOption returns a copy. Changing just the alignment in it and setting it back
    // keeps the document's other text options.
    QTextOption option = edit->document()->defaultTextOption();
    option.setAlignment(horizontalAlignment(FAlignment));
    edit->document()->setDefaultTextOption(option);
}

// ---- TButton ----

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner)
{
    FWidth = 75;
    FHeight = 25;
    SetTabStop(true);
}

TButton::~TButton() = default;

void TButton::SetDefault(bool AValue)
{
    setValue(FDefault, AValue);
}

// FModalResult is read after the base Click, so code run by that click can still change it. A
// result other than 0 goes to the topmost parent if that is a form: a button in a panel with a
// result of 1 (mrOk) sets the form's ModalResult to 1, which ends its ShowModal. Panels and other
// parents in between are passed over.
void TButton::Click()
{
    TWinControl::Click();
    if (FModalResult == 0)
        return;
    TWinControl* root = Parent();
    while (root && root->Parent())
        root = root->Parent();
    if (auto* form = qobject_cast<TCustomForm*>(root))
        form->SetModalResult(FModalResult);
}

int TButton::ColorRole() const
{
    return QPalette::Button;
}

std::unique_ptr<QWidget> TButton::CreateWidget()
{
    return std::make_unique<QPushButton>();
}

void TButton::HookWidget(QWidget* AWidget)
{
    connect(static_cast<QPushButton*>(AWidget), &QPushButton::clicked, this, [this] {
        // In the designer a click on the button must not run its action.
        if (!FUpdatingWidget && !isDesigning())
            Guarded([this] { Click(); });
    });
}

void TButton::UpdateWidget()
{
    TWinControl::UpdateWidget();
    auto* button = static_cast<QPushButton*>(FHandle.get());
    button->setText(FText);
    button->setDefault(FDefault);
}

// ---- TButtonControl, TCheckBox, TRadioButton ----

TButtonControl::TButtonControl(TComponent* AOwner) : TWinControl(AOwner)
{
    FHeight = 17;
    SetTabStop(true);
}

TButtonControl::~TButtonControl() = default;

void TButtonControl::SetAlignment(TAlignment AValue)
{
    setValue(FAlignment, AValue);
}

// FChecked is stored before the widget is updated, so the toggled signal this causes finds nothing
// left to change and stops. Both checking and unchecking count as a click, except while the form
// is being read.
void TButtonControl::SetChecked(bool AValue)
{
    if (FChecked == AValue)
        return;
    FChecked = AValue;
    updateWidget();
    if (!isLoading())
        Click();
}

// Copies the state straight into FChecked instead of calling SetChecked, because a change that
// comes from the action is not a click. AAction must not be null.
void TButtonControl::ActionChange(TAction* AAction)
{
    TWinControl::ActionChange(AAction);
    if (FChecked != AAction->Checked()) {
        FChecked = AAction->Checked();
        updateWidget();
    }
}

void TButtonControl::HookWidget(QWidget* AWidget)
{
    connect(static_cast<QAbstractButton*>(AWidget), &QAbstractButton::toggled, this,
            [this](bool AChecked) {
                if (FUpdatingWidget || AChecked == FChecked)
                    return;
                // FChecked still holds the old state here; SetChecked sees the difference, stores
                // the new one and runs Click.
                Guarded([this, AChecked] { SetChecked(AChecked); });
            });
}

void TButtonControl::UpdateWidget()
{
    TWinControl::UpdateWidget();
    auto* button = static_cast<QAbstractButton*>(FHandle.get());
    button->setText(FText);
    button->setChecked(FChecked);
    // The box on the right of its text is the left-justified caption.
    button->setLayoutDirection(FAlignment == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

TCheckBox::TCheckBox(TComponent* AOwner) : TButtonControl(AOwner)
{
    FWidth = 97;
}

TCheckBox::~TCheckBox() = default;

std::unique_ptr<QWidget> TCheckBox::CreateWidget()
{
    return std::make_unique<QCheckBox>();
}

TRadioButton::TRadioButton(TComponent* AOwner) : TButtonControl(AOwner)
{
    FWidth = 113;
}

TRadioButton::~TRadioButton() = default;

// Radio buttons are grouped by their direct parent. With A and B on one panel and B checked,
// checking A clears B's flag and widget first, then marks A and runs A's Click, so a handler never
// finds both checked by this call. A button without a parent affects no other.
void TRadioButton::SetChecked(bool AValue)
{
    if (FChecked == AValue)
        return;
    if (AValue && Parent())
        for (int i = 0; i < Parent()->ControlCount(); ++i)
            if (auto* sibling = qobject_cast<TRadioButton*>(Parent()->Controls(i));
                sibling && sibling != this && sibling->FChecked) {
                sibling->FChecked = false;
                sibling->updateWidget();
            }
    // Only checking counts as a click; the sibling that lost its mark stays quiet.
    FChecked = AValue;
    updateWidget();
    if (AValue && !isLoading())
        Click();
}

std::unique_ptr<QWidget> TRadioButton::CreateWidget()
{
    auto button = std::make_unique<QRadioButton>();
    // Siblings are unchecked by SetChecked, so that the state is right without widgets too.
    button->setAutoExclusive(false);
    return button;
}

// ---- TCustomListControl, TListBox, TComboBox ----

TCustomListControl::TCustomListControl(TComponent* AOwner)
    : TWinControl(AOwner), FItems(std::make_unique<TStringList>())
{
    FColor = clWindow;
    SetTabStop(true);
    FItems->OnChange = TNotifyEvent::Bind<&TCustomListControl::itemsChanged>(this);
}

// Unbound first, so that FItems cannot report a change to a control that is being destroyed.
TCustomListControl::~TCustomListControl()
{
    FItems->OnChange.Clear();
}

int TCustomListControl::ColorRole() const
{
    return QPalette::Base;
}

// The index -1 means no selection. With 3 items, 3 becomes -1. While the form is being read, an
// index beyond the items is kept, as the items may arrive after it; Loaded checks it again.
void TCustomListControl::SetItemIndex(int AValue)
{
    if (AValue < -1 || (!isLoading() && AValue >= FItems->Count()))
        AValue = -1;
    setValue(FItemIndex, AValue);
}

// The index that SetItemIndex let through during reading is checked here, now that the items are
// there. It is written directly, so the widget needs its own update.
void TCustomListControl::Loaded()
{
    TWinControl::Loaded();
    if (FItemIndex >= FItems->Count())
        FItemIndex = -1;
    updateWidget();
}

void TCustomListControl::SetSorted(bool AValue)
{
    FItems->SetSorted(AValue);
}

// The index is a position and does not follow its item: while still in range it stays, even if
// another item now stands there. With 5 items and index 4, deleting one leaves 4 items, so the
// index becomes -1.
void TCustomListControl::ItemsChanged()
{
    if (!isLoading() && FItemIndex >= FItems->Count())
        FItemIndex = -1;
    updateWidget();
}

TListBox::TListBox(TComponent* AOwner) : TCustomListControl(AOwner)
{
    FWidth = 121;
    FHeight = 97;
}

TListBox::~TListBox() = default;

// Zero columns, which negative values also become, means one unwrapped list.
void TListBox::SetColumns(int AValue)
{
    if (FColumns != AValue) {
        FColumns = std::max(AValue, 0);
        updateWidget();
    }
}

std::unique_ptr<QWidget> TListBox::CreateWidget()
{
    return std::make_unique<QListWidget>();
}

void TListBox::HookWidget(QWidget* AWidget)
{
    auto* list = static_cast<QListWidget*>(AWidget);
    connect(list, &QListWidget::currentRowChanged, this, [this](int ARow) {
        // Refilling the list in UpdateWidget changes its current row too; without the
        // FUpdatingWidget test that would overwrite FItemIndex before setCurrentRow could restore
        // it.
        if (FUpdatingWidget || ARow == FItemIndex)
            return;
        FItemIndex = ARow;
        Guarded([this] { Click(); });
    });
}

void TListBox::UpdateWidget()
{
    TCustomListControl::UpdateWidget();
    auto* list = static_cast<QListWidget*>(FHandle.get());
    const QStringList items = FItems->ToStringList();
    // The items are compared first, since refilling the list loses its current row and scroll
    // position, and most property changes leave the items as they are.
    bool same = list->count() == items.size();
    for (int i = 0; same && i < items.size(); ++i)
        same = list->item(i)->text() == items[i];
    if (!same) {
        list->clear();
        list->addItems(items);
    }
    // Columns flow top to bottom and wrap into the next column, as the platform's list does.
    list->setFlow(QListView::TopToBottom);
    list->setWrapping(FColumns > 0);
    if (FColumns > 0)
        list->setGridSize(QSize(std::max(FWidth / FColumns, 1), list->fontMetrics().height() + 2));
    else
        list->setGridSize(QSize());
    // Comes after the refill, which clears the current row; -1 leaves no row current.
    list->setCurrentRow(FItemIndex);
}

TComboBox::TComboBox(TComponent* AOwner) : TCustomListControl(AOwner)
{
    FWidth = 145;
    FHeight = 23;
}

TComboBox::~TComboBox() = default;

void TComboBox::SetStyle(TComboBoxStyle AValue)
{
    if (FStyle == AValue)
        return;
    FStyle = AValue;
    if (HandleAllocated()) {
        // Qt fixes a combo box's line edit at creation: a new style needs a new widget.
        TWinControl* parent = Parent();
        DestroyHandle();
        // Under a parent that has its widget, the new one is made at once so that the box does not
        // vanish; otherwise it waits until Handle is next called.
        if (parent && parent->HandleAllocated())
            Handle();
    }
}

void TComboBox::SetMaxLength(int AValue)
{
    if (FMaxLength != AValue) {
        FMaxLength = std::max(AValue, 0);
        updateWidget();
    }
}

// The text follows a valid index: with the items "a" and "b", index 1 sets the text to "b". An
// index reset to -1 leaves the text as it was, so text typed freely survives.
void TComboBox::SetItemIndex(int AValue)
{
    TCustomListControl::SetItemIndex(AValue);
    if (FItemIndex >= 0 && FItemIndex < FItems->Count())
        SetText(FItems->Strings(FItemIndex));
}

void TComboBox::Loaded()
{
    // Still loading here, so the text taken from the item fires no OnChange.
    if (FItemIndex >= 0 && FItemIndex < FItems->Count())
        SetText(FItems->Strings(FItemIndex));
    TCustomListControl::Loaded();
}

void TComboBox::TextChanged()
{
    if (!isLoading())
        FOnChange(this);
}

std::unique_ptr<QWidget> TComboBox::CreateWidget()
{
    auto combo = std::make_unique<QComboBox>();
    // csDropDownList is the one style without a line edit, so its text cannot be typed.
    combo->setEditable(FStyle != TComboBoxStyle::csDropDownList);
    // Otherwise Enter in the line edit would add the typed text to the widget's items, and they
    // would no longer match FItems.
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

void TComboBox::HookWidget(QWidget* AWidget)
{
    auto* combo = static_cast<QComboBox*>(AWidget);
    // Qt sends activated for a user's choice, even of the item already chosen, so Click runs on
    // every pick. In an editable box editTextChanged has normally stored the new text and fired
    // OnChange by then; the comparison of texts keeps OnChange from firing twice. AIndex replaces
    // the index found by text, which matters when two items read the same.
    connect(combo, &QComboBox::activated, this, [this, combo](int AIndex) {
        if (FUpdatingWidget)
            return;
        Guarded([this, combo, AIndex] {
            FItemIndex = AIndex;
            if (FText != combo->itemText(AIndex)) {
                FText = combo->itemText(AIndex);
                FOnChange(this);
            }
            Click();
        });
    });
    connect(combo, &QComboBox::editTextChanged, this, [this](const QString& AText) {
        if (FUpdatingWidget || AText == FText)
            return;
        FText = AText;
        // Looked up again for each edit, so that the index does not go on naming an item the text
        // no longer matches.
        FItemIndex = FItems->IndexOf(AText);
        Guarded([this] { FOnChange(this); });
    });
}

void TComboBox::UpdateWidget()
{
    TCustomListControl::UpdateWidget();
    auto* combo = static_cast<QComboBox*>(FHandle.get());
    const QStringList items = FItems->ToStringList();
    bool same = combo->count() == items.size();
    for (int i = 0; same && i < items.size(); ++i)
        same = combo->itemText(i) == items[i];
    if (!same) {
        combo->clear();
        combo->addItems(items);
    }
    // A change of index makes Qt write that item's text, or none for -1, into the line edit. FText
    // must therefore be restored after this, or text that is not in the list would be lost.
    combo->setCurrentIndex(FItemIndex);
    // There is no line edit in the csDropDownList style; the box then shows the current item
    // alone.
    if (QLineEdit* edit = combo->lineEdit()) {
        edit->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
        if (edit->text() != FText)
            edit->setText(FText);
    }
}

// ---- TGroupBox ----

TGroupBox::TGroupBox(TComponent* AOwner) : TWinControl(AOwner)
{
    FWidth = 185;
    FHeight = 105;
}

TGroupBox::~TGroupBox() = default;

std::unique_ptr<QWidget> TGroupBox::CreateWidget()
{
    return std::make_unique<QGroupBox>();
}

void TGroupBox::UpdateWidget()
{
    TWinControl::UpdateWidget();
    static_cast<QGroupBox*>(FHandle.get())->setTitle(FText);
}

QMargins TGroupBox::ClientMargins() const
{
    // The caption's line on top, the frame elsewhere.
    const QFontMetrics metrics(FontToQFont(*Font(), QApplication::font()));
    // The order is left, top, right, bottom. A font 15 pixels high gives a top margin of 17.
    // Measuring the font rather than the widget gives the same margins before a widget exists.
    return {2, metrics.height() + 2, 2, 2};
}

} // namespace qzv

#include "moc_StdCtrls.cpp"
