// Message texts of the formatting and conversion routines (Format, StrToInt, dates, ...).
//
// Each text is the one the platform shows; tests compare these texts exactly.
#pragma once

#include <platform/base/Messages.h>

namespace qzv {

#define QZV_SYS_MESSAGES(X)                                                                        \
    X(InvalidFormat, u"Format '%1' invalid or incompatible with argument")                         \
    X(ArgumentMissing, u"No argument for format '%1'")                                             \
    X(InvalidInteger, u"'%1' is not a valid integer value")                                        \
    X(InvalidFloat, u"'%1' is not a valid floating point value")                                   \
    X(InvalidDate, u"'%1' is not a valid date")                                                    \
    X(InvalidTime, u"'%1' is not a valid time")                                                    \
    X(InvalidDateTime, u"'%1' is not a valid date and time")                                       \
    X(DateEncodeError, u"Invalid argument to date encode")                                         \
    X(TimeEncodeError, u"Invalid argument to time encode")

QZV_DECLARE_MESSAGES(SysMessage, QZV_SYS_MESSAGES)

} // namespace qzv
