// Project manager: a project as a tree of nodes, documents and their files, the opened-document
// binding to editors, and the model behind the project tree view.
//
// Ownership: the manager owns the root; a node owns its children (FNodes). FDocuments lists the
// children that are documents, the same objects. A document and its TQZVOpenedDocument refer to
// each other and each side clears the other when it goes. Views and the editors view are plain
// references that unregister themselves.
//
// Node lifetime: nodes are made by TQZVProjectManager::New (never with `new` by callers), which
// constructs, links the node under its parent, lets it build its own children (CreateChildren),
// then announces it (DoAddition). Delete runs the destruction steps while the object is still
// whole: unbind, drop tree items, free children first to last, leave the parent, DoDeletion.
//
// Saving writes every file through a temporary file renamed into place. A project's units are
// written before the project file, so an interruption leaves the old project file referring to
// unit files that all still exist.
#pragma once

#include "Fwd.h"

#include <platform/rtl/Component.h>
#include <platform/rtl/Method.h>
#include <platform/rtl/Stream.h>

#include <QSaveFile>
#include <QString>

#include <memory>
#include <vector>

namespace qzv {

// Messages of the project manager, one table. ORDER PROJMGR_MESSAGES: ids and texts come from here.
#define QZV_PROJMGR_MESSAGES(X)                                                                    \
    X(NodeClassNotRegistered, "Node class with '%1' ident is not registered.")                     \
    X(IdentNotSet, "Ident for class %1 is not set.")                                               \
    X(WrongRootNode, "Wrong main XML document node name.")                                         \
    X(NoOpenedDocument, "No TQZVOpenedDocument found on the specified editor frame.")              \
    X(Unnamed, "<Unnamed>")                                                                        \
    X(FileError, "%1: %2")                                                                         \
    X(XmlError, "XML error on line %1, column %2: %3")                                             \
    X(XmlTooDeep, "elements nested deeper than %1 levels")                                         \
    X(CannotOpen, "Cannot open the file: %1")                                                      \
    X(CannotRead, "Cannot read the file: %1")                                                      \
    X(ShortRead, "The file could not be read to its end (stopped after %1 bytes).")               \
    X(CannotCreate, "Cannot create the file: %1")                                                  \
    X(CannotWrite, "Cannot write the file: %1")                                                    \
    X(IsFolder, "The path names a folder, not a file.")                                            \
    X(NoUnitPath, "The %1 element on line %2 has no path.")                                        \
    X(InternalError, "Internal error: %1")                                                         \
    X(OpenInProgress, "the document is already being opened")                                     \
    X(LoadOpenedOrModified, "a document that is opened or modified cannot be loaded")              \
    X(NeverSaved, "the document %1 has never been saved")                                          \
    X(UnknownFileIdent, "the document %1 has no file '%2'")                                        \
    X(RootNotDocument, "only a document can be the root of a project")                             \
    X(BadMove, "a node cannot be moved there")                                                     \
    X(NotSaving, "an associated file is saved only while its document is saved")

enum class ProjMgrMessage {
#define QZV_PROJMGR_MESSAGE_ID(id, text) id,
    QZV_PROJMGR_MESSAGES(QZV_PROJMGR_MESSAGE_ID)
#undef QZV_PROJMGR_MESSAGE_ID
};

// The fixed text of a message, with its %1-style placeholders.
QString projMgrMessageText(ProjMgrMessage AId);

QZV_DECLARE_EXCEPTION(EQZVProjectManager, Exception)

// A file the manager cannot read or write, or whose contents are wrong. Message() is
// "<file>: <reason>"; Reason() alone is the fixed text (filled in) that tests and callers compare.
class EQZVProjectFileError : public EQZVProjectManager {
public:
    EQZVProjectFileError(QString AFileName, QString AReason);
    const QString& FileName() const noexcept { return FFileName; }
    const QString& Reason() const noexcept { return FReason; }
    QZV_EXCEPTION_CLASS(EQZVProjectFileError, EQZVProjectManager)
private:
    QString FFileName;
    QString FReason;
};

// A save the user cancelled (OnSaveAs without confirmation, OnBeforeSave with ACancel).
// TQZVProjectManager::Save turns it into False.
QZV_DECLARE_EXCEPTION(ESaveCancel, EAbort)

// ---- node classes ----

// The class reference of a node class: its bare name, its parent and its virtual constructor.
struct TQZVProjNodeClass {
    const char16_t* Name;
    const TQZVProjNodeClass* Parent;
    std::unique_ptr<TQZVProjNode> (*Construct)(TQZVProjectManager& AProjMgr);

