// Forward declarations of the host binding: wrapper classes, wrappers, member tables.
#pragma once

namespace qzv {
// Lets headers name the binding's types in pointers and references without including their
// definitions, which also allows types that refer to each other. The types are incomplete here:
// creating one, deriving from it or using a member needs the full definition.
struct TQZVInvokeItem;
class TQZVDispArgs;
class TQZVDispInfo;
class TQZVWrapperData;
class TQZVClassWrapperData;
class TQZVRecordWrapperData;
class TQZVUnitWrapperData;
class TQZVWrapperClass;
class TQZVTypeWrapperClass;
class TQZVPredTypeWrapperClass;
class TQZVClassWrapperClass;
class TQZVMetaclassWrapperClass;
class TQZVRecordWrapperClass;
class TQZVEnumWrapperClass;
class TQZVSetWrapperClass;
class TQZVSubrangeWrapperClass;
class TQZVEventWrapperClass;
class TQZVUnitWrapperClass;
class TQZVExceptionWrapperClass;
class TQZVDispWrapper;
class TQZVClassWrapper;
class TQZVRecordWrapper;
class TQZVEventWrapper;
class TQZVUnitWrapper;
class TQZVExceptionWrapper;
class TQZVMetatypeWrapper;
class TQZVScriptHandlerWrapper;
class TQZVScriptControlLink;
class TQZVEventHandlers;
} // namespace qzv
