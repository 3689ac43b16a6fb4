// TRadioGroup and TPanel.
#include "ExtCtrls.h"

#include "Graphics.h"

#include <QApplication>
#include <QGroupBox>
#include <QPainter>
#include <QRadioButton>
#include <QWidget>

#include <algorithm>

namespace qzv {

namespace {

// Draws a panel's bevels and caption; the panel itself fills its background.
class PanelWidget : public QWidget {
public:
    // Keeps a reference to the panel and reads its properties at paint time, so the panel must
    // outlive this widget.
    explicit PanelWidget(const TPanel& APanel) : m_panel(APanel) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QRect r = rect();
        painter.fillRect(r, palette().color(QPalette::Window));
        // No wider than half the panel: a bevel of millions of pixels from a form file draws
        // what a bevel of that width would show, without millions of lines.
        const int bevel = std::min(m_panel.BevelWidth(), (std::min(r.width(), r.height()) + 1) / 2);
        // Draws one bevel and then shrinks r by its width, so the next bevel and the caption land
        // inside it. bvNone takes no room; bvSpace takes the room but draws nothing, which is also
        // how BorderWidth counts them.
        const auto drawBevel = [&](TControl::TBevelCut ACut) {
            if (ACut == TControl::bvNone)
                return;
            if (ACut != TControl::bvSpace) {
                const QColor light = palette().color(QPalette::Light);
                const QColor dark = palette().color(QPalette::Dark);
                // Light on the top and left with dark on the bottom and right looks raised;
                // swapping the two looks sunken.
                const QColor topLeft = ACut == TControl::bvRaised ? light : dark;
                const QColor bottomRight = ACut == TControl::bvRaised ? dark : light;
                // Each pass draws a one-pixel frame, i pixels further in. The bottom and right
                // lines come second, so they own the two corners shared with the top and left
                // lines.
                for (int i = 0; i < bevel; ++i) {
                    const QRect edge = r.adjusted(i, i, -i, -i);
                    painter.setPen(topLeft);
                    painter.drawLine(edge.topLeft(), edge.topRight());
                    painter.drawLine(edge.topLeft(), edge.bottomLeft());
                    painter.setPen(bottomRight);
                    painter.drawLine(edge.bottomLeft(), edge.bottomRight());
                    painter.drawLine(edge.topRight(), edge.bottomRight());
                }
            }
            r.adjust(bevel, bevel, -bevel, -bevel);
        };
        // Outer before inner: the order sets which bevel encloses the other.
        drawBevel(m_panel.BevelOuter());
        drawBevel(m_panel.BevelInner());
        if (m_panel.Caption().isEmpty())
            return;
        Qt::Alignment alignment = Qt::AlignVCenter;
        switch (m_panel.Alignment()) {
        case TControl::taLeftJustify: alignment |= Qt::AlignLeft; break;
        case TControl::taRightJustify: alignment |= Qt::AlignRight; break;
        default: alignment |= Qt::AlignHCenter; break;
        }
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(r, int(alignment), m_panel.Caption());
    }

private:
    const TPanel& m_panel;
};

} // namespace

// ---- TRadioGroup ----

TRadioGroup::TRadioGroup(TComponent* AOwner)
    : TGroupBox(AOwner), FItems(std::make_unique<TStringList>())
{
    // Agrees with the "default True" that the class info gives for TabStop.
    SetTabStop(true);
    FItems->OnChange = TNotifyEvent::Bind<&TRadioGroup::itemsChanged>(this);
}

TRadioGroup::~TRadioGroup()
{
    // The handler is unbound first, so that nothing the list does from here on calls back into a
    // half-destroyed group.
    FItems->OnChange.Clear();
    FButtons.clear();
}

void TRadioGroup::itemsChanged(TObject*)
{
    // With ItemIndex 2, cutting the list to two items gives 2 >= 2 and clears the selection. No
    // Click follows, unlike a change through SetItemIndex.
    if (FItemIndex >= FItems->Count())
        FItemIndex = -1;
    updateWidget();
}

void TRadioGroup::SetColumns(int AValue)
{
    // At least one column, because arrangeButtons divides by FColumns.
    AValue = std::clamp(AValue, 1, 16);
    setValue(FColumns, AValue);
}

void TRadioGroup::SetItemIndex(int AValue)
{
    // While loading, Items may come later than ItemIndex in a foreign file: keep the value.
    if (!isLoading() && (AValue < -1 || AValue >= FItems->Count()))
        AValue = -1;
    // Setting the current index again must not raise a second Click.
    if (FItemIndex == AValue)
        return;
    FItemIndex = AValue;
    updateWidget();
    // Click is raised for changes made by code as well as by the user, but not for values read
    // while loading.
    if (!isLoading())
        Click();
}

