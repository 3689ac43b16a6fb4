// Project manager: messages, node classes, the node tree, the manager and opened documents.
// Documents' load and save: QZVIdeProjMgr_Doc.cpp; the tree view model: QZVIdeProjMgr_View.cpp.
#include "QZVIdeProjMgr.h"

#include "QZVIdeProjMgr_p.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace qzv {

// Ids and texts are expanded from the same macro table, so the enum value is the array index:
// NodeClassNotRegistered is 0 and IdentNotSet is 1. A message inserted in the middle of the table
// shifts both sides together.
QString projMgrMessageText(ProjMgrMessage AId)
{
    static const char16_t* const texts[] = {
#define QZV_PROJMGR_MESSAGE_TEXT(id, text) u"" text,
        QZV_PROJMGR_MESSAGES(QZV_PROJMGR_MESSAGE_TEXT)
#undef QZV_PROJMGR_MESSAGE_TEXT
    };
    return QString::fromUtf16(texts[int(AId)]);
}

// The base is initialised before the members, so it reads both strings while they are still whole;
// the moves come after. The two-argument arg() fills both places in one pass, so a "%1" inside a
// file name is not replaced again. "a.sct" with the reason "bad" gives "a.sct: bad".
EQZVProjectFileError::EQZVProjectFileError(QString AFileName, QString AReason)
    : EQZVProjectManager(projMgrMessageText(ProjMgrMessage::FileError).arg(AFileName, AReason)),
      FFileName(std::move(AFileName)), FReason(std::move(AReason))
{
}

namespace {

using projmgr_detail::internalError;

struct IdentEntry {
    QString Ident;
    // Compared by address; it points at the static object returned by the class's staticClass()
    // and is not owned.
    const TQZVProjNodeClass* NodeClass;
};

// The (ident, class) pairs. Registered at start-up on the user-interface thread only.
std::vector<IdentEntry>& identRegistry()
{
    // Built on first call, so a registration made during static initialisation finds the vector
    // ready whatever the order of the source files.
    static std::vector<IdentEntry> registry;
    return registry;
}

// A document whose children changed differs from its file. A new document needs saving anyway,
// and one being loaded is rebuilding from its file; neither is marked, so a fresh project stays
// discardable.
void markStructureChanged(TQZVProjDocument* ADocument)
{
    // Null is accepted because callers pass the result of FindParentDocument, which is null for a
    // root.
    if (ADocument && !ADocument->IsNew() && !ADocument->Destroying() &&
        !(ADocument->DocumentState() & TQZVProjDocumentStateFlag::dsLoading))
        ADocument->MarkModified();
}

// Two type parameters let a list of document pointers be searched for a plain node pointer. A
// value that is not in the list changes nothing. AValue must not refer to an element of AList,
// since remove() shifts the elements while it still compares against it.
template <class T, class P> void eraseValue(std::vector<T>& AList, const P& AValue)
{
    AList.erase(std::remove(AList.begin(), AList.end(), AValue), AList.end());
}

} // namespace

// ---- node classes ----

bool TQZVProjNodeClass::InheritsFrom(const TQZVProjNodeClass* AClass) const noexcept
{
    // The walk starts at this class, so a class inherits from itself; a null AClass gives false.
    for (const TQZVProjNodeClass* c = this; c; c = c->Parent)
        if (c == AClass)
            return true;
    return false;
}

const TQZVProjNodeClass* TQZVProjNode::staticClass()
{
    // One object per class: its address is the class's identity in InheritsFrom and in the ident
    // registry. The null parent ends the walk up the classes.
    static const TQZVProjNodeClass info{
        u"TQZVProjNode", nullptr,
        [](TQZVProjectManager& AProjMgr) -> std::unique_ptr<TQZVProjNode> {
            return std::unique_ptr<TQZVProjNode>(new TQZVProjNode(AProjMgr));
        }};
    return &info;
}

