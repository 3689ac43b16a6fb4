// The designed module: names, the handler table, event values, the change broadcast.
#include <designer/QZVDsgModule.h>

#include "DsgTestComponents.h"

#include <platform/rtl/TypeInfo.h>

#include <gtest/gtest.h>

#include <memory>

namespace qzv {
namespace {

using namespace Qt::StringLiterals;
using dsgtest::TDsgButton;
using dsgtest::TDsgForm;
using dsgtest::TDsgItem;

// Exercises a designer module against a small form: how it names components and handlers, how it
// keeps a table of handlers that events refer to by id, and how it reports changes. The fixture
// gives each test a fresh form set as the module's root; the tests add components to it and stand
// in for the host with lambdas in the module's hooks. Many checks read both the module's table and
// the event values held by the components, because the two must stay in step.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dsgtest::RegisterDsgTestClasses();
        Form->SetName(u"Form1"_s);
        Module->SetRoot(Form.get());
    }

    // The form owns the button, so tests never delete it, and the pointer is good only while Form
    // lives.
    TDsgButton* addButton(const QString& AName)
    {
        auto* button = new TDsgButton(Form.get());
        button->SetName(AName);
        return button;
    }
    // AName must be a property in the type info of the instance's class, since the result refers
    // to the entry found there.
    static const TPropInfo& prop(TPersistent* AInstance, const char16_t* AName)
    {
        const TPropInfo* info = AInstance->ClassTypeInfo().FindProperty(QString::fromUtf16(AName));
        EXPECT_NE(info, nullptr);
        return *info;
    }

    std::unique_ptr<TDsgForm> Form = std::make_unique<TDsgForm>(nullptr);
    // Declared after Form and so destroyed before it: in a normal teardown the module goes while
    // its root is still alive.
    std::unique_ptr<TQZVModule> Module = std::make_unique<TQZVModule>(nullptr);
};

TEST_F(ModuleTest, UniqueNames)
{
    addButton(u"Button1"_s);
    // A leading T of either case is dropped and the first free number appended: TButton gives
    // Button, Button1 is taken, so Button2. A lone T is kept, because dropping it would leave no
    // name.
    const struct { QString base; QString expected; } cases[] = {
        {u"TButton"_s, u"Button2"_s}, {u"TDsgButton"_s, u"DsgButton1"_s}, {u"Edit"_s, u"Edit1"_s},
        {u"T"_s, u"T1"_s},           {u"tLabel"_s, u"Label1"_s},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.base.toStdString());
        EXPECT_EQ(Module->GetUniqueCompName(row.base), row.expected);
    }
    // The hook has the last word: its name replaces the computed one, with no number added.
    Module->OnGetUniqueCompName = [](TObject*, const QString&, QString& AName) { AName = u"Mine"_s; };
    EXPECT_EQ(Module->GetUniqueCompName(u"TButton"_s), u"Mine"_s);
    // Uniqueness ignores case, so button1 clashes with Button1. Without a root there is nothing to
    // clash with, and the same name is free.
    EXPECT_FALSE(Module->IsUniqueCompName(u"button1"_s));
    TQZVModule rootless(nullptr);
    EXPECT_TRUE(rootless.IsUniqueCompName(u"Button1"_s));
}

TEST_F(ModuleTest, CheckCompName)
{
    // An empty name passes; only a non-empty one has to be a well-formed identifier.
    EXPECT_NO_THROW(Module->CheckCompName(nullptr, QString()));
    EXPECT_NO_THROW(Module->CheckCompName(nullptr, u"_Ok1"_s));
    try {
        Module->CheckCompName(nullptr, u"1Bad"_s);
        FAIL();
    } catch (const EQZVModule& e) {
        // The expected text has two quote characters on each side of the name, while the handler
        // errors in HandlerNameChecks have one.
        EXPECT_EQ(e.Message(), u"''1Bad'' is not a valid component name"_s);
    }
    EXPECT_THROW(Module->CheckCompName(nullptr, u"A.B"_s), EQZVModule);
    // Reserved is a well-formed identifier, so only this hook can turn it down, and its message
    // becomes the text of the exception.
    Module->OnValidateCompName = [](TObject*, TComponent*, const QString& AName, bool& AValid, QString& AMsg) {
        if (AName == u"Reserved"_s) {
            AValid = false;
            AMsg = u"Name is reserved"_s;
        }
    };
    try {
        Module->CheckCompName(nullptr, u"Reserved"_s);
        FAIL();
    } catch (const EQZVModule& e) {
        EXPECT_EQ(e.Message(), u"Name is reserved"_s);
    }
}

