// Project documents: default names, open, load, save and the files behind a document.
#include "QZVIdeProjMgr.h"

#include "QZVIdeProjMgr_p.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

using projmgr_detail::internalError;

// A path with no separator gives -1 from both searches, so the result is 0 and the whole string is
// the name. For "src\a/b.pas" the later separator is at 5 and the name starts at 6.
qsizetype nameStart(const QString& APath)
{
    return std::max(APath.lastIndexOf(u'/'), APath.lastIndexOf(u'\\')) + 1;
}

// File names of the documents under ADocument (not inside other documents), except ASelf's.
void collectFileNames(const TQZVProjNode& ANode, const TQZVProjDocument* ASelf, QStringList& AOut,
                      const std::function<QString(const TQZVProjDocument&)>& APathOf)
{
    for (int i = 0; i < ANode.NodeCount(); ++i) {
        const TQZVProjNode* child = ANode.Nodes(i);
        // A nested document contributes its own name but is not entered, while other nodes are
        // searched through. Names are therefore compared only among documents that share the
        // nearest parent document.
        if (const auto* document = dynamic_cast<const TQZVProjDocument*>(child)) {
            if (document != ASelf)
                AOut << projpath::FileName(APathOf(*document));
        } else {
            collectFileNames(*child, ASelf, AOut, APathOf);
        }
    }
}

} // namespace

// ---- paths ----

namespace projpath {

QString FileName(const QString& APath) { return APath.mid(nameStart(APath)); }

// A dot counts only inside the file name. In "lib.v2/unit" the dot is at 3 and the name starts at
// 7, so AExt is appended; "lib.v2/unit.pas" loses ".pas" first. An empty AExt just strips the old
// extension.
QString ChangeFileExt(const QString& APath, const QString& AExt)
{
    const qsizetype dot = APath.lastIndexOf(u'.');
    return (dot >= nameStart(APath) ? APath.left(dot) : APath) + AExt;
}

// Accepts either slash or a drive letter on every platform, because stored paths may come from
// another system. "C:unit.pas" also counts as rooted.
bool HasRoot(const QString& APath)
{
    if (APath.startsWith(u'/') || APath.startsWith(u'\\'))
        return true;
    return APath.size() >= 2 && APath[0].isLetter() && APath[0].unicode() < 128 &&
           APath[1] == u':';
}

// Backslashes become slashes before QDir sees the path, since outside Windows QDir would take them
// for name characters. "..\lib\a.pas" in "/p/app" gives "/p/lib/a.pas". A rooted path only has its
// slashes changed.
QString Resolve(const QString& AStored, const QString& AFolder)
{
    QString path = AStored;
    path.replace(u'\\', u'/');
    if (HasRoot(AStored))
        return path;
    return QDir::cleanPath(QDir(AFolder).filePath(path));
}

QString Relative(const QString& APath, const QString& AFolder)
{
    return QDir::toNativeSeparators(QDir(AFolder).relativeFilePath(APath));
}

QString Folder(const QString& AFilePath) { return QFileInfo(AFilePath).absolutePath(); }

// Compares by text after making both paths absolute and removing "." and ".." parts, so the files
// need not exist. Symbolic links are not followed.
bool SameFile(const QString& A, const QString& B)
{
    const QString a = QDir::cleanPath(QFileInfo(A).absoluteFilePath());
    const QString b = QDir::cleanPath(QFileInfo(B).absoluteFilePath());
#ifdef Q_OS_WIN
    return a.compare(b, Qt::CaseInsensitive) == 0;
#else
    return a == b;
#endif
}

} // namespace projpath

// ---- documents ----

