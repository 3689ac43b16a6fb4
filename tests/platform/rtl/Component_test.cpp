// Components: ownership, names, free notification, state, type information, method pointers,
// class registration.
#include "TestComponents.h"

#include <platform/rtl/Component.h>
#include <platform/rtl/TypeInfo.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qzv::test {
namespace {

// Checks components from ownership and naming to type information, method pointers and the class
// registry. Components are made with new and belong to the owner passed in, whose destructor frees
// them; a test that needs one gone earlier deletes it through a temporary unique_ptr, and the
// owner must then forget it. Type information ties the later tests together, as properties and
// published methods are found by name there and then used on live objects. The registry outlives a
// single test, so registering the test classes again has to be harmless.
TEST(ComponentTest, OwnerKeepsComponentsInOrderAndDestroysThem)
{
    auto owner = std::make_unique<TComponent>(nullptr);
    auto* a = new TComponent(owner.get());
    auto* b = new TTestControl(owner.get());
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->Components(0), a);
    EXPECT_EQ(owner->Components(1), b);
    EXPECT_EQ(b->Owner(), owner.get());
    // The owner is also the QObject parent, so both ways of asking must agree.
    EXPECT_EQ(b->parent(), owner.get());
    EXPECT_EQ(b->ComponentIndex(), 1);
    // Moves b from position 1 to 0, which pushes a behind it.
    b->SetComponentIndex(0);
    EXPECT_EQ(owner->Components(0), b);

    // A QPointer turns null when its object is destroyed, so the check after owner.reset() does
    // not touch freed memory.
    QPointer<TComponent> watchA(a);
    // The owner must drop b from its list here, otherwise owner.reset() would delete it a second
    // time.
    std::unique_ptr<TComponent>(b).reset();
    EXPECT_EQ(owner->ComponentCount(), 1);
    owner.reset();
    EXPECT_TRUE(watchA.isNull());
}

TEST(ComponentTest, NamesFollowTheIdentifierRuleAndAreUniqueInTheOwner)
{
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    auto* b = new TComponent(&owner);
    a->SetName(u"Button1"_s);
    EXPECT_EQ(a->objectName(), u"Button1"_s);
    EXPECT_EQ(owner.FindComponent(u"BUTTON1"), a);

    // An empty error text means that the name is accepted. Digits are refused at the start but
    // allowed later, letters outside ASCII are valid, and an empty name is valid too. "button1"
    // clashes with a's "Button1" because case is ignored.
    const struct { QString name; QString error; } cases[] = {
        {u"1Button"_s, u"''1Button'' is not a valid component name"_s},
        {u"Button 2"_s, u"''Button 2'' is not a valid component name"_s},
        {u"Form.Button"_s, u"''Form.Button'' is not a valid component name"_s},
        {u"button1"_s, u"A component named button1 already exists"_s},
        {u"_Ok2"_s, QString()},
        {u"Ärger"_s, QString()},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        try {
            // When a refusal is expected but nothing is thrown, the next line fails; when the name
            // is refused, the handler compares the message. The last case leaves b without a name.
            b->SetName(c.name);
            EXPECT_TRUE(c.error.isEmpty());
            EXPECT_EQ(b->Name(), c.name);
        } catch (const EComponentError& e) {
            EXPECT_EQ(e.Message(), c.error);
        }
    }
    // Renaming to the same name in another case is no conflict with itself.
    a->SetName(u"BUTTON1"_s);
    EXPECT_EQ(a->Name(), u"BUTTON1"_s);
    // A renamed or destroyed component frees its name.
    a->SetName(u"Other"_s);
    EXPECT_EQ(owner.FindComponent(u"button1"), nullptr);
    EXPECT_EQ(owner.FindComponent(u"OTHER"), a);
    // Button1 is free again because a is now called Other, so b can take it.
    b->SetName(u"Button1"_s);
    std::unique_ptr<TComponent>(a).reset();
    EXPECT_EQ(owner.FindComponent(u"Other"), nullptr);
    EXPECT_EQ(owner.FindComponent(u"Button1"), b);
}

