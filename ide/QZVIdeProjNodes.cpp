// The node classes of script projects and the project file they define.
#include "QZVIdeProjNodes.h"

#include "QZVIdeXmlDoc.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

// Element and attribute names of the project file.
const QString ProjectIdent = u"scriptproject"_s;
const QString UnitIdent = u"scriptunit"_s;
const QString FormIdent = u"scriptform"_s;
const QString LanguageAttr = u"language"_s;
const QString PathAttr = u"path"_s;
const QString FormNameAttr = u"formname"_s;
const QString CodeFileIdent = u"code"_s;
const QString FormFileIdent = u"form"_s;

// The idents are registered once, before any project is read.
const bool identsRegistered = [] {
    // Dynamic initialization within one source file runs in the order of definition, so the ident
    // strings above are already built when this initializer passes them on. Moving the strings
    // below it would register empty names.
    TQZVProjNode::SetNodeClassIdent(TQZVScriptProject::staticClass(), ProjectIdent);
    TQZVProjNode::SetNodeClassIdent(TQZVScriptUnit::staticClass(), UnitIdent);
    TQZVProjNode::SetNodeClassIdent(TQZVScriptForm::staticClass(), FormIdent);
    return true;
}();

// File idents match whatever their case, so "Form" and "form" name the same file.
bool isIdent(const QString& AFileIdent, const QString& AIdent)
{
    return AFileIdent.compare(AIdent, Qt::CaseInsensitive) == 0;
}

// The project passes false for its root element and true for each child element it makes. A unit
// stores its path as an attribute of a child element, so it has no meaning for false and raises
// instead of touching the document's root.
[[noreturn]] void notOwnElement()
{
    throw EQZVProjectManager(projMgrMessageText(ProjMgrMessage::InternalError)
                                 .arg(u"a unit is read from and written to its own element"_s));
}

} // namespace

// ---- project ----

QString TQZVScriptProject::ImageName() const { return u"QZV_PROJPROJECT"_s; }
QString TQZVScriptProject::GetDefaultName() const { return u"Project"_s; }
QString TQZVScriptProject::GetFileExt() const { return u".xml"_s; }

// Parsing and the root check both finish before LoadFromXML creates the first node, so malformed
// XML or a wrong root raises with no unit added. The tree only has to live until LoadFromXML
// returns, because the nodes take strings out of it.
void TQZVScriptProject::LoadFromFile(const QString& AFilePath)
{
    const std::unique_ptr<TQZVXmlElement> root =
        TQZVXmlElement::Parse(ReadWholeFile(AFilePath), AFilePath);
    if (root->Name().compare(ProjectIdent, Qt::CaseInsensitive) != 0)
        throw EQZVProjectFileError(AFilePath, projMgrMessageText(ProjMgrMessage::WrongRootNode));
    LoadFromXML(*root, false);
}

// Turns each child element into a node, in file order. An unregistered element name raises
// part-way, when the nodes for the elements before it have already been created.
void TQZVScriptProject::LoadFromXML(const TQZVXmlElement& ANode, bool)
{
    FLanguageName = ANode.Attribute(LanguageAttr);
    for (int i = 0; i < ANode.ChildCount(); ++i) {
        const TQZVXmlElement& element = ANode.Child(i);
        const TQZVProjNodeClass* nodeClass = ProjMgr().GetNodeClass(element.Name());
        if (!nodeClass)
            throw EQZVProjectFileError(
                NewFilePath(),
                projMgrMessageText(ProjMgrMessage::NodeClassNotRegistered).arg(element.Name()));
        // The node is created under this project before it loads, because a unit finds the folder
        // for its relative path through its parent document.
        ProjMgr().New(this, nodeClass)->LoadFromXML(element, true);
    }
}

void TQZVScriptProject::SaveToFile(const QString& AFilePath)
{
    TQZVXmlElement root(Ident());
    // Writes every unit first (see SaveToXML): the project file goes last, so an interrupted
    // save leaves the old project file with all the files it names.
    SaveToXML(root, false);
    WriteWholeFile(AFilePath, root.ToBytes());
}

// Not a pure conversion to XML: each unit's SaveToXML also saves that unit's files. The children
// are written in node order, which is the order LoadFromXML recreates them in.
void TQZVScriptProject::SaveToXML(TQZVXmlElement& ANode, bool)
{
    ANode.SetAttribute(LanguageAttr, FLanguageName);
    for (int i = 0; i < NodeCount(); ++i) {
        TQZVProjNode* child = Nodes(i);
        child->SaveToXML(ANode.AddChild(child->Ident()), true);
    }
}

// ---- unit ----

QString TQZVScriptUnit::ImageName() const { return u"QZV_PROJUNIT"_s; }
QString TQZVScriptUnit::GetDefaultName() const { return u"Unit"_s; }
QString TQZVScriptUnit::GetFileExt() const { return u".sct"_s; }

// While a load or save gives the project a NewFilePath, that path wins over FilePath. Saving a
// project from /a/p.xml to /b/p.xml thus makes the unit paths relative to /b, where the new file
// will be read from. A unit with no parent document falls back to its own folder.
QString TQZVScriptUnit::ProjectFolder() const
{
    const TQZVProjDocument* project = FindParentDocument();
    if (!project)
        return projpath::Folder(FilePath());
    const QString path =
        project->NewFilePath().isEmpty() ? project->FilePath() : project->NewFilePath();
    return projpath::Folder(path);
}

