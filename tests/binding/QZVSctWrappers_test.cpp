// The wrapper framework through the dispatch interface, as the machine calls it.
#include "BindingTestClasses.h"

#include <binding/QZVSctExceptWrappers.h>
#include <binding/QZVSctMemMgr.h>
#include <binding/QZVSctSysWrappers.h>
#include <binding/QZVSctWrappers.h>

#include <platform/ole/DispatchTypeKey.h>
#include <platform/ole/VarConv.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

namespace qzv::test {
namespace {

// Fixture for calls through the dispatch interface. The things it creates stay alive until
// teardown, after the variants local to a test body are gone, so a test that needs an object to
// die early must own that object itself.
class WrappersTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterTestUnit(); }

    // A wrapped TTestThing the fixture owns (the script does not).
    Variant NewThing(TTestThing** AThing = nullptr)
    {
        // The reference into the vector is good only until the next emplace_back, so it is used at
        // once. The pointer handed out stays valid when the vector grows, because only the
        // unique_ptr moves.
        auto& thing = m_things.emplace_back(std::make_unique<TTestThing>());
        if (AThing)
            *AThing = thing.get();
        return ObjectToVar(thing.get());
    }
    static Variant Metatype(const TQZVTypeWrapperClass& AType) { return AType.MetatypeToVar(); }

    TFakeScriptControl m_control;
    std::vector<std::unique_ptr<TTestThing>> m_things;
};

HRESULT statusOf(const TInvokeResult& AResult)
{
    return AResult.Status;
}

TEST_F(WrappersTest, CreateReadWriteAndFreeThroughTheClassWrapper)
{
    const Variant meta = Metatype(TTestThing_sw::Class());
    const Variant obj = Call(meta, u"Create"_s, {NilObjectVar()});
    ASSERT_EQ(obj.vt(), VT_DISPATCH);
    // Passing a meta-object asks for an object of that class; passing nullptr, as other tests do,
    // accepts one of whatever class.
    auto* thing = qobject_cast<TTestThing*>(ObjectFromVar(obj, &TTestThing::staticMetaObject));
    ASSERT_NE(thing, nullptr);

    Put(obj, u"Count"_s, Variant(5));
    // The lower-case name is deliberate: member lookup ignores case, as the read of COUNT below
    // also shows.
    Put(obj, u"caption"_s, Variant(u"Hello"_s));
    Put(obj, u"Active"_s, Variant(true));
    Put(obj, u"Ratio"_s, Variant(u"2.5"_s)); // converted on the way in
    EXPECT_EQ(thing->Count(), 5);
    EXPECT_EQ(thing->Caption(), u"Hello"_s);
    EXPECT_TRUE(thing->Active());
    EXPECT_EQ(thing->Ratio(), 2.5);
    EXPECT_EQ(varToI4(Get(obj, u"COUNT"_s)), 5);
    EXPECT_EQ(Get(obj, u"Active"_s).vt(), VT_BOOL);
    EXPECT_EQ(varToStr(Call(obj, u"ClassName"_s)), u"TTestThing"_s);
    EXPECT_EQ(varToI4(Call(obj, u"Add"_s, {Variant(2), Variant(3)})), 5);

    CallProc(obj, u"Free"_s);
    // The variant still holds the wrapper after Free, so this access reaches a wrapper without an
    // object and must raise instead of touching freed memory.
    EXPECT_THROW(Get(obj, u"Count"_s), EOleException);
}

TEST_F(WrappersTest, ConstructorCreatesTheClassItIsCalledOn)
{
    // Create is registered on TComponent_sw; called on TTestChild it makes a TTestChild.
    TTestThing* owner = nullptr;
    const Variant ownerVar = NewThing(&owner);
    // The metatype used for the call, not the class that registered the constructor, decides what
    // is built. The argument becomes the owner, so the new object goes away with the fixture's
    // thing.
    const Variant obj = Call(Metatype(TTestChild_sw::Class()), u"Create"_s, {ownerVar});
    QObject* made = ObjectFromVar(obj, nullptr);
    ASSERT_NE(qobject_cast<TTestChild*>(made), nullptr);
    EXPECT_EQ(static_cast<TComponent*>(made)->Owner(), owner); // the owner frees it
    EXPECT_EQ(ObjectFromVar(Get(obj, u"Owner"_s), nullptr), owner);
}

