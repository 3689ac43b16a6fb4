// Edit view commands: names, the built-in binding table and the keystroke resolver.
#include "QZVSedViewCommands.h"

#include <algorithm>

namespace qzv {

// The names array is filled in the order of QZV_EDIT_COMMANDS and indexed by the enum value, so
// the lookup is right only while the enum counts up from 0 in the same order as that list.
QString EditCommandName(TQZVEditCommand ACommand)
{
// The empty u"" literal joins the stringised name and turns the whole into a char16_t string; the
// trailing comma closes the array element. For sedUp it yields u"sedUp".
#define QZV_EDIT_COMMAND_NAME(name) u"" #name,
    static const char16_t* const names[] = {QZV_EDIT_COMMANDS(QZV_EDIT_COMMAND_NAME)};
#undef QZV_EDIT_COMMAND_NAME
    const int index = int(ACommand);
    // Q_ASSERT checks the upper bound in debug builds only, so callers must pass a real command,
    // never a count or a cast number.
    Q_ASSERT(index < EditCommandCount);
    return QString::fromUtf16(names[index]);
}

namespace {

using C = TQZVEditCommand;
using M = TQZVEditCommandMode;
constexpr Qt::KeyboardModifier Ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifier Alt = Qt::AltModifier;
constexpr Qt::KeyboardModifier Shift = Qt::ShiftModifier;

// Keys must be written in the form TQZVKeyResolver::Normalise yields, since the resolver compares
// with plain equality: Key_Return rather than Key_Enter, and Shift with Key_Tab rather than
// Key_Backtab.
TQZVShortcut key(Qt::Key AKey, Qt::KeyboardModifiers AMods = {}) { return QKeyCombination(AMods, AKey); }

// Each row gives one keystroke to one command; a command with several keys has several rows, as
// sedCopy has for Ctrl+Insert and Ctrl+C. The same key may serve different commands if their modes
// differ: Up is sedUp in VI and sedCompletionUp in CO. Within one mode a key should appear once,
// because the resolver takes the first match. Rows with a null category have no text to show.
std::vector<TQZVDefaultBindingRow> makeTable()
{
    // V rows work in the plain view only, VI rows also during incremental search. A key with its
    // own IS row must therefore use V here: plain Backspace is sedBackspaceOrUnindent under V and
    // sedIncrementalSearchBack under IS.
    const TQZVEditCommandModes V = M::cmForView;
    const TQZVEditCommandModes VI = M::cmForView | M::cmForIncSearch;
    const TQZVEditCommandModes CO = M::cmForCompletion;
    const TQZVEditCommandModes IS = M::cmForIncSearch;
    const char16_t* mv = u"Movement";
    const char16_t* sel = u"Selection";
    const char16_t* del = u"Deletion";
    const char16_t* clip = u"Clipboard";
    const char16_t* other = u"Other";
    const char16_t* ind = u"Indentation";
    const char16_t* inc = u"Incremental search";
    const char16_t* blk = u"Selection (block mode)";
    const auto CS = Ctrl | Shift;
    const auto AS = Alt | Shift;
    const auto CAS = Ctrl | Alt | Shift;
    // ORDER DEFAULT BINDINGS: the rows of the built-in table, in their order.
    return {
        {C::sedUp, key(Qt::Key_Up), mv, u"Move up", VI, true},
        {C::sedSelectUp, key(Qt::Key_Up, Shift), sel, u"Widen selection up by line", VI, true},
        {C::sedScrollUp, key(Qt::Key_Up, Ctrl), mv, u"Scroll screen up by line", VI, true},
        {C::sedDown, key(Qt::Key_Down), mv, u"Move down", VI, true},
        {C::sedSelectDown, key(Qt::Key_Down, Shift), sel, u"Widen selection down by line", VI, true},
        {C::sedScrollDown, key(Qt::Key_Down, Ctrl), mv, u"Scroll screen down by line", VI, true},
        {C::sedLeft, key(Qt::Key_Left), mv, u"Move left", VI, true},
        {C::sedSelectLeft, key(Qt::Key_Left, Shift), sel, u"Widen selection left by Char", VI, true},
        {C::sedPrevWord, key(Qt::Key_Left, Ctrl), mv, u"Move to prev Word", VI, true},
        {C::sedSelectPrevWord, key(Qt::Key_Left, CS), sel, u"Widen selection left by Word", VI, true},
        {C::sedRight, key(Qt::Key_Right), mv, u"Move right", VI, true},
        {C::sedSelectRight, key(Qt::Key_Right, Shift), sel, u"Widen selection right by Char", VI, true},
        {C::sedSelectNextWord, key(Qt::Key_Right, CS), sel, u"Widen selection right by Word", VI, true},
        {C::sedNextWord, key(Qt::Key_Right, Ctrl), mv, u"Move to next Word", VI, true},
        {C::sedToggleOverwrite, key(Qt::Key_Insert), other, u"Toggle overwrite mode", V, true},
        {C::sedCopy, key(Qt::Key_Insert, Ctrl), clip, u"Copy selection", V, true},
        {C::sedPaste, key(Qt::Key_Insert, Shift), clip, u"Paste selection", V, true},
        {C::sedPageUp, key(Qt::Key_PageUp), mv, u"Move to prev page", VI, true},
        {C::sedSelectPageUp, key(Qt::Key_PageUp, Shift), sel, u"Widen selection up by page", VI, true},
        {C::sedPageHome, key(Qt::Key_PageUp, Ctrl), mv, u"Move to page start", VI, true},
        {C::sedSelectPageHome, key(Qt::Key_PageUp, CS), sel, u"Widen selection up to page start", VI, true},
        {C::sedPageDown, key(Qt::Key_PageDown), mv, u"Move to next page", VI, true},
        {C::sedSelectPageDown, key(Qt::Key_PageDown, Shift), sel, u"Widen selection down by page", VI, true},
        {C::sedPageEnd, key(Qt::Key_PageDown, Ctrl), mv, u"Move to page end", VI, true},
        {C::sedSelectPageEnd, key(Qt::Key_PageDown, CS), sel, u"Widen selection up to page end", VI, true},
        {C::sedLineHome, key(Qt::Key_Home), mv, u"Move to line start", VI, true},
        {C::sedTextHome, key(Qt::Key_Home, Ctrl), mv, u"Move to text start", VI, true},
        {C::sedSelectLineHome, key(Qt::Key_Home, Shift), sel, u"Widen selection up to line start", VI, true},
        {C::sedSelectTextHome, key(Qt::Key_Home, CS), sel, u"Widen selection up to text start", VI, true},
        {C::sedLineEnd, key(Qt::Key_End), mv, u"Move to line end", VI, true},
        {C::sedTextEnd, key(Qt::Key_End, Ctrl), mv, u"Move to text end", VI, true},
        {C::sedSelectLineEnd, key(Qt::Key_End, Shift), sel, u"Widen selection up to line end", VI, true},
        {C::sedSelectTextEnd, key(Qt::Key_End, CS), sel, u"Widen selection up to text end", VI, true},
        {C::sedDeletePrevChar, key(Qt::Key_Backspace, Ctrl | Alt), del, u"Delete Char left", VI, true},
        {C::sedDeletePrevChar, key(Qt::Key_Backspace, Shift), del, u"Delete Char left", VI, true},
        {C::sedDeletePrevWord, key(Qt::Key_Backspace, Ctrl), del, u"Delete Word left", VI, true},
        {C::sedDeleteChar, key(Qt::Key_Delete), del, u"Delete Char right", VI, true},
        {C::sedDeleteChar, key(Qt::Key_Delete, Shift), del, u"Delete Char right", VI, true},
        {C::sedDeleteWord, key(Qt::Key_Delete, Ctrl), del, u"Delete Word right", VI, true},
        {C::sedDeleteToLineEnd, key(Qt::Key_K, Ctrl), del, u"Delete to line end", V, true},
        {C::sedDeleteToLineWrap, key(Qt::Key_K, CS), del, u"Delete to line wrap", V, true},
        {C::sedDeleteLine, key(Qt::Key_Y, Ctrl), del, u"Delete line", V, true},
        {C::sedUndo, key(Qt::Key_Z, Ctrl), other, u"Undo", V, true},
        {C::sedRedo, key(Qt::Key_Z, CS), other, u"Redo", V, true},
        {C::sedCopy, key(Qt::Key_C, Ctrl), clip, u"Copy selection", V, true},
        {C::sedCut, key(Qt::Key_X, Ctrl), clip, u"Cut selection", V, true},
        {C::sedSelectAll, key(Qt::Key_A, Ctrl), sel, u"Select all", V, true},
        {C::sedPaste, key(Qt::Key_V, Ctrl), clip, u"Paste selection", V, true},
        {C::sedIndent, key(Qt::Key_I, CS), ind, u"Indent selection", V, true},
        {C::sedUnIndent, key(Qt::Key_U, CS), ind, u"Unindent selection", V, true},
        {C::sedIndentToPrevIndent, key(Qt::Key_I, Ctrl), ind, u"Indent selection to prev indent", V, true},
        {C::sedUnIndentToPrevIndent, key(Qt::Key_U, Ctrl), ind, u"Unindent selection to prev indent", V, true},
        {C::sedTab, key(Qt::Key_Tab, Ctrl), other, u"Insert tab", V, true},
        {C::sedNewLine, key(Qt::Key_Return), other, u"Insert new line", VI, true},
        {C::sedBackspaceOrUnindent, key(Qt::Key_Backspace), other, u"Delete Char backward or unindent", V, true},
        {C::sedTabOrIndent, key(Qt::Key_Tab), other, u"Move to prev line indent or insert tab", V, true},
        {C::sedCompletionShow, key(Qt::Key_Space, Ctrl), other, u"Show completion list for current Word", V, true},
        {C::sedCompletionUp, key(Qt::Key_Up), nullptr, nullptr, CO, false},
        {C::sedCompletionDown, key(Qt::Key_Down), nullptr, nullptr, CO, false},
        {C::sedCompletionCommit, key(Qt::Key_Return), nullptr, nullptr, CO, false},
        {C::sedCompletionCancel, key(Qt::Key_Escape), nullptr, nullptr, CO, false},
        {C::sedCompletionBack, key(Qt::Key_Backspace), nullptr, nullptr, CO, false},
        {C::sedCompletionLeft, key(Qt::Key_Left), nullptr, nullptr, CO, false},
        {C::sedCompletionRight, key(Qt::Key_Right), nullptr, nullptr, CO, false},
        {C::sedCompletionPgUp, key(Qt::Key_PageUp), nullptr, nullptr, CO, false},
        {C::sedCompletionPgDown, key(Qt::Key_PageDown), nullptr, nullptr, CO, false},
        {C::sedCompletionHome, key(Qt::Key_Home), nullptr, nullptr, CO, false},
        {C::sedCompletionEnd, key(Qt::Key_End), nullptr, nullptr, CO, false},
        {C::sedIncrementalSearchStart, key(Qt::Key_E, Ctrl), inc, u"Start incremental search", V, true},
        {C::sedIncrementalSearchBack, key(Qt::Key_Backspace), inc, u"Move to previous Result", IS, true},
        {C::sedIncrementalSearchForward, key(Qt::Key_F3), inc, u"Move to next Result", IS, true},
        {C::sedIncrementalSearchCancel, key(Qt::Key_Escape), nullptr, nullptr, IS, false},
        {C::sedSelectUpBlock, key(Qt::Key_Up, AS), blk, u"Widen sel up by line (block mode)", V, true},
        {C::sedSelectDownBlock, key(Qt::Key_Down, AS), blk, u"Widen sel down by line (block mode)", V, true},
        {C::sedSelectLeftBlock, key(Qt::Key_Left, AS), blk, u"Widen sel left by Char (block mode)", V, true},
        {C::sedSelectPrevWordBlock, key(Qt::Key_Left, CAS), blk, u"Widen sel left by Word (block mode)", V, true},
        {C::sedSelectRightBlock, key(Qt::Key_Right, AS), blk, u"Widen sel right by Char (block mode)", V, true},
        {C::sedSelectNextWordBlock, key(Qt::Key_Right, CAS), blk, u"Widen sel right by Word (block mode)", V, true},
        {C::sedSelectPageUpBlock, key(Qt::Key_PageUp, AS), blk, u"Widen sel up by page (block mode)", V, true},
        {C::sedSelectPageHomeBlock, key(Qt::Key_PageUp, CAS), blk, u"Widen sel up to page start (block mode)", V, true},
        {C::sedSelectPageDownBlock, key(Qt::Key_PageDown, AS), blk, u"Widen sel down by page (block mode)", V, true},
        {C::sedSelectPageEndBlock, key(Qt::Key_PageDown, CAS), blk, u"Widen sel up to page end (block mode)", V, true},
        {C::sedSelectLineHomeBlock, key(Qt::Key_Home, AS), blk, u"Widen sel up to line start (block mode)", V, true},
        {C::sedSelectTextHomeBlock, key(Qt::Key_Home, CAS), blk, u"Widen sel up to text start (block mode)", V, true},
        {C::sedSelectLineEndBlock, key(Qt::Key_End, AS), blk, u"Widen sel up to line end (block mode)", V, true},
        {C::sedSelectTextEndBlock, key(Qt::Key_End, CAS), blk, u"Widen sel up to text end (block mode)", V, true},
    };
}

// Takes the first row of the command that has a category, so if rows of one command differ in
// text, the earlier one is shown. The result is null for commands listed only without text, such
// as sedCompletionUp. The pointer stays good because the table is never rebuilt.
const TQZVDefaultBindingRow* textRow(TQZVEditCommand ACommand)
{
    for (const auto& row : DefaultBindingTable())
        if (row.Command == ACommand && row.Category)
            return &row;
    return nullptr;
}

} // namespace

// The table is built on the first call, which C++ makes thread-safe for a local static, and then
// lives until the program ends; textRow hands out pointers into it.
const std::vector<TQZVDefaultBindingRow>& DefaultBindingTable()
{
    static const std::vector<TQZVDefaultBindingRow> table = makeTable();
    return table;
}

// The text is looked up by command in the built-in table, not stored in the item, so an item in a
// custom list shows the same words as the default one. A command without text gives a null string.
QString TQZVEditCommandItem::Description() const
{
    const auto* row = textRow(Command);
    return row ? QString::fromUtf16(row->Description) : QString();
}

// Works like Description and uses the same row, so the two are either both found or both null
// strings.
QString TQZVEditCommandItem::Category() const
{
    const auto* row = textRow(Command);
    return row ? QString::fromUtf16(row->Category) : QString();
}

// Keeps at most one item per command, which lets Find stop at the first hit. The reference points
// into FItems, so finish filling the item before the next Add, as BuildDefaultCommandList does.
TQZVEditCommandItem& TQZVEditCommandList::Add(TQZVEditCommand ACommand)
{
    // The check comes before any change, so the list is untouched when the exception is thrown.
    if (Find(ACommand))
        throw EQZVEditViewError(message(ViewMessage::DuplicateCommand));
    TQZVEditCommandItem item;
    item.Command = ACommand;
    FItems.push_back(std::move(item));
    return FItems.back();
}

// Returns null when the command has no item. The resolver uses this on the custom list to learn
// whether a default command has been overridden.
const TQZVEditCommandItem* TQZVEditCommandList::Find(TQZVEditCommand ACommand) const
{
    const auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto& i) { return i.Command == ACommand; });
    return it == FItems.end() ? nullptr : &*it;
}

