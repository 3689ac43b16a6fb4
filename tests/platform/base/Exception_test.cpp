// Exceptions keep their identity through throw, catch and re-raise; class references test kinds.
#include <platform/base/Exception.h>

#include <gtest/gtest.h>

using namespace qzv;
using namespace Qt::StringLiterals;

namespace {

// Checks that an exception held in a std::exception_ptr keeps its object and its class. The tests
// throw inside captureless lambdas, catchAll turns what was thrown into a pointer, and
// exceptionObject reaches the Exception behind it. That raw pointer owns nothing, so the
// exception_ptr stays in a local while the object is used.
QZV_DECLARE_EXCEPTION(ETestError, EConvertError)

std::exception_ptr catchAll(void (*f)())
{
    try {
        f();
    } catch (...) {
        return std::current_exception();
    }
    // Null means that f returned without throwing.
    return nullptr;
}

} // namespace

TEST(Exception, IdentitySurvivesRethrow)
{
    std::exception_ptr first = catchAll([] { throw ETestError(u"bad"_s); });
    Exception* object = exceptionObject(first);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->Message(), u"bad"_s);

    Exception* again = nullptr;
    try {
        std::rethrow_exception(first);
    } catch (Exception& e) {
        // Just the address is kept for the comparison below; again is not dereferenced after the
        // handler.
        again = &e;
    }
    EXPECT_EQ(again, object);
}

TEST(Exception, ClassReferencesFollowTheHierarchy)
{
    std::exception_ptr p = catchAll([] { throw ETestError(u"x"_s); });
    Exception* e = exceptionObject(p);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->ClassName(), u"ETestError"_s);
    EXPECT_TRUE(e->InheritsFrom(EConvertError::staticClass()));
    EXPECT_TRUE(e->InheritsFrom(Exception::staticClass()));
    EXPECT_FALSE(e->InheritsFrom(EIntError::staticClass()));
}

TEST(Exception, CloneAndRaiseKeepTheMostDerivedClass)
{
    std::exception_ptr p = catchAll([] { throw ETestError(u"m"_s); });
    Exception* original = exceptionObject(p);
    std::exception_ptr copy = original->clone();
    EXPECT_NE(exceptionObject(copy), original);
    EXPECT_EQ(exceptionObject(copy)->classType(), ETestError::staticClass());
    // A plain throw through an Exception pointer would slice to the static type, so raise() has to
    // throw as ETestError itself.
    EXPECT_THROW(original->raise(), ETestError);
}

TEST(Exception, ForeignExceptionsHaveNoObject)
{
    // The pointer is not null here, but what it holds is an int, so the answer is the same as for
    // an empty pointer.
    EXPECT_EQ(exceptionObject(catchAll([] { throw 42; })), nullptr);
    EXPECT_EQ(exceptionObject(nullptr), nullptr);
    std::exception_ptr created = newException<EDivByZero>(QString::fromUtf16(core_msg::DivByZero));
    EXPECT_EQ(exceptionObject(created)->Message(), u"Division by zero"_s);
}
