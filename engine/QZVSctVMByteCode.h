// Code units of the script machine: the instruction set, the emitter the compilers drive, the
// stack-depth analysis and the disassembler. Execution lives in QZVSctVM.
#pragma once

#include "Fwd.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace qzv {

// The instruction set, in its fixed numbering (the row order is the code). Breakpoints store the
// original code of a patched instruction, so a row must never move.
//
// X(name, operand, pops, pushes, branchPops, flow, effect)
//   operand:    what Data holds (TQZVOperandKind without the prefix)
//   pops/push:  cells taken from and put on the stack; VarPops means the operand object decides
//   branchPops: further cells popped on the taken branch only (case jumps)
//   flow:       Next falls through; Jump always jumps; Branch may jump or fall through;
//               End leaves the unit or raises; Special is handled by name in the analysis
#define QZV_OPCODES(X)                                                                             \
    X(icBreak, None, 0, 0, 0, Special, "stop check; patched in by breakpoints")                   \
    X(icBreakpointJmp, InstrRef, 0, 0, 0, Special, "continue at the instruction (bp buffer)")     \
    X(icRet, None, 0, 0, 0, End, "leave the code unit")                                           \
    X(icJump, Label, 0, 0, 0, Jump, "jump")                                                       \
    X(icPop, None, 1, 0, 0, Next, "discard the top cell")                                         \
    X(icPush, Count, 0, VarPushes, 0, Next, "reserve n result cells, Empty")                      \
    X(icPush0, None, 0, 1, 0, Next, "push Integer 0 (also the empty set)")                        \
    X(icPushUnassigned, None, 0, 1, 0, Next, "push Unassigned")                                   \
    X(icPushLiteral, Value, 0, 1, 0, Next, "push a copy of the literal")                          \
    X(icPushLocalVar, Local, 0, 1, 0, Next, "push a copy of the local")                           \
    X(icPushLocalConst, Value, 0, 1, 0, Next, "push a copy of the local constant")                \
    X(icPushArg, ParamInfo, 0, 1, 0, Next, "push a copy of the argument, references followed")    \
    X(icPushResult, None, 0, 1, 0, Next, "push a copy of the function result")                    \
    X(icPushLocalVarRef, Local, 0, 1, 0, Next, "push a reference to the local")                   \
    X(icPushArgRef, ParamInfo, 0, 1, 0, Next, "push a reference to the argument (by kind)")       \
    X(icPushResultRef, None, 0, 1, 0, Next, "push a reference to the function result")            \
    X(icGreater, None, 2, 1, 0, Next, "left > right")                                             \
    X(icGreaterEqual, None, 2, 1, 0, Next, "left >= right")                                       \
    X(icLess, None, 2, 1, 0, Next, "left < right")                                                \
    X(icLessEqual, None, 2, 1, 0, Next, "left <= right")                                          \
    X(icIn, None, 2, 1, 0, Next, "bit (e mod 32) of set s")                                       \
    X(icIs, None, 2, 1, 0, Next, "type test through OnIsTest")                                    \
    X(icEqual, None, 2, 1, 0, Next, "left = right")                                               \
    X(icRefEqual, None, 2, 1, 0, Next, "same dispatch object")                                    \
    X(icNotEqual, None, 2, 1, 0, Next, "left <> right")                                           \
    X(icRefNotEqual, None, 2, 1, 0, Next, "different dispatch objects")                           \
    X(icPlus, None, 2, 1, 0, Next, "addition")                                                    \
    X(icStrConcat, None, 2, 1, 0, Next, "string concatenation")                                   \
    X(icMinus, None, 2, 1, 0, Next, "subtraction")                                                \
    X(icImp, None, 2, 1, 0, Next, "implication")                                                  \
    X(icEqv, None, 2, 1, 0, Next, "equivalence")                                                  \
    X(icOr, None, 2, 1, 0, Next, "or")                                                            \
    X(icXor, None, 2, 1, 0, Next, "exclusive or")                                                 \
    X(icMultiply, None, 2, 1, 0, Next, "multiplication")                                          \
    X(icDivide, None, 2, 1, 0, Next, "real division")                                             \
    X(icIntDiv, None, 2, 1, 0, Next, "integer division")                                          \
    X(icMod, None, 2, 1, 0, Next, "remainder")                                                    \
    X(icAnd, None, 2, 1, 0, Next, "and")                                                          \
    X(icShl, None, 2, 1, 0, Next, "shift left")                                                   \
    X(icShr, None, 2, 1, 0, Next, "logical shift right")                                          \
    X(icPower, None, 2, 1, 0, Next, "exponentiation (real)")                                      \
    X(icUnaryPlus, None, 1, 1, 0, Next, "no operation")                                           \
    X(icUnaryMinus, None, 1, 1, 0, Next, "negation")                                              \
    X(icUnaryNot, None, 1, 1, 0, Next, "logical or bitwise not")                                  \
    X(icJmpIfTrue, Label, 1, 1, 0, Branch, "jump when the top is true; it stays")                 \
    X(icJmpIfFalse, Label, 1, 1, 0, Branch, "jump when the top is false; it stays")               \
    X(icPopJmpIfTrue, Label, 1, 0, 0, Branch, "pop; jump when it was true")                       \
    X(icPopJmpIfFalse, Label, 1, 0, 0, Branch, "pop; jump when it was false")                     \
    X(icPopJmpIfEqual, Label, 2, 0, 0, Branch, "pop both; jump when equal")                       \
    X(icPopJmpIfNotEqual, Label, 2, 0, 0, Branch, "pop both; jump when not equal")                \
    X(icAddValToSet, None, 2, 1, 0, Next, "set bit e of set s")                                   \
    X(icAddRangeToSet, None, 3, 1, 0, Next, "set bits lo..hi of set s")                           \
    X(icGlobCall, Call, VarPops, 0, 0, Next, "call or read a name resolved at run time")          \
    X(icMemberCall, Call, VarPops, 0, 0, Next, "call or read a member of obj")                    \
    X(icUnnamedCall, Call, VarPops, 0, 0, Next, "index obj or call its default member")           \
    X(icGlobCallRef, Call, VarPops, 0, 0, Next, "as icGlobCall, variables give references")       \
    X(icMemberCallRef, Call, VarPops, 0, 0, Next, "as icMemberCall")                              \
    X(icUnnamedCallRef, Call, VarPops, 0, 0, Next, "as icUnnamedCall")                            \
    X(icNewUnnamedCall, Call, VarPops, 0, 0, Next, "create an object through OnNew")              \
    X(icAssignGlobCall, Call, VarPops, 0, 0, Next, "assign to a named target")                    \
    X(icAssignMemberCall, Call, VarPops, 0, 0, Next, "property put of a member of obj")           \
    X(icAssignUnnamedCall, Call, VarPops, 0, 0, Next, "assign to an element of obj")              \
    X(icAssignLValue, None, 2, 0, 0, Next, "store v into the cell r designates")                  \
    X(icAssignLocalVar, Local, 1, 0, 0, Next, "move v into the local")                            \
    X(icAssignArg, ParamInfo, 1, 0, 0, Next, "store v into the argument")                         \
    X(icAssignResult, None, 1, 0, 0, Next, "store v into the function result")                    \
    X(icAssignGlobalVar, VarObject, 1, 0, 0, Next, "store v into the global variable")            \
    X(icAssignGlobalConst, ConstObject, 1, 0, 0, Next, "store v into the global constant")        \
    X(icForInitLValue, For, 2, 0, 0, Next, "remember r as control variable, store v")             \
    X(icForInitLocal, For, 1, 0, 0, Next, "local control variable := v")                          \
    X(icForInc, For, 0, 0, 0, Next, "control variable + 1")                                       \
    X(icForIncStep, For, 0, 0, 0, Next, "control variable + step")                                \
    X(icForDec, For, 0, 0, 0, Next, "control variable - 1")                                       \
    X(icForJmpIfLE, For, 0, 0, 0, Branch, "jump when control variable <= final")                  \
    X(icForJmpIfGE, For, 0, 0, 0, Branch, "jump when control variable >= final")                  \
    X(icForJmpStep, For, 0, 0, 0, Branch, "jump by the sign of the step")                         \
    X(icCaseJmpIfEqual, Label, 1, 0, 1, Branch, "sel v: equal pops both and jumps")               \
    X(icCaseJmpIfInRange, Label, 2, 0, 1, Branch, "sel lo hi: in range pops all and jumps")       \
    X(icRaise, None, 1, 0, 0, End, "raise what OnVarToException makes of v")                      \
    X(isReraise, Local, 0, 0, 0, End, "raise again the exception in these slots")                 \
    X(icRaiseEBCFromFinally, None, 0, 0, 0, End, "error: break/continue/exit out of finally")     \
    X(icCallFinally, Try, 0, 0, 0, Special, "store the return point, run the finally code")      \
    X(icFinallyRet, Try, 0, 0, 0, End, "continue at the stored return point")                     \
    X(icExceptJmpIfIs, ExcJump, 1, 0, 0, Branch, "pop type; jump when the exception is of it")    \
    X(icExceptDone, None, 0, 0, 0, Next, "finish the innermost handled exception")                \
    X(icExceptToVar, Local, 0, 1, 0, Next, "push what OnExceptionToVar makes of it")              \
    X(icSetNamespace, Namespace, 0, 0, 0, Next, "resolve names in this namespace from now on")   \
    X(icArrayCreate, Array, VarPops, 1, 0, Next, "create an array from 2D bounds")                \
    X(icArrayRedimLValue, ArrayRedim, VarPops, 0, 0, Next, "re-dimension the array r designates") \
    X(icArrayRedimLocal, ArrayRedim, VarPops, 1, 0, Next, "re-dimension the array in a local")    \
    X(icEventHandlerMake, ProcName, 0, 1, 0, Next, "push the event handler for the procedure")

