// The call stack, breakpoints and event log models, and the built-in images.
#include "QZVIdeDebugModels.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

// Drawn rather than loaded: they scale with the screen and need no resource files.
QPixmap canvas()
{
    // At a pixel ratio of 2.0 the pixmap holds 32x32 real pixels. The ratio must be set before
    // painting, so that the drawing helpers can keep to coordinates from 0 to 16.
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(16, 16) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Draws an arrow pointing right, symmetric about y = 8. The outline is a darker shade of the fill,
// so one colour defines the whole icon.
QIcon arrowIcon(const QColor& AFill)
{
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    arrow.moveTo(2, 5.5);
    arrow.lineTo(8, 5.5);
    arrow.lineTo(8, 2);
    arrow.lineTo(14.5, 8);
    arrow.lineTo(8, 14);
    arrow.lineTo(8, 10.5);
    arrow.lineTo(2, 10.5);
    arrow.closeSubpath();
    p.setPen(QPen(AFill.darker(180), 1));
    p.setBrush(AFill);
    p.drawPath(arrow);
    return QIcon(pixmap);
}

QIcon discIcon(const QColor& AFill, bool AHollow, bool ACrossed)
{
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A hollow disc shows nothing but its outline, so that gets a pen twice as wide.
    p.setPen(QPen(AFill.darker(160), AHollow ? 2.0 : 1.0));
    p.setBrush(AHollow ? QBrush(Qt::NoBrush) : QBrush(AFill));
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    if (ACrossed) {
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.6));
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
    }
    return QIcon(pixmap);
}

QIcon letterIcon(const QColor& AFill, const QString& ALetter)
{
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AFill);
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
    QFont font = p.font();
    // A pixel size, unlike a point size, ties the letter to the 16 unit square whatever the font
    // resolution of the screen.
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, ALetter);
    return QIcon(pixmap);
}

} // namespace

QIcon DebugImage(TQZVDebugImage AImage)
{
    // grep ORDER IMAGES
    static const QIcon images[] = {
        arrowIcon(QColor(0xf5, 0xd0, 0x20)), arrowIcon(QColor(0x3c, 0xb0, 0x4a)),
        discIcon(QColor(0xd8, 0x2a, 0x2a), false, false),
        discIcon(QColor(0x9a, 0x9a, 0x9a), false, true),
        discIcon(QColor(0xd8, 0x2a, 0x2a), true, false),
    };
    // AImage is the index without a check, so it must be one of the five enum values. The icons
    // are drawn once, on the first call, which must come after the application object exists
    // because a QPixmap needs it.
    return images[AImage];
}

QIcon DebugMsgKindImage(TQZVDebugMsgKind AKind)
{
    // grep ORDER TQZVDebugMsgKind
    static const QIcon images[] = {
        letterIcon(QColor(0x2a, 0x5d, 0xb0), u"i"_s),       // debugger output
        discIcon(QColor(0xd8, 0x2a, 0x2a), false, false),   // breakpoint reached
        letterIcon(QColor(0xb0, 0x1a, 0x1a), u"M"_s),       // log message
        letterIcon(QColor(0xe0, 0x60, 0x60), u"="_s),       // expression
        letterIcon(QColor(0xb0, 0x1a, 0x1a), u"S"_s),       // stack header
        arrowIcon(QColor(0xff, 0x80, 0x20)),                 // stack frame
    };
    // A kind outside the table is clamped to its ends: 9 would get the stack frame arrow at index
    // 5.
    return images[std::clamp(int(AKind), 0, int(std::size(images)) - 1)];
}

// A frame without a script control, or whose control has an empty debug name, is captioned by its
// description alone, with no leading colon.
QString FrameCaption(TQZVStackFrame& AFrame)
{
    const QString name = AFrame.ScriptControl() ? AFrame.ScriptControl()->DebugName() : QString();
    const QString description = AFrame.LongDescription();
    return name.isEmpty() ? description : name + u": "_s + description;
}

// --- Call stack -----------------------------------------------------------------------------

TQZVCallStackModel::TQZVCallStackModel(bool APlaceholder, QObject* AParent)
    : QAbstractListModel(AParent), FPlaceholder(APlaceholder)
{
}

TQZVCallStackModel::~TQZVCallStackModel()
{
    SetSource(nullptr);
}

void TQZVCallStackModel::SetSource(TQZVDebuggerSource* AValue)
{
    if (!MoveListener(FSource, AValue, this))
        return;
    // Both flags are passed, so that the rows are rebuilt and the selected frame is announced for
    // the new source as after a real change.
    StateChanged(scFrameIndex | scDebuggerState);
}

