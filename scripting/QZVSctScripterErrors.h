// The script control's exception family and its fixed messages (the control, its runners and
// the script debugger raise them).
#pragma once

#include <platform/base/Exception.h>

#include <QString>

namespace qzv {

QZV_DECLARE_EXCEPTION(EQZVScriptControl, Exception)

// Messages of the script control family, one table. ORDER SCRIPTER_MESSAGES: ids and texts come
// from here. %1 is filled with the name as the caller wrote it.
#define QZV_SCRIPTER_MESSAGES(X)                                                                   \
    X(InvalidState, "Invalid script control state")                                                \
    X(InvalidLanguageName, "Invalid script language name.")                                        \
    X(MixedLanguageKinds, "Cannot connect ActiveX and Pascal scripts to single debugger.")         \
    X(PropertyNotFound, "Property not found: %1")                                                  \
    X(NameExists, "Object or value named '%1' already exists.")                                    \
    X(ValueRequired, "Value named item required. '%1' is an object.")                              \
    X(CannotCreateEngine, "Can't create script engine '%1'")                                       \
    X(NotInBreak, "Script debugger is not in Break.")                                              \
    X(DuplicateBreakpointLines, "Duplicate breakpoint lines found.")                               \
    X(VariablesHasRoot, "Variables already has root.")

enum class ScripterMessage {
#define QZV_SCRIPTER_MESSAGE_ID(id, text) id,
    QZV_SCRIPTER_MESSAGES(QZV_SCRIPTER_MESSAGE_ID)
#undef QZV_SCRIPTER_MESSAGE_ID
};

// The fixed text of a message with its %1 placeholder filled by AArg (when there is one).
QString scripterMessage(ScripterMessage AId, const QString& AArg = {});

// Raises EQZVScriptControl with the message AId.
[[noreturn]] void raiseScriptControl(ScripterMessage AId, const QString& AArg = {});

} // namespace qzv
