// The machine running code units built through the emitter: operators, calls, results,
// protected blocks, runtime errors, host entry points, lifecycle and source positions.
#include "VMTestModule.h"

#include <platform/ole/DispatchTypeKey.h>
#include <platform/ole/VarConv.h>
#include <platform/ole/VarErrors.h>

#include <tests/support/TestSupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;

namespace qzv::test {
namespace {

// "vt:text" of a value, so table rows state kind and value at once.
QString show(const Variant& AValue)
{
    // Empty and Null are named before the general form. In that form the text goes in with the
    // last arg call, so a percent sequence inside a string value is not taken for a placeholder.
    // Variant(5) gives "3:5", with 3 being VT_I4.
    if (AValue.isEmpty())
        return u"Empty"_s;
    if (AValue.isNull())
        return u"Null"_s;
    return u"%1:%2"_s.arg(AValue.vt()).arg(varToStr(AValue));
}

// The message of what AAction throws, or "no error".
struct Machine : ::testing::Test, MachineFixture {};

// Turns each row into a function F0, F1 and so on that applies one operator to two literals, then
// runs them all. The functions are registered before the machine starts, and the second loop
// counts from 0 again to rebuild the same names.
TEST_F(Machine, BinaryOperatorsFollowTheOperandClasses)
{
    // Some rows worked out: True counts as -1, so True + 1 is 0. -8 shr 28 shifts the unsigned
    // pattern FFFFFFF8 and leaves 15. A shift by 33 uses the count modulo 32, so 1 becomes 2. 5
    // eqv 3 is not (5 xor 3), that is not 6, or -7. For icIn, 37 wraps to bit 5, which is the one
    // bit set in 0x20.
    const struct {
        Variant left;
        TQZVInstrCode op;
        Variant right;
        // The number before the colon is the variant type, so a row also fails when the value is
        // right but its type is not: 2147483647 + 1 has to come back as 20 (VT_I8), and 7 / 2 as 5
        // (VT_R8).
        QString expected;
    } cases[] = {
        {Variant(2), icPlus, Variant(3), u"3:5"_s},
        {Variant(2147483647), icPlus, Variant(1), u"20:2147483648"_s}, // generic: no silent wrap
        {Variant::fromI8(INT64_MAX - 1), icPlus, Variant(1), u"20:9223372036854775807"_s},
        {Variant(7), icDivide, Variant(2), u"5:3.5"_s},
        {Variant(7), icIntDiv, Variant(2), u"3:3"_s},
        {Variant(-7), icMod, Variant(2), u"3:-1"_s},
        {Variant(true), icPlus, Variant(1), u"3:0"_s},
        {Variant(1.5), icMultiply, Variant(2), u"5:3"_s},
        {Variant(-8), icShr, Variant(28), u"3:15"_s},
        {Variant(1), icShl, Variant(33), u"3:2"_s},
        {Variant(6), icAnd, Variant(3), u"3:2"_s},
        {Variant(u"ab"_s), icStrConcat, Variant(12), u"8:ab12"_s},
        {Variant::null(), icStrConcat, Variant(u"x"_s), u"8:x"_s},
        {Variant(2), icPower, Variant(10), u"5:1024"_s},
        // two Booleans give a Boolean; a Boolean with a number counts as a small integer
        {Variant(true), icEqv, Variant(false), u"11:False"_s},
        {Variant(true), icEqv, Variant(true), u"11:True"_s},
        {Variant(true), icEqv, Variant(0), u"3:0"_s},
        {Variant(5), icEqv, Variant(3), u"3:-7"_s},
        {Variant::null(), icEqv, Variant(3), u"Null"_s},
        {Variant(false), icImp, Variant::null(), u"11:True"_s},
        {Variant(true), icImp, Variant::null(), u"Null"_s},
        {Variant(true), icImp, Variant(false), u"11:False"_s},
        {Variant(false), icImp, Variant(false), u"11:True"_s},
        {Variant(true), icImp, Variant(-1), u"3:-1"_s},
        {Variant(3), icGreater, Variant(2), u"11:True"_s},
        {Variant::fromI8(5), icLess, Variant(7), u"11:True"_s},
        {Variant(2.5), icEqual, Variant(2), u"11:False"_s},
        {Variant(5), icIn, Variant(0x20), u"11:True"_s},
        {Variant(37), icIn, Variant(0x20), u"11:True"_s},
        {Variant(4), icIn, Variant(0x20), u"11:False"_s},
    };
    int row = 0;
    for (const auto& c : cases) {
        const QString name = u"F%1"_s.arg(row++);
        const Variant* l = Lit(c.left);
        const Variant* r = Lit(c.right);
        // Copied to a local so that the lambda captures the operation code alone; naming c inside
        // it would capture a copy of the whole row.
        const TQZVInstrCode op = c.op;
        Module.Proc(name, 0, true, [=](TQZVByteCode& code, TQZVAbstractNamespace&) {
            // The left operand goes on the stack first and the right one on top of it. The order
            // matters for the operators that are not symmetric, such as icDivide, icShr and icImp.
            code.Emit(icPushLiteral, l);
            code.Emit(icPushLiteral, r);
            code.Emit(op);
            // Takes the operator's value from the stack as the function's result, which RunProc
            // hands back to the host.
            code.Emit(icAssignResult);
            code.Emit(icRet);
        });
    }
    Start();
    row = 0;
    for (const auto& c : cases) {
        const QString name = u"F%1"_s.arg(row++);
        SCOPED_TRACE(name.toStdString() + " " + instrInfo(c.op).Name);
        EXPECT_EQ(show(VM->RunProc(name)), c.expected);
    }
}

// Covers the one-operand operators by the same scheme of generated functions, and the set
// instructions, which build a set as a bit mask in an integer.
TEST_F(Machine, UnaryOperatorsAndSets)
{
    // The result type follows the operand: negating the byte 200 needs a signed type and gives
    // VT_I2, while 3000000000 as an unsigned 32-bit value moves to VT_I8. Not on the byte 1 stays
    // within 8 bits and gives 254. Not on 2.4 rounds to 2 first, and not 2 is -3.
    const struct {
        Variant value;
        TQZVInstrCode op;
        QString expected;
    } cases[] = {
        {Variant(5), icUnaryMinus, u"3:-5"_s},
        {Variant::fromUI1(200), icUnaryMinus, u"2:-200"_s},
        {Variant::fromUI4(3000000000u), icUnaryMinus, u"20:-3000000000"_s},
        {Variant(true), icUnaryMinus, u"2:-1"_s},
        {Variant(5), icUnaryNot, u"3:-6"_s},
        {Variant(true), icUnaryNot, u"11:False"_s},
        {Variant(2.4), icUnaryNot, u"3:-3"_s},
        {Variant::fromUI1(1), icUnaryNot, u"17:254"_s},
    };
    int row = 0;
    for (const auto& c : cases) {
        const Variant* v = Lit(c.value);
        const TQZVInstrCode op = c.op;
        Module.Proc(u"U%1"_s.arg(row++), 0, true, [=](TQZVByteCode& code, TQZVAbstractNamespace&) {
            code.Emit(icPushLiteral, v);
            code.Emit(op);
            code.Emit(icAssignResult);
            code.Emit(icRet);
        });
    }
    // [1, 3..5]
    const Variant* one = Lit(Variant(1));
    const Variant* three = Lit(Variant(3));
    const Variant* five = Lit(Variant(5));
    // 32 is the first value without a bit in a 32-bit mask, whose members run from 0 to 31.
    const Variant* big = Lit(Variant(32));
    Module.Proc(u"SetOf"_s, 0, true, [=](TQZVByteCode& code, TQZVAbstractNamespace&) {
        // The zero is the empty set. Adding 1 sets bit 1 (2), and the range 3..5 sets bits 3, 4
        // and 5 (8 + 16 + 32), which makes the 58 expected below.
        code.Emit(icPush0);
        code.Emit(icPushLiteral, one);
        code.Emit(icAddValToSet);
        code.Emit(icPushLiteral, three);
        code.Emit(icPushLiteral, five);
        code.Emit(icAddRangeToSet);
        code.Emit(icAssignResult);
        code.Emit(icRet);
    });
    Module.Proc(u"BadSet"_s, 0, true, [=](TQZVByteCode& code, TQZVAbstractNamespace&) {
        code.Emit(icPush0);
        code.Emit(icPushLiteral, big);
        // Adding a member checks its range and raises an error, unlike icIn, which wraps a value
        // past 31 to a lower bit.
        code.Emit(icAddValToSet);
        code.Emit(icAssignResult);
        code.Emit(icRet);
    });
    Start();
    row = 0;
    for (const auto& c : cases) {
        // The trace takes the row before the call below increments it, so both speak of the same
        // function.
        SCOPED_TRACE(row);
        EXPECT_EQ(show(VM->RunProc(u"U%1"_s.arg(row++))), c.expected);
    }
    EXPECT_EQ(show(VM->RunProc(u"SetOf"_s)), u"3:58"_s);
    EXPECT_EQ(errorOf([&] { VM->RunProc(u"BadSet"_s); }),
              u"Constant expression violates subrange bounds"_s);
}

// Checks calls from script to script and the errors they raise while running. The faulty calls sit
// in functions of their own, so the machine starts normally and each error appears when its
// function is run.
TEST_F(Machine, RecursiveScriptCallsAndArgumentChecks)
{
    Module.Proc(u"Fib"_s, 1, true, emitFib);
    Module.Var(u"Counter"_s);
    // A procedure called as a function, and a call with the wrong argument count.
    Module.Proc(u"NoResult"_s, 0, false, [](TQZVByteCode& code, TQZVAbstractNamespace&) {
        code.Emit(icRet);
    });
    Module.Proc(u"UsesNoResult"_s, 0, true, [](TQZVByteCode& code, TQZVAbstractNamespace&) {
        // Reserves one stack cell for the result of the call that follows. The cell has to lie
        // below the arguments, so this comes before they are pushed.
        code.Emit(icPush, std::intptr_t(1));
        // The last argument asks for a result. NoResult was registered with false, as a procedure,
        // so the call itself fails and the assignment after it is not reached.
        emitGlobCall(code, u"NoResult"_s, 0, true);
        code.Emit(icAssignResult);
        code.Emit(icRet);
    });
    Module.Proc(u"FibNoArgs"_s, 0, true, [](TQZVByteCode& code, TQZVAbstractNamespace&) {
        code.Emit(icPush, std::intptr_t(1));
        emitGlobCall(code, u"Fib"_s, 0, true);
        code.Emit(icAssignResult);
        code.Emit(icRet);
    });
    Module.Proc(u"CallsNobody"_s, 0, false, [](TQZVByteCode& code, TQZVAbstractNamespace&) {
        code.Emit(icPush, std::intptr_t(1));
        emitGlobCall(code, u"Nobody"_s, 0, false);
        // A call whose result is not wanted still had a cell reserved for it; the pop takes that
        // cell off again, so the stack ends at the height it began with.
        code.Emit(icPop);
        code.Emit(icRet);
    });
    Start();
    Variant args[] = {Variant(15)};
    // The name is written in lower case here and as "Fib" at its registration: the lookup ignores
    // case. Fib(15) is 610.
    EXPECT_EQ(show(VM->RunProc(u"fib"_s, args)), u"3:610"_s);
    EXPECT_EQ(errorOf([&] { VM->RunProc(u"UsesNoResult"_s); }),
              u"Invalid type cast or type mismatch"_s);
    EXPECT_EQ(errorOf([&] { VM->RunProc(u"FibNoArgs"_s); }), u"Invalid argument count"_s);
    EXPECT_EQ(errorOf([&] { VM->RunProc(u"CallsNobody"_s); }),
              u"Undeclared identifier: 'Nobody'"_s);
    // The host's own call is held to the same argument count as the script's call in FibNoArgs.
    EXPECT_EQ(errorOf([&] { VM->RunProc(u"Fib"_s); }), u"Invalid argument count"_s);
}

// Issue #3: endless recursion is a script error, and the machine keeps working afterwards.
TEST_F(Machine, DeepRecursionIsAnErrorNotACrash)
{
    // Calls itself with no condition to stop it, so it runs until the machine's limit on the depth
    // of calls raises the error.
    Module.Proc(u"Forever"_s, 0, false, [](TQZVByteCode& code, TQZVAbstractNamespace&) {
        code.Emit(icPush, std::intptr_t(1));
        emitGlobCall(code, u"Forever"_s, 0, false);
        code.Emit(icPop);
        code.Emit(icRet);
    });
    Module.Proc(u"Fib"_s, 1, true, emitFib);
    Start();
    EXPECT_EQ(errorOf([&] { VM->RunProc(u"Forever"_s); }), u"Stack overflow"_s);
    Variant args[] = {Variant(10)};
    // A correct Fib(10) right after the overflow shows that the cells and frames of the abandoned
    // calls were given back.
    EXPECT_EQ(show(VM->RunProc(u"Fib"_s, args)), u"3:55"_s);
    // The same on a worker thread, whose native stack is its own.
    QString workerError;
    // errorOf runs inside the worker because an exception that left the thread function would end
    // the process. The join below has to come before workerError is read.
    std::thread worker([&] { workerError = errorOf([&] { VM->RunProc(u"Forever"_s); }); });
    worker.join();
    EXPECT_EQ(workerError, u"Stack overflow"_s);
}

// Issue #3: a function that never assigns its result returns Empty, not what earlier
// evaluation left in the reserved cell.
TEST_F(Machine, ReservedResultCellsStartEmpty)
{
    Module.Proc(u"NeverAssigns"_s, 0, true, [](TQZVByteCode& code, TQZVAbstractNamespace&) {
        code.Emit(icRet);
    });
    const Variant* stale = Lit(Variant(42));
    Module.Proc(u"Caller"_s, 0, true, [=](TQZVByteCode& code, TQZVAbstractNamespace&) {
        code.Emit(icPushLiteral, stale);
        code.Emit(icPop); // the cell keeps 42 after the pop
        // Reserves the very cell from which 42 was just popped. The callee assigns no result, so
        // what Caller reads back is the content this instruction gave the cell; without clearing
        // it would be 42.
        code.Emit(icPush, std::intptr_t(1));
        emitGlobCall(code, u"NeverAssigns"_s, 0, true);
        code.Emit(icAssignResult);
        code.Emit(icRet);
    });
    Start();
    EXPECT_EQ(show(VM->RunProc(u"Caller"_s)), u"Empty"_s);
}

// Goes through what the host can do by name: run a procedure, read and write a variable, read a
// constant. Then it checks the error for each misuse, and that a failed call leaves the machine
// usable.
TEST_F(Machine, HostEntryPointsAndTheirErrors)
{
    Module.Var(u"Total"_s);
    Module.Const(u"Limit"_s, Variant(10));
    // Does Total := Total + argument. The old value is read through a global call with a reserved
    // cell, the argument is added, and the assignment takes the sum from the stack.
    Module.Proc(u"Bump"_s, 1, false, [](TQZVByteCode& code, TQZVAbstractNamespace&) {
        code.Emit(icPush, std::intptr_t(1));
        emitGlobCall(code, u"Total"_s, 0, true, bkNon);
        // Parameter index and passing kind are packed into the instruction's one operand; index 0
        // is the first argument.
        code.Emit(icPushArg, TQZVParamInfo{0, pkSimple}.pack());
        code.Emit(icPlus);
        // In these tests the three flags of AddCall follow one pattern: the first is true for a
        // call on a value taken from the stack, the second for an assignment, the third when a
        // result is left. An assignment reserves no cell beforehand.
        code.Emit(icAssignGlobCall,
                  code.AddCall(nameId(u"Total"_s), u"Total"_s, bkNon, 0, false, true, false));
        code.Emit(icRet);
    });
    Start();
    // A global variable that was not assigned yet reads as Empty, not as zero.
    EXPECT_EQ(show(VM->ReadVar(u"Total"_s)), u"Empty"_s);
    VM->WriteVar(u"total"_s, Variant(5));
    Variant args[] = {Variant(3)};
    VM->RunProc(u"BUMP"_s, args);
    EXPECT_EQ(show(VM->ReadVar(u"Total"_s)), u"3:8"_s);
    EXPECT_EQ(show(VM->ReadVar(u"Limit"_s)), u"3:10"_s);
    // The actions capture by reference and run in the loop below, while the machine and args are
    // still in scope. Each one is refused without closing the machine, so the rows can follow one
    // another on the same instance.
    const struct {
        std::function<void()> action;
        QString expected;
    } cases[] = {
        {[&] { VM->RunProc(u"Total"_s); }, u"Procedural type required."_s},
        {[&] { VM->ReadVar(u"Bump"_s); }, u"Variable or constant required."_s},
        {[&] { VM->ReadVar(u"Nope"_s); }, u"Undeclared identifier: 'Nope'"_s},
        {[&] { VM->RunProc(u"Nope"_s); }, u"Undeclared identifier: 'Nope'"_s},
        {[&] { VM->WriteVar(u"Limit"_s, Variant(1)); }, u"Invalid assignment"_s},
        {[&] { VM->RunProc(u"Bump"_s); }, u"Invalid argument count"_s},
        {[&] { VM->Initialize(u"again"_s); }, u"Virtual machine should be not initialized."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(errorOf(c.action), c.expected);
    }
    // Running a name as procedure and then reading it does not mix the two caches.
    EXPECT_EQ(errorOf([&] { VM->RunProc(u"Limit"_s); }), u"Procedural type required."_s);
    EXPECT_EQ(show(VM->ReadVar(u"Limit"_s)), u"3:10"_s);
    // After Close the module's names can no longer be run, and the state is back to
    // msUninitialized, from which Initialize may be called again.
    VM->Close();
    EXPECT_EQ(errorOf([&] { VM->RunProc(u"Bump"_s, args); }),
              u"Virtual machine should be active."_s);
    EXPECT_EQ(VM->State(), msUninitialized);
}

} // namespace
} // namespace qzv::test

namespace qzv::test {
namespace {

// Exceptions travel to scripts as integer handles, so that tests can raise again what a
// handler caught.
struct Exceptions : Machine {
    // A handle is an index into this list. The list only grows, so a handle that a script holds
    // stays valid for the whole test.
    std::vector<std::exception_ptr> Known;
    Exceptions()
    {
        // Called when a script wants the caught exception as a value. It stores the exception and
        // returns its index, so the first one gets handle 0.
        VM->OnExceptionToVar = [this](TQZVVirtMachine&, const std::exception_ptr& E, Variant& R) {
            Known.push_back(E);
            R = Variant(int(Known.size() - 1));
        };
        // Called when a script raises a value. An integer gives back the very exception stored
        // under that handle, and a string makes a new one with that text. Other kinds leave R as
        // it came, which the RaiseNil case relies on.
        VM->OnVarToException = [this](TQZVVirtMachine&, const Variant& V, std::exception_ptr& R) {
            if (V.vt() == VT_I4)
                R = Known[std::size_t(V.i4())];
            else if (V.vt() == VT_BSTR)
                R = newException<Exception>(V.bstr());
        };
    }
};

// try <body> except <handler> end, with the handler's exception slots.
void emitTryExcept(TQZVByteCode& code, TQZVAbstractNamespace& ns,
                   const std::function<void()>& ABody,
                   const std::function<void(TQZVTry*)>& AHandler)
{
    // The normal path runs the body and jumps over the handler to the end label. An exception in
    // the body enters at FHandlerLabel instead, with the exception kept in the block's two local
    // slots.
    TQZVTry* block = code.BeginProtectedBlock();
    block->FExceptionVar = code.AddLocalVarArray(2);
    block->FHandlerLabel = code.CreateLabel();
    TQZVLabel* end = code.CreateLabel();
    ABody();
    code.EndProtectedBlock();
    // Without this jump a body that ended normally would run on into the handler.
    code.Emit(icJump, end);
    code.BeginExcHdrCode(block);
    code.BindLabel(block->FHandlerLabel);
    // Sets the namespace in which the handler's names are looked up before any of its code runs.
    code.Emit(icSetNamespace, &ns);
    AHandler(block);
    // Marks the exception as dealt with, so it has to follow the handler's own code. A handler
    // that raises or re-raises leaves before this point.
    code.Emit(icExceptDone);
    code.Emit(icJump, end);
    code.EndExcHdrCode(block);
    code.BindLabel(end);
}

void emitCallNobody(TQZVByteCode& code)
{
    // A handy way to raise from script code: the name is not declared, so the call throws when it
    // is executed. The pop after it is not reached then, but keeps the emitted stack use balanced.
    code.Emit(icPush, std::intptr_t(1));
    emitGlobCall(code, u"Nobody"_s, 0, false);
    code.Emit(icPop);
}

// Catches an error in script code and then tries each way of raising from there: the same
// exception by value, a re-raise, a text, nothing at all, and a jump out of finally code.
TEST_F(Exceptions, HandlersCatchRaiseAndReraise)
{
    // Result := the caught exception's handle.
    Module.Proc(u"Catch"_s, 0, true, [](TQZVByteCode& code, TQZVAbstractNamespace& ns) {
        emitTryExcept(code, ns, [&] { emitCallNobody(code); }, [&](TQZVTry* B) {
            // Reads the block's exception slot and pushes what OnExceptionToVar makes of it, here
            // the integer handle.
            code.Emit(icExceptToVar, std::intptr_t(B->FExceptionVar));
            code.Emit(icAssignResult);
        });
        code.Emit(icRet);
    });
    // Raising the exception being handled is refused; re-raising it is allowed.
    Module.Proc(u"RaiseLocked"_s, 0, false, [](TQZVByteCode& code, TQZVAbstractNamespace& ns) {
        emitTryExcept(code, ns, [&] { emitCallNobody(code); }, [&](TQZVTry* B) {
            code.Emit(icExceptToVar, std::intptr_t(B->FExceptionVar));
            // The handle on the stack turns back into the exception that this handler is still
            // working on, and the machine refuses to raise that one a second time.
            code.Emit(icRaise);
        });
        code.Emit(icRet);
    });
    Module.Proc(u"Reraise"_s, 0, false, [](TQZVByteCode& code, TQZVAbstractNamespace& ns) {
        // The re-raise names the exception slot and takes nothing from the stack, so the original
        // error goes on to the caller unchanged.
        emitTryExcept(code, ns, [&] { emitCallNobody(code); },
                      [&](TQZVTry* B) { code.Emit(isReraise, std::intptr_t(B->FExceptionVar)); });
        code.Emit(icRet);
    });
    const Variant* text = Lit(Variant(u"from script"_s));
    Module.Proc(u"RaiseText"_s, 0, false, [=](TQZVByteCode& code, TQZVAbstractNamespace&) {
        code.Emit(icPushLiteral, text);
        // No icRet is needed behind it, as control does not continue past a raise.
        code.Emit(icRaise);
    });
    Module.Proc(u"RaiseNil"_s, 0, false, [](TQZVByteCode& code, TQZVAbstractNamespace&) {
        code.Emit(icPushUnassigned);
        code.Emit(icRaise);
    });
    Module.Proc(u"BreakInFinally"_s, 0, false, [](TQZVByteCode& code, TQZVAbstractNamespace&) {
        code.Emit(icRaiseEBCFromFinally);
    });
    Start();
    const Variant handle = VM->RunProc(u"Catch"_s);
    // The handle is used as an index next, so its type has to be certain; a failed assertion ends
    // the test here.
    ASSERT_EQ(handle.vt(), VT_I4);
    EXPECT_EQ(exceptionObject(Known[std::size_t(handle.i4())])->Message(),
              u"Undeclared identifier: 'Nobody'"_s);
    const struct {
        const char16_t* proc;
        QString expected;
    } cases[] = {
        {u"RaiseLocked", u"Cannot raise locked exception"_s},
        {u"Reraise", u"Undeclared identifier: 'Nobody'"_s},
        {u"RaiseText", u"from script"_s},
        {u"RaiseNil", u"Cannot raise nil exception"_s},
        {u"BreakInFinally", u"Cannot BREAK, CONTINUE or EXIT out of a FINALLY clause"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.proc).toStdString());
        EXPECT_EQ(errorOf([&] { VM->RunProc(QString::fromUtf16(c.proc)); }), c.expected);
    }
}

// try Exit finally Counter := 1 end; Counter := 2 -- the finally code runs, the rest does not.
TEST_F(Exceptions, ExitInsideTryRunsTheFinallyCode)
{
    Module.Var(u"Counter"_s);
    // The module takes a function that makes the intrinsic, not a finished object.
    Module.Intrinsics.push_back(
        [] { return std::make_unique<TQZVExitObject>(nameId(u"Exit"_s), u"Exit"_s); });
    const Variant* one = Lit(Variant(1));
    const Variant* two = Lit(Variant(2));
    Module.Proc(u"P"_s, 0, false, [=](TQZVByteCode& code, TQZVAbstractNamespace& ns) {
        // Emits Counter := literal. It serves the finally code and the statement after the block,
        // so the final value tells which of the two ran last.
        auto assignCounter = [&](const Variant* AValue) {
            code.Emit(icPushLiteral, AValue);
            code.Emit(icAssignGlobCall, code.AddCall(nameId(u"Counter"_s), u"Counter"_s, bkNon,
                                                     0, false, true, false));
        };
        TQZVTry* block = code.BeginProtectedBlock();
        // The finally code is emitted once but called from three places: the normal end, the exit
        // path and the exception handler. This slot belongs to the return, so that icFinallyRet
        // goes back to the place the call came from.
        block->FFinallyRetVar = code.AddLocalVar();
        block->FExceptionVar = code.AddLocalVarArray(2);
        block->FFinallyLabel = code.CreateLabel();
        block->FHandlerLabel = code.CreateLabel();
        TQZVLabel* exitLabel = code.CreateLabel();
        TQZVLabel* end = code.CreateLabel();
        code.Emit(icPush, std::intptr_t(1));
        TQZVCall* exitCall =
            code.AddCall(nameId(u"Exit"_s), u"Exit"_s, bkNon, 0, false, false, false);
        // Tells Exit where to continue. Since the call stands inside a try, it goes to code that
        // first runs the finally part and not straight out of the procedure.
        exitCall->FExitLabel = exitLabel;
        code.Emit(icGlobCall, exitCall);
        code.Emit(icPop);
        code.EndProtectedBlock();
        // The normal path: run the finally code, then go on behind the block. Exit leaves the body
        // earlier, so this run does not come through here.
        code.Emit(icCallFinally, block);
        code.Emit(icJump, end);
        code.BindLabel(block->FFinallyLabel);
        assignCounter(one);
        code.Emit(icFinallyRet, block);
        // The path taken in this test: Exit arrives here, the finally code sets Counter to 1 and
        // comes back, and icRet leaves the procedure. The assignment of 2 is passed over.
        code.BindLabel(exitLabel);
        code.Emit(icCallFinally, block);
        code.Emit(icRet);
        // The exception path: the finally code runs as well, and then the error is raised again
        // because a finally block does not handle it.
        code.BindLabel(block->FHandlerLabel);
        code.Emit(icSetNamespace, &ns);
        code.Emit(icCallFinally, block);
        code.Emit(isReraise, std::intptr_t(block->FExceptionVar));
        code.BindLabel(end);
        assignCounter(two);
        code.Emit(icRet);
    });
    Start();
    VM->RunProc(u"P"_s);
    EXPECT_EQ(show(VM->ReadVar(u"Counter"_s)), u"3:1"_s);
}

// An error in the main code must reach the caller of Open with the position of the failing
// statement, and the functions of the unit must remain callable.
TEST_F(Exceptions, UnhandledMainCodeErrorLeavesTheMachineActive)
{
    Module.Proc(u"Fib"_s, 1, true, emitFib);
    Module.Stmt([](TQZVByteCode& code, TQZVAbstractNamespace&) {
        int old = 0;
        // Positions count from 1 over the text given to Initialize below: x and the semicolon are
        // 1 and 2, the break is 3 and 4, the space is 5, so Nobody starts at 6. The call stores
        // the position that was current in old, and EndSourcePos puts it back.
        code.BeginSourcePos(6, old); // "Nobody" on the second line
        emitCallNobody(code);
        code.EndSourcePos(old);
    });
    int line = -1;
    int column = -1;
    // The line arrives counted from 0 and the column from 1. Changing the message of E in place is
    // what adds the suffix to the error that the caller gets.
    VM->OnFormatException = [&](TQZVVirtMachine&, int ALine, int ALinePos, Exception& E) {
        line = ALine;
        column = ALinePos;
        E.SetMessage(E.Message() + u" (formatted)"_s);
    };
    // Open is called separately here because the source text matters and because the error of the
    // main code comes out of Open.
    VM->Initialize(u"x;\r\n Nobody;"_s);
    EXPECT_EQ(errorOf([&] { VM->Open(); }), u"Undeclared identifier: 'Nobody' (formatted)"_s);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(column, 2);
    EXPECT_EQ(VM->State(), msActive);
    Variant args[] = {Variant(6)};
    EXPECT_EQ(show(VM->RunProc(u"Fib"_s, args)), u"3:8"_s);
}

// Another thread loops in the script (inside a try that must not catch the abort); Close stops
// it and returns after it has left.
TEST_F(Exceptions, CloseAbortsAThreadRunningInTheMachine)
{
    // The handler would return 0. If the abort were treated as an ordinary exception, RunProc
    // would end normally and the test would see "no error".
    Module.Proc(u"Spin"_s, 0, true, [](TQZVByteCode& code, TQZVAbstractNamespace& ns) {
        emitTryExcept(code, ns, [&] {
            // The loop has no way out of its own, so the worker can end only through the abort.
            // Push and pop cancel out, which keeps the stack from growing.
            TQZVLabel* loop = code.CreateLabel();
            code.BindLabel(loop);
            code.Emit(icPush0);
            code.Emit(icPop);
            code.Emit(icJump, loop);
        }, [&](TQZVTry*) {
            code.Emit(icPush0);
            code.Emit(icAssignResult);
        });
        code.Emit(icRet);
    });
    Start();
    std::atomic<bool> started{false};
    QString error;
    std::thread worker([&] {
        started = true;
        error = errorOf([&] { VM->RunProc(u"Spin"_s); });
    });
    while (!started)
        std::this_thread::yield();
    // The flag is set just before RunProc, so it does not prove that the script is running yet.
    // The pause gives the worker time to get in; if Close came first, the error would be that the
    // machine should be active.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    VM->Close();
    // The worker writes error without a lock, so the string may be read only after the join.
    worker.join();
    EXPECT_EQ(error, u"Script execution has been aborted."_s);
    EXPECT_EQ(VM->State(), msUninitialized);
}

// Checks the mapping between text positions and lines in both directions. Positions and columns
// count from 1, lines from 0, and -1 stands for a place outside the text.
TEST(VMSource, PositionsAndLines)
{
    const TQZVVMSource crlf(u"ab\r\ncd"_s);
    const struct {
        int pos, line, column;
    } positions[] = {{5, 1, 1}, {4, 0, 4}, {3, 0, 3}, {0, -1, -1}, {8, -1, -1}, {1, 0, 1}};
    for (const auto& p : positions) {
        SCOPED_TRACE(p.pos);
        int line = 0;
        int column = 0;
        crlf.PosToLine(p.pos, line, column);
        EXPECT_EQ(line, p.line);
        EXPECT_EQ(column, p.column);
    }
    // Just past the end (where a missing final `end` is reported) is the last line, one column
    // past its last character; a final break does not open a line of its own.
    const struct {
        QString text;
        int line, column;
    } ends[] = {{u"ab\r\ncd"_s, 1, 3}, {u"ab\r\ncd\r\n"_s, 1, 3}, {u"ab\ncd\n"_s, 1, 3},
                {u"ab\n\n"_s, 1, 1},    {u"ab\r"_s, 0, 3},           {u"\n"_s, 0, 1},
                {QString(), 0, 1}};
    for (const auto& e : ends) {
        SCOPED_TRACE(e.text.toStdString());
        const TQZVVMSource source(e.text);
        int line = 0;
        int column = 0;
        source.PosToLine(int(e.text.size()) + 1, line, column);
        EXPECT_EQ(line, e.line);
        EXPECT_EQ(column, e.column);
        // The round trip through LineToPos is checked for texts that have at least one character.
        // The length leaves out the line break, so length + 1 is the column just behind the last
        // visible character.
        if (!e.text.isEmpty()) {
            int pos = 0;
            int length = 0;
            source.LineToPos(line, pos, length);
            EXPECT_EQ(column, length + 1);
        }
    }
    // Every LF and every lone CR ends a line, as the editor counts them; a long text walks
    // from the checkpoints.
    QString longText;
    for (int i = 0; i < 100; ++i)
        longText += u"line %1\n"_s.arg(i, 3, 10, QChar(u'0'));
    const TQZVVMSource lf(u"ab\n\ncd\rx"_s);
    const TQZVVMSource big(longText);
    const struct {
        const TQZVVMSource* source;
        int line, pos, length;
    } lines[] = {{&crlf, 1, 5, 2},  {&crlf, 2, -1, 0}, {&lf, 1, 4, 0},      {&lf, 2, 5, 2},
                 {&lf, 3, 8, 1},    {&lf, 4, -1, 0},   {&big, 57, 57 * 9 + 1, 8},
                 {&big, 100, -1, 0}};
    for (const auto& l : lines) {
        SCOPED_TRACE(l.line);
        int pos = 0;
        int length = 0;
        l.source->LineToPos(l.line, pos, length);
        EXPECT_EQ(pos, l.pos);
        EXPECT_EQ(length, l.length);
        // A line that does not exist has position -1 and cannot be mapped back.
        if (pos > 0) {
            EXPECT_EQ(l.source->PosToLine(pos), l.line);
        }
    }
}

} // namespace
} // namespace qzv::test

