// The edit view: a code editor widget painted over an edit document's lines and its highlighting
// parser's tokens, with caret and selection (stream and block), folding, the gutter with
// breakpoint and debugger marks, command dispatch through key binding lists, completion,
// incremental search, find and replace.
//
// The view owns no text: the document holds text, undo and marks, the parser tokens and folds.
// The view keeps only caret, selection, scrolling and which folds are collapsed.
// Sources: QZVSedView.cpp (state, commands), QZVSedView_Paint.cpp (painting, gutter),
// QZVSedView_Input.cpp (keyboard, mouse, input methods, drag and drop).
#pragma once

#include "QZVSedFoldMap.h"
#include "QZVSedViewCommands.h"

#include <editor/QZVSedDocument.h>

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QFlags>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <set>

class QListWidget;
class QFont;

namespace qzv {

class TQZVEditParser;
struct TQZVEditAttributes;

enum class TQZVViewSetting {
    vsShowWrapRuler = 0x1,
    vsHideShowScrollbars = 0x2,
    vsOverwrite = 0x4,
    vsUseTabs = 0x8,
    vsHighlightSelectedLine = 0x10,
    vsAutoIndent = 0x20,
    vsKeepBlanks = 0x40,
    vsCursorBoundToChars = 0x80,
    vsRightClickMovesCursor = 0x100,
    vsBackspaceUnindents = 0x200,
    vsDragDropEditing = 0x400,
    vsPreciseScrollbars = 0x800,
    vsSuppressDefaultMenu = 0x1000,
};
Q_DECLARE_FLAGS(TQZVViewSettings, TQZVViewSetting)
Q_DECLARE_OPERATORS_FOR_FLAGS(TQZVViewSettings)

enum class TQZVViewCompletionType { ctDocumentText, ctCustom, ctCustomOwnerDrawFixed, ctCustomOwnerDrawVariable, ctDisabled };

// A place in the text: line and character index within the line (not past its end).
struct TQZVTextPos {
    int Line = 0;
    int Col = 0;
    bool operator==(const TQZVTextPos&) const = default;
};

class TQZVEditView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TQZVEditView(QWidget* AParent = nullptr);
    ~TQZVEditView() override;

    // ---- document
    void SetDocument(TQZVEditDocument* ADocument);
    TQZVEditDocument* Document() const { return FDocument; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool AValue) { FReadOnly = AValue; }
    // Can the text be changed from this view.
    bool Editable() const;

    // ---- settings
    TQZVViewSettings Settings() const { return FSettings; }
    void SetSettings(TQZVViewSettings AValue);
    int TabSize() const { return FTabSize; }
    void SetTabSize(int AValue);
    int IndentSize() const { return FIndentSize; }
    void SetIndentSize(int AValue) { FIndentSize = qMax(1, AValue); }
    int WrapColumn() const { return FWrapColumn; }
    void SetWrapColumn(int AValue);
    TQZVViewCompletionType CompletionType() const { return FCompletionType; }
    void SetCompletionType(TQZVViewCompletionType AValue) { FCompletionType = AValue; }

    // ---- commands and bindings
    const TQZVEditCommandList& DefaultKeyBindings() const { return FDefaultBindings; }
    TQZVEditCommandList& CustomKeyBindings() { return FCustomBindings; }
    void SetCustomKeyBindings(const TQZVEditCommandList& AList) { FCustomBindings.Assign(AList); }
    TQZVEditCommandMode Mode() const;
    void InvokeCommand(TQZVEditCommand ACommand, const QString& AArg = {}, bool AllowCommandEvents = true);
    // May change the command and its argument, or cancel it.
    std::function<void(TQZVEditCommand& ACommand, QString& AArg, bool& ACancel)> OnBeforeCommand;
    std::function<void(TQZVEditCommand ACommand, const QString& AArg)> OnAfterCommand;
    // Offered the chosen completion item; set AHandled to insert it yourself.
    std::function<void(const QString& AItem, bool& AHandled)> OnCompletionCommit;
    // The items for ctCustom completion, given the word before the caret.
    std::function<QStringList(const QString& APrefix)> OnCompletionList;