// A change of the selected frame alone skips the reset, so views keep their rows and scroll
// position. The signal comes after the reset because a row must exist before it can be selected;
// -1 means that there is no frame.
void TQZVCallStackModel::StateChanged(TQZVDbgSourceChange AChange)
{
    if (AChange & (scDebuggerState | scDebugNameChanged)) {
        beginResetModel();
        FFrames = FSource ? FSource->StackFrameCount() : 0;
        endResetModel();
    }
    Q_EMIT SelectedFrameChanged(FSource && FFrames > 0 ? FSource->StackFrameIndex() : -1);
}

int TQZVCallStackModel::rowCount(const QModelIndex& AParent) const
{
    if (AParent.isValid())
        return 0;
    // The placeholder is a row although FFrames stays 0, which is how data and HasFrames tell it
    // from a real frame.
    return FFrames > 0 ? FFrames : (FPlaceholder ? 1 : 0);
}

QVariant TQZVCallStackModel::data(const QModelIndex& AIndex, int ARole) const
{
    if (!AIndex.isValid())
        return {};
    if (FFrames == 0)
        return ARole == Qt::DisplayRole ? QVariant(u"Process is not accessible"_s) : QVariant();
    // FFrames is the count at the last reset, but the frame is read from the debugger now. If the
    // script has left the break or the stack is shorter by then, the row answers nothing.
    if (!FSource || !FSource->InBreak() || AIndex.row() >= FSource->StackFrameCount())
        return {};
    TQZVStackFrame& frame = *FSource->Debugger()->StackFrames(AIndex.row());
    switch (ARole) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        QString caption = FrameCaption(frame);
        // The handler gets the finished caption and may change or replace it; the image below
        // works the same way.
        if (OnGetCaption)
            OnGetCaption(frame, caption);
        return caption;
    }
    case Qt::DecorationRole: {
        QIcon image = DebugImage(AIndex.row() == 0 ? diCallStackTop : diCallStackNormal);
        if (OnGetImage)
            OnGetImage(frame, image);
        return image;
    }
    default:
        return {};
    }
}

// --- Breakpoints ----------------------------------------------------------------------------

TQZVBreakpointsModel::TQZVBreakpointsModel(QObject* AParent) : QAbstractTableModel(AParent) {}

TQZVBreakpointsModel::~TQZVBreakpointsModel()
{
    SetSource(nullptr);
}

void TQZVBreakpointsModel::SetSource(TQZVDebuggerSource* AValue)
{
    if (!MoveListener(FSource, AValue, this))
        return;
    Refresh();
}

void TQZVBreakpointsModel::Refresh()
{
    const int rows = Debugger() ? Debugger()->BreakpointCount() : 0;
    if (rows == FRows) {
        // Same rows (an edit, a hit): repaint in place, so selection and scrolling stay.
        if (rows > 0)
            Q_EMIT dataChanged(index(0, 0), index(rows - 1, colCount - 1));
        return;
    }
    // A different count resets everything, because the notification does not say which rows came
    // or went.
    beginResetModel();
    FRows = rows;
    endResetModel();
}

// Checks the row against the debugger's present count rather than FRows, which is only as fresh as
// the last Refresh. Null means that there is no such breakpoint, and callers must test for it.
TQZVBreakpoint* TQZVBreakpointsModel::BreakpointOf(const QModelIndex& AIndex) const
{
    TQZVScriptDebugger* debugger = Debugger();
    if (!AIndex.isValid() || !debugger || AIndex.row() >= debugger->BreakpointCount())
        return nullptr;
    return debugger->Breakpoints(AIndex.row());
}

int TQZVBreakpointsModel::rowCount(const QModelIndex& AParent) const
{
    return AParent.isValid() ? 0 : FRows;
}

int TQZVBreakpointsModel::columnCount(const QModelIndex& AParent) const
{
    return AParent.isValid() ? 0 : colCount;
}