// Load and save phases set state flags and the path in progress; this puts them back on every
// exit, cancel and error included, so a failed save leaves the document as it was.
class DocumentPhase {
public:
    // Holds references to the document's own fields, so it must not outlive the document. The
    // destructor clears the given flags rather than restoring earlier values, so phases must not
    // nest; the checks in LoadDocument and SaveDocument prevent that.
    DocumentPhase(TQZVProjDocumentState& AState, QString& ANewPath, TQZVProjDocumentState AFlags,
                  const QString& APath)
        : FState(AState), FNewPath(ANewPath), FFlags(AFlags)
    {
        FState |= AFlags;
        FNewPath = APath;
    }
    ~DocumentPhase()
    {
        FState &= ~FFlags;
        FNewPath.clear();
    }
    DocumentPhase(const DocumentPhase&) = delete;
    DocumentPhase& operator=(const DocumentPhase&) = delete;

private:
    TQZVProjDocumentState& FState;
    QString& FNewPath;
    TQZVProjDocumentState FFlags;
};

TQZVProjDocument::~TQZVProjDocument() = default;

// The destructor is defaulted and does no unbinding, so this must run first or the opened document
// would keep FNode pointing at a destroyed document.
void TQZVProjDocument::BeforeDestroy() { unbindOpened(); }

void TQZVProjDocument::unbindOpened()
{
    TQZVOpenedDocument* opened = FOpenedDocument;
    if (!opened)
        return;
    // The view is fetched first, then both links are cut before it is told, so its callback
    // already finds the two sides separate and a repeated call returns early.
    IQZVDocEditorsView* view = ProjMgr().EditorsView();
    FOpenedDocument = nullptr;
    opened->FNode = nullptr;
    if (view)
        view->OpenedDocumentUnbound(*opened);
}

// The default name is chosen on first request and then kept. With default name "Unit", extension
// ".pas" and siblings Unit1.pas and unit2.pas, the result is Unit3.pas, as case is ignored.
QString TQZVProjDocument::FilePath() const
{
    if (FFilePath.isEmpty()) {
        QStringList taken;
        // Reads FFilePath directly instead of calling FilePath(), so naming this document does not
        // also assign names to unnamed siblings.
        if (const TQZVProjDocument* parent = FindParentDocument())
            collectFileNames(*parent, this, taken,
                             [](const TQZVProjDocument& A) { return A.FFilePath; });
        for (int n = 1;; ++n) {
            const QString name = GetDefaultName() + QString::number(n) + GetFileExt();
            if (!taken.contains(name, Qt::CaseInsensitive)) {
                FFilePath = name;
                break;
            }
        }
    }
    return FFilePath;
}

// Stores the path before announcing it, so listeners read the new value; an unchanged path
// announces nothing.
void TQZVProjDocument::takeFilePath(const QString& APath)
{
    if (APath == FFilePath)
        return;
    FFilePath = APath;
    if (ProjMgr().announcing())
        ProjMgr().DoFilePathChanged(*this);
}

QString TQZVProjDocument::GetDisplayName() const { return projpath::FileName(FilePath()); }

bool TQZVProjDocument::Open(bool AShowEditor)
{
    if (FDocumentState & TQZVProjDocumentStateFlag::dsOpening)
        internalError(projMgrMessageText(ProjMgrMessage::OpenInProgress));
    {
        FDocumentState |= TQZVProjDocumentStateFlag::dsOpening;
        // Clears dsOpening even when DoOpen throws; otherwise every later Open would be refused as
        // already in progress.
        struct Restore {
            TQZVProjDocumentState& State;
            ~Restore() { State.setFlag(TQZVProjDocumentStateFlag::dsOpening, false); }
        } restore{FDocumentState};
        if (!Opened()) {
            TQZVProjDocOpenContext context(*this);
            ProjMgr().DoOpen(AShowEditor, context);
        }
    }
    // DoOpen may finish without binding an opened document, so Opened() is tested again. Showing
    // comes after dsOpening has been cleared.
    if (AShowEditor && Opened())
        FOpenedDocument->DoShow();
    return Opened();
}

