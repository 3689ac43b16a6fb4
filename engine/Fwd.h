// Forward declarations of the script engine's classes, for headers that hold them by pointer.
#pragma once

namespace qzv {

// Names and compile-time objects (QZVSctClass.h).
class TQZVNameTable;
class TQZVNamedItem;
class TQZVNameHashTable;
struct TQZVIdentifierItem;
class TQZVIdentifierHashTable;
class TQZVGlobalObject;
class TQZVDispIdObject;
class TQZVGlobalValuedObject;
class TQZVVarObject;
class TQZVConstObject;
class TQZVProcObject;
class TQZVExitObject;
class TQZVBreakObject;
class TQZVContinueObject;
class TIntrinsic;
class TQZVExternObject;

// Front-end interfaces and namespaces (QZVSctVMCompBase.h).
struct TQZVNameSearchRes;
class TQZVAbstractNamespace;
class EQZVCompileBase;
class IQZVEmitable;
class IQZVParserCallbacks;
class IQZVParserBase;
class IQZVLanguage;
class TQZVVMBase;

// Bytecode (QZVSctVMByteCode.h).
class TQZVByteCode;
class TQZVCall;
struct TQZVSiteCache; // the machine's (QZVSctVMSiteCache.h)
class TQZVSiteCaches;

// Virtual machine (QZVSctVM.h).
class TQZVVirtMachine;
class TQZVThread;
class TQZVCodeObject;

} // namespace qzv