// Defines what a code unit consists of and how compiled code is stored. One macro list gives the
// opcodes their numbers here and their operand, stack and flow description through instrInfo. An
// instruction is a 16-byte record whose Data holds a number or a pointer, read back with as<T>().
// TQZVByteCode owns the instructions and the operand objects: a compiler calls BeginEmit, creates
// labels and operands, emits and binds, and finishes with EndEmit, after which label targets and
// stack size can be read. Jumps hold a label and not an index, so they can be emitted before the
// label is bound.
enum TQZVInstrCode : std::uint8_t {
#define QZV_OPCODE_ENUM(name, ...) name,
    QZV_OPCODES(QZV_OPCODE_ENUM)
#undef QZV_OPCODE_ENUM
};

// Each row turns into +1 behind the leading 0, so the count follows the list without being kept by
// hand.
#define QZV_OPCODE_COUNT_ONE(...) +1
inline constexpr int kInstrCodeCount = 0 QZV_OPCODES(QZV_OPCODE_COUNT_ONE);
#undef QZV_OPCODE_COUNT_ONE
static_assert(kInstrCodeCount == 91, "the instruction numbering is fixed");
// The count alone would not notice two rows changing places; these three numbers catch rows that
// are moved across them.
static_assert(icEventHandlerMake == 90 && icCallFinally == 81 && icGlobCall == 52);