// Looks for an item active in AMode with a binding that has the given keys, and returns the first
// in list order or null. The keys are compared as they come, without Normalise. ABinding may be
// null, and it is written only on a hit, so a caller must not read it after a miss.
const TQZVEditCommandItem* TQZVEditCommandList::Match(TQZVEditCommandMode AMode, TQZVShortcut AFirst,
                                                      TQZVShortcut ASecond,
                                                      const TQZVEditCommandBinding** ABinding) const
{
    for (const auto& item : FItems) {
        if (!item.Modes.testFlag(AMode))
            continue;
        for (const auto& binding : item.Bindings) {
            // Without a second key the first one alone decides, so a sequence also matches by its
            // opening key. With Ctrl+Q, Ctrl+B bound, asking for Ctrl+Q alone finds it, as does
            // asking for both keys, but Ctrl+Q, Ctrl+C does not.
            const bool second = IsNoKey(ASecond) || binding.Shortcut2 == ASecond;
            if (binding.Shortcut == AFirst && second) {
                if (ABinding)
                    *ABinding = &binding;
                return &item;
            }
        }
    }
    return nullptr;
}

// Folds the table's rows into one item per command, in order of first appearance. The two sedCopy
// rows become a single item with the bindings Ctrl+Insert and Ctrl+C.
TQZVEditCommandList BuildDefaultCommandList()
{
    TQZVEditCommandList list;
    for (const auto& row : DefaultBindingTable()) {
        TQZVEditCommandItem* item = nullptr;
        // Add throws on a command already present, so an existing item has to be found first. As
        // commands are unique in the list, at most one item matches and the loop needs no early
        // exit.
        for (int i = 0; i < list.Count(); ++i)
            if (list.Item(i).Command == row.Command)
                item = &list.Item(i);
        if (!item) {
            item = &list.Add(row.Command);
            // Editable comes from the command's first row alone; later rows of the same command do
            // not change it.
            item->Editable = row.Editable;
        }
        // Modes belong to the item, not to a binding. If one command's rows had different modes,
        // every key of that command would work in all of them, so keep the modes of such rows
        // equal.
        item->Modes |= row.Modes;
        // Built-in bindings are single keystrokes; the combined value 0 leaves the second key
        // empty.
        item->Bindings.push_back({row.Keys, QKeyCombination::fromCombined(0)});
    }
    return list;
}

