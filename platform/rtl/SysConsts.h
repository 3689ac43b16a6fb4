// Message texts of the formatting and conversion routines (Format, StrToInt, dates, ...).
//
// Each text is the one the platform shows; `%1` is filled with QString::arg. Tests compare these
// texts exactly.
#pragma once

namespace qzv::sys_msg {

inline constexpr char16_t InvalidFormat[] = u"Format '%1' invalid or incompatible with argument";
inline constexpr char16_t ArgumentMissing[] = u"No argument for format '%1'";
inline constexpr char16_t InvalidInteger[] = u"'%1' is not a valid integer value";
inline constexpr char16_t InvalidFloat[] = u"'%1' is not a valid floating point value";
inline constexpr char16_t InvalidDate[] = u"'%1' is not a valid date";
inline constexpr char16_t InvalidTime[] = u"'%1' is not a valid time";
inline constexpr char16_t InvalidDateTime[] = u"'%1' is not a valid date and time";
inline constexpr char16_t DateEncodeError[] = u"Invalid argument to date encode";
inline constexpr char16_t TimeEncodeError[] = u"Invalid argument to time encode";

} // namespace qzv::sys_msg
