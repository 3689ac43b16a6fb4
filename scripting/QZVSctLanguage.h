// The script languages a script control can run and the source utilities can read.
//
// The ordinal values are stored in form files, so the order must never change. The enumeration
// lives in a namespace of its own with a meta-object (Q_NAMESPACE), so the script control's
// published Language property streams and shows by value name ("slPascal"); the rest of the
// code names it qzv::TQZVScriptLanguage.
#pragma once

#include <QObject>

namespace qzv {
namespace script_lang {
Q_NAMESPACE

enum class TQZVScriptLanguage : int {
    slVBScript,
    slJScript,
    slPerl,
    slRexx,
    slTCL,
    slPython,
    slLua,
    slPascal,
    slNativeVb,
};
Q_ENUM_NS(TQZVScriptLanguage)

} // namespace script_lang

using script_lang::TQZVScriptLanguage;

} // namespace qzv
