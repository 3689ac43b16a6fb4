// Code generation of the VB dialect: what each syntax tree node emits, the namespaces of
// procedures and Catch clauses, and the language object.
#include "QZVSctVbCompiler.h"

#include "QZVSctVbCompiler_Tree.h"
#include "QZVSctVbIntrinsics.h"

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace qzv::vb {

using namespace dialect;

namespace {

// Saves the context's exit labels, namespace and re-raise target; puts them back on every exit.
struct ContextGuard {
    TQZVVbContext& C;
    TQZVExitLabels SavedExits;
    TQZVAbstractNamespace* SavedNamespace;
    TQZVTry* SavedReraise;
    explicit ContextGuard(TQZVVbContext& AC)
        : C(AC), SavedExits(AC.CurExits), SavedNamespace(AC.CurNamespace),
          SavedReraise(AC.CurReraise)
    {
    }
    ~ContextGuard()
    {
        C.CurExits = SavedExits;
        C.CurNamespace = SavedNamespace;
        C.CurReraise = SavedReraise;
    }
    ContextGuard(const ContextGuard&) = delete;
    ContextGuard& operator=(const ContextGuard&) = delete;
};

TQZVTry* beginProtectedBlock(TQZVVbContext& C, int APos, bool AFinally)
{
    TQZVTry* block = BeginProtectedBlock(C.Code, AFinally);
    if (!block)
        RaiseVbError(TQZVVbError::veTooManyTries, APos);
    return block;
}

// The routes out of a protected part: Exit Function/Sub and Return, Exit For, Exit Do. The
// loop routes exist only where the context has the loop.
std::array<TQZVExitRoute, 3> exitRoutes(const TQZVExitLabels& AOuter)
{
    return {{{AOuter.ProcL, true, nullptr}, {AOuter.ForL, false, nullptr}, {AOuter.DoL, false, nullptr}}};
}

TQZVExitLabels innerLabels(const std::array<TQZVExitRoute, 3>& ARoutes)
{
    return {ARoutes[0].Inner, ARoutes[1].Inner, ARoutes[2].Inner};
}

// A name the current namespace resolves at compile time to a local, a parameter or the result.
TQZVNameSearchRes compileTimeLocal(const TQZVVbContext& C, int AName)
{
    if (!C.CurNamespace)
        return {};
    TQZVNameSearchRes found = C.CurNamespace->CompileTimeFind(AName);
    if (found.ObjKind != srLocalVar && found.ObjKind != srParam && found.ObjKind != srResult)
        return {};
    return found;
}

void emitExitProc(TQZVVbContext& C)
{
    if (C.CurExits.ProcL)
        C.Code.Emit(icJump, C.CurExits.ProcL);
    else
        C.Code.Emit(icRet);
}

} // namespace

// ---- expressions ----------------------------------------------------------------------------

void TQZVVbExpression::Emit(TQZVAbstractNamespace& ANamespace, TQZVByteCode& AByteCode)
{
    TQZVVbContext C{AByteCode, &ANamespace, {}, nullptr};
    EmitByteCode(C, erStack, nullptr);
}

void TQZVVbExpression::EmitByteCode(TQZVVbContext& C, TQZVExprEmitRes AEmitRes,
                                    TQZVLabel* AJmpLabel)
{
    Q_ASSERT(isJump(AEmitRes) == (AJmpLabel != nullptr));
    const SourcePosScope pos(C.Code, FSourcePos);
    if (!DoEmit(C, AEmitRes, AJmpLabel))
        FinishEmitRes(C.Code, AEmitRes, AJmpLabel);
}

bool TQZVVbLiteralExpr::DoEmit(TQZVVbContext& C, TQZVExprEmitRes AEmitRes, TQZVLabel* AJmpLabel)
{
    return EmitLiteral(C.Code, FValue, AEmitRes, AJmpLabel);
}

bool TQZVVbUnaryOpExpr::DoEmit(TQZVVbContext& C, TQZVExprEmitRes AEmitRes, TQZVLabel* AJmpLabel)
{
    if (FOpType == uoNot && isJump(AEmitRes)) {
        FOperand->EmitByteCode(C, oppositeJump(AEmitRes), AJmpLabel);
        return true;
    }
    FOperand->EmitByteCode(C);
    C.Code.Emit(FOpType == uoPlus ? icUnaryPlus : FOpType == uoMinus ? icUnaryMinus : icUnaryNot);
    return false;
}

namespace {

// The VB binary nodes as the shared chain emitter walks them.
struct VbChainOps {
    TQZVVbContext& C;

    static TQZVVbBinaryOpExpr* Left(TQZVVbBinaryOpExpr& ANode)
    {
        return dynamic_cast<TQZVVbBinaryOpExpr*>(ANode.FLeftExpr.get());
    }
    static TQZVShortCircuit ShortCircuit(const TQZVVbBinaryOpExpr& ANode)
    {
        return ANode.FOpType == boOr    ? TQZVShortCircuit::Or
               : ANode.FOpType == boAnd ? TQZVShortCircuit::And
                                        : TQZVShortCircuit::None;
    }
    static int SourcePos(const TQZVVbBinaryOpExpr& ANode) { return ANode.FSourcePos; }
    void EmitLeft(TQZVVbBinaryOpExpr& ANode, TQZVExprEmitRes ARes, TQZVLabel* AJmp)
    {
        ANode.FLeftExpr->EmitByteCode(C, ARes, AJmp);
    }
    void EmitRight(TQZVVbBinaryOpExpr& ANode, TQZVExprEmitRes ARes, TQZVLabel* AJmp)
    {
        ANode.FRightExpr->EmitByteCode(C, ARes, AJmp);
    }
    bool EmitOperator(TQZVVbBinaryOpExpr& ANode, TQZVExprEmitRes ARes, TQZVLabel* AJmp)
    {
        const TQZVVbBinaryOp op = ANode.FOpType;
        if (ARes == erPopJmpIfTrue && (op == boEqual || op == boNotEqual)) {
            C.Code.Emit(op == boEqual ? icPopJmpIfEqual : icPopJmpIfNotEqual, AJmp);
            return true;
        }
        // grep ORDER VBBINARYOPS: by TQZVVbBinaryOp; Or and And never get here.
        static constexpr TQZVInstrCode kCodes[] = {
            icPlus,     icMinus,     icMultiply, icDivide,   icIntDiv,      icImp,
            icEqv,      icXor,       icOr,       icAnd,      icGreater,     icGreaterEqual,
            icLess,     icLessEqual, icEqual,    icNotEqual, icStrConcat,   icMod,
            icPower,    icRefEqual,  icRefNotEqual, icIs};
        static_assert(std::size(kCodes) == boTypeOfIs + 1);
        C.Code.Emit(kCodes[op]);
        return false;
    }
};

} // namespace

// `Or` and `And` short-circuit and yield the deciding operand (`5 And 3` is 3).
bool TQZVVbBinaryOpExpr::DoEmit(TQZVVbContext& C, TQZVExprEmitRes AEmitRes, TQZVLabel* AJmpLabel)
{
    VbChainOps ops{C};
    return EmitBinaryChain(C.Code, *this, AEmitRes, AJmpLabel, ops);
}

// ---- designators ----------------------------------------------------------------------------

bool TQZVVbDesignatorExpr::DoEmit(TQZVVbContext& C, TQZVExprEmitRes, TQZVLabel*)
{
    EmitForm(C, TQZVDesignatorForm::Value, nullptr);
    return false;
}

void TQZVVbDesignatorExpr::EmitRefByteCode(TQZVVbContext& C)
{
    const SourcePosScope pos(C.Code, FSourcePos);
    EmitForm(C, TQZVDesignatorForm::Reference, nullptr);
}

void TQZVVbDesignatorExpr::EmitAssign(TQZVVbContext& C, TQZVVbExpression& AValue)
{
    const SourcePosScope pos(C.Code, FSourcePos);
    EmitForm(C, TQZVDesignatorForm::Assignment, &AValue);
}

// Only item 0 without a bracket list is resolved at compile time: inside a function its own
// name alone is the result, while with a list it is resolved when the code runs, where the
// machine passes over the result and calls the function.
void TQZVVbDesignatorExpr::EmitForm(TQZVVbContext& C, TQZVDesignatorForm AForm,
                                    TQZVVbExpression* AValue)
{
    std::vector<TQZVChainItem> items;
    items.reserve(FItems.size());
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        const TQZVVbDesignatorItem& item = FItems[i];
        items.push_back({item.FName, &item.FStrName, item.FBracketType, int(item.FArgs.size()),
                         item.FIsResultUsed, int(i) == FNewCallItem, item.FSourcePos});
    }
    const TQZVVbDesignatorItem& first = FItems.front();
    const TQZVNameSearchRes direct =
        first.FBracketType == bkNon && FNewCallItem != 0 ? compileTimeLocal(C, first.FName)
                                                         : TQZVNameSearchRes{};
    EmitDesignatorChain(
        C.Code, items, AForm, direct,
        [&](int AItem) {
            for (TQZVVbExprPtr& arg : FItems[std::size_t(AItem)].FArgs)
                arg->EmitRefByteCode(C);
        },
        [&] { AValue->EmitByteCode(C); }, {});
}