QString TQZVProjNode::GetNodeClassIdent(const TQZVProjNodeClass* AClass)
{
    for (const IdentEntry& entry : identRegistry())
        if (entry.NodeClass == AClass)
            return entry.Ident;
    throw EQZVProjectManager(
        projMgrMessageText(ProjMgrMessage::IdentNotSet).arg(AClass->ClassName()));
}

void TQZVProjNode::SetNodeClassIdent(const TQZVProjNodeClass* AClass, const QString& AIdent)
{
    // An entry is replaced in place, so a class has at most one ident. Two classes may still share
    // one; GetNodeClass then returns whichever was registered first with the manager.
    auto& registry = identRegistry();
    for (IdentEntry& entry : registry)
        if (entry.NodeClass == AClass) {
            entry.Ident = AIdent;
            return;
        }
    registry.push_back({AIdent, AClass});
}

// ---- nodes ----

TQZVProjNode::TQZVProjNode(TQZVProjectManager& AProjMgr) : FProjMgr(AProjMgr) {}

TQZVProjNode::~TQZVProjNode()
{
    // Every node goes through destroyNode, which unlinks its tree rows while it is still whole.
    Q_ASSERT(FTreeNodes.empty());
}

void TQZVProjNode::attach(TQZVProjNode* AParent)
{
    // Second half of linking: it sets the back pointer and the parent's secondary lists. The
    // downcast to a document relies on IsDocument().
    FParent = AParent;
    // The caller has placed the owning pointer in AParent->FNodes.
    if (AParent && IsDocument())
        AParent->FDocuments.push_back(static_cast<TQZVProjDocument*>(this));
    // A moved node takes its flag along. Moving a modified unit from A to B lowers A's count from
    // 1 to 0 in detach and raises B's from 0 to 1 here.
    if (AParent && FModified)
        ++AParent->FChildModifyCount;
}

// Undoes attach and hands the owning pointer to the caller, who must keep it or pass it to
// destroyNode; dropping it would skip the destruction steps.
std::unique_ptr<TQZVProjNode> TQZVProjNode::detach()
{
    std::unique_ptr<TQZVProjNode> self;
    if (!FParent) {
        // Without a parent the node can be the root, whose owner is the manager. Root() returns
        // null from here on.
        if (FProjMgr.FRoot.get() == this)
            self.reset(FProjMgr.FRoot.release());
        return self;
    }
    auto& siblings = FParent->FNodes;
    const auto it = std::find_if(siblings.begin(), siblings.end(),
                                 [this](const auto& ANode) { return ANode.get() == this; });
    Q_ASSERT(it != siblings.end());
    // Ownership is taken before the slot is erased; erasing first would free the node this method
    // is running on.
    self = std::move(*it);
    siblings.erase(it);
    // Does nothing for a plain node, which was not entered in FDocuments.
    eraseValue(FParent->FDocuments, this);
    if (FModified)
        --FParent->FChildModifyCount;
    FParent = nullptr;
    return self;
}

// Takes a node already unlinked from its parent, so OnDeletion handlers see it without a parent
// and, by then, without children.
void TQZVProjNode::destroyNode(std::unique_ptr<TQZVProjNode> ANode)
{
    TQZVProjNode& node = *ANode;
    node.BeforeDestroy();
    // From here MarkModified and markStructureChanged ignore the node, so losing its children does
    // not mark it as changed.
    node.FDestroying = true;
    while (!node.FTreeNodes.empty())
        node.dropTreeItem(node.FTreeNodes.back());
    // Each detach shortens the list, so taking the front until it is empty frees the children
    // first to last.
    while (!node.FNodes.empty())
        destroyNode(node.FNodes.front()->detach());
    // Fetched before the node is freed, because the reference is still needed for UpdateViews
    // afterwards.
    TQZVProjectManager& manager = node.FProjMgr;
    // While the manager itself is being destroyed there are no events; the node is then freed when
    // ANode goes out of scope.
    if (manager.announcing()) {
        manager.DoDeletion(node);
        ANode.reset(); // views must not meet the node again
        manager.UpdateViews();
    }
}