// Windows reports AltGr as Ctrl+Alt, and many layouts type characters with it, so Ctrl+Alt with a
// character key is not taken as a command. On a German layout Ctrl+Alt+Q types @ and gives false
// here, while Ctrl+Alt+Left gives true. Shift makes no difference.
bool TQZVKeyResolver::IsConsidered(TQZVShortcut AKey)
{
    const auto mods = AKey.keyboardModifiers();
    if (!(mods.testFlag(Qt::ControlModifier) && mods.testFlag(Qt::AltModifier)))
        return true;
    // Only these keys can be bound together with Ctrl+Alt. The table's own Ctrl+Alt rows use
    // Backspace, Left, Right, PageUp, PageDown, Home and End, all listed; a new row with another
    // key would never be resolved until that key is added.
    switch (AKey.key()) {
    case Qt::Key_Backspace: case Qt::Key_Tab: case Qt::Key_Backtab: case Qt::Key_Return: case Qt::Key_Enter:
    case Qt::Key_Escape: case Qt::Key_Pause: case Qt::Key_CapsLock: case Qt::Key_Clear:
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_End: case Qt::Key_Home: case Qt::Key_Left:
    case Qt::Key_Up: case Qt::Key_Right: case Qt::Key_Down: case Qt::Key_Select: case Qt::Key_Print:
    case Qt::Key_Execute: case Qt::Key_Insert: case Qt::Key_Delete: case Qt::Key_Help:
        return true;
    default:
        return false;
    }
}

