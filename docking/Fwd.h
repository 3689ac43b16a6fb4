// Forward declarations of the docking model: zones, panels, sites and the manager.
#pragma once

namespace qzv {
struct TSeqItem;
class TSeqHandler;
class TQZVDockZone;
class TQZVDockZoneTree;
class TQZVDockPanel;
class TQZVDockSite;
class TQZVDockSiteComponent;
class TQZVDockManager;
class EQZVDockManager;
struct LayoutElement;
struct TQZVDockComp;
} // namespace qzv
