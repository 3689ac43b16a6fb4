// Message texts of the designed module. Tests compare these texts exactly.
#pragma once

namespace qzv::dsg_msg {

// CheckCompName falls back on this text only when the validation hook left no message of its own.
inline constexpr char16_t InvalidCompName[] = u"''%1'' is not a valid component name";
// %1 takes the handler's name, not the owner's.
inline constexpr char16_t InvalidEventOwner[] = u"'%1' has invalid event handler owner.";
// CheckEventHandler raises this after the owner check, so a value wrong in both ways reports the
// owner.
inline constexpr char16_t InvalidEventName[] = u"'%1' is not a valid event handler name.";
inline constexpr char16_t RootNotAssigned[] = u"Root is not assigned.";
inline constexpr char16_t FileError[] = u"%1: %2";
inline constexpr char16_t EmptyFrameModuleName[] = u"Can't insert frame module with empty name.";
inline constexpr char16_t FrameModuleNotFound[] = u"Frame module %1 is not found.";
inline constexpr char16_t FrameNotInherited[] =
    u"Frame-copy '%1' is not inherits from provided frame module '%2' root class.";

} // namespace qzv::dsg_msg