// ---- statements -----------------------------------------------------------------------------

void TQZVVbStatement::Emit(TQZVAbstractNamespace& ANamespace, TQZVByteCode& AByteCode)
{
    TQZVVbContext C{AByteCode, &ANamespace, {}, nullptr};
    EmitByteCode(C);
}

void TQZVVbStatement::EmitByteCode(TQZVVbContext& C)
{
    const SourcePosScope pos(C.Code, FSourcePos);
    C.Code.SetNextInstrBreakable();
    DoEmit(C);
}

void TQZVVbStmtList::Emit(TQZVVbContext& C) const
{
    for (const TQZVVbStmtPtr& stmt : FItems)
        stmt->EmitByteCode(C);
}

void TQZVVbExpressionStmt::DoEmit(TQZVVbContext& C)
{
    FExpr->FItems.back().FIsResultUsed = false;
    FExpr->EmitByteCode(C, erNoRes, nullptr);
}

void TQZVVbCallStmt::DoEmit(TQZVVbContext& C)
{
    TQZVVbDesignatorItem& last = FDesignator->FItems.back();
    if (last.FBracketType == bkNon)
        last.FBracketType = bkVbRound;
    last.FIsResultUsed = false;
    FDesignator->EmitByteCode(C, erNoRes, nullptr);
}

