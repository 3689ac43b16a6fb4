// TRadioGroup (a group box of radio buttons from a list of strings) and TPanel.
#pragma once

#include "Fwd.h"
#include "StdCtrls.h"

#include <QRadioButton>

#include <memory>
#include <vector>

namespace qzv {

// Declares two container controls that keep their state in plain fields and derive the Qt widgets
// from it. The radio group holds a string list and a selected index; a change to either, or to the
// size, leads through updateWidget to arrangeButtons, which makes the buttons match. The panel's
// bevel fields feed both its painting and the margins that its children are laid out in.
class TRadioGroup : public TGroupBox {
    Q_OBJECT
    Q_PROPERTY(int Columns READ Columns WRITE SetColumns)
    Q_CLASSINFO("Columns", "default 1")
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_CLASSINFO("ItemIndex", "default -1")
    Q_PROPERTY(qzv::TStrings* Items READ Items WRITE SetItems)
    Q_CLASSINFO("TabStop", "default True")
public:
    explicit TRadioGroup(TComponent* AOwner);
    ~TRadioGroup() override;

    int Columns() const { return FColumns; }
    void SetColumns(int AValue);
    int ItemIndex() const { return FItemIndex; }
    // -1 and indexes outside Items check no button.
    void SetItemIndex(int AValue);
    // The group keeps ownership; edits made through this pointer reach itemsChanged.
    TStrings* Items() const { return FItems.get(); }
    // Assigns into the existing list and does not adopt the pointer, so the OnChange binding and
    // pointers handed out earlier stay valid.
    void SetItems(TStrings* AValue) { FItems->Assign(AValue); }

    void Loaded() override;
    void DestroyHandle() override;

protected:
    void UpdateWidget() override;
    // Button positions are computed from the client size, so a new size needs a new layout.
    void Resize() override { updateWidget(); }
    bool ClicksOnMouseUp() const override { return false; }

private:
    void itemsChanged(TObject*);
    void arrangeButtons();

    std::unique_ptr<TStringList> FItems;
    // One button per item inside the box widget; destroyed before the box.
    std::vector<std::unique_ptr<QRadioButton>> FButtons;
    // Kept between 1 and 16 by SetColumns.
    int FColumns = 1;
    // May lie beyond the items while loading, until Loaded checks it.
    int FItemIndex = -1;
};

// A bevelled container with a caption, drawn by a widget that reads this object's properties.
class TPanel : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(qzv::TControl::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_CLASSINFO("Alignment", "default taCenter")
    Q_PROPERTY(qzv::TControl::TBevelCut BevelInner READ BevelInner WRITE SetBevelInner)
    Q_CLASSINFO("BevelInner", "default bvNone")
    Q_PROPERTY(qzv::TControl::TBevelCut BevelOuter READ BevelOuter WRITE SetBevelOuter)
    Q_CLASSINFO("BevelOuter", "default bvRaised")
    Q_PROPERTY(int BevelWidth READ BevelWidth WRITE SetBevelWidth)
    Q_CLASSINFO("BevelWidth", "default 1")
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_CLASSINFO("Caption", "stored IsCaptionStored")
public:
    explicit TPanel(TComponent* AOwner);
    ~TPanel() override;

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment AValue);
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut AValue);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut AValue);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int AValue);

    // Width of the bevels that frame the client area.
    int BorderWidth() const;

protected:
    std::unique_ptr<QWidget> CreateWidget() override;
    void UpdateWidget() override;
    QMargins ClientMargins() const override;

private:
    TAlignment FAlignment = taCenter;
    TBevelCut FBevelInner = bvNone;
    TBevelCut FBevelOuter = bvRaised;
    // Width of one bevel, at least 1; with both bevels on, the border is twice this.
    int FBevelWidth = 1;
};

} // namespace qzv