void TQZVProjNode::dropTreeItem(TQZVProjTreeItem* AItem)
{
    eraseValue(FTreeNodes, AItem);
    // The row stays in its view with a null node, so the view can remove it later without touching
    // freed memory.
    AItem->FNode = nullptr;
}

void TQZVProjNode::Delete()
{
    // These values are read first because this object no longer exists once destroyNode returns;
    // the code after it may use locals only.
    TQZVProjNode* parent = FParent;
    TQZVProjDocument* parentDocument = FindParentDocument();
    const bool wasDocument = IsDocument();
    destroyNode(detach());
    if (parent && wasDocument)
        markStructureChanged(parentDocument); // a project that lost a unit must be saved
}

void TQZVProjNode::SetParent(TQZVProjNode* ANewParent)
{
    // Setting the present parent changes nothing, not even the order among the siblings.
    if (ANewParent == FParent)
        return;
    // A null FParent means the root, which cannot move; a null ANewParent would make a second
    // root. Nodes cannot cross managers either, as FProjMgr is a reference fixed at construction.
    if (!FParent || !ANewParent || &ANewParent->FProjMgr != &FProjMgr)
        throw EQZVProjectManager(projMgrMessageText(ProjMgrMessage::BadMove));
    // The walk includes ANewParent itself, so it catches both a move under itself and one under a
    // descendant. With A > B > C, moving A under C visits C, B, then A, and throws.
    for (const TQZVProjNode* p = ANewParent; p; p = p->FParent)
        if (p == this)
            throw EQZVProjectManager(projMgrMessageText(ProjMgrMessage::BadMove));
    // Looked up before detach clears FParent, which would lose the way to the old document.
    TQZVProjDocument* oldDocument = FindParentDocument();
    std::unique_ptr<TQZVProjNode> self = detach();
    ANewParent->FNodes.push_back(std::move(self));
    attach(ANewParent);
    // Both tree items must be rebuilt under the new parent item.
    while (!FTreeNodes.empty())
        dropTreeItem(FTreeNodes.back());
    markStructureChanged(oldDocument);
    // A move inside one document marks it once; a move between documents marks both, as both files
    // change.
    if (TQZVProjDocument* newDocument = FindParentDocument(); newDocument != oldDocument)
        markStructureChanged(newDocument);
    UpdateViews();
}

void TQZVProjNode::setModified(bool AValue)
{
    // Needed for the parent's count: setting the flag twice must add 1 to FChildModifyCount, not
    // 2.
    if (FModified == AValue)
        return;
    FModified = AValue;
    if (FParent)
        FParent->FChildModifyCount += AValue ? 1 : -1;
    Q_ASSERT(!FParent || FParent->FChildModifyCount >= 0);
    UpdateViews();
}

void TQZVProjNode::MarkModified()
{
    // Tested first because the cast below is valid for documents only.
    if (!IsDocument() || FDestroying)
        return;
    if (static_cast<TQZVProjDocument*>(this)->DocumentState() &
        TQZVProjDocumentStateFlag::dsOpening)
        return;
    setModified(true);
}

void TQZVProjNode::ResetModified()
{
    // Clears the document's own flag alone; modified children keep theirs, so IsModified(true) may
    // still be true afterwards.
    if (!IsDocument())
        return;
    if (static_cast<TQZVProjDocument*>(this)->DocumentState() &
        TQZVProjDocumentStateFlag::dsOpening)
        return;
    setModified(false);
}

bool TQZVProjNode::IsModified(bool AWithChildren) const noexcept
{
    // The count covers direct children and is not passed further up: a modified grandchild does
    // not show here.
    return FModified || (AWithChildren && FChildModifyCount > 0);
}