void TQZVVbAssignmentStmt::DoEmit(TQZVVbContext& C)
{
    FLeftExpr->EmitAssign(C, *FRightExpr);
}

void TQZVVbExitStmt::DoEmit(TQZVVbContext& C)
{
    switch (FExitType) {
    case etFor:
        Q_ASSERT_X(C.CurExits.ForL, "TQZVVbExitStmt", "Exit For outside a For loop");
        C.Code.Emit(icJump, C.CurExits.ForL);
        break;
    case etDo:
        Q_ASSERT_X(C.CurExits.DoL, "TQZVVbExitStmt", "Exit Do outside a Do loop");
        C.Code.Emit(icJump, C.CurExits.DoL);
        break;
    case etFunction:
    case etSub:
        emitExitProc(C);
        break;
    }
}

void TQZVVbReturnStmt::DoEmit(TQZVVbContext& C)
{
    if (FExpr) {
        FExpr->EmitByteCode(C);
        C.Code.Emit(icAssignResult);
    }
    emitExitProc(C);
}

void TQZVVbThrowStmt::DoEmit(TQZVVbContext& C)
{
    if (FExpr) {
        FExpr->EmitByteCode(C);
        C.Code.Emit(icRaise);
        return;
    }
    // The parser accepts a bare Throw only inside a Catch part.
    Q_ASSERT(C.CurReraise);
    if (C.CurReraise)
        C.Code.Emit(isReraise, std::intptr_t(C.CurReraise->FExceptionVar));
}

// A Dim runs where it stands: arrays are created and initializers evaluated each time it is
// reached, plain variables without initializer are left as they are.
void TQZVVbDimStmt::DoEmit(TQZVVbContext& C)
{
    TQZVByteCode& code = C.Code;
    for (TQZVVbDimVarDecl& decl : FVarDecls) {
        const SourcePosScope pos(code, decl.FSourcePos);
        if (decl.FIsArray && !decl.FArrayDims.empty()) {
            for (TQZVVbExprPtr& bound : decl.FArrayDims) {
                code.Emit(icPush0);
                bound->EmitByteCode(C);
            }
            code.Emit(icArrayCreate, code.AddArray(int(decl.FArrayDims.size()), decl.FElemType));
        } else if (decl.FIsArray) {
            code.Emit(icPushUnassigned);
        } else if (decl.FIniter) {
            decl.FIniter->EmitByteCode(C);
        } else {
            continue;
        }
        if (decl.FLocalVar) {
            code.Emit(icAssignLocalVar, std::intptr_t(decl.FLocalVar->FIndex));
        } else {
            Q_ASSERT_X(decl.FGlobalVar, "TQZVVbDimStmt", "neither a local nor a global");
            code.Emit(icAssignGlobalVar, decl.FGlobalVar);
        }
    }
}

