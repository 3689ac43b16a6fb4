// The edit view's state and commands: caret and selection, editing through the document with
// undo state, folds, search, completion and incremental search.
#include "QZVSedView.h"
#include "QZVSedView_p.h"

#include <editor/QZVSedParser.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QListWidget>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace qzv {

// The caret and selection before an edit, kept with its undo step so undo and redo put them back.
class TQZVEditView::TViewUndoInfo : public TQZVDocUndoInfo {
public:
    // Caret and Anchor are character offsets. AnchorX and CaretX are the block's edges in pixels
    // and count only while Block is true.
    int Caret = 0;
    int Anchor = 0;
    bool Block = false;
    qreal AnchorX = 0;
    qreal CaretX = 0;
    // Copies the whole derived object, so that RestoreState can cast the copy back and find the
    // block fields in it.
    std::unique_ptr<TQZVDocUndoInfo> Clone() const override { return std::make_unique<TViewUndoInfo>(*this); }
};

namespace {
// Counts up from 1000, which gives each view its own ID. Edits, undo and redo all pass this ID to
// the document.
int nextAuthorID()
{
    static int next = 1000;
    return next++;
}
// Space and tab alone count as blanks here. A no-break space, for instance, ends an indent and is
// not skipped by the word movements.
bool isBlank(QChar AChar) { return AChar == u' ' || AChar == u'\t'; }
} // namespace

TQZVEditView::TQZVEditView(QWidget* AParent)
    : QAbstractScrollArea(AParent), FDefaultBindings(BuildDefaultCommandList()), FAuthorID(nextAuthorID())
{
    // Set before UpdateFontMetrics runs, because that ends in UpdateScrollBars, which reads
    // FSettings.
    FSettings = TQZVViewSetting::vsShowWrapRuler | TQZVViewSetting::vsHighlightSelectedLine
                | TQZVViewSetting::vsAutoIndent | TQZVViewSetting::vsDragDropEditing
                | TQZVViewSetting::vsPreciseScrollbars | TQZVViewSetting::vsRightClickMovesCursor
                | TQZVViewSetting::vsHideShowScrollbars;
    // Code reads best in a fixed-pitch font; some platforms report a proportional one as their
    // fixed font, so a monospaced family is asked for then.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(u'i') != metrics.horizontalAdvance(u'W')) {
        font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"), QStringLiteral("Monospace")});
        font.setStyleHint(QFont::TypeWriter);
    }
    setFont(font);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Qt no longer clears the viewport before a paint event, so painting has to cover all of the
    // exposed area itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    verticalScrollBar()->setSingleStep(1);
    UpdateFontMetrics();
    // Passes the same flags again to apply the scroll bar policies that belong to them.
    SetSettings(FSettings);
}

TQZVEditView::~TQZVEditView() = default;

void TQZVEditView::SetDocument(TQZVEditDocument* ADocument)
{
    if (FDocument)
        disconnect(FDocument, nullptr, this, nullptr);
    FDocument = ADocument;
    FCaret = FAnchor = 0;
    FBlock = false;
    FCollapsed.clear();
    FFoldMapDirty = true;
    FSearch.reset();
    if (FDocument) {
        connect(FDocument, &TQZVEditDocument::LinesChanged, this, &TQZVEditView::OnLinesChanged);
        connect(FDocument, &TQZVEditDocument::Inserted, this, &TQZVEditView::OnInserted);
        connect(FDocument, &TQZVEditDocument::Deleting, this, &TQZVEditView::OnDeleting);
        connect(FDocument, &TQZVEditDocument::MarkCreating, viewport(), qOverload<>(&QWidget::update));
        connect(FDocument, &TQZVEditDocument::MarkDeleting, viewport(), qOverload<>(&QWidget::update));
        connect(FDocument, &TQZVEditDocument::DocChanged, this, [this] { viewport()->update(); });
        // QObject emits destroyed when the derived parts of the document are already gone.
        // SetDocument(nullptr) does no more with the old pointer than disconnect it.
        connect(FDocument, &QObject::destroyed, this, [this] { SetDocument(nullptr); });
    }
    // ScanLineWidths can only raise this value, so it starts from zero here. Otherwise a narrow
    // document would keep the scroll range of a wide one shown before it.
    FMaxLineChars = 0;
    if (FDocument)
        ScanLineWidths(0, LineCount() - 1);
    UpdateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    StartBackgroundHighlight(0);
    viewport()->update();
    emit CaretMoved();
}

bool TQZVEditView::Editable() const { return FDocument && !FReadOnly && !FDocument->ReadOnly(); }

// UpdateScrollBars is needed here because vsPreciseScrollbars decides how far down the view can
// scroll.
void TQZVEditView::SetSettings(TQZVViewSettings AValue)
{
    FSettings = AValue;
    const auto policy = FSettings.testFlag(TQZVViewSetting::vsHideShowScrollbars) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn;
    setVerticalScrollBarPolicy(policy);
    setHorizontalScrollBarPolicy(policy);
    UpdateScrollBars();
    viewport()->update();
}

void TQZVEditView::SetTabSize(int AValue)
{
    // The lower bound matters: DisplayColumn, IndentText and InsertTab divide by the tab size, and
    // XOf and ColAt by a width computed from it.
    FTabSize = qBound(1, AValue, 64);
    ClearPaintCache();
    viewport()->update();
}

void TQZVEditView::SetWrapColumn(int AValue)
{
    FWrapColumn = qMax(0, AValue);
    viewport()->update();
}

// ---- positions ---------------------------------------------------------------------------------

int TQZVEditView::LineCount() const { return FDocument ? FDocument->GetLinesCount() : 1; }

// A line out of range gives an empty view, so the measuring methods need no check of their own.
// The result does not own its characters: take it again after an edit, and copy with toString what
// must outlive one.
QStringView TQZVEditView::LineText(int ALine) const
{
    if (!FDocument || ALine < 0 || ALine >= LineCount())
        return {};
    return FDocument->LineView(ALine);
}

TQZVTextPos TQZVEditView::PosOf(int AOffset) const
{
    if (!FDocument)
        return {};
    const int line = FDocument->GetLineByOffset(qBound(0, AOffset, FDocument->GetCharsCount()));
    return {line, AOffset - FDocument->GetLineStart(line)};
}

// Both parts are clamped, so callers may pass a column that is too large on purpose: {line,
// INT_MAX} is the end of the line.
int TQZVEditView::OffsetOf(TQZVTextPos APos) const
{
    if (!FDocument)
        return 0;
    const int line = qBound(0, APos.Line, LineCount() - 1);
    return FDocument->GetLineStart(line) + qBound(0, APos.Col, FDocument->GetLineLength(line));
}

// Widths are measured once per UTF-16 unit and kept until UpdateFontMetrics clears them. Zero in
// FAsciiWidths means not measured yet. A control character is as wide as its symbol, so 27 is
// measured as U+241B.
qreal TQZVEditView::CharWidth(char16_t AChar) const
{
    if (AChar < 128) {
        qreal& w = FAsciiWidths[AChar];
        if (w == 0) {
            const QFontMetricsF fm(font());
            // Control characters show as their picture symbols.
            w = AChar < 32 || AChar == 127 ? fm.horizontalAdvance(QChar(AChar == 127 ? 0x2421 : 0x2400 + AChar))
                                           : fm.horizontalAdvance(QChar(AChar));
            // A stored zero would read as not measured and be computed again on each call.
            if (w <= 0)
                w = FCharWidth;
        }
        return w;
    }
    if (QChar::isLowSurrogate(AChar))
        return 0; // the pair is measured at its high half
    const auto it = FOtherWidths.constFind(AChar);
    if (it != FOtherWidths.cend())
        return *it;
    const QFontMetricsF fm(font());
    // Half a pair cannot be measured alone, so the high half stands for the whole character with
    // two cell widths.
    qreal w = QChar::isHighSurrogate(AChar) ? 2 * FCharWidth : fm.horizontalAdvance(QChar(AChar));
    // Keeps x from running backwards along a line, which ColAt relies on when it stops at the
    // first match.
    if (w < 0)
        w = 0;
    FOtherWidths.insert(AChar, w);
    return w;
}

qreal TQZVEditView::XOf(int ALine, int ACol) const
{
    const QStringView text = LineText(ALine);
    const int n = qMin(ACol, int(text.size()));
    qreal x = 0;
    const qreal tabWidth = FTabSize * FCharWidth;
    for (int i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        // A tab jumps to the next multiple of tabWidth: with 32 pixels, x = 40 becomes 64. The
        // small addend is for sums that end just below a stop; 31.9999999 counts as 32 and goes on
        // to 64 instead of stopping at 32.
        x = c == u'\t' ? (std::floor(x / tabWidth + 1e-6) + 1) * tabWidth : x + CharWidth(c);
    }
    return x;
}

// Walks the line with the same widths as XOf. With cells of 8 pixels, AX = 13 lies in cell 1 but
// past its middle at 12, so ANearest gives 2 and the plain form gives 1. Beyond the text the
// result is the line's length.
int TQZVEditView::ColAt(int ALine, qreal AX, bool ANearest) const
{
    const QStringView text = LineText(ALine);
    qreal x = 0;
    const qreal tabWidth = FTabSize * FCharWidth;
    for (int i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const qreal next = c == u'\t' ? (std::floor(x / tabWidth + 1e-6) + 1) * tabWidth : x + CharWidth(c);
        if (AX < (ANearest ? (x + next) / 2 : next)) {
            // The low half has no width of its own, so the right part of a pair can end up here.
            // Stepping back keeps the column out of the pair.
            if (QChar::isLowSurrogate(c) && i > 0)
                return i - 1;
            return i;
        }
        x = next;
    }
    return int(text.size());
}