namespace qzv::test {
namespace {

// A host object: Twice(x) method, Value property, Fib member, default member Item(i) = i * 100.
class TestHost final : public DispatchObject {
public:
    // Public so that the test can read the value directly after the script has assigned the
    // property.
    Variant FValue = Variant(5);
    HRESULT GetIDsOfNames(const QString* ANames, unsigned, DISPID* AIds) override
    {
        // Names are compared in upper case, so any spelling matches. An unknown name sets the id
        // to -1 and returns the error code.
        const QString name = ANames[0].toUpper();
        *AIds = name == u"TWICE"_s ? 1 : name == u"VALUE"_s ? 2 : name == u"FIB"_s ? 3 : -1;
        return *AIds < 0 ? DISP_E_UNKNOWNNAME : S_OK;
    }
    HRESULT Invoke(DISPID AId, WORD AFlags, DISPPARAMS* AParams, Variant* AResult, EXCEPINFO* AInfo,
                   unsigned*) override
    {
        // Id 0 is the default member, which a call without a name reaches with no lookup. Each
        // branch that writes a result checks AResult first, since a caller that wants no result
        // may pass null.
        switch (AId) {
        case 0:
            if (AParams->cArgs != 1)
                return DISP_E_BADPARAMCOUNT;
            if (AResult)
                *AResult = Variant(varToI4(AParams->rgvarg[0]) * 100);
            return S_OK;
        case 1:
            if (AParams->cArgs != 1)
                return DISP_E_BADPARAMCOUNT;
            // A failure is reported through AInfo and the returned code, not thrown. The machine
            // turns it into a script error with the text "negative".
            if (varToI4(AParams->rgvarg[0]) < 0)
                return setExcepInfo(AInfo, u"TestHost"_s, u"negative"_s);
            if (AResult)
                *AResult = Variant(varToI4(AParams->rgvarg[0]) * 2);
            return S_OK;
        case 2:
            // Reading and writing share one id; the put flag tells them apart. On a put the new
            // value is the one argument.
            if (AFlags & DISPATCH_PROPERTYPUT)
                FValue = AParams->rgvarg[0];
            else if (AResult)
                *AResult = FValue;
            return S_OK;
        case 3:
            // 999 is no value that the script's Fib is asked for, so it would show if this member
            // had been called instead.
            if (AResult)
                *AResult = Variant(999);
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }
};

class TestIntrinsic final : public TIntrinsic {
public:
    explicit TestIntrinsic(const QString& AName) : TIntrinsic(nameId(AName), AName) {}
    // Returns the negated first argument, or -1 without arguments. The sign tells it from the
    // host's method of the same name: Twice(4) is -4 here and 8 there.
    void Execute(TQZVVirtMachine&, const TQZVCall& ACall, Variant* AArgs, Variant& AResult) override
    {
        AResult = Variant(ACall.FArgCount ? -varToI4(AArgs[0]) : -1);
    }
};

void emitArgs(TQZVByteCode& code, std::initializer_list<const Variant*> AArgs)
{
    // Pushes in source order, so the last argument ends on top of the stack.
    for (const Variant* arg : AArgs)
        code.Emit(icPushLiteral, arg);
}

// Shows the order in which a global name is resolved: script globals first, then members of
// published objects, then intrinsics. Fib(9) gives the script's 34 and not 999, Twice(4) gives the
// member's 8, and Negate(4) falls through to the intrinsic's -4.
TEST_F(Machine, PublishedObjectsMembersAndIntrinsics)
{
    Module.Proc(u"Fib"_s, 1, true, emitFib);
    Module.Intrinsics.push_back([] { return std::make_unique<TestIntrinsic>(u"Twice"_s); });
    Module.Intrinsics.push_back([] { return std::make_unique<TestIntrinsic>(u"Negate"_s); });
    const Variant* four = Lit(Variant(4));
    const Variant* minus = Lit(Variant(-1));
    const Variant* nine = Lit(Variant(9));
    // Result := <name>(4) by a global call.
    auto callByName = [&](const QString& AProc, const QString& AName, const Variant* AArg) {
        Module.Proc(AProc, 0, true, [=](TQZVByteCode& code, TQZVAbstractNamespace&) {
            code.Emit(icPush, std::intptr_t(1));
            emitArgs(code, {AArg});
            emitGlobCall(code, AName, 1, true);
            code.Emit(icAssignResult);
            code.Emit(icRet);
        });
    };
    callByName(u"CallTwice"_s, u"Twice"_s, four);   // the member hides the intrinsic
    callByName(u"CallNegate"_s, u"Negate"_s, four); // no member of that name
    callByName(u"CallFib"_s, u"Fib"_s, nine);       // the script global wins over the member
    callByName(u"TwiceFails"_s, u"Twice"_s, minus);
    // Host.Value := 9; Result := Host.Value + Host[3]
    Module.Proc(u"Members"_s, 0, true, [=, this](TQZVByteCode& code, TQZVAbstractNamespace&) {
        auto pushHost = [&] {
            code.Emit(icPush, std::intptr_t(1));
            emitGlobCall(code, u"Host"_s, 0, true, bkNon);
        };
        // For the assignment the object goes first and the value on top, with no cell for a
        // result. pushHost reserves a cell of its own, in which the host object is left as the
        // target.
        pushHost();
        code.Emit(icPushLiteral, nine);
        code.Emit(icAssignMemberCall,
                  code.AddCall(nameId(u"Value"_s), u"Value"_s, bkNon, 0, true, true, false));
        // This cell is for the value of the property and has to lie below the object, so it is
        // reserved before pushHost reserves the one for Host.
        code.Emit(icPush, std::intptr_t(1));
        pushHost();
        code.Emit(icMemberCall,
                  code.AddCall(nameId(u"Value"_s), u"Value"_s, bkNon, 0, true, false, true));
        code.Emit(icPush, std::intptr_t(1));
        pushHost();
        emitArgs(code, {Lit(Variant(3))});
        // A call without a name uses -1 as its name id and an empty text; it goes to the default
        // member, which makes 3 into 300. With the 9 assigned above the sum is 309.
        code.Emit(icUnnamedCall, code.AddCall(-1, QString(), bkBlock, 1, true, false, true));
        code.Emit(icPlus);
        code.Emit(icAssignResult);
        code.Emit(icRet);
    });
    Module.Proc(u"NilMember"_s, 0, true, [=](TQZVByteCode& code, TQZVAbstractNamespace&) {
        code.Emit(icPush, std::intptr_t(1));
        // The target of the member call is Empty, so the machine has to report the missing object
        // before it looks for the name.
        code.Emit(icPushUnassigned);
        code.Emit(icMemberCall,
                  code.AddCall(nameId(u"Value"_s), u"Value"_s, bkNon, 0, true, false, true));
        code.Emit(icAssignResult);
        code.Emit(icRet);
    });
    VM->Initialize(u"test"_s);
    ComPtr<TestHost> host = makeCom<TestHost>();
    // With true, the members of the object can also be called as global names; that is how
    // CallTwice reaches it. The second call is refused because the name is taken, whatever its
    // case and flag.
    EXPECT_TRUE(VM->AddExternObject(host.get(), u"Host"_s, true));
    EXPECT_FALSE(VM->AddExternObject(host.get(), u"HOST"_s, false));
    VM->Open();
    const struct {
        const char16_t* proc;
        QString expected;
    } cases[] = {
        {u"CallTwice", u"3:8"_s},
        {u"CallNegate", u"3:-4"_s},
        {u"CallFib", u"3:34"_s},
        {u"Members", u"3:309"_s},
        {u"TwiceFails", u"negative"_s},
        {u"NilMember", u"Object required but nil found"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.proc).toStdString());
        QString got;
        // got stays empty when the call throws, so the check below uses the error text unless it
        // is "no error".
        const QString error = errorOf([&] { got = show(VM->RunProc(QString::fromUtf16(c.proc))); });
        EXPECT_EQ(error == u"no error"_s ? got : error, c.expected);
    }
    EXPECT_EQ(show(host->FValue), u"3:9"_s);
}

// Value has dispatch id FValueId and answers FAnswer. Objects with the same FKey share the
// mapping and count their name lookups in one counter; a null key tells no type.
class KeyedHost final : public DispatchObject, public IDispatchTypeKey {
public:
    KeyedHost(const void* AKey, DISPID AValueId, int AAnswer, int& ALookups)
        : FKey(AKey), FValueId(AValueId), FAnswer(AAnswer), FLookups(ALookups)
    {
    }
    // Answers for the key interface itself and leaves the others to the base class. The reference
    // is added before the pointer is handed out, and the cast picks the right base of the two.
    HRESULT QueryInterface(const IID& AIid, void** AObject) override
    {
        if (AIid == IID_IDispatchTypeKey) {
            AddRef();
            *AObject = static_cast<IDispatchTypeKey*>(this);
            return S_OK;
        }
        return DispatchObject::QueryInterface(AIid, AObject);
    }
    // One pair of overrides serves both bases, so a reference taken through either interface
    // counts on the same object.
    ULONG AddRef() override { return DispatchObject::AddRef(); }
    ULONG Release() override { return DispatchObject::Release(); }
    const void* DispatchTypeKey() override { return FKey; }
    HRESULT GetIDsOfNames(const QString* ANames, unsigned, DISPID* AIds) override
    {
        ++FLookups;
        *AIds = ANames[0].compare(u"Value"_s, Qt::CaseInsensitive) == 0 ? FValueId : -1;
        return *AIds < 0 ? DISP_E_UNKNOWNNAME : S_OK;
    }
    HRESULT Invoke(DISPID AId, WORD, DISPPARAMS*, Variant* AResult, EXCEPINFO*, unsigned*) override
    {
        // Accepts its own id alone. If the id cached for one type were used on an object of the
        // other, the call would fail here instead of giving a plausible answer.
        if (AId != FValueId)
            return DISP_E_MEMBERNOTFOUND;
        if (AResult)
            *AResult = Variant(FAnswer);
        return S_OK;
    }

private:
    const void* FKey;
    DISPID FValueId;
    int FAnswer;
    // Refers to a counter owned by the test, which must outlive the object.
    int& FLookups;
};

// One member call site meets objects of two keyed types and of a type without a key: each keyed
// type's name is looked up once, the others' on every call, and every object answers its own.
TEST_F(Machine, MemberSiteCacheAsksOncePerType)
{
    // One function with one member call, so that all objects pass through the same call site and
    // its cache.
    Module.Proc(u"ReadValue"_s, 1, true, [](TQZVByteCode& code, TQZVAbstractNamespace&) {
        code.Emit(icPush, std::intptr_t(1));
        code.Emit(icPushArg, TQZVParamInfo{0, pkSimple}.pack());
        code.Emit(icMemberCall,
                  code.AddCall(nameId(u"Value"_s), u"Value"_s, bkNon, 0, true, false, true));
        code.Emit(icAssignResult);
        code.Emit(icRet);
    });
    VM->Initialize(u"test"_s);
    VM->Open();
    // The keys are compared as addresses; the characters stored there do not matter. Two static
    // objects are sure to have two different addresses.
    static const char typeA = 'a';
    static const char typeB = 'b';
    int lookupsA = 0;
    int lookupsB = 0;
    int lookupsPlain = 0;
    // a1 and a2 share key and id but answer differently, which shows that the cache holds the id
    // and not the result. b uses id 7, so the ids of the two types cannot be mixed up unnoticed.
    const ComPtr<KeyedHost> a1 = makeCom<KeyedHost>(&typeA, 1, 10, lookupsA);
    const ComPtr<KeyedHost> a2 = makeCom<KeyedHost>(&typeA, 1, 20, lookupsA);
    const ComPtr<KeyedHost> b = makeCom<KeyedHost>(&typeB, 7, 30, lookupsB);
    const ComPtr<KeyedHost> plain = makeCom<KeyedHost>(nullptr, 3, 40, lookupsPlain);
    QStringList got;
    // The order goes back to a1 and a2 after b, so a cache with room for one type would look the
    // name up again and raise the counts.
    for (KeyedHost* object : {a1.get(), a2.get(), b.get(), a1.get(), plain.get(), plain.get(),
                              b.get(), a2.get()}) {
        // fromDispatch takes an IDispatch pointer; the cast selects that interface of an object
        // with several bases.
        Variant arg = Variant::fromDispatch(static_cast<IDispatch*>(object));
        got << show(VM->RunProc(u"ReadValue"_s, {&arg, 1}));
    }
    EXPECT_EQ(got.join(u' '), u"3:10 3:20 3:30 3:10 3:40 3:40 3:30 3:20"_s);
    EXPECT_EQ(lookupsA, 1);
    EXPECT_EQ(lookupsB, 1);
    // plain is called twice and has no key to remember it by, so both calls look the name up.
    EXPECT_EQ(lookupsPlain, 2);
}

// A name site keeps what it found only while the published objects stay the same: a member
// published later hides the intrinsic the site found before.
TEST_F(Machine, NameSiteCacheFollowsPublishedObjects)
{
    Module.Intrinsics.push_back([] { return std::make_unique<TestIntrinsic>(u"Twice"_s); });
    const Variant* four = Lit(Variant(4));
    Module.Proc(u"CallTwice"_s, 0, true, [=](TQZVByteCode& code, TQZVAbstractNamespace&) {
        code.Emit(icPush, std::intptr_t(1));
        emitArgs(code, {four});
        emitGlobCall(code, u"Twice"_s, 1, true);
        code.Emit(icAssignResult);
        code.Emit(icRet);
    });
    VM->Initialize(u"test"_s);
    VM->Open();
    EXPECT_EQ(show(VM->RunProc(u"CallTwice"_s)), u"3:-4"_s);
    // The second call runs with the site's cache already filled by the first and has to give the
    // same result.
    EXPECT_EQ(show(VM->RunProc(u"CallTwice"_s)), u"3:-4"_s);
    ComPtr<TestHost> host = makeCom<TestHost>();
    // Publishes while the machine is open and after the site has found the intrinsic. If the site
    // kept its old finding, the next call would still give -4 instead of 8.
    EXPECT_TRUE(VM->AddExternObject(host.get(), u"Host"_s, true));
    EXPECT_EQ(show(VM->RunProc(u"CallTwice"_s)), u"3:8"_s);
}

// Runs the instruction patterns for a counting loop, a case statement and a two-dimensional array
// with a resize, written by hand as a compiler would lay them out.
TEST_F(Machine, LoopsCasesAndArrays)
{
    const Variant* one = Lit(Variant(1));
    const Variant* two = Lit(Variant(2));
    const Variant* three = Lit(Variant(3));
    const Variant* five = Lit(Variant(5));
    const Variant* ten = Lit(Variant(10));
    const Variant* zero = Lit(Variant(0));
    // s := 0; for i := 1 to 10 do s := s + i; Result := s
    Module.Proc(u"Sum"_s, 0, true, [=](TQZVByteCode& code, TQZVAbstractNamespace&) {
        const int s = code.AddLocalVar();
        const int i = code.AddLocalVar();
        TQZVLabel* body = code.CreateLabel();
        TQZVLabel* test = code.CreateLabel();
        TQZVFor* loop = code.AddFor(body, i, false);
        code.Emit(icPush0);
        code.Emit(icAssignLocalVar, s);
        code.Emit(icPushLiteral, ten);
        // The end value is worked out once and kept in a slot belonging to the loop, so the body
        // cannot change how often it runs.
        code.Emit(icAssignLocalVar, loop->FToVar);
        code.Emit(icPushLiteral, one);
        code.Emit(icForInitLocal, loop);
        // The first test comes before the first pass, so a start value above the end value skips
        // the body.
        code.Emit(icJump, test);
        code.BindLabel(body);
        code.Emit(icPushLocalVar, s);
        code.Emit(icPushLocalVar, i);
        code.Emit(icPlus);
        code.Emit(icAssignLocalVar, s);
        // The step comes after the body and falls through to the test, which jumps back to the
        // body while i is at most 10. The passes add up 1 to 10, which is 55.
        code.Emit(icForInc, loop);
        code.BindLabel(test);
        code.Emit(icForJmpIfLE, loop);
        code.Emit(icPushLocalVar, s);
        code.Emit(icAssignResult);
        code.Emit(icRet);
    });
    // case x of 1: 10; 3..5: 20 else 30 end
    Module.Proc(u"Case"_s, 1, true, [=, this](TQZVByteCode& code, TQZVAbstractNamespace&) {
        TQZVLabel* first = code.CreateLabel();
        TQZVLabel* range = code.CreateLabel();
        TQZVLabel* end = code.CreateLabel();
        // The selector stays on the stack while the branches are compared with it one after
        // another.
        code.Emit(icPushArg, TQZVParamInfo{0, pkSimple}.pack());
        code.Emit(icPushLiteral, one);
        code.Emit(icCaseJmpIfEqual, first);
        code.Emit(icPushLiteral, three);
        code.Emit(icPushLiteral, five);
        code.Emit(icCaseJmpIfInRange, range);
        // No branch matched, so the else path removes the selector itself. The code at the two
        // labels has no such pop and pushes its value at once.
        code.Emit(icPop);
        code.Emit(icPushLiteral, Lit(Variant(30)));
        code.Emit(icJump, end);
        code.BindLabel(first);
        code.Emit(icPushLiteral, ten);
        code.Emit(icJump, end);
        code.BindLabel(range);
        code.Emit(icPushLiteral, Lit(Variant(20)));
        // All paths arrive here with their value on top, so one assignment of the result serves
        // the three of them.
        code.BindLabel(end);
        code.Emit(icAssignResult);
        code.Emit(icRet);
    });
    // a := array[0..2, 1..2]; a[2, 1] := 7; redim preserve a[0..1, 1..1]; Result := a[1, 1] + 10 * a[0, 1]
    // after a[1, 1] := 3; reading a[2, 1] afterwards fails.
    Module.Proc(u"Arrays"_s, 1, true, [=, this](TQZVByteCode& code, TQZVAbstractNamespace&) {
        const int a = code.AddLocalVar();
        // Pushes a reference to the variable, then the two indexes and the value. With the
        // reference the element is changed in the array that the variable holds.
        auto put = [&](const Variant* i, const Variant* j, const Variant* v) {
            code.Emit(icPushLocalVarRef, a);
            emitArgs(code, {i, j, v});
            code.Emit(icAssignUnnamedCall, code.AddCall(-1, QString(), bkBlock, 2, true, true, false));
        };
        // Reading needs a reserved cell and takes the variable's value, then the indexes; the
        // element is left on the stack.
        auto get = [&](const Variant* i, const Variant* j) {
            code.Emit(icPush, std::intptr_t(1));
            code.Emit(icPushLocalVar, a);
            emitArgs(code, {i, j});
            code.Emit(icUnnamedCall, code.AddCall(-1, QString(), bkBlock, 2, true, false, true));
        };
        // Bounds are pushed as pairs of low and high, one pair for each dimension: 0..2 and 1..2.
        emitArgs(code, {zero, two, one, two});
        code.Emit(icArrayCreate, code.AddArray(2, VT_VARIANT));
        code.Emit(icAssignLocalVar, a);
        put(two, one, Lit(Variant(7)));
        put(one, one, three);
        put(zero, one, five);
        // The new bounds 0..1 and 1..1 shrink both dimensions. Preserving keeps the elements that
        // still fit, [0, 1] with 5 and [1, 1] with 3, while [2, 1] with 7 drops out.
        emitArgs(code, {zero, one, one, one});
        code.Emit(icArrayRedimLocal, code.AddArrayRedim(2, VT_VARIANT, true, a));
        code.Emit(icPop);
        TQZVLabel* late = code.CreateLabel();
        code.Emit(icPushArg, TQZVParamInfo{0, pkSimple}.pack());
        // The parameter chooses what to read after the resize: false computes from the elements
        // that were kept, true reads the one that was cut off.
        code.Emit(icPopJmpIfTrue, late);
        get(one, one);
        code.Emit(icPushLiteral, ten);
        get(zero, one);
        // The stack holds 3, 10 and 5 here. The product of the upper two is 50, and adding the 3
        // below gives 53.
        code.Emit(icMultiply);
        code.Emit(icPlus);
        code.Emit(icAssignResult);
        code.Emit(icRet);
        code.BindLabel(late);
        get(two, one);
        code.Emit(icAssignResult);
        code.Emit(icRet);
    });
    Start();
    EXPECT_EQ(show(VM->RunProc(u"Sum"_s)), u"3:55"_s);
    // Tests both branches and the edge cases: 5 is the upper end of 3..5 and belongs to it, 2 lies
    // in the gap between the branches, and 6 is past the range.
    const struct {
        int value;
        QString expected;
    } cases[] = {{1, u"3:10"_s}, {4, u"3:20"_s}, {5, u"3:20"_s}, {2, u"3:30"_s}, {6, u"3:30"_s}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Variant args[] = {Variant(c.value)};
        EXPECT_EQ(show(VM->RunProc(u"Case"_s, args)), c.expected);
    }
    Variant early[] = {Variant(false)};
    EXPECT_EQ(show(VM->RunProc(u"Arrays"_s, early)), u"3:53"_s);
    Variant late[] = {Variant(true)};
    EXPECT_EQ(errorOf([&] { VM->RunProc(u"Arrays"_s, late); }),
              u"Variant or safe array index out of bounds"_s);
}

} // namespace
} // namespace qzv::test