// What an instruction's Data holds.
enum class TQZVOperandKind : std::uint8_t {
    // Count, Local and ParamInfo keep a number in Data, and None does not use it. The others keep
    // a pointer: to a QString for ProcName, to an operand object of the unit for Label, Call, For,
    // Try, ExcJump, Array and ArrayRedim. Code that reads Data must choose its type by this kind.
    None, Label, Count, Value, Local, ParamInfo, Call, VarObject, ConstObject, For, Try, ExcJump,
    Namespace, Array, ArrayRedim, ProcName, InstrRef
};

// How an instruction passes control on.
enum class TQZVInstrFlow : std::uint8_t { Next, Jump, Branch, End, Special };

struct TQZVInstrInfo {
    const char* Name;
    TQZVOperandKind Operand;
    std::int8_t Pops;   // VarPops: decided by the operand object
    std::int8_t Pushes; // VarPushes: decided by the operand
    // Comes on top of Pops, for the taken branch only. icCaseJmpIfInRange at depth 3 pops 2 and
    // falls through at 1 with the selector still there; when it jumps, the selector goes too and
    // the depth is 0.
    std::int8_t BranchPops;
    TQZVInstrFlow Flow;
    const char* Effect;
};
// Both markers are -1 because no real count is negative: one that the stack analysis fails to
// replace trips its assertion on the counts.
inline constexpr std::int8_t VarPops = -1;
inline constexpr std::int8_t VarPushes = -1;

const TQZVInstrInfo& instrInfo(int ACode);

// One instruction. Code is a single byte so that a breakpoint patch is one byte store, read by
// running threads without a lock.
struct TQZVInstr {
    std::intptr_t Data = 0;
    std::uint32_t SourceInfo = 0; // bits 0-30 source position; bit 31 breakable
    std::uint8_t Code = 0;
    // Index of the innermost protected block open when the instruction was emitted, usable with
    // TryAt; -1 outside any block.
    std::int8_t TryIndex = -1;

    static constexpr std::uint32_t kBreakableBit = 0x80000000u;
    static constexpr std::uint32_t kSourcePosMask = 0x7fffffffu;