std::unique_ptr<TStream> TQZVProjDocument::OpenFileStream(const QString& AFileIdent)
{
    if (FIsNew)
        internalError(projMgrMessageText(ProjMgrMessage::NeverSaved).arg(FilePath()));
    // A null stream means the identifier is unknown to this document. It is turned into an error
    // here so that callers need no null check.
    std::unique_ptr<TStream> stream = GetFileStream(AFileIdent);
    if (!stream)
        internalError(
            projMgrMessageText(ProjMgrMessage::UnknownFileIdent).arg(FilePath(), AFileIdent));
    return stream;
}

void TQZVProjDocument::Close()
{
    if (FOpenedDocument)
        FOpenedDocument->DoClose();
}

void TQZVProjDocument::LoadDocument(const QString& AFilePath)
{
    if (Opened() || IsModified(false) ||
        (FDocumentState &
         (TQZVProjDocumentStateFlag::dsLoading | TQZVProjDocumentStateFlag::dsSaving)))
        internalError(projMgrMessageText(ProjMgrMessage::LoadOpenedOrModified));
    {
        DocumentPhase phase(FDocumentState, FNewFilePath, TQZVProjDocumentStateFlag::dsLoading,
                            AFilePath);
        // Loading comes first: if it throws, the modified mark, FIsNew and the stored path keep
        // their earlier values.
        LoadFromFile(AFilePath);
        setModified(false);
        FIsNew = false;
        takeFilePath(AFilePath);
    }
    // Runs after the phase block has closed, so views refresh with the loading flag already
    // cleared.
    UpdateViews();
}

void TQZVProjDocument::SaveDocument(bool AChangeName)
{
    if (!NeedSave() && !AChangeName)
        return;
    if (FDocumentState &
        (TQZVProjDocumentStateFlag::dsLoading | TQZVProjDocumentStateFlag::dsSaving))
        internalError(projMgrMessageText(ProjMgrMessage::NotSaving));
    QString path = FilePath();
    // A document never saved has to be given a path even when no rename was asked for.
    if (AChangeName || FIsNew) {
        if (!ProjMgr().DoSaveAs(*this, path))
            throw ESaveCancel(u"Save cancelled"_s);
        // A bare name (the default one confirmed unchanged) belongs beside the parent document,
        // not in whatever folder the process happens to run in.
        const TQZVProjDocument* parent = FindParentDocument();
        // HasRoot is tested as well because QFileInfo outside Windows calls "C:\x.pas" relative.
        if (parent && QFileInfo(path).isRelative() && !projpath::HasRoot(path)) {
            // While the parent is itself being saved, its target path wins over its old one. With
            // the parent going to /new/App.prj, "Unit1.pas" becomes /new/Unit1.pas.
            const QString parentPath = parent->FNewFilePath.isEmpty() ? parent->FilePath()
                                                                      : parent->FNewFilePath;
            if (QFileInfo(parentPath).isAbsolute())
                path = projpath::Resolve(path, projpath::Folder(parentPath));
        }
    }
    // Applied after DoSaveAs, so the document's own extension replaces whatever was chosen:
    // "Main.txt" becomes "Main.pas" when GetFileExt gives ".pas".
    path = projpath::ChangeFileExt(path, GetFileExt());
    {
        TQZVProjDocumentState phaseFlags = TQZVProjDocumentStateFlag::dsSaving;
        phaseFlags.setFlag(TQZVProjDocumentStateFlag::dsChangeName, AChangeName);
        DocumentPhase phase(FDocumentState, FNewFilePath, phaseFlags, path);
        // Opens without showing, so that a bound editor can supply contents in SaveAssociatedFile.
        Open(false);
        if (Opened() && !FOpenedDocument->DoBeforeSave(path))
            throw ESaveCancel(u"Save cancelled"_s);
        // FIsNew and the old path must stay in place until SaveToFile returns, because
        // SaveAssociatedFile reads FIsNew to choose its rule.
        SaveToFile(path);
        setModified(false);
        FIsNew = false;
        takeFilePath(path);
        // DoAfterSave still runs inside the saving phase, but the document already has its new
        // path and is marked unmodified.
        if (Opened())
            FOpenedDocument->DoAfterSave(path);
    }
    UpdateViews();
}

