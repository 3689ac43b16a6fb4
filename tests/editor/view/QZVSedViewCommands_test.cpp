// Command lists, the built-in binding table, the keystroke resolver and the fold map (headless).
#include <editor/view/QZVSedFoldMap.h>
#include <editor/view/QZVSedViewCommands.h>

#include <gtest/gtest.h>

using namespace qzv;
using C = TQZVEditCommand;
using M = TQZVEditCommandMode;
using namespace Qt::StringLiterals;

namespace {
// QKeyCombination takes the modifiers first; this helper turns the order round, so a plain key
// needs just one argument.
TQZVShortcut key(Qt::Key AKey, Qt::KeyboardModifiers AMods = {}) { return QKeyCombination(AMods, AKey); }
} // namespace

TEST(EditViewCommands, DefaultTableHas86RowsAndOneItemPerCommand)
{
    const auto& table = DefaultBindingTable();
    // Asserted rather than expected, because front() and back() of an empty table would be
    // undefined.
    ASSERT_EQ(table.size(), 86u);
    EXPECT_EQ(table.front().Command, C::sedUp);
    EXPECT_EQ(table.back().Command, C::sedSelectTextEndBlock);
    const TQZVEditCommandList list = BuildDefaultCommandList();
    // Commands that appear twice (copy, paste, the two deletions) share one item.
    EXPECT_EQ(list.Count(), 86 - 4);
    const TQZVEditCommandItem* copy = list.Find(C::sedCopy);
    ASSERT_NE(copy, nullptr);
    // The size is checked before the indexing below. The order of the bindings counts too:
    // Ctrl+Ins comes ahead of Ctrl+C.
    ASSERT_EQ(copy->Bindings.size(), 2u);
    EXPECT_EQ(copy->Bindings[0].Shortcut, key(Qt::Key_Insert, Qt::ControlModifier));
    EXPECT_EQ(copy->Bindings[1].Shortcut, key(Qt::Key_C, Qt::ControlModifier));
    EXPECT_EQ(copy->Category(), u"Clipboard"_s);
    EXPECT_EQ(copy->Description(), u"Copy selection"_s);
    const TQZVEditCommandItem* up = list.Find(C::sedUp);
    // Completion mode is left out on purpose of this set: there the Up key has to reach
    // sedCompletionUp, as the resolver test below shows.
    EXPECT_EQ(up->Modes, M::cmForView | M::cmForIncSearch);
    const TQZVEditCommandItem* commit = list.Find(C::sedCompletionCommit);
    EXPECT_EQ(commit->Modes, TQZVEditCommandModes(M::cmForCompletion));
    EXPECT_FALSE(commit->Editable);
    EXPECT_TRUE(commit->Description().isEmpty());
    // Commands without a row have no item at all.
    EXPECT_EQ(list.Find(C::sedSelectNone), nullptr);
    // A null result is how Find reports a command without an item, so callers have to test the
    // pointer before using it.
    EXPECT_EQ(list.Find(C::sedChar), nullptr);
    EXPECT_EQ(EditCommandName(C::sedIncrementalSearchCancel), u"sedIncrementalSearchCancel"_s);
    // Pins the number behind the name, so a command inserted ahead of it in the enum, which would
    // shift the value, is noticed here.
    EXPECT_EQ(int(C::sedIncrementalSearchCancel), 85);
}

TEST(EditViewCommands, SecondItemForACommandIsRefused)
{
    TQZVEditCommandList list;
    // Stands outside the try block, so an error from the first Add fails the test instead of
    // passing for the expected one.
    list.Add(C::sedUndo);
    try {
        list.Add(C::sedUndo);
        // FAIL() returns from the test, so getting here means the duplicate was accepted.
        FAIL() << "no error";
    } catch (const EQZVEditViewError& e) {
        EXPECT_EQ(e.Message(), u"Command items in collection should have unique Command property."_s);
    }
}