    QString ClassName() const { return QString::fromUtf16(Name); }
    bool InheritsFrom(const TQZVProjNodeClass* AClass) const noexcept;
};

// Inside a node class: its class reference and the virtual accessor. The constructor may stay
// protected: the lambda has the class's access.
#define QZV_PROJ_NODE_CLASS(Class, ParentClass)                                                    \
public:                                                                                            \
    static const ::qzv::TQZVProjNodeClass* staticClass()                                           \
    {                                                                                              \
        static const ::qzv::TQZVProjNodeClass info{                                                \
            u## #Class, ParentClass::staticClass(),                                                \
            [](::qzv::TQZVProjectManager& AProjMgr) -> std::unique_ptr<::qzv::TQZVProjNode> {      \
                return std::unique_ptr<::qzv::TQZVProjNode>(new Class(AProjMgr));                  \
            }};                                                                                    \
        return &info;                                                                              \
    }                                                                                              \
    const ::qzv::TQZVProjNodeClass* NodeClass() const override { return staticClass(); }           \
                                                                                                   \
private:

enum class TQZVProjDocumentStateFlag {
    dsLoading = 0x1,
    dsSaving = 0x2,
    dsChangeName = 0x4, // only with dsSaving
    dsOpening = 0x8,    // may nest inside dsSaving: a save opens the document
};
Q_DECLARE_FLAGS(TQZVProjDocumentState, TQZVProjDocumentStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TQZVProjDocumentState)

enum TQZVProjDocumentSaveQueryRes { sqrYes, sqrNo, sqrCancel };
enum TQZVProjStreamKind { skRead, skWrite };

// Paths in project files. Files written on Windows use backslashes, so both separators are read;
// the platform's separator is written.
namespace projpath {
// The name part of a path with either separator ("Unit1.sct").
QString FileName(const QString& APath);
// APath with its extension (from the last dot of the name part) replaced by AExt (".sfm").
QString ChangeFileExt(const QString& APath, const QString& AExt);
// True for "C:\...", "C:/...", "/..." and "\\server\...": such a path is taken as it is.
bool HasRoot(const QString& APath);
// A stored path made usable: separators turned to '/', and unless it HasRoot, joined to AFolder.
QString Resolve(const QString& AStored, const QString& AFolder);
// APath relative to AFolder, with the platform's separators.
QString Relative(const QString& APath, const QString& AFolder);
// The folder of a file path, absolute.
QString Folder(const QString& AFilePath);
// Whether two paths name the same file by the platform's rules (case matters on Linux).
bool SameFile(const QString& A, const QString& B);
} // namespace projpath

class TQZVProjNode {
public:
    TQZVProjNode(const TQZVProjNode&) = delete;
    TQZVProjNode& operator=(const TQZVProjNode&) = delete;
    virtual ~TQZVProjNode();

    static const TQZVProjNodeClass* staticClass();
    virtual const TQZVProjNodeClass* NodeClass() const { return staticClass(); }

    TQZVProjectManager& ProjMgr() const noexcept { return FProjMgr; }
    TQZVProjNode* Parent() const noexcept { return FParent; }
    // Moves the node to the end of ANewParent's lists. The root cannot be moved, a node cannot
    // become the root, and a node cannot go under itself (EQZVProjectManager).
    void SetParent(TQZVProjNode* ANewParent);
    // The class's registered ident; raises "Ident for class %1 is not set." without one.
    QString Ident() const { return GetNodeClassIdent(NodeClass()); }
    QString DisplayName() const { return GetDisplayName(); }
    int NodeCount() const noexcept { return int(FNodes.size()); }
    TQZVProjNode* Nodes(int AIndex) const { return FNodes.at(size_t(AIndex)).get(); }
    int DocumentCount() const noexcept { return int(FDocuments.size()); }
    TQZVProjDocument* Documents(int AIndex) const { return FDocuments.at(size_t(AIndex)); }
    void* Data() const noexcept { return FData; }
    void SetData(void* AData) noexcept { FData = AData; }
    bool Destroying() const noexcept { return FDestroying; }

