// TQZVAlignPalette: the floating tool window of ten buttons that align the designer's selection.
#pragma once

#include "Fwd.h"
#include "QZVDsgDesigner.h"

#include <platform/rtl/Component.h>

#include <QPointer>

class QWidget;
class QToolButton;

namespace qzv {

class TQZVAlignPalette : public TComponent {
    Q_OBJECT
public:
    explicit TQZVAlignPalette(TComponent* AOwner);
    ~TQZVAlignPalette() override;

    TQZVDesigner* Designer() const { return FDesigner; }
    void SetDesigner(TQZVDesigner* AValue);
    bool AlwaysOnTop() const { return FAlwaysOnTop; }
    void SetAlwaysOnTop(bool AValue) { FAlwaysOnTop = AValue; }
    int FormLeft() const;
    int FormTop() const;
    void SetFormPosition(int ALeft, int ATop);
    bool Visible() const;
    void SetVisible(bool AValue);
    void Show();
    void Hide();

    // The window (made on first use) and its button of a tag 0..9, for tests.
    QWidget* Window();
    QToolButton* Button(int ATag);

    // The (horizontal, vertical) pair of a button's tag.
    static std::pair<TQZVDesignerAlignType, TQZVDesignerAlignType> AlignmentOf(int ATag);

    void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
    void clicked(int ATag);

    TQZVDesigner* FDesigner = nullptr;  // cleared by free notification
    bool FAlwaysOnTop = false;
    int FFormLeft = 0;
    int FFormTop = 0;
    QPointer<QWidget> FWindow;
};

} // namespace qzv
