// The standard controls: TLabel, TEdit, TMemo, TButton, TCheckBox, TRadioButton, TListBox,
// TComboBox and TGroupBox.
//
// Each publishes the common properties of TControl/TWinControl it shows plus its own, and
// mirrors them into its Qt widget (QLabel, QLineEdit, QPlainTextEdit, QPushButton, QCheckBox,
// QRadioButton, QListWidget, QComboBox, QGroupBox).
#pragma once

#include "Controls.h"
#include "Fwd.h"

#include <platform/rtl/StringList.h>

#include <memory>

namespace qzv {

// Of the controls declared here, only this one derives from TControl directly and not from
// TWinControl, yet it still makes a Qt widget through CreateWidget. Its size can depend on its
// text and font, which is why both TextChanged and FontChanged are overridden.
class TLabel : public TControl {
    Q_OBJECT
    Q_PROPERTY(qzv::TControl::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_CLASSINFO("Alignment", "default taLeftJustify")
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_CLASSINFO("AutoSize", "default True")
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_CLASSINFO("Caption", "stored IsCaptionStored")
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_CLASSINFO("WordWrap", "default False")
public:
    explicit TLabel(TComponent* AOwner);
    ~TLabel() override;

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment AValue);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool AValue);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool AValue);

    void Loaded() override;

protected:
    // Ownership of the new widget passes to the caller with the unique_ptr. The same holds for the
    // other CreateWidget overrides below.
    std::unique_ptr<QWidget> CreateWidget() override;
    void UpdateWidget() override;
    // Calls adjustSize without looking at FAutoSize, so any test of that flag belongs inside
    // adjustSize and not in its callers.
    void TextChanged() override { adjustSize(); }
    void FontChanged() override;

private:
    void adjustSize();

    // The initial values of these three fields repeat the "default" texts in the class info above:
    // taLeftJustify, True and False. The compiler never compares the two, so a change to one needs
    // the same change to the other. The rule applies to the fields of the other controls too.
    TAlignment FAlignment = taLeftJustify;
    bool FAutoSize = true;
    bool FWordWrap = false;
};

// An edit, memo or combo box: OnChange after every change of the text, by the user or by code
// (not while loading).
class TCustomEdit : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
    Q_CLASSINFO("MaxLength", "default 0")
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_CLASSINFO("ReadOnly", "default False")
    Q_CLASSINFO("Color", "default clWindow")
    Q_CLASSINFO("TabStop", "default True")
    Q_PROPERTY(qzv::TNotifyEvent OnChange READ OnChange WRITE SetOnChange)
public:
    explicit TCustomEdit(TComponent* AOwner);
    ~TCustomEdit() override;

    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int AValue);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool AValue);
    TNotifyEvent OnChange() const { return FOnChange; }
    // Only stores the handler. Assigning one does not fire it, even if the control already has
    // text.
    void SetOnChange(const TNotifyEvent& AValue) { FOnChange = AValue; }

    // Reached from TextChanged for each change of the text. It is public, so code can also raise
    // the notification itself, and virtual, so a descendant can add to it.
    virtual void Change();

protected:
    int ColorRole() const override;
    // Turns the inherited text notification into Change. A descendant that overrides TextChanged
    // has to keep this call, or OnChange no longer follows the text.
    void TextChanged() override { Change(); }

    // The values live here and not in the Qt widget: the getters answer from these fields and so
    // need no widget. They are protected so that TEdit and TMemo can read them when they update
    // their own widgets.
    int FMaxLength = 0;
    bool FReadOnly = false;
    TNotifyEvent FOnChange;
};

// Adds only the published Text and the widget. Text and SetText come from a base class, while
// MaxLength, ReadOnly and OnChange come from TCustomEdit.
class TEdit : public TCustomEdit {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
public:
    explicit TEdit(TComponent* AOwner);
    ~TEdit() override;

protected:
    std::unique_ptr<QWidget> CreateWidget() override;
    // Gets a plain pointer, so the widget is borrowed here and must not be deleted.
    void HookWidget(QWidget* AWidget) override;
    void UpdateWidget() override;
};

// Publishes its content as Lines and not as Text. The list is an object of its own, so an edit
// made through Lines reaches the memo by a notification from the list and not through a property
// setter.
class TMemo : public TCustomEdit {
    Q_OBJECT
    Q_PROPERTY(qzv::TControl::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_CLASSINFO("Alignment", "default taLeftJustify")
    Q_PROPERTY(qzv::TStrings* Lines READ Lines WRITE SetLines)
    Q_PROPERTY(qzv::TControl::TScrollStyle ScrollBars READ ScrollBars WRITE SetScrollBars)
    Q_CLASSINFO("ScrollBars", "default ssNone")
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_CLASSINFO("WordWrap", "default True")
public:
    explicit TMemo(TComponent* AOwner);
    ~TMemo() override;

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment AValue);
    // The memo keeps ownership: callers may edit the list through this pointer but must not free
    // it or use it after the memo is gone.
    TStrings* Lines() const { return FLines.get(); }
    // AValue is not adopted as the memo's list. The list object stays the same, so a pointer
    // obtained earlier from Lines remains valid after the assignment.
    void SetLines(TStrings* AValue) { FLines->Assign(AValue); }
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle AValue);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool AValue);

