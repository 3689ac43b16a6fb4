// Edit view commands, key bindings and the keystroke-to-command resolver (headless: QtCore only).
//
// Every editing, movement and selection action of the edit view is one command of a closed set.
// Keys reach commands only through command lists: the built-in default list and a per-view custom
// list; a custom item replaces every default binding of its command.
#pragma once

#include <platform/base/Messages.h>
#include <platform/base/Exception.h>

#include <QFlags>
#include <QKeyCombination>
#include <QString>

#include <vector>

namespace qzv {

QZV_DECLARE_EXCEPTION(EQZVEditViewError, Exception)

#define QZV_VIEW_MESSAGES(X)                                                                       \
    X(DuplicateCommand, u"Command items in collection should have unique Command property.")       \
    X(InternalClass, u"This internal View class should not be created manually.")
QZV_DECLARE_MESSAGES(ViewMessage, QZV_VIEW_MESSAGES)

// ORDER COMMANDS: the numeric value of each command is its position here (0 to 85).
#define QZV_EDIT_COMMANDS(X)                                                                                  \
    X(sedLeft) X(sedRight) X(sedUp) X(sedDown) X(sedLineHome) X(sedLineEnd) X(sedNextWord) X(sedPrevWord)     \
    X(sedPageUp) X(sedPageDown) X(sedPageHome) X(sedPageEnd) X(sedTextHome) X(sedTextEnd) X(sedUndo)          \
    X(sedRedo) X(sedCut) X(sedCopy) X(sedPaste) X(sedDeletePrevChar) X(sedDeleteChar) X(sedDeletePrevWord)    \
    X(sedDeleteWord) X(sedDeleteLine) X(sedDeleteToLineEnd) X(sedDeleteToLineWrap) X(sedChar) X(sedStr)       \
    X(sedNewLine) X(sedTab) X(sedIndent) X(sedUnIndent) X(sedIndentToPrevIndent) X(sedUnIndentToPrevIndent)   \
    X(sedBackspaceOrUnindent) X(sedTabOrIndent) X(sedScrollUp) X(sedScrollDown) X(sedSelectLeft)              \
    X(sedSelectRight) X(sedSelectPrevWord) X(sedSelectNextWord) X(sedSelectUp) X(sedSelectDown)               \
    X(sedSelectPageUp) X(sedSelectPageDown) X(sedSelectPageHome) X(sedSelectPageEnd) X(sedSelectLineHome)     \
    X(sedSelectLineEnd) X(sedSelectTextHome) X(sedSelectTextEnd) X(sedSelectLeftBlock)                        \
    X(sedSelectRightBlock) X(sedSelectPrevWordBlock) X(sedSelectNextWordBlock) X(sedSelectUpBlock)            \
    X(sedSelectDownBlock) X(sedSelectPageUpBlock) X(sedSelectPageDownBlock) X(sedSelectPageHomeBlock)         \
    X(sedSelectPageEndBlock) X(sedSelectLineHomeBlock) X(sedSelectLineEndBlock) X(sedSelectTextHomeBlock)     \
    X(sedSelectTextEndBlock) X(sedSelectAll) X(sedSelectNone) X(sedToggleOverwrite) X(sedCompletionShow)      \
    X(sedCompletionUp) X(sedCompletionDown) X(sedCompletionCommit) X(sedCompletionCancel)                     \
    X(sedCompletionBack) X(sedCompletionLeft) X(sedCompletionRight) X(sedCompletionPgUp)                      \
    X(sedCompletionPgDown) X(sedCompletionHome) X(sedCompletionEnd) X(sedIncrementalSearchStart)              \
    X(sedIncrementalSearchAddChar) X(sedIncrementalSearchBack) X(sedIncrementalSearchForward)                 \
    X(sedIncrementalSearchCancel)

#define QZV_EDIT_COMMAND_ENUM(name) name,
enum class TQZVEditCommand : quint8 { QZV_EDIT_COMMANDS(QZV_EDIT_COMMAND_ENUM) };
#undef QZV_EDIT_COMMAND_ENUM
inline constexpr int EditCommandCount = int(TQZVEditCommand::sedIncrementalSearchCancel) + 1;
static_assert(EditCommandCount == 86);

// "sedLeft" for TQZVEditCommand::sedLeft.
QString EditCommandName(TQZVEditCommand ACommand);

enum class TQZVEditCommandMode { cmForView = 0x1, cmForCompletion = 0x2, cmForIncSearch = 0x4 };
Q_DECLARE_FLAGS(TQZVEditCommandModes, TQZVEditCommandMode)
Q_DECLARE_OPERATORS_FOR_FLAGS(TQZVEditCommandModes)

// A keystroke: key and shift state. Key 0 (and a default-made combination) is "no keystroke".
using TQZVShortcut = QKeyCombination;
inline bool IsNoKey(TQZVShortcut AKey) { return AKey.toCombined() == 0 || AKey.key() == Qt::Key_unknown; }

struct TQZVEditCommandBinding {
    TQZVShortcut Shortcut;
    TQZVShortcut Shortcut2 = QKeyCombination::fromCombined(0); // empty: a single keystroke; else the second key of a sequence
    bool IsSequence() const { return !IsNoKey(Shortcut2); }
};

struct TQZVEditCommandItem {
    TQZVEditCommand Command = TQZVEditCommand::sedChar;
    TQZVEditCommandModes Modes;
    bool Editable = false;
    std::vector<TQZVEditCommandBinding> Bindings;
    // From the default table; empty for commands without texts there.
    QString Description() const;
    QString Category() const;
};

// The items of one view, at most one per command.
class TQZVEditCommandList {
public:
    // Raises EQZVEditViewError when the list already has an item for the command.
    TQZVEditCommandItem& Add(TQZVEditCommand ACommand);
    void Assign(const TQZVEditCommandList& ASource) { FItems = ASource.FItems; }
    void Clear() { FItems.clear(); }
    int Count() const { return int(FItems.size()); }
    const TQZVEditCommandItem& Item(int AIndex) const { return FItems[std::size_t(AIndex)]; }
    TQZVEditCommandItem& Item(int AIndex) { return FItems[std::size_t(AIndex)]; }
    const TQZVEditCommandItem* Find(TQZVEditCommand ACommand) const;
    // The first item of AMode with a binding (AFirst, ASecond), in list order; ASecond empty finds
    // bindings whose first key is AFirst (sequences included).
    const TQZVEditCommandItem* Match(TQZVEditCommandMode AMode, TQZVShortcut AFirst, TQZVShortcut ASecond,
                                     const TQZVEditCommandBinding** ABinding = nullptr) const;

private:
    std::vector<TQZVEditCommandItem> FItems;
};

// One row of the built-in table.
struct TQZVDefaultBindingRow {
    TQZVEditCommand Command;
    TQZVShortcut Keys;
    const char16_t* Category; // null: no texts
    const char16_t* Description;
    TQZVEditCommandModes Modes;
    bool Editable;
};
// The 86 rows in table order.
const std::vector<TQZVDefaultBindingRow>& DefaultBindingTable();
// One item per command in order of first appearance, one binding per row.
TQZVEditCommandList BuildDefaultCommandList();

// Turns keystrokes into commands through the custom and the default lists, remembering the
// first key of a two-keystroke sequence between calls.
class TQZVKeyResolver {
public:
    enum class TResult { Command, Pending, Cancelled, NoCommand };
    // The outcome for one key press in AMode; ACommand is set for TResult::Command.
    TResult Resolve(const TQZVEditCommandList& ACustom, const TQZVEditCommandList& ADefault,
                    TQZVEditCommandMode AMode, TQZVShortcut AKey, TQZVEditCommand& ACommand);
    bool Pending() const { return !IsNoKey(FPending); }
    void Reset() { FPending = QKeyCombination::fromCombined(0); }
    // Keys with Ctrl+Alt are looked at only when they are not characters, so AltGr text arrives.
    static bool IsConsidered(TQZVShortcut AKey);
    // Keypad Enter is Enter, Backtab is Shift+Tab, and the keypad flag is dropped.
    static TQZVShortcut Normalise(TQZVShortcut AKey);

private:
    TQZVShortcut FPending = QKeyCombination::fromCombined(0);
    bool FPendingFromCustom = false;
};

} // namespace qzv