// Counts cells rather than pixels: a tab goes to the next multiple of FTabSize and any other unit
// adds one. With a tab size of 4, column 2 of "a\tb" is cell 4.
int TQZVEditView::DisplayColumn(int ALine, int ACol) const
{
    const QStringView text = LineText(ALine);
    int column = 0;
    for (int i = 0; i < qMin(ACol, int(text.size())); ++i)
        column = text[i] == u'\t' ? (column / FTabSize + 1) * FTabSize : column + 1;
    return column;
}

int TQZVEditView::RowOfLine(int ALine) const
{
    RebuildFoldMap();
    return FFoldMap.LineToRow(ALine);
}

// Clamped, so rows above or below the text give the first or last line.
int TQZVEditView::LineOfRow(int ARow) const
{
    RebuildFoldMap();
    return qBound(0, FFoldMap.RowToLine(ARow), LineCount() - 1);
}

int TQZVEditView::RowCount() const
{
    RebuildFoldMap();
    return FFoldMap.RowCount(LineCount());
}

// The vertical scroll bar counts rows, not pixels or document lines, so folded lines take no
// scroll distance.
int TQZVEditView::FirstVisibleLine() const { return LineOfRow(verticalScrollBar()->value()); }

// Counts whole rows, leaving out one cut off at the bottom. It is at least 1, so paging still
// moves in a tiny view.
int TQZVEditView::VisibleRows() const { return qMax(1, viewport()->height() / FLineHeight); }

// Null without a document or with a parser of another type. Folding and background highlighting
// then do nothing.
TQZVEditParser* TQZVEditView::Parser() const
{
    return FDocument ? dynamic_cast<TQZVEditParser*>(FDocument->Parser()) : nullptr;
}

// ---- caret and selection -----------------------------------------------------------------------

bool TQZVEditView::HasSelection() const
{
    // A block is judged by its width, with half a pixel allowed for rounding. A block of zero
    // width is no selection but still has FBlock set, so editing code must handle that state too.
    if (FBlock)
        return std::abs(FBlockCaretX - FBlockAnchorX) > 0.5;
    return FCaret != FAnchor;
}

// MoveCaret changes the state alone; CaretChanged then scrolls, repaints and emits the signal.
// Callers of MoveCaret have to finish with CaretChanged themselves.
void TQZVEditView::SetCaretOffset(int AOffset, bool AExtendSelection)
{
    MoveCaret(AOffset, AExtendSelection);
    CaretChanged();
}

void TQZVEditView::SetCaret(TQZVTextPos APos, bool AExtendSelection) { SetCaretOffset(OffsetOf(APos), AExtendSelection); }

// Takes the offsets as given apart from the clamping. Unlike MoveCaret it does not step out of a
// surrogate pair or a CR LF, so pass exact positions.
void TQZVEditView::Select(int AAnchor, int ACaret)
{
    FBlock = false;
    const int count = FDocument ? FDocument->GetCharsCount() : 0;
    FAnchor = qBound(0, AAnchor, count);
    FCaret = qBound(0, ACaret, count);
    MaybeExpandAround(PosOf(FCaret).Line);
    CaretChanged();
}

// Needs a document. The offsets end at the line's text, while the edges may lie beyond it: column
// 8 of a line with 5 characters is the x of the line's end plus 3 cell widths.
void TQZVEditView::SelectBlock(TQZVTextPos AAnchor, TQZVTextPos ACaret)
{
    FAnchor = OffsetOf(AAnchor);
    FCaret = OffsetOf(ACaret);
    FBlock = true;
    FBlockAnchorX = DisplayColumn(AAnchor.Line, AAnchor.Col) * FCharWidth;
    FBlockCaretX = DisplayColumn(ACaret.Line, ACaret.Col) * FCharWidth;
    if (AAnchor.Col > FDocument->GetLineLength(AAnchor.Line))
        FBlockAnchorX = XOf(AAnchor.Line, AAnchor.Col) + (AAnchor.Col - FDocument->GetLineLength(AAnchor.Line)) * FCharWidth;
    if (ACaret.Col > FDocument->GetLineLength(ACaret.Line))
        FBlockCaretX = XOf(ACaret.Line, ACaret.Col) + (ACaret.Col - FDocument->GetLineLength(ACaret.Line)) * FCharWidth;
    CaretChanged();
}

void TQZVEditView::SelectNone()
{
    FAnchor = FCaret;
    FBlock = false;
    viewport()->update();
}

void TQZVEditView::MoveCaret(int AOffset, bool ASelect)
{
    const int count = FDocument ? FDocument->GetCharsCount() : 0;
    AOffset = qBound(0, AOffset, count);
    // Never stop between the halves of a surrogate pair or of a CR LF break.
    if (FDocument && AOffset > 0 && AOffset < count) {
        const char16_t c = FDocument->CharAt(AOffset);
        const char16_t before = FDocument->CharAt(AOffset - 1);
        // Goes on in the direction of the move, so FCaret must still hold the old position. With
        // CR at 4 and LF at 5, moving right from 4 lands on 6 and moving left from 6 lands on 4.
        if ((QChar::isLowSurrogate(c) && QChar::isHighSurrogate(before)) || (c == u'\n' && before == u'\r'))
            AOffset += AOffset > FCaret ? 1 : -1;
    }
    // With ASelect the anchor stays, so a block turns into an ordinary selection from the same
    // anchor.
    if (FBlock) {
        FBlock = false;
        if (!ASelect)
            FAnchor = AOffset;
    }
    FCaret = AOffset;
    if (!ASelect)
        FAnchor = FCaret;
}

// Turns the two pixel edges into columns of this line. On a line that ends left of the block both
// columns are its length, so the range is empty.
std::pair<int, int> TQZVEditView::BlockColsOfLine(int ALine) const
{
    const qreal left = qMin(FBlockAnchorX, FBlockCaretX);
    const qreal right = qMax(FBlockAnchorX, FBlockCaretX);
    return {ColAt(ALine, left), ColAt(ALine, right)};
}

// Takes each line between anchor and caret, folded ones included. A line too short for the block
// adds an empty row, which keeps the rows aligned with the lines.
QString TQZVEditView::BlockText() const
{
    const int first = qMin(PosOf(FAnchor).Line, PosOf(FCaret).Line);
    const int last = qMax(PosOf(FAnchor).Line, PosOf(FCaret).Line);
    QStringList rows;
    for (int line = first; line <= last; ++line) {
        const auto [from, to] = BlockColsOfLine(line);
        rows << LineText(line).mid(from, to - from).toString();
    }
    return rows.join(FDocument->LineSeparatorText());
}

QString TQZVEditView::SelectedText() const
{
    if (!FDocument || !HasSelection())
        return {};
    if (FBlock)
        return BlockText();
    return FDocument->GetChars(SelectionStart(), SelectionEnd() - SelectionStart());
}

void TQZVEditView::CaretChanged(bool AResetSticky)
{
    // FStickyX is the x that vertical movement aims for. Keeping it while passing a short line
    // lets the caret return to its former column on the next long one.
    if (AResetSticky) {
        const TQZVTextPos pos = Caret();
        FStickyX = FBlock ? FBlockCaretX : XOf(pos.Line, pos.Col);
    }
    FCaretOn = true;
    // The flash time covers a full on and off cycle, so the timer gets half of it: 1000 ms gives a
    // tick each 500 ms. Restarting keeps the caret lit right after a move.
    if (hasFocus())
        FBlinkTimer.start(qMax(100, QApplication::cursorFlashTime() / 2), this);
    EnsureCaretVisible();
    viewport()->update();
    emit CaretMoved();
}

void TQZVEditView::EnsureCaretVisible()
{
    if (!FDocument)
        return;
    const TQZVTextPos pos = Caret();
    // Folds must open first, or RowOfLine would give the row of the fold's first line instead of
    // the caret's own.
    MaybeExpandAround(pos.Line);
    const int row = RowOfLine(pos.Line);
    QScrollBar* v = verticalScrollBar();
    if (row < v->value())
        v->setValue(row);
    else if (row >= v->value() + VisibleRows())
        v->setValue(row - VisibleRows() + 1);
    // Scrolls just as far as needed. With 20 visible rows and the bar at 0, a caret on row 25 sets
    // the value to 6; sideways, a margin of four cells is added.
    const qreal x = FBlock ? FBlockCaretX : XOf(pos.Line, pos.Col);
    const int textWidth = viewport()->width() - GutterWidth();
    QScrollBar* h = horizontalScrollBar();
    const int margin = int(4 * FCharWidth);
    if (x < h->value())
        h->setValue(qMax(0, int(x) - margin));
    else if (x > h->value() + textWidth - FCharWidth) {
        // The range is estimated from character counts, so a line with tabs or wide characters can
        // reach past it. QScrollBar would cut the new value off at the old maximum.
        if (h->maximum() < int(x))
            h->setMaximum(int(x) + margin);
        h->setValue(int(x) - textWidth + margin);
    }
}