TEST_F(ModuleTest, CompRefs)
{
    TDsgButton* button = addButton(u"Button1"_s);
    addButton(u"Button2"_s);
    // A plain component under the same form, which the class filter below has to leave out: two
    // buttons are listed, not three components.
    auto* other = new TComponent(Form.get());
    other->SetName(u"Other"_s);
    EXPECT_EQ(Module->GetCompRef(u"BUTTON1"_s), button);
    QList<TComponent*> list;
    Module->GetCompRefList(&TDsgButton::staticMetaObject, list);
    EXPECT_EQ(list.size(), 2);
    // The hook appends instead of assigning, so the result also proves that AName arrives already
    // filled with the component's name.
    Module->OnGetCompRefName = [](TObject*, TComponent*, QString& AName) { AName += u"!"_s; };
    EXPECT_EQ(Module->GetCompRefName(button), u"Button1!"_s);
}

TEST_F(ModuleTest, DefaultHandlerNames)
{
    TDsgButton* button = addButton(u"ListView1"_s);
    auto* item = static_cast<TDsgItem*>(button->Columns()->Add());
    // The name is the instance's path without punctuation plus the event without its On, matched
    // in either case: Columns[0] of ListView1 with OnClick gives ListView1Columns0Click. The root
    // contributes its class name without the T, not Form1. An event without the prefix, such as O
    // or Changed, is used whole.
    const struct { TPersistent* instance; QString event; QString expected; } cases[] = {
        {button, u"OnClick"_s, u"ListView1Click"_s},
        {item, u"OnClick"_s, u"ListView1Columns0Click"_s},
        {Form.get(), u"OnCreate"_s, u"DsgFormCreate"_s},
        {button, u"onClick"_s, u"ListView1Click"_s},
        {button, u"O"_s, u"ListView1O"_s},
        {button, u"Changed"_s, u"ListView1Changed"_s},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.expected.toStdString());
        EXPECT_EQ(Module->GetEventHandlerName(row.instance, row.event, nullptr), row.expected);
    }
}

TEST_F(ModuleTest, HandlerNameChecks)
{
    TDsgButton* button = addButton(u"Button1"_s);
    const TPropInfo& onClick = prop(button, u"OnClick");
    // The owner must be null or the root, so the button is refused even with a good name.
    // FormPublished is refused although it is a well-formed identifier and its owner is the root.
    const struct { TComponent* owner; QString name; QString error; } cases[] = {
        {button, u"Button1Click"_s, u"'Button1Click' has invalid event handler owner."_s},
        {nullptr, u"1x"_s, u"'1x' is not a valid event handler name."_s},
        {Form.get(), u"FormPublished"_s, u"'FormPublished' is not a valid event handler name."_s},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name.toStdString());
        try {
            Module->SetEventProp(button, onClick, {row.owner, row.name});
            FAIL();
        } catch (const EQZVModule& e) {
            EXPECT_EQ(e.Message(), row.error);
        }
    }
    // A refused name leaves no trace: the checks come before the event or the table is touched.
    EXPECT_FALSE(button->OnClick().Assigned());
    EXPECT_TRUE(Module->EventHandlers().empty());
}