    // Act on documents only, and not while a document is being opened.
    void MarkModified();
    void ResetModified();
    // Own flag; with children, also whether any direct child is modified.
    bool IsModified(bool AWithChildren) const noexcept;
    TQZVProjDocument* FindParentDocument() const;
    // Frees this node (and its children) with the destruction steps of the file comment.
    void Delete();
    void UpdateViews();

    // Overridable operations, in slot order.
    virtual void LoadFromXML(const TQZVXmlElement& ANode, bool AOwnElement);
    virtual void SaveToXML(TQZVXmlElement& ANode, bool AOwnElement);
    virtual QString GetDisplayName() const;
    // The name of the image the tree view draws for this node ("QZV_PROJUNIT"); empty: none.
    // The headless model's stand-in for drawing: the widget maps the name to its bitmap.
    virtual QString ImageName() const { return {}; }

    // The global (ident, class) registry.
    static QString GetNodeClassIdent(const TQZVProjNodeClass* AClass);
    static void SetNodeClassIdent(const TQZVProjNodeClass* AClass, const QString& AIdent);

protected:
    explicit TQZVProjNode(TQZVProjectManager& AProjMgr);
    // Builds the children the node always has; runs after the node is linked to its parent
    // and before it is announced.
    virtual void CreateChildren() {}
    // First step of destruction, while the whole object still exists.
    virtual void BeforeDestroy() {}
    // Documents keep a modified flag and files; plain nodes have neither.
    virtual bool IsDocument() const { return false; }

private:
    friend class TQZVProjectManager;
    friend class TQZVProjDocument;
    friend class TQZVProjectManagerView;
    friend class TQZVProjTreeItem;

    void attach(TQZVProjNode* AParent);
    std::unique_ptr<TQZVProjNode> detach();
    static void destroyNode(std::unique_ptr<TQZVProjNode> ANode);
    void setModified(bool AValue);
    void dropTreeItem(TQZVProjTreeItem* AItem);

    TQZVProjectManager& FProjMgr;
    TQZVProjNode* FParent = nullptr;
    std::vector<std::unique_ptr<TQZVProjNode>> FNodes;
    std::vector<TQZVProjDocument*> FDocuments;
    bool FModified = false;
    int FChildModifyCount = 0; // direct children whose FModified is set
    void* FData = nullptr;
    std::vector<TQZVProjTreeItem*> FTreeNodes; // one per view showing this node
    bool FDestroying = false;
};

class TQZVProjDocument : public TQZVProjNode {
    QZV_PROJ_NODE_CLASS(TQZVProjDocument, TQZVProjNode)
public:
    ~TQZVProjDocument() override;

    TQZVProjDocumentState DocumentState() const noexcept { return FDocumentState; }
    QString FileExt() const { return GetFileExt(); }
    // A document without a path gets its default one on first request (Unit1.sct, ...).
    QString FilePath() const;
    const QString& NewFilePath() const noexcept { return FNewFilePath; }
    bool IsNew() const noexcept { return FIsNew; }
    bool NeedSave() const noexcept { return FIsNew || IsModified(true); }
    bool Discardable() const noexcept { return FIsNew && !IsModified(true); }
    bool Opened() const noexcept { return FOpenedDocument != nullptr; }
    TQZVOpenedDocument* OpenedDocument() const noexcept { return FOpenedDocument; }

    bool Open(bool AShowEditor);
    // The document's file as a stream for reading; the caller owns it.
    std::unique_ptr<TStream> OpenFileStream(const QString& AFileIdent);
    void Close();

    // Load and save of this document alone; the manager's Load and Save call these.
    void LoadDocument(const QString& AFilePath);
    void SaveDocument(bool AChangeName);

    QString GetDisplayName() const override;