TEST(ComponentTest, FreeNotificationClearsReferencesBothWays)
{
    TComponent formA(nullptr);
    TComponent formB(nullptr);
    auto* control = new TTestControl(&formA);
    auto* other = new TComponent(&formB);
    // The two components have different owners, so the owner cannot pass on the news. The
    // reference is cleared through free notification.
    control->SetBuddy(other);
    std::unique_ptr<TComponent>(other).reset();
    EXPECT_EQ(control->Buddy(), nullptr);

    // A listener that dies first is forgotten by the one it listened to.
    auto* target = new TComponent(&formB);
    auto* listener = new TTestControl(&formA);
    listener->SetBuddy(target);
    // The dying listener has to withdraw from target's list, because target notifies the entries
    // left there when it is deleted on the next line.
    std::unique_ptr<TComponent>(listener).reset();
    std::unique_ptr<TComponent>(target).reset();  // would use a dangling listener otherwise

    // Siblings hear about each other's removal through their owner without free notification.
    auto* sibling = new TComponent(&formA);
    control->SetBuddy(sibling);
    // Takes away the direct notification, which leaves the shared owner formA as the route by
    // which control can hear of the removal.
    control->RemoveFreeNotification(sibling);
    std::unique_ptr<TComponent>(sibling).reset();
    EXPECT_EQ(control->Buddy(), nullptr);
}

TEST(ComponentTest, StatesSpreadToOwnedComponents)
{
    TComponent owner(nullptr);
    auto* child = new TComponent(&owner);
    // The child exists already, so the state has to be passed down at the time of the call.
    owner.SetDesigning(true);
    EXPECT_TRUE(child->ComponentState() & TComponentStateFlag::csDesigning);
    owner.SetDesigning(false);
    EXPECT_FALSE(child->ComponentState() & TComponentStateFlag::csDesigning);
    // Destroying only marks the tree. The child is still alive and can be asked for its state on
    // the next line.
    owner.Destroying();
    EXPECT_TRUE(child->ComponentState() & TComponentStateFlag::csDestroying);
}