namespace qzv::test {
namespace {

// Uses the unit's globals through an IDispatch object, first from the host and then from a script
// in a second machine. At the end it checks what a caller gets once the first machine is closed.
TEST_F(Machine, CodeObjectServesTheHostAndOtherMachines)
{
    Module.Var(u"Count"_s);                         // dispatch id 1
    Module.Proc(u"Fib"_s, 1, true, emitFib);         // 2
    Module.Const(u"Limit"_s, Variant(3));            // 3
    Start();
    ComPtr<IDispatch> code = VM->CodeObject();
    const QString fib = u"fib"_s;
    DISPID id = 0;
    ASSERT_EQ(code->GetIDsOfNames(&fib, 1, &id), S_OK);
    EXPECT_EQ(id, 2);
    const QString nope = u"Nope"_s;
    EXPECT_EQ(code->GetIDsOfNames(&nope, 1, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);

    // Calls the object as an automation client does. AArgs is a copy, so it can be reversed into
    // the last-to-first order that DISPPARAMS requires.
    auto invoke = [&](DISPID AId, WORD AFlags, std::vector<Variant> AArgs, Variant* AResult) {
        std::reverse(AArgs.begin(), AArgs.end());
        // A property put must pass its value as an argument named DISPID_PROPERTYPUT. The local
        // stays alive until Invoke returns, so pointing at it is enough.
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{AArgs.data(), (AFlags & DISPATCH_PROPERTYPUT) ? &named : nullptr,
                          unsigned(AArgs.size()), (AFlags & DISPATCH_PROPERTYPUT) ? 1u : 0u};
        EXCEPINFO info;
        return code->Invoke(AId, AFlags, &params, AResult, &info, nullptr);
    };
    Variant result;
    EXPECT_EQ(invoke(2, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Variant(10)}, &result), S_OK);
    EXPECT_EQ(show(result), u"3:55"_s);
    EXPECT_EQ(invoke(1, DISPATCH_PROPERTYPUT, {Variant(7)}, nullptr), S_OK);
    EXPECT_EQ(show(VM->ReadVar(u"Count"_s)), u"3:7"_s);
    // The ids run from 1 to 3, so 0 and 4 are the nearest ones outside. The other rows have a
    // valid id but do not fit the member: an argument for a variable, none for Fib, and an
    // assignment to a constant.
    const struct {
        DISPID id;
        WORD flags;
        int args;
        HRESULT expected;
    } cases[] = {
        {0, DISPATCH_PROPERTYGET, 0, DISP_E_MEMBERNOTFOUND},
        {4, DISPATCH_PROPERTYGET, 0, DISP_E_MEMBERNOTFOUND},
        {1, DISPATCH_PROPERTYGET, 1, DISP_E_BADPARAMCOUNT},
        {2, DISPATCH_METHOD, 0, DISP_E_BADPARAMCOUNT},
        {3, DISPATCH_PROPERTYPUT, 1, DISP_E_TYPEMISMATCH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Variant out;
        EXPECT_EQ(invoke(c.id, c.flags, std::vector<Variant>(std::size_t(c.args), Variant(1)), &out),
                  c.expected);
    }

    // A second machine publishes the first one's code object and calls into it by name id.
    MachineFixture other;
    other.Module.Proc(u"UseFib"_s, 0, true, [&](TQZVByteCode& c, TQZVAbstractNamespace&) {
        // Two cells: the lower one is for the result of Fib, the upper one receives the object
        // that Script1 names and becomes the target of the member call.
        c.Emit(icPush, std::intptr_t(1));
        c.Emit(icPush, std::intptr_t(1));
        emitGlobCall(c, u"Script1"_s, 0, true, bkNon);
        // Lit belongs to the test's own fixture here, not to other. That works because other is a
        // local and is destroyed before the fixture.
        c.Emit(icPushLiteral, Lit(Variant(12)));
        c.Emit(icMemberCall, c.AddCall(nameId(u"Fib"_s), u"Fib"_s, bkRound, 1, true, false, true));
        c.Emit(icAssignResult);
        c.Emit(icRet);
    });
    other.VM->Initialize(u"other"_s);
    EXPECT_TRUE(other.VM->AddExternObject(code.get(), u"Script1"_s, false));
    other.VM->Open();
    EXPECT_EQ(show(other.VM->RunProc(u"UseFib"_s)), u"3:144"_s);

    // The code object outlives its machine's module: calls fail cleanly.
    VM->Close();
    EXCEPINFO info;
    DISPPARAMS none;
    // The failure comes back as a return code with its text in info, because exceptions do not
    // cross the IDispatch call.
    EXPECT_EQ(code->Invoke(1, DISPATCH_PROPERTYGET, &none, &result, &info, nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(info.bstrDescription, u"Virtual machine should be active."_s);
    // The second machine is still active itself; the message comes from the closed one and passes
    // through the member call as a script error.
    EXPECT_EQ(errorOf([&] { other.VM->RunProc(u"UseFib"_s); }),
              u"Virtual machine should be active."_s);
}

} // namespace
} // namespace qzv::test

namespace qzv::test {
namespace {

// procedure Inner; Count := Count + 1; end; begin Inner; Count := Count + 10; end -- one
// statement per line, so breaks report lines the test can name.
const QString kDebugSource = u"procedure Inner;\n"  // 0
                             "  Count := Count + 1;\n" // 1
                             "end;\n"                   // 2
                             "begin\n"                  // 3
                             "  Inner;\n"               // 4
                             "  Count := Count + 10;\n" // 5
                             "end\n"_s;                 // 6

struct Debugging : Machine {
    TQZVVMDebugger Debugger;
    struct Break {
        TQZVVMBreakKind kind;
        int line;
        QString frames; // "description:line" innermost first
    };
    std::vector<Break> Breaks;
    // An entry has to be set for every stop that should do more than continue.
    std::vector<TQZVVMResumeKind> Resumes; // consumed one per break; then rkContinue
    // Runs on the stopped thread while the script is held, after the break was recorded and before
    // the way to resume is chosen.
    std::function<void(TQZVPasStackFrames&)> AtBreak;

    int lineStart(int ALine)
    {
        int pos = 0;
        int length = 0;
        TQZVVMSource(kDebugSource).LineToPos(ALine, pos, length);
        return pos + 2; // past the indentation
    }
    // A breakable statement on ALine: Count := Count + AValue.
    void emitAdd(TQZVByteCode& code, int ALine, const Variant* AValue)
    {
        int old = 0;
        // The position is set before the first instruction is emitted, because that instruction
        // carries the line at which a breakpoint is placed.
        code.BeginSourcePos(lineStart(ALine), old);
        // Marks the instruction emitted next, so it has to stand directly before the first one of
        // the statement.
        code.SetNextInstrBreakable();
        code.Emit(icPush, std::intptr_t(1));
        emitGlobCall(code, u"Count"_s, 0, true, bkNon);
        code.Emit(icPushLiteral, AValue);
        code.Emit(icPlus);
        code.Emit(icAssignGlobCall,
                  code.AddCall(nameId(u"Count"_s), u"Count"_s, bkNon, 0, false, true, false));
        code.EndSourcePos(old);
    }

    // Builds the unit for kDebugSource by hand and records every break. The machine is initialized
    // but not opened, so a test can set breakpoints before the main code runs.
    Debugging()
    {
        Module.Var(u"Count"_s);
        const Variant* one = Lit(Variant(1));
        const Variant* ten = Lit(Variant(10));
        Module.Proc(u"Inner"_s, 0, false, [=, this](TQZVByteCode& code, TQZVAbstractNamespace&) {
            emitAdd(code, 1, one);
            int old = 0;
            code.BeginSourcePos(lineStart(2) - 2, old);
            // Makes the return a stop of its own on the "end;" line, which is where a step over
            // the last statement of Inner arrives.
            code.SetNextInstrBreakable();
            code.Emit(icRet);
            code.EndSourcePos(old);
        });
        Module.Stmt([=, this](TQZVByteCode& code, TQZVAbstractNamespace&) {
            int old = 0;
            code.BeginSourcePos(lineStart(4), old);
            code.SetNextInstrBreakable();
            code.Emit(icPush, std::intptr_t(1));
            emitGlobCall(code, u"Inner"_s, 0, false, bkNon);
            code.Emit(icPop);
            code.EndSourcePos(old);
            emitAdd(code, 5, ten);
        });
        // Prepared expressions name a global: "Count" reads it.
        Module.Parsed = [](const QString& AText) -> EmitFn {
            // AText is captured by value, since the emitter is run after the function that
            // received the text has returned.
            return [AText](TQZVByteCode& code, TQZVAbstractNamespace&) {
                code.Emit(icPush, std::intptr_t(1));
                emitGlobCall(code, AText, 0, true, bkNon);
            };
        };
        Debugger.OnBreak = [this](TQZVVMDebugger&, TQZVVMBreakKind AKind, TQZVVirtMachine&,
                                  int ALine, TQZVPasStackFrames& AFrames,
                                  TQZVVMResumeKind& AResume) {
            QString frames;
            for (const auto& f : AFrames.FItems)
                frames += u"%1:%2 "_s.arg(f->Description()).arg(f->Line());
            Breaks.push_back({AKind, ALine, frames.trimmed()});
            if (AtBreak)
                AtBreak(AFrames);
            // With the list empty AResume keeps the value it came in with, and the script goes on.
            if (!Resumes.empty()) {
                AResume = Resumes.front();
                Resumes.erase(Resumes.begin());
            }
        };
        VM->Initialize(kDebugSource);
    }
    QString trace() const
    {
        QString text;
        for (const Break& b : Breaks)
            text += u"%1@%2 "_s.arg(int(b.kind)).arg(b.line);
        return text.trimmed();
    }
};

TEST_F(Debugging, BreakpointsByLineWithTheCallStack)
{
    EXPECT_FALSE(VM->SetBreakpoint(3)); // "begin": nothing to stop at
    EXPECT_FALSE(VM->SetBreakpoint(40));
    EXPECT_TRUE(VM->SetBreakpoint(1));
    VM->Open(&Debugger);
    ASSERT_EQ(Breaks.size(), 1u);
    EXPECT_EQ(Breaks[0].kind, bkBreakpoint);
    EXPECT_EQ(Breaks[0].line, 1);
    EXPECT_EQ(Breaks[0].frames, u"Inner:1 Global code:4"_s);
    EXPECT_EQ(show(VM->ReadVar(u"Count"_s)), u"3:11"_s);
    // Removed, it no longer stops; the instruction runs as before.
    VM->RemoveBreakpoint(1);
    VM->RunProc(u"Inner"_s);
    EXPECT_EQ(Breaks.size(), 1u);
    EXPECT_EQ(show(VM->ReadVar(u"Count"_s)), u"3:12"_s);
}

// Compares whole sequences of stops. Once the listed steps are used up the script continues, so a
// stop too many or too few shows up in the trace.
TEST_F(Debugging, SteppingOverAndInto)
{
    const struct {
        const char* name;
        std::vector<int> breakpoints;
        std::vector<TQZVVMResumeKind> resumes;
        QString expected; // kind@line
    } cases[] = {
        // Over the call: a breakpoint inside still stops; the callee's return line is a stop;
        // one more step lands on the caller's next line.
        {"over with inner breakpoint", {4, 1}, {rkStepOver, rkStepOver, rkStepOver},
         u"0@4 0@1 1@2 1@5"_s},
        {"over", {4}, {rkStepOver}, u"0@4 1@5"_s},
        {"into", {4}, {rkStepInto, rkStepOver, rkStepOver}, u"0@4 1@1 1@2 1@5"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Breaks.clear();
        Resumes = c.resumes;
        VM->Close();
        VM->Initialize(kDebugSource);
        for (int line : c.breakpoints)
            EXPECT_TRUE(VM->SetBreakpoint(line));
        VM->Open(&Debugger);
        EXPECT_EQ(trace(), c.expected);
        EXPECT_EQ(show(VM->ReadVar(u"Count"_s)), u"3:11"_s);
    }
}

TEST_F(Debugging, EvaluationAndVariablesWhileStopped)
{
    EXPECT_TRUE(VM->SetBreakpoint(5));
    QString value;
    QString otherThread;
    QString variables;
    AtBreak = [&](TQZVPasStackFrames& AFrames) {
        TQZVPasStackFrame& frame = *AFrames.FItems[0];
        TQZVPasDebugVar var;
        frame.Eval(u"Count"_s, var);
        value = var.Name + u' ' + var.Type_ + u' ' + var.Value;
        // The thread is joined within the callback, so it asks while the script is still stopped.
        // Being the wrong thread is thus the one reason for the refusal.
        std::thread([&] {
            otherThread = errorOf([&] {
                Variant v;
                frame.Eval(u"Count"_s, v);
            });
        }).join();
        TQZVPasDebugVar root;
        frame.GetVariables(root);
        variables = root.Name + u':';
        root.Children->Enum([&](const TQZVPasDebugVar& AVar, bool&) {
            variables += u' ' + AVar.Name + u'=' + AVar.Value;
        });
    };
    VM->Open(&Debugger);
    EXPECT_EQ(value, u"Count Integer 1"_s);
    EXPECT_EQ(otherThread, u"Debug evaluation is only allowed from the breaked thread."_s);
    EXPECT_EQ(variables, u"Globals: Count=1"_s);
    // Prepared expressions outside the debugger.
    EXPECT_EQ(show(VM->Eval(u"Count"_s)), u"3:11"_s);
}

TEST_F(Debugging, ArrayVariablesListEveryDimension)
{
    // Runs the main code to its end first, with no breakpoint set, so that its additions do not
    // touch the array stored in Count afterwards.
    VM->Open(&Debugger);
    // Each bound is a lowest index and a count: {1, 2} covers 1 and 2, {0, 2} covers 0 and 1.
    Variant grid = Variant::createArray(VT_I4, std::vector<ArrayBound>{{1, 2}, {0, 2}});
    grid.arrayPut(std::vector<std::int32_t>{2, 1}, Variant(7));
    VM->WriteVar(u"Count"_s, grid);
    EXPECT_TRUE(VM->SetBreakpoint(1));
    // Aborts at the break so that the stopped statement, which would add 1 to the array, is not
    // executed.
    Resumes = {rkAbort};
    QString tree;
    AtBreak = [&](TQZVPasStackFrames& AFrames) {
        TQZVPasDebugVar var;
        AFrames.FItems[0]->Eval(u"Count"_s, var);
        tree = var.Type_ + u' ' + var.Value;
        // Held in a std::function because the lambda calls itself for elements that have children.
        // The walk goes depth first: [1] with its two elements, then [2], whose last element is
        // the 7 stored above.
        std::function<void(const TQZVPasDebugVar&, bool&)> walk = [&](const TQZVPasDebugVar& AVar,
                                                                      bool&) {
            tree += u' ' + AVar.Name + u'=' + AVar.Value;
            if (AVar.Children)
                AVar.Children->Enum(walk);
        };
        ASSERT_TRUE(var.Children);
        var.Children->Enum(walk);
    };
    EXPECT_EQ(errorOf([&] { VM->RunProc(u"Inner"_s); }), u"Script execution has been aborted."_s);
    EXPECT_EQ(tree, u"array of Integer {...} [1]={...} [0]=0 [1]=0 [2]={...} [0]=0 [1]=7"_s);
}

TEST_F(Debugging, BreakRequestStopsAnotherThread)
{
    // None of these instructions is marked as breakable, so a stop here comes from the request
    // alone and not from a breakpoint or a step.
    Module.Proc(u"Spin"_s, 0, false, [](TQZVByteCode& code, TQZVAbstractNamespace&) {
        TQZVLabel* loop = code.CreateLabel();
        code.BindLabel(loop);
        code.Emit(icPush0);
        code.Emit(icPop);
        code.Emit(icJump, loop);
    });
    // The fixture has already initialized the machine without Spin, so it is closed and
    // initialized again to take the new procedure in.
    VM->Close();
    VM->Initialize(kDebugSource);
    VM->Open(&Debugger);
    // Without the abort the loop would go on after the break, and the join below would not return.
    Resumes = {rkAbort};
    std::atomic<bool> started{false};
    QString error;
    std::thread worker([&] {
        started = true;
        error = errorOf([&] { VM->RunProc(u"Spin"_s); });
    });
    while (!started)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Debugger.CauseBreak();
    worker.join();
    // Breaks is filled on the worker's thread and read after the join. back() needs at least one
    // entry, hence the assertion.
    ASSERT_FALSE(Breaks.empty());
    EXPECT_EQ(Breaks.back().kind, bkCausedBreak);
    EXPECT_EQ(error, u"Script execution has been aborted."_s);
}

} // namespace
} // namespace qzv::test
