// Forward declarations of the debugger views.
#pragma once

namespace qzv {
// Names the debugger view and model classes without defining them, so headers can hold pointers
// and references without including the full definitions.
class TQZVDebuggerSource;
class IQZVDbgSourceNotifier;
class TQZVCallStackModel;
class TQZVCallStackView;
class TQZVCallStackComboBox;
class TQZVVarsModel;
class TQZVVarsTreeBase;
class TQZVVariablesView;
class TQZVWatchItem;
class TQZVWatchItems;
class TQZVWatchView;
class TQZVBreakpointsModel;
class TQZVBreakpointsView;
class TQZVEventLogModel;
class TQZVEventLogView;
} // namespace qzv
