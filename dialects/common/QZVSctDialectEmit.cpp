// Emission helpers shared by the dialects' code generators.
#include "QZVSctDialectEmit.h"

namespace qzv::dialect {

// Expects the value on top of the stack; every mode except erStack takes it off. AJmpLabel is read
// only in the two jump modes and may be null in the others.
void FinishEmitRes(TQZVByteCode& ACode, TQZVExprEmitRes AEmitRes, TQZVLabel* AJmpLabel)
{
    switch (AEmitRes) {
    case erNoRes:
        ACode.Emit(icPop);
        break;
    case erStack:
        break;
    case erPopJmpIfTrue:
        ACode.Emit(icPopJmpIfTrue, AJmpLabel);
        break;
    case erPopJmpIfFalse:
        ACode.Emit(icPopJmpIfFalse, AJmpLabel);
        break;
    }
}

// After true the caller must not call FinishEmitRes, as nothing was pushed. After false the value
// is on the stack and the mode is still to be applied.
bool EmitLiteral(TQZVByteCode& ACode, const Variant& AValue, TQZVExprEmitRes AEmitRes,
                 TQZVLabel* AJmpLabel)
{
    if (isJump(AEmitRes) && AValue.vt() == VT_BOOL) {
        // True under erPopJmpIfTrue, or false under erPopJmpIfFalse, becomes a plain jump. The
        // other two pairs emit nothing and fall through.
        if ((AValue.boolVal() != 0) == (AEmitRes == erPopJmpIfTrue))
            ACode.Emit(icJump, AJmpLabel);
        return true;
    }
    // Only a 32-bit integer zero takes the short form. A zero of another type, such as a double,
    // is pushed as a literal and keeps its type.
    if (AValue.vt() == VT_I4 && AValue.i4() == 0)
        ACode.Emit(icPush0);
    else if (AValue.isEmpty())
        ACode.Emit(icPushUnassigned);
    else
        ACode.Emit(icPushLiteral, &AValue);
    return false;
}

// Works together with EndShortCircuit, which tests the left value itself when the node's mode is
// erStack and binds Done when one was created here. For None the left operand is simply left on
// the stack.
void BeginChainLeft(TQZVByteCode& ACode, TQZVShortCircuit AKind, TQZVChainStep& AStep,
                    TQZVExprEmitRes& ALeftRes, TQZVLabel*& ALeftJmp)
{
    ALeftRes = erStack;
    ALeftJmp = nullptr;
    if (AKind == TQZVShortCircuit::None)
        return;
    // The jump that fires when the left operand settles the result: on true for Or, on false for
    // And.
    const TQZVExprEmitRes decides = AKind == TQZVShortCircuit::Or ? erPopJmpIfTrue : erPopJmpIfFalse;
    if (AStep.Res == erStack) {
        AStep.Done = ACode.CreateLabel();
    } else if (AStep.Res == decides) {
        // Either operand deciding takes the jump.
        ALeftRes = decides;
        ALeftJmp = AStep.Jmp;
    } else {
        // The left operand decides the whole: past the right one.
        AStep.Done = ACode.CreateLabel();
        // Example: `a or b` with erPopJmpIfFalse to L. A true `a` jumps to Done, just after `b`,
        // and so falls through as true; a false `a` runs `b`, which jumps to L when false. erNoRes
        // comes here too: a true `a` skips `b`.
        ALeftRes = decides;
        ALeftJmp = AStep.Done;
    }
}

void EmitDesignatorChain(TQZVByteCode& ACode, std::span<const TQZVChainItem> AItems,
                         TQZVDesignatorForm AForm, const TQZVNameSearchRes& ADirect,
                         const std::function<void(int AItem)>& AEmitArgs,
                         const std::function<void()>& AEmitValue, const TQZVCallLabels& ALabels,
                         bool ADirectReadOnly)
{
    using Form = TQZVDesignatorForm;
    const int last = int(AItems.size()) - 1;
    const bool direct = ADirect.Found();
    // One cell per call that yields a value: `a.b.c` read without a direct item needs 3, with a
    // direct `a` 2, and as an assignment target one less, since the assigning call yields none. An
    // empty chain gives 0 or less and emits nothing.
    const int resultCells = (last + 1) - (direct ? 1 : 0) - (AForm == Form::Assignment ? 1 : 0);
    if (resultCells > 0)
        ACode.Emit(icPush, std::intptr_t(resultCells));

    for (int i = 0; i <= last; ++i) {
        const TQZVChainItem& item = AItems[std::size_t(i)];
        const SourcePosScope pos(ACode, item.SourcePos);
        // Items before the last are read as values, whatever the form of the whole chain.
        const Form form = i == last ? AForm : Form::Value;
        if (i == 0 && direct) {
            const bool local = ADirect.ObjKind == srLocalVar;
            const bool param = ADirect.ObjKind == srParam;
            // The operand depends on the kind: a local's index, a packed parameter description, or
            // 0 for the result, which is also what any other found kind is treated as.
            const std::intptr_t data = local   ? std::intptr_t(ADirect.LocalVarIndex)
                                       : param ? ADirect.ParamInfo.pack()
                                               : 0;
            TQZVInstrCode instr;
            switch (form) {
            case Form::Assignment:
                AEmitValue();
                instr = local ? icAssignLocalVar : param ? icAssignArg : icAssignResult;
                break;
            case Form::Reference:
                if (!ADirectReadOnly) {
                    instr = local ? icPushLocalVarRef : param ? icPushArgRef : icPushResultRef;
                    break;
                }
                [[fallthrough]];
            default:
                instr = local ? icPushLocalVar : param ? icPushArg : icPushResult;
                break;
            }
            ACode.Emit(instr, data);
            continue;
        }
        AEmitArgs(i);
        // The assigned value is emitted after the item's arguments, so it lies above them on the
        // stack.
        if (form == Form::Assignment)
            AEmitValue();
        const bool named = item.Name >= 0;
        TQZVInstrCode instr = icGlobCall;
        // A creating item uses its own instruction in every form, and its call is not marked as an
        // assignment below.
        if (item.IsNew) {
            instr = icNewUnnamedCall;
        } else {
            switch (form) {
            case Form::Value:
                instr = i == 0 ? icGlobCall : named ? icMemberCall : icUnnamedCall;
                break;
            case Form::Reference:
                instr = i == 0 ? icGlobCallRef : named ? icMemberCallRef : icUnnamedCallRef;
                break;
            case Form::Assignment:
                instr = i == 0 ? icAssignGlobCall : named ? icAssignMemberCall : icAssignUnnamedCall;
                break;
            }
        }
        // Static, so that an item without a name can pass a reference to a string that outlives
        // this call.
        static const QString kNoName;
        TQZVCall* call = ACode.AddCall(item.Name, item.StrName ? *item.StrName : kNoName,
                                       item.Bracket, item.ArgCount, i > 0,
                                       form == Form::Assignment && !item.IsNew, item.IsResultUsed);
        call->FExitLabel = ALabels.ExitL;
        call->FBreakLabel = ALabels.BreakL;
        call->FContinueLabel = ALabels.ContinueL;
        ACode.Emit(instr, call);
    }
}

TQZVTry* BeginProtectedBlock(TQZVByteCode& ACode, bool AFinally)
{
    // Checked before anything is allocated: a null result leaves the code unit unchanged.
    if (ACode.TryCount() >= kMaxProtectedBlocks)
        return nullptr;
    TQZVTry* block = ACode.BeginProtectedBlock();
    if (AFinally) {
        block->FFinallyRetVar = ACode.AddLocalVar();
        block->FFinallyLabel = ACode.CreateLabel();
    }
    block->FExceptionVar = ACode.AddLocalVarArray(2);
    block->FHandlerLabel = ACode.CreateLabel();
    return block;
}

// The finally part is emitted once and called from every way out. The code lies in this order:
// protected part, finally part, one stub per taken route, the bad-exit raise, the exception
// handler, the end.
void EmitFinallyBlock(TQZVByteCode& ACode, TQZVTry* ABlock, TQZVAbstractNamespace* ANamespace,
                      std::span<TQZVExitRoute> ARoutes, const std::function<void()>& AEmitProtected,
                      const std::function<void(TQZVLabel* ABadLabel)>& AEmitFinally)
{
    TQZVLabel* endLabel = ACode.CreateLabel();
    TQZVLabel* badLabel = ACode.CreateLabel();
    // The inner labels must exist before AEmitProtected runs, because its jumps go to them.
    for (TQZVExitRoute& route : ARoutes)
        route.Inner = route.Taken() ? ACode.CreateLabel() : nullptr;

    AEmitProtected();
    ACode.EndProtectedBlock();

    std::vector<TQZVLabel*> returns;
    // Binds a label right behind each call, where the finally part returns to. Falling through
    // plus two taken routes records three such points, handed to the block at the end.
    auto callFinally = [&] {
        ACode.Emit(icCallFinally, ABlock);
        returns.push_back(ACode.CreateLabel());
        ACode.BindLabel(returns.back());
    };
    callFinally();
    ACode.Emit(icJump, endLabel);

    ACode.BeginExcHdrCode(ABlock);
    ACode.BindLabel(ABlock->FFinallyLabel);
    AEmitFinally(badLabel);
    ACode.Emit(icFinallyRet, ABlock);
    ACode.EndExcHdrCode(ABlock);

    for (const TQZVExitRoute& route : ARoutes) {
        if (!route.Inner)
            continue;
        ACode.BindLabel(route.Inner);
        callFinally();
        // Outer wins over IsReturn: inside another protected statement a procedure exit can go on
        // to that statement's stub, so its finally part runs as well.
        if (route.Outer)
            ACode.Emit(icJump, route.Outer);
        else
            ACode.Emit(icRet);
    }
    ACode.BindLabel(badLabel);
    ACode.Emit(icRaiseEBCFromFinally);

    ACode.BindLabel(ABlock->FHandlerLabel);
    // The namespace is set first, so the finally part runs in ANamespace wherever the exception
    // was raised. The exception is raised again only once that part has returned.
    ACode.Emit(icSetNamespace, ANamespace);
    ACode.Emit(icCallFinally, ABlock);
    ACode.Emit(isReraise, std::intptr_t(ABlock->FExceptionVar));
    ACode.BindLabel(endLabel);
    for (TQZVLabel* ret : returns)
        ABlock->AddKnownFinallyRet(ret);
}

// A handler left by a jump finishes its exception first. A clause with a variable may be left
// this way, so the handler's outer namespace is made current again: the variable must not stay
// visible after it.
void EmitHandlerExits(TQZVByteCode& ACode, TQZVAbstractNamespace* ANamespace,
                      std::span<TQZVExitRoute> ARoutes)
{
    for (const TQZVExitRoute& route : ARoutes) {
        // Looks at Inner alone, not at Taken(). The labels are made by the caller, who must leave
        // Inner null for a route that needs no code here.
        if (!route.Inner)
            continue;
        ACode.BindLabel(route.Inner);
        ACode.Emit(icSetNamespace, ANamespace);
        ACode.Emit(icExceptDone);
        if (route.Outer)
            ACode.Emit(icJump, route.Outer);
        else
            ACode.Emit(icRet);
    }
}

} // namespace qzv::dialect