void TQZVEditView::UpdateScrollBars()
{
    QScrollBar* v = verticalScrollBar();
    const int rows = RowCount();
    const int page = VisibleRows();
    v->setPageStep(page);
    // For 100 rows and a page of 20 the precise mode stops at 80, with the last row at the bottom.
    // The other mode goes to 99, with the last row at the top.
    v->setRange(0, FSettings.testFlag(TQZVViewSetting::vsPreciseScrollbars) ? qMax(0, rows - page) : qMax(0, rows - 1));
    QScrollBar* h = horizontalScrollBar();
    const int textWidth = qMax(0, viewport()->width() - GutterWidth());
    const int width = int((FMaxLineChars + 4) * FCharWidth);
    h->setPageStep(textWidth);
    h->setSingleStep(int(FCharWidth * 2));
    h->setRange(0, qMax(0, width - textWidth));
}

void TQZVEditView::UpdateFontMetrics()
{
    const QFontMetricsF fm(font());
    // Width and line height are kept at 1 or more because VisibleRows and the tab computations
    // divide by them.
    FCharWidth = qMax<qreal>(1, fm.horizontalAdvance(u'0'));
    FLineHeight = qMax(1, int(std::ceil(fm.height())) + 1);
    FAscent = int(std::ceil(fm.ascent()));
    // The cached widths belong to the previous font. Zero makes CharWidth measure again.
    std::fill(std::begin(FAsciiWidths), std::end(FAsciiWidths), 0);
    ClearPaintCache();
    FOtherWidths.clear();
    UpdateScrollBars();
}

// Measures in characters, which avoids laying out whole lines; UpdateScrollBars turns the maximum
// into pixels.
void TQZVEditView::ScanLineWidths(int AFirst, int ALast)
{
    if (!FDocument)
        return;
    ALast = qMin(ALast, LineCount() - 1);
    for (int line = qMax(0, AFirst); line <= ALast; ++line)
        FMaxLineChars = qMax(FMaxLineChars, FDocument->GetLineLength(line));
}

// ---- folds -------------------------------------------------------------------------------------

void TQZVEditView::RebuildFoldMap() const
{
    // Runs on demand. Code that changes FCollapsed sets FFoldMapDirty, and the next row or
    // visibility query pays for the rebuild once.
    if (!FFoldMapDirty)
        return;
    FFoldMapDirty = false;
    std::vector<std::pair<int, int>> hidden;
    if (TQZVEditParser* parser = Parser()) {
        for (int start : FCollapsed) {
            // An entry that is no fold start at the moment is skipped but stays in FCollapsed, so
            // it hides lines again if the parser reports a fold there later.
            if (start >= LineCount() || !parser->IsFoldStart(start))
                continue;
            const int end = parser->GetFoldEnd(start);
            // The fold's first line stays visible, so a fold at 4 that ends at 9 hides [5,9].
            // Nested folds may overlap here; SetHidden merges them.
            if (end > start)
                hidden.emplace_back(start + 1, end);
        }
    }
    FFoldMap.SetHidden(std::move(hidden));
}

void TQZVEditView::CollapseFold(int ALine)
{
    TQZVEditParser* parser = Parser();
    if (!parser || ALine < 0 || ALine >= LineCount() || !parser->IsFoldStart(ALine))
        return;
    FCollapsed.insert(ALine);
    FFoldMapDirty = true;
    // A caret inside the folded lines moves to the fold's first line.
    const TQZVTextPos pos = Caret();
    const int end = parser->GetFoldEnd(ALine);
    // This has to happen before CaretChanged, which opens folds around the caret and would undo
    // the collapse at once.
    if (pos.Line > ALine && pos.Line <= end) {
        FCaret = FAnchor = OffsetOf({ALine, FDocument->GetLineLength(ALine)});
        FBlock = false;
    }
    UpdateScrollBars();
    CaretChanged();
}

void TQZVEditView::ExpandFold(int ALine)
{
    // Folds nested inside keep their own entries and stay collapsed when the outer one opens.
    if (FCollapsed.erase(ALine)) {
        FFoldMapDirty = true;
        UpdateScrollBars();
        viewport()->update();
    }
}

void TQZVEditView::ToggleFold(int ALine)
{
    if (IsFolded(ALine))
        ExpandFold(ALine);
    else
        CollapseFold(ALine);
}

void TQZVEditView::ExpandAll()
{
    FCollapsed.clear();
    FFoldMapDirty = true;
    UpdateScrollBars();
    viewport()->update();
}

bool TQZVEditView::IsLineVisible(int ALine) const
{
    RebuildFoldMap();
    return !FFoldMap.IsHidden(ALine);
}

void TQZVEditView::MaybeExpandAround(int ALine)
{
    RebuildFoldMap();
    if (!FFoldMap.IsHidden(ALine))
        return;
    TQZVEditParser* parser = Parser();
    // Open every collapsed fold that holds the line.
    for (auto it = FCollapsed.begin(); it != FCollapsed.end();) {
        // A fold that begins on ALine does not hide that line and stays closed. Erasing continues
        // from the iterator that erase returns, as the old one is no longer valid.
        if (*it < ALine && parser && parser->GetFoldEnd(*it) >= ALine)
            it = FCollapsed.erase(it);
        else
            ++it;
    }
    FFoldMapDirty = true;
    UpdateScrollBars();
}

// ---- background highlighting -------------------------------------------------------------------

void TQZVEditView::StartBackgroundHighlight(int AFromLine)
{
    if (!Parser())
        return;
    FHighlightLine = FHighlightLine < 0 ? AFromLine : qMin(FHighlightLine, AFromLine);
    // A timer of 0 ms fires once pending events are handled, and keeps firing until HighlightSlice
    // stops it.
    FHighlightTimer.start(0, this);
}

void TQZVEditView::HighlightSlice()
{
    TQZVEditParser* parser = Parser();
    if (!parser || FHighlightLine < 0 || FHighlightLine >= LineCount()) {
        FHighlightTimer.stop();
        FHighlightLine = -1;
        return;
    }
    // Parse in short slices so that keys and paints run in between.
    QElapsedTimer clock;
    clock.start();
    int step = 200;
    // The limit is 4 ms, tested between steps of 200 lines, so a slow step can run over it.
    while (FHighlightLine < LineCount() && clock.nsecsElapsed() < 4'000'000) {
        FHighlightLine = qMin(LineCount(), FHighlightLine + step);
        parser->EnsureLineParsed(FHighlightLine - 1);
    }
    if (FHighlightLine >= LineCount()) {
        FHighlightTimer.stop();
        FHighlightLine = -1;
        viewport()->update(); // fold markers of lines below may have changed
    }
}

// ---- document notifications --------------------------------------------------------------------

void TQZVEditView::OnLinesChanged(int AFirstLine, int ALineDelta)
{
    // Moves the collapsed folds along with their lines. With AFirstLine 10 and a delta of -3, a
    // fold at 15 goes to 12, while one at 12 would land on 9 and is dropped with its line. A new
    // set is built because the keys of a std::set cannot be changed in place.
    if (ALineDelta != 0 && !FCollapsed.empty()) {
        std::set<int> moved;
        for (int start : FCollapsed) {
            if (start <= AFirstLine)
                moved.insert(start);
            else if (start + ALineDelta > AFirstLine)
                moved.insert(start + ALineDelta);
        }
        FCollapsed = std::move(moved);
    }
    // Needed even when the line count is unchanged, since an edit within a line can change where a
    // fold starts or ends.
    if (!FCollapsed.empty())
        FFoldMapDirty = true;
    // Covers the changed line and any lines added after it.
    ScanLineWidths(AFirstLine, AFirstLine + qMax(0, ALineDelta));
    StartBackgroundHighlight(AFirstLine);
    if (ALineDelta != 0)
        UpdateScrollBars();
    viewport()->update();
}

void TQZVEditView::OnInserted(int AStart, int ACount)
{
    if (FInOwnEdit)
        return; // the edit sets the caret itself
    // A caret exactly at AStart stays in front of text inserted by others: inserting 3 characters
    // at 10 leaves a caret at 10 alone and moves one at 11 to 14.
    if (FCaret > AStart)
        FCaret += ACount;
    if (FAnchor > AStart)
        FAnchor += ACount;
}

void TQZVEditView::OnDeleting(int AStart, int ACount)
{
    if (FInOwnEdit)
        return;
    // For a deletion of 5 characters at 5, position 12 becomes 7, and 8, inside the deleted part,
    // becomes 5.
    auto shift = [&](int& APos) {
        if (APos > AStart + ACount)
            APos -= ACount;
        else if (APos > AStart)
            APos = AStart;
    };
    shift(FCaret);
    shift(FAnchor);
    FSearch.reset();
}

// ---- editing -----------------------------------------------------------------------------------

bool TQZVEditView::CheckEditable()
{
    // Edit, InsertText and DeleteSelection do not test for read-only themselves, so commands must
    // pass this check before they call them.
    if (Editable())
        return true;
    Beep();
    return false;
}

void TQZVEditView::Beep()
{
    QApplication::beep();
    emit Beeped();
}

// Call it before the text changes: it records the caret and selection as they are now.
std::unique_ptr<TQZVEditView::TViewUndoInfo> TQZVEditView::StateInfo() const
{
    auto info = std::make_unique<TViewUndoInfo>();
    info->Caret = FCaret;
    info->Anchor = FAnchor;
    info->Block = FBlock;
    info->AnchorX = FBlockAnchorX;
    info->CaretX = FBlockCaretX;
    return info;
}

