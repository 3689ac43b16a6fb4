// Project model without files: default names, modified state, node lifetime, opening documents,
// the tree view model and the editors view hook.
#include "ProjTestUtil.h"

#include <platform/rtl/TypeInfo.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qzv {
namespace {

using test::ProjEvents;

// Unlike the fixture for project files this one registers no node classes: New is given the class
// itself, and only a lookup by identifier needs the registry.
class ProjModel : public ::testing::Test {
protected:
    ProjModel() { events.Install(manager); }

    // A null parent makes the project the root. A second call replaces the first project, so
    // pointers into the old tree must not be used after it.
    TQZVScriptProject* NewProject()
    {
        auto* project = manager.New<TQZVScriptProject>(nullptr);
        project->SetLanguageName(u"Pascal"_s);
        return project;
    }

    TQZVProjectManager manager{nullptr};
    ProjEvents events;
};

TEST_F(ProjModel, DefaultPathsFollowCreationOrderAndSkipTakenNames)
{
    TQZVScriptProject* project = NewProject();
    auto* form = manager.New<TQZVScriptForm>(project);
    EXPECT_EQ(form->FilePath(), u"Unit1.sct"_s);
    auto* unit = manager.New<TQZVScriptUnit>(project);
    EXPECT_EQ(project->FilePath(), u"Project1.xml"_s);
    EXPECT_EQ(unit->FilePath(), u"Unit2.sct"_s);
    EXPECT_EQ(form->FormFilePath(), u"Unit1.sfm"_s);
    EXPECT_EQ(unit->DisplayName(), u"Unit2.sct"_s);
    // Freed names are reused; the comparison ignores case.
    form->Delete();
    // The lowest free number is taken. Deleting the form has freed Unit1, so this unit gets it;
    // Unit2 is still in use, so the next one becomes Unit3.
    EXPECT_EQ(manager.New<TQZVScriptUnit>(project)->FilePath(), u"Unit1.sct"_s);
    EXPECT_EQ(manager.New<TQZVScriptUnit>(project)->FilePath(), u"Unit3.sct"_s);
}

TEST_F(ProjModel, ModifiedStateNeedSaveAndDiscardable)
{
    TQZVScriptProject* project = NewProject();
    auto* form = manager.New<TQZVScriptForm>(project);
    auto* unit = manager.New<TQZVScriptUnit>(project);
    // A fresh project with new units is discardable: nothing in it was changed.
    EXPECT_TRUE(project->NeedSave());
    EXPECT_TRUE(project->Discardable());
    // NeedSave was true above because the documents are new, not because anything was modified;
    // the two questions have separate answers.
    EXPECT_FALSE(project->IsModified(true));

    unit->MarkModified();
    form->MarkModified();
    unit->MarkModified(); // a second mark changes nothing
    EXPECT_TRUE(project->IsModified(true));
    // With false the project answers for itself alone, and with true it also counts its documents.
    // Marking a unit does not mark the project.
    EXPECT_FALSE(project->IsModified(false));
    EXPECT_FALSE(project->Discardable());
    // The unit was marked twice but one reset must clear it. Two documents are marked before this
    // line, one after it and none after the form's reset; counting the repeated mark would leave
    // the project modified for good.
    unit->ResetModified();
    EXPECT_TRUE(project->IsModified(true));
    form->ResetModified();
    EXPECT_FALSE(project->IsModified(true));

    // Plain nodes have no flag.
    TQZVProjNode* formNode = form->Nodes(0);
    // The call is accepted and has no effect, neither on the node nor on the form that holds it.
    formNode->MarkModified();
    EXPECT_FALSE(formNode->IsModified(true));
    EXPECT_FALSE(form->IsModified(true));

    // Deleting a modified unit leaves the parent's count right.
    unit->MarkModified();
    unit->Delete();
    EXPECT_FALSE(project->IsModified(true));
}

TEST_F(ProjModel, NodeLifetimeEventsAndOrder)
{
    TQZVScriptProject* project = NewProject();
    auto* form = manager.New<TQZVScriptForm>(project);
    manager.New<TQZVScriptUnit>(project);
    ASSERT_EQ(form->NodeCount(), 1);
    EXPECT_EQ(form->Nodes(0)->NodeClass(), TQZVScriptFormForm::staticClass());
    // The form's child is a node but not a document, so NodeCount and DocumentCount differ and
    // their indexes must not be mixed.
    EXPECT_EQ(form->DocumentCount(), 0);
    EXPECT_EQ(project->NodeCount(), 2);
    EXPECT_EQ(project->DocumentCount(), 2);
    EXPECT_EQ(project->Documents(0), form);
    EXPECT_EQ(form->Nodes(0)->FindParentDocument(), form);

    // The form's own child is announced before the form, because it is created as part of the form
    // and the form is announced once it is complete.
    EXPECT_EQ(events.Log, (QStringList{u"add TQZVScriptProject"_s, u"add TQZVScriptFormForm"_s,
                                       u"add TQZVScriptForm"_s, u"add TQZVScriptUnit"_s}));
    events.Log.clear();
    manager.Clear();
    EXPECT_EQ(manager.Root(), nullptr);
    // Children go before their parent, so a handler that is told about a node can still rely on
    // the node's ancestors.
    EXPECT_EQ(events.Log,
              (QStringList{u"delete TQZVScriptFormForm"_s, u"delete TQZVScriptForm"_s,
                           u"delete TQZVScriptUnit"_s, u"delete TQZVScriptProject"_s}));
}

TEST_F(ProjModel, NewRootReplacesTheOldOneAndOnlyDocumentsMayBeRoots)
{
    TQZVScriptProject* first = NewProject();
    manager.New<TQZVScriptUnit>(first);
    EXPECT_THROW(manager.New<TQZVScriptFormForm>(nullptr), EQZVProjectManager);
    // The class is checked before the old root is given up, so a refused New leaves the project in
    // place.
    EXPECT_EQ(manager.Root(), first);
    TQZVScriptProject* second = NewProject();
    EXPECT_EQ(manager.Root(), second);
    EXPECT_EQ(second->NodeCount(), 0);
}

TEST_F(ProjModel, IdentsAndNodeClasses)
{
    EXPECT_EQ(TQZVProjNode::GetNodeClassIdent(TQZVScriptProject::staticClass()), u"scriptproject"_s);
    EXPECT_EQ(TQZVProjNode::GetNodeClassIdent(TQZVScriptUnit::staticClass()), u"scriptunit"_s);
    EXPECT_EQ(TQZVProjNode::GetNodeClassIdent(TQZVScriptForm::staticClass()), u"scriptform"_s);
    // A form's child is not written as an element of its own, so its class has no identifier and
    // asking for one is an error rather than an empty string.
    try {
        TQZVProjNode::GetNodeClassIdent(TQZVScriptFormForm::staticClass());
        FAIL() << "no error";
    } catch (const EQZVProjectManager& error) {
        EXPECT_EQ(error.Message(), u"Ident for class TQZVScriptFormForm is not set."_s);
    }
    test::RegisterScriptClasses(manager);
    test::RegisterScriptClasses(manager); // no duplicates: one unregister removes it
    // The lookup ignores case, as reading project files with differently written element names
    // requires.
    EXPECT_EQ(manager.GetNodeClass(u"ScriptForm"_s), TQZVScriptForm::staticClass());
    manager.UnregisterNodeClass(TQZVScriptForm::staticClass());
    EXPECT_EQ(manager.GetNodeClass(u"scriptform"_s), nullptr);
    EXPECT_TRUE(TQZVScriptForm::staticClass()->InheritsFrom(TQZVScriptUnit::staticClass()));
    EXPECT_FALSE(TQZVScriptUnit::staticClass()->InheritsFrom(TQZVScriptForm::staticClass()));
}

TEST_F(ProjModel, MovingNodes)
{
    TQZVScriptProject* project = NewProject();
    auto* form = manager.New<TQZVScriptForm>(project);
    auto* unit = manager.New<TQZVScriptUnit>(project);
    TQZVProjNode* formNode = form->Nodes(0);
    EXPECT_THROW(project->SetParent(unit), EQZVProjectManager);  // the root stays
    EXPECT_THROW(unit->SetParent(nullptr), EQZVProjectManager);  // no second root
    EXPECT_THROW(form->SetParent(formNode), EQZVProjectManager); // not under itself
    // Marked before the move, so that the count of modified documents has to travel from the old
    // parent to the new one.
    unit->MarkModified();
    unit->SetParent(form);
    EXPECT_EQ(project->NodeCount(), 1);
    EXPECT_EQ(project->DocumentCount(), 1);
    // The form's own child keeps node index 0 and the unit follows at 1. Among the documents the
    // unit is first, because that child is not a document.
    EXPECT_EQ(form->Nodes(1), unit);
    EXPECT_EQ(form->Documents(0), unit);
    // The unit is still below the project, yet its mark no longer shows there: it counts for its
    // direct parent, the form.
    EXPECT_FALSE(project->IsModified(true));
    EXPECT_TRUE(form->IsModified(true));
}

TEST_F(ProjModel, SaveQueryAsksTheHandler)
{
    TQZVScriptProject* project = NewProject();
    EXPECT_EQ(manager.SaveQuery(), sqrNo);
    events.QueryAnswer = sqrCancel;
    EXPECT_EQ(manager.SaveQuery(*project), sqrCancel);
    EXPECT_EQ(events.Log.last(), u"query Project1.xml"_s);
    manager.SetOnSaveQuery({});
    // Without a handler the answer is to save, so changes are not dropped because nobody was there
    // to ask.
    EXPECT_EQ(manager.SaveQuery(), sqrYes);
}

// An editor: owns its opened document and records what the manager tells it.
struct Editor {
    explicit Editor(QStringList& ALog) : Log(ALog) { bind(); }
    void OnShow(TObject*) { Log << u"show"_s; }
    void OnHide(TObject*) { Log << u"hide"_s; }
    void OnOpening(TObject*, TQZVProjDocument* ADocument)
    {
        Log << u"opening "_s + ADocument->DisplayName();
    }
    // The handlers hold the address of this editor, so it must not be copied or moved. The test
    // keeps it behind a unique_ptr for that reason.
    void bind()
    {
        Opened.SetOnShow(TNotifyEvent::Bind<&Editor::OnShow>(this));
        Opened.SetOnHide(TNotifyEvent::Bind<&Editor::OnHide>(this));
        Opened.SetOnOpening(TQZVOpeningEvent::Bind<&Editor::OnOpening>(this));
    }
    // Refers to the caller's list, which has to outlive the editor.
    QStringList& Log;
    TQZVOpenedDocument Opened{nullptr};
};

TEST_F(ProjModel, OpenBindsAnEditorAndShowsIt)
{
    TQZVScriptProject* project = NewProject();
    auto* unit = manager.New<TQZVScriptUnit>(project);
    manager.SetOnOpen({});
    // With neither a handler nor an editors view Open reports false instead of throwing.
    EXPECT_FALSE(unit->Open(true)); // nobody opens it
    events.Install(manager);

    auto editor = std::make_unique<Editor>(events.Log);
    // The pointer is captured by reference and read at each call, so the same handler later binds
    // the second editor created after the first is destroyed.
    events.Open = [&](bool, TQZVProjDocOpenContext& AContext) {
        // Nothing the editor does while opening marks the document modified.
        AContext.Document().MarkModified();
        AContext.Open(editor->Opened);
        // Opening a document again while it is being opened is an error; otherwise a handler could
        // call itself without end.
        EXPECT_THROW(AContext.Document().Open(false), EQZVProjectManager);
    };
    events.Log.clear();
    EXPECT_TRUE(unit->Open(true));
    EXPECT_EQ(events.Log,
              (QStringList{u"open Unit1.sct"_s, u"opening Unit1.sct"_s, u"show"_s}));
    // The handler marked the document before binding the editor, and that mark has been dropped.
    EXPECT_FALSE(unit->IsModified(false));
    EXPECT_EQ(unit->OpenedDocument(), &editor->Opened);
    EXPECT_EQ(editor->Opened.Node(), unit);
    EXPECT_TRUE(editor->Opened.EditorVisible());

    // Open of an opened document only shows it.
    events.Log.clear();
    EXPECT_TRUE(unit->Open(false));
    // The editor is already visible, so showing it again raises no second event, and the open
    // handler is not asked either.
    EXPECT_TRUE(events.Log.isEmpty());
    editor->Opened.SetEditorVisible(false);
    EXPECT_EQ(events.Log, QStringList{u"hide"_s});

    // Close without an OnClose handler unbinds.
    unit->Close();
    EXPECT_FALSE(unit->Opened());
    EXPECT_EQ(editor->Opened.Node(), nullptr);

    // Destroying either side unbinds the other.
    EXPECT_TRUE(unit->Open(false));
    // Destroying the editor first must clear the document's pointer to it; the deletion of the
    // unit further down checks the opposite order.
    editor.reset();
    EXPECT_FALSE(unit->Opened());
    editor = std::make_unique<Editor>(events.Log);
    EXPECT_TRUE(unit->Open(false));
    unit->Delete();
    EXPECT_EQ(editor->Opened.Node(), nullptr);
}

// The editors view hook, as the tabbed host will implement it.
struct FakeEditorsView : IQZVDocEditorsView {
    QStringList Log;
    std::vector<std::unique_ptr<TQZVOpenedDocument>> Editors;
    void OpenDocument(TQZVProjectManager&, TQZVProjDocOpenContext& AContext) override
    {
        // The view owns the editors it creates and keeps them after they are unbound, so the
        // manager can still refer to them while it unbinds.
        Editors.push_back(std::make_unique<TQZVOpenedDocument>(nullptr));
        AContext.Open(*Editors.back());
        Log << u"open "_s + AContext.Document().DisplayName();
    }
    void OpenedDocumentShown(TQZVOpenedDocument& A) override
    {
        // Needs a bound node, so it relies on the editor being bound before it is shown. The
        // unbound hook must not ask for the node.
        Log << u"shown "_s + A.Node()->DisplayName();
    }
    void OpenedDocumentHidden(TQZVOpenedDocument&) override { Log << u"hidden"_s; }
    void OpenedDocumentUnbound(TQZVOpenedDocument&) override { Log << u"unbound"_s; }
    void ReleaseManager(TQZVProjectManager&) override { Log << u"release"_s; }
    void UpdateTabs() override {}
};

TEST_F(ProjModel, EditorsViewOpensWhatNoHandlerOpened)
{
    FakeEditorsView view;
    manager.SetEditorsView(&view);
    TQZVScriptProject* project = NewProject();
    auto* unit = manager.New<TQZVScriptUnit>(project);
    EXPECT_TRUE(unit->Open(true));
    unit->Delete();
    // The view is a local and goes before the fixture's manager, so it has to be detached here.
    // Detaching is also what produces the "release" entry.
    manager.SetEditorsView(nullptr);
    // The view logs "open" after binding the editor, and "shown" still follows it, so the manager
    // shows an editor only once OpenDocument has returned. Deleting the unit unbinds its editor
    // without a "hidden" entry.
    EXPECT_EQ(view.Log, (QStringList{u"open Unit1.sct"_s, u"shown Unit1.sct"_s, u"unbound"_s,
                                     u"release"_s}));
}

QStringList Rows(const TQZVProjectManagerView& AView)
{
    QStringList rows;
    // A std::function is used because a lambda cannot name itself directly, and the walk has to
    // call itself for the children.
    std::function<void(const TQZVProjTreeItem&, int)> walk = [&](const TQZVProjTreeItem& AItem,
                                                                 int ADepth) {
        // Two spaces for each level, so the child of a form in a project, at depth 2, is indented
        // by four.
        rows << QString(ADepth * 2, u' ') + AItem.Text();
        for (int i = 0; i < AItem.Count(); ++i)
            walk(*AItem.Item(i), ADepth + 1);
    };
    for (int i = 0; i < AView.ItemCount(); ++i)
        walk(*AView.Items(i), 0);
    return rows;
}

TEST_F(ProjModel, TreeViewFollowsTheProject)
{
    auto view = std::make_unique<TQZVProjectManagerView>(nullptr);
    int refreshes = 0;
    view->OnItemsChanged = [&](TQZVProjectManagerView&) { ++refreshes; };
    view->SetProjectManager(&manager);
    EXPECT_EQ(view->ItemCount(), 0);

    TQZVScriptProject* project = NewProject();
    auto* form = manager.New<TQZVScriptForm>(project);
    auto* unit = manager.New<TQZVScriptUnit>(project);
    // The name is set after the row exists, so the view has to follow changes of a node's text as
    // well as additions and removals.
    form->SetFormName(u"Form1"_s);
    EXPECT_EQ(Rows(*view), (QStringList{u"Project1.xml"_s, u"  Unit1.sct"_s, u"    Form1"_s,
                                        u"  Unit2.sct"_s}));
    EXPECT_TRUE(view->Items(0)->Expanded());
    EXPECT_EQ(view->Items(0)->Item(1)->Node(), unit);

    view->SetSelectedItem(view->FindItem(form->Nodes(0)));
    EXPECT_EQ(view->Selected(), form->Nodes(0));
    // The selected row stands for a plain node, so there is no selected document, although the
    // node lies inside one.
    EXPECT_EQ(view->SelectedDoc(), nullptr);
    view->SetSelectedItem(view->FindItem(unit));
    EXPECT_EQ(view->SelectedDoc(), unit);

    // Held back during an update, done once at its end.
    view->BeginUpdate();
    const int before = refreshes;
    unit->Delete();
    manager.New<TQZVScriptUnit>(project);
    EXPECT_EQ(refreshes, before);
    EXPECT_EQ(view->SelectedDoc(), nullptr); // the selected row went with its node
    view->EndUpdate();
    // A deletion and an addition together cause a single refresh.
    EXPECT_EQ(refreshes, before + 1);
    // The rows read as before because the deleted unit freed the name Unit2 and the new one took
    // it, but the node behind the last row is a different one.
    EXPECT_EQ(Rows(*view), (QStringList{u"Project1.xml"_s, u"  Unit1.sct"_s, u"    Form1"_s,
                                        u"  Unit2.sct"_s}));

    // Moving a unit moves its row.
    project->Nodes(1)->SetParent(form);
    EXPECT_EQ(Rows(*view), (QStringList{u"Project1.xml"_s, u"  Unit1.sct"_s, u"    Form1"_s,
                                        u"    Unit2.sct"_s}));

    // A second view sees the same tree; either side may go first.
    TQZVProjectManagerView second(nullptr);
    second.SetProjectManager(&manager);
    EXPECT_EQ(Rows(second), Rows(*view));
    // One view goes while the manager still has another, so it must sign off by itself; the
    // remaining view is then expected to follow the clearing.
    view.reset();
    manager.Clear();
    EXPECT_EQ(second.ItemCount(), 0);
}

TEST(ProjModelLifetime, ManagerDestroyedBeforeItsViewsAndEditors)
{
    auto manager = std::make_unique<TQZVProjectManager>(nullptr);
    ProjEvents events;
    events.Install(*manager);
    TQZVProjectManagerView view(nullptr);
    view.SetProjectManager(manager.get());
    TQZVOpenedDocument opened(nullptr);
    auto* project = manager->New<TQZVScriptProject>(nullptr);
    manager->New<TQZVScriptForm>(project);
    events.Open = [&](bool, TQZVProjDocOpenContext& AContext) { AContext.Open(opened); };
    ASSERT_TRUE(project->Documents(0)->Open(false));
    events.Log.clear();
    // The view and the editor are still alive and point into the manager, so its destruction has
    // to clear their pointers, or their own destructors would use freed memory.
    manager.reset();
    EXPECT_TRUE(events.Log.isEmpty()); // nothing is announced while the manager goes
    EXPECT_EQ(view.ProjectManager(), nullptr);
    EXPECT_EQ(view.ItemCount(), 0);
    EXPECT_EQ(opened.Node(), nullptr);
}

TEST(ProjModelTypeInfo, PublishedEventsAreClean)
{
    EXPECT_TRUE(CheckTypeData(&TQZVProjectManager::staticMetaObject).isEmpty());
    EXPECT_TRUE(CheckTypeData(&TQZVOpenedDocument::staticMetaObject).isEmpty());
    const TPropInfo* saveAs = GetTypeData(&TQZVProjectManager::staticMetaObject).FindProperty(u"OnSaveAs");
    // These two are assertions because the pointers are dereferenced in the lines that follow.
    ASSERT_NE(saveAs, nullptr);
    ASSERT_NE(saveAs->EventType, nullptr);
    EXPECT_EQ(saveAs->EventType->Params.size(), 4u);
}

} // namespace
} // namespace qzv