// Opens the file only to prove that it can be read; QFile closes it again on return. Folders are
// tested first so that they get their own message instead of a general open error.
void TQZVScriptUnit::CheckReadable(const QString& AFilePath)
{
    if (QFileInfo(AFilePath).isDir())
        throw EQZVProjectFileError(AFilePath, projMgrMessageText(ProjMgrMessage::IsFolder));
    QFile file(AFilePath);
    if (!file.open(QIODevice::ReadOnly))
        throw EQZVProjectFileError(
            AFilePath, projMgrMessageText(ProjMgrMessage::CannotOpen).arg(file.errorString()));
}

void TQZVScriptUnit::LoadFromXML(const TQZVXmlElement& ANode, bool AOwnElement)
{
    if (!AOwnElement)
        notOwnElement();
    // A missing path attribute and an empty one both read as an empty string, so both end here.
    // The message carries the element's name and line, since there is no unit path to name.
    const QString stored = ANode.Attribute(PathAttr);
    if (stored.isEmpty()) {
        const TQZVProjDocument* project = FindParentDocument();
        throw EQZVProjectFileError(project ? project->NewFilePath() : QString(),
                                   projMgrMessageText(ProjMgrMessage::NoUnitPath)
                                       .arg(ANode.Name())
                                       .arg(ANode.Line()));
    }
    LoadDocument(projpath::Resolve(stored, ProjectFolder()));
}

// Saves the unit first and reads FilePath only afterwards, so the stored path is the one the unit
// has once saved. If SaveDocument raises, the attribute is not set and the project file is not
// written.
void TQZVScriptUnit::SaveToXML(TQZVXmlElement& ANode, bool AOwnElement)
{
    if (!AOwnElement)
        notOwnElement();
    SaveDocument(false);
    // Relative here and Resolve in LoadFromXML must start from the same folder, which is why both
    // take it from ProjectFolder.
    ANode.SetAttribute(PathAttr, projpath::Relative(FilePath(), ProjectFolder()));
}

// The unit's text is read by its editor when it opens; loading only checks that it can be, so
// that a project naming a lost file fails here, naming the file, rather than later and vaguely.
void TQZVScriptUnit::LoadFromFile(const QString& AFilePath) { CheckReadable(AFilePath); }

// AFilePath is the destination and FilePath the unit's present file. The two differ on Save As,
// where the present file is the source to copy if no editor supplies the text.
void TQZVScriptUnit::SaveToFile(const QString& AFilePath)
{
    SaveAssociatedFile(CodeFileIdent, AFilePath, FilePath());
}

// Gives null for an ident the unit does not have, so callers must test the result. TQZVScriptForm
// handles its own ident first and leaves the others to this method.
std::unique_ptr<TStream> TQZVScriptUnit::GetFileStream(const QString& AFileIdent)
{
    if (isIdent(AFileIdent, CodeFileIdent))
        return ProjMgr().CreateStream(FilePath(), skRead);
    return nullptr;
}

// ---- form ----

QString TQZVScriptForm::FormFileExt() { return u".sfm"_s; }
QString TQZVScriptForm::ImageName() const { return u"QZV_PROJFORM"_s; }

void TQZVScriptForm::CreateChildren() { ProjMgr().New<TQZVScriptFormForm>(this); }

void TQZVScriptForm::SetFormName(const QString& AValue)
{
    // An unchanged name returns early and so causes no view update. This includes loading a form
    // without a formname attribute while the name is still empty.
    if (AValue == FFormName)
        return;
    FFormName = AValue;
    UpdateViews();
}

void TQZVScriptForm::LoadFromXML(const TQZVXmlElement& ANode, bool AOwnElement)
{
    // The unit part goes first: if its path is missing or a file cannot be read, this raises and
    // the form name stays as it was.
    TQZVScriptUnit::LoadFromXML(ANode, AOwnElement);
    SetFormName(ANode.Attribute(FormNameAttr));
}

void TQZVScriptForm::SaveToXML(TQZVXmlElement& ANode, bool AOwnElement)
{
    TQZVScriptUnit::SaveToXML(ANode, AOwnElement);
    ANode.SetAttribute(FormNameAttr, FFormName);
}

void TQZVScriptForm::LoadFromFile(const QString& AFilePath)
{
    TQZVScriptUnit::LoadFromFile(AFilePath);
    CheckReadable(projpath::ChangeFileExt(AFilePath, FormFileExt()));
}

void TQZVScriptForm::SaveToFile(const QString& AFilePath)
{
    TQZVScriptUnit::SaveToFile(AFilePath);
    // The form file's destination is derived from AFilePath and its source from FilePath, so on
    // Save As the pair moves together and keeps a common base name.
    SaveAssociatedFile(FormFileIdent, projpath::ChangeFileExt(AFilePath, FormFileExt()),
                       FormFilePath());
}

std::unique_ptr<TStream> TQZVScriptForm::GetFileStream(const QString& AFileIdent)
{
    if (isIdent(AFileIdent, FormFileIdent))
        return ProjMgr().CreateStream(FormFilePath(), skRead);
    return TQZVScriptUnit::GetFileStream(AFileIdent);
}

// ---- form node ----

QString TQZVScriptFormForm::GetDisplayName() const
{
    // The name is read from the parent on each call and not kept here, so it cannot go stale;
    // SetFormName only has to update the views.
    const auto* form = dynamic_cast<const TQZVScriptForm*>(Parent());
    return form ? form->FormName() : TQZVProjNode::GetDisplayName();
}

QString TQZVScriptFormForm::ImageName() const { return u"QZV_PROJFORMFORM"_s; }

} // namespace qzv