void TQZVEditView::RestoreState(const TQZVDocUndoInfo* AInfo)
{
    // State of any other type is ignored and the caret stays where it is.
    const auto* info = dynamic_cast<const TViewUndoInfo*>(AInfo);
    if (!info)
        return;
    // The text may be shorter now than when the state was saved, so the offsets are clamped to it.
    const int count = FDocument->GetCharsCount();
    FCaret = qBound(0, info->Caret, count);
    FAnchor = qBound(0, info->Anchor, count);
    FBlock = info->Block;
    FBlockAnchorX = info->AnchorX;
    FBlockCaretX = info->CaretX;
}

// One change of the text made by this view, carrying the view's state before it for undo.
void TQZVEditView::Edit(int AStart, int ACount, const QString& AText)
{
    // The author record holds a plain pointer to this state, so info has to live until the
    // document call returns.
    const auto info = StateInfo();
    const TQZVEditAuthor author{FAuthorID, info.get()};
    // Makes OnInserted and OnDeleting leave the caret alone, so whoever calls Edit must set the
    // caret afterwards. The flag is cleared on an exception too; otherwise the view would stop
    // following changes made elsewhere.
    FInOwnEdit = true;
    try {
        // An empty AText means deletion, a count of zero means insertion, and with neither the
        // document is not called.
        if (ACount > 0 && AText.isEmpty())
            FDocument->Delete(AStart, ACount, author);
        else if (ACount > 0)
            FDocument->Replace(AStart, ACount, AText, author);
        else if (!AText.isEmpty())
            FDocument->Insert(AStart, AText, author);
    } catch (...) {
        FInOwnEdit = false;
        throw;
    }
    FInOwnEdit = false;
}

void TQZVEditView::DeleteBlockSelection()
{
    const int first = qMin(PosOf(FAnchor).Line, PosOf(FCaret).Line);
    const int last = qMax(PosOf(FAnchor).Line, PosOf(FCaret).Line);
    const qreal left = qMin(FBlockAnchorX, FBlockCaretX);
    FDocument->BeginCompoundEdit();
    // Works from the bottom up, so that an edit never shifts lines still to be done. The compound
    // edit groups the rows into one step.
    for (int line = last; line >= first; --line) {
        const auto [from, to] = BlockColsOfLine(line);
        // Lines that end left of the block have nothing to remove.
        if (to > from)
            Edit(FDocument->GetLineStart(line) + from, to - from, {});
    }
    FDocument->EndCompoundEdit();
    const int caretLine = PosOf(FCaret).Line;
    FBlock = false;
    FCaret = FAnchor = OffsetOf({caretLine, ColAt(caretLine, left)});
}

void TQZVEditView::DeleteSelection()
{
    if (!HasSelection()) {
        // A block of zero width has nothing to delete but must still be turned back into a plain
        // caret.
        if (FBlock) {
            FBlock = false;
            FAnchor = FCaret;
        }
        return;
    }
    if (FBlock) {
        DeleteBlockSelection();
        return;
    }
    const int start = SelectionStart();
    Edit(start, SelectionEnd() - start, {});
    FCaret = FAnchor = start;
}

// Expects an editable document. A selection is replaced by the text; for a block the text goes in
// once, not in each row.
void TQZVEditView::InsertText(const QString& AText, bool AOverwrite)
{
    if (AText.isEmpty())
        return;
    const bool hadSelection = HasSelection();
    // A block of zero width takes the longer path below, where DeleteSelection clears the block
    // state.
    if (!hadSelection && !FBlock && !AOverwrite) {
        // Plain typing stays one merged undo step per run of characters.
        const int at = FCaret;
        Edit(at, 0, AText);
        FCaret = FAnchor = at + int(AText.size());
        return;
    }
    FDocument->BeginCompoundEdit();
    DeleteSelection();
    int count = 0;
    // With a selection, the selected text is what gets replaced and nothing more is overwritten.
    if (AOverwrite && !hadSelection) {
        // Overwrite replaces characters of the line only, never its break.
        const TQZVTextPos pos = Caret();
        // With 5 characters in the line and the caret at column 4, writing "abc" replaces 1
        // character and adds the other 2.
        count = qMin(int(AText.size()), FDocument->GetLineLength(pos.Line) - pos.Col);
    }
    const int at = FCaret;
    Edit(at, count, AText);
    FDocument->EndCompoundEdit();
    FCaret = FAnchor = at + int(AText.size());
}

void TQZVEditView::NewLine()
{
    const TQZVTextPos pos = Caret();
    QString indent;
    if (FSettings.testFlag(TQZVViewSetting::vsAutoIndent)) {
        const QStringView text = LineText(pos.Line);
        int n = 0;
        // Blanks to the right of the caret do not count, since they move to the new line anyway.
        // The indent is copied because the edits below change the line it comes from.
        while (n < text.size() && n < pos.Col && isBlank(text[n]))
            ++n;
        indent = text.left(n).toString();
    }
    // The break of the line the caret is on, else the document's.
    QString separator = FDocument->LineSeparatorText();
    // The last line has no break of its own, so the line above is asked. In a text of one line
    // refLine is -1 and the document's separator remains.
    const int refLine = pos.Line < LineCount() - 1 ? pos.Line : pos.Line - 1;
    if (refLine >= 0) {
        switch (FDocument->GetLineEndKind(refLine)) {
        case TQZVLineEndKind::leCR: separator = QStringLiteral("\r"); break;
        case TQZVLineEndKind::leLF: separator = QStringLiteral("\n"); break;
        case TQZVLineEndKind::leCRLF: separator = QStringLiteral("\r\n"); break;
        default: break;
        }
    }
    FDocument->BeginCompoundEdit();
    DeleteSelection();
    int at = FCaret;
    if (!FSettings.testFlag(TQZVViewSetting::vsKeepBlanks)) {
        // Blanks left at the end of the line are dropped.
        const TQZVTextPos p = PosOf(at);
        const QStringView text = LineText(p.Line);
        int from = p.Col;
        // For "  a  " with the caret at column 5, from stops at 3: two blanks go, and the insert
        // position moves back by the same two.
        while (from > 0 && isBlank(text[from - 1]))
            --from;
        if (from < p.Col) {
            Edit(at - (p.Col - from), p.Col - from, {});
            at -= p.Col - from;
            if (indent.size() > from)
                indent.truncate(from);
        }
    }
    Edit(at, 0, separator + indent);
    FDocument->EndCompoundEdit();
    FCaret = FAnchor = at + int(separator.size() + indent.size());
}

// With vsUseTabs and a tab size of 4, 10 columns become two tabs and two spaces. Zero or less
// gives an empty string.
QString TQZVEditView::IndentText(int AColumns) const
{
    if (AColumns <= 0)
        return {};
    if (FSettings.testFlag(TQZVViewSetting::vsUseTabs))
        return QString(AColumns / FTabSize, u'\t') + QString(AColumns % FTabSize, u' ');
    return QString(AColumns, u' ');
}

// The result is in display columns, so tabs and spaces can be compared. A line of blanks alone
// reports its full width.
int TQZVEditView::IndentOfLine(int ALine) const
{
    const QStringView text = LineText(ALine);
    int n = 0;
    while (n < text.size() && isBlank(text[n]))
        ++n;
    return DisplayColumn(ALine, n);
}

// Skips lines that are empty or blank, as their indent says nothing about the structure. Returns
// -1 when no line with text is above.
int TQZVEditView::PrevIndentLine(int ALine) const
{
    for (int line = ALine - 1; line >= 0; --line)
        if (!LineText(line).trimmed().isEmpty())
            return line;
    return -1;
}

void TQZVEditView::InsertTab()
{
    if (FSettings.testFlag(TQZVViewSetting::vsUseTabs)) {
        InsertText(QStringLiteral("\t"), false);
        return;
    }
    // Fills up to the next tab stop: with a tab size of 4, column 6 gets two spaces and column 8
    // gets four.
    const TQZVTextPos pos = Caret();
    const int column = DisplayColumn(pos.Line, pos.Col);
    InsertText(QString(FTabSize - column % FTabSize, u' '), false);
}

// Shifts the indent of the selected lines (or the caret's line) by ADelta columns; with
// AToPrevIndent, to the indent of the nearest line above that is deeper (ADelta > 0) or
// shallower (ADelta < 0).
void TQZVEditView::IndentLines(int ADelta, bool AToPrevIndent)
{
    const TQZVTextPos a = PosOf(FAnchor);
    const TQZVTextPos c = Caret();
    const int first = qMin(a.Line, c.Line);
    int last = qMax(a.Line, c.Line);
    if (!FBlock && last > first && PosOf(SelectionEnd()).Col == 0)
        --last; // a selection ending at a line start leaves that line alone
    int delta = ADelta;
    if (AToPrevIndent) {
        const int own = IndentOfLine(first);
        // Used when no line above fits: one FIndentSize to the right, or all the way back to
        // column 0.
        delta = ADelta > 0 ? FIndentSize : -own;
        for (int line = PrevIndentLine(first); line >= 0; line = PrevIndentLine(line)) {
            const int indent = IndentOfLine(line);
            if ((ADelta > 0 && indent > own) || (ADelta < 0 && indent < own)) {
                delta = indent - own;
                break;
            }
            if (ADelta > 0)
                break; // only the line just above counts when indenting
        }
    }
    if (delta == 0)
        return;
    // Positions are kept as distances from the line's end, because the edits change the front of
    // the line. Column 6 of 10 is 4 from the end; after 4 spaces are added it is column 10 of 14.
    const int caretFromEnd = FDocument->GetLineLength(c.Line) - c.Col;
    const int anchorFromEnd = FDocument->GetLineLength(a.Line) - a.Col;
    FDocument->BeginCompoundEdit();
    for (int line = first; line <= last; ++line) {
        const QStringView text = LineText(line);
        // In a group, blank lines are passed over so that they gain no trailing blanks. A blank
        // line on its own is still indented.
        if (text.trimmed().isEmpty() && first != last)
            continue;
        int n = 0;
        while (n < text.size() && isBlank(text[n]))
            ++n;
        const int indent = DisplayColumn(line, n);
        // The first line sets delta and the others follow by the same amount, which keeps their
        // relative shape. Lines with too little indent stop at column 0.
        const QString wanted = IndentText(qMax(0, indent + delta));
        // A line that already has the wanted indent causes no edit.
        if (wanted != text.left(n))
            Edit(FDocument->GetLineStart(line), n, wanted);
    }
    FDocument->EndCompoundEdit();
    auto keep = [&](int ALine, int AFromEnd) {
        return OffsetOf({ALine, qMax(0, FDocument->GetLineLength(ALine) - AFromEnd)});
    };
    FCaret = keep(c.Line, caretFromEnd);
    // The pixel edges of a block no longer fit the shifted text, so a block ends as a plain caret.
    FAnchor = FBlock ? FCaret : keep(a.Line, anchorFromEnd);
    FBlock = false;
}