TQZVProjDocument* TQZVProjNode::FindParentDocument() const
{
    // Starts at the parent, so a document never gets itself as the answer.
    for (TQZVProjNode* p = FParent; p; p = p->FParent)
        if (p->IsDocument())
            return static_cast<TQZVProjDocument*>(p);
    return nullptr;
}

void TQZVProjNode::UpdateViews()
{
    if (FProjMgr.announcing())
        FProjMgr.UpdateViews();
}

void TQZVProjNode::LoadFromXML(const TQZVXmlElement&, bool) {}
void TQZVProjNode::SaveToXML(TQZVXmlElement&, bool) {}

QString TQZVProjNode::GetDisplayName() const
{
    return projMgrMessageText(ProjMgrMessage::Unnamed);
}

// ---- open context and opened documents ----

void TQZVProjDocOpenContext::Open(TQZVOpenedDocument& AOpenedDocument)
{
    // Runs before binding, so the handler still sees the editor's previous Node(), or null.
    AOpenedDocument.DoOpening(FDocument);
    // Already bound to this document, perhaps by the handler. Going on would unbind the pair just
    // to bind it again.
    if (AOpenedDocument.FNode == &FDocument)
        return;
    AOpenedDocument.MarkClosed(); // an editor shows one document at a time
    if (FDocument.FOpenedDocument)
        FDocument.unbindOpened();
    // Both pointers are set together, after both old bindings are gone, which keeps the relation
    // one to one.
    AOpenedDocument.FNode = &FDocument;
    FDocument.FOpenedDocument = &AOpenedDocument;
}

IQZVDocEditorsView::~IQZVDocEditorsView() = default;

TQZVOpenedDocument::TQZVOpenedDocument(TComponent* AOwner) : TComponent(AOwner) {}

// The document must not keep a pointer to an editor side that no longer exists.
TQZVOpenedDocument::~TQZVOpenedDocument() { MarkClosed(); }

IQZVDocEditorsView* TQZVOpenedDocument::editorsView() const
{
    return FNode ? FNode->ProjMgr().EditorsView() : nullptr;
}

void TQZVOpenedDocument::MarkClosed()
{
    if (FNode)
        FNode->unbindOpened();
}

void TQZVOpenedDocument::SetEditorVisible(bool AValue)
{
    if (AValue)
        DoShow();
    else
        DoHide();
}

bool TQZVOpenedDocument::DoBeforeSave(const QString& AFilePath)
{
    // Starts as false, so a handler that leaves it alone lets the save go on.
    bool cancel = false;
    FOnBeforeSave(this, AFilePath, cancel);
    return !cancel;
}

void TQZVOpenedDocument::DoAfterSave(const QString& AFilePath) { FOnAfterSave(this, AFilePath); }

bool TQZVOpenedDocument::DoSaveFile(const QString& AFileIdent, TStream& AStream)
{
    // The handler has to claim the file; otherwise the caller learns that the editor supplied
    // nothing.
    bool handled = false;
    FOnSaveFile(this, AFileIdent, &AStream, handled);
    return handled;
}

void TQZVOpenedDocument::DoClose()
{
    // An assigned handler replaces the default, so unbinding is then up to the handler.
    if (FOnClose.Assigned())
        FOnClose(this);
    else
        MarkClosed();
}

void TQZVOpenedDocument::DoShow()
{
    // Set before the calls, so the editors view and the OnShow handler already read the new state;
    // DoHide keeps the same order.
    FEditorVisible = true;
    if (IQZVDocEditorsView* view = editorsView())
        view->OpenedDocumentShown(*this);
    FOnShow(this);
}

void TQZVOpenedDocument::DoHide()
{
    FEditorVisible = false;
    if (IQZVDocEditorsView* view = editorsView())
        view->OpenedDocumentHidden(*this);
    FOnHide(this);
}

void TQZVOpenedDocument::DoOpening(TQZVProjDocument& ADocument) { FOnOpening(this, &ADocument); }

// ---- manager ----

TQZVProjectManager::TQZVProjectManager(TComponent* AOwner) : TComponent(AOwner) {}

