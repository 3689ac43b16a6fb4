// Forward declarations of the dock widgets.
#pragma once

namespace qzv {
struct TQZVDockViewStyle;
class TQZVDockPanelFrame;
class TQZVDockSiteView;
class TQZVDockOverlay;
class TQZVFloatingForm;
class TQZVDockViewManager;
struct TQZVDockDropTarget;
} // namespace qzv
