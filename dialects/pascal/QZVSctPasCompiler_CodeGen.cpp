// Code generation of the Pascal dialect: what each syntax tree node emits, the namespaces of
// procedures and exception handlers, and the language object.
#include "QZVSctPasCompiler.h"

#include "QZVSctPasCompiler_Tree.h"
#include "QZVSctPasIntrinsics.h"

using namespace Qt::StringLiterals;

namespace qzv {

using dialect::BeginProtectedBlock;
using dialect::EmitLiteral;
using dialect::FinishEmitRes;
using dialect::isJump;
using dialect::oppositeJump;
using dialect::SourcePosScope;

namespace {

// Saves the context's Exit/Break/Continue labels and namespace; puts them back on every exit.
struct ContextGuard {
    TQZVContext& C;
    // This is a copy, not a reference, so the code under the guard can overwrite C.CurEBC as a
    // whole or field by field.
    TQZVEBC SavedEBC;
    TQZVAbstractNamespace* SavedNamespace;
    TQZVTry* SavedReraise;
    // The constructor changes nothing in the context. The user of the guard sets the new labels,
    // namespace or reraise block after creating it, so the saved values are the outer ones.
    explicit ContextGuard(TQZVContext& AC)
        : C(AC), SavedEBC(AC.CurEBC), SavedNamespace(AC.CurNamespace), SavedReraise(AC.CurReraise)
    {
    }
    ~ContextGuard()
    {
        C.CurEBC = SavedEBC;
        C.CurNamespace = SavedNamespace;
        C.CurReraise = SavedReraise;
    }
    // A copied guard would restore the same context a second time, at a moment when newer values
    // may be in place.
    ContextGuard(const ContextGuard&) = delete;
    ContextGuard& operator=(const ContextGuard&) = delete;
};

// A protected block and its local cells, or the compile error when the unit is full.
TQZVTry* beginProtectedBlock(TQZVContext& C, int APos, bool AFinally)
{
    // Both callers use the result without testing it, so this relies on RaisePasError not
    // returning.
    TQZVTry* block = BeginProtectedBlock(C.Code, AFinally);
    if (!block)
        RaisePasError(TQZVPasError::peTooManyTries, APos);
    return block;
}

// The local constant of the current procedure that AName names, or null (also when an
// exception variable of that name hides it).
const TQZVLocalConstDecl* localConstant(const TQZVContext& C, int AName)
{
    // The walk goes from the innermost namespace outwards. The first procedure namespace settles
    // the answer, and namespaces of other kinds are stepped over.
    for (TQZVAbstractNamespace* ns = C.CurNamespace; ns; ns = ns->Parent()) {
        if (auto* branch = dynamic_cast<TQZVExcSubBlockNamespace*>(ns)) {
            if (branch->FVarName == AName)
                return nullptr;
        } else if (auto* locals = dynamic_cast<TQZVProcLocalNamespace*>(ns)) {
            // A parameter, variable or result of that name also ends the search with null: the
            // name is then found, but it is not a constant.
            const TQZVProcLocal* local = locals->FProcedure.FindLocal(AName);
            return local && local->FLocalType == ltConst
                       ? static_cast<const TQZVLocalConstDecl*>(local)
                       : nullptr;
        }
    }
    // Reached when no procedure namespace is in the chain, as for code outside a routine, or when
    // the context has no namespace at all.
    return nullptr;
}

} // namespace

// ---- expressions ----------------------------------------------------------------------------

void TQZVExpression::Emit(TQZVAbstractNamespace& ANamespace, TQZVByteCode& AByteCode)
{
    // Emitted on its own, an expression gets a fresh context with just its namespace. Its value is
    // left on the stack for whoever runs the code.
    TQZVContext C{AByteCode, nullptr, &ANamespace, {}};
    EmitByteCode(C, erStack, nullptr);
}

// DoEmit returns true when the node has already delivered its result in the form asked for. False
// means a plain value is on the stack, and FinishEmitRes turns it into that form. A new node type
// must keep to this, or the result is consumed twice or not at all.
void TQZVExpression::EmitByteCode(TQZVContext& C, TQZVExprEmitRes AEmitRes, TQZVLabel* AJmpLabel)
{
    // A label goes with the two jumping forms and with no other form.
    Q_ASSERT((AEmitRes == erPopJmpIfTrue || AEmitRes == erPopJmpIfFalse) == (AJmpLabel != nullptr));
    const SourcePosScope pos(C.Code, FSourcePos);
    if (!DoEmit(C, AEmitRes, AJmpLabel))
        FinishEmitRes(C.Code, AEmitRes, AJmpLabel);
}

bool TQZVLiteral::DoEmit(TQZVContext& C, TQZVExprEmitRes AEmitRes, TQZVLabel* AJmpLabel)
{
    // The literal passes the requested form on, so the outcome of a constant condition can be
    // settled while emitting. The return value has the same meaning as that of DoEmit.
    return EmitLiteral(C.Code, FValue, AEmitRes, AJmpLabel);
}

bool TQZVUnaryExpr::DoEmit(TQZVContext& C, TQZVExprEmitRes AEmitRes, TQZVLabel* AJmpLabel)
{
    // A `not` in a condition costs no instruction: jump-if-false on `not x` becomes jump-if-true
    // on `x`. With `not not x` the form is flipped twice and ends up as it began. True is returned
    // because the operand has already made the jump.
    if (FOperator == uopNot && isJump(AEmitRes)) {
        FExpr->EmitByteCode(C, oppositeJump(AEmitRes), AJmpLabel);
        return true;
    }
    // Outside a condition the operand is left as a value on the stack, and the operator
    // instruction below works on it.
    FExpr->EmitByteCode(C);
    switch (FOperator) {
    case uopPlus:
        C.Code.Emit(icUnaryPlus);
        break;
    case uopMinus:
        C.Code.Emit(icUnaryMinus);
        break;
    case uopNot:
        C.Code.Emit(icUnaryNot);
        break;
    }
    return false;
}

namespace {

// The Pascal binary nodes as the shared chain emitter walks them.
struct PasChainOps {
    TQZVContext& C;

