// Exceptions as script objects and exception classes as types, through the dispatch interface
// and the machine's hooks.
#include "BindingTestClasses.h"

#include <binding/QZVSctExceptWrappers.h>
#include <binding/QZVSctSysWrappers.h>
#include <binding/QZVSctWrappers.h>

#include <platform/ole/VarConv.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

namespace qzv::test {

// A wrapper unit's own exception class: declared, registered and published like the standard
// ones.
struct ETestError_sw {
    // The QZV_EXCEPTION_WRAPPER_CLASS line below supplies the body, with Exception_sw as the
    // parent from which Create and Message are inherited.
    static const TQZVExceptionWrapperClass& Class();
};
QZV_EXCEPTION_WRAPPER_CLASS(ETestError_sw, ETestError, Exception_sw, nullptr)

namespace {

// Each test gets a new fixture and so its own m_control with no unit instances yet. The registered
// wrappers, by contrast, are shared by the whole process and stay from one test to the next.
class ExceptWrappersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs before every test, so both registrations have to tolerate being repeated.
        RegisterTestUnit();
        RegisterExceptionWrapper(ETestError_sw::Class());
    }
    // The class itself as a script value: what Create is called on and what type tests compare
    // with.
    static Variant Type(const TQZVTypeWrapperClass& AType) { return AType.MetatypeToVar(); }
    // The exception a value holds (the hook a raise goes through).
    static std::exception_ptr Held(const Variant& AValue)
    {
        std::exception_ptr error;
        // An ASSERT cannot be used in a function that returns a value, so a failed conversion is
        // recorded and the test goes on with whatever error holds.
        EXPECT_TRUE(VarToException(AValue, error));
        return error;
    }
    template <class E> static std::exception_ptr Caught(E AError)
    {
        // A real throw and catch gives the exception_ptr a script host would see. The thrown type
        // is E as deduced, so pass the exact class and not a reference to its base.
        try {
            throw AError;
        } catch (...) {
            return std::current_exception();
        }
    }

    TFakeScriptControl m_control;
};

TEST_F(ExceptWrappersTest, SysUtilsFollowsSystemAndPublishesTheStandardClasses)
{
    const auto units = GetUnitWrappers();
    // Fatal, because the next lines index the first two units.
    ASSERT_GE(units.size(), 2u);
    EXPECT_EQ(units[0], &System_sw::Class());
    EXPECT_EQ(units[1], &SysUtils_sw::Class());

    const Variant unit = m_control.GetUnitInstance(SysUtils_sw::Class());
    // Compares dispatch pointers, not names: the unit has to hand out the very metatype object
    // that MetatypeToVar gives for the class.
    for (const auto* type : {&Exception_sw::Class(), &EConvertError_sw::Class(),
                             &EDivByZero_sw::Class(), &EOleSysError_sw::Class()})
        EXPECT_EQ(Get(unit, type->GetTypeName()).dispatch(), Type(*type).dispatch())
            << type->GetTypeName().toStdString();
    EXPECT_EQ(EDivByZero_sw::Class().ClassParent(), &EIntError_sw::Class());
}

TEST_F(ExceptWrappersTest, CreateThroughTheClassMakesAnObjectHoldingANewException)
{
    const Variant made = Call(Type(EConvertError_sw::Class()), u"Create"_s, {Variant(u"bad"_s)});
    const std::exception_ptr error = Held(made);
    const Exception* object = exceptionObject(error);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->classType(), EConvertError::staticClass());
    EXPECT_EQ(object->Message(), u"bad"_s);
    // The lower-case spelling is deliberate: member names are found in any case.
    EXPECT_EQ(varToStr(Get(made, u"message"_s)), u"bad"_s);
    EXPECT_EQ(varToStr(Call(made, u"ClassName"_s)), u"EConvertError"_s);
    EXPECT_EQ(varToStr(Call(Type(EConvertError_sw::Class()), u"ClassName"_s)),
              u"EConvertError"_s);
    CallProc(made, u"Free"_s); // nothing to do; the object stays usable while it is held
    EXPECT_EQ(varToStr(Get(made, u"Message"_s)), u"bad"_s);

    // Inherited from Exception_sw with the same number; Create makes the class it is called on.
    const Variant test = Call(Type(ETestError_sw::Class()), u"Create"_s, {Variant(u"t"_s)});
    // The cast checks the C++ object itself. Create is inherited from Exception_sw, yet it has to
    // build an ETestError and not a plain Exception.
    EXPECT_NE(dynamic_cast<const ETestError*>(exceptionObject(Held(test))), nullptr);
    EXPECT_EQ(IdOf(test, u"Message"_s), IdOf(made, u"Message"_s));
}