    // ---- caret and selection
    TQZVTextPos Caret() const { return PosOf(FCaret); }
    int CaretOffset() const { return FCaret; }
    void SetCaret(TQZVTextPos APos, bool AExtendSelection = false);
    void SetCaretOffset(int AOffset, bool AExtendSelection = false);
    TQZVTextPos Anchor() const { return PosOf(FAnchor); }
    bool HasSelection() const;
    bool BlockSelection() const { return FBlock; }
    // Stream selection [start, end) in offsets; for a block selection the rows' extent.
    int SelectionStart() const { return qMin(FCaret, FAnchor); }
    int SelectionEnd() const { return qMax(FCaret, FAnchor); }
    QString SelectedText() const;
    void Select(int AAnchor, int ACaret);
    // A rectangle from the anchor's place to the caret's, in display columns.
    void SelectBlock(TQZVTextPos AAnchor, TQZVTextPos ACaret);
    void SelectNone();

    // ---- folding
    void CollapseFold(int ALine);
    void ExpandFold(int ALine);
    void ToggleFold(int ALine);
    bool IsFolded(int ALine) const { return FCollapsed.count(ALine) > 0; }
    void ExpandAll();
    bool IsLineVisible(int ALine) const;

    // ---- search
    // Select the next match from the caret (wrapping round once). EQZVRegExpError for a bad pattern.
    bool Find(const QString& APattern, TQZVSearchOptions AOptions);
    bool FindNext();
    // Replaces the selected match (when the selection is one) and selects the next one.
    bool Replace(const QString& APattern, const QString& AReplacement, TQZVSearchOptions AOptions);
    int ReplaceAll(const QString& APattern, const QString& AReplacement, TQZVSearchOptions AOptions);
    void GoToLine(int ALine);
    QString IncrementalSearchText() const { return FIncText; }
    bool CompletionVisible() const;
    QStringList CompletionItems() const;
    int CompletionIndex() const;

    // ---- breakpoints: the view only reports clicks; this helper is for owners without a debugger
    void ToggleBreakpoint(int ALine);