TEST(EditViewCommands, ResolverFollowsModesCustomItemsAndSequences)
{
    const TQZVEditCommandList defaults = BuildDefaultCommandList();
    TQZVEditCommandList custom;
    TQZVKeyResolver resolver;
    // Starts as a command that has no default binding, so the values checked below must have been
    // written by Resolve.
    C command = C::sedChar;
    using R = TQZVKeyResolver::TResult;

    // The same key means different commands in different modes.
    EXPECT_EQ(resolver.Resolve(custom, defaults, M::cmForView, key(Qt::Key_Up), command), R::Command);
    EXPECT_EQ(command, C::sedUp);
    EXPECT_EQ(resolver.Resolve(custom, defaults, M::cmForCompletion, key(Qt::Key_Up), command), R::Command);
    EXPECT_EQ(command, C::sedCompletionUp);
    EXPECT_EQ(resolver.Resolve(custom, defaults, M::cmForIncSearch, key(Qt::Key_Backspace), command), R::Command);
    EXPECT_EQ(command, C::sedIncrementalSearchBack);
    // Keypad Enter is Enter.
    EXPECT_EQ(resolver.Resolve(custom, defaults, M::cmForView, key(Qt::Key_Enter, Qt::KeypadModifier), command), R::Command);
    EXPECT_EQ(command, C::sedNewLine);
    // Ctrl+Alt with a letter is AltGr text, never a command.
    EXPECT_EQ(resolver.Resolve(custom, defaults, M::cmForView, key(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier), command), R::NoCommand);

    // A custom item replaces every default binding of its command.
    auto& undo = custom.Add(C::sedUndo);
    // Add hands back the item inside the list, so modes and bindings are filled in place and the
    // next Resolve sees them.
    undo.Modes = M::cmForView;
    undo.Bindings.push_back({key(Qt::Key_Backspace, Qt::AltModifier), {}});
    // Ctrl+Z is still in the defaults, but the custom undo item hides it although its own key is a
    // different one.
    EXPECT_EQ(resolver.Resolve(custom, defaults, M::cmForView, key(Qt::Key_Z, Qt::ControlModifier), command), R::NoCommand);
    EXPECT_EQ(resolver.Resolve(custom, defaults, M::cmForView, key(Qt::Key_Backspace, Qt::AltModifier), command), R::Command);
    EXPECT_EQ(command, C::sedUndo);

    // A two-keystroke custom binding runs on the second key; Esc in between cancels.
    auto& sel = custom.Add(C::sedSelectAll);
    sel.Modes = M::cmForView;
    sel.Bindings.push_back({key(Qt::Key_K, Qt::ControlModifier), key(Qt::Key_B, Qt::ControlModifier)});
    // The start of a custom sequence wins over a default binding of the same key. The resolver now
    // remembers Ctrl+K, so the next call is read as the second key.
    EXPECT_EQ(resolver.Resolve(custom, defaults, M::cmForView, key(Qt::Key_K, Qt::ControlModifier), command), R::Pending);
    EXPECT_EQ(resolver.Resolve(custom, defaults, M::cmForView, key(Qt::Key_B, Qt::ControlModifier), command), R::Command);
    EXPECT_EQ(command, C::sedSelectAll);
    EXPECT_EQ(resolver.Resolve(custom, defaults, M::cmForView, key(Qt::Key_K, Qt::ControlModifier), command), R::Pending);
    EXPECT_EQ(resolver.Resolve(custom, defaults, M::cmForView, key(Qt::Key_Escape), command), R::Cancelled);
    EXPECT_FALSE(resolver.Pending());
    // A second key that matches nothing cancels too, and is not typed.
    EXPECT_EQ(resolver.Resolve(custom, defaults, M::cmForView, key(Qt::Key_K, Qt::ControlModifier), command), R::Pending);
    EXPECT_EQ(resolver.Resolve(custom, defaults, M::cmForView, key(Qt::Key_Q), command), R::Cancelled);
}

TEST(EditViewFoldMap, MapsLinesAndRowsAroundHiddenRanges)
{
    TQZVFoldMap map;
    // Nested and touching ranges merge: lines 3..6 and 10..11 hidden.
    map.SetHidden({{10, 11}, {3, 4}, {4, 6}, {5, 5}});
    ASSERT_EQ(map.Ranges().size(), 2u);
    // Of 20 lines, four (3 to 6) and two (10 and 11) are hidden, which leaves 14 rows.
    EXPECT_EQ(map.RowCount(20), 14);
    // A hidden line takes the row of the nearest visible line above it: 3 and 6 give row 2, 10
    // gives row 5. A visible line loses the hidden ones before it: 12 - 4 - 2 = 6.
    const struct { int line; int row; bool hidden; } rows[] = {
        {0, 0, false}, {2, 2, false}, {3, 2, true}, {6, 2, true}, {7, 3, false},
        {9, 5, false}, {10, 5, true}, {12, 6, false}, {19, 13, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(map.LineToRow(r.line), r.row);
        EXPECT_EQ(map.IsHidden(r.line), r.hidden);
        if (!r.hidden) {
            EXPECT_EQ(map.RowToLine(r.row), r.line);
        }
    }
    map.Clear();
    EXPECT_EQ(map.RowToLine(5), 5);
}