// `New EConvertError("bad")` in a script: the machine's construction hook calls the class's
// constructor (it gave Empty for exception classes).
TEST_F(ExceptWrappersTest, NewInstanceOfAnExceptionClassCallsItsConstructor)
{
    const Variant made =
        VarNewInstance(Type(EConvertError_sw::Class()), std::vector<Variant>{Variant(u"bad"_s)});
    const Exception* object = exceptionObject(Held(made));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->classType(), EConvertError::staticClass());
    EXPECT_EQ(object->Message(), u"bad"_s);
    // Create needs its message, so an empty argument list raises instead of giving an object with
    // no text.
    EXPECT_THROW(VarNewInstance(Type(Exception_sw::Class()), {}), EOleSysError);
}

TEST_F(ExceptWrappersTest, ACaughtExceptionKeepsItsIdentityThroughTheScript)
{
    const std::exception_ptr caught = Caught(EAbort(u"stop"_s));
    const Variant value = ExceptionToVar(caught);
    // Written through the script value and read back through the original exception_ptr, which
    // shows that ExceptionToVar wraps the caught object and makes no copy.
    Put(value, u"Message"_s, Variant(u"stop!"_s));
    EXPECT_EQ(exceptionObject(caught)->Message(), u"stop!"_s); // the very object changed
    EXPECT_EQ(exceptionObject(Held(value)), exceptionObject(caught));
    try {
        std::rethrow_exception(Held(value));
    } catch (const EAbort& e) {
        // Comparing addresses relies on rethrow_exception throwing the held object itself; the
        // standard also allows a copy. Any other exception type would leave the try block and fail
        // the test.
        EXPECT_EQ(&e, exceptionObject(caught));
    }
}

TEST_F(ExceptWrappersTest, AnUnwrappedClassTakesTheNearestWrapperAndKeepsItsName)
{
    // EQZVWrapperError has no wrapper of its own: EOleSysError's members, its own class name.
    const Variant value = ExceptionToVar(Caught(EQZVWrapperError(u"w"_s, DISP_E_BADPARAMCOUNT)));
    EXPECT_EQ(varToStr(Call(value, u"ClassName"_s)), u"EQZVWrapperError"_s);
    EXPECT_EQ(varToI4(Get(value, u"ErrorCode"_s)), int32_t(DISP_E_BADPARAMCOUNT));
    EXPECT_TRUE(VarIsType(value, Type(EOleSysError_sw::Class())));
    // The lookup climbs from the exception's class to the closest ancestor that has a wrapper, and
    // the address shows which wrapper was chosen.
    EXPECT_EQ(&FindExceptionWrapper(EQZVWrapperError::staticClass()), &EOleSysError_sw::Class());

    // EOleException offers its own Source next to the ErrorCode it shares with EOleSysError.
    const Variant ole = ExceptionToVar(Caught(EOleException(u"m"_s, E_FAIL, u"src"_s)));
    EXPECT_EQ(varToStr(Get(ole, u"Source"_s)), u"src"_s);
    EXPECT_EQ(varToI4(Get(ole, u"ErrorCode"_s)), int32_t(E_FAIL));
}