void TQZVVbRedimStmt::DoEmit(TQZVVbContext& C)
{
    TQZVByteCode& code = C.Code;
    for (TQZVVbRedimVarDecl& decl : FVarDecls) {
        const SourcePosScope pos(code, decl.FSourcePos);
        const int dims = int(decl.FArrayDims.size());
        const TQZVNameSearchRes var =
            C.CurNamespace ? C.CurNamespace->CompileTimeFind(decl.FVarExpr->FItems.front().FName)
                           : TQZVNameSearchRes{};
        const bool local = var.ObjKind == srLocalVar;
        TQZVArrayRedim* redim =
            local ? code.AddArrayRedim(dims, decl.FElemType, FPreserve, var.LocalVarIndex)
                  : code.AddArrayRedim(dims, decl.FElemType, FPreserve);
        if (!local)
            decl.FVarExpr->EmitRefByteCode(C);
        for (TQZVVbExprPtr& bound : decl.FArrayDims) {
            code.Emit(icPush0);
            bound->EmitByteCode(C);
        }
        // Either instruction leaves a cell behind (the local's array, the reference).
        code.Emit(local ? icArrayRedimLocal : icArrayRedimLValue, redim);
        code.Emit(icPop);
    }
}

void TQZVVbEraseStmt::DoEmit(TQZVVbContext& C)
{
    FExpr->EmitRefByteCode(C);
    C.Code.Emit(icPushUnassigned);
    C.Code.Emit(icAssignLValue);
}

void TQZVVbIfStmt::DoEmit(TQZVVbContext& C)
{
    TQZVByteCode& code = C.Code;
    TQZVLabel* endLabel = nullptr;
    TQZVLabel* falseLabel = nullptr;
    for (std::size_t i = 0; i < FBlocks.size(); ++i) {
        TQZVVbIfBlock& block = FBlocks[i];
        if (falseLabel)
            code.BindLabel(falseLabel);
        falseLabel = code.CreateLabel();
        // Every ElseIf condition is a stop point of its own.
        const SourcePosScope pos(code, block.FSourcePos);
        code.SetNextInstrBreakable();
        block.FCondition->EmitByteCode(C, erPopJmpIfFalse, falseLabel);
        block.FStmtList.Emit(C);
        if (!FElseStmtList.FItems.empty() || i + 1 < FBlocks.size()) {
            if (!endLabel)
                endLabel = code.CreateLabel();
            code.Emit(icJump, endLabel);
        }
    }
    code.BindLabel(falseLabel);
    FElseStmtList.Emit(C);
    if (endLabel)
        code.BindLabel(endLabel);
}

namespace {

// An Integer whatever the script does: Integer literals, the counters of enclosing loops that
// stay whole (TQZVVbContext::IntegerCounters), and the integer operators over them (a result
// past the Integer range is still a whole number). Walks chains of binary operators down their
// left operands in a loop: a bound may be a long sum.
bool isKnownInteger(const TQZVVbContext& C, const TQZVVbExpression* AExpr)
{
    for (;;) {
        if (const auto* literal = dynamic_cast<const TQZVVbLiteralExpr*>(AExpr))
            return literal->FValue.vt() == VT_I4;
        if (const auto* var = dynamic_cast<const TQZVVbDesignatorExpr*>(AExpr)) {
            if (var->FItems.size() != 1 || var->FItems.front().FBracketType != bkNon
                || var->FNewCallItem >= 0)
                return false;
            const TQZVNameSearchRes found = compileTimeLocal(C, var->FItems.front().FName);
            return found.ObjKind == srLocalVar
                   && std::find(C.IntegerCounters.begin(), C.IntegerCounters.end(),
                                found.LocalVarIndex)
                          != C.IntegerCounters.end();
        }
        if (const auto* unary = dynamic_cast<const TQZVVbUnaryOpExpr*>(AExpr)) {
            if (unary->FOpType == uoNot)
                return false;
            AExpr = unary->FOperand.get();
            continue;
        }
        const auto* binary = dynamic_cast<const TQZVVbBinaryOpExpr*>(AExpr);
        if (!binary)
            return false;
        switch (binary->FOpType) {
        case boPlus:
        case boMinus:
        case boMult:
        case boIntDivide:
        case boMod:
            break;
        default:
            return false;
        }
        if (!isKnownInteger(C, binary->FRightExpr.get()))
            return false;
        AExpr = binary->FLeftExpr.get();
    }
}

// The routine whose code is being emitted, or null at module level.
const TQZVVbProcDecl* currentProc(const TQZVVbContext& C)
{
    for (TQZVAbstractNamespace* ns = C.CurNamespace; ns; ns = ns->Parent())
        if (const auto* locals = dynamic_cast<const TQZVVbProcLocalNamespace*>(ns))
            return &locals->FProc;
    return nullptr;
}

} // namespace