    // Overridable operations, in slot order.
    virtual void LoadFromFile(const QString& AFilePath);
    virtual void SaveToFile(const QString& AFilePath);
    // The file behind AFileIdent (compared case-insensitively) opened for reading, or null when
    // the document has no such file.
    virtual std::unique_ptr<TStream> GetFileStream(const QString& AFileIdent);
    virtual QString GetDefaultName() const;
    virtual QString GetFileExt() const;

protected:
    explicit TQZVProjDocument(TQZVProjectManager& AProjMgr) : TQZVProjNode(AProjMgr) {}
    void BeforeDestroy() override;
    bool IsDocument() const override { return true; }

    // Writes one of the document's files while it is saved (see the save rules in the .cpp).
    void SaveAssociatedFile(const QString& AFileIdent, const QString& ANewPath,
                            const QString& AOldPath);
    // Writes ABytes to AFilePath through the manager's write stream, committed as a whole.
    void WriteWholeFile(const QString& AFilePath, const QByteArray& ABytes);
    // The whole file through the manager's read stream.
    QByteArray ReadWholeFile(const QString& AFilePath);

private:
    friend class TQZVProjDocOpenContext;
    friend class TQZVOpenedDocument;

    void takeFilePath(const QString& APath);
    void unbindOpened();

    TQZVProjDocumentState FDocumentState;
    mutable QString FFilePath;
    QString FNewFilePath; // valid only while loading or saving
    bool FIsNew = true;
    TQZVOpenedDocument* FOpenedDocument = nullptr;
};

// What OnOpen receives: the document to open and the way to bind an editor's opened document.
class TQZVProjDocOpenContext {
public:
    explicit TQZVProjDocOpenContext(TQZVProjDocument& ADocument) : FDocument(ADocument) {}
    TQZVProjDocument& Document() const noexcept { return FDocument; }
    // AOpenedDocument.DoOpening(Document), then binds the two.
    void Open(TQZVOpenedDocument& AOpenedDocument);

private:
    TQZVProjDocument& FDocument;
};

// The tabbed host of editor frames the manager drives when no OnOpen handler opened a document.
// The widget implements it; the model calls it at the points named.
class IQZVDocEditorsView {
public:
    virtual ~IQZVDocEditorsView();
    // Creates an editor for the context's document and binds it through AContext.Open.
    virtual void OpenDocument(TQZVProjectManager& AProjMgr, TQZVProjDocOpenContext& AContext) = 0;
    virtual void OpenedDocumentShown(TQZVOpenedDocument& AOpened) = 0;
    virtual void OpenedDocumentHidden(TQZVOpenedDocument& AOpened) = 0;
    // The item of AOpened goes: its document was unbound.
    virtual void OpenedDocumentUnbound(TQZVOpenedDocument& AOpened) = 0;
    // Drops every item that belongs to AProjMgr (the manager changed its editors view).
    virtual void ReleaseManager(TQZVProjectManager& AProjMgr) = 0;
    // Display names or modified flags changed: refresh the tab texts.
    virtual void UpdateTabs() = 0;
};

// ---- event types ----

class TQZVOpeningEvent : public TClosure<void(TObject* Sender, TQZVProjDocument* ADocument)> {
    Q_GADGET
    Q_CLASSINFO("Params", "Sender: TObject; ADocument: TQZVProjDocument")
public:
    using TClosure::TClosure;
};
class TQZVBeforeSaveEvent
    : public TClosure<void(TObject* Sender, const QString& AFilePath, bool& ACancel)> {
    Q_GADGET
    Q_CLASSINFO("Params", "Sender: TObject; const AFilePath: string; var ACancel: Boolean")
public:
    using TClosure::TClosure;
};
class TQZVAfterSaveEvent : public TClosure<void(TObject* Sender, const QString& AFilePath)> {
    Q_GADGET
    Q_CLASSINFO("Params", "Sender: TObject; const AFilePath: string")
public:
    using TClosure::TClosure;
};
class TQZVSaveFileEvent : public TClosure<void(TObject* Sender, const QString& AFileIdent,
                                               TStream* AFileStream, bool& AHandled)> {
    Q_GADGET
    Q_CLASSINFO("Params",
                "Sender: TObject; const AFileIdent: string; AFileStream: TStream; "
                "var AHandled: Boolean")
public:
    using TClosure::TClosure;
};
class TQZVCreateStreamEvent
    : public TClosure<void(TObject* Sender, const QString& AFilePath,
                           TQZVProjStreamKind AStreamKind, std::unique_ptr<TStream>& AStream)> {
    Q_GADGET
    Q_CLASSINFO("Params",
                "Sender: TObject; const AFilePath: string; AStreamKind: TQZVProjStreamKind; "
                "var AStream: TStream")
public:
    using TClosure::TClosure;
};
class TQZVSaveQueryEvent
    : public TClosure<void(TObject* Sender, TQZVProjDocument* ADocument,
                           TQZVProjDocumentSaveQueryRes& ASave)> {
    Q_GADGET
    Q_CLASSINFO("Params",
                "Sender: TObject; ADocument: TQZVProjDocument; "
                "var ASave: TQZVProjDocumentSaveQueryRes")
public:
    using TClosure::TClosure;
};
class TQZVSaveAsEvent : public TClosure<void(TObject* Sender, TQZVProjDocument* ADocument,
                                             QString& AFilePath, bool& ASave)> {
    Q_GADGET
    Q_CLASSINFO("Params",
                "Sender: TObject; ADocument: TQZVProjDocument; var AFilePath: string; "
                "var ASave: Boolean")
public:
    using TClosure::TClosure;
};
class TQZVOpenEvent : public TClosure<void(TObject* Sender, bool AShowEditor,
                                           TQZVProjDocOpenContext* AContext)> {
    Q_GADGET
    Q_CLASSINFO("Params",
                "Sender: TObject; AShowEditor: Boolean; AContext: TQZVProjDocOpenContext")
public:
    using TClosure::TClosure;
};
class TQZVNodeEvent : public TClosure<void(TObject* Sender, TQZVProjNode* ANode)> {
    Q_GADGET
    Q_CLASSINFO("Params", "Sender: TObject; ANode: TQZVProjNode")
public:
    using TClosure::TClosure;
};

// ---- opened document ----

// An editor's side of the binding to a document: the manager asks it for file contents that only
// the editor holds (OnSaveFile: "code" for the unit text, "form" for the designed form's text)
// and tells it about saves, closing and showing.
class TQZVOpenedDocument : public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool EditorVisible READ EditorVisible WRITE SetEditorVisible STORED false)
    Q_PROPERTY(TQZVBeforeSaveEvent OnBeforeSave READ OnBeforeSave WRITE SetOnBeforeSave)
    Q_PROPERTY(TQZVAfterSaveEvent OnAfterSave READ OnAfterSave WRITE SetOnAfterSave)
    Q_PROPERTY(TQZVSaveFileEvent OnSaveFile READ OnSaveFile WRITE SetOnSaveFile)
    Q_PROPERTY(TNotifyEvent OnClose READ OnClose WRITE SetOnClose)
    Q_PROPERTY(TNotifyEvent OnShow READ OnShow WRITE SetOnShow)
    Q_PROPERTY(TNotifyEvent OnHide READ OnHide WRITE SetOnHide)
    Q_PROPERTY(TQZVOpeningEvent OnOpening READ OnOpening WRITE SetOnOpening)