TEST_F(WrappersTest, NamesHiddenMembersAndRedeclarations)
{
    const Variant thing = NewThing();
    TTestChild child;
    const Variant childVar = ObjectToVar(&child);

    // Named members have numbers above 0, because 0 stands for the default member and a failed
    // lookup gives DISPID_UNKNOWN, which is -1.
    EXPECT_GT(IdOf(thing, u"count"_s), 0);
    EXPECT_EQ(IdOf(thing, u"count"_s), IdOf(thing, u"COUNT"_s));
    EXPECT_EQ(IdOf(thing, u"NoSuchMember"_s), DISPID_UNKNOWN);
    // Inherited members keep their numbers in the subclass.
    EXPECT_EQ(IdOf(childVar, u"Count"_s), IdOf(thing, u"Count"_s));
    // Free comes from further up the hierarchy than Count, so this covers numbers handed down
    // through more than one level.
    EXPECT_EQ(IdOf(childVar, u"Free"_s), IdOf(thing, u"Free"_s));
    // Protected on TTestThing, made visible again by TTestChild.
    EXPECT_EQ(IdOf(thing, u"Secret"_s), DISPID_UNKNOWN);
    EXPECT_GT(IdOf(childVar, u"Secret"_s), 0);
    EXPECT_EQ(varToI4(Get(childVar, u"Secret"_s)), 42);
    // A member the subclass adds is numbered after the inherited ones, which is what lets those
    // keep their numbers.
    EXPECT_GT(IdOf(childVar, u"Level"_s), IdOf(childVar, u"Count"_s));
}