// The final value and the step are computed once, before the first test; with a Step the
// direction of the test follows the step's sign; the body does not run when the start value is
// already past the final one; afterwards the variable holds the first value that failed.
//
// The counter is the start value and moves by adding 1 or the step, so its kind follows the
// bounds (0.5 To 2 runs 0.5 and 1.5). Only a start that is an Integer whatever happens, with a
// body that leaves the counter alone, takes the machine's integer counter (icForInc, a fused
// step and test), whose instructions round any other value; its final value is then rounded
// down once before the loop, which for a whole counter is the same limit. Any other loop
// without Step runs as one with Step 1, about twelve times the instructions per round
// (bench/dialects/vb).
void TQZVVbForStmt::DoEmit(TQZVVbContext& C)
{
    static const Variant kOne(1);
    TQZVByteCode& code = C.Code;
    TQZVLabel* head = code.CreateLabel();
    TQZVLabel* test = code.CreateLabel();
    TQZVLabel* exitLabel = code.CreateLabel();
    const TQZVNameSearchRes var =
        C.CurNamespace ? C.CurNamespace->CompileTimeFind(FVarExpr->FItems.front().FName)
                       : TQZVNameSearchRes{};
    // A local counter's body is known: when it may change the counter (an assignment, a call
    // that gets it by reference, an inner For over it), the counter may become fractional.
    // Other routines may change a global one, which is taken as left alone.
    const TQZVVbProcDecl* proc = var.ObjKind == srLocalVar ? currentProc(C) : nullptr;
    const bool counterWritten =
        proc && proc->WritesBetween(FVarExpr->FItems.front().FName, FVarSourcePos, FEndSourcePos);
    const bool integerStart = isKnownInteger(C, FFromExpr.get());
    const bool integerCounter = !FStepExpr && integerStart && !counterWritten;
    const bool hasStep = !integerCounter;
    // A bound as a number: text is read as one ("1" + 0 is 1, "abc" + 0 a type mismatch), so
    // that the counter's arithmetic adds instead of joining and its test compares numbers;
    // numbers keep their kind.
    const auto emitNumber = [&](TQZVVbExpression& AExpr) {
        AExpr.EmitByteCode(C);
        if (!isKnownInteger(C, &AExpr)) {
            code.Emit(icPush0);
            code.Emit(icPlus);
        }
    };
    TQZVFor* loop;
    if (var.ObjKind == srLocalVar) {
        loop = code.AddFor(head, var.LocalVarIndex, hasStep);
        emitNumber(*FFromExpr);
        code.Emit(icForInitLocal, loop);
    } else {
        loop = code.AddFor(head, hasStep);
        FVarExpr->EmitRefByteCode(C);
        emitNumber(*FFromExpr);
        code.Emit(icForInitLValue, loop);
    }
    emitNumber(*FToExpr);
    code.Emit(icAssignLocalVar, std::intptr_t(loop->FToVar));
    if (integerCounter && !isKnownInteger(C, FToExpr.get())) {
        // whole := final \ 1 (rounded); a whole final value stays as it is, otherwise the
        // final value becomes whole, less 1 when that rounded up. The common whole case costs
        // seven instructions once per loop (bench/dialects/vb).
        const std::intptr_t to = loop->FToVar;
        const std::intptr_t whole = code.AddLocalVar();
        TQZVLabel* rounded = code.CreateLabel();
        TQZVLabel* done = code.CreateLabel();
        code.Emit(icPushLocalVar, to);
        code.Emit(icPushLiteral, &kOne);
        code.Emit(icIntDiv);
        code.Emit(icAssignLocalVar, whole);
        code.Emit(icPushLocalVar, whole);
        code.Emit(icPushLocalVar, to);
        code.Emit(icPopJmpIfEqual, done);
        code.Emit(icPushLocalVar, whole);
        code.Emit(icPushLocalVar, to);
        code.Emit(icLessEqual);
        code.Emit(icPopJmpIfTrue, rounded);
        code.Emit(icPushLocalVar, whole);
        code.Emit(icPushLiteral, &kOne);
        code.Emit(icMinus);
        code.Emit(icAssignLocalVar, whole);
        code.BindLabel(rounded);
        code.Emit(icPushLocalVar, whole);
        code.Emit(icAssignLocalVar, to);
        code.BindLabel(done);
    }
    if (FStepExpr)
        emitNumber(*FStepExpr);
    else if (hasStep)
        code.Emit(icPushLiteral, &kOne);
    if (hasStep)
        code.Emit(icAssignLocalVar, std::intptr_t(loop->FStepVar));
    code.Emit(icJump, test);
    code.BindLabel(head);
    // A local counter that starts and steps by known Integers stays whole through the body when
    // nothing between its For and its Next may change it: inner loops may count from it on the
    // integer counter.
    const bool wholeCounter = proc && !counterWritten && integerStart
                              && (!FStepExpr || isKnownInteger(C, FStepExpr.get()));
    if (wholeCounter)
        C.IntegerCounters.push_back(var.LocalVarIndex);
    {
        const ContextGuard guard(C);
        C.CurExits.ForL = exitLabel;
        FStmts.Emit(C);
    }
    if (wholeCounter)
        C.IntegerCounters.pop_back();
    code.Emit(hasStep ? icForIncStep : icForInc, loop);
    code.BindLabel(test);
    code.SetNextInstrBreakable();
    code.Emit(hasStep ? icForJmpStep : icForJmpIfLE, loop);
    code.BindLabel(exitLabel);
}