TQZVProjectManager::~TQZVProjectManager()
{
    // Nothing is announced from here on (announcing() reads csDestroying).
    Destroying();
    // The editors view drops this manager's items while the nodes they refer to still exist.
    SetEditorsView(nullptr);
    // Freeing the root through FRoot's own destructor would skip the steps that unlink tree rows
    // and free children in order.
    if (FRoot)
        TQZVProjNode::destroyNode(std::move(FRoot));
    // The loop ends only because SetProjectManager(nullptr) takes the view out of FViews.
    while (!FViews.empty())
        FViews.back()->SetProjectManager(nullptr);
}

TQZVProjNode* TQZVProjectManager::New(TQZVProjNode* AParent, const TQZVProjNodeClass* ANodeClass)
{
    if (!AParent && !ANodeClass->InheritsFrom(TQZVProjDocument::staticClass()))
        internalError(projMgrMessageText(ProjMgrMessage::RootNotDocument));
    if (AParent && &AParent->FProjMgr != this)
        internalError(projMgrMessageText(ProjMgrMessage::BadMove));
    // Comes after both checks, so a refused request leaves the current project in place.
    if (!AParent)
        Clear();
    // The node is linked to its owner before CreateChildren runs, so the children it makes can
    // find their parents and their document.
    std::unique_ptr<TQZVProjNode> owned = ANodeClass->Construct(*this);
    TQZVProjNode* node = owned.get();
    if (AParent) {
        AParent->FNodes.push_back(std::move(owned));
        node->attach(AParent);
    } else {
        // The cast holds because the first check admitted only document classes without a parent.
        FRoot.reset(static_cast<TQZVProjDocument*>(owned.release()));
    }
    try {
        node->CreateChildren();
    } catch (...) {
        // Removes the half-built node together with the children it already has. A root replaced
        // by this call is not brought back.
        TQZVProjNode::destroyNode(node->detach());
        throw;
    }
    // Default names follow creation order (Unit1, Unit2, ...), whoever asks first.
    if (node->IsDocument())
        static_cast<TQZVProjDocument*>(node)->FilePath();
    // Announced once its children and default path exist. Children that CreateChildren makes
    // through New have therefore been announced before their parent.
    if (announcing())
        DoAddition(*node);
    node->UpdateViews();
    // A project that gained a unit must be saved to remember it. (Nodes a document always has,
    // such as a form's form node, change nothing the file stores.)
    if (node->IsDocument())
        markStructureChanged(node->FindParentDocument());
    return node;
}

TQZVProjDocument* TQZVProjectManager::AddExisting(const QString& AFilePath, TQZVProjNode* AParent,
                                                  const TQZVProjNodeClass* ANodeClass)
{
    if (!ANodeClass->InheritsFrom(TQZVProjDocument::staticClass()))
        internalError(projMgrMessageText(ProjMgrMessage::RootNotDocument));
    TQZVProjDocument* parentDocument = nullptr;
    // The document whose file lists the new one: AParent itself, or the nearest document above a
    // plain node.
    if (AParent)
        parentDocument = AParent->IsDocument() ? static_cast<TQZVProjDocument*>(AParent)
                                               : AParent->FindParentDocument();
    // Read before New, which marks the parent. For an unmodified project, New sets the flag, a
    // failed load leads to Delete, and ResetModified then restores false; a project that was
    // modified before stays so.
    const bool parentWasModified = parentDocument && parentDocument->IsModified(false);
    auto* document = static_cast<TQZVProjDocument*>(New(AParent, ANodeClass));
    try {
        document->LoadDocument(AFilePath);
    } catch (...) {
        // A unit that could not be added leaves the project as it was, flag included.
        document->Delete();
        if (parentDocument && !parentWasModified)
            parentDocument->ResetModified();
        throw;
    }
    return document;
}