public:
    explicit TQZVOpenedDocument(TComponent* AOwner);
    ~TQZVOpenedDocument() override;

    TQZVProjDocument* Node() const noexcept { return FNode; }
    bool Opened() const noexcept { return FNode != nullptr; }
    bool EditorVisible() const noexcept { return FEditorVisible; }
    // Runs DoShow or DoHide.
    void SetEditorVisible(bool AValue);
    // Unbinds it from its document.
    void MarkClosed();

    // Overridable operations, in slot order.
    // True: go on with the save (the event's ACancel inverts it).
    virtual bool DoBeforeSave(const QString& AFilePath);
    virtual void DoAfterSave(const QString& AFilePath);
    // True when the editor wrote the file's contents into AStream.
    virtual bool DoSaveFile(const QString& AFileIdent, TStream& AStream);
    // OnClose if assigned, else MarkClosed.
    virtual void DoClose();
    virtual void DoShow();
    virtual void DoHide();
    virtual void DoOpening(TQZVProjDocument& ADocument);

    const TQZVBeforeSaveEvent& OnBeforeSave() const { return FOnBeforeSave; }
    void SetOnBeforeSave(const TQZVBeforeSaveEvent& A) { FOnBeforeSave = A; }
    const TQZVAfterSaveEvent& OnAfterSave() const { return FOnAfterSave; }
    void SetOnAfterSave(const TQZVAfterSaveEvent& A) { FOnAfterSave = A; }
    const TQZVSaveFileEvent& OnSaveFile() const { return FOnSaveFile; }
    void SetOnSaveFile(const TQZVSaveFileEvent& A) { FOnSaveFile = A; }
    const TNotifyEvent& OnClose() const { return FOnClose; }
    void SetOnClose(const TNotifyEvent& A) { FOnClose = A; }
    const TNotifyEvent& OnShow() const { return FOnShow; }
    void SetOnShow(const TNotifyEvent& A) { FOnShow = A; }
    const TNotifyEvent& OnHide() const { return FOnHide; }
    void SetOnHide(const TNotifyEvent& A) { FOnHide = A; }
    const TQZVOpeningEvent& OnOpening() const { return FOnOpening; }
    void SetOnOpening(const TQZVOpeningEvent& A) { FOnOpening = A; }