protected:
    std::unique_ptr<QWidget> CreateWidget() override;
    void HookWidget(QWidget* AWidget) override;
    void UpdateWidget() override;

private:
    void linesChanged(TObject*);

    std::unique_ptr<TStringList> FLines;
    // Wrapping starts on here but off in TLabel, so the two WordWrap defaults must not be merged
    // into one shared value.
    TAlignment FAlignment = taLeftJustify;
    TScrollStyle FScrollBars = TScrollStyle::ssNone;
    bool FWordWrap = true;
};

class TButton : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(bool Cancel READ Cancel WRITE SetCancel)
    Q_CLASSINFO("Cancel", "default False")
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_CLASSINFO("Caption", "stored IsCaptionStored")
    Q_PROPERTY(bool Default READ Default WRITE SetDefault)
    Q_CLASSINFO("Default", "default False")
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
    Q_CLASSINFO("ModalResult", "default 0")
    Q_CLASSINFO("TabStop", "default True")
public:
    explicit TButton(TComponent* AOwner);
    ~TButton() override;

    bool Cancel() const { return FCancel; }
    // Stores the flag and touches no widget, in contrast to SetDefault, which is defined outside
    // the class.
    void SetCancel(bool AValue) { FCancel = AValue; }
    bool Default() const { return FDefault; }
    void SetDefault(bool AValue);
    int ModalResult() const { return FModalResult; }
    // Storing is enough because the value matters only at a click. A handler that sets it during
    // OnClick is in time, as the form is closed after OnClick has run.
    void SetModalResult(int AValue) { FModalResult = AValue; }

    // Runs OnClick (or the action), then closes a modal form with ModalResult.
    void Click() override;

protected:
    std::unique_ptr<QWidget> CreateWidget() override;
    void HookWidget(QWidget* AWidget) override;
    void UpdateWidget() override;
    int ColorRole() const override;
    // A QPushButton reports its own clicks, from the keyboard as well as the mouse, so the mouse
    // release is not what counts as a click. TButtonControl, TListBox and TComboBox give the same
    // answer.
    bool ClicksOnMouseUp() const override { return false; }

private:
    bool FCancel = false;
    bool FDefault = false;
    int FModalResult = 0;
};

// A check box or radio button: Checked, and OnClick whenever Checked changes.
class TButtonControl : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(qzv::TControl::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_CLASSINFO("Alignment", "default taRightJustify")
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_CLASSINFO("Caption", "stored IsCaptionStored")
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_CLASSINFO("Checked", "default False; stored IsCheckedStored")
    Q_CLASSINFO("TabStop", "default True")
public:
    explicit TButtonControl(TComponent* AOwner);
    ~TButtonControl() override;

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment AValue);
    bool Checked() const { return FChecked; }
    // Virtual because the Checked property is declared in this class: a write through the property
    // calls this setter, and only virtual dispatch takes it on to the version in TRadioButton.
    virtual void SetChecked(bool AValue);
    // Found by name from the "stored IsCheckedStored" text above, which is why it is Q_INVOKABLE;
    // renaming it means changing that text as well. With an action attached it returns false, and
    // without one it returns true.
    Q_INVOKABLE bool IsCheckedStored() const { return !Action(); }

    void ActionChange(TAction* AAction) override;

protected:
    void HookWidget(QWidget* AWidget) override;
    void UpdateWidget() override;
    bool ClicksOnMouseUp() const override { return false; }

    // FChecked is the value Checked reports, so it has to be kept in step with the widget when the
    // user clicks. FAlignment starts at taRightJustify, unlike the label and the memo, which start
    // left-justified.
    bool FChecked = false;
    TAlignment FAlignment = taRightJustify;
};

// Supplies only the widget. HookWidget and UpdateWidget are inherited from TButtonControl, so they
// have to work for a QCheckBox and a QRadioButton alike; both are QAbstractButtons.
class TCheckBox : public TButtonControl {
    Q_OBJECT
public:
    explicit TCheckBox(TComponent* AOwner);
    ~TCheckBox() override;

protected:
    std::unique_ptr<QWidget> CreateWidget() override;
};

// Checking a radio button unchecks the other radio buttons of the same parent.
class TRadioButton : public TButtonControl {
    Q_OBJECT
public:
    explicit TRadioButton(TComponent* AOwner);
    ~TRadioButton() override;

    // The parent defines the group. With A checked among A, B and C on one parent, checking C
    // unchecks A, while buttons on another parent, such as a second group box, keep their state.
    void SetChecked(bool AValue) override;

protected:
    std::unique_ptr<QWidget> CreateWidget() override;
};