// Joins the parts of the action that are set, in a fixed order; nothing set gives an empty string.
// A break with three logged frames reads "Break, Log 3 stack frame(s)".
QString TQZVBreakpointsModel::ActionText(const TQZVBreakpointAction& AAction)
{
    QStringList parts;
    if (AAction.Break())
        parts << u"Break"_s;
    if (!AAction.LogMessage().isEmpty())
        parts << u"Log message '%1'"_s.arg(AAction.LogMessage());
    if (!AAction.EvalExpression().isEmpty())
        parts << u"Eval expression '%1'"_s.arg(AAction.EvalExpression());
    if (!AAction.EnableGroup().isEmpty())
        parts << u"Enable group '%1'"_s.arg(AAction.EnableGroup());
    if (!AAction.DisableGroup().isEmpty())
        parts << u"Disable group '%1'"_s.arg(AAction.DisableGroup());
    if (AAction.LogStackFrames() == kLogAllStackFrames)
        parts << u"Log all stack frames"_s;
    else if (AAction.LogStackFrames() > 0)
        parts << u"Log %1 stack frame(s)"_s.arg(AAction.LogStackFrames());
    return parts.join(u", "_s);
}

QVariant TQZVBreakpointsModel::data(const QModelIndex& AIndex, int ARole) const
{
    TQZVBreakpoint* bp = BreakpointOf(AIndex);
    if (!bp)
        return {};
    if (ARole == Qt::CheckStateRole && AIndex.column() == colSource)
        return bp->Enabled() ? Qt::Checked : Qt::Unchecked;
    if (ARole == Qt::DecorationRole && AIndex.column() == colSource) {
        // The invalid state is tested first, so a breakpoint that cannot be set shows the crossed
        // disc even when it is also disabled.
        QIcon image = DebugImage(bp->State() == bsInvalid ? diBreakpointInvalid
                                 : bp->Enabled()         ? diBreakpoint
                                                         : diBreakpointDisabled);
        if (OnGetImage)
            OnGetImage(*bp, image);
        return image;
    }
    if (ARole == DimRole)
        return !bp->Enabled();
    if (ARole == Qt::TextAlignmentRole
        && (AIndex.column() == colLine || AIndex.column() == colHits))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (ARole != Qt::DisplayRole && ARole != Qt::ToolTipRole)
        return {};
    // grep ORDER BPCOLUMNS
    switch (AIndex.column()) {
    case colSource:
        return bp->Module() ? bp->Module()->Name() : QString();
    case colLine:
        // Shown as the editor counts lines.
        return bp->Line() + 1;
    case colCondition:
        return bp->Condition();
    case colAction:
        return ActionText(bp->Action());
    case colPassCount:
        // With a pass count of 5 and two passes made the cell reads "2 of 5"; a count of 0 is
        // shown as the bare number.
        return bp->PassCount() > 0
                   ? u"%1 of %2"_s.arg(bp->CurrentPassCount()).arg(bp->PassCount())
                   : QString::number(bp->PassCount());
    case colGroup:
        return bp->Group();
    case colHits:
        return bp->HitCount();
    default:
        return {};
    }
}

bool TQZVBreakpointsModel::setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole)
{
    TQZVBreakpoint* bp = BreakpointOf(AIndex);
    if (!bp || ARole != Qt::CheckStateRole || AIndex.column() != colSource)
        return false;
    // The debugger announces the change, which repaints the row.
    bp->SetEnabled(AValue.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

Qt::ItemFlags TQZVBreakpointsModel::flags(const QModelIndex& AIndex) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(AIndex);
    if (AIndex.column() == colSource)
        result |= Qt::ItemIsUserCheckable;
    return result;
}

QVariant TQZVBreakpointsModel::headerData(int ASection, Qt::Orientation AOrientation,
                                          int ARole) const
{
    if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole)
        return {};
    // grep ORDER BPCOLUMNS
    static const char16_t* const titles[] = {u"Source", u"Line",  u"Condition", u"Action",
                                             u"Pass Count", u"Group", u"Hits"};
    // The section is checked before it indexes the titles, which must keep one entry per column in
    // the enum's order.
    return ASection >= 0 && ASection < colCount ? QString::fromUtf16(titles[ASection]) : QString();
}

// --- Event log ------------------------------------------------------------------------------

TQZVEventLogModel::TQZVEventLogModel(QObject* AParent) : QAbstractListModel(AParent) {}

TQZVEventLogModel::~TQZVEventLogModel()
{
    SetSource(nullptr);
}

void TQZVEventLogModel::SetSource(TQZVDebuggerSource* AValue)
{
    if (!MoveListener(FSource, AValue, this))
        return;
}

void TQZVEventLogModel::LogMessage(const QString& AMsg, TQZVDebugMsgKind AKind)
{
    // Kind 2 passes if bit 4 is set; the default mask of 63 lets all six kinds through. Messages
    // given to Add directly are not filtered.
    if (FSourceKinds & (1u << unsigned(AKind)))
        Add(AMsg, AKind);
}

