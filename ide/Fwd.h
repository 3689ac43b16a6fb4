// Forward declarations of the IDE services: the project model and its views.
#pragma once

namespace qzv {
struct TQZVProjNodeClass;
class TQZVProjNode;
class TQZVProjDocument;
class TQZVProjDocOpenContext;
class TQZVOpenedDocument;
class TQZVProjectManager;
class TQZVProjectManagerView;
class TQZVProjTreeItem;
class IQZVDocEditorsView;
class TQZVScriptProject;
class TQZVScriptUnit;
class TQZVScriptForm;
class TQZVScriptFormForm;
class TQZVXmlElement;
} // namespace qzv
