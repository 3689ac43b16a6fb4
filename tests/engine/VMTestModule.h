// A stand-in language for machine tests: its "parser" reports procedures, variables and global
// statements whose code the test emits directly through the emitter.
#pragma once

#include <engine/QZVSctClass.h>
#include <engine/QZVSctVM.h>
#include <engine/QZVSctVMByteCode.h>
#include <engine/QZVSctVMCompBase.h>

#include <platform/ole/Dispatch.h>
#include <platform/ole/Variant.h>

#include <functional>
#include <memory>
#include <vector>

namespace qzv::test {

// Declarations and emitted calls both turn a name into its index here, through one shared name
// table. That is how a call emitted for "Fib" and the procedure declared as "Fib" end up meaning
// the same global.
inline int nameId(const QString& AName)
{
    return TQZVNameTable::Instance().GetNameIndex(AName, true);
}

using EmitFn = std::function<void(TQZVByteCode& ACode, TQZVAbstractNamespace& ANamespace)>;

// A procedure or function whose body a lambda emits between BeginEmit and EndEmit.
class TestProc final : public TQZVProcObject {
public:
    TestProc(const QString& AName, int AParamCount, bool AIsFunction, EmitFn ABody)
        : TQZVProcObject(nameId(AName), AName), FBody(std::move(ABody))
    {
        // The argument count and the result mask are all a caller can learn about the procedure
        // before its body is emitted, so they must agree with what the lambda does: a body that
        // assigns a result needs AIsFunction true.
        FParamCount = AParamCount;
        FResMask = AIsFunction ? ResMaskValue : ResMaskNone;
    }
    void EmitByteCode(TQZVAbstractNamespace& AGlobalNamespace) override
    {
        // The lambda runs between BeginEmit and EndEmit, so it should emit instructions only and
        // not open or close the code itself.
        FByteCode->BeginEmit(StrName(), &AGlobalNamespace, 1);
        FBody(*FByteCode, AGlobalNamespace);
        FByteCode->EndEmit();
    }

private:
    EmitFn FBody;
};

class TestStmt final : public IQZVEmitable {
public:
    explicit TestStmt(EmitFn ABody) : FBody(std::move(ABody)) {}
    // Unlike TestProc, this appends to the code object the caller passes, with no BeginEmit or
    // EndEmit of its own. The lambda takes the code first and the namespace second, the reverse of
    // this method's parameters.
    void Emit(TQZVAbstractNamespace& ANamespace, TQZVByteCode& AByteCode) override
    {
        FBody(AByteCode, ANamespace);
    }

private:
    EmitFn FBody;
};

// What Parse reports, in order: global objects first, then global statements.
struct TestModule {
    // Factories are kept instead of objects because each parse hands over ownership through a
    // unique_ptr. Calling the factory again gives a fresh object, so one module can be parsed more
    // than once.
    std::vector<std::function<std::unique_ptr<TQZVGlobalObject>()>> Globals;
    std::vector<EmitFn> Stmts;
    std::vector<std::function<std::unique_ptr<TQZVGlobalObject>()>> Intrinsics;
    // What ParseExpr and ParseStmt emit for a text (the text is the test's own key).
    std::function<EmitFn(const QString&)> Parsed;

