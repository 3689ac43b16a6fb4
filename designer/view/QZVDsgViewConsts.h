// Message texts of the designer surface. Tests compare these texts exactly.
#pragma once

namespace qzv::dsg_msg {

// Being inline constexpr, each text is one object shared by the whole program, and as UTF-16 it
// becomes a QString without decoding.
inline constexpr char16_t DesignerMustBeActive[] = u"Designer must be active";
inline constexpr char16_t DesignerMustBeInactive[] = u"Designer must be inactive";
inline constexpr char16_t SameSelectionLists[] =
    u"Selection and RootChildren must not refer to the same component.";
inline constexpr char16_t DesignControlNotSpecified[] = u"Design control not specified";
inline constexpr char16_t SelectionNotSpecified[] = u"Selection component not specified";
inline constexpr char16_t CannotSelect[] = u"Component '%1' can not be selected";
inline constexpr char16_t NoVisualRepresentation[] = u"Component '%1' has no visual representation";
// The CR LF inside the text is part of it, so a changed break or word fails an exact comparison
// just as a changed name would.
inline constexpr char16_t DeleteLockedOne[] =
    u"Component '%1' or one of its childrens can not\r\nbe deleted because they are locked";
inline constexpr char16_t DeleteLockedMany[] = u"Some components are locked. Can not delete components";
inline constexpr char16_t ComponentExists[] = u"A component named %1 already exists";
inline constexpr char16_t ClipboardEmpty[] = u"The clipboard holds no components.";
inline constexpr char16_t ClipboardNotForm[] = u"The clipboard text is not a form stream: %1";
inline constexpr char16_t ClipboardBadStream[] = u"The components on the clipboard cannot be pasted: %1";
inline constexpr char16_t PasteLocked[] = u"Nothing can be inserted into '%1': it is locked";
// Filled with chained arg() calls, a first value containing "%2" would itself be replaced by the
// second value; arg(a, b) fills both in one pass.
inline constexpr char16_t HintComponent[] = u"%1: %2";
inline constexpr char16_t HintMove[] = u"%1, %2";
inline constexpr char16_t HintSize[] = u"%1 x %2";

// Undo step names, shown in the Edit menu as "Undo %1".
inline constexpr char16_t StepMove[] = u"Move";
inline constexpr char16_t StepSize[] = u"Size";
inline constexpr char16_t StepInsert[] = u"Insert";
inline constexpr char16_t StepDelete[] = u"Delete";
inline constexpr char16_t StepPaste[] = u"Paste";
inline constexpr char16_t StepCut[] = u"Cut";
inline constexpr char16_t StepAlign[] = u"Align";
inline constexpr char16_t StepOrder[] = u"Order";
// The one step name with a placeholder: it must be filled before the name is used as a label, so
// that "Caption" gives "Change Caption" and the menu then reads "Undo Change Caption".
inline constexpr char16_t StepProperty[] = u"Change %1";

} // namespace qzv::dsg_msg