void TQZVEditView::Copy()
{
    // Without a selection the clipboard keeps what it has.
    if (HasSelection())
        QGuiApplication::clipboard()->setText(SelectedText());
}

void TQZVEditView::Paste()
{
    const QString text = QGuiApplication::clipboard()->text();
    // Pasted text is always inserted, even in overwrite mode.
    if (!text.isEmpty())
        InsertText(text, false);
}

void TQZVEditView::Undo(bool ARedo)
{
    // The current state goes in so that the opposite command can bring it back, and old receives
    // the state saved with the step. FInOwnEdit keeps the notifications from shifting the caret
    // meanwhile.
    const auto info = StateInfo();
    std::unique_ptr<TQZVDocUndoInfo> old;
    FInOwnEdit = true;
    bool done = false;
    try {
        done = ARedo ? FDocument->Redo(FAuthorID, info.get(), &old) : FDocument->Undo(FAuthorID, info.get(), &old);
    } catch (...) {
        FInOwnEdit = false;
        throw;
    }
    FInOwnEdit = false;
    if (!done) {
        Beep();
        return;
    }
    if (old)
        RestoreState(old.get());
    else
        FCaret = FAnchor = qMin(FCaret, FDocument->GetCharsCount());
}

// Skips a run of characters of the same kind, word or not, and then the blanks after it: from 0 in
// "foo  bar" it gives 5. At the end of a line it goes to the start of the next, and at the end of
// the text it stays.
int TQZVEditView::WordRight(int AOffset) const
{
    const TQZVTextPos pos = PosOf(AOffset);
    const QStringView text = LineText(pos.Line);
    if (pos.Col >= text.size())
        return pos.Line + 1 < LineCount() ? OffsetOf({pos.Line + 1, 0}) : AOffset;
    int i = pos.Col;
    const bool word = FDocument->IsWordChar(text[i].unicode());
    while (i < text.size() && !isBlank(text[i]) && FDocument->IsWordChar(text[i].unicode()) == word)
        ++i;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    return OffsetOf({pos.Line, i});
}

// Mirrors WordRight by skipping blanks first and then the run: from 5 in "foo  bar" it gives 0. At
// column 0 it stops at the end of the line above without going into its last word.
int TQZVEditView::WordLeft(int AOffset) const
{
    const TQZVTextPos pos = PosOf(AOffset);
    if (pos.Col == 0)
        return pos.Line > 0 ? OffsetOf({pos.Line - 1, FDocument->GetLineLength(pos.Line - 1)}) : 0;
    const QStringView text = LineText(pos.Line);
    int i = pos.Col;
    while (i > 0 && isBlank(text[i - 1]))
        --i;
    if (i > 0) {
        const bool word = FDocument->IsWordChar(text[i - 1].unicode());
        while (i > 0 && !isBlank(text[i - 1]) && FDocument->IsWordChar(text[i - 1].unicode()) == word)
            --i;
    }
    return OffsetOf({pos.Line, i});
}

// ---- movement ----------------------------------------------------------------------------------

void TQZVEditView::StartBlock()
{
    // An existing block keeps its edges, which may lie beyond the text of their lines and could
    // not be recovered from the offsets.
    if (FBlock)
        return;
    const TQZVTextPos a = PosOf(FAnchor);
    const TQZVTextPos c = Caret();
    FBlockAnchorX = XOf(a.Line, a.Col);
    FBlockCaretX = XOf(c.Line, c.Col);
    FBlock = true;
}

void TQZVEditView::MoveToRow(int ARow, bool ASelect, bool ABlock)
{
    ARow = qBound(0, ARow, RowCount() - 1);
    const int line = LineOfRow(ARow);
    if (ABlock) {
        // Must come before FCaret changes, since the block's first edges are computed from the old
        // caret and anchor.
        StartBlock();
        FCaret = OffsetOf({line, ColAt(line, FStickyX)});
        // The edge takes the remembered x even where the line is shorter, so the block keeps its
        // width across short lines.
        FBlockCaretX = FStickyX;
        return;
    }
    MoveCaret(OffsetOf({line, ColAt(line, FStickyX)}), ASelect);
}

void TQZVEditView::MoveVertical(int ARows, bool ASelect, bool ABlock)
{
    // Counts in rows, so one step passes over a collapsed fold.
    MoveToRow(RowOfLine(Caret().Line) + ARows, ASelect, ABlock);
}

void TQZVEditView::MoveHorizontalBlock(int AOffset)
{
    StartBlock();
    const TQZVTextPos pos = Caret();
    const int length = FDocument->GetLineLength(pos.Line);
    // Past the line's end the block's edge moves in whole columns of virtual space.
    if (AOffset > 0 && (pos.Col >= length || FBlockCaretX >= XOf(pos.Line, length))) {
        FBlockCaretX += FCharWidth;
        return;
    }
    // Coming back stops at the line's end. With the end at 40, cells of 8 and the edge at 56, two
    // steps give 48 and 40, and the third moves the caret into the text.
    if (AOffset < 0 && FBlockCaretX > XOf(pos.Line, length) + 0.5) {
        FBlockCaretX = qMax(XOf(pos.Line, length), FBlockCaretX - FCharWidth);
        return;
    }
    const int col = qBound(0, pos.Col + AOffset, length);
    FCaret = OffsetOf({pos.Line, col});
    FBlockCaretX = XOf(pos.Line, col);
}

// ---- command dispatch --------------------------------------------------------------------------

TQZVEditCommandMode TQZVEditView::Mode() const
{
    // Incremental search comes before completion when both are active.
    if (FIncSearch)
        return TQZVEditCommandMode::cmForIncSearch;
    if (CompletionVisible())
        return TQZVEditCommandMode::cmForCompletion;
    return TQZVEditCommandMode::cmForView;
}

void TQZVEditView::InvokeCommand(TQZVEditCommand ACommand, const QString& AArg, bool AllowCommandEvents)
{
    Q_ASSERT(int(ACommand) < EditCommandCount);
    TQZVEditCommand command = ACommand;
    QString arg = AArg;
    // Handlers work with the local copies, and RunCommand runs what these hold after
    // OnBeforeCommand returns. OnAfterCommand is skipped when the command was cancelled or no
    // document is set.
    if (AllowCommandEvents && OnBeforeCommand) {
        bool cancel = false;
        OnBeforeCommand(command, arg, cancel);
        if (cancel)
            return;
    }
    if (!FDocument)
        return;
    RunCommand(command, arg);
    if (AllowCommandEvents && OnAfterCommand)
        OnAfterCommand(command, arg);
}

