// The alignment palette: a tool window of two rows of five buttons.
#include "QZVDsgAlignPalette.h"

#include <QPainter>
#include <QToolButton>
#include <QWidget>

namespace qzv {

using namespace Qt::StringLiterals;

namespace {

// Draws a floating palette whose ten buttons each send one alignment to the connected designer's
// selection. The table below drives it: a button's tag is the index that gives its hint, its icon
// and the pair of alignments a click passes on. The window is built on the first call of Window,
// which Show and Button go through; a position set before that waits in two fields. Clicks do
// nothing without an active designer, and Notification drops the designer when it is destroyed.
struct ButtonRow {
    const char16_t* Hint;
    TQZVDesignerAlignType Horizontal;
    TQZVDesignerAlignType Vertical;
};

// grep ORDER ALIGN-BUTTONS: the tag is the index; the first five on the top row.
constexpr ButtonRow buttonRows[] = {
    {u"Align left edges", atLeftTop, atNoChanges},
    {u"Align horizontal centers", atCenter, atNoChanges},
    {u"Center horizontally in window", atCenterInWindow, atNoChanges},
    {u"Space equally, horizontally", atSpaceEqually, atNoChanges},
    {u"Align right edges", atRightBottom, atNoChanges},
    {u"Align tops", atNoChanges, atLeftTop},
    {u"Align vertical centers", atNoChanges, atCenter},
    {u"Center vertically in window", atNoChanges, atCenterInWindow},
    {u"Space equally, vertically", atNoChanges, atSpaceEqually},
    {u"Align bottoms", atNoChanges, atRightBottom},
};
constexpr int buttonSize = 30;

// A glyph of three bars and the line they meet on, turned for the vertical row.
QIcon glyph(int ATag, const QColor& AColor)
{
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(AColor);
    // Tags 0 to 4 change the horizontal position and 5 to 9 the vertical one, so the tag tells
    // which half of the pair to draw.
    const bool vertical = ATag >= 5;
    const TQZVDesignerAlignType how = vertical ? buttonRows[ATag].Vertical : buttonRows[ATag].Horizontal;
    // Bars as (start, length) along the aligned axis, one per row across it.
    int bars[3][2] = {{3, 10}, {6, 7}, {4, 12}};
    // The numbers make edges or gaps agree: for atRightBottom, starts 7, 10 and 5 plus lengths 10,
    // 7 and 12 all end at 17; for atSpaceEqually, bars of 4 at 2, 8 and 14 leave gaps of 2.
    switch (how) {
    case atLeftTop: bars[0][0] = bars[1][0] = bars[2][0] = 3; break;
    case atRightBottom: bars[0][0] = 7; bars[1][0] = 10; bars[2][0] = 5; break;
    case atCenter: bars[0][0] = 5; bars[1][0] = 6; bars[2][0] = 4; break;
    case atCenterInWindow: bars[0][0] = 6; bars[1][0] = 6; bars[2][0] = 6; bars[0][1] = bars[1][1] = bars[2][1] = 8; break;
    case atSpaceEqually: bars[0][0] = 2; bars[1][0] = 8; bars[2][0] = 14; bars[0][1] = bars[1][1] = bars[2][1] = 4; break;
    default: break;
    }
    for (int i = 0; i < 3; ++i) {
        const QRect bar(bars[i][0], 3 + i * 5, bars[i][1], 3);
        // The vertical glyph is the same picture with its axes swapped: the bar at (3, 8) sized 7
        // by 3 becomes one at (8, 3) sized 3 by 7.
        painter.fillRect(vertical ? QRect(bar.y(), bar.x(), bar.height(), bar.width()) : bar, AColor);
    }
    return QIcon(pixmap);
}

} // namespace

TQZVAlignPalette::TQZVAlignPalette(TComponent* AOwner) : TComponent(AOwner) {}

TQZVAlignPalette::~TQZVAlignPalette()
{
    // The window has no parent widget to delete it. The QPointer is null if the window was never
    // made or is already gone, and deleting null does nothing.
    delete FWindow.data();
}

void TQZVAlignPalette::SetDesigner(TQZVDesigner* AValue)
{
    FDesigner = AValue;
    if (AValue)
        AValue->FreeNotification(this);
}

std::pair<TQZVDesignerAlignType, TQZVDesignerAlignType> TQZVAlignPalette::AlignmentOf(int ATag)
{
    // ATag must be 0 to 9, as it indexes the table directly; tag 5 gives (atNoChanges, atLeftTop).
    return {buttonRows[ATag].Horizontal, buttonRows[ATag].Vertical};
}

QWidget* TQZVAlignPalette::Window()
{
    if (FWindow)
        return FWindow;
    auto* window = new QWidget(nullptr, Qt::Tool | (FAlwaysOnTop ? Qt::WindowStaysOnTopHint : Qt::WindowFlags()));
    window->setWindowTitle(u"Align"_s);
    window->setFixedSize(5 * buttonSize, 2 * buttonSize);
    window->move(FFormLeft, FFormTop);
    for (int tag = 0; tag < 10; ++tag) {
        auto* button = new QToolButton(window);
        button->setObjectName(u"align%1"_s.arg(tag));
        button->setToolTip(QString::fromUtf16(buttonRows[tag].Hint));
        button->setIcon(glyph(tag, window->palette().color(QPalette::ButtonText)));
        button->setAutoRaise(true);
        // The tag gives the cell: tag 7 is column 2 of row 1, so its button sits at (60, 30).
        button->setGeometry((tag % 5) * buttonSize, (tag / 5) * buttonSize, buttonSize, buttonSize);
        QObject::connect(button, &QToolButton::clicked, this, [this, tag] { clicked(tag); });
    }
    FWindow = window;
    return window;
}

QToolButton* TQZVAlignPalette::Button(int ATag)
{
    return Window()->findChild<QToolButton*>(u"align%1"_s.arg(ATag));
}

void TQZVAlignPalette::clicked(int ATag)
{
    if (!FDesigner || !FDesigner->Active())
        return;
    try {
        FDesigner->AlignSelected(buttonRows[ATag].Horizontal, buttonRows[ATag].Vertical);
    } catch (const Exception&) {
        // Alignment raises only for an inactive designer, checked above.
    }
}

int TQZVAlignPalette::FormLeft() const
{
    // Once the window exists its own position counts, so a move made by the user is reported too.
    return FWindow ? FWindow->x() : FFormLeft;
}

int TQZVAlignPalette::FormTop() const
{
    return FWindow ? FWindow->y() : FFormTop;
}

void TQZVAlignPalette::SetFormPosition(int ALeft, int ATop)
{
    FFormLeft = ALeft;
    FFormTop = ATop;
    if (FWindow)
        FWindow->move(ALeft, ATop);
}

bool TQZVAlignPalette::Visible() const
{
    return FWindow && FWindow->isVisible();
}

void TQZVAlignPalette::SetVisible(bool AValue)
{
    if (AValue)
        Show();
    else
        Hide();
}

void TQZVAlignPalette::Show()
{
    Window()->show();
}

void TQZVAlignPalette::Hide()
{
    if (FWindow)
        FWindow->hide();
}

void TQZVAlignPalette::Notification(TComponent* AComponent, TOperation AOperation)
{
    TComponent::Notification(AComponent, AOperation);
    // Without this a later click would reach a destroyed designer.
    if (AOperation == opRemove && AComponent == FDesigner)
        FDesigner = nullptr;
}

} // namespace qzv

#include "moc_QZVDsgAlignPalette.cpp"
