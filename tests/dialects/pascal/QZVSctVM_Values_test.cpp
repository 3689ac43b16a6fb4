// The machine's values at their limits: nesting as deep as a script builds it, integer and real
// results at the edges of their kinds, and running out of memory, through Pascal scripts and
// through a host routine that fails to allocate.
#include "../../engine/VMTestModule.h"

#include <dialects/pascal/QZVSctPasCompiler.h>

#include <platform/ole/VarConv.h>

#include <tests/support/TestSupport.h>

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace qzv::test {
namespace {

// Runs a Pascal module's main code and shows the global r as "vt:text", or "Class: message"
// of the error that stopped it. A script's `except on E: 'Class'` matches the class or one of
// its ancestors by name, and E is "Class: message".
QString runPascal(const QString& ASource)
{
    // The three hooks below carry errors between C++ and the script: a raised text becomes an
    // exception, a caught exception becomes a text, and an except clause asks for a match by class
    // name. They are set before Open, because Open runs the main code and with it the try blocks
    // under test.
    TQZVVirtMachine vm(makeCom<TQZVPasLanguage>());
    // An exception outside the framework's Exception classes has no ClassRef and no Message to
    // show, so it gets one fixed text.
    auto described = [](const std::exception_ptr& AError) {
        const Exception* e = exceptionObject(AError);
        return e ? u"%1: %2"_s.arg(e->classType()->className(), e->Message())
                 : u"foreign C++ exception"_s;
    };
    // Only a string is turned into an exception here. For a value of any other type R stays as the
    // machine passed it in.
    vm.OnVarToException = [](TQZVVirtMachine&, const Variant& V, std::exception_ptr& R) {
        if (V.vt() == VT_BSTR)
            R = newException<Exception>(V.bstr());
    };
    vm.OnExceptionToVar = [=](TQZVVirtMachine&, const std::exception_ptr& E, Variant& R) {
        R = Variant(described(E));
    };
    vm.OnExceptionIsTest = [](TQZVVirtMachine&, const std::exception_ptr& E, const Variant& T,
                              bool& R) {
        R = false;
        // The loop climbs from the thrown class through its parents, so a clause that names an
        // ancestor matches as well. R was cleared first, which means a foreign exception, or a
        // type that is not a string, matches nothing.
        if (const Exception* e = exceptionObject(E); e && T.vt() == VT_BSTR)
            for (ClassRef c = e->classType(); c; c = c->parent)
                R = R || c->className() == T.bstr();
    };
    try {
        vm.Initialize(ASource);
        vm.Open();
        // The result is copied out while the machine is still open. Close then runs before the
        // text is built, so an error raised while closing, for example while a deep list is freed,
        // also ends up in the catch below.
        const Variant r = vm.ReadVar(u"r"_s);
        vm.Close();
        if (r.isEmpty())
            return u"Empty"_s;
        // The number is the Variant's type code: 3 is a 32-bit Integer, 5 a Double, 8 a string and
        // 20 an Int64. It makes "3:0" and "20:0" different results, so a right value of the wrong
        // width still fails.
        return u"%1:%2"_s.arg(r.vt()).arg(varToStr(r));
    } catch (...) {
        // Compile errors, script errors and foreign exceptions all become text here, so one table
        // can hold both results and failures.
        return described(std::current_exception());
    }
}

// One row of a table: why is the label printed when the row fails, and expected has the form that
// runPascal returns.
struct ScriptCase {
    const char* why;
    QString source;
    QString expected;
};

void expectScripts(std::span<const ScriptCase> ACases)
{
    for (const ScriptCase& c : ACases) {
        // The label is attached to any failure in this turn of the loop. EXPECT_EQ does not stop
        // the test, so the rows after a failed one still run.
        SCOPED_TRACE(c.why);
        EXPECT_EQ(runPascal(c.source), c.expected);
    }
}

// 2^62 - 1 + 2^62 is the largest Int64: the dialect has no literal that large.
const QString kInt64 = u"function Pow2(n); var i; begin Result := 1; "
                       "for i := 1 to n do Result := Result * 2 end; "
                       "function MaxI64; begin Result := (Pow2(62) - 1) + Pow2(62) end; "
                       "function MinI64; begin Result := -MaxI64 - 1 end; "_s;

// A list of 200,000 one-element arrays, each holding the one before: deeper than any native
// recursion over it could go.
const QString kDeepList = u"var r, a, b, i; "
                          "procedure Build; begin a := array[0..0]; "
                          "for i := 1 to 200000 do begin b := array[0..0]; b[0] := a; a := b end "
                          "end; "_s;

TEST(MachineValues, DeeplyNestedArraysAreFreedCopiedAndComparedWithoutRecursion)
{
    // Build ends with a := b, so both globals hold the outermost array. Setting b to 0 only drops
    // one holder; the whole chain of 200,000 arrays goes when a is overwritten too, or when the
    // machine closes. The two refusal rows keep b as a second holder of the same list, and still
    // comparing must raise an error instead of taking the shortcut that both sides are one array.
    const ScriptCase cases[] = {
        {"the last holder lets go: freed in a loop",
         kDeepList + u"begin Build; b := 0; a := 0; r := 'freed' end;"_s, u"8:freed"_s},
        {"freed when the machine closes", kDeepList + u"begin Build; b := 0; r := 1 end;"_s,
         u"3:1"_s},
        {"a copy shares the list; writing one element copies one level",
         kDeepList + u"begin Build; b := a; b[0] := 5; a := 0; r := b[0] end;"_s, u"3:5"_s},
        // An element passed by reference pins its array: copies of it copy its elements.
        {"copying and freeing a list built from pinned arrays",
         u"var r, a, b, i; procedure Touch(var x); begin end; "
         "begin a := array[0..0]; "
         "for i := 1 to 100000 do begin b := array[0..1]; b[0] := a; Touch(b[1]); a := b end; "
         "a := b; b := 0; r := Length(a) end;"_s,
         u"3:2"_s},
        {"comparing is refused, not recursed",
         kDeepList + u"begin Build; try r := a = b except on E: 'EVariantInvalidOpError' do "
                     "r := E; end end;"_s,
         u"8:EVariantInvalidOpError: Invalid variant operation"_s},
        {"converting to text is refused, not recursed",
         kDeepList + u"begin Build; try r := VarToStr(a) except on E: 'EVariantTypeCastError' "
                     "do r := 'refused'; end end;"_s,
         u"8:refused"_s},
    };
    expectScripts(cases);
}

TEST(MachineValues, IntegerResultsWidenOnceThenOverflow)
{
    // The smallest Integer is built as -2147483647 - 1. Its negation, 2147483648, is one more than
    // 32 bits can hold, hence type 20 in the expected text. Sqr(2147483647) is 2^62 - 2^32 + 1 =
    // 4611686014132420609, which a Double could not hold exactly. In the Int64 rows Pow2 starts
    // from the Integer 1 and widens on the way, and Sqr(Pow2(32)) would be 2^64, so there is no
    // wider kind left and the result is an error.
    const ScriptCase cases[] = {
        // Integer results that do not fit 32 bits become Int64, whatever the operation
        {"-x of the smallest Integer", u"var r, x; begin x := -2147483647 - 1; r := -x end;"_s,
         u"20:2147483648"_s},
        {"x div -1 agrees with -x", u"var r, x; begin x := -2147483647 - 1; r := x div -1 end;"_s,
         u"20:2147483648"_s},
        {"the same through a variable divisor",
         u"var r, x, d = -1; begin x := -2147483647 - 1; r := x div d end;"_s, u"20:2147483648"_s},
        {"x mod -1", u"var r, x; begin x := -2147483647 - 1; r := x mod -1 end;"_s, u"3:0"_s},
        {"Abs of the smallest Integer", u"var r, x; begin x := -2147483647 - 1; r := Abs(x) end;"_s,
         u"20:2147483648"_s},
        {"Abs keeps an Integer an Integer", u"var r; begin r := Abs(-3) end;"_s, u"3:3"_s},
        {"Sqr of an Integer is exact", u"var r; begin r := Sqr(2147483647) end;"_s,
         u"20:4611686014132420609"_s},
        {"Inc past the largest Integer", u"var r = 2147483647; begin Inc(r) end;"_s,
         u"20:2147483648"_s},
        // Int64 results that do not fit raise, in every operator and routine
        {"Int64 + Int64", kInt64 + u"var r, y; begin y := MaxI64; r := y + y end;"_s,
         u"EIntOverflow: Integer overflow"_s},
        {"Int64 + Integer literal", kInt64 + u"var r; begin r := MaxI64 + 1 end;"_s,
         u"EIntOverflow: Integer overflow"_s},
        {"Int64 - Int64", kInt64 + u"var r; begin r := MinI64 - 1 end;"_s,
         u"EIntOverflow: Integer overflow"_s},
        {"Int64 * -1", kInt64 + u"var r; begin r := MinI64 * -1 end;"_s,
         u"EIntOverflow: Integer overflow"_s},
        {"-y of the smallest Int64", kInt64 + u"var r, y; begin y := MinI64; r := -y end;"_s,
         u"EIntOverflow: Integer overflow"_s},
        {"Int64 div -1", kInt64 + u"var r, y, d = -1; begin y := MinI64; r := y div d end;"_s,
         u"EIntOverflow: Integer overflow"_s},
        {"Int64 mod -1 fits", kInt64 + u"var r, y, d = -1; begin y := MinI64; r := y mod d end;"_s,
         u"20:0"_s},
        {"Inc", kInt64 + u"var r; begin r := MaxI64; Inc(r) end;"_s,
         u"EIntOverflow: Integer overflow"_s},
        {"Dec", kInt64 + u"var r; begin r := MinI64; Dec(r, 2) end;"_s,
         u"EIntOverflow: Integer overflow"_s},
        {"Abs", kInt64 + u"var r; begin r := Abs(MinI64) end;"_s,
         u"EIntOverflow: Integer overflow"_s},
        {"Sqr", kInt64 + u"var r; begin r := Sqr(Pow2(32)) end;"_s,
         u"EIntOverflow: Integer overflow"_s},
        {"results that fit are exact", kInt64 + u"var r; begin r := MaxI64 - 1 + 1 end;"_s,
         u"20:9223372036854775807"_s},
        {"the overflow can be caught",
         kInt64 + u"var r; begin try r := MaxI64 * 2 except on E: 'EIntOverflow' do r := 'caught'; "
                  "end end;"_s,
         u"8:caught"_s},
    };
    expectScripts(cases);
}

TEST(MachineValues, RealResultsRaiseThePlatformsFloatingPointErrors)
{
    // The largest Double is about 1.8E308, so 1e308 * 10 overflows while 1e308 * 1.5 is still in
    // range and the following / 2 gives 7.5E+307. Zero divided by zero and a nonzero number
    // divided by zero are different errors, also when the zeros are Integers held in variables.
    const ScriptCase cases[] = {
        {"overflow of *", u"var r; begin r := 1e308 * 10 end;"_s,
         u"EOverflow: Floating point overflow"_s},
        {"overflow of + in a variable", u"var r, x = 1e308; begin r := x + x end;"_s,
         u"EOverflow: Floating point overflow"_s},
        {"overflow of an Integer and a Double", u"var r, x = 1e308; begin r := x * 2 end;"_s,
         u"EOverflow: Floating point overflow"_s},
        {"overflow of /", u"var r, x = 1e308; begin r := x / 1e-308 end;"_s,
         u"EOverflow: Floating point overflow"_s},
        {"as Sqr does", u"var r; begin r := Sqr(1e308) end;"_s,
         u"EOverflow: Floating point overflow"_s},
        {"as Exp does", u"var r; begin r := Exp(1000) end;"_s,
         u"EOverflow: Floating point overflow"_s},
        {"0.0 / 0 has no value", u"var r; begin r := 0.0 / 0 end;"_s,
         u"EInvalidOp: Invalid floating point operation"_s},
        {"0 / 0 in variables", u"var r, z = 0; begin r := z / z end;"_s,
         u"EInvalidOp: Invalid floating point operation"_s},
        {"x / 0", u"var r, z = 0; begin r := 1.5 / z end;"_s,
         u"EZeroDivide: Floating point division by zero"_s},
        {"results that fit", u"var r, x = 1e308; begin r := x * 1.5 / 2 end;"_s, u"5:7.5E+307"_s},
    };
    expectScripts(cases);
}

// Lowers the size limit of one value for a test and puts it back.
class ValueLimit {
public:
    // FSaved is initialised before the constructor's body runs, so it holds the limit that was in
    // force before this object changed it.
    explicit ValueLimit(int64_t ABytes) : FSaved(maxValueBytes()) { setMaxValueBytes(ABytes); }
    // Restoring in the destructor also covers a test that is left early. The limit is reached
    // through free functions and not through a machine, so without this it would stay lowered for
    // the tests that follow.
    ~ValueLimit() { setMaxValueBytes(FSaved); }

private:
    int64_t FSaved;
};

TEST(MachineValues, RunningOutOfMemoryIsAScriptException)
{
    // The object has to outlive expectScripts, since each row creates and runs its own machine
    // under this limit.
    const ValueLimit limit(1 << 20); // 512 Ki characters
    // Doubling gives lengths 1, 2, 4 and so on. At two bytes a character 2^19 = 524288 characters
    // fill the 1048576 bytes exactly and are still allowed; the next doubling fails and leaves s
    // as it was, which is the length the caught row reads. The array of 100001 elements is too big
    // as soon as one element takes 11 bytes, while 1001 elements stay far below the limit.
    const ScriptCase cases[] = {
        {"doubling a string through the in-place append",
         u"var r, s = 'x'; begin while True do s := s + s end;"_s,
         u"EOutOfMemory: Out of memory"_s},
        {"doubling a string through a copy",
         u"var r, s = 'x', t; begin while True do begin t := s; s := t + s end end;"_s,
         u"EOutOfMemory: Out of memory"_s},
        {"Insert", u"var r, s = 'x'; begin while True do Insert(s, s, 1) end;"_s,
         u"EOutOfMemory: Out of memory"_s},
        {"an array past the limit", u"var r; begin r := array[0..100000] end;"_s,
         u"EOutOfMemory: Out of memory"_s},
        {"a huge array", u"var r; begin r := array[0..2000000000] end;"_s,
         u"EOutOfMemory: Out of memory"_s},
        {"caught, and the script goes on",
         u"var r, s = 'x'; begin try while True do s := s + s except on E: 'EOutOfMemory' do "
         "r := Length(s); end end;"_s,
         u"3:524288"_s},
        {"under the limit", u"var r; begin r := Length(array[0..1000]) end;"_s, u"3:1001"_s},
    };
    expectScripts(cases);
}

// A host routine whose allocation fails.
class FailingIntrinsic final : public TIntrinsic {
public:
    // The one name serves both as the table id by which the routine is found and as its visible
    // text.
    FailingIntrinsic(const QString& AName, bool ALengthError)
        : TIntrinsic(nameId(AName), AName), FLengthError(ALengthError)
    {}
    void Execute(TQZVVirtMachine&, const TQZVCall&, Variant*, Variant&) override
    {
        // This is the standard library's error for a container asked to grow beyond its maximum
        // size. It is unrelated to std::bad_alloc, so the machine has to recognise both.
        if (FLengthError)
            throw std::length_error("vector::reserve");
        // This is what operator new throws. Neither error is an Exception of the framework, so the
        // EOutOfMemory the test expects can only come from a translation in the machine.
        throw std::bad_alloc();
    }

private:
    bool FLengthError;
};

// Joins the gtest fixture with the shared machine fixture, which supplies the Module, VM and Start
// used below.
struct MachineMemory : ::testing::Test, MachineFixture {};

TEST_F(MachineMemory, AllocationFailuresReachTheHostAsEOutOfMemoryWithTheirPosition)
{
    // The list takes functions that create a routine, not finished routines, so each call of the
    // function yields a new object. The registrations and the procedures below come before Start.
    Module.Intrinsics.push_back(
        [] { return std::make_unique<FailingIntrinsic>(u"Grab"_s, false); });
    Module.Intrinsics.push_back([] { return std::make_unique<FailingIntrinsic>(u"Size"_s, true); });
    for (const QString& name : {u"Grab"_s, u"Size"_s}) {
        // Defines CallGrab and CallSize, two procedures without parameters that each call the
        // routine of the matching name. The inner function captures by value, so it keeps its own
        // copy of the name after the loop has moved on.
        Module.Proc(u"Call"_s + name, 0, false, [=](TQZVByteCode& code, TQZVAbstractNamespace&) {
            // The pushed cell is the place for the call's result. Nothing pops it, because the
            // call throws and control does not come back to the next instruction.
            code.Emit(icPush, std::intptr_t(1));
            emitGlobCall(code, name, 0, false);
            code.Emit(icRet);
        });
    }
    int reports = 0;
    // This hook is called when the machine attaches a position to an error. The message is checked
    // here as well, which shows that the translation to EOutOfMemory has already happened by then.
    VM->OnFormatException = [&](TQZVVirtMachine&, int, int, Exception& AError) {
        ++reports;
        EXPECT_EQ(AError.Message(), u"Out of memory"_s);
    };
    Start();
    for (const char16_t* proc : {u"CallGrab", u"CallSize"}) {
        SCOPED_TRACE(QString::fromUtf16(proc).toStdString());
        try {
            VM->RunProc(QString::fromUtf16(proc));
            // Reached only if RunProc returns normally, that is, if the failure was swallowed.
            ADD_FAILURE() << "no error";
        } catch (const EOutOfMemory& e) {
            EXPECT_EQ(e.Message(), u"Out of memory"_s);
        } catch (...) {
            // A raw std::bad_alloc or std::length_error that reached the host would land here.
            ADD_FAILURE() << "not EOutOfMemory";
        }
    }
    EXPECT_EQ(reports, 2); // each with its position, as any script error
}

} // namespace
} // namespace qzv::test