// The command passes up to three stages: the open completion list, the running incremental search,
// then the main switch. The first two may finish it, rewrite it or let it through. Commands that
// reach the end share one CaretChanged call, where sticky and keepSticky decide about the
// remembered x.
void TQZVEditView::RunCommand(TQZVEditCommand ACommand, const QString& AArg)
{
    using C = TQZVEditCommand;
    // Commands of the completion list act on the list while it is open.
    if (CompletionVisible()) {
        const int count = FCompletion->count();
        const int index = FCompletion->currentRow();
        switch (ACommand) {
        case C::sedCompletionUp:
        case C::sedCompletionPgUp:
            // Wraps round at both ends, and the page commands move by one row as well.
            FCompletion->setCurrentRow(index <= 0 ? count - 1 : index - 1);
            return;
        case C::sedCompletionDown:
        case C::sedCompletionPgDown:
            FCompletion->setCurrentRow(index + 1 >= count ? 0 : index + 1);
            return;
        case C::sedCompletionHome: FCompletion->setCurrentRow(0); return;
        case C::sedCompletionEnd: FCompletion->setCurrentRow(count - 1); return;
        case C::sedCompletionCommit: CommitCompletion(); return;
        case C::sedCompletionCancel: HideCompletion(); return;
        case C::sedCompletionBack:
            if (CheckEditable() && FCaret > 0) {
                Edit(FCaret - 1, 1, {});
                FCaret = FAnchor = FCaret - 1;
                RefreshCompletion();
                CaretChanged();
            }
            return;
        case C::sedCompletionLeft:
        case C::sedCompletionRight:
            HideCompletion();
            MoveCaret(FCaret + (ACommand == C::sedCompletionLeft ? -1 : 1), false);
            CaretChanged();
            return;
        case C::sedChar:
        case C::sedStr:
            break; // typing goes on and refreshes the list below
        default:
            // Any other command closes the list and then runs as usual.
            HideCompletion();
            break;
        }
    }
    // While an incremental search runs, commands other than its own end it first.
    if (FIncSearch) {
        switch (ACommand) {
        case C::sedIncrementalSearchAddChar:
        case C::sedIncrementalSearchBack:
        case C::sedIncrementalSearchForward:
        case C::sedIncrementalSearchStart:
            break;
        case C::sedChar:
        case C::sedStr:
            // Typed text extends the search text instead of going into the document.
            ACommand = C::sedIncrementalSearchAddChar;
            break;
        case C::sedIncrementalSearchCancel:
        case C::sedNewLine:
            // Enter just ends the search and inserts no break. The match stays selected.
            EndIncSearch();
            return;
        default:
            EndIncSearch();
            break;
        }
    }

    const bool select = true;
    bool sticky = false;     // a vertical movement: keep the remembered x
    bool keepSticky = false; // text input and the like leave it alone
    // One row less than the view shows, so a row of the old page stays in sight.
    const int page = qMax(1, VisibleRows() - 1);
    QScrollBar* v = verticalScrollBar();
    switch (ACommand) {
    // With an ordinary selection, Left and Right drop it and go to its start or end instead of
    // moving by one character.
    case C::sedLeft: MoveCaret(HasSelection() && !FBlock ? SelectionStart() : FCaret - 1, false); break;
    case C::sedRight: MoveCaret(HasSelection() && !FBlock ? SelectionEnd() : FCaret + 1, false); break;
    case C::sedSelectLeft: MoveCaret(FCaret - 1, select); break;
    case C::sedSelectRight: MoveCaret(FCaret + 1, select); break;
    case C::sedUp: MoveVertical(-1, false, false); sticky = true; break;
    case C::sedDown: MoveVertical(1, false, false); sticky = true; break;
    case C::sedSelectUp: MoveVertical(-1, select, false); sticky = true; break;
    case C::sedSelectDown: MoveVertical(1, select, false); sticky = true; break;
    case C::sedLineHome: MoveCaret(OffsetOf({Caret().Line, 0}), false); break;
    // OffsetOf cuts the column down to the line's length.
    case C::sedLineEnd: MoveCaret(OffsetOf({Caret().Line, INT_MAX}), false); break;
    case C::sedSelectLineHome: MoveCaret(OffsetOf({Caret().Line, 0}), select); break;
    case C::sedSelectLineEnd: MoveCaret(OffsetOf({Caret().Line, INT_MAX}), select); break;
    case C::sedNextWord: MoveCaret(WordRight(FCaret), false); break;
    case C::sedPrevWord: MoveCaret(WordLeft(FCaret), false); break;
    case C::sedSelectNextWord: MoveCaret(WordRight(FCaret), select); break;
    case C::sedSelectPrevWord: MoveCaret(WordLeft(FCaret), select); break;
    case C::sedPageUp:
    case C::sedSelectPageUp:
    case C::sedSelectPageUpBlock:
        // The view scrolls first and the caret follows by the same number of rows, so it keeps its
        // place on screen. Near the start of the text the bar stops while the caret still moves.
        v->setValue(v->value() - page);
        MoveVertical(-page, ACommand != C::sedPageUp, ACommand == C::sedSelectPageUpBlock);
        sticky = true;
        break;
    case C::sedPageDown:
    case C::sedSelectPageDown:
    case C::sedSelectPageDownBlock:
        v->setValue(v->value() + page);
        MoveVertical(page, ACommand != C::sedPageDown, ACommand == C::sedSelectPageDownBlock);
        sticky = true;
        break;
    case C::sedPageHome:
    case C::sedSelectPageHome:
    case C::sedSelectPageHomeBlock:
        MoveToRow(v->value(), ACommand != C::sedPageHome, ACommand == C::sedSelectPageHomeBlock);
        sticky = true;
        break;
    case C::sedPageEnd:
    case C::sedSelectPageEnd:
    case C::sedSelectPageEndBlock:
        MoveToRow(v->value() + VisibleRows() - 1, ACommand != C::sedPageEnd, ACommand == C::sedSelectPageEndBlock);
        sticky = true;
        break;
    case C::sedTextHome: MoveCaret(0, false); break;
    case C::sedTextEnd: MoveCaret(FDocument->GetCharsCount(), false); break;
    case C::sedSelectTextHome: MoveCaret(0, select); break;
    case C::sedSelectTextEnd: MoveCaret(FDocument->GetCharsCount(), select); break;
    case C::sedScrollUp:
    case C::sedScrollDown: {
        v->setValue(v->value() + (ACommand == C::sedScrollUp ? -1 : 1));
        // The caret stays on screen.
        const int row = RowOfLine(Caret().Line);
        // Without this, CaretChanged would scroll straight back to the caret. A selection survives
        // as long as its caret stays in view.
        if (row < v->value())
            MoveToRow(v->value(), false, false);
        else if (row > v->value() + VisibleRows() - 1)
            MoveToRow(v->value() + VisibleRows() - 1, false, false);
        sticky = true;
        break;
    }
    case C::sedSelectUpBlock: MoveVertical(-1, true, true); sticky = true; break;
    case C::sedSelectDownBlock: MoveVertical(1, true, true); sticky = true; break;
    case C::sedSelectLeftBlock: MoveHorizontalBlock(-1); break;
    case C::sedSelectRightBlock: MoveHorizontalBlock(1); break;
    case C::sedSelectPrevWordBlock:
    case C::sedSelectNextWordBlock:
    case C::sedSelectLineHomeBlock:
    case C::sedSelectLineEndBlock:
    case C::sedSelectTextHomeBlock:
    case C::sedSelectTextEndBlock: {
        // Fixes the anchor edge from the old position before the caret goes to the target; the
        // caret edge is then taken from the text there.
        StartBlock();
        int target = FCaret;
        if (ACommand == C::sedSelectPrevWordBlock)
            target = WordLeft(FCaret);
        else if (ACommand == C::sedSelectNextWordBlock)
            target = WordRight(FCaret);
        else if (ACommand == C::sedSelectLineHomeBlock)
            target = OffsetOf({Caret().Line, 0});
        else if (ACommand == C::sedSelectLineEndBlock)
            target = OffsetOf({Caret().Line, INT_MAX});
        else if (ACommand == C::sedSelectTextHomeBlock)
            target = 0;
        else
            target = FDocument->GetCharsCount();
        FCaret = target;
        const TQZVTextPos pos = Caret();
        FBlockCaretX = XOf(pos.Line, pos.Col);
        break;
    }
    case C::sedSelectAll:
        FBlock = false;
        FAnchor = 0;
        FCaret = FDocument->GetCharsCount();
        keepSticky = true;
        break;
    case C::sedSelectNone: SelectNone(); break;
    case C::sedToggleOverwrite:
        FSettings ^= TQZVViewSetting::vsOverwrite;
        break;
    case C::sedCopy: Copy(); break;
    case C::sedUndo:
    case C::sedRedo:
        if (CheckEditable())
            Undo(ACommand == C::sedRedo);
        break;
    case C::sedCut:
        if (CheckEditable() && HasSelection()) {
            // Copy has to read the selection before it is deleted.
            Copy();
            DeleteSelection();
        }
        break;
    case C::sedPaste:
        if (CheckEditable())
            Paste();
        break;
    case C::sedDeletePrevChar:
    case C::sedDeleteChar:
    case C::sedDeletePrevWord:
    case C::sedDeleteWord: {
        if (!CheckEditable())
            break;
        if (HasSelection()) {
            DeleteSelection();
            break;
        }
        FBlock = false;
        int from = FCaret;
        int to = FCaret;
        // Lets MoveCaret find the other end, so a surrogate pair or a CR LF goes as a whole: with
        // CR at 4, LF at 5 and the caret at 6, from becomes 4. At the edge of the text both ends
        // are equal and nothing is edited.
        if (ACommand == C::sedDeletePrevChar) {
            MoveCaret(FCaret - 1, true);
            from = FCaret;
        } else if (ACommand == C::sedDeleteChar) {
            MoveCaret(FCaret + 1, true);
            to = FCaret;
        } else if (ACommand == C::sedDeletePrevWord) {
            from = WordLeft(FCaret);
        } else {
            to = WordRight(FCaret);
        }
        FCaret = FAnchor = to;
        if (to > from)
            Edit(from, to - from, {});
        FCaret = FAnchor = from;
        break;
    }
    case C::sedDeleteLine: {
        if (!CheckEditable())
            break;
        const int line = Caret().Line;
        FBlock = false;
        FAnchor = FCaret;
        // This calls the document directly instead of going through Edit, so it has to set and
        // clear the flag itself.
        FInOwnEdit = true;
        const auto info = StateInfo();
        try {
            FDocument->DeleteLine(line, {FAuthorID, info.get()});
        } catch (...) {
            FInOwnEdit = false;
            throw;
        }
        FInOwnEdit = false;
        // When the last line was deleted, the caret goes to the line that is now last.
        FCaret = FAnchor = OffsetOf({qMin(line, LineCount() - 1), 0});
        break;
    }
    case C::sedDeleteToLineEnd:
    case C::sedDeleteToLineWrap: {
        if (!CheckEditable())
            break;
        FBlock = false;
        FAnchor = FCaret;
        const TQZVTextPos pos = Caret();
        // Both commands behave alike and leave the line's break in place; at the end of the line
        // they do nothing.
        const int count = FDocument->GetLineLength(pos.Line) - pos.Col;
        if (count > 0)
            Edit(FCaret, count, {});
        break;
    }
    case C::sedChar:
        if (CheckEditable() && !AArg.isEmpty()) {
            // Takes the first character of the argument, which is two units for a surrogate pair.
            // sedStr inserts the whole argument.
            const QString text = AArg.left(QChar::isHighSurrogate(AArg[0].unicode()) && AArg.size() > 1 ? 2 : 1);
            InsertText(text, FSettings.testFlag(TQZVViewSetting::vsOverwrite));
            keepSticky = true;
        }
        break;
    case C::sedStr:
        if (CheckEditable() && !AArg.isEmpty()) {
            InsertText(AArg, FSettings.testFlag(TQZVViewSetting::vsOverwrite));
            keepSticky = true;
        }
        break;
    case C::sedNewLine:
        if (CheckEditable())
            NewLine();
        break;
    case C::sedTab:
        if (CheckEditable())
            InsertTab();
        break;
    case C::sedTabOrIndent: {
        if (!CheckEditable())
            break;
        // A selection within one line is not indented; the tab or blanks replace it.
        if (HasSelection() && PosOf(FAnchor).Line != Caret().Line) {
            IndentLines(FIndentSize, false);
            break;
        }
        const TQZVTextPos pos = Caret();
        const int prev = PrevIndentLine(pos.Line);
        const int column = DisplayColumn(pos.Line, pos.Col);
        const bool inIndent = LineText(pos.Line).left(pos.Col).trimmed().isEmpty();
        // Inside the indent the caret jumps to the indent of the line above: with 8 there and the
        // caret at column 2, 6 columns are inserted.
        if (FSettings.testFlag(TQZVViewSetting::vsAutoIndent) && prev >= 0 && inIndent && IndentOfLine(prev) > column)
            InsertText(IndentText(IndentOfLine(prev) - column), false);
        else
            InsertTab();
        break;
    }
    case C::sedBackspaceOrUnindent: {
        if (!CheckEditable())
            break;
        const TQZVTextPos pos = Caret();
        const bool inIndent = pos.Col > 0 && LineText(pos.Line).left(pos.Col).trimmed().isEmpty();
        if (FSettings.testFlag(TQZVViewSetting::vsBackspaceUnindents) && !HasSelection() && inIndent) {
            // Back to the indent of the nearest line above that is shallower.
            const int column = DisplayColumn(pos.Line, pos.Col);
            int target = 0;
            // With indents of 8 and then 4 above and the caret at column 8, the first line is not
            // shallower and the second gives 4. If none fits, the target stays 0.
            for (int line = PrevIndentLine(pos.Line); line >= 0; line = PrevIndentLine(line))
                if (IndentOfLine(line) < column) {
                    target = IndentOfLine(line);
                    break;
                }
            const QString wanted = IndentText(target);
            Edit(FDocument->GetLineStart(pos.Line), pos.Col, wanted);
            FCaret = FAnchor = FDocument->GetLineStart(pos.Line) + int(wanted.size());
            break;
        }
        RunCommand(C::sedDeletePrevChar, AArg);
        // The nested call has already run CaretChanged.
        return;
    }
    case C::sedIndent: if (CheckEditable()) IndentLines(FIndentSize, false); break;
    case C::sedUnIndent: if (CheckEditable()) IndentLines(-FIndentSize, false); break;
    // With true as the second argument just the sign of the first one matters.
    case C::sedIndentToPrevIndent: if (CheckEditable()) IndentLines(1, true); break;
    case C::sedUnIndentToPrevIndent: if (CheckEditable()) IndentLines(-1, true); break;
    case C::sedCompletionShow:
        if (FCompletionType != TQZVViewCompletionType::ctDisabled)
            ShowCompletion();
        keepSticky = true;
        break;
    case C::sedCompletionUp: case C::sedCompletionDown: case C::sedCompletionCommit:
    case C::sedCompletionCancel: case C::sedCompletionBack: case C::sedCompletionLeft:
    case C::sedCompletionRight: case C::sedCompletionPgUp: case C::sedCompletionPgDown:
    case C::sedCompletionHome: case C::sedCompletionEnd:
        keepSticky = true; // nothing to act on without the list
        break;
    case C::sedIncrementalSearchStart:
        if (!FIncSearch) {
            FIncSearch = true;
            FIncText.clear();
            FIncHistory.clear();
            FIncFailed = false;
            // The search begins here, and the caret returns here when the last typed character is
            // taken back.
            FIncOrigin = SelectionStart();
            emit ModeChanged();
        }
        keepSticky = true;
        break;
    case C::sedIncrementalSearchAddChar:
        if (!AArg.isEmpty()) {
            FIncText += AArg;
            // Adds one entry to FIncHistory whether or not the text is found, which is what the
            // Back command takes off again.
            IncSearchStep(true, true);
        }
        keepSticky = true;
        break;
    case C::sedIncrementalSearchBack:
        if (!FIncText.isEmpty()) {
            FIncText.chop(1);
            // The match before the last typed character comes from the history, so no new search
            // is needed.
            if (!FIncHistory.empty())
                FIncHistory.pop_back();
            FIncFailed = false;
            if (FIncHistory.empty())
                FCaret = FAnchor = FIncOrigin;
            else
                Select(FIncHistory.back().first, FIncHistory.back().first + FIncHistory.back().second);
        }
        keepSticky = true;
        break;
    case C::sedIncrementalSearchForward:
        IncSearchStep(true, false);
        keepSticky = true;
        break;
    case C::sedIncrementalSearchCancel:
        keepSticky = true;
        break;
    }
    if (CompletionVisible() && (ACommand == C::sedChar || ACommand == C::sedStr))
        RefreshCompletion();
    // After a vertical move the remembered x must stay, or crossing a short line would lose the
    // column.
    CaretChanged(!sticky && !keepSticky);
}

