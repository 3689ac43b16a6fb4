// Late binding: status codes, interface ids, reference counting, Invoke's argument order and
// the exception record.
#include "TestDispatch.h"

#include <platform/ole/DispInvoke.h>
#include <platform/ole/VarErrors.h>
#include <platform/ole/VarOps.h>

#include <gtest/gtest.h>

using namespace qzv;
using namespace qzv::test;
using namespace Qt::StringLiterals;

// The status codes keep OLE's values: callers and hosts compare them as numbers.
TEST(Dispatch, StatusCodesHaveTheirOleValues)
{
    // Each row ties a code to its number and to the name hresultName must return, so a wrong value
    // and a wrong name show up separately.
    const struct {
        HRESULT code;
        uint32_t value;
        const char16_t* name;
    } cases[] = {
        {S_OK, 0, u"S_OK"},
        {E_FAIL, 0x80004005u, u"E_FAIL"},
        {E_NOINTERFACE, 0x80004002u, u"E_NOINTERFACE"},
        {E_OUTOFMEMORY, 0x8007000Eu, u"E_OUTOFMEMORY"},
        {DISP_E_UNKNOWNINTERFACE, 0x80020001u, u"DISP_E_UNKNOWNINTERFACE"},
        {DISP_E_MEMBERNOTFOUND, 0x80020003u, u"DISP_E_MEMBERNOTFOUND"},
        {DISP_E_PARAMNOTFOUND, 0x80020004u, u"DISP_E_PARAMNOTFOUND"},
        {DISP_E_TYPEMISMATCH, 0x80020005u, u"DISP_E_TYPEMISMATCH"},
        {DISP_E_UNKNOWNNAME, 0x80020006u, u"DISP_E_UNKNOWNNAME"},
        {DISP_E_NONAMEDARGS, 0x80020007u, u"DISP_E_NONAMEDARGS"},
        {DISP_E_BADVARTYPE, 0x80020008u, u"DISP_E_BADVARTYPE"},
        {DISP_E_EXCEPTION, 0x80020009u, u"DISP_E_EXCEPTION"},
        {DISP_E_OVERFLOW, 0x8002000Au, u"DISP_E_OVERFLOW"},
        {DISP_E_BADINDEX, 0x8002000Bu, u"DISP_E_BADINDEX"},
        {DISP_E_UNKNOWNLCID, 0x8002000Cu, u"DISP_E_UNKNOWNLCID"},
        {DISP_E_ARRAYISLOCKED, 0x8002000Du, u"DISP_E_ARRAYISLOCKED"},
        {DISP_E_BADPARAMCOUNT, 0x8002000Eu, u"DISP_E_BADPARAMCOUNT"},
        {DISP_E_PARAMNOTOPTIONAL, 0x8002000Fu, u"DISP_E_PARAMNOTOPTIONAL"},
        {DISP_E_DIVBYZERO, 0x80020012u, u"DISP_E_DIVBYZERO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        // Compared as unsigned bit patterns, because the failure codes have the top bit set and
        // would be negative as signed 32-bit numbers.
        EXPECT_EQ(uint32_t(c.code), c.value);
        EXPECT_EQ(hresultName(c.code), QString::fromUtf16(c.name));
        // The top bit decides between success and failure: S_OK is 0, and the other rows begin
        // with hex digit 8, so FAILED must hold for them.
        EXPECT_TRUE(c.code == S_OK ? SUCCEEDED(c.code) : FAILED(c.code));
    }
    // A code without a name comes back as 0x and eight uppercase hex digits.
    EXPECT_EQ(hresultName(static_cast<HRESULT>(0x8badf00du)), u"0x8BADF00D"_s);
    EXPECT_EQ(IID_IDispatch.toString(), u"{00020400-0000-0000-C000-000000000046}"_s);
    EXPECT_FALSE(IID_IDispatch == IID_IUnknown);
    // The ordering compares values: IUnknown's id begins with 00000000, IDispatch's with 00020400.
    EXPECT_TRUE(IID_IUnknown < IID_IDispatch);
}

// Only ComPtr counts: adopting takes the first reference, copies and Variants add their own,
// and the object dies with the last one.
TEST(Dispatch, ReferenceCounting)
{
    // The counter is shared by all tests in the program, so an object left over from an earlier
    // one stops this test before its own counts mislead.
    ASSERT_EQ(TestObject::s_alive, 0);
    {
        ComPtr<TestObject> object = makeCom<TestObject>();
        EXPECT_EQ(object->refCount(), 1u);
        ComPtr<TestObject> copy = object;
        EXPECT_EQ(object->refCount(), 2u);
        // A successful query adds a reference of its own: object, copy and asDispatch make three.
        ComPtr<IDispatch> asDispatch = object.query<IDispatch>(IID_IDispatch);
        ASSERT_TRUE(asDispatch);
        EXPECT_EQ(object->refCount(), 3u);
        // An unknown interface id gives an empty pointer. The counts checked below also show that
        // the failed query left no reference behind.
        EXPECT_FALSE(object.query<IDispatch>(GUID{1, 2, 3, {}}));
        {
            // Each Variant holding the object counts once, so v and w raise the count from 3 to 5.
            Variant v = Variant::fromDispatch(asDispatch.get());
            Variant w = v;
            EXPECT_EQ(object->refCount(), 5u);
            // Overwriting w with an integer releases its reference, which leaves 4; the end of the
            // block releases v's, which leaves 3.
            w = Variant(1);
            EXPECT_EQ(object->refCount(), 4u);
        }
        EXPECT_EQ(object->refCount(), 3u);
        // Both ways of emptying a ComPtr, reset() and assigning nullptr, must release: 3 falls to
        // 1, and the object still lives through the first pointer.
        copy.reset();
        asDispatch = nullptr;
        EXPECT_EQ(object->refCount(), 1u);
        EXPECT_EQ(TestObject::s_alive, 1);
    }
    EXPECT_EQ(TestObject::s_alive, 0);
}

TEST(Dispatch, NamesMapToIdsCaseInsensitively)
{
    auto object = makeCom<TestObject>();
    const QString names[] = {u"vALUE"_s};
    // 99 is none of TestObject's ids, so the check after the call proves that id was written.
    DISPID id = 99;
    EXPECT_EQ(object->GetIDsOfNames(names, 1, &id), S_OK);
    EXPECT_EQ(id, DISPID_VALUE);
    const QString unknown[] = {u"Nope"_s};
    EXPECT_EQ(object->GetIDsOfNames(unknown, 1, &id), DISP_E_UNKNOWNNAME);
    // A failed lookup overwrites the id as well; otherwise DISPID_VALUE from the first call would
    // still be there and could be used by mistake.
    EXPECT_EQ(id, DISPID_UNKNOWN);
}

// Arguments travel last first; a property put passes its value as the named argument
// DISPID_PROPERTYPUT.
TEST(Dispatch, InvokeArgumentOrderAndPropertyPut)
{
    auto object = makeCom<TestObject>();
    Variant args[] = {Variant(2), Variant(u"first"_s)}; // called as Add("first", 2)
    // The two counts are the total number of arguments and how many of them are named: here 2 and
    // 0.
    DISPPARAMS params{args, nullptr, 2, 0};
    Variant result;
    // The record pointer is null, and the failure must still come back as a status code.
    EXPECT_EQ(object->Invoke(TestObject::kAdd, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
              DISP_E_EXCEPTION); // "first" + 2 has no number: reported, not thrown
    // Set although the call failed, because TestObject stores the argument before it tries the
    // addition.
    EXPECT_EQ(object->firstArgument.bstr(), u"first"_s);

    // params points at args, so changing the array changes the next call. args[1] is the first
    // argument, which makes the sum 40 + 2 = 42.
    args[1] = Variant(40);
    EXPECT_EQ(object->Invoke(TestObject::kAdd, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.i4(), 42);

    Variant value[] = {Variant(u"stored"_s)};
    DISPID putId = DISPID_PROPERTYPUT;
    // The single argument is also the single named one, hence 1 and 1. TestObject refuses a put
    // without the name DISPID_PROPERTYPUT.
    DISPPARAMS put{value, &putId, 1, 1};
    EXPECT_EQ(object->Invoke(DISPID_VALUE, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr),
              S_OK);
    // Default construction must leave the argument count at 0, since TestObject answers a read
    // that has arguments with DISP_E_BADPARAMCOUNT.
    DISPPARAMS none;
    EXPECT_EQ(object->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.bstr(), u"stored"_s);
}

// A failure inside Invoke comes back as DISP_E_EXCEPTION with the record filled; raising it on
// the caller's side keeps the description, the source and the code.
TEST(Dispatch, ExceptionRecordTravelsBack)
{
    auto object = makeCom<TestObject>();
    DISPPARAMS none;
    EXCEPINFO info;
    // An ASSERT, because the checks that follow read the record this call fills.
    ASSERT_EQ(object->Invoke(TestObject::kFail, DISPATCH_METHOD, &none, nullptr, &info, nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(info.bstrSource, u"TestObject"_s);
    EXPECT_EQ(info.bstrDescription, u"It failed"_s);
    EXPECT_EQ(info.scode, E_FAIL);
    try {
        raiseHResult(DISP_E_EXCEPTION, &info);
        // Reached only if raiseHResult returns, which would otherwise let the test pass without
        // checking anything.
        ADD_FAILURE();
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message(), u"It failed"_s);
        EXPECT_EQ(e.Source(), u"TestObject"_s);
        // The code is the record's scode, not the DISP_E_EXCEPTION that merely announced the
        // record.
        EXPECT_EQ(e.ErrorCode(), E_FAIL);
    }
    // Without a record the status code alone picks the class: a type mismatch becomes the variant
    // error again, a missing member a plain system error.
    EXPECT_THROW(raiseHResult(DISP_E_TYPEMISMATCH), EVariantTypeCastError);
    EXPECT_THROW(raiseHResult(DISP_E_MEMBERNOTFOUND), EOleSysError);
}

// Errors map to status codes for Invoke's callers and back.
TEST(Dispatch, ErrorsMapToStatusCodes)
{
    // Each row raises one error and gives its status code and text. Several errors share a code:
    // floating point and integer division by zero both give DISP_E_DIVBYZERO, and three kinds of
    // overflow give DISP_E_OVERFLOW, so the code alone cannot restore the class. Errors without a
    // code of their own, such as EConvertError, fall back to DISP_E_EXCEPTION.
    const struct {
        const char* name;
        std::function<void()> raise;
        HRESULT code;
        QString message;
    } cases[] = {
        {"type cast", [] { raiseVarError(VarErrorId::TypeCast); }, DISP_E_TYPEMISMATCH,
         u"Invalid variant type conversion"_s},
        {"invalid op", [] { raiseVarError(VarErrorId::InvalidOp); }, DISP_E_BADVARTYPE,
         u"Invalid variant operation"_s},
        {"overflow", [] { raiseVarError(VarErrorId::Overflow); }, DISP_E_OVERFLOW,
         u"Overflow while converting variant"_s},
        {"bad index", [] { raiseVarError(VarErrorId::BadIndex); }, DISP_E_BADINDEX,
         u"Variant or safe array index out of bounds"_s},
        {"invalid argument", [] { raiseVarError(VarErrorId::InvalidArg); }, E_INVALIDARG,
         u"Invalid argument"_s},
        {"out of memory", [] { raiseVarError(VarErrorId::OutOfMemory); }, E_OUTOFMEMORY,
         u"Out of memory"_s},
        {"zero divide", [] { raiseZeroDivide(); }, DISP_E_DIVBYZERO,
         u"Floating point division by zero"_s},
        {"div by zero", [] { raiseDivByZero(); }, DISP_E_DIVBYZERO, u"Division by zero"_s},
        {"integer overflow", [] { raiseIntOverflow(); }, DISP_E_OVERFLOW, u"Integer overflow"_s},
        {"real overflow", [] { raiseFloatOverflow(); }, DISP_E_OVERFLOW,
         u"Floating point overflow"_s},
        {"invalid real operation", [] { raiseInvalidFloatOp(); }, DISP_E_EXCEPTION,
         u"Invalid floating point operation"_s},
        {"other", [] { throw EConvertError(u"x"_s); }, DISP_E_EXCEPTION, u"x"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.raise();
            ADD_FAILURE();
        } catch (const Exception& e) {
            EXPECT_EQ(hresultOf(e), c.code);
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_TRUE(e.InheritsFrom(Exception::staticClass()));
        }
    }
}

// An object that ran out of memory reports E_OUTOFMEMORY; its caller raises EOutOfMemory again,
// the class every other out-of-memory error has.
TEST(Dispatch, OutOfMemoryComesBackAsEOutOfMemory)
{
    EXCEPINFO info;
    // setExcepInfo returns DISP_E_EXCEPTION itself, so a member can fill the record and leave
    // Invoke in one return statement.
    EXPECT_EQ(setExcepInfo(&info, u"Host"_s, u"Out of memory"_s, E_OUTOFMEMORY), DISP_E_EXCEPTION);
    try {
        raiseHResult(DISP_E_EXCEPTION, &info);
        ADD_FAILURE();
    } catch (const EOutOfMemory& e) {
        // The handler takes just EOutOfMemory; an EOleException built from the same record would
        // escape it and fail the test.
        EXPECT_EQ(e.Message(), u"Out of memory"_s);
    }
}

// The C++ calling helper reverses arguments into OLE order, passes a put value as the named
// argument, and raises failures.
TEST(Dispatch, InvokeHelper)
{
    auto object = makeCom<TestObject>();
    // Written in calling order, unlike the hand-built arrays above. If the helper did not reverse
    // them, the sum would read "secondfirst".
    const Variant args[] = {Variant(u"first"_s), Variant(u"second"_s)};
    EXPECT_EQ(
        dispatchInvoke(object.get(), dispatchIdOf(object.get(), u"add"_s), DISPATCH_METHOD, args)
            .bstr(),
        u"firstsecond"_s);
    EXPECT_EQ(object->firstArgument.bstr(), u"first"_s);

    const Variant value[] = {Variant(12)};
    // The helper has to add the DISPID_PROPERTYPUT name by itself; without it TestObject returns
    // DISP_E_PARAMNOTOPTIONAL and this call raises.
    dispatchInvoke(object.get(), DISPID_VALUE, DISPATCH_PROPERTYPUT, value);
    EXPECT_EQ(dispatchInvoke(object.get(), DISPID_VALUE, DISPATCH_PROPERTYGET).i4(), 12);

    EXPECT_THROW(dispatchIdOf(object.get(), u"missing"_s), EOleSysError);
    // The class tells how the call failed: kFail fills a record and gives EOleException, while id
    // 99 returns a bare DISP_E_MEMBERNOTFOUND and gives EOleSysError. A null object is refused as
    // an invalid variant operation.
    EXPECT_THROW(dispatchInvoke(object.get(), TestObject::kFail, DISPATCH_METHOD), EOleException);
    EXPECT_THROW(dispatchInvoke(object.get(), 99, DISPATCH_METHOD), EOleSysError);
    EXPECT_THROW(dispatchInvoke(nullptr, DISPID_VALUE, DISPATCH_PROPERTYGET),
                 EVariantInvalidOpError);
    try {
        // "x" + 1 raises a type cast error inside the object. On the caller's side it arrives as
        // EOleException: the class is lost in the record, but the text and the code survive.
        const Variant bad[] = {Variant(u"x"_s), Variant(1)};
        dispatchInvoke(object.get(), TestObject::kAdd, DISPATCH_METHOD, bad);
        ADD_FAILURE();
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message(), u"Invalid variant type conversion"_s);
        EXPECT_EQ(e.ErrorCode(), DISP_E_TYPEMISMATCH);
    }
}

// An Invoke body's exceptions become DISP_E_EXCEPTION records: our own with their status code,
// a nested object's failure with its own source, foreign ones with E_FAIL.
TEST(Dispatch, GuardedInvokeReportsEveryException)
{
    // result is what the guard returns, while scode is the code inside the record. The success row
    // expects an untouched record, with empty texts and S_OK.
    const struct {
        const char* name;
        std::function<HRESULT()> body;
        HRESULT result;
        QString source;
        QString description;
        HRESULT scode;
    } cases[] = {
        {"success", [] { return S_OK; }, S_OK, QString(), QString(), S_OK},
        {"variant error",
         [] { return varDiv(Variant(1), Variant(0)).vt() == VT_R8 ? S_OK : E_FAIL; },
         DISP_E_EXCEPTION, u"Here"_s, u"Floating point division by zero"_s, DISP_E_DIVBYZERO},
        {"nested object",
         [] {
             // The source and code carried by this exception win over the "Here" given to the
             // guard, so the caller learns which object failed first.
             throw EOleException(u"deep"_s, E_ABORT, u"Inner"_s);
             // Not reached, but it gives the lambda a return type; without it the type would be
             // void and the lambda would not fit body.
             return S_OK;
         },
         DISP_E_EXCEPTION, u"Inner"_s, u"deep"_s, E_ABORT},
        {"foreign",
         [] {
             throw std::runtime_error("plain C++");
             return S_OK;
         },
         DISP_E_EXCEPTION, u"Here"_s, u"plain C++"_s, E_FAIL},
        {"not even an exception",
         [] {
             // An int has no text to report, so the code's name serves as the description.
             throw 7;
             return S_OK;
         },
         DISP_E_EXCEPTION, u"Here"_s, u"E_UNEXPECTED"_s, E_UNEXPECTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each row, so that nothing from the previous failure can satisfy a check.
        EXCEPINFO info;
        EXPECT_EQ(guardedInvoke(&info, u"Here"_s, c.body), c.result);
        EXPECT_EQ(info.bstrSource, c.source);
        EXPECT_EQ(info.bstrDescription, c.description);
        EXPECT_EQ(info.scode, c.scode);
    }
    // With no record to fill, the guard must still stop the exception and return the status code.
    EXPECT_EQ(guardedInvoke(nullptr, u"Here"_s,
                            [] {
                                throw 1;
                                return S_OK;
                            }),
              DISP_E_EXCEPTION);
}

#ifndef QT_NO_DEBUG
// A counted object destroyed while references remain is a fault the destructor reports.
TEST(DispatchDeathTest, DeletingAReferencedObjectIsCaught)
{
    // This style runs the test program anew for the child process instead of continuing from a
    // bare fork, which matters once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The delete runs in the child process, so the abort does not end this one. "ASSERT" must
    // occur in the child's error output; Q_ASSERT prints it, and compiles to nothing under
    // QT_NO_DEBUG, hence the surrounding condition.
    EXPECT_DEATH(
        {
            auto* raw = new TestObject();
            delete raw;
        },
        "ASSERT");
}
#endif