TQZVShortcut TQZVKeyResolver::Normalise(TQZVShortcut AKey)
{
    // Other modifier flags are dropped, above all KeypadModifier, which would otherwise keep a
    // keypad arrow from equalling the plain arrow in a binding.
    Qt::KeyboardModifiers mods = AKey.keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    Qt::Key k = AKey.key();
    if (k == Qt::Key_Enter)
        k = Qt::Key_Return;
    // Qt usually reports Shift+Tab as Key_Backtab. Turning it into Tab with Shift gives one form
    // for bindings to use, whether or not the event carried the Shift flag.
    if (k == Qt::Key_Backtab) {
        k = Qt::Key_Tab;
        mods |= Qt::ShiftModifier;
    }
    return QKeyCombination(mods, k);
}

namespace {

// A single keystroke, or the first key of a sequence, of AMode in AList.
const TQZVEditCommandItem* matchFirst(const TQZVEditCommandList& AList, TQZVEditCommandMode AMode, TQZVShortcut AKey,
                                      const TQZVEditCommandList* ACustom, bool& ASequence)
{
    // Items are tried in list order and the first binding with the key wins, so a single keystroke
    // placed before a sequence with the same opening key hides that sequence. ACustom is null when
    // the custom list itself is searched.
    for (int i = 0; i < AList.Count(); ++i) {
        const auto& item = AList.Item(i);
        if (!item.Modes.testFlag(AMode))
            continue;
        // A custom item replaces every default binding of its command.
        if (ACustom && ACustom->Find(item.Command))
            continue;
        for (const auto& binding : item.Bindings)
            if (binding.Shortcut == AKey) {
                // Written only on a hit; the caller sets it to false beforehand.
                ASequence = binding.IsSequence();
                return &item;
            }
    }
    return nullptr;
}

// Finds the binding that has both keys, under the same mode and override rules as matchFirst. It
// searches afresh instead of continuing from the item matchFirst found, so several commands can
// share an opening key and the second key picks among them.
const TQZVEditCommandItem* matchSecond(const TQZVEditCommandList& AList, TQZVEditCommandMode AMode, TQZVShortcut AFirst,
                                       TQZVShortcut ASecond, const TQZVEditCommandList* ACustom)
{
    for (int i = 0; i < AList.Count(); ++i) {
        const auto& item = AList.Item(i);
        if (!item.Modes.testFlag(AMode) || (ACustom && ACustom->Find(item.Command)))
            continue;
        for (const auto& binding : item.Bindings)
            if (binding.Shortcut == AFirst && binding.Shortcut2 == ASecond)
                return &item;
    }
    return nullptr;
}

} // namespace