void TQZVVbDoLoopStmt::DoEmit(TQZVVbContext& C)
{
    TQZVByteCode& code = C.Code;
    TQZVLabel* head = code.CreateLabel();
    TQZVLabel* test = code.CreateLabel();
    TQZVLabel* exitLabel = code.CreateLabel();
    if (FCondCheck == ccBeforeStmts)
        code.Emit(icJump, test);
    code.BindLabel(head);
    {
        const ContextGuard guard(C);
        C.CurExits.DoL = exitLabel;
        FStmts.Emit(C);
    }
    code.BindLabel(test);
    if (FExpr) {
        code.SetNextInstrBreakable();
        FExpr->EmitByteCode(C, FLoopType == ltWhile ? erPopJmpIfTrue : erPopJmpIfFalse, head);
    } else {
        code.Emit(icJump, head);
    }
    code.BindLabel(exitLabel);
}

// The selector stays on the stack while the labels are tested in source order; a match pops it.
void TQZVVbSelectStmt::DoEmit(TQZVVbContext& C)
{
    TQZVByteCode& code = C.Code;
    std::vector<TQZVLabel*> labels;
    labels.reserve(FSelectors.size());
    for (std::size_t i = 0; i < FSelectors.size(); ++i)
        labels.push_back(code.CreateLabel());
    TQZVLabel* elseLabel = code.CreateLabel();
    TQZVLabel* endLabel = code.CreateLabel();
    FExpr->EmitByteCode(C);
    for (std::size_t i = 0; i < FSelectors.size(); ++i) {
        const SourcePosScope pos(code, FSelectors[i].FSourcePos);
        for (TQZVVbExprPtr& label : FSelectors[i].FLabels) {
            label->EmitByteCode(C);
            code.Emit(icCaseJmpIfEqual, labels[i]);
        }
    }
    code.Emit(icPop);
    code.Emit(icJump, elseLabel);
    for (std::size_t i = 0; i < FSelectors.size(); ++i) {
        code.BindLabel(labels[i]);
        FSelectors[i].FStmts.Emit(C);
        code.Emit(icJump, endLabel);
    }
    code.BindLabel(elseLabel);
    FElseStmts.Emit(C);
    code.BindLabel(endLabel);
}