    int SourcePos() const { return int(SourceInfo & kSourcePosMask); }
    bool IsBreakable() const { return (SourceInfo & kBreakableBit) != 0; }
    // T is not checked, so it must follow from the operand kind of Code. Reading an ArrayRedim
    // operand as TQZVArray works because that sole base class lies at the start of the derived
    // object.
    template <class T> T* as() const { return reinterpret_cast<T*>(Data); }
};
// 8 bytes of Data, 4 of source info, 1 each for code and block index, and 2 of padding. With
// 4-byte pointers the sum would be 12, so this also demands a 64-bit target.
static_assert(sizeof(TQZVInstr) == 16);

// Parameter index and kind packed into an instruction's Data.
enum TQZVParamKind : std::uint16_t { pkSimple = 0, pkConst = 1, pkByRef = 2 };
struct TQZVParamInfo {
    std::uint16_t Index = 0;
    TQZVParamKind Kind = pkSimple;

    // The index takes the low 16 bits and the kind those above: index 3 by reference gives 2 *
    // 65536 + 3 = 131075, which unpack splits into 3 and 2 again.
    std::intptr_t pack() const { return std::intptr_t(Index) | (std::intptr_t(Kind) << 16); }
    static TQZVParamInfo unpack(std::intptr_t AData)
    {
        return {std::uint16_t(AData & 0xffff), TQZVParamKind((AData >> 16) & 0xffff)};
    }
};

enum TQZVBracketType : std::uint8_t { bkNon = 0, bkVbRound = 1, bkRound = 2, bkBlock = 3 };

// Base of the operand objects a code unit owns.
class TQZVOperand {
public:
    // Virtual because the unit keeps its operands as pointers to this base and destroys them
    // through it; TQZVCall in particular has a list to free.
    virtual ~TQZVOperand() = default;
};

// Stands for a place in the code that may not be known yet. Instructions point to the label, so
// binding it later reaches every jump that names it, forward jumps included.
class TQZVLabel final : public TQZVOperand {
public:
    // While emitting: index of the bound instruction, -1 while unbound. After EndEmit FTarget
    // points at the (threaded) target instruction.
    int FIndex = -1;
    // Stays null for a label that was never bound or was bound past the last instruction. It
    // points into the unit's own array, which must not move once this is set.
    TQZVInstr* FTarget = nullptr;
};

// Describes one call site and the layout of its cells. From the top down these are the assigned
// value if there is one, the arguments, with FArgsOffset at the deepest of them, the object if
// there is one, and for calls that give a result the result cell. Offsets are distances from the
// top cell, which is 0.
class TQZVCall final : public TQZVOperand {
public:
    TQZVCall() = default;
    ~TQZVCall() override;
    // The object owns the list behind FSites, and two copies would both free it.
    TQZVCall(const TQZVCall&) = delete;
    TQZVCall& operator=(const TQZVCall&) = delete;

    int FName = -1;
    QString FStrName;
    TQZVBracketType FBracketType = bkNon;
    int FArgCount = 0;
    // Is -1 when there are neither arguments nor a value, being the argument count less one;
    // FObjectOffset is then 0, the top cell.
    int FArgsOffset = 0;
    int FResOffset = 0;
    int FObjectOffset = 0;
    std::uint32_t FResMask = 0;
    // Targets for a name that turns out at run time to be Break, Continue or Exit. They may stay
    // null; for icGlobCall the analysis enters each one that is set at operand depth 0.
    TQZVLabel* FBreakLabel = nullptr;
    TQZVLabel* FContinueLabel = nullptr;
    TQZVLabel* FExitLabel = nullptr;

private:
    // What the machine found here when the site last ran (QZVSctVMSiteCache.h).
    friend class TQZVSiteCaches;
    // Head of a list linked through Older, newest entry first. It is mutable because entries are
    // added through a const call, and atomic because several threads may add at the same time.
    mutable std::atomic<const TQZVSiteCache*> FSites{nullptr};
};

class TQZVTry final : public TQZVOperand {
public:
    int FIndex = 0;
    // Null for an outermost block. Following it from TryAt(TryIndex) visits the blocks around an
    // instruction from the inside out.
    TQZVTry* FParent = nullptr;
    int FFinallyRetVar = -1;
    int FExceptionVar = -1;
    // The analysis enters the handler at operand depth 0, but the finally code at the depth of the
    // icCallFinally that runs it. A label left null is skipped.
    TQZVLabel* FFinallyLabel = nullptr;
    TQZVLabel* FHandlerLabel = nullptr;
    // Begin and end of the handler code draw their numbers from one counter, so nesting shows as
    // containment: an outer handler has low 0 and high 3, one inside it 1 and 2, and a later one 4
    // and 5.
    int FHdrHierHigh = -1;
    int FHdrHierLow = -1;