TEST_F(ExceptWrappersTest, AForeignCppExceptionIsAnException)
{
    const std::exception_ptr caught = Caught(std::runtime_error("low level"));
    const Variant value = ExceptionToVar(caught);
    // The text of what() becomes Message. The class name is Exception, as a std::runtime_error has
    // no class of this hierarchy to report.
    EXPECT_EQ(varToStr(Get(value, u"Message"_s)), u"low level"_s);
    EXPECT_EQ(varToStr(Call(value, u"ClassName"_s)), u"Exception"_s);
    EXPECT_TRUE(ExceptionIsType(caught, Type(Exception_sw::Class())));
    EXPECT_FALSE(ExceptionIsType(caught, Type(EConvertError_sw::Class())));
    // Equal exception_ptr values refer to the same exception object, so the foreign exception also
    // passes through unchanged.
    EXPECT_EQ(Held(value), caught);
    // Its text is the C++ library's: it cannot be changed.
    const TInvokeResult put = RawInvoke(value, IdOf(value, u"Message"_s), DISPATCH_PROPERTYPUT,
                                        {Variant(u"x"_s)}, false);
    // RawInvoke is used because Put would raise. The refusal happens while the member runs, so it
    // arrives as DISP_E_EXCEPTION with its text in Info.
    EXPECT_EQ(put.Status, DISP_E_EXCEPTION);
    EXPECT_EQ(put.Info.bstrDescription, u"Invalid variant operation"_s);
}

TEST_F(ExceptWrappersTest, RaisedValues)
{
    std::exception_ptr error;
    // A raised string becomes a plain Exception with that string as its message.
    ASSERT_TRUE(VarToException(Variant(u"plain text"_s), error));
    ASSERT_NE(exceptionObject(error), nullptr);
    EXPECT_EQ(exceptionObject(error)->classType(), Exception::staticClass());
    EXPECT_EQ(exceptionObject(error)->Message(), u"plain text"_s);

    // A reference to a variable holding an exception object (a var parameter) is followed.
    Variant held = Call(Type(EAbort_sw::Class()), u"Create"_s, {Variant(u"a"_s)});
    ASSERT_TRUE(VarToException(MakeVarRef(held), error));
    EXPECT_EQ(exceptionObject(error)->classType(), EAbort::staticClass());

    // Not exceptions: the machine then raises "Cannot raise nil exception".
    TTestThing thing;
    // In order: Empty, a number, a nil object, an object that is no exception, and an exception
    // class where an instance is needed.
    for (const Variant& value : {Variant(), Variant(42), NilObjectVar(), ObjectToVar(&thing),
                                 Type(Exception_sw::Class())}) {
        // Fresh in each round, so the check that it stays null cannot be affected by an earlier
        // value.
        std::exception_ptr none;
        EXPECT_FALSE(VarToException(value, none));
        EXPECT_FALSE(none);
    }
}

TEST_F(ExceptWrappersTest, OnClauseTypeTests)
{
    // Matching goes from the raised class up to its ancestors. EDivByZero descends from EIntError,
    // so an EIntError clause takes it, while a raised EIntError does not match EDivByZero. A null
    // exception matches nothing, not even Exception.
    TTestThing thing;
    const struct {
        std::exception_ptr Error;
        Variant TypeValue;
        bool Expected;
    } cases[] = {
        {Caught(EDivByZero(u"x"_s)), Type(EDivByZero_sw::Class()), true},
        {Caught(EDivByZero(u"x"_s)), Type(EIntError_sw::Class()), true},
        {Caught(EDivByZero(u"x"_s)), Type(Exception_sw::Class()), true},
        {Caught(EDivByZero(u"x"_s)), Type(EMathError_sw::Class()), false},
        {Caught(EIntError(u"x"_s)), Type(EDivByZero_sw::Class()), false},
        {Caught(ETestError(u"x"_s)), Type(ETestError_sw::Class()), true},
        {Caught(EConvertError(u"x"_s)), Type(ETestError_sw::Class()), false},
        // A type named by a string: the class chain by name, in any case.
        {Caught(EDivByZero(u"x"_s)), Variant(u"eintError"_s), true},
        {Caught(EDivByZero(u"x"_s)), Variant(u"EMathError"_s), false},
        // What is not an exception class matches nothing.
        {Caught(EDivByZero(u"x"_s)), Type(TObject_sw::Class()), false},
        {Caught(EDivByZero(u"x"_s)), ObjectToVar(&thing), false},
        {Caught(EDivByZero(u"x"_s)), Variant(1), false},
        {Caught(EDivByZero(u"x"_s)), NilObjectVar(), false},
        {nullptr, Type(Exception_sw::Class()), false},
    };
    // The text after << is built only when a check fails. It guards the row without an exception
    // and replaces objects with "<object>", so varToStr is not asked to convert one.
    for (const auto& c : cases)
        EXPECT_EQ(ExceptionIsType(c.Error, c.TypeValue), c.Expected)
            << (c.Error ? exceptionObject(c.Error)->ClassName().toStdString() : "none") << " "
            << varToStr(c.TypeValue.vt() == VT_DISPATCH ? Variant(u"<object>"_s) : c.TypeValue)
                   .toStdString();
}