void TQZVProjectManager::Load(const QString& AFilePath, const TQZVProjNodeClass* ARootClass)
{
    // Without a root left behind, a failed load cannot be mistaken for a half-read project.
    AddExisting(AFilePath, nullptr, ARootClass);
}

// Discards without asking; a caller that wants to offer a save must use SaveQuery first.
void TQZVProjectManager::Clear()
{
    if (FRoot)
        TQZVProjNode::destroyNode(FRoot->detach());
}

bool TQZVProjectManager::Save(bool AChangeName)
{
    // Having nothing to save counts as success, not as a cancelled save.
    return FRoot ? Save(*FRoot, AChangeName) : true;
}

bool TQZVProjectManager::Save(TQZVProjDocument& ADocument, bool AChangeName)
{
    try {
        ADocument.SaveDocument(AChangeName);
        return true;
    } catch (const ESaveCancel&) {
        return false;
    }
}

TQZVProjDocumentSaveQueryRes TQZVProjectManager::SaveQuery()
{
    return FRoot ? SaveQuery(*FRoot) : sqrYes;
}

TQZVProjDocumentSaveQueryRes TQZVProjectManager::SaveQuery(TQZVProjDocument& ADocument)
{
    return DoSaveQuery(ADocument);
}

std::unique_ptr<TStream> TQZVProjectManager::CreateStream(const QString& AFilePath,
                                                          TQZVProjStreamKind AStreamKind)
{
    return DoCreateStream(AFilePath, AStreamKind);
}

void TQZVProjectManager::RegisterNodeClass(const TQZVProjNodeClass* AClass)
{
    // A repeated registration is ignored and keeps its first position, which decides the winner in
    // GetNodeClass.
    if (std::find(FNodeClasses.begin(), FNodeClasses.end(), AClass) == FNodeClasses.end())
        FNodeClasses.push_back(AClass);
}

void TQZVProjectManager::UnregisterNodeClass(const TQZVProjNodeClass* AClass)
{
    eraseValue(FNodeClasses, AClass);
}

void TQZVProjectManager::SetEditorsView(IQZVDocEditorsView* AView)
{
    // Setting the same view again must not make it drop its items.
    if (AView == FEditorsView)
        return;
    if (FEditorsView)
        FEditorsView->ReleaseManager(*this);
    FEditorsView = AView;
}

const TQZVProjNodeClass* TQZVProjectManager::GetNodeClass(const QString& AIdent) const
{
    // Limited to classes registered with this manager, though idents are global. A class without
    // an ident is skipped here, whereas GetNodeClassIdent throws. An ident "Unit" is also found as
    // "UNIT".
    for (const TQZVProjNodeClass* nodeClass : FNodeClasses) {
        const auto& registry = identRegistry();
        const auto it = std::find_if(registry.begin(), registry.end(), [&](const IdentEntry& A) {
            return A.NodeClass == nodeClass;
        });
        if (it != registry.end() && it->Ident.compare(AIdent, Qt::CaseInsensitive) == 0)
            return nodeClass;
    }
    return nullptr;
}

std::unique_ptr<TStream> TQZVProjectManager::DoCreateStream(const QString& AFilePath,
                                                            TQZVProjStreamKind AStreamKind)
{
    std::unique_ptr<TStream> stream;
    // The handler comes first, for reading and writing alike; a stream it supplies is returned as
    // it is.
    FOnCreateStream(this, AFilePath, AStreamKind, stream);
    if (stream)
        return stream;
    if (AStreamKind == skWrite)
        return std::make_unique<TQZVSaveFileStream>(AFilePath);
    try {
        return std::make_unique<TFileStream>(AFilePath, fmOpenRead | fmShareDenyWrite);
    } catch (const EFOpenError&) {
        // Opened again merely to obtain the system's reason for the message, such as a missing
        // file or denied access.
        QFile file(AFilePath);
        file.open(QIODevice::ReadOnly);
        throw EQZVProjectFileError(
            AFilePath, projMgrMessageText(ProjMgrMessage::CannotOpen).arg(file.errorString()));
    }
}