TEST(TypeInfoTest, DirectivesAndKindsComeFromTheDeclaration)
{
    EXPECT_TRUE(CheckTypeData(&TTestControl::staticMetaObject).isEmpty());
    EXPECT_TRUE(CheckTypeData(&TFont::staticMetaObject).isEmpty());
    const TClassTypeInfo& info = GetTypeData(&TTestControl::staticMetaObject);
    EXPECT_EQ(info.ClassName, u"TTestControl"_s);
    EXPECT_EQ(info.Properties.front().Name, u"Name"_s);  // inherited ones first

    // A default of nullopt is not the same as a default of 0. Tag declares 0 and is left out of a
    // stream when it is 0, while Left declares none and is written even when it is 0. Defaults of
    // enumerations and sets are held as integers, so Anchors combines its two flags with a bitwise
    // or.
    const struct { const char16_t* name; TTypeKind kind; std::optional<qint64> def; } cases[] = {
        {u"Width", TTypeKind::tkInteger, 75},
        {u"Left", TTypeKind::tkInteger, std::nullopt},
        {u"Enabled", TTypeKind::tkEnumeration, 1},
        {u"Align", TTypeKind::tkEnumeration, TTestControl::alNone},
        {u"Anchors", TTypeKind::tkSet, TTestControl::akLeft | TTestControl::akTop},
        {u"Color", TTypeKind::tkInteger, clBtnFace},
        {u"Big", TTypeKind::tkInt64, std::nullopt},
        {u"Ratio", TTypeKind::tkFloat, std::nullopt},
        {u"Caption", TTypeKind::tkString, std::nullopt},
        {u"Extra", TTypeKind::tkVariant, std::nullopt},
        {u"Font", TTypeKind::tkClass, std::nullopt},
        {u"Buddy", TTypeKind::tkClass, std::nullopt},
        {u"OnClick", TTypeKind::tkMethod, std::nullopt},
        {u"Tag", TTypeKind::tkInteger, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        const TPropInfo* property = info.FindProperty(c.name);
        // The lines below dereference the property, so a missing one ends the test.
        ASSERT_NE(property, nullptr);
        EXPECT_EQ(property->Kind, c.kind);
        EXPECT_EQ(property->Default, c.def);
    }
    // The lower-case name finds Width, so the lookup ignores case.
    EXPECT_EQ(info.FindProperty(u"width")->Category, u"Layout"_s);
    EXPECT_EQ(info.FindProperty(u"Name")->Stored, TPropInfo::StoredRule::Never);
    EXPECT_EQ(info.FindProperty(u"Secret")->Stored, TPropInfo::StoredRule::Never);
    // FloatType tells apart number types that need different handling in a stream.
    EXPECT_EQ(info.FindProperty(u"Price")->FloatType, TFloatType::ftCurr);
    EXPECT_EQ(info.FindProperty(u"Stamp")->FloatType, TFloatType::ftDate);
    EXPECT_EQ(info.FindProperty(u"Scale")->FloatType, TFloatType::ftSingle);

    TComponent owner(nullptr);
    auto* control = new TTestControl(&owner);
    control->SetName(u"Edit1"_s);
    const TPropInfo* caption = info.FindProperty(u"Caption");
    control->SetCaption(u"Edit1"_s);
    // The stored rule is evaluated on the object: a caption equal to the name Edit1 is not stored,
    // and after the change to Other the same property is.
    EXPECT_FALSE(caption->IsStored(control));
    control->SetCaption(u"Other"_s);
    EXPECT_TRUE(caption->IsStored(control));

    // Sorted order is by name, case-insensitive.
    for (size_t i = 1; i < info.Sorted.size(); ++i)
        EXPECT_LT(info.Sorted[i - 1]->Name.compare(info.Sorted[i]->Name, Qt::CaseInsensitive), 0);
}

TEST(TypeInfoTest, EventTypesCarryTheirParameterLists)
{
    const TPropInfo* property = GetTypeData(&TTestControl::staticMetaObject).FindProperty(u"OnKeyDown");
    ASSERT_NE(property, nullptr);
    const TEventTypeInfo* event = property->EventType;
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->Name, u"TKeyEvent"_s);
    ASSERT_EQ(event->Params.size(), 3u);
    // Parameter 0 is the sender, so the key is at index 1. Its pfVar flag means that it is passed
    // by reference and a handler can change it.
    EXPECT_EQ(event->Params[1].Name, u"Key"_s);
    EXPECT_EQ(event->Params[1].TypeName, u"Word"_s);
    EXPECT_EQ(event->Params[1].Flags, pfVar);
    EXPECT_EQ(GetEventTypeInfo(QMetaType::fromType<TNotifyEvent>())->Params.front().TypeName, u"TObject"_s);
    // A type that is no event yields null instead of an error.
    EXPECT_EQ(GetEventTypeInfo(QMetaType::fromType<int>()), nullptr);
}

