// The machine running code units built through the emitter: operators, calls, results,
// protected blocks, runtime errors, host entry points, lifecycle and source positions.
#include "VMTestModule.h"

#include <platform/ole/VarConv.h>
#include <platform/ole/VarErrors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;

inline void PrintTo(const QString& AText, std::ostream* AOut)
{
    *AOut << '"' << AText.toStdString() << '"';
}

namespace qzv {
inline void PrintTo(const Variant& AValue, std::ostream* AOut)
{
    *AOut << "vt " << AValue.vt();
}
} // namespace qzv

namespace qzv::test {
namespace {

// "vt:text" of a value, so table rows state kind and value at once.
QString show(const Variant& AValue)
{
    if (AValue.isEmpty())
        return u"Empty"_s;
    if (AValue.isNull())
        return u"Null"_s;
    return u"%1:%2"_s.arg(AValue.vt()).arg(varToStr(AValue));
}

// The message of what AAction throws, or "no error".
template <class F> QString errorOf(F&& AAction)
{
    try {
        AAction();
    } catch (const Exception& e) {
        return e.Message();
    }
    return u"no error"_s;
}

struct Machine : ::testing::Test, MachineFixture {};

TEST_F(Machine, BinaryOperatorsFollowTheOperandClasses)
{
    const struct {
        Variant left;
        TQZVInstrCode op;
        Variant right;
        QString expected;
    } cases[] = {
        {Variant(2), icPlus, Variant(3), u"3:5"_s},
        {Variant(2147483647), icPlus, Variant(1), u"5:2147483648"_s}, // generic: no silent wrap
        {Variant::fromI8(INT64_MAX), icPlus, Variant(1), u"20:-9223372036854775808"_s},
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
        {Variant(true), icEqv, Variant(false), u"3:0"_s}, // Booleans count as small integers
        {Variant(5), icEqv, Variant(3), u"3:-7"_s},
        {Variant::null(), icEqv, Variant(3), u"Null"_s},
        {Variant(false), icImp, Variant::null(), u"11:True"_s},
        {Variant(true), icImp, Variant::null(), u"Null"_s},
        {Variant(true), icImp, Variant(false), u"3:0"_s},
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
        const TQZVInstrCode op = c.op;
        Module.Proc(name, 0, true, [=](TQZVByteCode& code, TQZVAbstractNamespace&) {
            code.Emit(icPushLiteral, l);
            code.Emit(icPushLiteral, r);
            code.Emit(op);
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

TEST_F(Machine, UnaryOperatorsAndSets)
{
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
    const Variant* big = Lit(Variant(32));
    Module.Proc(u"SetOf"_s, 0, true, [=](TQZVByteCode& code, TQZVAbstractNamespace&) {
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
        code.Emit(icAddValToSet);
        code.Emit(icAssignResult);
        code.Emit(icRet);
    });
    Start();
    row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(row);
        EXPECT_EQ(show(VM->RunProc(u"U%1"_s.arg(row++))), c.expected);
    }
    EXPECT_EQ(show(VM->RunProc(u"SetOf"_s)), u"3:58"_s);
    EXPECT_EQ(errorOf([&] { VM->RunProc(u"BadSet"_s); }),
              u"Constant expression violates subrange bounds"_s);
}

// Fib(n) = n < 2 ? n : Fib(n-1) + Fib(n-2), calling itself by name.
void emitFib(TQZVByteCode& code, TQZVAbstractNamespace&)
{
    static const Variant two(2);
    static const Variant one(1);
    TQZVLabel* recurse = code.CreateLabel();
    code.Emit(icPushArg, TQZVParamInfo{0, pkSimple}.pack());
    code.Emit(icPushLiteral, &two);
    code.Emit(icLess);
    code.Emit(icPopJmpIfFalse, recurse);
    code.Emit(icPushArg, TQZVParamInfo{0, pkSimple}.pack());
    code.Emit(icAssignResult);
    code.Emit(icRet);
    code.BindLabel(recurse);
    for (const Variant* k : {&one, &two}) {
        code.Emit(icPush, std::intptr_t(1));
        code.Emit(icPushArg, TQZVParamInfo{0, pkSimple}.pack());
        code.Emit(icPushLiteral, k);
        code.Emit(icMinus);
        emitGlobCall(code, u"Fib"_s, 1, true);
    }
    code.Emit(icPlus);
    code.Emit(icAssignResult);
    code.Emit(icRet);
}

TEST_F(Machine, RecursiveScriptCallsAndArgumentChecks)
{
    Module.Proc(u"Fib"_s, 1, true, emitFib);
    Module.Var(u"Counter"_s);
    // A procedure called as a function, and a call with the wrong argument count.
    Module.Proc(u"NoResult"_s, 0, false, [](TQZVByteCode& code, TQZVAbstractNamespace&) {
        code.Emit(icRet);
    });
    Module.Proc(u"UsesNoResult"_s, 0, true, [](TQZVByteCode& code, TQZVAbstractNamespace&) {
        code.Emit(icPush, std::intptr_t(1));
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
        code.Emit(icPop);
        code.Emit(icRet);
    });
    Start();
    Variant args[] = {Variant(15)};
    EXPECT_EQ(show(VM->RunProc(u"fib"_s, args)), u"3:610"_s);
    EXPECT_EQ(errorOf([&] { VM->RunProc(u"UsesNoResult"_s); }),
              u"Invalid type cast or type mismatch"_s);
    EXPECT_EQ(errorOf([&] { VM->RunProc(u"FibNoArgs"_s); }), u"Invalid argument count"_s);
    EXPECT_EQ(errorOf([&] { VM->RunProc(u"CallsNobody"_s); }),
              u"Undeclared identifier: 'Nobody'"_s);
    EXPECT_EQ(errorOf([&] { VM->RunProc(u"Fib"_s); }), u"Invalid argument count"_s);
}

// Issue #3: endless recursion is a script error, and the machine keeps working afterwards.
TEST_F(Machine, DeepRecursionIsAnErrorNotACrash)
{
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
    EXPECT_EQ(show(VM->RunProc(u"Fib"_s, args)), u"3:55"_s);
    // The same on a worker thread, whose native stack is its own.
    QString workerError;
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
        code.Emit(icPush, std::intptr_t(1));
        emitGlobCall(code, u"NeverAssigns"_s, 0, true);
        code.Emit(icAssignResult);
        code.Emit(icRet);
    });
    Start();
    EXPECT_EQ(show(VM->RunProc(u"Caller"_s)), u"Empty"_s);
}

TEST_F(Machine, HostEntryPointsAndTheirErrors)
{
    Module.Var(u"Total"_s);
    Module.Const(u"Limit"_s, Variant(10));
    Module.Proc(u"Bump"_s, 1, false, [](TQZVByteCode& code, TQZVAbstractNamespace&) {
        code.Emit(icPush, std::intptr_t(1));
        emitGlobCall(code, u"Total"_s, 0, true, bkNon);
        code.Emit(icPushArg, TQZVParamInfo{0, pkSimple}.pack());
        code.Emit(icPlus);
        code.Emit(icAssignGlobCall,
                  code.AddCall(nameId(u"Total"_s), u"Total"_s, bkNon, 0, false, true, false));
        code.Emit(icRet);
    });
    Start();
    EXPECT_EQ(show(VM->ReadVar(u"Total"_s)), u"Empty"_s);
    VM->WriteVar(u"total"_s, Variant(5));
    Variant args[] = {Variant(3)};
    VM->RunProc(u"BUMP"_s, args);
    EXPECT_EQ(show(VM->ReadVar(u"Total"_s)), u"3:8"_s);
    EXPECT_EQ(show(VM->ReadVar(u"Limit"_s)), u"3:10"_s);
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
    VM->Close();
    EXPECT_EQ(errorOf([&] { VM->RunProc(u"Bump"_s, args); }),
              u"Virtual machine should be active."_s);
    EXPECT_EQ(VM->State(), msUninitialized);
}

} // namespace
} // namespace qzv::test