TEST_F(ExceptWrappersTest, IsOperatorOnExceptionTypes)
{
    TTestThing thing;
    const Variant error = ExceptionToVar(Caught(ERangeError(u"r"_s)));
    EXPECT_TRUE(VarIsType(error, Type(EIntError_sw::Class())));
    EXPECT_FALSE(VarIsType(error, Type(EConvertError_sw::Class())));
    // Nil and objects of other classes simply answer false. A value that is no object at all, such
    // as the text below, raises instead.
    EXPECT_FALSE(VarIsType(NilObjectVar(), Type(Exception_sw::Class())));
    EXPECT_FALSE(VarIsType(ObjectToVar(&thing), Type(Exception_sw::Class())));
    EXPECT_THROW(VarIsType(Variant(u"text"_s), Type(Exception_sw::Class())),
                 EVariantInvalidOpError);
}

TEST_F(ExceptWrappersTest, WrongAccessesAreDispatchErrors)
{
    const Variant type = Type(Exception_sw::Class());
    const Variant made = Call(type, u"Create"_s, {Variant(u"m"_s)});
    const DISPID create = IdOf(type, u"Create"_s);
    // Create takes exactly one argument, so none and two are both refused. RawInvoke returns the
    // status that Call would turn into an exception.
    EXPECT_EQ(RawInvoke(type, create, DISPATCH_METHOD, {}).Status, DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(RawInvoke(type, create, DISPATCH_METHOD, {Variant(1), Variant(2)}).Status,
              DISP_E_BADPARAMCOUNT);
    // The class has no message; an instance has no unknown members.
    EXPECT_EQ(IdOf(type, u"Message"_s), DISPID_UNKNOWN);
    EXPECT_EQ(IdOf(made, u"Bogus"_s), DISPID_UNKNOWN);
    // ClassName is read-only; Free gives no result.
    EXPECT_EQ(RawInvoke(made, IdOf(made, u"ClassName"_s), DISPATCH_PROPERTYPUT, {Variant(1)},
                        false)
                  .Status,
              DISP_E_TYPEMISMATCH);
    // RawInvoke asks for a result unless told otherwise, and that is what Free refuses here;
    // through CallProc, which asks for none, the same call succeeds.
    EXPECT_EQ(RawInvoke(made, IdOf(made, u"Free"_s), DISPATCH_METHOD, {}).Status,
              DISP_E_TYPEMISMATCH);
    // No exception converts to a nil object, a VT_DISPATCH holding a null pointer, and not to
    // Empty.
    EXPECT_EQ(ExceptionToVar(nullptr).vt(), VT_DISPATCH);
    EXPECT_EQ(ExceptionToVar(nullptr).dispatch(), nullptr);
}

TEST_F(ExceptWrappersTest, RegistrationKeepsTheFirstWrapper)
{
    // A second wrapper for a registered class changes nothing.
    static const TQZVExceptionWrapperClass other(&Exception_sw::Class(), EConvertError::staticClass(),
                                                 &NewExceptionOf<EConvertError>);
    // The wrapper is declared static so that it outlives this test, as the registry does.
    RegisterExceptionWrapper(other);
    EXPECT_EQ(&FindExceptionWrapper(EConvertError::staticClass()), &EConvertError_sw::Class());
    // A class with its own wrapper gets that one, not the wrapper of its parent Exception.
    EXPECT_EQ(&FindExceptionWrapper(ETestError::staticClass()), &ETestError_sw::Class());
}

} // namespace
} // namespace qzv::test