    // ---- geometry, for owners and tests
    int FirstVisibleLine() const;
    int VisibleRows() const; // whole rows that fit
    int LineHeight() const { return FLineHeight; }
    int GutterWidth() const;
    // Viewport point of the top left of the character cell at APos (the row's middle with ACenter).
    QPoint PointOf(TQZVTextPos APos, bool ACenter = false) const;
    TQZVTextPos PosAt(QPoint AViewportPoint) const;
    // Viewport point in the middle of the gutter's mark column of ALine.
    QPoint GutterMarkPoint(int ALine) const;
    QPoint FoldMarkerPoint(int ALine) const;
    QVariant inputMethodQuery(Qt::InputMethodQuery AQuery) const override;

signals:
    // The mark column of the gutter was clicked: the owner toggles a breakpoint there.
    void BreakpointClicked(int ALine);
    void CaretMoved();
    void Beeped();
    void ModeChanged();

protected:
    bool event(QEvent* AEvent) override;
    bool viewportEvent(QEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void inputMethodEvent(QInputMethodEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void contextMenuEvent(QContextMenuEvent* AEvent) override;
    void focusInEvent(QFocusEvent* AEvent) override;
    void focusOutEvent(QFocusEvent* AEvent) override;
    void timerEvent(QTimerEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;
    void dragEnterEvent(QDragEnterEvent* AEvent) override;
    void dragMoveEvent(QDragMoveEvent* AEvent) override;
    void dropEvent(QDropEvent* AEvent) override;
    void scrollContentsBy(int ADx, int ADy) override;
    bool focusNextPrevChild(bool ANext) override;

private:
    class TViewUndoInfo;
    struct TPaintCache;

    // positions
    TQZVTextPos PosOf(int AOffset) const;
    int OffsetOf(TQZVTextPos APos) const;
    int LineCount() const;
    QStringView LineText(int ALine) const;
    qreal CharWidth(char16_t AChar) const;
    // Pixels from the text's left edge to the start of character ACol of ALine.
    qreal XOf(int ALine, int ACol) const;
    int ColAt(int ALine, qreal AX, bool ANearest = true) const;
    int DisplayColumn(int ALine, int ACol) const; // tabs expanded
    qreal TextLeft() const; // viewport x of the text's left edge
    int RowOfLine(int ALine) const;
    int LineOfRow(int ARow) const;
    int RowCount() const;

    // commands (QZVSedView.cpp)
    void RunCommand(TQZVEditCommand ACommand, const QString& AArg);
    void MoveCaret(int AOffset, bool ASelect);
    void MoveVertical(int ARows, bool ASelect, bool ABlock);
    void MoveToRow(int ARow, bool ASelect, bool ABlock);
    void MoveHorizontalBlock(int AOffset);
    void StartBlock();
    bool CheckEditable();
    std::unique_ptr<TViewUndoInfo> StateInfo() const;
    void RestoreState(const TQZVDocUndoInfo* AInfo);
    void Edit(int AStart, int ACount, const QString& AText);
    void DeleteSelection();
    void InsertText(const QString& AText, bool AOverwrite);
    void NewLine();
    void InsertTab();
    void IndentLines(int ADelta, bool AToPrevIndent);
    void DeleteBlockSelection();
    QString BlockText() const;
    std::pair<int, int> BlockColsOfLine(int ALine) const;
    int IndentOfLine(int ALine) const; // display columns of leading blanks
    QString IndentText(int AColumns) const;
    int PrevIndentLine(int ALine) const;
    void Copy();
    void Paste();
    void Undo(bool ARedo);
    void Beep();
    int WordLeft(int AOffset) const;
    int WordRight(int AOffset) const;

    // view state
    void EnsureCaretVisible();
    void UpdateScrollBars();
    void UpdateFontMetrics();
    void CaretChanged(bool AResetSticky = true);
    void RebuildFoldMap() const;
    void MaybeExpandAround(int ALine);
    void ScanLineWidths(int AFirst, int ALast);
    void StartBackgroundHighlight(int AFromLine);
    void HighlightSlice();
    TQZVEditParser* Parser() const;

    // completion and incremental search
    void ShowCompletion();
    void RefreshCompletion();
    void HideCompletion();
    QString WordBeforeCaret(int* AStart = nullptr) const;
    void CommitCompletion();
    void IncSearchStep(bool AForward, bool AFromCurrent);
    void EndIncSearch();

    // document notifications
    void OnLinesChanged(int AFirstLine, int ALineDelta);
    void OnInserted(int AStart, int ACount);
    void OnDeleting(int AStart, int ACount);

    // painting (QZVSedView_Paint.cpp)
    void PaintText(QPainter& APainter, const QRect& AClip);
    void PaintGutter(QPainter& APainter, const QRect& AClip);
    QColor TokenColor(quint32 AColor, bool AText) const;
    const struct CachedLine* CachedRow(int ALine, QStringView AText, quint64 AKey, std::size_t ARuns,
                                       const std::function<void(struct CachedLine&)>& ABuild);
    void ClearPaintCache();
    int MatchingBracket(int AOffset) const;

    // mouse helpers
    enum class TGutterPart { Marks, Numbers, Folds, None };
    TGutterPart GutterPartAt(int AX) const;

    QPointer<TQZVEditDocument> FDocument;
    bool FReadOnly = false;
    TQZVViewSettings FSettings;
    int FTabSize = 8;
    int FIndentSize = 2;
    int FWrapColumn = 80;
    TQZVViewCompletionType FCompletionType = TQZVViewCompletionType::ctDocumentText;
    TQZVEditCommandList FDefaultBindings;
    TQZVEditCommandList FCustomBindings;
    TQZVKeyResolver FResolver;
    int FAuthorID;

    // Caret and anchor are offsets; a block selection adds their display x (virtual space allowed).
    int FCaret = 0;
    int FAnchor = 0;
    bool FBlock = false;
    qreal FBlockAnchorX = 0;
    qreal FBlockCaretX = 0;
    qreal FStickyX = -1;
    bool FInOwnEdit = false;

    // folds: start lines of collapsed folds; the map is rebuilt when they or the text change
    std::set<int> FCollapsed;
    mutable TQZVFoldMap FFoldMap;
    mutable bool FFoldMapDirty = false;

    // metrics
    qreal FCharWidth = 8; // of '0', the width of a column
    int FLineHeight = 16;
    int FAscent = 12;
    mutable qreal FAsciiWidths[128] = {};
    mutable QHash<char16_t, qreal> FOtherWidths;
    int FMaxLineChars = 0;

    // caret blinking, background highlighting, drag and selection scrolling
    QBasicTimer FBlinkTimer;
    bool FCaretOn = true;
    QBasicTimer FHighlightTimer;
    int FHighlightLine = -1;
    QBasicTimer FAutoScrollTimer;
    QPoint FDragStart;
    bool FDragCandidate = false;
    bool FSelecting = false;
    int FDropCaret = -1;
    QString FPreedit;
    std::unique_ptr<TPaintCache> FPaintCache;

    // completion and incremental search
    QListWidget* FCompletion = nullptr;
    bool FIncSearch = false;
    QString FIncText;
    int FIncOrigin = 0;
    std::vector<std::pair<int, int>> FIncHistory; // match start and length per typed character
    bool FIncFailed = false;
    std::unique_ptr<TQZVSearchState> FSearch;
    QString FSearchPattern;
    TQZVSearchOptions FSearchOptions;
};

} // namespace qzv
