// Sets are typed: a set's value can be tested against its own flags only. The families that
// share a prefix (cs: component state, component style, combo box style; ss: shift state,
// scroll style; mb: dialog buttons, mouse buttons) are the cases where a plain integer set
// compiled a test against the wrong flag and silently read another bit.
#include <platform/rtl/Component.h>
#include <platform/vcl/Controls.h>
#include <platform/vcl/Dialogs.h>

#include <tests/support/TestSupport.h>

#include <type_traits>

namespace qzv::test {
namespace {

static_assert(TestableAgainst<TComponentState, TComponentStateFlag>);
static_assert(TestableAgainst<TComponentStyle, TComponentStyleFlag>);
static_assert(TestableAgainst<TShiftState, TShiftStateFlag>);
static_assert(TestableAgainst<TMsgDlgButtons, TMsgDlgBtn>);
static_assert(TestableAgainst<TControl::TAnchors, TControl::TAnchorKind>);

// ComponentState() & csInheritable read csLoading while both were plain integers.
static_assert(!TestableAgainst<TComponentState, TComponentStyleFlag>);
static_assert(!TestableAgainst<TComponentStyle, TComponentStateFlag>);
static_assert(!TestableAgainst<TComponentState, TControl::TComboBoxStyle>);
static_assert(!TestableAgainst<TShiftState, TControl::TScrollStyle>);
static_assert(!TestableAgainst<TShiftState, TComponentStateFlag>);
static_assert(!TestableAgainst<TMsgDlgButtons, TMouseButton>);
static_assert(!TestableAgainst<TMsgDlgButtons, TShiftStateFlag>);

// Flags combine into their set wherever the code stands: with the operators at global scope,
// any operator| declared in namespace qzv hid them and akLeft | akRight became an int.
static_assert(std::is_same_v<decltype(TControl::akLeft | TControl::akRight), TControl::TAnchors>);
static_assert(std::is_same_v<decltype(TShiftStateFlag::ssShift | TShiftStateFlag::ssCtrl),
                             TShiftState>);

// A set still holds its flags in the platform's bits: streams and script events carry sets as
// the integer of those bits.
static_assert((TComponentStateFlag::csLoading | TComponentStateFlag::csReading).toInt() == 0x3);
static_assert(TShiftState(TShiftStateFlag::ssDouble).toInt() == 0x40);
static_assert(sizeof(TShiftState) == sizeof(int));

} // namespace
} // namespace qzv::test