TEST(MethodTest, ClosuresCompareCallAndCarryHandlerIds)
{
    TTestForm form(nullptr);
    TTestForm other(nullptr);
    // The method is fixed at compile time as a template argument, the object at run time. Two
    // closures are equal when both match, so binding the same method to other gives a different
    // one.
    const TNotifyEvent click = TNotifyEvent::Bind<&TTestForm::ButtonClick>(&form);
    EXPECT_TRUE(click.Assigned());
    EXPECT_EQ(click, TNotifyEvent(TNotifyEvent::Bind<&TTestForm::ButtonClick>(&form)));
    EXPECT_NE(click, TNotifyEvent(TNotifyEvent::Bind<&TTestForm::ButtonClick>(&other)));
    // The form is the bound object and other is merely the sender, so the click is counted in
    // form.
    click(&other);
    EXPECT_EQ(form.Clicks, 1);
    EXPECT_EQ(form.LastSender, &other);

    // A var parameter is written back to the caller.
    const TKeyEvent key = TKeyEvent::Bind<&TTestForm::KeyDown>(&form);
    // The handler sets the key to 0; seeing 0 instead of 13 afterwards proves that the variable
    // itself was passed.
    quint16 code = 13;
    key(&form, code, 0);
    EXPECT_EQ(code, 0);

    // Published methods are found by name and called through the meta-object.
    const TMethod published = form.ClassTypeInfo().MethodAddress(u"buttonclick", &form);
    ASSERT_TRUE(published.Assigned());
    // An untyped TMethod becomes callable once it is wrapped in an event type, which supplies the
    // parameter list.
    const TNotifyEvent viaName(published);
    viaName(&form);
    EXPECT_EQ(form.Clicks, 2);
    // The name comes back as declared, although the lookup above used lower case.
    EXPECT_EQ(form.ClassTypeInfo().MethodName(published), u"ButtonClick"_s);
    code = 9;
    TKeyEvent(form.ClassTypeInfo().MethodAddress(u"KeyDown", &form))(&form, code, 0);
    EXPECT_EQ(code, 0);

    // Handler ids are codes below 0x10000 with no data; calling one does nothing.
    TNotifyEvent handler(TMethod::FromHandlerId(7));
    EXPECT_TRUE(handler.IsHandlerId());
    EXPECT_EQ(handler.HandlerId(), 7);
    handler(&form);
    EXPECT_EQ(form.Clicks, 2);
    handler.Clear();
    EXPECT_FALSE(handler.Assigned());

    // Event properties hold them through Qt's property system.
    TTestControl control(nullptr);
    const TPropInfo* onClick = control.ClassTypeInfo().FindProperty(u"OnClick");
    // The value goes in untyped and is read back both through the typed getter and through the
    // property, so the id must survive both conversions.
    onClick->SetMethod(&control, TMethod::FromHandlerId(300));
    EXPECT_EQ(control.OnClick().HandlerId(), 300);
    EXPECT_EQ(onClick->GetMethod(&control), TMethod::FromHandlerId(300));
}

TEST(MethodTest, HandlerObjectsReceiveTheArgumentVector)
{
    struct Sink : TMethodHandler {
        void InvokeMethod(void** AArgs) override
        {
            // Each entry points at an argument, so the sender, itself a pointer, is read through a
            // pointer to a pointer. The parameters start at index 1, as in Qt's own argument
            // vectors, where entry 0 is for the return value.
            sender = *static_cast<QObject**>(AArgs[1]);
            *static_cast<quint16*>(AArgs[2]) = 42;
        }
        QObject* sender = nullptr;
    } sink;
    TTestForm form(nullptr);
    // The event refers to sink by address, so sink has to live as long as the event is called.
    const TKeyEvent event(TMethod::FromHandler(&sink));
    quint16 key = 0;
    event(&form, key, 0);
    EXPECT_EQ(sink.sender, &form);
    EXPECT_EQ(key, 42);
}

TEST(ClassRegistryTest, RegisteredClassesAreFoundAndConstructedByName)
{
    RegisterTestClasses();
    RegisterTestClasses();  // again: nothing happens
    const TMetaClass* found = FindClass(u"ttestcontrol");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Meta, &TTestControl::staticMetaObject);
    EXPECT_EQ(GetClassOf(&TTestForm::staticMetaObject), ClassOf<TTestForm>());
    // GetClass answers an unknown name with null, whereas FindClass below throws.
    EXPECT_EQ(GetClass(u"TNoSuchClass"), nullptr);
    try {
        FindClass(u"TNoSuchClass");
        FAIL();
    } catch (const EClassNotFound& e) {
        EXPECT_EQ(e.Message(), u"Class TNoSuchClass not found"_s);
    }

    TComponent owner(nullptr);
    // The new component belongs to owner, which frees it at the end of the test.
    TComponent* made = found->CreateComponent(&owner);
    EXPECT_EQ(made->Owner(), &owner);
    EXPECT_NE(qobject_cast<TTestControl*>(made), nullptr);

    // A different class under a taken name is refused.
    try {
        // This class lives in another namespace but has the same bare name, and the registry goes
        // by that name.
        RegisterClass(ClassOf<other::TTestForm>());
        FAIL();
    } catch (const EFilerError& e) {
        EXPECT_EQ(e.Message(), u"A class named TTestForm already exists"_s);
    }
    // The refused registration must leave the first class in place.
    EXPECT_EQ(GetClass(u"TTestForm"), ClassOf<TTestForm>());
}

} // namespace
} // namespace qzv::test