TQZVProjDocumentSaveQueryRes TQZVProjectManager::DoSaveQuery(TQZVProjDocument& ADocument)
{
    // The answer when the handler does not change it.
    TQZVProjDocumentSaveQueryRes result = sqrYes;
    FOnSaveQuery(this, &ADocument, result);
    return result;
}

bool TQZVProjectManager::DoSaveAs(TQZVProjDocument& ADocument, QString& AFilePath)
{
    // A path put in by the handler is not enough; it must also set the flag to confirm.
    bool save = false;
    FOnSaveAs(this, &ADocument, AFilePath, save);
    return save;
}

void TQZVProjectManager::DoOpen(bool AShowEditor, TQZVProjDocOpenContext& AContext)
{
    FOnOpen(this, AShowEditor, &AContext);
    // The editors view is the fallback for when the handler bound no editor. Without a view the
    // document stays unopened and no error is raised here.
    if (!AContext.Document().Opened() && FEditorsView)
        FEditorsView->OpenDocument(*this, AContext);
}

void TQZVProjectManager::DoAddition(TQZVProjNode& ANode) { FOnAddition(this, &ANode); }

void TQZVProjectManager::DoDeletion(TQZVProjNode& ANode) { FOnDeletion(this, &ANode); }

void TQZVProjectManager::DoFilePathChanged(TQZVProjDocument& ADocument)
{
    FOnFilePathChanged(this, &ADocument);
}

void TQZVProjectManager::UpdateViews()
{
    if (!announcing())
        return;
    // Walks FViews directly, so Refresh must not add or remove views of this manager.
    for (TQZVProjectManagerView* view : FViews)
        view->Refresh();
    if (FEditorsView)
        FEditorsView->UpdateTabs();
}

// ---- write stream ----

TQZVSaveFileStream::TQZVSaveFileStream(const QString& AFileName)
    : FFileName(AFileName), FFile(AFileName)
{
    if (!FFile.open(QIODevice::WriteOnly))
        throw EQZVProjectFileError(
            AFileName, projMgrMessageText(ProjMgrMessage::CannotCreate).arg(FFile.errorString()));
}

TQZVSaveFileStream::~TQZVSaveFileStream()
{
    // A successful commit closes the file, so this applies to a stream abandoned before Commit:
    // the temporary file is discarded.
    if (FFile.isOpen())
        FFile.cancelWriting();
}

// Write-only stream: reading reports that there is no data.
qint64 TQZVSaveFileStream::Read(void*, qint64) { return 0; }

qint64 TQZVSaveFileStream::Write(const void* ABuffer, qint64 ACount)
{
    const qint64 written = FFile.write(static_cast<const char*>(ABuffer), ACount);
    // A failed write reports 0 bytes instead of Qt's -1. QSaveFile remembers the error, so Commit
    // fails later even if the caller ignores the count.
    return written < 0 ? 0 : written;
}

qint64 TQZVSaveFileStream::Seek(qint64 AOffset, TSeekOrigin AOrigin)
{
    // Offsets count from the start, the current position or the end: with 100 bytes, -4 from the
    // end goes to 96.
    const qint64 base = AOrigin == soBeginning ? 0 : AOrigin == soCurrent ? FFile.pos() : FFile.size();
    if (AOffset == 0 && AOrigin == soCurrent)
        return FFile.pos();
    FFile.seek(base + AOffset);
    // The real position is returned, so a seek that failed shows as an unchanged position.
    return FFile.pos();
}

void TQZVSaveFileStream::Commit()
{
    // Closes the file whatever the outcome, so it must be the last operation on the stream.
    if (!FFile.commit())
        throw EQZVProjectFileError(
            FFileName, projMgrMessageText(ProjMgrMessage::CannotWrite).arg(FFile.errorString()));
}

} // namespace qzv

#include "moc_QZVIdeProjMgr.cpp"