TEST_F(ModuleTest, SharedHandlersAndIds)
{
    TDsgButton* button = addButton(u"Button1"_s);
    // A null owner stands for the root, so this call and the next, which names the form, end up
    // sharing one handler with id 1. The spelling doit gets its own entry with id 2.
    Module->SetEventProp(button, prop(button, u"OnClick"), {nullptr, u"DoIt"_s});
    Module->SetEventProp(button, prop(button, u"OnChange"), {Form.get(), u"DoIt"_s});
    Module->SetEventProp(Form.get(), prop(Form.get(), u"OnClick"), {nullptr, u"doit"_s});
    ASSERT_EQ(Module->EventHandlers().size(), 2u);  // names compare exactly
    EXPECT_EQ(button->OnClick(), button->OnChange());
    EXPECT_EQ(button->OnClick().HandlerId(), 1);
    EXPECT_EQ(Form->OnClick().HandlerId(), 2);
    const TQZVEventValue value = Module->GetEventProp(button, prop(button, u"OnChange"));
    EXPECT_EQ(value.Owner, Form.get());
    EXPECT_EQ(value.Name, u"DoIt"_s);
    // An empty value clears the event, which then reads back with an empty name.
    Module->SetEventProp(button, prop(button, u"OnChange"), {});
    EXPECT_FALSE(button->OnChange().Assigned());
    EXPECT_TRUE(Module->GetEventProp(button, prop(button, u"OnChange")).Name.isEmpty());
    // A code value no handler has reads as "no handler".
    button->SetOnEnter(TNotifyEvent(TMethod::FromHandlerId(999)));
    EXPECT_TRUE(Module->GetEventProp(button, prop(button, u"OnEnter")).Name.isEmpty());
}

TEST_F(ModuleTest, SweepEvery32NewHandlers)
{
    TDsgButton* button = addButton(u"Button1"_s);
    const TPropInfo& onClick = prop(button, u"OnClick");
    Module->SetEventProp(button, prop(button, u"OnChange"), {nullptr, u"Kept"_s});
    // Each pass takes OnClick away from the previous handler but leaves that entry in the table.
    // Kept has id 1 and H0 to H30 have 2 to 32, which fills the table to 32.
    for (int i = 0; i < 31; ++i)
        Module->SetEventProp(button, onClick, {nullptr, u"H%1"_s.arg(i)});
    EXPECT_EQ(Module->EventHandlers().size(), 32u);
    // The 33rd handler sweeps first: only the two still referenced survive, with their ids.
    Module->SetEventProp(button, onClick, {nullptr, u"New"_s});
    ASSERT_EQ(Module->EventHandlers().size(), 3u);
    EXPECT_EQ(Module->EventHandlers()[0].Name, u"Kept"_s);
    EXPECT_EQ(Module->EventHandlers()[0].Id, 1);
    // H30 survives because the sweep runs while OnClick still refers to it, before New is
    // assigned.
    EXPECT_EQ(Module->EventHandlers()[1].Name, u"H30"_s);
    EXPECT_EQ(Module->EventHandlers()[2].Id, 33);  // ids are never reused
    EXPECT_EQ(button->OnClick().HandlerId(), 33);
}