void TQZVVbTryStmt::DoEmit(TQZVVbContext& C)
{
    // The Try line is no stop point: its statements carry their own.
    C.Code.ManualResetNextInstrBreakable();
    if (FFinallyStmts.FItems.empty()) {
        EmitCatchPart(C);
        return;
    }
    TQZVTry* block = beginProtectedBlock(C, FSourcePos, true);
    std::array<TQZVExitRoute, 3> routes = exitRoutes(C.CurExits);
    EmitFinallyBlock(
        C.Code, block, C.CurNamespace, routes,
        [&] {
            const ContextGuard guard(C);
            C.CurExits = innerLabels(routes);
            EmitCatchPart(C);
        },
        [&](TQZVLabel* ABadLabel) {
            const ContextGuard guard(C);
            C.CurExits = {ABadLabel, C.CurExits.ForL ? ABadLabel : nullptr,
                          C.CurExits.DoL ? ABadLabel : nullptr};
            FFinallyStmts.Emit(C);
        });
}

// The Try statements protected by the Catch clauses: the first clause whose type test succeeds
// handles the exception; without a match and without a catch-all it is raised again.
void TQZVVbTryStmt::EmitCatchPart(TQZVVbContext& C)
{
    TQZVByteCode& code = C.Code;
    if (FCatches.empty()) {
        FTryStmts.Emit(C);
        return;
    }
    TQZVLabel* endLabel = code.CreateLabel();
    TQZVTry* block = beginProtectedBlock(C, FSourcePos, false);
    FTryStmts.Emit(C);
    code.EndProtectedBlock();
    code.Emit(icJump, endLabel);

    TQZVAbstractNamespace* outerNamespace = C.CurNamespace;
    std::array<TQZVExitRoute, 3> routes = exitRoutes(C.CurExits);
    for (TQZVExitRoute& route : routes)
        route.Inner = route.Taken() ? code.CreateLabel() : nullptr;

    code.BeginExcHdrCode(block);
    code.BindLabel(block->FHandlerLabel);
    code.Emit(icSetNamespace, outerNamespace);
    {
        const ContextGuard guard(C);
        C.CurReraise = block;
        C.CurExits = innerLabels(routes);
        const bool lastIsCatchAll = !FCatches.back().HasAs();
        if (FCatches.size() == 1 && lastIsCatchAll) {
            const SourcePosScope pos(code, FCatches.front().FSourcePos);
            FCatches.front().FStmts.Emit(C);
            code.Emit(icExceptDone);
            code.Emit(icJump, endLabel);
        } else {
            const std::size_t typed = FCatches.size() - (lastIsCatchAll ? 1 : 0);
            TQZVLabel* noMatch = code.CreateLabel();
            std::vector<TQZVLabel*> clauseLabels;
            for (std::size_t i = 0; i < typed; ++i) {
                clauseLabels.push_back(code.CreateLabel());
                const SourcePosScope pos(code, FCatches[i].FSourcePos);
                FCatches[i].FExpr->EmitByteCode(C);
                code.Emit(icExceptJmpIfIs, code.AddExcJmp(block, clauseLabels.back()));
            }
            code.Emit(icJump, noMatch);
            for (std::size_t i = 0; i < typed; ++i) {
                TQZVVbCatch& clause = FCatches[i];
                const SourcePosScope pos(code, clause.FSourcePos);
                Q_ASSERT_X(!clause.FNamespace, "TQZVVbTryStmt", "clause namespace created twice");
                const int cell = code.AddLocalVar();
                clause.FNamespace = std::make_unique<TQZVVbCatchNamespace>(clause, cell, outerNamespace);
                code.BindLabel(clauseLabels[i]);
                code.Emit(icSetNamespace, static_cast<TQZVAbstractNamespace*>(clause.FNamespace.get()));
                code.Emit(icExceptToVar, std::intptr_t(block->FExceptionVar));
                code.Emit(icAssignLocalVar, std::intptr_t(cell));
                C.CurNamespace = clause.FNamespace.get();
                clause.FStmts.Emit(C);
                C.CurNamespace = outerNamespace;
                code.Emit(icSetNamespace, outerNamespace);
                code.Emit(icExceptDone);
                code.Emit(icJump, endLabel);
            }
            code.BindLabel(noMatch);
            if (lastIsCatchAll) {
                const SourcePosScope pos(code, FCatches.back().FSourcePos);
                FCatches.back().FStmts.Emit(C);
                code.Emit(icExceptDone);
                code.Emit(icJump, endLabel);
            } else {
                code.Emit(isReraise, std::intptr_t(block->FExceptionVar));
            }
        }
    }
    EmitHandlerExits(code, outerNamespace, routes);
    code.EndExcHdrCode(block);
    code.BindLabel(endLabel);
}

// ---- procedures -----------------------------------------------------------------------------

