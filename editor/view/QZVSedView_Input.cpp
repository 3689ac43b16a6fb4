// Input to the edit view: keys through the binding lists, input methods, the mouse (caret,
// selection, gutter, folds), drag-and-drop editing and the context menu.
#include "QZVSedView.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>

namespace qzv {

// Turns Qt events into changes of the caret, the selection and the document. A key press passes
// through the resolver and both binding lists and ends in InvokeCommand, where typed text, input
// method commits and the edit entries of the context menu arrive as well. The mouse works on
// FCaret and FAnchor, mostly through MoveCaret and Select; FSelecting and FDragCandidate carry the
// meaning of a press over to the later move and release. Three timers drive caret blinking,
// highlighting in slices and scrolling while a selection is dragged past the edge.
bool TQZVEditView::event(QEvent* AEvent)
{
    switch (AEvent->type()) {
    case QEvent::ShortcutOverride: {
        // Keys bound to a command of the current mode are ours, before any window shortcut.
        auto* key = static_cast<QKeyEvent*>(AEvent);
        const TQZVShortcut pressed = TQZVKeyResolver::Normalise(key->keyCombination());
        const TQZVEditCommandMode mode = Mode();
        // With a first key pending, whatever comes next belongs to the sequence and is claimed
        // without a lookup. Otherwise the default-made {} counts as no second key, so Match also
        // finds sequences by their first key: given a binding Ctrl+K, B, the Ctrl+K alone is
        // already claimed.
        const bool bound = FResolver.Pending() || FCustomBindings.Match(mode, pressed, {})
                           || FDefaultBindings.Match(mode, pressed, {});
        const bool text = !key->text().isEmpty() && key->text()[0].isPrint()
                          && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        // Accepting the override makes Qt deliver the key as an ordinary KeyPress instead of
        // firing a shortcut. Printable text is claimed too, or a window shortcut on a plain letter
        // would swallow typing.
        if (bound || text) {
            AEvent->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        // Tab and Backtab are commands here, not focus moves.
        auto* key = static_cast<QKeyEvent*>(AEvent);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QAbstractScrollArea::event(AEvent);
}

bool TQZVEditView::viewportEvent(QEvent* AEvent) { return QAbstractScrollArea::viewportEvent(AEvent); }

// Returning false tells Qt that no focus move took place, so Tab and Shift+Tab remain available as
// editing keys.
bool TQZVEditView::focusNextPrevChild(bool ANext)
{
    Q_UNUSED(ANext);
    return false;
}

void TQZVEditView::keyPressEvent(QKeyEvent* AEvent)
{
    if (!FDocument) {
        AEvent->ignore();
        return;
    }
    const Qt::Key k = Qt::Key(AEvent->key());
    // A modifier pressed on its own must not reach the resolver: with a first key pending, going
    // down with Ctrl for the second key would otherwise count as that second key.
    if (k == Qt::Key_Shift || k == Qt::Key_Control || k == Qt::Key_Alt || k == Qt::Key_Meta || k == Qt::Key_AltGr) {
        AEvent->ignore();
        return;
    }
    TQZVEditCommand command = TQZVEditCommand::sedChar;
    // Exceptions never leave an event handler: a failed edit beeps and changes nothing more.
    try {
        switch (FResolver.Resolve(FCustomBindings, FDefaultBindings, Mode(), AEvent->keyCombination(), command)) {
        case TQZVKeyResolver::TResult::Command:
            InvokeCommand(command);
            AEvent->accept();
            return;
        case TQZVKeyResolver::TResult::Pending:
        case TQZVKeyResolver::TResult::Cancelled:
            // Nothing has been done to the text, yet the key was used up by the sequence. Ignoring
            // it would let Qt offer it to the parent widget.
            AEvent->accept();
            return;
        case TQZVKeyResolver::TResult::NoCommand:
            break;
        }
        // No command: a character follows unless Ctrl (or, on this platform, Alt for menus) was down.
        const QString text = AEvent->text();
        const bool modifierDown = AEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        // Tab and surrogates need their own tests because isPrint is false for both. A character
        // above U+FFFF arrives as two code units, so its first unit is a surrogate although the
        // character itself is printable.
        if (!modifierDown && !text.isEmpty() && (text[0].isPrint() || text[0] == u'\t' || text[0].isSurrogate())) {
            // During an incremental search the text extends the search string and leaves the
            // document alone.
            InvokeCommand(FIncSearch ? TQZVEditCommand::sedIncrementalSearchAddChar : TQZVEditCommand::sedChar, text);
            AEvent->accept();
            return;
        }
    } catch (const std::exception&) {
        Beep();
        AEvent->accept();
        return;
    }
    AEvent->ignore();
}

void TQZVEditView::inputMethodEvent(QInputMethodEvent* AEvent)
{
    try {
        if (FDocument && (AEvent->replacementLength() > 0 || !AEvent->commitString().isEmpty()) && Editable()) {
            FDocument->BeginCompoundEdit();
            if (AEvent->replacementLength() > 0) {
                // The replacement start counts from the caret and may be negative. With the caret
                // at 10, a start of -3 and a length of 3 select 7 to 10. Both ends are clamped to
                // the document: in 9 characters with the caret at 9, start -3 and length 5 give 6
                // and a count of 3.
                const int start = qBound(0, FCaret + AEvent->replacementStart(), FDocument->GetCharsCount());
                const int count = qMin(AEvent->replacementLength(), FDocument->GetCharsCount() - start);
                // The range is made the ordinary stream selection, so the command that follows
                // works on it like on one made by the user. FBlock has to go, or the two offsets
                // would be read as corners of a block.
                FAnchor = start;
                FCaret = start + count;
                FBlock = false;
            }
            if (!AEvent->commitString().isEmpty())
                InvokeCommand(TQZVEditCommand::sedStr, AEvent->commitString());
            else
                InvokeCommand(TQZVEditCommand::sedDeleteChar);
            FDocument->EndCompoundEdit();
        }
    } catch (const std::exception&) {
        Beep();
    }
    // Stored even when nothing is being composed, since the empty string is what removes the old
    // preedit from the screen. The text lives only in FPreedit until it is committed; PaintText
    // draws it at the caret.
    FPreedit = AEvent->preeditString();
    viewport()->update();
    AEvent->accept();
}

QVariant TQZVEditView::inputMethodQuery(Qt::InputMethodQuery AQuery) const
{
    if (!FDocument)
        return QAbstractScrollArea::inputMethodQuery(AQuery);
    const TQZVTextPos pos = Caret();
    switch (AQuery) {
    case Qt::ImEnabled:
        return Editable();
    case Qt::ImCursorRectangle: {
        const QPoint p = PointOf(pos);
        // PointOf answers in viewport coordinates, while the query is put to the scroll area
        // itself, hence the mapping.
        return QRect(viewport()->mapTo(this, p), QSize(2, FLineHeight));
    }
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return pos.Col;
    case Qt::ImAnchorPosition:
        // The surrounding text is the caret's line alone, so an anchor on another line has no
        // column in it. Reporting the caret's own column then means "no selection here".
        return Anchor().Line == pos.Line ? Anchor().Col : pos.Col;
    case Qt::ImSurroundingText:
        return LineText(pos.Line).left(4096).toString();
    case Qt::ImCurrentSelection:
        return SelectedText().left(4096);
    case Qt::ImHints:
        return int(Qt::ImhMultiLine | Qt::ImhNoAutoUppercase);
    default:
        return QAbstractScrollArea::inputMethodQuery(AQuery);
    }
}

// ---- mouse -------------------------------------------------------------------------------------

void TQZVEditView::mousePressEvent(QMouseEvent* AEvent)
{
    if (!FDocument)
        return;
    const QPoint p = AEvent->position().toPoint();
    // A click ends whatever the keyboard had under way. Without the reset of the resolver, the
    // first key typed after the click would be taken as the second key of an abandoned sequence.
    if (FCompletion && FCompletion->isVisible())
        HideCompletion();
    if (FIncSearch)
        EndIncSearch();
    FResolver.Reset();
    const TGutterPart part = GutterPartAt(p.x());
    const TQZVTextPos pos = PosAt(p);
    if (AEvent->button() == Qt::LeftButton && part == TGutterPart::Marks) {
        emit BreakpointClicked(pos.Line);
        return;
    }
    if (AEvent->button() == Qt::LeftButton && part == TGutterPart::Folds) {
        ToggleFold(pos.Line);
        return;
    }
    if (AEvent->button() == Qt::LeftButton && part == TGutterPart::Numbers) {
        // A click on a line number selects the line.
        const int next = pos.Line + 1 < LineCount() ? OffsetOf({pos.Line + 1, 0}) : OffsetOf({pos.Line, INT_MAX});
        if (AEvent->modifiers() & Qt::ShiftModifier)
            MoveCaret(FCaret < FAnchor ? OffsetOf({pos.Line, 0}) : next, true);
        else
            Select(OffsetOf({pos.Line, 0}), next);
        FSelecting = true;
        CaretChanged();
        return;
    }
    if (AEvent->button() == Qt::RightButton) {
        if (FSettings.testFlag(TQZVViewSetting::vsRightClickMovesCursor)) {
            const int offset = OffsetOf(pos);
            // A right click within the selection keeps it, so the context menu can act on it. Both
            // ends count as inside: with 5 to 9 selected, a click at 9 keeps the selection and one
            // at 10 replaces it by a caret.
            if (!HasSelection() || offset < SelectionStart() || offset > SelectionEnd()) {
                MoveCaret(offset, false);
                CaretChanged();
            }
        }
        return;
    }
    if (AEvent->button() != Qt::LeftButton)
        return;
    const int offset = OffsetOf(pos);
    // A press on selected text may begin a drag or be a plain click, so caret and selection stay
    // as they are until mouseMoveEvent or mouseReleaseEvent decides. The end offset is excluded
    // here: with 5 to 9 selected, a press at 9 places the caret. Shift keeps its meaning of
    // extending, and block selections are not dragged.
    if (FSettings.testFlag(TQZVViewSetting::vsDragDropEditing) && HasSelection() && !FBlock && offset >= SelectionStart()
        && offset < SelectionEnd() && !(AEvent->modifiers() & Qt::ShiftModifier)) {
        FDragCandidate = true;
        FDragStart = p;
        return;
    }
    if (AEvent->modifiers() & Qt::AltModifier) {
        // Alt and the mouse make a block selection.
        if (!(AEvent->modifiers() & Qt::ShiftModifier)) {
            // With Shift held this step is skipped, so the block grows from the anchor already
            // there instead of starting at the click.
            MoveCaret(offset, false);
            FBlockAnchorX = FBlockCaretX = p.x() - TextLeft();
        }
        StartBlock();
        FCaret = offset;
        // A block keeps its edge in pixels from the start of the text besides the offset, because
        // it may reach past the end of a short line, where no offset exists. Positions left of the
        // text count as 0.
        FBlockCaretX = qMax<qreal>(0, p.x() - TextLeft());
        FSelecting = true;
        CaretChanged();
        return;
    }
    MoveCaret(offset, AEvent->modifiers() & Qt::ShiftModifier);
    FSelecting = true;
    CaretChanged();
}

void TQZVEditView::mouseMoveEvent(QMouseEvent* AEvent)
{
    if (!FDocument)
        return;
    const QPoint p = AEvent->position().toPoint();
    // Small movements of the hand do not start a drag: the pointer has to travel the platform's
    // drag distance first. The flag is cleared before exec, which runs its own event loop, so that
    // a release arriving later is not taken for a click inside the selection.
    if (FDragCandidate && (p - FDragStart).manhattanLength() >= QApplication::startDragDistance()) {
        FDragCandidate = false;
        auto* mime = new QMimeData;
        mime->setText(SelectedText());
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        // Both ends are remembered before exec, since events handled during the drag may change
        // the selection; the removal below has to hit the text that was handed over.
        const int start = SelectionStart();
        const int end = SelectionEnd();
        const Qt::DropAction action = drag->exec(Editable() ? Qt::CopyAction | Qt::MoveAction : Qt::CopyAction, Qt::MoveAction);
        // A move into another widget removes the text here; a move within the view did both.
        if (action == Qt::MoveAction && drag->target() && drag->target() != viewport() && Editable()) {
            Select(start, end);
            DeleteSelection();
            CaretChanged();
        }
        return;
    }
    // The button state is tested besides FSelecting, so a release that never arrived here does not
    // leave the selection following the pointer.
    if (!FSelecting || !(AEvent->buttons() & Qt::LeftButton))
        return;
    const TQZVTextPos pos = PosAt(p);
    if (FBlock) {
        FCaret = OffsetOf(pos);
        FBlockCaretX = qMax<qreal>(0, p.x() - TextLeft());
    } else {
        MoveCaret(OffsetOf(pos), true);
    }
    // Past the upper or lower edge the mouse may rest without sending moves, so a timer goes on
    // scrolling every 50 ms. timerEvent then extends the selection in the same way as this
    // handler.
    if (p.y() < 0 || p.y() > viewport()->height())
        FAutoScrollTimer.start(50, this);
    else
        FAutoScrollTimer.stop();
    CaretChanged();
}

void TQZVEditView::mouseReleaseEvent(QMouseEvent* AEvent)
{
    if (FDragCandidate) {
        // A click inside the selection without a drag puts the caret there.
        FDragCandidate = false;
        MoveCaret(OffsetOf(PosAt(AEvent->position().toPoint())), false);
        CaretChanged();
    }
    FSelecting = false;
    FAutoScrollTimer.stop();
}

void TQZVEditView::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
    if (!FDocument || AEvent->button() != Qt::LeftButton || GutterPartAt(AEvent->position().toPoint().x()) != TGutterPart::None) {
        if (GutterPartAt(AEvent->position().toPoint().x()) != TGutterPart::None)
            mousePressEvent(AEvent); // a double click in the gutter is two clicks
        return;
    }
    int start = 0, count = 0;
    const int offset = OffsetOf(PosAt(AEvent->position().toPoint()));
    // FindNearWord fills in the start and the length of the word; without a word near the click
    // the selection stays as it is.
    if (FDocument->FindNearWord(offset, start, count))
        Select(start, start + count);
}

void TQZVEditView::contextMenuEvent(QContextMenuEvent* AEvent)
{
    if (FSettings.testFlag(TQZVViewSetting::vsSuppressDefaultMenu) || !FDocument)
        return;
    QMenu menu(this);
    const bool editable = Editable();
    auto add = [&](const QString& AText, QKeySequence::StandardKey AKey, TQZVEditCommand ACommand, bool AEnabled) {
        // The command is captured by value, because the parameters of add are gone by the time the
        // user picks an entry. The actions belong to the menu on the stack and disappear with it.
        QAction* action = menu.addAction(AText, this, [this, ACommand] { InvokeCommand(ACommand); });
        action->setShortcut(AKey);
        action->setEnabled(AEnabled);
    };
    // Undo and redo are asked for this view's author, so the entries follow what FAuthorID can
    // take back and not every change in the document.
    add(tr("&Undo"), QKeySequence::Undo, TQZVEditCommand::sedUndo, editable && FDocument->CanUndo(FAuthorID));
    add(tr("&Redo"), QKeySequence::Redo, TQZVEditCommand::sedRedo, editable && FDocument->CanRedo(FAuthorID));
    menu.addSeparator();
    add(tr("Cu&t"), QKeySequence::Cut, TQZVEditCommand::sedCut, editable && HasSelection());
    add(tr("&Copy"), QKeySequence::Copy, TQZVEditCommand::sedCopy, HasSelection());
    add(tr("&Paste"), QKeySequence::Paste, TQZVEditCommand::sedPaste, editable && !QGuiApplication::clipboard()->text().isEmpty());
    add(tr("&Delete"), QKeySequence::Delete, TQZVEditCommand::sedDeleteChar, editable && HasSelection());
    menu.addSeparator();
    add(tr("Select &All"), QKeySequence::SelectAll, TQZVEditCommand::sedSelectAll, FDocument->GetCharsCount() > 0);
    // The line is fixed before the menu opens, so the entry's text and its action refer to the
    // same line even if the caret moves meanwhile.
    const int line = Caret().Line;
    menu.addSeparator();
    QAction* fold = menu.addAction(IsFolded(line) ? tr("&Expand Fold") : tr("C&ollapse Fold"), this, [this, line] { ToggleFold(line); });
    fold->setEnabled(Parser() && (IsFolded(line) || Parser() != nullptr));
    menu.exec(AEvent->globalPos());
}

// ---- focus, timers, styles ---------------------------------------------------------------------

void TQZVEditView::focusInEvent(QFocusEvent* AEvent)
{
    FCaretOn = true;
    // The flash time covers a full cycle of on and off, and each tick toggles once, so half of it
    // is used: 1000 ms gives a tick every 500 ms. The caret starts switched on, to be visible as
    // soon as focus arrives.
    FBlinkTimer.start(qMax(100, QApplication::cursorFlashTime() / 2), this);
    viewport()->update();
    QAbstractScrollArea::focusInEvent(AEvent);
}

void TQZVEditView::focusOutEvent(QFocusEvent* AEvent)
{
    FBlinkTimer.stop();
    HideCompletion();
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(AEvent);
}

void TQZVEditView::timerEvent(QTimerEvent* AEvent)
{
    try {
        if (AEvent->timerId() == FBlinkTimer.timerId()) {
            FCaretOn = !FCaretOn;
            // A blink repaints a rectangle of about one cell at the caret instead of the whole
            // viewport; the paint code limits its work to the clip it is given.
            viewport()->update(QRect(PointOf(Caret()) - QPoint(2, 0), QSize(int(FCharWidth) + 6, FLineHeight)));
        } else if (AEvent->timerId() == FHighlightTimer.timerId()) {
            HighlightSlice();
        } else if (AEvent->timerId() == FAutoScrollTimer.timerId()) {
            const QPoint p = viewport()->mapFromGlobal(QCursor::pos());
            // The vertical scroll bar counts rows, so each tick moves by one row. The caret is
            // placed after the scrolling, because PosAt depends on the scroll bar's value.
            verticalScrollBar()->setValue(verticalScrollBar()->value() + (p.y() < 0 ? -1 : 1));
            MoveCaret(OffsetOf(PosAt(p)), true);
            CaretChanged();
        }
    } catch (const std::exception&) {
        // A highlighting step that failed would fail again on every tick, so its timer is stopped.
        FHighlightTimer.stop();
    }
    QAbstractScrollArea::timerEvent(AEvent);
}

void TQZVEditView::changeEvent(QEvent* AEvent)
{
    if (AEvent->type() == QEvent::FontChange)
        UpdateFontMetrics();
    if (AEvent->type() == QEvent::FontChange || AEvent->type() == QEvent::PaletteChange || AEvent->type() == QEvent::StyleChange) {
        // Cached rows hold positions measured with the old font and colours taken from the old
        // palette, and their key does not record the font. They have to go before the repaint.
        ClearPaintCache();
        viewport()->update();
    }
    QAbstractScrollArea::changeEvent(AEvent);
}

void TQZVEditView::resizeEvent(QResizeEvent* AEvent)
{
    QAbstractScrollArea::resizeEvent(AEvent);
    UpdateScrollBars();
}

// Nothing is shifted here: painting reads both scroll bars afresh, so a full repaint is enough to
// show the new position.
void TQZVEditView::scrollContentsBy(int ADx, int ADy)
{
    Q_UNUSED(ADx);
    Q_UNUSED(ADy);
    viewport()->update();
}

// ---- drag and drop -----------------------------------------------------------------------------

void TQZVEditView::dragEnterEvent(QDragEnterEvent* AEvent)
{
    if (AEvent->mimeData()->hasText() && Editable())
        AEvent->acceptProposedAction();
}

void TQZVEditView::dragMoveEvent(QDragMoveEvent* AEvent)
{
    if (!AEvent->mimeData()->hasText() || !Editable()) {
        AEvent->ignore();
        return;
    }
    const int offset = OffsetOf(PosAt(AEvent->position().toPoint()));
    // Text cannot be moved into itself.
    if (AEvent->source() == viewport() && offset > SelectionStart() && offset < SelectionEnd()) {
        FDropCaret = -1;
        AEvent->ignore();
    } else {
        // PaintText draws the drop target as a bar at this offset, and -1 means that there is
        // none.
        FDropCaret = offset;
        AEvent->acceptProposedAction();
    }
    viewport()->update();
}

void TQZVEditView::dropEvent(QDropEvent* AEvent)
{
    FDropCaret = -1;
    if (!FDocument || !AEvent->mimeData()->hasText() || !Editable()) {
        AEvent->ignore();
        return;
    }
    const QString text = AEvent->mimeData()->text();
    int at = OffsetOf(PosAt(AEvent->position().toPoint()));
    const bool ownMove = AEvent->source() == viewport() && AEvent->dropAction() == Qt::MoveAction && HasSelection() && !FBlock;
    try {
        FDocument->BeginCompoundEdit();
        if (ownMove) {
            const int start = SelectionStart();
            const int end = SelectionEnd();
            if (at >= start && at <= end) {
                FDocument->EndCompoundEdit();
                AEvent->ignore();
                return;
            }
            Edit(start, end - start, {});
            if (at > end)
                at -= end - start;
        }
        FBlock = false;
        FCaret = FAnchor = at;
        Edit(at, 0, text);
        FDocument->EndCompoundEdit();
    } catch (const std::exception&) {
        FDocument->EndCompoundEdit();
        Beep();
    }
    Select(at, at + int(text.size()));
    // The move is done here already: the source must not delete anything.
    AEvent->setDropAction(ownMove ? Qt::CopyAction : AEvent->proposedAction());
    AEvent->accept();
    // Typing continues where the text was dropped, even when the drag began in another widget.
    setFocus();
}

} // namespace qzv