private:
    friend class TQZVProjDocument;
    friend class TQZVProjDocOpenContext;

    IQZVDocEditorsView* editorsView() const;

    TQZVProjDocument* FNode = nullptr;
    bool FEditorVisible = false;
    TQZVBeforeSaveEvent FOnBeforeSave;
    TQZVAfterSaveEvent FOnAfterSave;
    TQZVSaveFileEvent FOnSaveFile;
    TNotifyEvent FOnClose;
    TNotifyEvent FOnShow;
    TNotifyEvent FOnHide;
    TQZVOpeningEvent FOnOpening;
};

// ---- manager ----

class TQZVProjectManager : public TComponent {
    Q_OBJECT
    Q_PROPERTY(TQZVCreateStreamEvent OnCreateStream READ OnCreateStream WRITE SetOnCreateStream)
    Q_PROPERTY(TQZVSaveQueryEvent OnSaveQuery READ OnSaveQuery WRITE SetOnSaveQuery)
    Q_PROPERTY(TQZVSaveAsEvent OnSaveAs READ OnSaveAs WRITE SetOnSaveAs)
    Q_PROPERTY(TQZVOpenEvent OnOpen READ OnOpen WRITE SetOnOpen)
    Q_PROPERTY(TQZVNodeEvent OnAddition READ OnAddition WRITE SetOnAddition)
    Q_PROPERTY(TQZVNodeEvent OnDeletion READ OnDeletion WRITE SetOnDeletion)
    Q_PROPERTY(TQZVOpeningEvent OnFilePathChanged READ OnFilePathChanged WRITE
                   SetOnFilePathChanged)
public:
    explicit TQZVProjectManager(TComponent* AOwner);
    ~TQZVProjectManager() override;

    TQZVProjDocument* Root() const noexcept { return FRoot.get(); }

    // A node of ANodeClass under AParent; without a parent it becomes the root (replacing the
    // old one), which only a document may be.
    TQZVProjNode* New(TQZVProjNode* AParent, const TQZVProjNodeClass* ANodeClass);
    template <class T> T* New(TQZVProjNode* AParent)
    {
        return static_cast<T*>(New(AParent, T::staticClass()));
    }
    // Constructs, then loads from AFilePath; on failure the node is freed and the error re-raised.
    TQZVProjDocument* AddExisting(const QString& AFilePath, TQZVProjNode* AParent,
                                  const TQZVProjNodeClass* ANodeClass);
    // Clear, construct the root, load it. On failure no root is left.
    void Load(const QString& AFilePath, const TQZVProjNodeClass* ARootClass);
    void Clear();
    // False when the save was cancelled; other errors propagate.
    bool Save(bool AChangeName);
    bool Save(TQZVProjDocument& ADocument, bool AChangeName);
    TQZVProjDocumentSaveQueryRes SaveQuery();
    TQZVProjDocumentSaveQueryRes SaveQuery(TQZVProjDocument& ADocument);
    // OnCreateStream may supply the stream; otherwise the file opened for reading, or a
    // TQZVSaveFileStream that replaces the file only when committed.
    std::unique_ptr<TStream> CreateStream(const QString& AFilePath, TQZVProjStreamKind AStreamKind);