// ---- completion --------------------------------------------------------------------------------

QString TQZVEditView::WordBeforeCaret(int* AStart) const
{
    // Returns the part of the word to the left of the caret. AStart, if given, receives its
    // document offset, which is the caret itself when there is no word.
    const TQZVTextPos pos = Caret();
    const QStringView text = LineText(pos.Line);
    int i = pos.Col;
    while (i > 0 && FDocument->IsWordChar(text[i - 1].unicode()) && !isBlank(text[i - 1]))
        --i;
    if (AStart)
        *AStart = FDocument->GetLineStart(pos.Line) + i;
    return text.mid(i, pos.Col - i).toString();
}

bool TQZVEditView::CompletionVisible() const { return FCompletion && FCompletion->isVisible(); }

QStringList TQZVEditView::CompletionItems() const
{
    QStringList items;
    if (CompletionVisible())
        for (int i = 0; i < FCompletion->count(); ++i)
            items << FCompletion->item(i)->text();
    return items;
}

int TQZVEditView::CompletionIndex() const { return CompletionVisible() ? FCompletion->currentRow() : -1; }

void TQZVEditView::ShowCompletion()
{
    if (!FCompletion) {
        FCompletion = new QListWidget(viewport());
        // The list never takes the focus, so typing keeps going to the view.
        FCompletion->setFocusPolicy(Qt::NoFocus);
        FCompletion->setUniformItemSizes(true);
        FCompletion->setFrameShape(QFrame::Box);
        connect(FCompletion, &QListWidget::itemClicked, this, [this] { CommitCompletion(); });
    }
    // Shown before it is filled, because HideCompletion acts on a visible list only: if nothing
    // matches, it can then close it and report the mode change.
    FCompletion->show();
    RefreshCompletion();
}

void TQZVEditView::RefreshCompletion()
{
    const QString prefix = WordBeforeCaret();
    QStringList items;
    if (FCompletionType == TQZVViewCompletionType::ctDocumentText) {
        // Words of the document that start with the prefix, the word being typed excepted.
        QSet<QString> seen;
        const int caretLine = Caret().Line;
        // The limit of 5000 distinct words is tested once per line and bounds the work in a large
        // document.
        for (int line = 0; line < LineCount() && seen.size() < 5000; ++line) {
            const QStringView text = LineText(line);
            int i = 0;
            while (i < text.size()) {
                if (!FDocument->IsWordChar(text[i].unicode()) || isBlank(text[i])) {
                    ++i;
                    continue;
                }
                int j = i;
                while (j < text.size() && FDocument->IsWordChar(text[j].unicode()) && !isBlank(text[j]))
                    ++j;
                const QStringView word = text.mid(i, j - i);
                // The word is excluded where it ends at the caret. The same word elsewhere in the
                // text still counts, if it is longer than the prefix.
                const bool typing = line == caretLine && FDocument->GetLineStart(line) + j == FCaret;
                if (!typing && word.size() > prefix.size() && word.startsWith(prefix, Qt::CaseInsensitive))
                    seen.insert(word.toString());
                i = j;
            }
        }
        items = QStringList(seen.begin(), seen.end());
    } else if (OnCompletionList) {
        items = OnCompletionList(prefix);
    }
    // A QSet has no fixed order, so the words need sorting before they are shown.
    items.sort(Qt::CaseInsensitive);
    if (items.isEmpty()) {
        HideCompletion();
        return;
    }
    FCompletion->clear();
    FCompletion->addItems(items);
    FCompletion->setCurrentRow(0);
    const int rows = qMin(10, int(items.size()));
    const int height = rows * FCompletion->sizeHintForRow(0) + 2 * FCompletion->frameWidth();
    int width = 0;
    for (int i = 0; i < qMin(200, int(items.size())); ++i)
        width = qMax(width, FCompletion->sizeHintForColumn(0));
    width = qBound(int(12 * FCharWidth), width + 2 * FCompletion->frameWidth() + 24, viewport()->width());
    QPoint at = PointOf(Caret());
    at.ry() += FLineHeight;
    // Opens above the caret's line when there is no room below but enough above. With a height of
    // 400, the line's top at 360, rows of 20 and a list of 100, y goes from 380 to 260 and the
    // list ends at 360.
    if (at.y() + height > viewport()->height() && at.y() - FLineHeight - height >= 0)
        at.ry() -= FLineHeight + height;
    at.setX(qBound(0, at.x(), qMax(0, viewport()->width() - width)));
    FCompletion->setGeometry(QRect(at, QSize(width, height)));
    if (!FCompletion->isVisible())
        FCompletion->show();
}