// Call once per key press. A first key gives Command, Pending (the sequence's opening key is kept
// in FPending) or NoCommand; the next call after Pending gives Command or Cancelled. ACommand is
// written only when the result is Command.
TQZVKeyResolver::TResult TQZVKeyResolver::Resolve(const TQZVEditCommandList& ACustom, const TQZVEditCommandList& ADefault,
                                                  TQZVEditCommandMode AMode, TQZVShortcut AKey, TQZVEditCommand& ACommand)
{
    const TQZVShortcut keyPressed = Normalise(AKey);
    if (Pending()) {
        // The pending key is copied out before Reset, which comes first so that the sequence is
        // over whatever this key leads to. A wrong second key is used up as Cancelled and is not
        // tried as a new first key.
        const TQZVShortcut first = FPending;
        const bool fromCustom = FPendingFromCustom;
        Reset();
        // Escape ends a sequence before any lookup, with or without modifiers, so a binding cannot
        // have it as its second key.
        if (keyPressed.key() == Qt::Key_Escape)
            return TResult::Cancelled;
        const TQZVEditCommandItem* item = nullptr;
        // The custom list is asked only if the opening key was found there. The default list is
        // tried after it in either case, so a default sequence with the same opening key can still
        // be completed, unless its command has a custom item.
        if (fromCustom)
            item = matchSecond(ACustom, AMode, first, keyPressed, nullptr);
        if (!item)
            item = matchSecond(ADefault, AMode, first, keyPressed, &ACustom);
        if (!item)
            return TResult::Cancelled;
        ACommand = item->Command;
        return TResult::Command;
    }
    // This filter applies to a first key only; the second key of a sequence is matched above
    // without it.
    if (!IsConsidered(keyPressed))
        return TResult::NoCommand;
    bool sequence = false;
    bool fromCustom = true;
    // The custom list goes first, so its binding beats a default one on the same key. If it binds
    // Ctrl+Y to sedRedo in this mode, Ctrl+Y gives sedRedo and not sedDeleteLine, and the default
    // Ctrl+Shift+Z no longer gives sedRedo, because matchFirst skips default items whose command
    // is in the custom list.
    const TQZVEditCommandItem* item = matchFirst(ACustom, AMode, keyPressed, nullptr, sequence);
    if (!item) {
        fromCustom = false;
        item = matchFirst(ADefault, AMode, keyPressed, &ACustom, sequence);
    }
    if (!item)
        return TResult::NoCommand;
    if (sequence) {
        // The normalised key is stored, so matchSecond can compare it directly with the binding's
        // first key.
        FPending = keyPressed;
        FPendingFromCustom = fromCustom;
        return TResult::Pending;
    }
    ACommand = item->Command;
    return TResult::Command;
}

} // namespace qzv
