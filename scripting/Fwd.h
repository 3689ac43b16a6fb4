// Forward declarations of the scripting layer: script languages and source utilities.
#pragma once

namespace qzv {
enum class TQZVScriptLanguage : int;
class EQZVSourceUtils;
struct TQZVSrcUtilsParam;
class TQZVSrcUtilsProc;
struct TQZVEventParam;
struct TQZVEventTypeInfo;
class TQZVSourceUtils;
class TLangTraits;
} // namespace qzv