// ByVal parameters become the routine's own copies on entry: a caller's variable arrives by
// reference, and the routine must not see the caller change it meanwhile (or change the
// caller's variable through it).
void TQZVVbProcDecl::EmitByteCode(TQZVAbstractNamespace& AGlobalNamespace)
{
    Q_ASSERT_X(!FLocalNamespace, "TQZVVbProcDecl", "local namespace created twice");
    FLocalNamespace = std::make_unique<TQZVVbProcLocalNamespace>(*this, &AGlobalNamespace);
    TQZVByteCode& code = *FByteCode;
    code.BeginEmit(StrName(), FLocalNamespace.get(), FSourcePos);
    for (TQZVVbLocalVarDecl* var : FLocalVars)
        var->FIndex = code.AddLocalVar();
    TQZVVbContext C{code, FLocalNamespace.get(), {}, nullptr};
    for (const TQZVVbParamDecl* param : FParams) {
        if (param->FParamInfo.Kind != pkSimple)
            continue;
        // Taking a reference to a value parameter replaces a caller's reference in the
        // argument cell by a copy of its value.
        code.Emit(icPushArgRef, param->FParamInfo.pack());
        code.Emit(icPop);
    }
    FStmtList.Emit(C);
    {
        const SourcePosScope pos(code, FEndSourcePos);
        code.SetNextInstrBreakable();
        code.Emit(icRet);
    }
    code.EndEmit();
}

// ---- namespaces -----------------------------------------------------------------------------

TQZVNameSearchRes TQZVVbProcLocalNamespace::Lookup(int AName) const
{
    const TQZVVbProcLocal* local = FProc.FindLocal(AName);
    if (!local)
        return {};
    switch (local->FLocalType) {
    case ltVar:
        return TQZVNameSearchRes::ForLocalVar(static_cast<const TQZVVbLocalVarDecl*>(local)->FIndex);
    case ltResult:
        return TQZVNameSearchRes::ForResult();
    case ltParam:
        return TQZVNameSearchRes::ForParam(static_cast<const TQZVVbParamDecl*>(local)->FParamInfo);
    }
    return {};
}

TQZVNameSearchRes TQZVVbProcLocalNamespace::Find(TQZVThread& AThread, int AName,
                                                 const QString& AStrName)
{
    const TQZVNameSearchRes res = Lookup(AName);
    if (res.Found() || !FParent)
        return res;
    return FParent->Find(AThread, AName, AStrName);
}

TQZVNameSearchRes TQZVVbProcLocalNamespace::CompileTimeFind(int AName)
{
    const TQZVNameSearchRes res = Lookup(AName);
    if (res.Found() || !FParent)
        return res;
    return FParent->CompileTimeFind(AName);
}

void TQZVVbProcLocalNamespace::EnumDebugVars(bool ALocalsOnly, const TQZVDebugVarProc& AProc)
{
    for (const TQZVVbParamDecl* param : FProc.FParams)
        AProc(param->FStrName, Lookup(param->Name()));
    for (const TQZVVbLocalVarDecl* var : FProc.FLocalVars)
        AProc(var->FStrName, Lookup(var->Name()));
    if (FProc.FLocalResult)
        AProc(FProc.FLocalResult->FStrName, TQZVNameSearchRes::ForResult());
    if (FParent && !ALocalsOnly)
        FParent->EnumDebugVars(ALocalsOnly, AProc);
}

} // namespace qzv::vb

// ---- language -------------------------------------------------------------------------------

namespace qzv {

std::unique_ptr<IQZVParserBase> TQZVVbLanguage::CreateParser(IQZVParserCallbacks& ACallbacks)
{
    return std::make_unique<vb::TQZVVbParser>(ACallbacks);
}

// The dialect has no Exit, Break or Continue objects: its exits are statements.
void TQZVVbLanguage::EnumIntrinsics(const TQZVIntrinsicProc& AProc)
{
    EnumVbIntrinsics(AProc);
}

QString TQZVVbLanguage::EmptyValueText() const
{
    return u"Empty"_s;
}

QString TQZVVbLanguage::NilValueText() const
{
    return u"Nothing"_s;
}

QString TQZVVbLanguage::NullValueText() const
{
    return u"Null"_s;
}

QString TQZVVbLanguage::QuoteString(const QString& S) const
{
    return u'"' + QString(S).replace(u'"', u"\"\""_s) + u'"';
}

} // namespace qzv