void TRadioGroup::Loaded()
{
    TGroupBox::Loaded();
    // SetItemIndex skipped its range check during loading; the upper bound is checked here, once
    // the items are in.
    if (FItemIndex >= FItems->Count())
        FItemIndex = -1;
    updateWidget();
}

void TRadioGroup::UpdateWidget()
{
    TGroupBox::UpdateWidget();
    arrangeButtons();
}

void TRadioGroup::DestroyHandle()
{
    // The buttons are children of the box, which would delete them with itself and leave FButtons
    // to delete them again. An empty FButtons also makes arrangeButtons build new ones in the next
    // box.
    FButtons.clear();
    TGroupBox::DestroyHandle();
}

// Matches the buttons to the items and lays them out again. Existing buttons are reused from the
// front, with only the surplus removed or the shortfall added at the end. FHandle must exist.
void TRadioGroup::arrangeButtons()
{
    QWidget* box = FHandle.get();
    const int count = FItems->Count();
    if (int(FButtons.size()) > count)
        FButtons.resize(size_t(count));
    while (int(FButtons.size()) < count) {
        auto button = std::make_unique<QRadioButton>(box);
        // FItemIndex alone decides which button is checked. Qt's own exclusivity would refuse to
        // uncheck the last checked button, so index -1 could not be shown.
        button->setAutoExclusive(false);
        // The captured index stays right because buttons are added and removed only at the end.
        const int index = int(FButtons.size());
        // clicked, unlike toggled, is not emitted by setChecked, so the layout loop below does not
        // come back here.
        connect(button.get(), &QRadioButton::clicked, this, [this, index] {
            if (FUpdatingWidget || isDesigning())
                return;
            Guarded([this, index] {
                if (FItemIndex == index)
                    updateWidget();  // a second click must not uncheck it
                else
                    SetItemIndex(index);
            });
        });
        FButtons.push_back(std::move(button));
    }
    // Items fill the columns top to bottom, the rows sharing the client height evenly.
    const QRect client = ClientRect();
    // Rounds up: 5 items in 2 columns give (5 + 1) / 2 = 3 rows, so item 4 lands in column 4 / 3 =
    // 1, row 4 % 3 = 1. An empty list counts as one row to keep the division below valid.
    const int rows = count == 0 ? 1 : (count + FColumns - 1) / FColumns;
    const int columnWidth = client.width() / FColumns;
    const int rowHeight = std::max(client.height() / rows, 1);
    for (int i = 0; i < count; ++i) {
        QRadioButton* button = FButtons[size_t(i)].get();
        button->setText(FItems->Strings(i));
        button->setChecked(i == FItemIndex);
        button->setFont(box->font());
        // The 4 pixels of left inset are taken off the width, so a button ends at its column's
        // edge.
        button->setGeometry(client.left() + (i / rows) * columnWidth + 4,
                            client.top() + (i % rows) * rowHeight, columnWidth - 4, rowHeight);
        // A child added to a box that is already visible stays hidden until it is shown.
        button->show();
    }
}

// ---- TPanel ----

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner)
{
    FWidth = 185;
    FHeight = 41;
}

TPanel::~TPanel() = default;

void TPanel::SetAlignment(TAlignment AValue)
{
    setValue(FAlignment, AValue);
}

void TPanel::SetBevelInner(TBevelCut AValue)
{
    // The bevels set the client margins, so the child controls must be laid out again.
    if (setValue(FBevelInner, AValue))
        Realign();
}

void TPanel::SetBevelOuter(TBevelCut AValue)
{
    if (setValue(FBevelOuter, AValue))
        Realign();
}

void TPanel::SetBevelWidth(int AValue)
{
    // A bevel is turned off with bvNone, not with a width of 0.
    AValue = std::max(AValue, 1);
    if (setValue(FBevelWidth, AValue))
        Realign();
}

int TPanel::BorderWidth() const
{
    // Summed in 64 bits because two bevels of the largest int width would overflow an int. The
    // defaults, a raised outer bevel and no inner one at width 1, give 1.
    const qint64 width = (FBevelOuter != bvNone ? qint64(FBevelWidth) : 0) + (FBevelInner != bvNone ? qint64(FBevelWidth) : 0);
    return int(std::min<qint64>(width, MaxControlExtent));
}

QMargins TPanel::ClientMargins() const
{
    const int width = BorderWidth();
    return {width, width, width, width};
}

std::unique_ptr<QWidget> TPanel::CreateWidget()
{
    return std::make_unique<PanelWidget>(*this);
}

void TPanel::UpdateWidget()
{
    TWinControl::UpdateWidget();
    // PanelWidget reads the properties when it paints, so a repaint is enough to show a change.
    FHandle->update();
}

} // namespace qzv

#include "moc_ExtCtrls.cpp"
