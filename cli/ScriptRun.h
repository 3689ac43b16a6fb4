// Running a script file through a script control: qzv-script's run path.
//
// The control runs the text in the dialect the options name (Pascal or VB) with every registered unit published, members as global
// names (SysUtils: the exception classes), but System's members, which would hide the dialect's
// built-in routines of the same names. Errors print as
// `FILE:LINE:COLUMN: error: MESSAGE`: the control adds no source information to messages
// (ExceptionSourceInfo off); compile errors carry their position, runtime errors are placed at
// the innermost place the exception passed (TQZVScriptHost).
#pragma once

#include <scripting/QZVSctLanguage.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qzv {

class TQZVScriptControl;

struct TScriptRunOptions {
    QString File; // for messages
    QString Text; // the script
    TQZVScriptLanguage Language = TQZVScriptLanguage::slPascal; // slPascal or slNativeVb
    // After the main code: the global routine to call with string arguments; a function's
    // result is printed on its own line.
    std::optional<QString> CallName;
    QStringList CallArgs;
};

// Called with the control once it has its language, source and units and before it is
// prepared: the place to attach a debugger (SetDebugger, DebugName, breakpoints). What it raises
// is reported like a script error.
using TScriptControlSetup = std::function<void(TQZVScriptControl& AControl)>;

// Runs the script to its end (and the call); false when it failed, the error printed.
bool RunScript(const TScriptRunOptions& AOptions, const TScriptControlSetup& ASetup = {});

} // namespace qzv