    void Proc(const QString& AName, int AParamCount, bool AIsFunction, EmitFn ABody)
    {
        // Capturing by value is required: the factory runs long after Proc has returned, when
        // references to its parameters would dangle.
        Globals.push_back([=] {
            return std::make_unique<TestProc>(AName, AParamCount, AIsFunction, ABody);
        });
    }
    void Var(const QString& AName)
    {
        Globals.push_back([=] { return std::make_unique<TQZVVarObject>(nameId(AName), AName); });
    }
    void Const(const QString& AName, const Variant& AValue)
    {
        Globals.push_back([=] {
            auto c = std::make_unique<TQZVConstObject>(nameId(AName), AName);
            c->Value = AValue;
            return c;
        });
    }
    void Stmt(EmitFn ABody) { Stmts.push_back(std::move(ABody)); }
};

class TestParser final : public IQZVParserBase {
public:
    TestParser(IQZVParserCallbacks& ACallbacks, TestModule& AModule)
        : FCallbacks(ACallbacks), FModule(AModule)
    {
    }
    // The source text is ignored; the output depends only on what the test put in the module.
    void Parse(const QString&) override
    {
        for (const auto& make : FModule.Globals) {
            std::unique_ptr<TQZVGlobalObject> object = make();
            // The flag is reset for each object and not looked at afterwards, so a repeated name
            // does not stop the loop. An object the callback leaves in the pointer is destroyed at
            // the end of the pass.
            bool duplicate = false;
            FCallbacks.GlobalObjParsed(object, duplicate);
        }
        for (const auto& stmt : FModule.Stmts)
            FCallbacks.GlobalStmtParsed(std::make_unique<TestStmt>(stmt));
    }
    std::unique_ptr<IQZVEmitable> ParseStmt(const QString& ASource) override
    {
        // Parsed must be set before text is parsed this way, since calling an empty std::function
        // throws std::bad_function_call. The lambda it returns runs later, when the statement is
        // emitted.
        return std::make_unique<TestStmt>(FModule.Parsed(ASource));
    }
    std::unique_ptr<IQZVEmitable> ParseExpr(const QString& ASource) override
    {
        return std::make_unique<TestStmt>(FModule.Parsed(ASource));
    }

private:
    // Both are borrowed references, so the callbacks and the module must outlive the parser.
    IQZVParserCallbacks& FCallbacks;
    TestModule& FModule;
};

class TestLanguage final : public IQZVLanguage, public RefCountedObject {
public:
    explicit TestLanguage(TestModule& AModule) : FModule(AModule) {}
    HRESULT QueryInterface(const IID&, void** AObject) override
    {
        *AObject = nullptr;
        // No interface is offered, and the out pointer is cleared first, as COM expects on
        // failure.
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return addRefImpl(); }
    ULONG Release() override
    {
        // The count is held in a local because the object, and its counter with it, may be gone by
        // the time of the return.
        const ULONG left = releaseImpl();
        if (left == 0)
            delete this;
        return left;
    }
    std::unique_ptr<IQZVParserBase> CreateParser(IQZVParserCallbacks& ACallbacks) override
    {
        return std::make_unique<TestParser>(ACallbacks, FModule);
    }
    void EnumIntrinsics(const TQZVIntrinsicProc& AProc) override
    {
        for (const auto& make : FModule.Intrinsics)
            AProc(make());
    }
    QString EmptyValueText() const override { return QStringLiteral("Unassigned"); }
    QString NilValueText() const override { return QStringLiteral("nil"); }
    QString NullValueText() const override { return QStringLiteral("Null"); }
    QString QuoteString(const QString& S) const override
    {
        // Embedded quotes are doubled before the outer ones are added, so it's becomes 'it''s'.
        // The replacement works on a copy because replace changes its string in place.
        return u'\'' + QString(S).replace(u'\'', QStringLiteral("''")) + u'\'';
    }

private:
    TestModule& FModule;
};

// A machine over a TestModule: fill Module, then Start() (Initialize + Open).
struct MachineFixture {
    // Declared before VM because the language keeps a reference to it: members are destroyed in
    // reverse order, so the module is still there while the machine is torn down.
    TestModule Module;
    std::unique_ptr<TQZVVirtMachine> VM;
    // Literal values the emitted code points at; they must outlive the machine's code.
    std::vector<std::unique_ptr<Variant>> Literals;

    MachineFixture() : VM(std::make_unique<TQZVVirtMachine>(makeCom<TestLanguage>(Module))) {}

    const Variant* Lit(const Variant& AValue)
    {
        // Each value gets its own heap allocation, so pointers returned earlier stay valid when
        // the vector grows.
        Literals.push_back(std::make_unique<Variant>(AValue));
        return Literals.back().get();
    }
    void Start(const QString& ASource = QStringLiteral("test"))
    {
        VM->Initialize(ASource);
        VM->Open();
    }
};

// Emits a call of a global name with the result cell reserved first.
inline void emitGlobCall(TQZVByteCode& ACode, const QString& AName, int AArgCount,
                         bool AResUsed, TQZVBracketType ABracket = bkRound)
{
    // Only the call instruction is emitted here. The caller must already have pushed the result
    // cell and then the arguments, as emitFib does.
    ACode.Emit(icGlobCall,
               ACode.AddCall(nameId(AName), AName, ABracket, AArgCount, false, false, AResUsed));
}

// Fib(n) = n < 2 ? n : Fib(n-1) + Fib(n-2), a function of one argument calling itself by name.
inline void emitFib(TQZVByteCode& code, TQZVAbstractNamespace&)
{
    // Static, because the emitted code keeps the addresses of these values after this function has
    // returned.
    static const Variant two(2);
    static const Variant one(1);
    TQZVLabel* recurse = code.CreateLabel();
    code.Emit(icPushArg, TQZVParamInfo{0, pkSimple}.pack());
    code.Emit(icPushLiteral, &two);
    code.Emit(icLess);
    // The label is still unbound here, which makes this a forward jump. For n = 1 the test 1 < 2
    // holds, so execution falls through and returns n itself.
    code.Emit(icPopJmpIfFalse, recurse);
    code.Emit(icPushArg, TQZVParamInfo{0, pkSimple}.pack());
    code.Emit(icAssignResult);
    code.Emit(icRet);
    code.BindLabel(recurse);
    // Each pass leaves one call result on the stack, first Fib(n-1), then Fib(n-2), for icPlus to
    // add. For n = 3 that is Fib(2) + Fib(1) = 1 + 1 = 2.
    for (const Variant* k : {&one, &two}) {
        // Reserves the result cell, which has to lie beneath the argument n - k pushed next.
        code.Emit(icPush, std::intptr_t(1));
        code.Emit(icPushArg, TQZVParamInfo{0, pkSimple}.pack());
        code.Emit(icPushLiteral, k);
        code.Emit(icMinus);
        emitGlobCall(code, QStringLiteral("Fib"), 1, true);
    }
    code.Emit(icPlus);
    code.Emit(icAssignResult);
    code.Emit(icRet);
}

} // namespace qzv::test