    void RegisterNodeClass(const TQZVProjNodeClass* AClass);
    void UnregisterNodeClass(const TQZVProjNodeClass* AClass);

    IQZVDocEditorsView* EditorsView() const noexcept { return FEditorsView; }
    // Takes this manager's items out of the old view.
    void SetEditorsView(IQZVDocEditorsView* AView);

    // Overridable operations, in slot order.
    virtual const TQZVProjNodeClass* GetNodeClass(const QString& AIdent) const;
    virtual std::unique_ptr<TStream> DoCreateStream(const QString& AFilePath,
                                                    TQZVProjStreamKind AStreamKind);
    virtual TQZVProjDocumentSaveQueryRes DoSaveQuery(TQZVProjDocument& ADocument);
    // True when the handler confirmed; AFilePath may have been changed.
    virtual bool DoSaveAs(TQZVProjDocument& ADocument, QString& AFilePath);
    virtual void DoOpen(bool AShowEditor, TQZVProjDocOpenContext& AContext);
    virtual void DoAddition(TQZVProjNode& ANode);
    virtual void DoDeletion(TQZVProjNode& ANode);
    virtual void DoFilePathChanged(TQZVProjDocument& ADocument);

    // Refreshes every registered view (and the editors view's tabs).
    void UpdateViews();

    const TQZVCreateStreamEvent& OnCreateStream() const { return FOnCreateStream; }
    void SetOnCreateStream(const TQZVCreateStreamEvent& A) { FOnCreateStream = A; }
    const TQZVSaveQueryEvent& OnSaveQuery() const { return FOnSaveQuery; }
    void SetOnSaveQuery(const TQZVSaveQueryEvent& A) { FOnSaveQuery = A; }
    const TQZVSaveAsEvent& OnSaveAs() const { return FOnSaveAs; }
    void SetOnSaveAs(const TQZVSaveAsEvent& A) { FOnSaveAs = A; }
    const TQZVOpenEvent& OnOpen() const { return FOnOpen; }
    void SetOnOpen(const TQZVOpenEvent& A) { FOnOpen = A; }
    const TQZVNodeEvent& OnAddition() const { return FOnAddition; }
    void SetOnAddition(const TQZVNodeEvent& A) { FOnAddition = A; }
    const TQZVNodeEvent& OnDeletion() const { return FOnDeletion; }
    void SetOnDeletion(const TQZVNodeEvent& A) { FOnDeletion = A; }
    const TQZVOpeningEvent& OnFilePathChanged() const { return FOnFilePathChanged; }
    void SetOnFilePathChanged(const TQZVOpeningEvent& A) { FOnFilePathChanged = A; }

private:
    friend class TQZVProjNode;
    friend class TQZVProjDocument;
    friend class TQZVProjectManagerView;

    bool announcing() const noexcept
    {
        return !ComponentState().testFlag(TComponentStateFlag::csDestroying);
    }

    std::unique_ptr<TQZVProjDocument> FRoot;
    std::vector<TQZVProjectManagerView*> FViews;
    std::vector<const TQZVProjNodeClass*> FNodeClasses;
    IQZVDocEditorsView* FEditorsView = nullptr;
    TQZVCreateStreamEvent FOnCreateStream;
    TQZVSaveQueryEvent FOnSaveQuery;
    TQZVSaveAsEvent FOnSaveAs;
    TQZVOpenEvent FOnOpen;
    TQZVNodeEvent FOnAddition;
    TQZVNodeEvent FOnDeletion;
    TQZVOpeningEvent FOnFilePathChanged;
};

// The manager's write stream: bytes go to a temporary file beside AFileName, which Commit
// renames into place. Destroyed without Commit, it leaves the old file as it was.
class TQZVSaveFileStream : public TStream {
public:
    // Raises EQZVProjectFileError naming the file when it cannot be created.
    explicit TQZVSaveFileStream(const QString& AFileName);
    ~TQZVSaveFileStream() override;

