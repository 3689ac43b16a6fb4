// Painting of the edit view: the text with its tokens, selection, caret, wrap ruler, folds,
// matching brackets, and the gutter with line numbers, fold markers and marks.
//
// Only the rows on screen are painted, and of a long line only the characters in the clip, so a
// repaint costs the same whatever the size of the document or the length of its lines.
#include "QZVSedView.h"
#include "QZVSedView_p.h"

#include <editor/QZVSedParser.h>

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStaticText>

#include <map>

namespace qzv {

namespace {

// Draws the view and holds the geometry that painting and mouse handling share: PosAt turns a
// point into a text position, PointOf goes the other way, and both read the scroll bars, the
// vertical one in rows and the horizontal one in pixels. paintEvent fills the background, then
// calls PaintText and PaintGutter, which each walk the rows from the top of the viewport to the
// lower edge of the clip. PaintText turns the tokens of a line into runs and draws them directly
// or from CachedRow. FontSet and PenState remember what the painter has set and must be told
// through Forget when other code changes it.
QColor mix(const QColor& A, const QColor& B, qreal AT)
{
    // AT is the share of B: 0 gives A and 1 gives B. With a red part of 1.0 in A and 0.0 in B, an
    // AT of 0.40 gives 0.6.
    return QColor::fromRgbF(float(A.redF() + (B.redF() - A.redF()) * AT), float(A.greenF() + (B.greenF() - A.greenF()) * AT),
                            float(A.blueF() + (B.blueF() - A.blueF()) * AT));
}

// Text that looks like markup is still shown as it is.
QStaticText plainText(const QString& AText)
{
    QStaticText text(AText);
    // QStaticText detects rich text by itself unless told otherwise, and source code containing
    // tags would then be laid out as markup.
    text.setTextFormat(Qt::PlainText);
    return text;
}

bool isDark(const QPalette& APalette) { return APalette.color(QPalette::Base).lightness() < 128; }

// Breakpoint and debugger mark colours, readable on light and dark bases alike.
const QColor BreakRed(0xD9, 0x3B, 0x36);
const QColor ExecYellow(0xF5, 0xC5, 0x18);
const QColor FrameGreen(0x3C, 0xA0, 0x5A);

} // namespace

// Sums the three strips and a margin of 2 pixels. With a line height of 16, a character width of 8
// and 1200 lines that is 18 for marks, 4 * 8 + 8 = 40 for numbers and 16 for folds, 76 in all. At
// least three digits are reserved, so the text moves sideways only when the count reaches 1000,
// 10000 and so on. GutterPartAt and PaintGutter repeat these strip widths and have to change
// together with them.
int TQZVEditView::GutterWidth() const
{
    const int digits = QString::number(LineCount()).size();
    const int marks = FLineHeight + 2;
    const int numbers = int(std::ceil(qMax(3, digits) * FCharWidth + FCharWidth));
    const int folds = FLineHeight;
    return marks + numbers + folds + 2;
}

TQZVEditView::TGutterPart TQZVEditView::GutterPartAt(int AX) const
{
    const int marks = FLineHeight + 2;
    const int folds = FLineHeight;
    const int width = GutterWidth();
    if (AX < 0 || AX >= width)
        return TGutterPart::None;
    if (AX < marks)
        return TGutterPart::Marks;
    // The margin at the right edge belongs to the folds. In a gutter of 76 pixels with a line
    // height of 16, 0 to 17 are marks, 18 to 57 numbers and 58 to 75 folds.
    if (AX >= width - folds - 2)
        return TGutterPart::Folds;
    return TGutterPart::Numbers;
}

// The x of column 0 in the viewport, half a character right of the gutter. Scrolled to the right
// it becomes smaller than the gutter width or negative, which is why PaintText clips to the area
// beside the gutter.
qreal TQZVEditView::TextLeft() const { return GutterWidth() + FCharWidth / 2 - horizontalScrollBar()->value(); }

// The result can lie outside the viewport, with a negative y for a line scrolled off the top.
// ACenter moves the point one pixel in and half a line down, so that it falls inside the
// character's cell and not on its border.
QPoint TQZVEditView::PointOf(TQZVTextPos APos, bool ACenter) const
{
    const int row = RowOfLine(APos.Line) - verticalScrollBar()->value();
    const qreal x = TextLeft() + XOf(APos.Line, APos.Col);
    return QPoint(int(std::round(x)) + (ACenter ? 1 : 0), row * FLineHeight + (ACenter ? FLineHeight / 2 : 0));
}

TQZVTextPos TQZVEditView::PosAt(QPoint APoint) const
{
    // Integer division rounds towards zero, so -5 / 16 would name the top row. A point above the
    // viewport is therefore given the row before the top one, however far up it is, which lets a
    // selection grow upwards while the view scrolls. The result is then held within the existing
    // rows.
    const int row = qBound(0, verticalScrollBar()->value() + (APoint.y() < 0 ? -1 : APoint.y() / FLineHeight), RowCount() - 1);
    const int line = LineOfRow(row);
    return {line, ColAt(line, APoint.x() - TextLeft())};
}

QPoint TQZVEditView::GutterMarkPoint(int ALine) const
{
    const int row = RowOfLine(ALine) - verticalScrollBar()->value();
    return QPoint((FLineHeight + 2) / 2, row * FLineHeight + FLineHeight / 2);
}

// The centre of the fold marker, by the same sum that PaintGutter uses for its box; the two must
// agree.
QPoint TQZVEditView::FoldMarkerPoint(int ALine) const
{
    const int row = RowOfLine(ALine) - verticalScrollBar()->value();
    return QPoint(GutterWidth() - 2 - FLineHeight / 2, row * FLineHeight + FLineHeight / 2);
}

QColor TQZVEditView::TokenColor(quint32 AColor, bool AText) const
{
    const QPalette& pal = palette();
    // The two system values stand for the palette's own text and base colours, so unstyled text
    // follows the theme and skips the adjustment for dark backgrounds.
    if (AColor == clSystemWindowText)
        return pal.color(QPalette::Text);
    if (AColor == clSystemWindow)
        return pal.color(QPalette::Base);
    QColor c = QColor::fromRgb(AColor & 0xFFFFFFu);
    // Schemes are made for a light background: on a dark one their dark text colours turn light
    // and their light backgrounds dark, keeping the hue.
    if (isDark(pal)) {
        int h, s, l, a;
        c.getHsl(&h, &s, &l, &a);
        // Text with a lightness of 40 becomes 215. At 140 plain inversion would give 115, darker
        // than before, so 150 is the least. Backgrounds mirror without such a limit, 230 becoming
        // 25, and those at 110 or below are dark enough already.
        if (AText && l < 150)
            c.setHsl(h, s, qMax(150, 255 - l), a);
        else if (!AText && l > 110)
            c.setHsl(h, s, 255 - l, a);
    }
    return c;
}

// Returns the document offset of the partner, or -1 when there is no bracket at AOffset or no
// partner is found. It reads plain text and does not ask the parser, so brackets inside strings
// and comments count as well. Only the kind found at AOffset is counted.
int TQZVEditView::MatchingBracket(int AOffset) const
{
    static constexpr char16_t open[] = u"([{";
    static constexpr char16_t close[] = u")]}";
    const int count = FDocument->GetCharsCount();
    if (AOffset < 0 || AOffset >= count)
        return -1;
    const char16_t c = FDocument->CharAt(AOffset);
    int kind = -1;
    int dir = 0;
    for (int k = 0; k < 3; ++k) {
        // An opening bracket is followed forwards and a closing one backwards. The loop stops at
        // 3, which leaves out the terminating zero of the two arrays.
        if (c == open[k]) { kind = k; dir = 1; }
        if (c == close[k]) { kind = k; dir = -1; }
    }
    if (kind < 0)
        return -1;
    // Bounded, so a bracket in a huge file without a partner costs little.
    const int limit = 200'000;
    int depth = 0;
    const TQZVTextPos start = PosOf(AOffset);
    // The limit is tested between lines, so a line once begun is read to its end.
    for (int line = start.Line, scanned = 0; line >= 0 && line < LineCount() && scanned < limit; line += dir) {
        const QStringView text = LineText(line);
        const int lineStart = FDocument->GetLineStart(line);
        // The first line starts at the bracket itself, later ones at the end that faces the
        // search. For an empty line searched backwards i starts at -1 and the inner loop does
        // nothing.
        int i = line == start.Line ? start.Col : (dir > 0 ? 0 : int(text.size()) - 1);
        for (; i >= 0 && i < text.size(); i += dir, ++scanned) {
            // Multiplying by the direction makes the starting bracket count +1 either way, so
            // depth returns to 0 at the partner. In "(a(b))" from offset 0 the depth runs 1, 1, 2,
            // 2, 1, 0 and the answer is 5; from offset 5 backwards it ends at 0.
            if (text[i] == open[kind])
                depth += dir;
            else if (text[i] == close[kind])
                depth -= dir;
            if (depth == 0)
                return lineStart + i;
        }
    }
    return -1;
}

// Returns the shaped line, or null when the line was not seen before with this text and key; the
// caller then draws it directly. The first call only records text and key, the second builds the
// segments, and later ones reuse them. The pointer is meant for immediate use, since a later call
// may empty the cache.
const CachedLine* TQZVEditView::CachedRow(int ALine, QStringView AText, quint64 AKey, std::size_t ARuns,
                                          const std::function<void(CachedLine&)>& ABuild)
{
    Q_UNUSED(ARuns);
    if (!FPaintCache)
        FPaintCache = std::make_unique<TPaintCache>();
    auto& lines = FPaintCache->Lines;
    auto it = lines.find(ALine);
    // The key covers only the runs, so the text is compared too: changing "abc" to "abd" leaves
    // the run bounds and colours as they were.
    if (it != lines.end() && it->Key == AKey && it->Text == AText) {
        // Shaped on its second paint: paging shows most lines once, and shaping costs more than
        // drawing them once.
        if (!it->Shaped) {
            ABuild(*it);
            it->Shaped = true;
        }
        return &*it;
    }
    // A few screens' worth; scrolling far away starts afresh.
    if (lines.size() > 1000)
        lines.clear();
    CachedLine entry;
    entry.Text = AText.toString();
    entry.Key = AKey;
    lines.insert(ALine, std::move(entry));
    return nullptr;
}

// The cache key knows nothing of the font, the tab width or the colour of control characters, all
// of which are baked into the segments. Whoever changes one of them has to call this.
void TQZVEditView::ClearPaintCache()
{
    if (FPaintCache)
        FPaintCache->Lines.clear();
}

void TQZVEditView::paintEvent(QPaintEvent* AEvent)
{
    QPainter painter(viewport());
    const QRect clip = AEvent->rect();
    // The base colour is laid down first, because text lines without a background of their own
    // paint none, and an editor without a document shows nothing else.
    painter.fillRect(clip, palette().color(QPalette::Base));
    if (FDocument) {
        PaintText(painter, clip);
        PaintGutter(painter, clip);
    }
}

namespace {

// Font variants by style bits, made once per paint. The painter's font is set only when the
// style changes: setting a font resolves it again, which costs more than drawing a short token.
class FontSet {
public:
    FontSet(QPainter& APainter, const QFont& ABase) : m_painter(APainter), m_base(ABase) {}
    void Use(TQZVFontStyles AStyle)
    {
        // The four low bits of the style pick one of 16 slots, so bold with italic has a slot of
        // its own and is made at most once per FontSet. A style flag outside these bits would be
        // lost here.
        const int key = int(AStyle.toInt()) & 0xF;
        if (key == m_current)
            return;
        if (!m_made[key]) {
            QFont f = m_base;
            f.setBold(AStyle.testFlag(TQZVFontStyle::fsBold));
            f.setItalic(AStyle.testFlag(TQZVFontStyle::fsItalic));
            f.setUnderline(AStyle.testFlag(TQZVFontStyle::fsUnderline));
            f.setStrikeOut(AStyle.testFlag(TQZVFontStyle::fsStrikeOut));
            m_fonts[key] = f;
            m_made[key] = true;
        }
        m_painter.setFont(m_fonts[key]);
        m_current = key;
    }
    // After the painter's font was set by other code.
    void Forget() { m_current = -1; }

private:
    QPainter& m_painter;
    QFont m_base;
    QFont m_fonts[16];
    bool m_made[16] = {};
    // No slot has the number -1, so the first Use always sets the painter's font, whatever it was
    // before.
    int m_current = -1;
};

// The painter's pen colour, set only when it changes.
class PenState {
public:
    explicit PenState(QPainter& APainter) : m_painter(APainter) {}
    void Set(const QColor& AColor)
    {
        // The comparison holds only while pen changes go through this object. After a direct
        // setPen the remembered colour is out of date, and Set would wrongly skip the call unless
        // Forget came first.
        if (m_valid && AColor == m_color)
            return;
        m_painter.setPen(AColor);
        m_color = AColor;
        m_valid = true;
    }
    // After the painter's pen was set by other code.
    void Forget() { m_valid = false; }

private:
    QPainter& m_painter;
    QColor m_color;
    bool m_valid = false;
};

} // namespace

// Paints each row in layers, later ones covering earlier ones: line background, selection, token
// backgrounds with their text, fold box, bracket frames and preedit text. The ruler, the caret,
// the drop bar and the search label follow once all rows are done. The x values inside a line are
// measured from column 0, and left is added only when drawing.
void TQZVEditView::PaintText(QPainter& APainter, const QRect& AClip)
{
    const QPalette& pal = palette();
    const QColor base = pal.color(QPalette::Base);
    const QColor textColor = pal.color(QPalette::Text);
    const bool dark = isDark(pal);
    const QColor selection = mix(base, pal.color(QPalette::Highlight), dark ? 0.55 : 0.40);
    const QColor currentLine = mix(base, pal.color(QPalette::Highlight), dark ? 0.14 : 0.08);
    const QColor execLine = mix(base, ExecYellow, dark ? 0.30 : 0.40);
    const QColor breakLine = mix(base, BreakRed, dark ? 0.28 : 0.20);
    const QColor muted = mix(base, textColor, 0.45);
    const int gutter = GutterWidth();
    const qreal left = TextLeft();
    const int width = viewport()->width();
    APainter.save();
    // Text scrolled to the right starts left of the gutter's edge and would otherwise be drawn
    // into it. The save before this is undone by the restore at the end, which also puts back the
    // caller's clip, pen and font.
    APainter.setClipRect(QRect(gutter, 0, width - gutter, viewport()->height()) & AClip);

    const int firstRow = verticalScrollBar()->value();
    // Rows are counted from the top of the viewport to the lower edge of the clip: with a line
    // height of 16 and a bottom of 99 that is 99 / 16 + 1 = 7. Rows above the clip are still
    // visited, but the clip keeps them from being drawn.
    const int rows = qMin(RowCount() - firstRow, AClip.bottom() / FLineHeight + 1);
    const int firstLine = LineOfRow(firstRow);
    const int lastLine = rows > 0 ? LineOfRow(firstRow + rows - 1) : firstLine;
    // The marks of the visible range are collected once, so the row loop needs only a lookup by
    // line.
    std::map<int, int> breaks;
    std::map<int, int> frames;
    for (const auto& mark : FDocument->Breakpoints().MarksOfLines(firstLine, lastLine))
        breaks.emplace(mark->Line(), FDocument->GetBreakpointKind(*mark));
    for (const auto& mark : FDocument->DebugFrameLines().MarksOfLines(firstLine, lastLine))
        frames.emplace(mark->Line(), FDocument->GetDebugFrameKind(*mark));

    const TQZVTextPos caret = Caret();
    const TQZVTextPos anchor = PosOf(FAnchor);
    const bool hasSel = HasSelection();
    const TQZVTextPos selStart = PosOf(SelectionStart());
    const TQZVTextPos selEnd = PosOf(SelectionEnd());
    int bracketA = -1;
    int bracketB = -1;
    if (!hasSel) {
        // The bracket after the caret is preferred to the one before it. In "f(x)" with the caret
        // at 4 there is none after it, so offset 3 is tried and its partner found at 1. bracketA
        // is set only together with a partner, so a lone bracket gets no frame. The test for
        // column 0 keeps the search on the caret's own line.
        bracketB = MatchingBracket(FCaret);
        bracketA = bracketB >= 0 ? FCaret : -1;
        if (bracketA < 0 && FCaret > 0 && caret.Col > 0) {
            bracketB = MatchingBracket(FCaret - 1);
            bracketA = bracketB >= 0 ? FCaret - 1 : -1;
        }
    }
    TQZVEditParser* parser = Parser();
    FontSet fonts(APainter, font());
    PenState pens(APainter);
    // The clip's edges measured from column 0, like the x values of the text. Some characters are
    // kept beyond the left edge, and 1 is added on the right because QRect::right names the last
    // pixel inside.
    const qreal visLeft = AClip.left() - left - 4 * FCharWidth;
    const qreal visRight = AClip.right() + 1 - left;
    const qreal tabWidth = FTabSize * FCharWidth;

    for (int r = 0; r < rows; ++r) {
        const int line = LineOfRow(firstRow + r);
        const int y = r * FLineHeight;
        const QStringView text = LineText(line);
        const int lineStart = FDocument->GetLineStart(line);
        // Line backgrounds: the execution point, then a breakpoint, then the caret's line.
        const auto frame = frames.find(line);
        const auto brk = breaks.find(line);
        QColor lineBack;
        if (frame != frames.end() && frame->second == fkFrameTop)
            lineBack = execLine;
        else if (frame != frames.end() && frame->second == fkFrameActive)
            lineBack = mix(base, FrameGreen, dark ? 0.25 : 0.18);
        else if (brk != breaks.end() && brk->second == mkBreakActive)
            lineBack = breakLine;
        else if (line == caret.Line && FSettings.testFlag(TQZVViewSetting::vsHighlightSelectedLine) && !hasSel)
            lineBack = currentLine;
        // A default-made QColor is invalid, which here means that the line keeps the base colour.
        if (lineBack.isValid())
            APainter.fillRect(QRect(gutter, y, width - gutter, FLineHeight), lineBack);

        // Selection.
        if (hasSel) {
            // Equal values leave nothing to fill, so lines outside the selection fall through the
            // test below.
            qreal x1 = -1, x2 = -1;
            if (FBlock) {
                if (line >= qMin(anchor.Line, caret.Line) && line <= qMax(anchor.Line, caret.Line)) {
                    // A block has the same pixel edges on each of its lines, including lines too
                    // short to reach them. The user may have dragged in either direction, hence
                    // the minimum and maximum.
                    x1 = qMin(FBlockAnchorX, FBlockCaretX);
                    x2 = qMax(FBlockAnchorX, FBlockCaretX);
                }
            } else if (line >= selStart.Line && line <= selEnd.Line) {
                x1 = line == selStart.Line ? XOf(line, selStart.Col) : 0;
                // A line whose end is selected gets half a character more, to show that the line
                // break is included. Without it an empty line in the middle of a selection would
                // show nothing.
                x2 = line == selEnd.Line ? XOf(line, selEnd.Col) : XOf(line, int(text.size())) + FCharWidth / 2;
            }
            if (x2 > x1)
                APainter.fillRect(QRectF(left + x1, y, x2 - x1, FLineHeight), selection);
        }

        // Tokens.
        struct Run { int From; int To; QColor Color; QColor Back; TQZVFontStyles Style; };
        std::vector<Run> runs;
        const TQZVEditParsedLinePtr parsed = parser ? parser->GetParsedLine(line) : TQZVEditParsedLinePtr();
        if (parsed && parsed->TokenCount() > 0) {
            runs.reserve(std::size_t(parsed->TokenCount()));
            for (int i = 0; i < parsed->TokenCount(); ++i) {
                const TQZVEditParsedToken& t = parsed->Token(i);
                // Token positions are document offsets and become columns here. With a line start
                // of 100, a token at 104 of length 3 covers 4 to 7. Clamping keeps the run inside
                // the text: if the line has only 6 characters, it becomes 4 to 6.
                Run run{qBound(0, t.Start - lineStart, int(text.size())), qBound(0, t.Start - lineStart + t.Count, int(text.size())), textColor, {}, {}};
                if (t.Attrs.AttributesSet.testFlag(TQZVEditAttributeSet::asTextColor))
                    run.Color = TokenColor(t.Attrs.TextColor, true);
                // The system window colour is treated as no background, so the selection and the
                // line colour painted before remain visible beneath the token.
                if (t.Attrs.AttributesSet.testFlag(TQZVEditAttributeSet::asBackgroundColor) && t.Attrs.BackgroundColor != clSystemWindow)
                    run.Back = TokenColor(t.Attrs.BackgroundColor, false);
                if (t.Attrs.AttributesSet.testFlag(TQZVEditAttributeSet::asFontStyle))
                    run.Style = t.Attrs.FontStyle;
                runs.push_back(run);
            }
            // Text the parser did not cover (it stops at its line length limit) is plain.
            if (runs.back().To < text.size())
                runs.push_back({runs.back().To, int(text.size()), textColor, {}, {}});
        } else {
            runs.push_back({0, int(text.size()), textColor, {}, {}});
        }
        // Fewer, longer runs: blanks take the look of the run before them when nothing of that
        // look shows on a blank, and runs of one look join. Each run is one shaping and one draw.
        if (runs.size() > 1) {
            const auto blankOnly = [&](const Run& ARun) {
                for (int i = ARun.From; i < ARun.To; ++i)
                    if (text[i] != u' ')
                        return false;
                return true;
            };
            // Underline and strike-out are visible on blanks too, so a run with either must not
            // swallow the blanks after it.
            const auto lineStyles = TQZVFontStyles(TQZVFontStyle::fsUnderline) | TQZVFontStyle::fsStrikeOut;
            std::size_t kept = 0;
            for (std::size_t i = 1; i < runs.size(); ++i) {
                Run& prev = runs[kept];
                const Run& cur = runs[i];
                const bool sameLook = cur.Color == prev.Color && cur.Back == prev.Back && cur.Style == prev.Style;
                // In "int x" with runs 0 to 3, 3 to 4 and 4 to 5 the blank joins the first,
                // leaving 0 to 4 and 4 to 5. Only spaces count as blank; a tab keeps its run.
                const bool blankJoins = !cur.Back.isValid() && !prev.Back.isValid() && !(prev.Style & lineStyles) && blankOnly(cur);
                if (prev.To == cur.From && (sameLook || blankJoins))
                    prev.To = cur.To;
                else
                    runs[++kept] = cur;
            }
            // The runs are compacted in place: kept is the index of the last one that stays, and
            // everything after it is left over.
            runs.resize(kept + 1);
        }
        qreal x = 0;
        bool past = false;
        const int baseline = y + FAscent;
        // Lines of ordinary length are shaped once and drawn from the cache while their text and
        // tokens stay the same; a keystroke re-shapes only its own line.
        quint64 key = quint64(runs.size());
        // Whatever alters the look of a run has to enter the key, or CachedRow would go on serving
        // the row with its old look.
        for (const Run& run : runs)
            key = key * 1000003u ^ (quint64(run.From) << 40 ^ quint64(run.To) << 20 ^ run.Color.rgba() ^ quint64(run.Back.rgba()) << 7 ^ quint64(run.Style.toInt()) << 3);
        const CachedLine* cached = text.size() <= CachedLineLength ? CachedRow(line, text, key, runs.size(), [&](CachedLine& AOut) {
                for (const Run& run : runs) {
                    int segStart = -1;
                    qreal segX = 0;
                    // The segment's width comes from x, which is captured by reference. A flush
                    // must therefore happen while x still stands at the left edge of the character
                    // that ends the segment, before x moves on.
                    auto flush = [&](int AEnd) {
                        if (segStart >= 0 && AEnd > segStart)
                            AOut.Segments.push_back({plainText(text.mid(segStart, AEnd - segStart).toString()), segX, x - segX,
                                                     run.Color, run.Back, int(run.Style.toInt()), false});
                        segStart = -1;
                    };
                    for (int i = run.From; i < run.To; ++i) {
                        const char16_t c = text[i].unicode();
                        // A tab advances to the next multiple of the tab width, and from a stop to
                        // the one after: with a width of 32, x = 40 goes to 64 and x = 32 goes to
                        // 64 as well. The small addend guards against sums like 31.9999999, for
                        // which the tab would end at 32 and have almost no width.
                        const qreal next = c == u'\t' ? (std::floor(x / tabWidth + 1e-6) + 1) * tabWidth : x + CharWidth(c);
                        if (c < 32 || c == 127) {
                            flush(i);
                            if (c != u'\t')
                                AOut.Segments.push_back({plainText(QString(QChar(c == 127 ? 0x2421 : 0x2400 + c))), x, next - x, muted, {}, 0, true});
                        } else if (segStart < 0) {
                            segStart = i;
                            segX = x;
                        }
                        x = next;
                    }
                    flush(run.To);
                }
                AOut.Width = x;
            }) : nullptr;
        if (cached) {
            // Static text is placed by its upper edge, while drawText takes the baseline.
            // Subtracting the ascent puts both on the same baseline, so a line does not jump when
            // it passes from direct drawing to the cache.
            const qreal top = y + FAscent - QFontMetricsF(font()).ascent();
            for (const CachedSegment& seg : cached->Segments) {
                if (seg.X + seg.Width < visLeft || seg.X > visRight)
                    continue;
                if (seg.Back.isValid())
                    APainter.fillRect(QRectF(left + seg.X, y, seg.Width, FLineHeight), seg.Back);
                pens.Set(seg.Color);
                fonts.Use(TQZVFontStyles::fromInt(seg.Style));
                APainter.drawStaticText(QPointF(left + seg.X, top), seg.Text);
            }
            x = cached->Width;
        } else {
            // Used for long lines and for a line's first paint. Characters left of the clip are
            // measured but not drawn, because the tab stops and every later position depend on
            // their widths; the loop ends at the first character beyond the right edge.
            for (const Run& run : runs) {
                pens.Set(run.Color);
                fonts.Use(run.Style);
                int segStart = -1;
                qreal segX = 0;
                auto flush = [&](int AEnd) {
                    if (segStart >= 0 && AEnd > segStart) {
                        if (run.Back.isValid())
                            APainter.fillRect(QRectF(left + segX, y, x - segX, FLineHeight), run.Back);
                        APainter.drawText(QPointF(left + segX, baseline), text.mid(segStart, AEnd - segStart).toString());
                    }
                    segStart = -1;
                };
                for (int i = run.From; i < run.To; ++i) {
                    const char16_t c = text[i].unicode();
                    const bool control = c < 32 || c == 127;
                    const qreal next = c == u'\t' ? (std::floor(x / tabWidth + 1e-6) + 1) * tabWidth : x + CharWidth(c);
                    if (x > visRight) {
                        flush(i);
                        past = true;
                        break;
                    }
                    if (control) {
                        flush(i);
                        if (c != u'\t' && next >= visLeft) {
                            pens.Set(muted);
                            APainter.drawText(QPointF(left + x, baseline), QString(QChar(c == 127 ? 0x2421 : 0x2400 + c)));
                            // The run goes on after the control character, so its own colour has
                            // to be set again.
                            pens.Set(run.Color);
                        }
                    } else if (next < visLeft) {
                        flush(i);
                    } else if (segStart < 0) {
                        segStart = i;
                        segX = x;
                    }
                    x = next;
                }
                if (!past)
                    flush(run.To);
                if (past)
                    break;
            }
        }

        // A collapsed fold shows a box after its first line and a rule under it.
        if (IsFolded(line) && IsLineVisible(line)) {
            // When drawing stopped at the right edge, x already lies outside the clip and places
            // the box there, which spares measuring the rest of a long line.
            const qreal end = left + (past ? x : XOf(line, int(text.size()))) + FCharWidth;
            const QRectF box(end, y + 2, 3 * FCharWidth, FLineHeight - 4);
            APainter.setPen(muted);
            APainter.setBrush(Qt::NoBrush);
            APainter.drawRoundedRect(box, 3, 3);
            APainter.setFont(font());
            APainter.drawText(box, Qt::AlignCenter, QStringLiteral("..."));
            APainter.drawLine(QPointF(gutter, y + FLineHeight - 0.5), QPointF(width, y + FLineHeight - 0.5));
            // Pen and font were set directly on the painter above, so both helpers have to forget
            // what they remember before the next row uses them.
            pens.Forget();
            fonts.Forget();
        }

        // Matching brackets.
        for (int offset : {bracketA, bracketB}) {
            // An offset of -1 is smaller than any line start, so without a pair nothing is drawn.
            // The two brackets may sit on different lines; each row draws only those that are its
            // own.
            if (offset < lineStart || offset >= lineStart + text.size() || bracketB < 0)
                continue;
            const int col = offset - lineStart;
            const qreal bx = XOf(line, col);
            APainter.setPen(QPen(muted, 1));
            APainter.setBrush(Qt::NoBrush);
            APainter.drawRect(QRectF(left + bx + 0.5, y + 0.5, XOf(line, col + 1) - bx - 1, FLineHeight - 1));
            pens.Forget();
        }

        // Text being composed by an input method, underlined at the caret.
        if (line == caret.Line && !FPreedit.isEmpty()) {
            const qreal px = left + XOf(line, caret.Col);
            const qreal pw = QFontMetricsF(font()).horizontalAdvance(FPreedit);
            // The composed text is not part of the document, so it makes no room for itself: it
            // covers what follows the caret, and the base colour hides the text beneath.
            APainter.fillRect(QRectF(px, y, pw, FLineHeight), base);
            APainter.setPen(textColor);
            APainter.setFont(font());
            APainter.drawText(QPointF(px, baseline), FPreedit);
            APainter.drawLine(QPointF(px, y + FLineHeight - 1.5), QPointF(px + pw, y + FLineHeight - 1.5));
            pens.Forget();
            fonts.Forget();
        }
    }

    // The wrap ruler.
    if (FSettings.testFlag(TQZVViewSetting::vsShowWrapRuler) && FWrapColumn > 0) {
        // Rounding and adding a half puts the line at the centre of a pixel, so a pen of width 1
        // fills a single column. Column 80 with a character width of 8 lies 640 pixels right of
        // the text's start.
        const qreal rx = std::round(left + FWrapColumn * FCharWidth) + 0.5;
        APainter.setPen(QPen(mix(base, textColor, 0.18), 1));
        APainter.drawLine(QPointF(rx, 0), QPointF(rx, viewport()->height()));
    }

    // The caret, a bar when inserting and a box when overwriting; a drop target shows as a bar.
    const bool showCaret = hasFocus() && FCaretOn && caret.Line >= firstLine && caret.Line <= lastLine && IsLineVisible(caret.Line);
    if (showCaret) {
        const int y = (RowOfLine(caret.Line) - firstRow) * FLineHeight;
        // In a block the caret stands at its pixel position, which may be past the end of the
        // line. Text being composed pushes it to the right by its own width.
        const qreal cx = left + (FBlock ? FBlockCaretX : XOf(caret.Line, caret.Col))
                         + (FPreedit.isEmpty() ? 0 : QFontMetricsF(font()).horizontalAdvance(FPreedit));
        if (FSettings.testFlag(TQZVViewSetting::vsOverwrite)) {
            // The box is as wide as the character it would overwrite, so it covers a whole tab; at
            // the end of the line it takes one character width. Being translucent, it leaves the
            // character readable.
            const qreal w = caret.Col < FDocument->GetLineLength(caret.Line) ? XOf(caret.Line, caret.Col + 1) - XOf(caret.Line, caret.Col) : FCharWidth;
            QColor c = textColor;
            c.setAlphaF(0.35f);
            APainter.fillRect(QRectF(cx, y, qMax<qreal>(w, 2), FLineHeight), c);
        } else {
            APainter.fillRect(QRectF(cx, y, 2, FLineHeight), textColor);
        }
    }
    if (FDropCaret >= 0) {
        const TQZVTextPos drop = PosOf(FDropCaret);
        const int y = (RowOfLine(drop.Line) - firstRow) * FLineHeight;
        APainter.fillRect(QRectF(left + XOf(drop.Line, drop.Col), y, 2, FLineHeight), muted);
    }

    // The incremental search text, in the lower right corner.
    if (FIncSearch) {
        const QString label = tr("Search: %1").arg(FIncText);
        APainter.setFont(font());
        const QFontMetrics fm(font());
        // Placed in viewport coordinates, so the label stays in its corner while the text scrolls.
        // It is drawn last to lie on top of everything else.
        const QRect box(width - fm.horizontalAdvance(label) - 16, viewport()->height() - FLineHeight - 8,
                        fm.horizontalAdvance(label) + 12, FLineHeight + 4);
        APainter.fillRect(box, pal.color(QPalette::ToolTipBase));
        APainter.setPen(FIncFailed ? BreakRed : pal.color(QPalette::ToolTipText));
        APainter.drawText(box, Qt::AlignCenter, label);
    }
    APainter.restore();
}

// Draws line numbers, marks and fold markers for the same rows that PaintText covers. It only
// reads the document, the parser and the fold state; clicks on these strips are told apart by
// GutterPartAt.
void TQZVEditView::PaintGutter(QPainter& APainter, const QRect& AClip)
{
    const int gutter = GutterWidth();
    // A repaint that lies wholly in the text, such as a caret blink there, skips the gutter and
    // its lookups.
    if (AClip.left() >= gutter)
        return;
    const QPalette& pal = palette();
    const QColor back = pal.color(QPalette::Window);
    const QColor text = pal.color(QPalette::WindowText);
    const QColor muted = mix(back, text, 0.5);
    APainter.save();
    APainter.setRenderHint(QPainter::Antialiasing);
    APainter.fillRect(QRect(0, AClip.top(), gutter, AClip.height()), back);
    APainter.setPen(QPen(mix(back, text, 0.25), 1));
    APainter.drawLine(QPointF(gutter - 0.5, AClip.top()), QPointF(gutter - 0.5, AClip.bottom() + 1));

    const int marks = FLineHeight + 2;
    const int folds = FLineHeight;
    // One rectangle for the first row, moved down for the others. With a gutter of 76, a line
    // height of 16 and a character width of 8 it is 76 - 18 - 16 - 2 - 4 = 36 wide, which leaves
    // half a character between the numbers and the folds.
    const QRect numbers(marks, 0, gutter - marks - folds - 2 - int(FCharWidth / 2), FLineHeight);
    const int firstRow = verticalScrollBar()->value();
    const int rows = qMin(RowCount() - firstRow, AClip.bottom() / FLineHeight + 1);
    const int firstLine = LineOfRow(firstRow);
    const int lastLine = rows > 0 ? LineOfRow(firstRow + rows - 1) : firstLine;
    std::map<int, int> breaks;
    std::map<int, int> frames;
    for (const auto& mark : FDocument->Breakpoints().MarksOfLines(firstLine, lastLine))
        breaks.emplace(mark->Line(), FDocument->GetBreakpointKind(*mark));
    for (const auto& mark : FDocument->DebugFrameLines().MarksOfLines(firstLine, lastLine)) {
        const int kind = FDocument->GetDebugFrameKind(*mark);
        auto [it, fresh] = frames.emplace(mark->Line(), kind);
        if (!fresh && kind == fkFrameTop)
            it->second = kind; // the execution point wins over a frame on the same line
    }
    TQZVEditParser* parser = Parser();
    const int caretLine = Caret().Line;
    QFont bold = font();
    bold.setBold(true);

    for (int r = 0; r < rows; ++r) {
        const int line = LineOfRow(firstRow + r);
        const int y = r * FLineHeight;
        // Line number.
        APainter.setFont(line == caretLine ? bold : font());
        APainter.setPen(line == caretLine ? text : muted);
        APainter.drawText(numbers.translated(0, y), Qt::AlignRight | Qt::AlignVCenter, QString::number(line + 1));

        // Breakpoint: a filled disc when valid, a ring when disabled, a crossed disc when it
        // cannot be set on this line.
        const QRectF markBox(1, y, marks - 2, FLineHeight);
        // The strip less its 2 pixels is as wide as a line is high, so the box is square; at a
        // line height of 16 the disc measures about 11.5 pixels.
        const qreal d = qMin(markBox.width(), markBox.height()) * 0.72;
        const QRectF disc(markBox.center().x() - d / 2, markBox.center().y() - d / 2, d, d);
        if (const auto it = breaks.find(line); it != breaks.end()) {
            if (it->second == mkBreakActive) {
                APainter.setPen(QPen(BreakRed.darker(140), 1));
                APainter.setBrush(BreakRed);
                APainter.drawEllipse(disc);
            } else if (it->second == mkBreakDisabled) {
                APainter.setPen(QPen(BreakRed, qMax<qreal>(1.5, d / 8)));
                APainter.setBrush(Qt::NoBrush);
                APainter.drawEllipse(disc.adjusted(1, 1, -1, -1));
            } else {
                APainter.setPen(QPen(muted.darker(120), 1));
                APainter.setBrush(mix(back, BreakRed, 0.45));
                APainter.drawEllipse(disc);
                APainter.setPen(QPen(back, qMax<qreal>(1.5, d / 8)));
                const qreal k = d * 0.22;
                APainter.drawLine(disc.center() + QPointF(-k, -k), disc.center() + QPointF(k, k));
                APainter.drawLine(disc.center() + QPointF(-k, k), disc.center() + QPointF(k, -k));
            }
        }
        // Execution point: a yellow arrow; other stack frames: a green one (outlined unless it
        // is the frame being looked at).
        if (const auto it = frames.find(line); it != frames.end()) {
            // The arrow is drawn after the breakpoint, so on a line with both it lies over the
            // disc. The shaft takes the left half and the head the right half. All sizes are
            // fractions of the line height and so follow the font.
            const qreal h = FLineHeight * 0.6;
            const qreal x0 = markBox.left() + markBox.width() * 0.12;
            const qreal x1 = markBox.right() - markBox.width() * 0.08;
            const qreal cy = markBox.center().y();
            QPainterPath arrow;
            arrow.moveTo(x0, cy - h * 0.22);
            arrow.lineTo(x0 + (x1 - x0) * 0.5, cy - h * 0.22);
            arrow.lineTo(x0 + (x1 - x0) * 0.5, cy - h / 2);
            arrow.lineTo(x1, cy);
            arrow.lineTo(x0 + (x1 - x0) * 0.5, cy + h / 2);
            arrow.lineTo(x0 + (x1 - x0) * 0.5, cy + h * 0.22);
            arrow.lineTo(x0, cy + h * 0.22);
            arrow.closeSubpath();
            const QColor fill = it->second == fkFrameTop ? ExecYellow : FrameGreen;
            APainter.setPen(QPen(fill.darker(170), 1));
            APainter.setBrush(it->second == fkFrame ? QBrush(Qt::NoBrush) : QBrush(fill));
            APainter.drawPath(arrow);
        }
        // Fold marker: a boxed minus on an open fold's first line, a plus on a collapsed one.
        if (parser && parser->IsFoldStart(line)) {
            const qreal s = qRound(FLineHeight * 0.55);
            const QPointF c(gutter - 2 - folds / 2.0, y + FLineHeight / 2.0);
            const QRectF box(std::round(c.x() - s / 2) + 0.5, std::round(c.y() - s / 2) + 0.5, s - 1, s - 1);
            // Antialiasing would blur the thin upright lines of the box, so it is off for the
            // marker and switched on again for the curves and slanted lines of the next row.
            APainter.setRenderHint(QPainter::Antialiasing, false);
            APainter.setPen(QPen(muted, 1));
            APainter.setBrush(pal.color(QPalette::Base));
            APainter.drawRect(box);
            APainter.setPen(QPen(text, 1));
            const qreal k = s * 0.25;
            APainter.drawLine(QPointF(box.center().x() - k, box.center().y()), QPointF(box.center().x() + k, box.center().y()));
            // The upright stroke turns the minus into a plus.
            if (IsFolded(line))
                APainter.drawLine(QPointF(box.center().x(), box.center().y() - k), QPointF(box.center().x(), box.center().y() + k));
            APainter.setRenderHint(QPainter::Antialiasing);
        } else if (parser && parser->IsFoldEnd(line)) {
            const QPointF c(gutter - 2 - folds / 2.0, y + FLineHeight / 2.0);
            APainter.setPen(QPen(muted, 1));
            // The end of a fold is an angle from the top of the row to its middle and then to the
            // right. A line that ends one fold and starts another shows only the box, because that
            // test comes first.
            APainter.drawLine(QPointF(c.x(), y), c);
            APainter.drawLine(c, QPointF(c.x() + FLineHeight * 0.25, c.y()));
        }
    }
    APainter.restore();
}

} // namespace qzv