    void AddKnownFinallyRet(TQZVLabel* ALabel) { FKnownFRets.push_back(ALabel); }
    int KnownFinallyRetCount() const { return int(FKnownFRets.size()); }
    // AIndex must lie between 0 and KnownFinallyRetCount() - 1; labels come back in the order they
    // were added.
    TQZVLabel* GetKnownFinallyRets(int AIndex) const { return FKnownFRets[std::size_t(AIndex)]; }

private:
    std::vector<TQZVLabel*> FKnownFRets;
};

class TQZVExcJump final : public TQZVOperand {
public:
    TQZVTry* FTry = nullptr;
    TQZVLabel* FLabel = nullptr;
};

// The initialising, stepping and jumping instructions of a loop can all point to one such object
// and so find the same cells. The variables are indices of locals, with -1 for one that is not
// used.
class TQZVFor final : public TQZVOperand {
public:
    TQZVLabel* FJmpLabel = nullptr;
    int FToVar = -1;
    int FStepVar = -1;
    int FLoopVarRef = -1;
    int FLoopLocalVar = -1;
};

class TQZVArray : public TQZVOperand {
public:
    int FArgsOffset = 0; // distance of the first bound: 2 * FDimCount - 1
    std::uint16_t FElemVarType = 0;
    int FDimCount = 0;
};

class TQZVArrayRedim final : public TQZVArray {
public:
    bool FPreserve = false;
    int FArrayOffset = 0; // 2 * FDimCount
    // With -1 the array is not a local but is designated by the cell at FArrayOffset.
    int FArrayLocalVar = -1;
};

// Serves for one round of emission, since EmitRaw asserts that EndEmit has not run. Pointers
// returned by the Create, Add and Begin methods belong to the unit and die with it, so callers
// must not delete them.
class TQZVByteCode {
public:
    TQZVByteCode();
    ~TQZVByteCode();
    TQZVByteCode(const TQZVByteCode&) = delete;
    TQZVByteCode& operator=(const TQZVByteCode&) = delete;

    // Emitter, in the order a compiler uses it.
    void BeginEmit(const QString& ADescription, TQZVAbstractNamespace* AInitialNamespace,
                   int ASourcePos);
    void BeginSourcePos(int ASourcePos, int& AOldSourcePos);
    void EndSourcePos(int AOldSourcePos);
    // A one-shot mark that EmitRaw puts on the next instruction and clears. If none follows, it
    // waits for whatever is emitted later, unless ManualResetNextInstrBreakable withdraws it.
    void SetNextInstrBreakable() { FNextInstrBreakable = true; }
    void ManualResetNextInstrBreakable() { FNextInstrBreakable = false; }
    TQZVLabel* CreateLabel();
    void BindLabel(TQZVLabel* ALabel);
    void Emit(TQZVInstrCode ACode) { EmitRaw(ACode, 0); }
    // For operands that are plain numbers, such as counts, locals and packed parameters. A literal
    // 0 converts equally well to the pointer overload below, so it needs a cast to compile.
    void Emit(TQZVInstrCode ACode, std::intptr_t AData) { EmitRaw(ACode, AData); }
    void Emit(TQZVInstrCode ACode, const void* AData)
    {
        // Stores the address only, so the object must live as long as the instruction is used.
        // Operands from the Add methods do, since the unit owns them.
        EmitRaw(ACode, reinterpret_cast<std::intptr_t>(AData));
    }
    TQZVCall* AddCall(int AName, const QString& AStrName, TQZVBracketType ABracketType,
                      int AArgCount, bool AHasObject, bool AHasValue, bool AIsResUsed);
    TQZVFor* AddFor(TQZVLabel* AJmpLabel, bool AIsStepUsed);
    TQZVFor* AddFor(TQZVLabel* AJmpLabel, int ALoopLocalVar, bool AIsStepUsed);
    TQZVArray* AddArray(int ADimCount, std::uint16_t AElemVarType);
    TQZVArrayRedim* AddArrayRedim(int ADimCount, std::uint16_t AElemVarType, bool APreserve);
    TQZVArrayRedim* AddArrayRedim(int ADimCount, std::uint16_t AElemVarType, bool APreserve,
                                  int AArrayLocalVar);
    // Indices are never given back, so every local adds a cell to the stack size of a unit that
    // has instructions.
    int AddLocalVar() { return FLocalVarCount++; }
    int AddLocalVarArray(int ALength);
    // The compiler allocates the block's local cells (finally return point, exception slots).
    TQZVTry* BeginProtectedBlock();
    void EndProtectedBlock();
    void BeginExcHdrCode(TQZVTry* ATry) { ATry->FHdrHierLow = FNextExcHdrRangeId++; }
    void EndExcHdrCode(TQZVTry* ATry) { ATry->FHdrHierHigh = FNextExcHdrRangeId++; }
    TQZVExcJump* AddExcJmp(TQZVTry* ATry, TQZVLabel* ALabel);
    void EndEmit();