TEST_F(ModuleTest, RenameAndMerge)
{
    TDsgButton* button = addButton(u"Button1"_s);
    Module->SetEventProp(button, prop(button, u"OnClick"), {nullptr, u"Old"_s});
    Module->SetEventProp(button, prop(button, u"OnChange"), {nullptr, u"Old"_s});
    Module->SetEventProp(Form.get(), prop(Form.get(), u"OnClick"), {nullptr, u"Other"_s});
    bool renamed = true;
    // The host answers through AIsRenamed; the captured flag lets the test switch that answer
    // later.
    Module->OnEnsureEventHandlerSource = [&](TObject*, const QString&, const QString&,
                                             const TEventTypeInfo*, bool, bool& AIsRenamed) {
        AIsRenamed = renamed;
    };
    Module->EnsureEventHandlerSource(u"New"_s, u"Old"_s, nullptr, false);
    EXPECT_EQ(Module->GetEventProp(button, prop(button, u"OnClick")).Name, u"New"_s);
    EXPECT_EQ(Module->GetEventProp(button, prop(button, u"OnChange")).Name, u"New"_s);
    // Renaming onto an existing handler merges every use into it.
    Module->EnsureEventHandlerSource(u"Other"_s, u"New"_s, nullptr, false);
    // Both button events now carry the id that the form's OnClick had from the start, so comparing
    // the raw event values is enough to prove the merge.
    EXPECT_EQ(button->OnClick(), Form->OnClick());
    EXPECT_EQ(button->OnChange(), Form->OnClick());
    EXPECT_EQ(Module->State(), 0);
    // The host said it did not rename: nothing changes.
    renamed = false;
    Module->EnsureEventHandlerSource(u"Third"_s, u"Other"_s, nullptr, false);
    EXPECT_EQ(Module->GetEventProp(button, prop(button, u"OnClick")).Name, u"Other"_s);
}

TEST_F(ModuleTest, ValidateAndHook)
{
    TDsgButton* button = addButton(u"Button1"_s);
    auto* item = static_cast<TDsgItem*>(button->Columns()->Add());
    Module->SetEventProp(button, prop(button, u"OnClick"), {nullptr, u"A"_s});
    Module->SetEventProp(item, prop(item, u"OnClick"), {nullptr, u"B"_s});
    Module->SetEventProp(Form.get(), prop(Form.get(), u"OnCreate"), {nullptr, u"C"_s});
    QStringList hooked;
    Module->OnHookEvent = [&](TObject*, TPersistent* AInstance, const TPropInfo& AProp, const TQZVEventValue& AValue) {
        hooked << AInstance->GetNamePath() + u'.' + AProp.Name + u'=' + AValue.Name;
    };
    Module->HookEvents();
    // Sorted property order: Columns (and its items' events) comes before OnClick.
    EXPECT_EQ(hooked, (QStringList{u"Form1.OnCreate=C"_s, u"Button1.Columns[0].OnClick=B"_s,
                                    u"Button1.OnClick=A"_s}));
    QStringList seen;
    Module->OnValidateEventHandler = [&](TObject*, TPersistent*, const TPropInfo&, const QString& AName, bool& ACancel) {
        seen << AName;
        // Cancelling at B stops the walk and makes the result false, so A, which comes later in
        // the order, is never seen.
        ACancel = AName == u"B"_s;
    };
    EXPECT_FALSE(Module->ValidateEventHandlers());
    EXPECT_EQ(seen, (QStringList{u"C"_s, u"B"_s}));
    // This hook leaves ACancel alone, so the true result shows that the flag starts out false.
    Module->OnValidateEventHandler = [](TObject*, TPersistent*, const TPropInfo&, const QString&, bool&) {};
    EXPECT_TRUE(Module->ValidateEventHandlers());
}

TEST_F(ModuleTest, RootChangesClearHandlers)
{
    TDsgButton* button = addButton(u"Button1"_s);
    Module->SetEventProp(button, prop(button, u"OnClick"), {nullptr, u"A"_s});
    struct Notifier : IQZVModuleNotifier {
        int changes = 0;
        void RootChange(TQZVModule*) override { ++changes; }
        void RootReloaded(TQZVModule*) override {}
    } notifier;
    Module->AddNotifier(&notifier);
    // Adding the same notifier twice has no effect, otherwise the first root change would count as
    // two.
    Module->AddNotifier(&notifier);
    TDsgForm other(nullptr);
    Module->SetRoot(&other);
    EXPECT_EQ(notifier.changes, 1);
    EXPECT_TRUE(Module->EventHandlers().empty());
    EXPECT_FALSE(button->OnClick().Assigned());  // no stale id left in the old root
    Module->SetRoot(Form.get());
    Form.reset();  // the root dies first
    EXPECT_EQ(Module->Root(), nullptr);
    // Three changes: to the other form, back to the first, and to null when that form is
    // destroyed.
    EXPECT_EQ(notifier.changes, 3);
    // The notifier is a local, while the module lives until the fixture is torn down, so it must
    // be taken off before the test returns.
    Module->RemoveNotifier(&notifier);
}

