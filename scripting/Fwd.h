// Forward declarations of the scripting layer: script languages, source utilities, the script
// control and its runners.
#pragma once

namespace qzv {
namespace script_lang {
enum class TQZVScriptLanguage : int;
}
using script_lang::TQZVScriptLanguage;
enum TQZVScriptLangKind : int;
enum TQZVScriptControlState : int;
enum TNamedItemKind : int;
struct TNamedItem;
class TQZVScriptControl;
class TRunnerBase;
class TNativeRunner;
class TQZVPreparedCode;
class EQZVSourceUtils;
struct TQZVSrcUtilsParam;
class TQZVSrcUtilsProc;
struct TQZVEventParam;
struct TQZVEventTypeInfo;
class TQZVSourceUtils;
class TLangTraits;
} // namespace qzv