    qint64 Read(void* ABuffer, qint64 ACount) override;
    qint64 Write(const void* ABuffer, qint64 ACount) override;
    qint64 Seek(qint64 AOffset, TSeekOrigin AOrigin) override;
    // Raises EQZVProjectFileError naming the file when the data cannot be written or renamed.
    void Commit();
    const QString& FileName() const noexcept { return FFileName; }

private:
    QString FFileName;
    QSaveFile FFile;
};

// ---- project tree view (model) ----

// One row of the project tree view.
class TQZVProjTreeItem {
public:
    TQZVProjTreeItem(TQZVProjTreeItem* AParent, TQZVProjNode* ANode)
        : FParent(AParent), FNode(ANode) {}
    TQZVProjTreeItem(const TQZVProjTreeItem&) = delete;
    TQZVProjTreeItem& operator=(const TQZVProjTreeItem&) = delete;

    TQZVProjTreeItem* Parent() const noexcept { return FParent; }
    // Null once its node is gone (the next refresh deletes the item).
    TQZVProjNode* Node() const noexcept { return FNode; }
    const QString& Text() const noexcept { return FText; }
    bool Expanded() const noexcept { return FExpanded; }
    void SetExpanded(bool AValue) noexcept { FExpanded = AValue; }
    int Count() const noexcept { return int(FItems.size()); }
    TQZVProjTreeItem* Item(int AIndex) const { return FItems.at(size_t(AIndex)).get(); }

private:
    friend class TQZVProjectManagerView;
    friend class TQZVProjNode;

    TQZVProjTreeItem* FParent;
    TQZVProjNode* FNode;
    QString FText;
    bool FExpanded = false;
    std::vector<std::unique_ptr<TQZVProjTreeItem>> FItems;
};

// The model of the read-only project tree: which rows exist, their texts, images and the
// selection. The widget (later) mirrors it and installs OnItemsChanged.
class TQZVProjectManagerView : public TComponent {
    Q_OBJECT
    Q_PROPERTY(TNotifyEvent OnDblClick READ OnDblClick WRITE SetOnDblClick)
public:
    explicit TQZVProjectManagerView(TComponent* AOwner);
    ~TQZVProjectManagerView() override;

    TQZVProjectManager* ProjectManager() const noexcept { return FProjectManager; }
    void SetProjectManager(TQZVProjectManager* AValue);

    // Refreshes are held back while an update runs and done once by the outermost EndUpdate.
    void BeginUpdate() noexcept { ++FUpdateCount; }
    void EndUpdate();
    void Refresh();

    int ItemCount() const noexcept { return int(FItems.size()); }
    TQZVProjTreeItem* Items(int AIndex) const { return FItems.at(size_t(AIndex)).get(); }
    // The item showing ANode in this view, or null.
    TQZVProjTreeItem* FindItem(const TQZVProjNode* ANode) const;

    TQZVProjTreeItem* SelectedItem() const noexcept { return FSelected; }
    void SetSelectedItem(TQZVProjTreeItem* AItem) noexcept { FSelected = AItem; }
    TQZVProjNode* Selected() const noexcept { return FSelected ? FSelected->Node() : nullptr; }
    TQZVProjDocument* SelectedDoc() const;

    // The widget's double-click on an item label: it neither expands nor collapses the item.
    void DblClick();

    const TNotifyEvent& OnDblClick() const { return FOnDblClick; }
    void SetOnDblClick(const TNotifyEvent& A) { FOnDblClick = A; }
    // Called after every refresh that ran, so the widget can mirror the rows.
    std::function<void(TQZVProjectManagerView&)> OnItemsChanged;

private:
    friend class TQZVProjectManager;
    friend class TQZVProjNode;

    void deleteItem(TQZVProjTreeItem* AItem);
    void addItems(TQZVProjNode& ANode, TQZVProjTreeItem* AParentItem);
    void clearItems();

    TQZVProjectManager* FProjectManager = nullptr;
    std::vector<std::unique_ptr<TQZVProjTreeItem>> FItems;
    TQZVProjTreeItem* FSelected = nullptr;
    int FUpdateCount = 0;
    bool FRefreshPending = false;
    TNotifyEvent FOnDblClick;
};

} // namespace qzv
