// Forward declarations of the studio's application layer.
#pragma once

namespace qzv {
class TfrmMain;
class TfrmEditor;
class IProjectRun;
class UnitScriptsRun;
class LayoutStore;
class StudioDialogs;
struct RunError;
struct TNodeData;
} // namespace qzv
