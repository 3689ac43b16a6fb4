// Emission helpers every dialect's code generator uses: the result modes of an expression,
// position stamping, literals, short-circuit `and`/`or`, designator chains, and protected
// blocks with the routes that leave them (finally parts, exception handlers).
//
// The helpers know instructions, not syntax trees: a dialect hands in its operands as emitters.
#pragma once

#include <engine/QZVSctVMByteCode.h>
#include <engine/QZVSctVMCompBase.h>

#include <platform/ole/Variant.h>

#include <QString>

#include <functional>
#include <span>
#include <vector>

namespace qzv::dialect {

// What an expression's emitter does with the value.
enum TQZVExprEmitRes : quint8 {
    erNoRes = 0,         // not wanted
    erStack = 1,         // left on the stack
    erPopJmpIfTrue = 2,  // consumed by a jump to the given label when true
    erPopJmpIfFalse = 3, // ... when false
};

inline bool isJump(TQZVExprEmitRes AEmitRes)
{
    return AEmitRes == erPopJmpIfTrue || AEmitRes == erPopJmpIfFalse;
}

inline TQZVExprEmitRes oppositeJump(TQZVExprEmitRes AEmitRes)
{
    return AEmitRes == erPopJmpIfTrue ? erPopJmpIfFalse : erPopJmpIfTrue;
}

// Stamps a position on everything emitted in its scope.
class SourcePosScope {
public:
    SourcePosScope(TQZVByteCode& ACode, int APos) : FCode(ACode) { FCode.BeginSourcePos(APos, FOld); }
    ~SourcePosScope() { FCode.EndSourcePos(FOld); }
    SourcePosScope(const SourcePosScope&) = delete;
    SourcePosScope& operator=(const SourcePosScope&) = delete;

private:
    TQZVByteCode& FCode;
    int FOld = -1;
};

// Restores a saved value when the scope ends, errors included.
template <class T> class Restore {
public:
    Restore(T& ARef, T ANew) : FRef(ARef), FSaved(ARef) { FRef = ANew; }
    ~Restore() { FRef = FSaved; }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    T& FRef;
    T FSaved;
};

// The value an expression left on the stack, consumed as AEmitRes asks: dropped, kept, or
// tested by a conditional jump to AJmpLabel.
void FinishEmitRes(TQZVByteCode& ACode, TQZVExprEmitRes AEmitRes, TQZVLabel* AJmpLabel);

// A literal's push. A Boolean literal in a jump mode decides at compile time (jump always or
// never) and returns true: the mode is consumed. AValue must live as long as the code.
bool EmitLiteral(TQZVByteCode& ACode, const Variant& AValue, TQZVExprEmitRes AEmitRes,
                 TQZVLabel* AJmpLabel);

// ---- chains of binary operators ---------------------------------------------------------------

// Which operand value decides a short-circuit operator: `or` is decided by a true left operand,
// `and` by a false one. As a value the result is the deciding operand, never a bitwise
// combination; the right operand runs only when the left one does not decide.
enum class TQZVShortCircuit : quint8 { None, Or, And };

// A node of a chain being emitted: the mode it was asked for, and the label a short-circuit
// operator binds after its right operand. OldPos is the position before the node's own.
struct TQZVChainStep {
    TQZVExprEmitRes Res = erStack;
    TQZVLabel* Jmp = nullptr;
    TQZVLabel* Done = nullptr;
    int OldPos = -1;
};

// The mode a node's left operand is emitted in, given the node's own (AStep); a short-circuit
// node whose left operand jumps past the right one gets AStep.Done.
void BeginChainLeft(TQZVByteCode& ACode, TQZVShortCircuit AKind, TQZVChainStep& AStep,
                    TQZVExprEmitRes& ALeftRes, TQZVLabel*& ALeftJmp);

// A short-circuit node's code after its left operand: the right operand in the mode it takes,
// then AStep.Done. ARight(mode, label) emits the right operand.
template <class F>
void EndShortCircuit(TQZVByteCode& ACode, TQZVShortCircuit AKind, const TQZVChainStep& AStep,
                     F&& ARight)
{
    if (AStep.Res == erStack) {
        ACode.Emit(AKind == TQZVShortCircuit::Or ? icJmpIfTrue : icJmpIfFalse, AStep.Done);
        ACode.Emit(icPop);
        ARight(erStack, nullptr);
    } else {
        ARight(AStep.Res, AStep.Jmp);
    }
    if (AStep.Done)
        ACode.BindLabel(AStep.Done);
}

// Emits the binary node ATop and the chain below it. Chains of binary operators grow down their
// left operands (`a + b + c` is `(a + b) + c`) and may be as long as the text, so the chain is
// walked in a loop: down the left operands, deciding each one's mode, then the first operand,
// then each node's right operand and operator from the bottom up. The nodes below ATop get
// their own positions; ATop's is its caller's business. True when ATop consumed its mode.
//
// AOps describes the dialect's nodes:
//   Node* Left(Node&)                      the left operand when it is a node of the chain
//   TQZVShortCircuit ShortCircuit(Node&)
//   int SourcePos(Node&)
//   void EmitLeft(Node&, mode, label)      the left operand of the bottom node
//   void EmitRight(Node&, mode, label)
//   bool EmitOperator(Node&, mode, label)  both operands pushed: the operator's instruction;
//                                          true when it consumed the mode itself
template <class Node, class Ops>
bool EmitBinaryChain(TQZVByteCode& ACode, Node& ATop, TQZVExprEmitRes AEmitRes,
                     TQZVLabel* AJmpLabel, Ops& AOps)
{
    struct Item {
        Node* N;
        TQZVChainStep Step;
    };
    std::vector<Item> chain;
    Item next{&ATop, {AEmitRes, AJmpLabel}};
    for (;;) {
        chain.push_back(next);
        Item& item = chain.back();
        TQZVExprEmitRes leftRes = erStack;
        TQZVLabel* leftJmp = nullptr;
        BeginChainLeft(ACode, AOps.ShortCircuit(*item.N), item.Step, leftRes, leftJmp);
        Node* left = AOps.Left(*item.N);
        if (!left) {
            AOps.EmitLeft(*item.N, leftRes, leftJmp);
            break;
        }
        next = Item{left, {leftRes, leftJmp}};
        ACode.BeginSourcePos(AOps.SourcePos(*left), next.Step.OldPos);
    }
    for (std::size_t i = chain.size(); i-- > 0;) {
        Item& item = chain[i];
        const TQZVShortCircuit kind = AOps.ShortCircuit(*item.N);
        bool handled = true;
        if (kind != TQZVShortCircuit::None) {
            EndShortCircuit(ACode, kind, item.Step, [&](TQZVExprEmitRes ARes, TQZVLabel* AJmp) {
                AOps.EmitRight(*item.N, ARes, AJmp);
            });
        } else {
            AOps.EmitRight(*item.N, erStack, nullptr);
            handled = AOps.EmitOperator(*item.N, item.Step.Res, item.Step.Jmp);
        }
        if (i == 0)
            return handled;
        if (!handled)
            FinishEmitRes(ACode, item.Step.Res, item.Step.Jmp);
        ACode.EndSourcePos(item.Step.OldPos);
    }
    return true;
}

// Frees a chain held by its top node's left operand one node at a time, from the top: each
// node is deleted after its left operand has been taken out of it, so destruction does not
// recurse along the chain. ALeft is the top node's left operand.
template <class Node, class Ptr> void FreeBinaryChain(Ptr ALeft)
{
    while (auto* node = dynamic_cast<Node*>(ALeft.get()))
        ALeft = std::move(node->FLeftExpr);
}

// ---- designator chains ------------------------------------------------------------------------

// How a designator is used; only the last item's instruction differs.
enum class TQZVDesignatorForm : quint8 { Value, Reference, Assignment };

// One link of a chain as the emitter needs it.
struct TQZVChainItem {
    int Name = -1;              // -1: an unnamed item (a further bracket list)
    const QString* StrName = nullptr;
    TQZVBracketType Bracket = bkNon;
    int ArgCount = 0;
    bool IsResultUsed = true;
    bool IsNew = false;         // the creating item of a `New` expression
    int SourcePos = 0;
};

// Where the pseudo-procedures Exit, Break and Continue lead from a call site (null: nowhere).
struct TQZVCallLabels {
    TQZVLabel* ExitL = nullptr;
    TQZVLabel* BreakL = nullptr;
    TQZVLabel* ContinueL = nullptr;
};

// Emits a designator chain. Item 0 is resolved by name, every later item applies to the value
// of the one before. ADirect, when found (a local variable, a parameter or the result that the
// dialect resolved at compile time for item 0 without brackets), reaches item 0 without a call
// descriptor or result cell. The result cells of all calls are reserved first.
// AEmitArgs(i) emits item i's arguments (in reference form, so by-reference parameters receive
// the caller's variables); AEmitValue the assigned value (assignment form only). ADirectReadOnly:
// the direct cell holds a value nothing may change (a Pascal local constant), so its reference
// form pushes a copy.
void EmitDesignatorChain(TQZVByteCode& ACode, std::span<const TQZVChainItem> AItems,
                         TQZVDesignatorForm AForm, const TQZVNameSearchRes& ADirect,
                         const std::function<void(int AItem)>& AEmitArgs,
                         const std::function<void()>& AEmitValue, const TQZVCallLabels& ALabels,
                         bool ADirectReadOnly = false);

// ---- protected blocks -------------------------------------------------------------------------

// A protected block with its local cells (finally return point when AFinally, two exception
// slots), or null when the code unit already holds kMaxProtectedBlocks: the instruction's
// protected-block index is a signed byte, so the dialect reports its own compile error.
TQZVTry* BeginProtectedBlock(TQZVByteCode& ACode, bool AFinally);

// A way out of a protected part other than falling through its end (Exit, Break, Continue,
// Exit For, ...). Outer is where the way leads outside the statement; a route without one is
// not taken (no label inside either), except the procedure exit (IsReturn), which then leaves
// the code unit.
struct TQZVExitRoute {
    TQZVLabel* Outer = nullptr;
    bool IsReturn = false;
    TQZVLabel* Inner = nullptr; // filled by the emitter: the label the part jumps to instead

    bool Taken() const { return Outer || IsReturn; }
};

// try ... finally: the protected part, then the finally part on every way out: falling through,
// each route, and an exception (re-raised after it). Inside the protected part AEmitProtected
// must send each taken route to its Inner label; inside the finally part every route leads to
// the run-time error "Cannot BREAK, CONTINUE or EXIT out of a FINALLY clause" (ABadLabel given
// to AEmitFinally). ABlock is a block from BeginProtectedBlock(ACode, true).
void EmitFinallyBlock(TQZVByteCode& ACode, TQZVTry* ABlock, TQZVAbstractNamespace* ANamespace,
                      std::span<TQZVExitRoute> ARoutes, const std::function<void()>& AEmitProtected,
                      const std::function<void(TQZVLabel* ABadLabel)>& AEmitFinally);

// The ways out of an exception handler: each taken route's Inner label gets code that makes
// ANamespace current again, finishes the handled exception and continues at Outer (or leaves
// the unit). Call after the handler code, with the routes whose Inner labels it jumped to.
void EmitHandlerExits(TQZVByteCode& ACode, TQZVAbstractNamespace* ANamespace,
                      std::span<TQZVExitRoute> ARoutes);

} // namespace qzv::dialect