// Walks through the choices Invoke makes from the member number, the flags, the argument count and
// whether a result is wanted. The rows run in order on the same object, so values written by one
// row are visible to later rows and to the checks after the loop.
TEST_F(WrappersTest, InvokeDecisionRules)
{
    TTestThing* thing = nullptr;
    const Variant obj = NewThing(&thing);
    TTestThing buddy;
    // Thing and buddy hold different texts at different indexes, so a forwarded read cannot be
    // mistaken for a read of the thing itself.
    buddy.SetItems(3, u"three"_s);
    thing->SetBuddy(&buddy);
    thing->SetItems(2, u"two"_s);
    // Valid numbers run from 0 to count - 1, which makes the count itself the first number out of
    // range.
    const int count = TTestThing_sw::Class().GetDispInfo().GetCount();
    // A bare QObject serves as a target whose wrapper has no default member.
    QObject plain;
    const Variant plainVar = ObjectToVar(&plain);

    const DISPID add = IdOf(obj, u"Add"_s);
    const DISPID change = IdOf(obj, u"Change"_s);
    const DISPID countId = IdOf(obj, u"Count"_s);
    const DISPID items = IdOf(obj, u"Items"_s);
    const DISPID ownerId = IdOf(obj, u"Owner"_s);
    const DISPID buddyId = IdOf(obj, u"Buddy"_s);
    const WORD get = DISPATCH_PROPERTYGET, put = DISPATCH_PROPERTYPUT, method = DISPATCH_METHOD;

    // Surplus arguments on an unindexed property are passed on to the default member of its value.
    // Buddy with index 3 therefore reads Items(3) of the buddy, while Count holds an integer with
    // nothing to forward to and gives a type mismatch.
    const struct {
        const char* what;
        const Variant& target;
        DISPID id;
        WORD flags;
        std::vector<Variant> args;
        bool wantResult;
        HRESULT expected;
    } cases[] = {
        {"number -1", obj, -1, get, {}, true, DISP_E_MEMBERNOTFOUND},
        {"number = count", obj, count, get, {}, true, DISP_E_MEMBERNOTFOUND},
        {"function with result", obj, add, method, {Variant(1), Variant(2)}, true, S_OK},
        {"function, too few", obj, add, method, {Variant(1)}, true, DISP_E_BADPARAMCOUNT},
        {"function, too many", obj, add, method, {Variant(1), Variant(2), Variant(3)}, true,
         DISP_E_BADPARAMCOUNT},
        {"procedure, result asked", obj, change, method, {}, true, DISP_E_TYPEMISMATCH},
        {"procedure, no result", obj, change, method, {}, false, S_OK},
        {"property called as method", obj, countId, method, {}, true, DISP_E_TYPEMISMATCH},
        {"read-only written", obj, ownerId, put, {NilObjectVar()}, false, DISP_E_TYPEMISMATCH},
        {"write with value", obj, countId, put, {Variant(1)}, false, S_OK},
        {"write forwards to a non-object", obj, countId, put,
         {Variant(1), Variant(2), Variant(3)}, false, DISP_E_TYPEMISMATCH},
        {"indexed write without index", obj, items, put, {Variant(u"x"_s)}, false,
         DISP_E_BADPARAMCOUNT},
        {"indexed write", obj, items, put, {Variant(1), Variant(u"x"_s)}, false, S_OK},
        {"indexed read without index", obj, items, get, {}, true, DISP_E_BADPARAMCOUNT},
        {"default member read", obj, 0, get, {Variant(2)}, true, S_OK},
        {"no default member", plainVar, 0, get, {}, true, DISP_E_MEMBERNOTFOUND},
        {"read forwards to the value's default", obj, buddyId, get, {Variant(3)}, true, S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Status names are compared in place of numbers so that a failed row prints something
        // readable.
        EXPECT_EQ(hresultName(statusOf(RawInvoke(c.target, c.id, c.flags, c.args, c.wantResult))),
                  hresultName(c.expected));
    }
    EXPECT_EQ(varToStr(RawInvoke(obj, 0, get, {Variant(2)}).Value), u"two"_s);
    EXPECT_EQ(varToStr(RawInvoke(obj, buddyId, get, {Variant(3)}).Value), u"three"_s);
    // Left behind by the "indexed write" row: the index comes first and the new value last, so {1,
    // "x"} stores "x" at index 1.
    EXPECT_EQ(thing->Items(1), u"x"_s);
}

TEST_F(WrappersTest, VarParametersComeBackThroughReferences)
{
    const Variant obj = NewThing();
    Variant a(1), b(2);
    // MakeVarRef passes the caller's own variants, so the swapped values 2 and 1 are written back
    // into a and b.
    CallProc(obj, u"Swap"_s, {MakeVarRef(a), MakeVarRef(b)});
    EXPECT_EQ(varToI4(a), 2);
    EXPECT_EQ(varToI4(b), 1);
    // By value: no error, the caller's cells stay as they were.
    CallProc(obj, u"Swap"_s, {a, b});
    // Still 2 from the first call; had the second swap been written back, it would be 1 again.
    EXPECT_EQ(varToI4(a), 2);
}

TEST_F(WrappersTest, FailuresBecomeDispatchErrors)
{
    const Variant obj = NewThing();
    // An exception thrown by the wrapped method must not cross the dispatch boundary. It becomes
    // DISP_E_EXCEPTION, with the message as description, a fixed source text and E_FAIL as the
    // code.
    const TInvokeResult failed =
        RawInvoke(obj, IdOf(obj, u"Fail"_s), DISPATCH_METHOD, {Variant(u"boom"_s)}, false);
    EXPECT_EQ(failed.Status, DISP_E_EXCEPTION);
    EXPECT_EQ(failed.Info.bstrDescription, u"boom"_s);
    EXPECT_EQ(failed.Info.bstrSource, u"QZV-Orvane wrappers."_s);
    EXPECT_EQ(failed.Info.scode, E_FAIL);

    // A value that does not convert: a type mismatch.
    EXPECT_EQ(RawInvoke(obj, IdOf(obj, u"Add"_s), DISPATCH_METHOD,
                        {Variant(u"x"_s), Variant(1)}).Status,
              DISP_E_TYPEMISMATCH);

    // A value of the wrong kind for an object parameter.
    QObject plain;
    // Unlike the failed number conversion above, which gives a bare status, a wrong object
    // argument is reported as an exception with a text. Both a non-object and an object of an
    // unrelated class are refused.
    for (const Variant& bad : {Variant(u"text"_s), ObjectToVar(&plain)}) {
        const TInvokeResult r = RawInvoke(obj, IdOf(obj, u"Buddy"_s), DISPATCH_PROPERTYPUT, {bad},
                                          false);
        EXPECT_EQ(r.Status, DISP_E_EXCEPTION);
        EXPECT_EQ(r.Info.bstrDescription, u"Invalid variant operation"_s);
    }
    Put(obj, u"Buddy"_s, NilObjectVar()); // nil is a valid object
    // An empty variant is accepted as nil too, so a script may clear the property with either.
    Put(obj, u"Buddy"_s, Variant());
}

TEST_F(WrappersTest, DestroyedObjectIsDetached)
{
    // Owned by the test and not by the fixture, so that it can be destroyed while the script's
    // reference is still held.
    auto thing = std::make_unique<TTestThing>();
    const Variant held = ObjectToVar(thing.get());
    EXPECT_TRUE(TQZVLiveWrappers::Instance().FilterTest(thing.get()));
    thing.reset(); // the host frees it while the script still holds it

    for (const char16_t* name : {u"Count", u"Add", u"ClassName"}) {
        // The names still resolve after the object is gone; it is the call that fails. Method and
        // property-get flags are combined so that one loop can cover a property, a function with
        // arguments and a class member.
        const TInvokeResult r = RawInvoke(held, IdOf(held, QString::fromUtf16(name)),
                                          DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                          name == std::u16string_view(u"Add")
                                              ? std::vector<Variant>{Variant(1), Variant(2)}
                                              : std::vector<Variant>{});
        EXPECT_EQ(r.Status, DISP_E_EXCEPTION);
        EXPECT_EQ(r.Info.bstrDescription, u"Object has been destroyed."_s);
    }
    // Converting back gives null without raising, so host code has to check the result for a
    // wrapper it has held for some time.
    EXPECT_EQ(ObjectFromVar(held, nullptr), nullptr);

    // New objects (often at the freed address) get wrappers of their own.
    std::vector<std::unique_ptr<TTestThing>> fresh;
    for (int i = 0; i < 8; ++i) {
        fresh.push_back(std::make_unique<TTestThing>());
        const Variant v = ObjectToVar(fresh.back().get());
        // The held variant keeps the old wrapper allocated, so its address cannot be reused and
        // unequal pointers really mean different wrappers.
        EXPECT_NE(v.dispatch(), held.dispatch());
    }
    // Creating new objects must not revive the old wrapper, even if one of them now sits at the
    // address it used to point to.
    EXPECT_EQ(RawInvoke(held, IdOf(held, u"Count"_s), DISPATCH_PROPERTYGET, {}).Status,
              DISP_E_EXCEPTION);
}

TEST_F(WrappersTest, OneLiveWrapperPerObject)
{
    TTestThing thing;
    TQZVLiveWrappers& live = TQZVLiveWrappers::Instance();
    // The registry is shared by the whole process, so the test measures changes against a starting
    // count and does not expect zero.
    const int before = live.Count();
    {
        const Variant first = ObjectToVar(&thing);
        const Variant second = ObjectToVar(&thing);
        EXPECT_EQ(first.dispatch(), second.dispatch());
        // The same object through a property read.
        TTestThing other;
        other.SetBuddy(&thing);
        const Variant otherVar = ObjectToVar(&other);
        EXPECT_EQ(Get(otherVar, u"Buddy"_s).dispatch(), first.dispatch());
        // One entry for thing and one for other: the second conversion and the property read added
        // none.
        EXPECT_EQ(live.Count(), before + 2);
    }
    EXPECT_EQ(live.Count(), before); // dropped with the last reference
    const Variant again = ObjectToVar(&thing);
    // Dropping the wrapper left the object itself alone, so it can be wrapped again and is counted
    // once more.
    EXPECT_EQ(live.Count(), before + 1);
    // The wrapper class comes from the run-time class, whoever asks.
    TTestChild child;
    // The temporary variant keeps the wrapper alive to the end of the full expression, so the
    // wrapper class must be read within it.
    EXPECT_EQ(&static_cast<TQZVDispWrapper*>(VarToWrapper(ObjectToVar(&child), false))
                   ->WrapperClass(),
              &TTestChild_sw::Class());
}

TEST_F(WrappersTest, TypeTestsAndConstruction)
{
    const Variant thing = NewThing();
    TTestChild child;
    const Variant childVar = ObjectToVar(&child);
    const Variant thingType = Metatype(TTestThing_sw::Class());
    const Variant childType = Metatype(TTestChild_sw::Class());
    const Variant pointType = Metatype(TTestPoint_sw::Class());

    EXPECT_TRUE(VarIsType(thing, thingType));
    EXPECT_TRUE(VarIsType(childVar, thingType));
    // The test follows inheritance in one direction: a TTestChild is a TTestThing, but not the
    // reverse.
    EXPECT_FALSE(VarIsType(thing, childType));
    EXPECT_TRUE(VarIsType(thing, Metatype(TObject_sw::Class())));
    EXPECT_FALSE(VarIsType(NilObjectVar(), thingType));
    // An empty variant as the type answers False, whereas a value that is not an object raises, as
    // the next check shows.
    EXPECT_FALSE(VarIsType(thing, Variant()));
    EXPECT_THROW(VarIsType(Variant(u"x"_s), thingType), EVariantInvalidOpError);

    const Variant point = VarNewInstance(pointType, {});
    EXPECT_TRUE(VarIsType(point, pointType));
    EXPECT_FALSE(VarIsType(NilObjectVar(), pointType));
    // Nil may be tested against a record type and gives False, but a live class instance is an
    // invalid operation there.
    EXPECT_THROW(VarIsType(thing, pointType), EVariantInvalidOpError);

    // The argument reaches the constructor as the owner, so the new child is freed together with
    // the fixture's thing.
    const Variant made = VarNewInstance(childType, std::vector<Variant>{thing});
    EXPECT_NE(qobject_cast<TTestChild*>(ObjectFromVar(made, nullptr)), nullptr);
    try {
        VarNewInstance(childType, {});
        FAIL();
    } catch (const EOleSysError& e) {
        // The error names the operation New, not the Create constructor behind it, and carries the
        // argument-count status as its code.
        EXPECT_EQ(e.Message(), u"Wrong argument count. Method or property called: New"_s);
        EXPECT_EQ(e.ErrorCode(), DISP_E_BADPARAMCOUNT);
    }
    EXPECT_THROW(VarNewInstance(pointType, std::vector<Variant>{Variant(1)}), EOleSysError);
    // A simple type has nothing to construct, so the result is an empty variant instead of an
    // error.
    EXPECT_TRUE(VarNewInstance(Metatype(Integer_sw::Class()), {}).isEmpty());
    EXPECT_THROW(VarNewInstance(Variant(), {}), EVariantInvalidOpError);
}

TEST_F(WrappersTest, MetatypesReachClassMembersOnly)
{
    const Variant meta = Metatype(TTestThing_sw::Class());
    EXPECT_EQ(meta.dispatch(), Metatype(TTestThing_sw::Class()).dispatch()); // one per class
    EXPECT_EQ(varToI4(Call(meta, u"Twice"_s, {Variant(21)})), 42);
    EXPECT_EQ(varToStr(Call(meta, u"ClassName"_s)), u"TTestThing"_s);
    // An instance member is not found through the type at all, so a script cannot call it without
    // an object.
    EXPECT_EQ(IdOf(meta, u"Count"_s), DISPID_UNKNOWN);
    // A number the metatype never hands out is refused.
    const DISPID count = IdOf(NewThing(), u"Count"_s);
    EXPECT_EQ(RawInvoke(meta, count, DISPATCH_PROPERTYGET, {}).Status, DISP_E_MEMBERNOTFOUND);
    // TClass values are class metatypes.
    EXPECT_EQ(TClass_sw::Class().MetatypeToVar().dispatch(),
              Metatype(TObject_sw::Class()).dispatch());
    // ClassType returns a metatype variant, and ClassFromVar turns it back into the Qt
    // meta-object, which closes the round trip.
    EXPECT_EQ(ClassFromVar(Call(NewThing(), u"ClassType"_s), nullptr),
              &TTestThing::staticMetaObject);
}

TEST_F(WrappersTest, RecordsHaveValueSemantics)
{
    const Variant type = Metatype(TTestPoint_sw::Class());
    const Variant point = VarNewInstance(type, {});
    Put(point, u"X"_s, Variant(3));
    Put(point, u"y"_s, Variant(4));
    EXPECT_EQ(varToI4(Call(point, u"Sum"_s)), 7);

    using Traits = TQZVRecordTraits<TTestPoint, TTestPoint_sw>;
    // FromVar yields a plain C++ copy, and ToVar then wraps that copy in a new record. Writing 10
    // to the new one therefore leaves X of the first at 3.
    const TTestPoint copied = Traits::FromVar(point);
    EXPECT_EQ(copied.X, 3);
    const Variant other = Traits::ToVar(copied);
    Put(other, u"X"_s, Variant(10));
    EXPECT_EQ(varToI4(Get(point, u"X"_s)), 3);
    EXPECT_THROW(Traits::FromVar(NewThing()), EVariantInvalidOpError);
    // The metatype of a record is not a record value, so it is refused just like the class
    // instance above.
    EXPECT_THROW(RecordFromVar(TTestPoint_sw::Class(), Metatype(TGUID_sw::Class())),
                 EVariantInvalidOpError);
}

TEST_F(WrappersTest, UnitsExposeTypesRoutinesAndEnumerators)
{
    const Variant unit = m_control.GetUnitInstance(TestUnit_sw::Class());
    EXPECT_EQ(Get(unit, u"TTestThing"_s).dispatch(), Metatype(TTestThing_sw::Class()).dispatch());
    EXPECT_EQ(varToI4(Call(unit, u"Double"_s, {Variant(4)})), 8);
    EXPECT_EQ(varToI4(Get(unit, u"tcBlue"_s)), 2);
    // Enumerators travel as plain 32-bit integers and carry no type of their own.
    EXPECT_EQ(Get(unit, u"tcGreen"_s).vt(), VT_I4);
    // Enumerators come after every other member.
    EXPECT_GT(IdOf(unit, u"tcRed"_s), IdOf(unit, u"Double"_s));
    const auto units = GetUnitWrappers();
    // Asserted, not merely expected, because front() on an empty list would be undefined
    // behaviour.
    ASSERT_GE(units.size(), 2u);
    EXPECT_EQ(units.front(), &System_sw::Class());
}

TEST_F(WrappersTest, EventsRunScriptProceduresWithTheExactParameters)
{
    TTestThing* thing = nullptr;
    const Variant obj = NewThing(&thing);

    // Unassigned: no object; writing that back clears.
    const Variant unassigned = Get(obj, u"OnChange"_s);
    // An unassigned event reads as a null dispatch pointer, not as an empty variant; both type and
    // pointer are checked because a script sees the difference.
    EXPECT_EQ(unassigned.vt(), VT_DISPATCH);
    EXPECT_EQ(unassigned.dispatch(), nullptr);

    Variant sender;
    m_control.Procs[u"DOCHANGE"_s] = [&](std::span<Variant> AArgs) {
        EXPECT_EQ(AArgs.size(), 1u);
        sender = AArgs[0];
        return Variant();
    };
    Put(obj, u"OnChange"_s, EventHandlerToVar(&m_control, u"DoChange"_s));
    thing->Change();
    ASSERT_EQ(m_control.Calls.size(), 1u);
    // The sender arrives as the very wrapper the script already holds, so identity comparisons in
    // a handler work.
    EXPECT_EQ(sender.dispatch(), obj.dispatch());

    // The same name and type share one handler object; an event value copies as it is.
    Put(obj, u"OnChange"_s, EventHandlerToVar(&m_control, u"dochange"_s));
    // Handlers are shared without regard to case, so assigning "dochange" after "DoChange" leaves
    // one entry.
    EXPECT_EQ(m_control.Handlers.Count(), 1);
    TTestThing other;
    const Variant otherVar = ObjectToVar(&other);
    Put(otherVar, u"OnChange"_s, Get(obj, u"OnChange"_s));
    // Reading the event from one object and writing it to another passes the same handler on, so
    // the two compare equal.
    EXPECT_EQ(other.OnChange(), thing->OnChange());
    // An event value of another event type is refused.
    m_control.Procs[u"COMPUTE"_s] = [&](std::span<Variant> AArgs) {
        EXPECT_EQ(AArgs.size(), 3u);
        // A var parameter reaches the script as a reference to a variant. The handler returns its
        // result by assigning through deref(): 4 * 10 = 40 comes back from Compute.
        EXPECT_EQ(AArgs[1].vt(), VT_BYREF | VT_VARIANT);
        EXPECT_EQ(varToStr(AArgs[2]), u"why"_s);
        AArgs[1].deref() = Variant(varToI4(AArgs[1]) * 10);
        return Variant();
    };
    Put(obj, u"OnCompute"_s, EventHandlerToVar(&m_control, u"Compute"_s));
    EXPECT_EQ(thing->Compute(4, u"why"_s), 40);
    // Both events hold script handlers, but their parameter lists differ. Accepting the value
    // would run Compute with the wrong arguments, so the write raises.
    EXPECT_THROW(Put(otherVar, u"OnChange"_s, Get(obj, u"OnCompute"_s)), EOleException);

    Put(obj, u"OnChange"_s, NilObjectVar());
    EXPECT_FALSE(thing->OnChange().Assigned());
    EXPECT_THROW(FindEventWrapper(u"TNoSuchEvent"_s), EQZVWrapperError);
}

TEST_F(WrappersTest, SetsRoundTripByWidth)
{
    const uint8_t small = 0x85;
    const uint16_t medium = 0x8001;
    const uint32_t large = 0x80000001u;
    EXPECT_EQ(varToI4(SetToVar(1, &small)), 0x85);
    // The top bit of a narrow set must not be taken for a sign: 0x8001 has to arrive as 32769, not
    // as a negative number. Only the four-byte set fills the sign bit, hence the cast back below.
    EXPECT_EQ(varToI4(SetToVar(2, &medium)), 0x8001);
    EXPECT_EQ(uint32_t(varToI4(SetToVar(4, &large))), large);
    uint8_t b = 0;
    uint16_t w = 0;
    uint32_t d = 0;
    // Bits beyond the set's width are dropped on the way in: 0x185 keeps 0x85, and 0x18001 keeps
    // 0x8001 in two bytes.
    SetFromVar(1, Variant(0x185), &b);
    SetFromVar(2, Variant(0x18001), &w);
    SetFromVar(4, SetToVar(4, &large), &d);
    EXPECT_EQ(b, 0x85);
    EXPECT_EQ(w, 0x8001);
    EXPECT_EQ(d, large);
    // The widths shown to work are 1, 2 and 4 bytes; 3 and 8 are refused with an exception.
    EXPECT_THROW(SetToVar(3, &large), EQZVWrapperError);
    EXPECT_THROW(SetFromVar(8, Variant(1), &d), EQZVWrapperError);
}

TEST(DispInfoTest, LaterNamesWinAndNumbersStay)
{
    TQZVDispInfo info;
    TQZVInvokeItem item;
    item.Name = u"Value"_s;
    item.UppName = u"VALUE"_s;
    item.Attrs = TQZVInvokeItemAttr::iiaDefaultProp;
    item.InvokeFlags = DISPATCH_PROPERTYGET;
    // The default property is also reachable as number 0. Entry 0 is created ahead of the named
    // one, so the first item added gets 1.
    EXPECT_EQ(info.Add(item).Index, 1); // entry 0 made first
    item.Attrs = TQZVInvokeItemAttr::iiaHidden | TQZVInvokeItemAttr::iiaDefaultProp;
    item.InvokeFlags = DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT;
    // A repeated name gets a new entry and does not overwrite the old one, so the table now holds
    // 0, 1 and 2.
    EXPECT_EQ(info.Add(item).Index, 2);
    EXPECT_EQ(info.GetCount(), 3);
    EXPECT_EQ(info.FindName(u"value", true), 2);
    // The search does not fall back to the visible entry 1: hiding a name in a later declaration
    // hides the earlier one as well.
    EXPECT_EQ(info.FindName(u"value", false), -1); // the later one is hidden
    EXPECT_EQ(info.GetItem(1).Index, 1);
    // A hidden default does not replace entry 0, which keeps number 0.
    EXPECT_EQ(info.GetItem(0).Index, 0);
    // The second item also allowed writing, so flags limited to reading prove that entry 0 still
    // describes the first one.
    EXPECT_EQ(info.GetItem(0).InvokeFlags, uint32_t(DISPATCH_PROPERTYGET));
}

TEST(DispInfoTest, OptionalParametersSetTheMinimum)
{
    RegisterTestUnit();
    TFakeScriptControl control;
    const Variant system = control.GetUnitInstance(System_sw::Class());
    const DISPID concat = IdOf(system, u"Concat"_s); // one required, more allowed
    const auto& item = System_sw::Class().GetDispInfo().GetItem(concat);
    EXPECT_EQ(item.MinParamCount, 1);
    // With optional parameters just the minimum is checked before the call, so one, two and five
    // arguments pass while none is refused below.
    for (int argc : {1, 2, 5}) {
        std::vector<Variant> args(size_t(argc), Variant(u"a"_s));
        EXPECT_EQ(RawInvoke(system, concat, DISPATCH_METHOD, args).Status, S_OK) << argc;
    }
    EXPECT_EQ(RawInvoke(system, concat, DISPATCH_METHOD, {}).Status, DISP_E_BADPARAMCOUNT);
    // Without optional parameters the count is exact.
    EXPECT_EQ(System_sw::Class().GetDispInfo().GetItem(IdOf(system, u"Chr"_s)).MinParamCount,
              kNoMinParamCount);
}

// A class whose member table is built slowly, so that two threads meet in the build.
std::atomic<int> slowBuilds{0};
// Counts its runs and then sleeps, so that the second thread asks for the table while the first is
// still building it. The counter is atomic because a failing lock would let both threads in here.
void slowInit(TQZVClassWrapperData& D)
{
    ++slowBuilds;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    D.AddProperty(u"Level"_s, &bind::invokeProperty<&TTestChild::Level, &TTestChild::SetLevel>,
                  &Integer_sw::Class(), true, true);
}

TEST_F(WrappersTest, MemberTablesAreBuiltOnceWhenThreadsAskTogether)
{
    // Static, so the table lives on if the test is repeated in one process, and the build count
    // stays at 1.
    static const TQZVClassWrapperClass slowClass(&TTestThing_sw::Class(),
                                                 &TTestChild::staticMetaObject, u"TSlow",
                                                 &slowInit);
    const TQZVDispInfo* seen[2] = {};
    // Each thread writes its own slot, and the slots are read only after both joins, so they need
    // no lock.
    std::thread first([&] { seen[0] = &slowClass.GetDispInfo(); });
    std::thread second([&] { seen[1] = &slowClass.GetDispInfo(); });
    first.join();
    second.join();
    EXPECT_EQ(slowBuilds.load(), 1);
    EXPECT_EQ(seen[0], seen[1]);
    // The table holds the parent's entries plus the single Level property that slowInit adds.
    EXPECT_EQ(seen[0]->GetCount(), TTestThing_sw::Class().GetDispInfo().GetCount() + 1);
}

// The key a wrapper tells the machine's call-site cache; null when it tells none.
const void* typeKeyOf(const Variant& AObject)
{
    // retain adds a reference of its own, so releasing the ComPtr does not take away the one the
    // variant holds. The returned key is meant to be compared, not dereferenced.
    ComPtr<IDispatch> object = ComPtr<IDispatch>::retain(AObject.dispatch());
    ComPtr<IDispatchTypeKey> typed = object.query<IDispatchTypeKey>(IID_IDispatchTypeKey);
    return typed ? typed->DispatchTypeKey() : nullptr;
}

// Wrappers of one mapping share a key and find every name alike; mappings that differ (another
// class, a metatype against its instances) never share one.
TEST_F(WrappersTest, TypeKeysFollowTheNameMapping)
{
    // Holds the variants by value, which keeps both wrappers alive while their keys are compared.
    struct Pair {
        const char* what;
        Variant a, b;
        const char16_t* name; // found alike in both
    };
    const Variant point = VarNewInstance(Metatype(TTestPoint_sw::Class()), {});
    const Pair same[] = {
        {"two things", NewThing(), NewThing(), u"Count"},
        {"two records", point, VarNewInstance(Metatype(TTestPoint_sw::Class()), {}), u"X"},
        {"two unit instances", Variant::fromDispatch(TestUnit_sw::Class().Create(&m_control).get()),
         m_control.GetUnitInstance(TestUnit_sw::Class()), u"Double"},
        {"two exceptions", ExceptionToVar(std::make_exception_ptr(Exception(u"a"_s))),
         ExceptionToVar(std::make_exception_ptr(Exception(u"b"_s))), u"Message"},
    };
    for (const Pair& p : same) {
        SCOPED_TRACE(p.what);
        // Two wrappers without keys would compare equal as null pointers, so a key must be present
        // first.
        ASSERT_NE(typeKeyOf(p.a), nullptr);
        EXPECT_EQ(typeKeyOf(p.a), typeKeyOf(p.b));
        EXPECT_GT(IdOf(p.a, QString::fromUtf16(p.name)), 0);
        // This is what a shared key promises: a number looked up on one wrapper can be used on
        // another with the same key without a second lookup.
        EXPECT_EQ(IdOf(p.a, QString::fromUtf16(p.name)), IdOf(p.b, QString::fromUtf16(p.name)));
    }

    const Variant thing = NewThing();
    const Variant child = Call(Metatype(TTestChild_sw::Class()), u"Create"_s, {thing});
    const Variant thingType = Metatype(TTestThing_sw::Class());
    const Pair differ[] = {
        {"thing, child", thing, child, nullptr},
        {"thing, its metatype", thing, thingType, nullptr},
        {"metatypes of thing and child", thingType, Metatype(TTestChild_sw::Class()), nullptr},
        {"thing, record", thing, point, nullptr},
        {"exception classes",
         ExceptionToVar(std::make_exception_ptr(Exception(u"a"_s))),
         ExceptionToVar(std::make_exception_ptr(EOleException(u"m"_s, E_FAIL, u"src"_s))),
         nullptr},
    };
    for (const Pair& p : differ) {
        SCOPED_TRACE(p.what);
        ASSERT_NE(typeKeyOf(p.a), nullptr);
        // A single null would also count as different from a real key, so both sides are checked.
        ASSERT_NE(typeKeyOf(p.b), nullptr);
        EXPECT_NE(typeKeyOf(p.a), typeKeyOf(p.b));
    }
    // Why the metatype needs its own key: an instance member is no name of the type.
    EXPECT_GT(IdOf(thing, u"Count"_s), 0);
    // With a shared key, a number cached from the instance would be used on the metatype, where
    // the name does not exist.
    EXPECT_EQ(IdOf(thingType, u"Count"_s), -1);

    // A wrapper whose object is gone keeps its mapping (accesses then fail on their own).
    auto doomed = std::make_unique<TTestThing>();
    const Variant held = ObjectToVar(doomed.get());
    const void* before = typeKeyOf(held);
    doomed.reset();
    // The key depends on the class and not on the object, so a cached number stays correct and the
    // call itself reports the destroyed object.
    EXPECT_EQ(typeKeyOf(held), before);
    EXPECT_EQ(IdOf(held, u"Count"_s), IdOf(thing, u"Count"_s));
}

} // namespace
} // namespace qzv::test
