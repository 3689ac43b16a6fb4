// Forward declarations of the form designer.
#pragma once

namespace qzv {

class TQZVModule;
class IQZVModuleNotifier;
class TNameReplaces;
struct TEventHandler;
struct TQZVEventValue;
class TQZVDesignObjects;
class IQZVDsgObjsNotifier;
class IQZVService;

} // namespace qzv