void TQZVEventLogModel::Add(const QString& AMsg, TQZVDebugMsgKind AKind)
{
    if (FMaxCount == 0)
        return;
    // Appending keeps the order only while FStart is 0. That holds here: FStart moves only when
    // the ring is full, and a change of the limit or a Clear sets it back to 0.
    if (FMaxCount < 0 || int(FRing.size()) < FMaxCount) {
        FRing.push_back({AMsg, AKind});
    } else {
        // The new message replaces the oldest. With a limit of 3 and a, b, c stored, adding d
        // leaves d, b, c with FStart 1, which At reads as b, c, d.
        FRing[FStart] = {AMsg, AKind};
        FStart = (FStart + 1) % FRing.size();
        // The number of rows stays the same while their contents shift, so Flush cannot find this
        // out by counting.
        FOverwritten = true;
    }
    if (!FAsyncUpdate) {
        Flush();
    } else if (!FFlushPosted) {
        // One timer serves a whole burst, as later calls see the flag and post nothing. With this
        // as its context, the call is dropped if the model is destroyed first.
        FFlushPosted = true;
        QTimer::singleShot(0, this, [this] { Flush(); });
    }
}

void TQZVEventLogModel::Flush()
{
    // Cleared first, so that a message added by a handler of the signals below can post a new
    // flush.
    FFlushPosted = false;
    const int rows = int(FRing.size());
    if (FOverwritten || rows < FShownRows) {
        beginResetModel();
        FShownRows = rows;
        FOverwritten = false;
        endResetModel();
    } else if (rows > FShownRows) {
        // Pure growth is announced as an insertion, which keeps selection and scrolling. With 10
        // rows shown and 13 stored, rows 10 to 12 are inserted.
        beginInsertRows({}, FShownRows, rows - 1);
        FShownRows = rows;
        endInsertRows();
    } else {
        // A timer that was posted before a direct Flush, such as the one in Clear, ends here
        // without a signal.
        return;
    }
    Q_EMIT RowsShown();
}

void TQZVEventLogModel::Unroll()
{
    // With d, b, c stored and FStart 1, the rotation gives b, c, d.
    std::rotate(FRing.begin(), FRing.begin() + std::ptrdiff_t(FStart), FRing.end());
    FStart = 0;
}

void TQZVEventLogModel::SetMaxMessageCount(int AValue)
{
    AValue = std::max(AValue, -1);
    if (AValue == FMaxCount)
        return;
    FMaxCount = AValue;
    // Must come before the cut, since the tail holds the newest messages only in unrolled order,
    // and before the next Add, which may append again under a higher limit.
    Unroll();
    if (FMaxCount >= 0 && int(FRing.size()) > FMaxCount)
        FRing.resize(std::size_t(FMaxCount)); // the newest go
    FOverwritten = true;
    Flush();
}

void TQZVEventLogModel::Clear()
{
    FRing.clear();
    FStart = 0;
    FOverwritten = true;
    Flush();
}

// The ring must not be empty and ARow must be a stored row. With three messages and FStart 1, row
// 2 is slot 0.
const TQZVEventLogModel::Msg& TQZVEventLogModel::At(int ARow) const
{
    return FRing[(FStart + std::size_t(ARow)) % FRing.size()];
}

QString TQZVEventLogModel::Message(int ARow) const
{
    // Bounded by the rows shown, not those stored, so a pending message stays hidden until Flush
    // announces it.
    return ARow >= 0 && ARow < FShownRows ? At(ARow).Text : QString();
}

TQZVDebugMsgKind TQZVEventLogModel::Kind(int ARow) const
{
    return ARow >= 0 && ARow < FShownRows ? At(ARow).Kind : dmDebuggerOutput;
}

int TQZVEventLogModel::rowCount(const QModelIndex& AParent) const
{
    return AParent.isValid() ? 0 : FShownRows;
}

QVariant TQZVEventLogModel::data(const QModelIndex& AIndex, int ARole) const
{
    if (!AIndex.isValid() || AIndex.row() >= FShownRows)
        return {};
    const Msg& msg = At(AIndex.row());
    switch (ARole) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return msg.Text;
    case Qt::DecorationRole:
        return DebugMsgKindImage(msg.Kind);
    case KindRole:
        return int(msg.Kind);
    default:
        return {};
    }
}

} // namespace qzv

#include "moc_QZVIdeDebugModels.cpp"