void TQZVEditView::HideCompletion()
{
    // The signal goes out only when the list really closes, so callers need not test for that.
    if (FCompletion && FCompletion->isVisible()) {
        FCompletion->hide();
        emit ModeChanged();
    }
}

void TQZVEditView::CommitCompletion()
{
    if (!CompletionVisible() || !FCompletion->currentItem())
        return;
    // Copied before the list closes and the handler runs, since either may change the items.
    const QString item = FCompletion->currentItem()->text();
    HideCompletion();
    bool handled = false;
    // The handler can do the insertion itself by setting handled. It is called even for a
    // read-only document, as the check comes after it.
    if (OnCompletionCommit)
        OnCompletionCommit(item, handled);
    if (handled || !CheckEditable())
        return;
    // The word that ends at or contains the caret is replaced.
    int start = FCaret;
    WordBeforeCaret(&start);
    int end = FCaret;
    const TQZVTextPos pos = Caret();
    const QStringView text = LineText(pos.Line);
    // Extends to the end of the word, so choosing an item with the caret inside "fo|obar" replaces
    // all of it and not just "fo".
    for (int col = pos.Col; col < text.size() && FDocument->IsWordChar(text[col].unicode()) && !isBlank(text[col]); ++col)
        ++end;
    FBlock = false;
    // Collapses any selection first, so the state saved for undo holds a plain caret.
    FAnchor = FCaret;
    Edit(start, end - start, item);
    FCaret = FAnchor = start + int(item.size());
    CaretChanged();
}

// ---- incremental search ------------------------------------------------------------------------

void TQZVEditView::IncSearchStep(bool AForward, bool AFromCurrent)
{
    Q_UNUSED(AForward);
    if (FIncText.isEmpty())
        return;
    // A longer text is looked for where the last match starts; F3 looks after it.
    const int from = AFromCurrent ? (FIncHistory.empty() ? FIncOrigin : FIncHistory.back().first) : SelectionEnd();
    std::unique_ptr<TQZVSearchState> state = FDocument->FindPatternFirst(FIncText, {}, from);
    // Wraps to the start of the text once; a search that began at 0 has already covered it.
    if (!state->Found() && from > 0)
        state = FDocument->FindPatternFirst(FIncText, {}, 0);
    if (!state->Found()) {
        FIncFailed = true;
        // A failed character repeats the last match, so the history still grows by one. After "a"
        // and "ab" are found and "abx" is not, Back returns to the match of "ab".
        if (AFromCurrent)
            FIncHistory.emplace_back(FIncHistory.empty() ? FIncOrigin : FIncHistory.back().first,
                                     FIncHistory.empty() ? 0 : FIncHistory.back().second);
        Beep();
        return;
    }
    FIncFailed = false;
    if (AFromCurrent)
        FIncHistory.emplace_back(state->MatchStart(), state->MatchLength());
    else if (!FIncHistory.empty())
        FIncHistory.back() = {state->MatchStart(), state->MatchLength()};
    FBlock = false;
    FAnchor = state->MatchStart();
    FCaret = state->MatchStart() + state->MatchLength();
    MaybeExpandAround(PosOf(FCaret).Line);
}

void TQZVEditView::EndIncSearch()
{
    // Leaves FCaret and FAnchor alone, so the last match remains selected.
    FIncSearch = false;
    FIncText.clear();
    FIncHistory.clear();
    emit ModeChanged();
    viewport()->update();
}

// ---- find, replace, go to ----------------------------------------------------------------------

bool TQZVEditView::Find(const QString& APattern, TQZVSearchOptions AOptions)
{
    if (!FDocument || APattern.isEmpty())
        return false;
    // Stored even if nothing is found, so FindNext can repeat the search after the text has
    // changed.
    FSearchPattern = APattern;
    FSearchOptions = AOptions;
    const bool backward = AOptions.testFlag(TQZVSearchOption::soBackward);
    // Starts at the far side of the selection as seen in the search direction, so the match just
    // selected is not found again. If nothing follows, the search wraps once from the opposite
    // end.
    FSearch = FDocument->FindPatternFirst(APattern, AOptions, backward ? SelectionStart() : SelectionEnd());
    if (!FSearch->Found())
        FSearch = FDocument->FindPatternFirst(APattern, AOptions, backward ? FDocument->GetCharsCount() : 0);
    if (!FSearch->Found()) {
        FSearch.reset();
        return false;
    }
    Select(FSearch->MatchStart(), FSearch->MatchStart() + FSearch->MatchLength());
    return true;
}

bool TQZVEditView::FindNext()
{
    if (FSearchPattern.isEmpty())
        return false;
    // Starts afresh from the current selection rather than continuing FSearch, so moving the caret
    // in between takes effect.
    return Find(FSearchPattern, FSearchOptions);
}

bool TQZVEditView::Replace(const QString& APattern, const QString& AReplacement, TQZVSearchOptions AOptions)
{
    if (!CheckEditable() || APattern.isEmpty())
        return false;
    // The selection is replaced only when it is exactly a match of the pattern.
    if (HasSelection() && !FBlock) {
        // Searches within the selection alone and drops soBackward, so the match must begin at its
        // start. The test below also requires the same length; a selection that merely contains a
        // match is left as it is.
        auto state = FDocument->ReplacePatternFirst(APattern, AReplacement, AOptions & ~TQZVSearchOptions(TQZVSearchOption::soBackward),
                                                    SelectionStart(), SelectionStart(), SelectionEnd());
        if (state->Found() && state->MatchStart() == SelectionStart() && state->MatchLength() == SelectionEnd() - SelectionStart()) {
            const auto info = StateInfo();
            const int before = FDocument->GetCharsCount();
            FInOwnEdit = true;
            try {
                FDocument->ReplacePatternNext(*state, {FAuthorID, info.get()});
            } catch (...) {
                FInOwnEdit = false;
                throw;
            }
            FInOwnEdit = false;
            // FCaret and FAnchor did not move during the edit, so the length change is added to
            // the old end. Replacing [10,13) by 5 characters gives 13 + 2 = 15, and a forward
            // search goes on behind the new text.
            const int end = SelectionEnd() + FDocument->GetCharsCount() - before;
            FCaret = FAnchor = end;
        }
    }
    // The result tells whether another match was found, not whether something was replaced.
    return Find(APattern, AOptions);
}

int TQZVEditView::ReplaceAll(const QString& APattern, const QString& AReplacement, TQZVSearchOptions AOptions)
{
    if (!CheckEditable() || APattern.isEmpty())
        return 0;
    const auto info = StateInfo();
    FInOwnEdit = true;
    int count = 0;
    try {
        count = FDocument->ReplacePatternAll(APattern, AReplacement, AOptions, 0, -1, {FAuthorID, info.get()});
    } catch (...) {
        FInOwnEdit = false;
        throw;
    }
    FInOwnEdit = false;
    FCaret = FAnchor = qMin(FCaret, FDocument->GetCharsCount());
    FBlock = false;
    // The kept offset may now fall inside a surrogate pair or a CR LF; MoveCaret steps back out of
    // it.
    MoveCaret(FCaret, false);
    CaretChanged();
    return count;
}

void TQZVEditView::GoToLine(int ALine)
{
    if (!FDocument)
        return;
    FBlock = false;
    MoveCaret(OffsetOf({qBound(0, ALine, LineCount() - 1), 0}), false);
    CaretChanged();
    // The line goes to the middle of the screen when it was far away.
    const int row = RowOfLine(Caret().Line);
    // Done on each call: row 100 with 20 visible rows gives 90. CaretChanged has already opened
    // folds around the line, so the row is its own.
    verticalScrollBar()->setValue(qMax(0, row - VisibleRows() / 2));
}

void TQZVEditView::ToggleBreakpoint(int ALine)
{
    if (!FDocument || ALine < 0 || ALine >= LineCount())
        return;
    TQZVMarkCollection& marks = FDocument->Breakpoints();
    // A line with any mark loses all of them; otherwise it gets one mark at column 0.
    if (marks.FirstMarkOfLine(ALine))
        marks.DeleteLineMarks(ALine);
    else
        marks.CreateMarkAt(ALine, 0);
    viewport()->update();
}

} // namespace qzv

#include "moc_QZVSedView.cpp"
