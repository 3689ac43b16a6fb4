// The script languages a script control can run and the source utilities can read.
//
// The ordinal values are stored in form files, so the order must never change.
#pragma once

namespace qzv {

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

} // namespace qzv