    // Null tells the chain emitter that the left operand is not a binary node, which is where the
    // chain starts.
    static TQZVBinaryExpr* Left(TQZVBinaryExpr& ANode)
    {
        return dynamic_cast<TQZVBinaryExpr*>(ANode.FLeftExpr.get());
    }
    // `xor` needs both operands whatever the left one is, so it falls under None like the
    // arithmetic and relational operators.
    static dialect::TQZVShortCircuit ShortCircuit(const TQZVBinaryExpr& ANode)
    {
        using dialect::TQZVShortCircuit;
        return ANode.FOperator == bopOr    ? TQZVShortCircuit::Or
               : ANode.FOperator == bopAnd ? TQZVShortCircuit::And
                                           : TQZVShortCircuit::None;
    }
    static int SourcePos(const TQZVBinaryExpr& ANode) { return ANode.FSourcePos; }
    void EmitLeft(TQZVBinaryExpr& ANode, TQZVExprEmitRes ARes, TQZVLabel* AJmp)
    {
        ANode.FLeftExpr->EmitByteCode(C, ARes, AJmp);
    }
    void EmitRight(TQZVBinaryExpr& ANode, TQZVExprEmitRes ARes, TQZVLabel* AJmp)
    {
        ANode.FRightExpr->EmitByteCode(C, ARes, AJmp);
    }
    // The result follows the DoEmit convention: true when the jump has been made here, false when
    // the operator has left a value on the stack.
    bool EmitOperator(TQZVBinaryExpr& ANode, TQZVExprEmitRes ARes, TQZVLabel* AJmp)
    {
        const TQZVBinaryOp op = ANode.FOperator;
        // Equality has combined compare-and-jump instructions for the jump-if-true form, so `while
        // a = b do` can test and jump back in one instruction. For jump-if-false the code goes on
        // to the table, and the value is turned into a jump afterwards.
        if (ARes == erPopJmpIfTrue && (op == bopEqual || op == bopNotEqual)) {
            C.Code.Emit(op == bopEqual ? icPopJmpIfEqual : icPopJmpIfNotEqual, AJmp);
            return true;
        }
        // The table is indexed by TQZVBinaryOp and must stay in the order of that enum: entry 0 is
        // icGreater, entry 18 is icShr.
        static constexpr TQZVInstrCode kCodes[] = {
            icGreater, icGreaterEqual, icEqual, icLess, icLessEqual, icNotEqual, icIn,
            icIs,      icPlus,         icMinus, icOr,   icXor,       icMultiply, icDivide,
            icIntDiv,  icMod,          icAnd,   icShl,  icShr};
        // This catches a missing or surplus entry but not two entries in the wrong order.
        static_assert(std::size(kCodes) == bopShr + 1);
        C.Code.Emit(kCodes[op]);
        return false;
    }
};

} // namespace

// `or` never evaluates its right operand when the left one is true, `and` when it is false.
bool TQZVBinaryExpr::DoEmit(TQZVContext& C, TQZVExprEmitRes AEmitRes, TQZVLabel* AJmpLabel)
{
    // The shared emitter follows the left operands itself instead of recursing into them, so a
    // long `a + b + c + ...` does not use native stack for each operator.
    PasChainOps ops{C};
    return dialect::EmitBinaryChain(C.Code, *this, AEmitRes, AJmpLabel, ops);
}

bool TQZVPasSetExpr::DoEmit(TQZVContext& C, TQZVExprEmitRes, TQZVLabel*)
{
    // The set is built up on the stack from this start value. `[1, 3..5]` emits push 0, push 1,
    // add value, push 3, push 5, add range; `[]` emits this one instruction.
    C.Code.Emit(icPush0);
    for (TQZVSetElement& element : FSetElements) {
        element.FLeftExpr->EmitByteCode(C);
        if (element.FRightExpr)
            element.FRightExpr->EmitByteCode(C);
        // The operands have been emitted under their own positions; the add instruction is tied to
        // the element as a whole.
        const SourcePosScope pos(C.Code, element.FSourcePos);
        C.Code.Emit(element.FRightExpr ? icAddRangeToSet : icAddValToSet);
    }
    return false;
}

bool TQZVArrayExpr::DoEmit(TQZVContext& C, TQZVExprEmitRes, TQZVLabel*)
{
    // Both bounds of each dimension go on the stack, left to right. `array[5, 1..3]` pushes 0, 5,
    // 1, 3, the 0 being supplied by the parser, and the descriptor below records 2 dimensions.
    for (TQZVArrayDim& dim : FArrayDims) {
        dim.FLeftExpr->EmitByteCode(C);
        dim.FRightExpr->EmitByteCode(C);
    }
    C.Code.Emit(icArrayCreate, C.Code.AddArray(int(FArrayDims.size()), FElemVarType));
    return false;
}

bool TQZVEventMakeExpr::DoEmit(TQZVContext& C, TQZVExprEmitRes, TQZVLabel*)
{
    // The operand is the address of the name text in this node, so the procedure is identified
    // here by name and not by a resolved object.
    C.Code.Emit(icEventHandlerMake, &FStrProcName);
    return false;
}

// ---- designators ----------------------------------------------------------------------------

bool TQZVDesignatorExpr::DoEmit(TQZVContext& C, TQZVExprEmitRes, TQZVLabel*)
{
    // The requested form is ignored: the value is left on the stack, and returning false lets
    // EmitByteCode finish the job.
    EmitForm(C, Form::Value, nullptr);
    return false;
}

void TQZVDesignatorExpr::EmitRefByteCode(TQZVContext& C)
{
    // This entry does not pass through TQZVExpression::EmitByteCode, so it has to set the source
    // position itself. EmitAssign does the same.
    const SourcePosScope pos(C.Code, FSourcePos);
    EmitForm(C, Form::Reference, nullptr);
}

void TQZVDesignatorExpr::EmitAssign(TQZVContext& C, TQZVExpression& AValue)
{
    const SourcePosScope pos(C.Code, FSourcePos);
    EmitForm(C, Form::Assignment, &AValue);
}

// Item 0 is resolved by name, every later item applies to the value of the one before. Item 0
// without a bracket list that names a local, a parameter or the result needs no call: it is
// reached directly. The result cells of all calls are reserved first, innermost on top.
void TQZVDesignatorExpr::EmitForm(TQZVContext& C, Form AForm, TQZVExpression* AValue)
{
    // At least one item must exist, which ParseDesignator and ParseFor see to by adding the first
    // name at once.
    const int last = int(FItems.size()) - 1;
    const TQZVDesignatorItem& first = FItems.front();

    // As long as this stays empty, the chain emitter is told that item 0 has no direct cell and
    // must be found by name.
    TQZVNameSearchRes direct;
    const TQZVLocalConstDecl* constant = nullptr;
    if (first.FBracketType == bkNon && C.CurNamespace) {
        constant = localConstant(C, first.FName);
        // Only an assignment to the constant itself is refused here. In `c.Field := 1` the last
        // item has index 1, so the statement passes this test.
        if (constant && AForm == Form::Assignment && last == 0)
            RaisePasError(TQZVPasError::peConstAssign, FItems.front().FSourcePos);
        // Any other kind of find, such as a global object, is dropped again below, which leaves
        // the name to the lookup by name.
        direct = C.CurNamespace->CompileTimeFind(first.FName);
        if (direct.ObjKind != srLocalVar && direct.ObjKind != srParam && direct.ObjKind != srResult)
            direct = {};
    }

    // The chain items hold pointers to the name texts inside FItems, so FItems must not change
    // until the chain has been emitted.
    std::vector<dialect::TQZVChainItem> items;
    items.reserve(FItems.size());
    for (const TQZVDesignatorItem& item : FItems) {
        items.push_back({item.FName, &item.FStrName, item.FBracketType, int(item.FArgs.size()),
                         item.FIsResultUsed, false, item.FSourcePos});
    }
    // A constant is passed as a copy of its value: nothing may change it.
    dialect::EmitDesignatorChain(
        C.Code, items, AForm, direct,
        [&](int AItem) {
            // Arguments are pushed as references, in source order, so that a `var` parameter can
            // reach the caller's variable. A routine with value parameters makes its own copies in
            // its entry code, in TQZVProcedureDecl::EmitByteCode.
            for (TQZVExprPtr& arg : FItems[std::size_t(AItem)].FArgs)
                arg->EmitRefByteCode(C);
        },
        [&] { AValue->EmitByteCode(C); },
        {C.CurEBC.ExitL, C.CurEBC.BreakL, C.CurEBC.ContinueL}, constant != nullptr);
}

// ---- statements -----------------------------------------------------------------------------

void TQZVStatement::Emit(TQZVAbstractNamespace& ANamespace, TQZVByteCode& AByteCode)
{
    // No loop or routine surrounds a statement emitted on its own, so it starts without Exit,
    // Break and Continue targets.
    TQZVContext C{AByteCode, nullptr, &ANamespace, {}};
    EmitByteCode(C);
}

void TQZVStatement::EmitByteCode(TQZVContext& C)
{
    const SourcePosScope pos(C.Code, FSourcePos);
    // The mark is set before DoEmit, so it falls on the first instruction the statement emits. A
    // node that emits nothing, or wants no stop there, has to take it back, as the empty statement
    // and `try` do.
    C.Code.SetNextInstrBreakable();
    DoEmit(C);
}

void TQZVStmtList::Emit(TQZVContext& C) const
{
    for (const TQZVStmtPtr& stmt : FItems)
        stmt->EmitByteCode(C);
}

void TQZVCompound::DoEmit(TQZVContext& C)
{
    // The compound adds no instructions and opens no namespace; the inner statements make their
    // own stop points.
    FStmtList.Emit(C);
}

void TQZVPasEmptyStmt::DoEmit(TQZVContext& C)
{
    // Without the reset, the stop mark meant for this statement would stay pending and fall on the
    // next instruction emitted, whichever statement that belongs to.
    C.Code.ManualResetNextInstrBreakable();
}

void TQZVExpressionStmt::DoEmit(TQZVContext& C)
{
    // The flag concerns the last item alone: in `a.b(1).c` the values of the earlier items are
    // still needed to reach `c`. The erNoRes form then asks for nothing to be left behind.
    FExpr->FItems.back().FIsResultUsed = false;
    FExpr->EmitByteCode(C, erNoRes, nullptr);
}

void TQZVAssignmentStmt::DoEmit(TQZVContext& C)
{
    // The target is in charge: EmitForm calls back for the right side at the point where the chain
    // needs the value.
    FLeftExpr->EmitAssign(C, *FRightExpr);
}

void TQZVIfStmt::DoEmit(TQZVContext& C)
{
    TQZVByteCode& code = C.Code;
    TQZVLabel* elseLabel = code.CreateLabel();
    // The condition jumps when it is false, so the then part follows it directly.
    FIfExpr->EmitByteCode(C, erPopJmpIfFalse, elseLabel);
    FThenStmt->EmitByteCode(C);
    if (FElseStmt) {
        TQZVLabel* endLabel = code.CreateLabel();
        // Ends the then part; without this jump it would run on into the else part.
        code.Emit(icJump, endLabel);
        code.BindLabel(elseLabel);
        FElseStmt->EmitByteCode(C);
        code.BindLabel(endLabel);
    } else {
        code.BindLabel(elseLabel);
    }
}

// The test is placed after the body and entered by a jump at the start, so each round executes a
// single conditional jump. The layout is: jump test, head, body, test, jump to head if true, break
// label.
void TQZVWhileStmt::DoEmit(TQZVContext& C)
{
    TQZVByteCode& code = C.Code;
    TQZVLabel* test = code.CreateLabel();
    TQZVLabel* head = code.CreateLabel();
    TQZVLabel* breakLabel = code.CreateLabel();
    code.Emit(icJump, test);
    code.BindLabel(head);
    {
        // The guard covers the body alone. The condition is emitted after the outer labels are
        // back, and ExitL is left as it was throughout.
        const ContextGuard guard(C);
        C.CurEBC.BreakL = breakLabel;
        C.CurEBC.ContinueL = test;
        FStmt->EmitByteCode(C);
    }
    code.BindLabel(test);
    // The condition is marked as a stop point of its own, since it runs again after each round.
    code.SetNextInstrBreakable();
    FWhileExpr->EmitByteCode(C, erPopJmpIfTrue, head);
    code.BindLabel(breakLabel);
}

void TQZVRepeatStmt::DoEmit(TQZVContext& C)
{
    TQZVByteCode& code = C.Code;
    TQZVLabel* head = code.CreateLabel();
    TQZVLabel* continueLabel = code.CreateLabel();
    TQZVLabel* breakLabel = code.CreateLabel();
    code.BindLabel(head);
    {
        // Continue must reach the condition and not the head, or `until` would be skipped. Break
        // leaves behind the condition.
        const ContextGuard guard(C);
        C.CurEBC.BreakL = breakLabel;
        C.CurEBC.ContinueL = continueLabel;
        FStmtList.Emit(C);
    }
    code.BindLabel(continueLabel);
    code.SetNextInstrBreakable();
    // The loop goes back while the condition is false. There is no test before the head, so the
    // body runs at least once.
    FRepeatExpr->EmitByteCode(C, erPopJmpIfFalse, head);
    code.BindLabel(breakLabel);
}

// The final value is computed once, before the first test; the body does not run when the
// start value is already past it; after the loop the variable holds the first value that
// failed the test.
void TQZVForStmt::DoEmit(TQZVContext& C)
{
    TQZVByteCode& code = C.Code;
    TQZVLabel* head = code.CreateLabel();
    TQZVLabel* continueLabel = code.CreateLabel();
    TQZVLabel* test = code.CreateLabel();
    TQZVLabel* breakLabel = code.CreateLabel();
    const int name = FVarExpr->FItems.front().FName;
    TQZVNameSearchRes var;
    // The namespace answers a constant with a local cell too. Constants are therefore kept out
    // here, or the loop would count in the cell that holds the constant's value.
    if (C.CurNamespace && !localConstant(C, name))
        var = C.CurNamespace->CompileTimeFind(name);
    TQZVFor* loop;
    if (var.ObjKind == srLocalVar) {
        // A local variable is counted directly in its cell. The loop record ties together the
        // initialisation, step and test instructions, which all take it as their operand.
        loop = code.AddFor(head, var.LocalVarIndex, false);
        FFromExpr->EmitByteCode(C);
        code.Emit(icForInitLocal, loop);
    } else {
        loop = code.AddFor(head, false);
        // A global, a parameter or the result is reached through a reference, which is pushed
        // before the start value because icForInitLValue takes both.
        FVarExpr->EmitRefByteCode(C);
        FFromExpr->EmitByteCode(C);
        code.Emit(icForInitLValue, loop);
    }
    FToExpr->EmitByteCode(C);
    // The final value goes into a cell belonging to this loop record, so changing the variables in
    // its expression later does not move the limit.
    code.Emit(icAssignLocalVar, std::intptr_t(loop->FToVar));
    // The test comes before the first round: `for i := 3 to 1` never enters the body and leaves i
    // at 3, while `for i := 1 to 3` runs three times and leaves i at 4.
    code.Emit(icJump, test);
    code.BindLabel(head);
    {
        const ContextGuard guard(C);
        C.CurEBC.BreakL = breakLabel;
        C.CurEBC.ContinueL = continueLabel;
        FStmt->EmitByteCode(C);
    }
    // Continue lands on the step instruction; going straight to the test would repeat the round
    // with the same value.
    code.BindLabel(continueLabel);
    code.Emit(FCounterKind == ckTo ? icForInc : icForDec, loop);
    code.BindLabel(test);
    code.SetNextInstrBreakable();
    code.Emit(FCounterKind == ckTo ? icForJmpIfLE : icForJmpIfGE, loop);
    code.BindLabel(breakLabel);
}

// The selector stays on the stack while the labels are tested in source order; a match pops it.
void TQZVCaseStmt::DoEmit(TQZVContext& C)
{
    TQZVByteCode& code = C.Code;
    // There is one label per selector, shared by all its values and ranges. For `1, 3..5: a; 7: b`
    // the value 1 and the range 3..5 both jump to labels[0], and 7 jumps to labels[1].
    std::vector<TQZVLabel*> labels;
    labels.reserve(FSelectors.size());
    for (std::size_t i = 0; i < FSelectors.size(); ++i)
        labels.push_back(code.CreateLabel());
    TQZVLabel* elseLabel = code.CreateLabel();
    TQZVLabel* endLabel = code.CreateLabel();
    FCaseExpr->EmitByteCode(C);
    // All tests are emitted before any branch, so a value listed twice goes to the selector that
    // comes first.
    for (std::size_t i = 0; i < FSelectors.size(); ++i) {
        for (TQZVCaseLabel& label : FSelectors[i].FLabels) {
            label.FFirstExpr->EmitByteCode(C);
            if (label.FSecondExpr)
                label.FSecondExpr->EmitByteCode(C);
            const SourcePosScope pos(code, label.FSourcePos);
            code.Emit(label.FSecondExpr ? icCaseJmpIfInRange : icCaseJmpIfEqual, labels[i]);
        }
    }
    // No label matched, so the selector is still on the stack and has to be removed before the
    // else part.
    code.Emit(icPop);
    code.Emit(icJump, elseLabel);
    for (std::size_t i = 0; i < FSelectors.size(); ++i) {
        code.BindLabel(labels[i]);
        FSelectors[i].FStmt->EmitByteCode(C);
        // A branch does not run on into the next one.
        code.Emit(icJump, endLabel);
    }
    code.BindLabel(elseLabel);
    FElseStmts.Emit(C);
    code.BindLabel(endLabel);
}

void TQZVRaiseStmt::DoEmit(TQZVContext& C)
{
    if (FExpr) {
        FExpr->EmitByteCode(C);
        C.Code.Emit(icRaise);
        return;
    }
    // The parser accepts a bare raise only inside an except part.
    Q_ASSERT(C.CurReraise);
    // The operand is the cell in which the enclosing except block keeps its exception. For nested
    // handlers CurReraise names the innermost one.
    if (C.CurReraise)
        C.Code.Emit(isReraise, std::intptr_t(C.CurReraise->FExceptionVar));
}

void TQZVTryStmt::DoEmit(TQZVContext& C)
{
    // The first instruction of a try is no stop point: its statements carry their own.
    C.Code.ManualResetNextInstrBreakable();
    if (FTryStmtType == ttExcept)
        EmitExcept(C);
    else
        EmitFinally(C);
}

void TQZVTryStmt::EmitExcept(TQZVContext& C)
{
    TQZVByteCode& code = C.Code;
    TQZVLabel* endLabel = code.CreateLabel();
    TQZVTry* block = beginProtectedBlock(C, FSourcePos, false);
    // The try part keeps the outer Exit, Break and Continue labels; the handler below gets labels
    // of its own.
    FTryStmtList.Emit(C);
    code.EndProtectedBlock();
    code.Emit(icJump, endLabel);

    TQZVAbstractNamespace* outerNamespace = C.CurNamespace;
    const TQZVEBC outer = C.CurEBC;
    // Break and Continue targets are set together wherever CurEBC is changed, so BreakL alone
    // tells whether a loop is around.
    const bool inLoop = outer.BreakL != nullptr;
    TQZVLabel* exitLabel = code.CreateLabel();
    TQZVLabel* breakLabel = inLoop ? code.CreateLabel() : nullptr;
    TQZVLabel* continueLabel = inLoop ? code.CreateLabel() : nullptr;

    code.BeginExcHdrCode(block);
    code.BindLabel(block->FHandlerLabel);
    // The exception may come from a nested handler branch that had its own namespace current, so
    // the handler first goes back to the namespace of this `try`.
    code.Emit(icSetNamespace, outerNamespace);
    {
        const ContextGuard guard(C);
        C.CurReraise = block;
        // The labels are in the order Exit, Break, Continue. They point to code emitted at the end
        // of the handler, which ends the exception before going to the outer target.
        C.CurEBC = {exitLabel, breakLabel, continueLabel};
        if (!FExceptionBlock) {
            FExceptStmtList.Emit(C);
            // A plain statement list handles whatever was raised, even when the list is empty. The
            // exception is finished and execution goes on after the `try`.
            code.Emit(icExceptDone);
            code.Emit(icJump, endLabel);
        } else {
            TQZVLabel* noMatch = code.CreateLabel();
            std::vector<TQZVLabel*> branchLabels;
            // The class tests of all branches come first, in source order, so the first `on` that
            // matches wins. They are emitted in the outer namespace, where the branch variables
            // are not yet visible.
            for (const auto& branch : FExceptionBlock->FBlocks) {
                branchLabels.push_back(code.CreateLabel());
                const SourcePosScope pos(code, branch->FSourcePos);
                branch->FExpr->EmitByteCode(C);
                code.Emit(icExceptJmpIfIs, code.AddExcJmp(block, branchLabels.back()));
            }
            code.Emit(icJump, noMatch);
            for (std::size_t i = 0; i < FExceptionBlock->FBlocks.size(); ++i) {
                TQZVExceptionSubBlock& branch = *FExceptionBlock->FBlocks[i];
                const SourcePosScope pos(code, branch.FSourcePos);
                // A name id of zero or more means the branch declares a variable. It then needs a
                // cell and a namespace that makes the name visible in this branch only.
                if (branch.Name() >= 0) {
                    Q_ASSERT_X(!branch.FNamespace, "TQZVTryStmt", "branch namespace created twice");
                    const int cell = code.AddLocalVar();
                    branch.FNamespace = std::make_unique<TQZVExcSubBlockNamespace>(
                        branch.Name(), branch.FStrName, cell, outerNamespace);
                    code.BindLabel(branchLabels[i]);
                    code.Emit(icSetNamespace,
                              static_cast<TQZVAbstractNamespace*>(branch.FNamespace.get()));
                    // The exception is fetched from the block's cell and stored in the branch
                    // variable before the first statement can use it.
                    code.Emit(icExceptToVar, std::intptr_t(block->FExceptionVar));
                    code.Emit(icAssignLocalVar, std::intptr_t(cell));
                    // The namespace used while emitting has to change together with the one the
                    // icSetNamespace instruction sets at run time; both go back after the
                    // statement, so the next branch does not see this variable.
                    C.CurNamespace = branch.FNamespace.get();
                    branch.FStmt->EmitByteCode(C);
                    C.CurNamespace = outerNamespace;
                    code.Emit(icSetNamespace, outerNamespace);
                } else {
                    code.BindLabel(branchLabels[i]);
                    branch.FStmt->EmitByteCode(C);
                }
                code.Emit(icExceptDone);
                code.Emit(icJump, endLabel);
            }
            code.BindLabel(noMatch);
            if (FExceptionBlock->FHasElse) {
                const SourcePosScope pos(code, FExceptionBlock->FElseSourcePos);
                FExceptionBlock->FElseStmtList.Emit(C);
                code.Emit(icExceptDone);
                code.Emit(icJump, endLabel);
            } else {
                // With no matching branch and no `else`, the exception is raised again for the
                // next handler outside.
                code.Emit(isReraise, std::intptr_t(block->FExceptionVar));
            }
        }
    }
    // Leaving a handler by Exit, Break or Continue finishes the handled exception first. A
    // branch with a variable may be left this way, so the outer namespace is made current.
    dialect::TQZVExitRoute routes[] = {{outer.BreakL, false, breakLabel},
                                       {outer.ContinueL, false, continueLabel},
                                       {outer.ExitL, true, exitLabel}};
    // The code above cannot run into this part, since each path through the handler ends in a jump
    // or a reraise.
    dialect::EmitHandlerExits(code, outerNamespace, routes);
    code.EndExcHdrCode(block);
    code.BindLabel(endLabel);
}

// The finally part runs on every way out of the try part: falling through, Exit, Break and
// Continue (the loop routes only inside a loop), and an exception, which it raises again.
void TQZVTryStmt::EmitFinally(TQZVContext& C)
{
    // With nothing to run on the way out, the try part is emitted as plain statements, without a
    // protected block.
    if (FFinallyStmtList.FItems.empty()) {
        FTryStmtList.Emit(C);
        return;
    }
    const TQZVEBC outer = C.CurEBC;
    TQZVTry* block = beginProtectedBlock(C, FSourcePos, true);
    dialect::TQZVExitRoute routes[] = {{outer.BreakL, false, nullptr},
                                       {outer.ContinueL, false, nullptr},
                                       {outer.ExitL, true, nullptr}};
    dialect::EmitFinallyBlock(
        C.Code, block, C.CurNamespace, routes,
        [&] {
            const ContextGuard guard(C);
            // The routes are listed as Break, Continue, Exit but the context wants Exit, Break,
            // Continue, hence the indexes 2, 0, 1. The Inner labels start as null and are read
            // here, inside the callback, after the block emitter has had the chance to fill them
            // in.
            C.CurEBC = {routes[2].Inner, routes[0].Inner, routes[1].Inner};
            FTryStmtList.Emit(C);
        },
        [&](TQZVLabel* ABadLabel) {
            const ContextGuard guard(C);
            // Exit, Break and Continue that would leave the finally part go to the bad label. A
            // loop inside the finally part still works, as it sets its own Break and Continue
            // labels for its body.
            C.CurEBC = {ABadLabel, ABadLabel, ABadLabel};
            FFinallyStmtList.Emit(C);
        });
}

// ---- declarations ---------------------------------------------------------------------------

void TQZVGlobalVarIniter::Emit(TQZVAbstractNamespace& ANamespace, TQZVByteCode& AByteCode)
{
    TQZVContext C{AByteCode, nullptr, &ANamespace, {}};
    const SourcePosScope pos(AByteCode, FIniter->FSourcePos);
    // Initializers do not go through TQZVStatement::EmitByteCode, so they make their own stop
    // point.
    AByteCode.SetNextInstrBreakable();
    FIniter->EmitByteCode(C);
    AByteCode.Emit(icAssignGlobalVar, FVar);
}

void TQZVGlobalConstIniter::Emit(TQZVAbstractNamespace& ANamespace, TQZVByteCode& AByteCode)
{
    TQZVContext C{AByteCode, nullptr, &ANamespace, {}};
    const SourcePosScope pos(AByteCode, FIniter->FSourcePos);
    AByteCode.SetNextInstrBreakable();
    FIniter->EmitByteCode(C);
    // Constants have an instruction of their own for this first and only store by the initializer.
    AByteCode.Emit(icAssignGlobalConst, FConst);
}

// Entry code, before the statements: value parameters become the routine's own copies (a
// caller's variable arrives by reference, and the routine must not see the caller change it
// meanwhile); then the constants and the variables' initializers, in declaration order.
void TQZVProcedureDecl::EmitByteCode(TQZVAbstractNamespace& AGlobalNamespace)
{
    Q_ASSERT_X(!FLocalNamespace, "TQZVProcedureDecl", "local namespace created twice");
    FLocalNamespace = std::make_unique<TQZVProcLocalNamespace>(*this, &AGlobalNamespace);
    TQZVByteCode& code = *FByteCode;
    code.BeginEmit(StrName(), FLocalNamespace.get(), FSourcePos);
    // Cells are handed out for all variables and constants before any code is emitted, so Lookup
    // has a valid index whichever initializer names which local.
    for (TQZVLocalVarDecl* var : FLocalVars)
        var->FIndex = code.AddLocalVar();
    for (TQZVLocalConstDecl* constant : FLocalConsts)
        constant->FIndex = code.AddLocalVar();
    TQZVContext C{code, nullptr, FLocalNamespace.get(), {}};
    for (const TQZVParamDecl* param : FParams) {
        // `const` and by-reference parameters keep the argument as the caller passed it.
        if (param->FParamInfo.Kind != pkSimple)
            continue;
        // Taking a reference to a value parameter first replaces a caller's reference in the
        // argument cell by a copy of its value.
        code.Emit(icPushArgRef, param->FParamInfo.pack());
        // The reference itself is not wanted, only the copy made while taking it.
        code.Emit(icPop);
    }
    // All constants come before all variables, wherever they were declared. A variable's
    // initializer can therefore use each constant, while a constant's expression runs before the
    // variables have been initialised. Being entry code, this is evaluated again at each call.
    for (TQZVLocalConstDecl* constant : FLocalConsts) {
        constant->FExpr->EmitByteCode(C);
        const SourcePosScope pos(code, constant->FExpr->FSourcePos);
        code.Emit(icAssignLocalVar, std::intptr_t(constant->FIndex));
    }
    for (TQZVLocalVarDecl* var : FLocalVars) {
        if (!var->FExpr)
            continue;
        var->FExpr->EmitByteCode(C);
        const SourcePosScope pos(code, var->FExpr->FSourcePos);
        code.Emit(icAssignLocalVar, std::intptr_t(var->FIndex));
    }
    FStmtList.Emit(C);
    {
        // The return carries the position of the routine's `end`, so a debugger can stop there
        // after the last statement.
        const SourcePosScope pos(code, FEndSourcePos);
        code.SetNextInstrBreakable();
        code.Emit(icRet);
    }
    code.EndEmit();
}

// ---- namespaces -----------------------------------------------------------------------------

// A constant answers with the hidden cell that holds its value in the running activation.
TQZVNameSearchRes TQZVProcLocalNamespace::Lookup(int AName) const
{
    // Parameters, variables, constants and the result share one table, which is why AddLocal can
    // refuse a name already used by another kind.
    const TQZVProcLocal* local = FProcedure.FindLocal(AName);
    if (!local)
        return {};
    switch (local->FLocalType) {
    case ltVar:
        return TQZVNameSearchRes::ForLocalVar(static_cast<const TQZVLocalVarDecl*>(local)->FIndex);
    case ltConst:
        return TQZVNameSearchRes::ForLocalVar(static_cast<const TQZVLocalConstDecl*>(local)->FIndex);
    case ltResult:
        return TQZVNameSearchRes::ForResult();
    case ltParam:
        return TQZVNameSearchRes::ForParam(static_cast<const TQZVParamDecl*>(local)->FParamInfo);
    }
    return {};
}

TQZVNameSearchRes TQZVProcLocalNamespace::Find(TQZVThread& AThread, int AName,
                                               const QString& AStrName)
{
    // A local name hides the same name further out; the parent is asked when nothing was found
    // here.
    const TQZVNameSearchRes res = Lookup(AName);
    if (res.Found() || !FParent)
        return res;
    return FParent->Find(AThread, AName, AStrName);
}

TQZVNameSearchRes TQZVProcLocalNamespace::CompileTimeFind(int AName)
{
    // The search order is the same as in Find, so a name means the same thing while compiling and
    // while running.
    const TQZVNameSearchRes res = Lookup(AName);
    if (res.Found() || !FParent)
        return res;
    return FParent->CompileTimeFind(AName);
}

void TQZVProcLocalNamespace::EnumDebugVars(bool ALocalsOnly, const TQZVDebugVarProc& AProc)
{
    for (const TQZVParamDecl* param : FProcedure.FParams)
        AProc(param->FStrName, Lookup(param->Name()));
    for (const TQZVLocalConstDecl* constant : FProcedure.FLocalConsts)
        AProc(constant->FStrName, Lookup(constant->Name()));
    for (const TQZVLocalVarDecl* var : FProcedure.FLocalVars)
        AProc(var->FStrName, Lookup(var->Name()));
    // The parser creates a result for functions only, so a procedure lists none.
    if (FProcedure.FLocalResult)
        AProc(FProcedure.FLocalResult->FStrName, TQZVNameSearchRes::ForResult());
    if (FParent && !ALocalsOnly)
        FParent->EnumDebugVars(ALocalsOnly, AProc);
}

// ---- language -------------------------------------------------------------------------------

std::unique_ptr<IQZVParserBase> TQZVPasLanguage::CreateParser(IQZVParserCallbacks& ACallbacks)
{
    return std::make_unique<TQZVPasParser>(ACallbacks);
}

void TQZVPasLanguage::EnumIntrinsics(const TQZVIntrinsicProc& AProc)
{
    TQZVNameTable& names = TQZVNameTable::Instance();
    // Exit, Break and Continue are ordinary identifiers to the parser, which has no statement for
    // them. These objects are what such a name leads to.
    AProc(std::make_unique<TQZVExitObject>(names.GetNameIndex(u"Exit", true), u"Exit"_s));
    AProc(std::make_unique<TQZVBreakObject>(names.GetNameIndex(u"Break", true), u"Break"_s));
    AProc(std::make_unique<TQZVContinueObject>(names.GetNameIndex(u"Continue", true),
                                               u"Continue"_s));
    EnumPasIntrinsics(AProc);
}

QString TQZVPasLanguage::EmptyValueText() const
{
    return u"Unassigned"_s;
}

QString TQZVPasLanguage::NilValueText() const
{
    return u"nil"_s;
}

QString TQZVPasLanguage::NullValueText() const
{
    return u"Null"_s;
}

QString TQZVPasLanguage::QuoteString(const QString& S) const
{
    // Inner quotes are doubled, as Pascal source requires: `it's` becomes `'it''s'`. The text is
    // copied first because replace works in place.
    return u'\'' + QString(S).replace(u'\'', u"''"_s) + u'\'';
}

} // namespace qzv