void TQZVProjDocument::LoadFromFile(const QString&) {}
void TQZVProjDocument::SaveToFile(const QString&) {}
std::unique_ptr<TStream> TQZVProjDocument::GetFileStream(const QString&) { return nullptr; }
// With this empty name and the empty extension below, FilePath yields "1", "2" and so on unless a
// subclass overrides them.
QString TQZVProjDocument::GetDefaultName() const { return {}; }
QString TQZVProjDocument::GetFileExt() const { return {}; }

// Saving a file the document has (rules, in order):
//  1. an editor is bound and writes the contents itself: those bytes replace the file;
//  2. a document never saved has no contents but its editor's: an empty file;
//  3. Save As to another file: the old file's bytes are copied there (so a form file the
//     designer has not rewritten keeps every byte);
//  4. otherwise the file on disk already holds the contents.
void TQZVProjDocument::SaveAssociatedFile(const QString& AFileIdent, const QString& ANewPath,
                                          const QString& AOldPath)
{
    if (!(FDocumentState & TQZVProjDocumentStateFlag::dsSaving))
        internalError(projMgrMessageText(ProjMgrMessage::NotSaving));
    if (Opened()) {
        TMemoryStream contents;
        // A false result means the editor does not write this file itself; the buffer is dropped
        // and the later rules decide.
        if (FOpenedDocument->DoSaveFile(AFileIdent, contents)) {
            WriteWholeFile(ANewPath, contents.Bytes());
            return;
        }
    }
    if (FIsNew)
        WriteWholeFile(ANewPath, {});
    else if ((FDocumentState & TQZVProjDocumentStateFlag::dsChangeName) &&
             !projpath::SameFile(ANewPath, AOldPath))
        WriteWholeFile(ANewPath, ReadWholeFile(AOldPath));
}

// Commit is reached only when WriteBuffer has not thrown. Stream errors are rethrown with the file
// path attached, and errors already in that form pass unchanged.
void TQZVProjDocument::WriteWholeFile(const QString& AFilePath, const QByteArray& ABytes)
{
    try {
        std::unique_ptr<TStream> stream = ProjMgr().CreateStream(AFilePath, skWrite);
        stream->WriteBuffer(ABytes);
        if (auto* file = dynamic_cast<TQZVSaveFileStream*>(stream.get()))
            file->Commit();
    } catch (const EQZVProjectFileError&) {
        throw;
    } catch (const EStreamError& error) {
        throw EQZVProjectFileError(
            AFilePath, projMgrMessageText(ProjMgrMessage::CannotWrite).arg(error.Message()));
    }
}

QByteArray TQZVProjDocument::ReadWholeFile(const QString& AFilePath)
{
    try {
        std::unique_ptr<TStream> stream = ProjMgr().CreateStream(AFilePath, skRead);
        QByteArray bytes;
        char buffer[65536];
        // Reads up to 65536 bytes at a time until nothing more comes: 100000 bytes arrive as
        // 65536, then 34464, then a read of 0 ends the loop.
        for (qint64 n; (n = stream->Read(buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, n);
        // Streams report a read error as a short read; a copy cut short would pass for the file.
        if (bytes.size() < stream->Size())
            throw EQZVProjectFileError(
                AFilePath, projMgrMessageText(ProjMgrMessage::ShortRead).arg(bytes.size()));
        return bytes;
    } catch (const EQZVProjectFileError&) {
        throw;
    } catch (const EStreamError& error) {
        throw EQZVProjectFileError(
            AFilePath, projMgrMessageText(ProjMgrMessage::CannotRead).arg(error.Message()));
    }
}

} // namespace qzv