TEST_F(ModuleTest, ChangeBroadcastAndModuleLookup)
{
    TDsgButton* button = addButton(u"Button1"_s);
    auto* item = static_cast<TDsgItem*>(button->Columns()->Add());
    int modified = 0;
    Module->OnCompsModified = [&](TObject*) { ++modified; };
    TDsgForm stranger(nullptr);
    QList<TComponent*> received;
    int listenerCalls = 0;
    QObject key;
    RegisterComponentChangeNotification(&key, [&](TObject*, const QList<TComponent*>&) { ++listenerCalls; });
    RegisterComponentChangeNotification(&key, [&](TObject*, const QList<TComponent*>& AComps) { received = AComps; });
    // A collection item is reported as the component that holds it, so listeners receive the
    // button.
    NotifyComponentChanged(nullptr, item);
    EXPECT_EQ(received, QList<TComponent*>{button});
    EXPECT_EQ(modified, 1);
    EXPECT_EQ(listenerCalls, 0);  // the second registration replaced the first
    NotifyComponentsChanged(Module.get(), {button});  // the module's own broadcast
    // Neither call raises the count: the first has the module itself as sender, and the second
    // names a form outside its root.
    NotifyComponentsChanged(nullptr, {&stranger});
    EXPECT_EQ(modified, 1);
    // The listeners capture locals of this test by reference and must be gone before those locals
    // are.
    UnregisterComponentChangeNotification(&key);

    // The lookup climbs from a collection item through its button to the form; the root itself
    // also belongs to the module.
    EXPECT_EQ(FindModuleOfComponent(item), Module.get());
    EXPECT_EQ(FindModuleOfComponent(Form.get()), Module.get());
    EXPECT_EQ(FindModuleOfComponent(&stranger), nullptr);
}

TEST_F(ModuleTest, EditDefaultEvent)
{
    TDsgButton* button = addButton(u"Button1"_s);
    QStringList shown;
    Module->OnEnsureEventHandlerSource = [&](TObject*, const QString& AName, const QString&,
                                             const TEventTypeInfo*, bool AShow, bool&) {
        if (AShow)
            shown << AName;
    };
    int modified = 0;
    Module->OnCompsModified = [&](TObject*) { ++modified; };
    EditDefaultEvent(button, true);       // OnChange beats OnClick
    EditDefaultEvent(Form.get(), false);  // OnCreate beats OnClick
    EditDefaultEvent(button, false);      // the existing handler is kept
    // The source is shown on all three calls, including the last, which finds the handler already
    // assigned.
    EXPECT_EQ(shown, (QStringList{u"Button1Change"_s, u"DsgFormCreate"_s, u"Button1Change"_s}));
    EXPECT_EQ(Module->GetEventProp(button, prop(button, u"OnChange")).Name, u"Button1Change"_s);
    EXPECT_FALSE(button->OnClick().Assigned());
    // Two of the three calls assign a new handler, yet one modification is reported; only the
    // first call passes true.
    EXPECT_EQ(modified, 1);
    TDsgButton loose(nullptr);
    EditDefaultEvent(&loose, true);  // no module: nothing happens
    EXPECT_FALSE(loose.OnChange().Assigned());
}

TEST_F(ModuleTest, HandlerOwnerDestroyedAndModuleDestroyed)
{
    TDsgButton* button = addButton(u"Button1"_s);
    Module->SetEventProp(button, prop(button, u"OnClick"), {nullptr, u"A"_s});
    // Destroying the module clears the events that hold its ids, as the form and button outlive
    // the table those ids point into.
    Module.reset();
    EXPECT_FALSE(button->OnClick().Assigned());
    EXPECT_EQ(FindModuleOfComponent(button), nullptr);
}

} // namespace
} // namespace qzv
