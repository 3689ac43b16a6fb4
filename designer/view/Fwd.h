// Forward declarations of the designer surface.
#pragma once

namespace qzv {

class TQZVDesigner;
class TQZVDesignHistory;
class IQZVDesignerNotifier;
class IQZVCompInsService;
class IQZVCompImageService;
class IQZVObjEditService;

} // namespace qzv