    const TQZVInstr* GetFirstBreakInstr(int AStartPos, int ALength) const;

    // Read side, used by the machine and the debugger.
    TQZVInstr* Code() { return FCode.get(); }
    const TQZVInstr* Code() const { return FCode.get(); }
    int Count() const { return FCount; }
    // A pointer difference, so AInstr must point into this unit's array.
    int IndexOf(const TQZVInstr* AInstr) const { return int(AInstr - FCode.get()); }
    // Covers the locals as well as the greatest operand depth. It is 0 until EndEmit has computed
    // it.
    int StackSize() const { return FStackSize; }
    int StackLocalsOffset() const { return FStackLocalsOffset; }
    int LocalVarCount() const { return FLocalVarCount; }
    int TryCount() const { return FTryCount; }
    // The index is used as given, so a TryIndex of -1 must be sorted out before the call.
    TQZVTry* TryAt(int AIndex) const { return FTryArray[std::size_t(AIndex)]; }
    TQZVTry* CurrentProtBlock() const { return FCurrentProtBlock; }
    TQZVAbstractNamespace* InitialNamespace() const { return FInitialNamespace; }
    const QString& Description() const { return FDescription; }
    int CurSourcePos() const { return FCurSourcePos; }
    int MinSourcePos() const { return FMinSourcePos; }
    int MaxSourcePos() const { return FMaxSourcePos; }
    bool IsEmitted() const { return FEmitted; }

    // One line per instruction; operand objects shown by what they mean. Values, global
    // objects and namespaces are shown by AFormatter when given (the machine knows them).
    // Debug and tests only.
    using OperandFormatter = QString (*)(TQZVOperandKind AKind, const void* AOperand);
    QString Disassemble(OperandFormatter AFormatter = nullptr) const;
    QString DisassembleInstr(const TQZVInstr& AInstr, OperandFormatter AFormatter = nullptr) const;

private:
    void EmitRaw(TQZVInstrCode ACode, std::intptr_t AData);
    template <class T> T* own(std::unique_ptr<T> AItem);
    void ThreadLabels();
    void ComputeStackSize();

    // FCodeLength is the capacity and FCount the part in use; the slots between hold default
    // instructions.
    std::unique_ptr<TQZVInstr[]> FCode;
    int FCodeLength = 0;
    int FCount = 0;
    // Sole owner of the operand objects. FLabels and FTryArray list some of the same objects by
    // plain pointer and free nothing.
    std::vector<std::unique_ptr<TQZVOperand>> FItems;
    std::vector<TQZVLabel*> FLabels;
    int FTryCount = 0;
    std::vector<TQZVTry*> FTryArray;
    TQZVTry* FCurrentProtBlock = nullptr;
    int FStackSize = 0;
    int FStackLocalsOffset = 0;
    TQZVAbstractNamespace* FInitialNamespace = nullptr;
    int FNextExcHdrRangeId = 0;
    // Is -1 before BeginEmit and after EndEmit, which lets EmitRaw assert that it is called
    // between the two.
    int FCurSourcePos = -1;
    int FMaxSourcePos = -1;
    // Starts at the largest position so that the first instruction can only lower it, just as
    // FMaxSourcePos starts at -1 to be raised.
    int FMinSourcePos = 0x7fffffff;
    bool FNextInstrBreakable = false;
    bool FEmitted = false;
    QString FDescription;
    // Doubles as the next free local index.
    int FLocalVarCount = 0;
};

// Protected blocks per code unit: TryIndex is a signed byte.
inline constexpr int kMaxProtectedBlocks = 128;

} // namespace qzv