// A list box or combo box: Items, ItemIndex, Sorted.
class TCustomListControl : public TWinControl {
    Q_OBJECT
    Q_CLASSINFO("Color", "default clWindow")
    Q_CLASSINFO("TabStop", "default True")
public:
    explicit TCustomListControl(TComponent* AOwner);
    ~TCustomListControl() override;

    // The control owns the list; the pointer is for use during the control's life and must not be
    // freed.
    TStrings* Items() const { return FItems.get(); }
    void SetItems(TStrings* AValue) { FItems->Assign(AValue); }
    int ItemIndex() const { return FItemIndex; }
    // -1 and indexes outside Items select nothing.
    virtual void SetItemIndex(int AValue);
    // The flag is kept in the list itself and has no field here, so the control and its list
    // cannot disagree about it.
    bool Sorted() const { return FItems->Sorted(); }
    void SetSorted(bool AValue);

protected:
    int ColorRole() const override;
    // Virtual so that a descendant can react to changed items in its own way; itemsChanged below
    // forwards to it.
    virtual void ItemsChanged();
    // A form file may give ItemIndex before Items: the index is checked once both are read.
    void Loaded() override;

    // Held as TStringList and not as TStrings because Sorted is asked of it, while Items hands it
    // out as the more general TStrings.
    std::unique_ptr<TStringList> FItems;
    // A position and not an item: with three items, 0 to 2 can be selected and -1 means no
    // selection. Inserting, removing or sorting items can put another item at the same position.
    int FItemIndex = -1;

private:
    // Has the signature of a notification, with the sender ignored because the control has just
    // one list. It differs from ItemsChanged only in the case of its first letter: this one
    // receives the event, the other does the work.
    void itemsChanged(TObject*) { ItemsChanged(); }
};

// Publishes Items, ItemIndex and Sorted itself, since the base class implements them but declares
// no properties for them. TComboBox does the same.
class TListBox : public TCustomListControl {
    Q_OBJECT
    Q_PROPERTY(int Columns READ Columns WRITE SetColumns)
    Q_CLASSINFO("Columns", "default 0")
    Q_PROPERTY(qzv::TStrings* Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_CLASSINFO("ItemIndex", "default -1")
    Q_PROPERTY(bool Sorted READ Sorted WRITE SetSorted)
    Q_CLASSINFO("Sorted", "default False")
public:
    explicit TListBox(TComponent* AOwner);
    ~TListBox() override;

    int Columns() const { return FColumns; }
    void SetColumns(int AValue);

protected:
    std::unique_ptr<QWidget> CreateWidget() override;
    void HookWidget(QWidget* AWidget) override;
    void UpdateWidget() override;
    bool ClicksOnMouseUp() const override { return false; }

private:
    int FColumns = 0;
};

// Has an edit's text, MaxLength and OnChange but does not derive from TCustomEdit, so it declares
// the last two itself. A change to that behavior in TCustomEdit does not reach the combo box.
class TComboBox : public TCustomListControl {
    Q_OBJECT
    Q_PROPERTY(qzv::TControl::TComboBoxStyle Style READ Style WRITE SetStyle)
    Q_CLASSINFO("Style", "default csDropDown")
    Q_PROPERTY(qzv::TStrings* Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_CLASSINFO("ItemIndex", "default -1")
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
    Q_CLASSINFO("MaxLength", "default 0")
    Q_PROPERTY(bool Sorted READ Sorted WRITE SetSorted)
    Q_CLASSINFO("Sorted", "default False")
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(qzv::TNotifyEvent OnChange READ OnChange WRITE SetOnChange)
public:
    explicit TComboBox(TComponent* AOwner);
    ~TComboBox() override;

    TComboBoxStyle Style() const { return FStyle; }
    void SetStyle(TComboBoxStyle AValue);
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int AValue);
    // Selecting an item also makes its text the combo box's text.
    void SetItemIndex(int AValue) override;
    TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& AValue) { FOnChange = AValue; }

protected:
    std::unique_ptr<QWidget> CreateWidget() override;
    void HookWidget(QWidget* AWidget) override;
    void UpdateWidget() override;
    // Nothing from TCustomEdit applies here, so this override is the combo box's own link between
    // a text change and OnChange.
    void TextChanged() override;
    // The inherited version checks ItemIndex against Items after loading, so it has to remain part
    // of this one.
    void Loaded() override;
    bool ClicksOnMouseUp() const override { return false; }

private:
    TComboBoxStyle FStyle = TComboBoxStyle::csDropDown;
    int FMaxLength = 0;
    TNotifyEvent FOnChange;
};

// Useful as a parent for radio buttons, which form one group for each parent. It publishes only
// Caption and has no state of its own.
class TGroupBox : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_CLASSINFO("Caption", "stored IsCaptionStored")
public:
    explicit TGroupBox(TComponent* AOwner);
    ~TGroupBox() override;

protected:
    std::unique_ptr<QWidget> CreateWidget() override;
    void UpdateWidget() override;
    // The frame and caption take up part of a QGroupBox, so the area left for child controls is
    // smaller than the widget. QMargins holds the values in the order left, top, right, bottom.
    QMargins ClientMargins() const override;
};

} // namespace qzv
