// The interpreter loop and its fast paths. Everything that is not a common case leaves through
// QZV_PROTECT to a named function of QZVSctVM_Slow.cpp or QZVSctVM_Ops.cpp.
#include "QZVSctVM_p.h"

#include <platform/ole/VarArray.h>

#include <atomic>
#include <climits>
#include <cmath>

// Dispatch by computed goto (labels as values) is a GCC and Clang extension.
#pragma GCC diagnostic ignored "-Wpedantic"
#if defined(__GNUC__) && !defined(__clang__)
// Each instruction ends in its own indirect jump, which the branch predictor then learns per
// instruction; GCC would otherwise merge all those tails into one shared jump.
#pragma GCC optimize("no-crossjumping")
#endif

namespace qzv {

namespace {

// Breakpoint patches write Code from the debugging thread while others run; the loop reads it
// as a relaxed atomic byte, which compiles to a plain load.
inline std::uint8_t loadCode(const TQZVInstr* AIP)
{
    return std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(AIP->Code))
        .load(std::memory_order_relaxed);
}

// Two integer cells of which at least one may be an Int64: the machine's 64-bit case (an
// Integer product or sum that overflows becomes an Int64, so loops over large numbers stay on
// it). Integer pairs are tested before this.
inline bool wideOperands(const Variant& ALeft, const Variant& ARight, std::int64_t& AX,
                         std::int64_t& AY)
{
    const VARTYPE l = ALeft.vt();
    const VARTYPE r = ARight.vt();
    if ((l != VT_I4 && l != VT_I8) || (r != VT_I4 && r != VT_I8))
        return false;
    AX = l == VT_I4 ? ALeft.i4() : ALeft.i8();
    AY = r == VT_I4 ? ARight.i4() : ARight.i8();
    return true;
}

// An Integer and a Double (either order) or two of either: the machine's real case. Pairs of
// the same kind are tested before this.
inline bool realOperands(const Variant& ALeft, const Variant& ARight, double& AX, double& AY)
{
    const VARTYPE l = ALeft.vt();
    const VARTYPE r = ARight.vt();
    if ((l != VT_I4 && l != VT_R8) || (r != VT_I4 && r != VT_R8))
        return false;
    AX = l == VT_I4 ? double(ALeft.i4()) : ALeft.r8();
    AY = r == VT_I4 ? double(ARight.i4()) : ARight.r8();
    return true;
}

// A real result the inline cases may store: finite. Infinity and NaN leave for the slow path,
// which raises the floating-point error (or passes a non-finite value that came in).
inline bool finiteReal(double AValue)
{
    return __builtin_expect(std::isfinite(AValue), 1);
}

// ALeft OP ARight for an Integer literal ARight and the operation ACode that follows it, done in
// place when the result is the one the operation itself gives without leaving its inline path
// (an Integer, or an Int64 for an Int64 left operand); false, with nothing changed, otherwise.
inline bool literalOperation(std::uint8_t ACode, Variant& ALeft, std::int32_t ARight)
{
    if (ALeft.vt() == VT_I8) {
        // i * i mod 7 with i * i past 32 bits.
        if ((ACode != icMod && ACode != icIntDiv) || ARight == 0 || ARight == -1)
            return false;
        const std::int64_t x = ALeft.i8();
        ALeft.setI8(ACode == icMod ? x % ARight : x / ARight);
        return true;
    }
    // Said again so that the setters below know the cell owns nothing to release.
    if (ALeft.vt() != VT_I4)
        return false;
    const std::int32_t x = ALeft.i4();
    std::int32_t out;
    switch (ACode) {
    case icPlus:
        if (__builtin_add_overflow(x, ARight, &out))
            return false;
        ALeft.setI4(out);
        return true;
    case icMinus:
        if (__builtin_sub_overflow(x, ARight, &out))
            return false;
        ALeft.setI4(out);
        return true;
    case icMultiply:
        if (__builtin_mul_overflow(x, ARight, &out))
            return false;
        ALeft.setI4(out);
        return true;
    case icMod:
    case icIntDiv:
        if (ARight == 0 || (ARight == -1 && x == INT32_MIN))
            return false;
        ALeft.setI4(ACode == icMod ? x % ARight : x / ARight);
        return true;
    case icLess: ALeft.setBool(x < ARight); return true;
    case icLessEqual: ALeft.setBool(x <= ARight); return true;
    case icGreater: ALeft.setBool(x > ARight); return true;
    case icGreaterEqual: ALeft.setBool(x >= ARight); return true;
    case icEqual: ALeft.setBool(x == ARight); return true;
    case icNotEqual: ALeft.setBool(x != ARight); return true;
    default: return false;
    }
}

// The jumps a comparison's outcome may feed at once (if a < b then).
inline bool isPopJumpIf(std::uint8_t ACode)
{
    return ACode == icPopJmpIfFalse || ACode == icPopJmpIfTrue;
}

// The newest entry of a name site when it was made in ANamespace with the published objects
// unchanged (AVersion); null otherwise. The fast paths look at that entry only.
inline const TQZVSiteCache* currentSite(const TQZVCall* ACall,
                                        const TQZVAbstractNamespace* ANamespace, int AVersion)
{
    const TQZVSiteCache* site = TQZVSiteCaches::Newest(*ACall);
    return site && site->Key == ANamespace && site->Version == AVersion ? site : nullptr;
}

// The current entry of a name site that found a global variable or constant; null otherwise.
inline const TQZVSiteCache* globalSite(const TQZVCall* ACall,
                                       const TQZVAbstractNamespace* ANamespace, int AVersion)
{
    const TQZVSiteCache* site = currentSite(ACall, ANamespace, AVersion);
    return site && (site->Kind == srGlobalVar || site->Kind == srGlobalConst) ? site : nullptr;
}

// The value cell of the global a globalSite entry names.
inline Variant& globalCell(const TQZVSiteCache* ASite)
{
    return static_cast<TQZVGlobalValuedObject*>(static_cast<TQZVNamedItem*>(ASite->Object))->Value;
}

// A bracket that indexes a variable: Pascal's `a[i]`, and VB's `a(i)`, which the machine
// resolves the same way when the name is a variable (a call otherwise).
inline bool isIndexBracket(TQZVBracketType ABracket)
{
    return ABracket == bkBlock || ABracket == bkVbRound;
}

// a[i] with one index: the only indexing the inline paths take.
inline bool isVectorIndexing(const TQZVCall& ACall)
{
    return isIndexBracket(ACall.FBracketType) && ACall.FArgCount == 1;
}

// The a[i] shortcut, in the one place every inline path takes it: the element AIndex of
// AArray when it has one dimension and AIndex is inside its bounds; null otherwise (more
// dimensions, an index outside the bounds), which the general indexing handles and raises.
inline const Variant* vectorAt(const VarArray& AArray, std::int64_t AIndex)
{
    if (AArray.dimCount() != 1)
        return nullptr;
    const ArrayBound& bound = AArray.bound(0);
    const std::int64_t at = AIndex - bound.lowBound;
    return at >= 0 && at < bound.elementCount ? &AArray.at(at) : nullptr;
}

// As vectorAt for the array a cell holds; null when it holds none.
inline const Variant* vectorElement(const Variant& AArray, std::int64_t AIndex)
{
    return AArray.isArray() ? vectorAt(*AArray.array(), AIndex) : nullptr;
}

// The element the indexing call ACall names in AArray when its one index (below ATop) is an
// Integer; null otherwise.
inline const Variant* callElement(const TQZVCall& ACall, const Variant& AArray,
                                  const Variant* ATop)
{
    if (!isVectorIndexing(ACall))
        return nullptr;
    const Variant& index = ATop[-ACall.FArgsOffset].deref();
    return index.vt() == VT_I4 ? vectorElement(AArray, index.i4()) : nullptr;
}

// The element a[i] := v may write in place: a Variant array that only ACell holds, v a plain
// value and i an Integer inside the bounds; null otherwise.
inline Variant* storableElement(const TQZVCall& ACall, Variant& ACell, const Variant* ATop)
{
    if (!isVectorIndexing(ACall) || !ACell.isArray() || (ATop->vt() & (VT_BYREF | VT_ARRAY)))
        return nullptr;
    const Variant& index = ATop[-ACall.FArgsOffset].deref();
    VarArray* array = VarArray::unsharedOf(ACell);
    if (!array || index.vt() != VT_I4 || array->elementType() != VT_VARIANT)
        return nullptr;
    return const_cast<Variant*>(vectorAt(*array, index.i4()));
}

// The cell of the global variable or constant that a name read without brackets (icGlobCall or
// icGlobCallRef) found; null when its site cache does not say so.
inline Variant* cachedGlobalRead(const TQZVCall* ACall, const TQZVAbstractNamespace* ANamespace,
                                 int AVersion, bool& AVariable)
{
    if (ACall->FBracketType != bkNon)
        return nullptr;
    const TQZVSiteCache* site = globalSite(ACall, ANamespace, AVersion);
    if (!site)
        return nullptr;
    AVariable = site->Kind == srGlobalVar;
    return &globalCell(site);
}

// Pushes the value of a global that a read found: a reference for icGlobCallRef of a variable
// (a var argument), a copy otherwise.
inline void readGlobal(Variant& ADest, Variant& ACell, bool AByRef, bool AVariable)
{
    if (AByRef && AVariable)
        ADest.setByRef(&ACell);
    else
        ADest = ACell;
}

// The element AIndex of the one-dimensional array in the global that the indexing call ACall
// (`a[...]` with one argument) found; null when the site does not say so or the index is
// outside the bounds.
inline const Variant* cachedElement(const TQZVCall* ACall,
                                    const TQZVAbstractNamespace* ANamespace, int AVersion,
                                    std::int32_t AIndex)
{
    if (!isVectorIndexing(*ACall))
        return nullptr;
    const TQZVSiteCache* site = globalSite(ACall, ANamespace, AVersion);
    return site ? vectorElement(globalCell(site), AIndex) : nullptr;
}

// a[j], a[j + k] or a[j - k] where a is the routine's own one-dimensional array, j its own
// Integer and k an Integer literal; AFrom, the instruction after the call's result cell, pushes
// j and ACall is the indexing call. The element; null when the values are otherwise.
[[gnu::noinline]] const Variant* localElement(const TQZVInstr* AFrom, const TQZVInstr* ACall,
                                              const Variant* ABase,
                                              const TQZVAbstractNamespace* ANamespace,
                                              int AVersion)
{
    const Variant& j = ABase[AFrom->Data];
    if (j.vt() != VT_I4 || AFrom->IsBreakable())
        return nullptr;
    std::int64_t index = j.i4();
    if (ACall != AFrom + 1) {
        const Variant& k = *(AFrom + 1)->as<const Variant>();
        if (k.vt() != VT_I4)
            return nullptr;
        index = loadCode(AFrom + 2) == icPlus ? index + k.i4() : index - k.i4();
    }
    const TQZVCall* indexing = ACall->as<const TQZVCall>();
    const TQZVSiteCache* site = currentSite(indexing, ANamespace, AVersion);
    if (indexing->FArgCount != 1 || !site || site->Kind != srLocalVar)
        return nullptr;
    // An index past the Integer range is an Int64, which the indexing call handles itself.
    if (index < INT32_MIN || index > INT32_MAX)
        return nullptr;
    return vectorElement(ABase[site->DispId], index);
}

// The indexing call of a[j] (AFrom: icPushLocalVarRef) or a[j + k] (AFrom: icPushLocalVar,
// icPushLiteral, icPlus or icMinus); null for any other shape. Reads no instruction past one
// whose code does not fit.
inline const TQZVInstr* localIndexingCall(const TQZVInstr* AFrom, std::uint8_t ACode)
{
    const TQZVInstr* call = AFrom + 1;
    if (ACode == icPushLocalVar) {
        if (loadCode(call) != icPushLiteral)
            return nullptr;
        if (const std::uint8_t op = loadCode(call + 1); op != icPlus && op != icMinus)
            return nullptr;
        call += 2;
    }
    if (loadCode(call) != icGlobCall || !isIndexBracket(call->as<const TQZVCall>()->FBracketType))
        return nullptr;
    // VB's a(j) looks like the call Twice(j): only a site that last found a local goes on, so
    // that a call does not pay for the element's checks (calls.vbs took 10% longer).
    const TQZVSiteCache* newest = TQZVSiteCaches::Newest(*call->as<const TQZVCall>());
    return newest && newest->Kind == srLocalVar ? call : nullptr;
}

// A bare name read is `icPush 1` and a call without arguments, and a call's own result cell
// often comes just before it (Twice(i), a[j]). When the read's site already knows a global,
// they run as one step (AIP is the `icPush 1`), and so does a[j] on a routine's own array:
// pushes what the sequence gives and returns the instruction after it; null, with nothing
// pushed, for any other sequence.
[[gnu::always_inline]] inline const TQZVInstr* fusedRead(const TQZVInstr* AIP, Variant*& ATop,
                                                        const Variant* ABase,
                                                        const TQZVActivation& A,
                                                        const std::atomic<int>& AVersion)
{
    const TQZVInstr* read = AIP + 1;
    const std::uint8_t readCode = loadCode(read);
    if (readCode == icGlobCall || readCode == icGlobCallRef) {
        // x: the commonest step of all, kept short.
        const TQZVCall* call = read->as<const TQZVCall>();
        const TQZVSiteCache* site = nullptr;
        if (call->FBracketType == bkNon
            && (site = globalSite(call, A.Frame.CurNS, AVersion.load(std::memory_order_relaxed)))
            && A.ThreadVM.FStepMode == TQZVThreadVM::Step::None) [[likely]] {
            // `!= icGlobCall` rather than `== icGlobCallRef`: GCC then reuses the test above
            // instead of keeping a flag, two instructions on every call's result cell (fib and
            // calls 0.4% more, bench/RESULTS.md).
            readGlobal(*++ATop, globalCell(site), readCode != icGlobCall,
                       site->Kind == srGlobalVar);
            return read + 1;
        }
    } else if (readCode == icPush && read->Data == 1 && !read->IsBreakable()) {
        // Twice(i), a[j]: a call's result cell, then the read of its argument.
        const TQZVInstr* arg = read + 1;
        const std::uint8_t argCode = loadCode(arg);
        bool variable = false;
        Variant* value = nullptr;
        if ((argCode == icGlobCall || argCode == icGlobCallRef)
            && (value = cachedGlobalRead(arg->as<const TQZVCall>(), A.Frame.CurNS,
                                         AVersion.load(std::memory_order_relaxed), variable))
            && A.ThreadVM.FStepMode == TQZVThreadVM::Step::None) {
            // a[j] with a global array and index: the element goes straight into the result
            // cell when the indexing call follows.
            if (value->vt() == VT_I4 && loadCode(arg + 1) == icGlobCall) {
                if (const Variant* element =
                        cachedElement((arg + 1)->as<const TQZVCall>(), A.Frame.CurNS,
                                      AVersion.load(std::memory_order_relaxed), value->i4())) {
                    *++ATop = *element;
                    return arg + 2;
                }
            }
            (++ATop)->clear();
            readGlobal(*++ATop, *value, argCode == icGlobCallRef, variable);
            return arg + 1;
        }
    } else if (readCode == icPushLocalVarRef || readCode == icPushLocalVar) {
        // a[j], a[j + 1] in a routine: the element straight into the result cell.
        if (const TQZVInstr* call = localIndexingCall(read, readCode);
            call && A.ThreadVM.FStepMode == TQZVThreadVM::Step::None) {
            if (const Variant* element = localElement(read, call, ABase, A.Frame.CurNS,
                                                      AVersion.load(std::memory_order_relaxed))) {
                *++ATop = *element;
                return call + 1;
            }
        }
    }
    return nullptr;
}

// An operation left its result on top (ATop) and ANext merely stores the top into a local, the
// function result or a global variable whose site knows it: does that store too and returns the
// instruction after ANext; null, with nothing done, otherwise. The frame's namespace and the
// thread's stepping are read only for a global: most operations are followed by neither.
inline const TQZVInstr* storeNext(const TQZVInstr* ANext, Variant*& ATop, Variant* ABase,
                                  Variant* AResult, const TQZVActivation& A,
                                  const std::atomic<int>& AVersion)
{
    switch (loadCode(ANext)) {
    case icAssignLocalVar:
        ABase[ANext->Data] = std::move(*ATop--);
        return ANext + 1;
    case icAssignResult:
        if (!AResult)
            return nullptr;
        *AResult = std::move(*ATop--);
        return ANext + 1;
    case icAssignGlobCall: {
        const TQZVCall* call = ANext->as<const TQZVCall>();
        if (call->FBracketType != bkNon)
            return nullptr;
        const TQZVSiteCache* site =
            globalSite(call, A.Frame.CurNS, AVersion.load(std::memory_order_relaxed));
        if (!site || site->Kind != srGlobalVar
            || A.ThreadVM.FStepMode != TQZVThreadVM::Step::None)
            return nullptr;
        Variant& cell = globalCell(site);
        if (cell.isByRef())
            return nullptr;
        cell = std::move(*ATop);
        ATop -= call->FArgsOffset + 1;
        return ANext + 1;
    }
    default:
        return nullptr;
    }
}

// Where a thread's first activation starts in its page of the native stack (see Interpret):
// chosen from the integer loop at eight offsets from 0 to 3584, and bubble sort, fib and the
// call benchmark at 0, 1024 and 2048.
constexpr std::uintptr_t kFirstFramePageOffset = 1024;

// Beyond any stack a thread is likely to have: the native check below decides first; this only
// bounds a thread whose stack limit could not be read.
constexpr int kMaxCallDepth = 20000;

} // namespace

void TQZVVirtMachine::Interpret(TQZVThreadVM& AThreadVM, const TQZVVMInterpretContext& ACtx)
{
    struct DataTipGuard {
        bool Counting = gDataTipActivations >= 0;
        ~DataTipGuard()
        {
            if (Counting)
                --gDataTipActivations;
        }
    } dataTip;
    if (dataTip.Counting && gDataTipActivations++ > 0) [[unlikely]]
        throw EQZVVirtMachine(QString::fromUtf16(vm_msg::DataTipCallsRoutine));
    // A thread's first activation starts at the same offset in a page of the native stack every
    // time. Where the system put the stack decided otherwise whether the loop's spilled values
    // and the machine's cells fell on the same offsets in their pages, which the CPU can take
    // for a dependence and stall on: about half of all runs of a loop took up to twice as long.
    if (AThreadVM.FThread.FDepth == 0) {
        const auto here = std::uintptr_t(__builtin_frame_address(0));
        volatile char* room =
            static_cast<char*>(__builtin_alloca(((here - kFirstFramePageOffset) & 4095) + 16));
        room[0] = 0;
    }
    InterpretHere(AThreadVM, ACtx);
}

// The loop's vocabulary, used inside InterpretHere only (they name its locals: a, ip, sp, base,
// result, mask, externVersion) and undefined after it.
// Exits from the fast path: the frame's IP tells the error report and the debugger where the
// activation stands.
#define QZV_PROTECT(...) (a.Frame.IP = ip, __VA_ARGS__)

#if !defined(__GNUC__)
#error "the interpreter loop dispatches with computed goto (GCC, Clang)"
#endif
#define QZV_CASE(name) op_##name:
#define QZV_DISPATCH() goto* kDispatch[loadCode(ip)]
// A stop request (the flag at 0) sends the next checked dispatch to icBreak. Every jump, every
// return from a call and every activation's start checks, so loops and calls notice it soon
// while straight-line steps skip the load.
#define QZV_DISPATCH_CHECKED()                                                                     \
    goto* kDispatch[loadCode(ip) & mask.load(std::memory_order_relaxed)]
#define QZV_DEFAULT op_invalid:
#define QZV_NEXT()                                                                                 \
    do {                                                                                           \
        ++ip;                                                                                      \
        QZV_DISPATCH();                                                                            \
    } while (0)
// After an operation whose result is the new top: t := t + 1 stores it at once.
#define QZV_NEXT_STORING()                                                                         \
    do {                                                                                           \
        ++ip;                                                                                      \
        if (const TQZVInstr* after_ =                                                              \
                storeNext(ip, sp, base, result, a, externVersion))                                 \
            ip = after_;                                                                           \
        QZV_DISPATCH();                                                                            \
    } while (0)
#define QZV_JUMP(label)                                                                            \
    do {                                                                                           \
        ip = (label)->FTarget;                                                                     \
        QZV_DISPATCH_CHECKED();                                                                    \
    } while (0)
// A comparison's outcome AHolds, and AJump the icPopJmpIf... (code ACode) that follows it: the
// jump taken or stepped over, as the jump itself would.
#define QZV_FUSED_JUMP(AHolds, ACode, AJump)                                                       \
    do {                                                                                           \
        const TQZVInstr* jump_ = (AJump);                                                          \
        if ((AHolds) == ((ACode) == icPopJmpIfTrue))                                               \
            QZV_JUMP(jump_->as<const TQZVLabel>());                                                \
        ip = jump_ + 1;                                                                            \
        QZV_DISPATCH();                                                                            \
    } while (0)
#define QZV_FLOW(flow)                                                                             \
    do {                                                                                           \
        const TQZVFlow f_ = (flow);                                                                \
        sp = f_.Top;                                                                               \
        if (f_.Return) {                                                                           \
            if (AThreadVM.FStepMode != TQZVThreadVM::Step::None) [[unlikely]]                      \
                VMSlow::StepReturn(a);                                                             \
            return;                                                                                \
        }                                                                                          \
        ip = f_.Jump ? f_.Jump : ip + 1;                                                           \
        QZV_DISPATCH_CHECKED();                                                                    \
    } while (0)

[[gnu::noinline]] void TQZVVirtMachine::InterpretHere(TQZVThreadVM& AThreadVM,
                                                     const TQZVVMInterpretContext& ACtx)
{
    TQZVThread& thread = AThreadVM.FThread;
    // Deep recursion ends in a script error while there is still native stack to report it.
    // An unknown limit is null, below every frame.
    const auto here = std::uintptr_t(__builtin_frame_address(0));
    if (thread.FDepth >= kMaxCallDepth || here < std::uintptr_t(thread.FStackLimit)) [[unlikely]]
        throw EStackOverflow(QString::fromUtf16(core_msg::StackOverflow));

    const TQZVByteCode& code = *ACtx.Code;
    Q_ASSERT(code.IsEmitted());
    const int cells = code.StackSize() + 1;
    // Only the locals start Empty: the guard cell below them and the evaluation cells keep
    // what they held, valid variants whose values nothing uses before a push overwrites them.
    Variant* const guard = thread.FStackPool.AsquireStack(cells);
    for (int i = 1, n = code.LocalVarCount(); i <= n; ++i)
        guard[i].clear();
    TQZVActivation a(*this, AThreadVM, ACtx, guard, cells);

    Variant* const base = a.Base;
    Variant* const args = a.Args;
    Variant* const result = a.Result;
    const std::atomic<std::uint8_t>& mask = FTerminateFlag;
    const std::atomic<int>& externVersion = FExternObjects->FChangeNumber;
    const TQZVInstr* ip = code.Code();
    Variant* sp = a.StackBottom;
    if (AThreadVM.FStepMode != TQZVThreadVM::Step::None) [[unlikely]]
        VMSlow::StepEnter(a);

    // Codes from 91 on can only come from a corrupted instruction: they land on op_invalid. A
    // table of every byte value spares the dispatch a mask.
    static const void* const kDispatch[256] = {
#define QZV_LABEL_ADDRESS(name, ...) &&op_##name,
        QZV_OPCODES(QZV_LABEL_ADDRESS)
#undef QZV_LABEL_ADDRESS
#define QZV_INVALID1 &&op_invalid,
#define QZV_INVALID4 QZV_INVALID1 QZV_INVALID1 QZV_INVALID1 QZV_INVALID1
#define QZV_INVALID16 QZV_INVALID4 QZV_INVALID4 QZV_INVALID4 QZV_INVALID4
#define QZV_INVALID64 QZV_INVALID16 QZV_INVALID16 QZV_INVALID16 QZV_INVALID16
        QZV_INVALID64 QZV_INVALID64 QZV_INVALID16 QZV_INVALID16 QZV_INVALID4 QZV_INVALID1
#undef QZV_INVALID64
#undef QZV_INVALID16
#undef QZV_INVALID4
#undef QZV_INVALID1
    };
    static_assert(kInstrCodeCount + 165 == 256);
resume:
    try {
        QZV_DISPATCH_CHECKED();

        QZV_CASE(icBreak)
        {
            ip = QZV_PROTECT(VMSlow::Break(a, ip));
            QZV_DISPATCH();
        }
        QZV_CASE(icBreakpointJmp)
        {
            ip = ip->as<const TQZVInstr>();
            QZV_DISPATCH_CHECKED();
        }
        QZV_CASE(icRet)
        {
            if (AThreadVM.FStepMode != TQZVThreadVM::Step::None) [[unlikely]]
                VMSlow::StepReturn(a);
            return;
        }
        QZV_CASE(icJump)
        {
            QZV_JUMP(ip->as<const TQZVLabel>());
        }
        QZV_CASE(icPop)
        {
            --sp;
            QZV_NEXT();
        }
        QZV_CASE(icPush)
        {
            if (ip->Data == 1) {
                if (const TQZVInstr* after = fusedRead(ip, sp, base, a, externVersion)) {
                    ip = after;
                    QZV_DISPATCH();
                }
                // Reserved result cells start Empty: a function that never assigns its result
                // returns Empty, not what earlier evaluation left in the cell.
                (++sp)->clear();
            } else {
                for (std::intptr_t n = ip->Data; n > 0; --n)
                    (++sp)->clear();
            }
            QZV_NEXT();
        }
        QZV_CASE(icPush0)
        {
            (++sp)->setI4(0);
            QZV_NEXT();
        }
        QZV_CASE(icPushUnassigned)
        {
            (++sp)->clear();
            QZV_NEXT();
        }
        QZV_CASE(icPushLiteral)
        {
            // An Integer literal as the right operand (n - 1, i mod 7, j < 10): the operation
            // runs here on the left operand in place, without pushing the literal.
            const Variant& literal = *ip->as<const Variant>();
            if (literal.vt() == VT_I4 && (sp->vt() == VT_I4 || sp->vt() == VT_I8)
                && literalOperation(loadCode(ip + 1), *sp, literal.i4())) {
                ip += 2;
                // if n < 2 then: the comparison's jump follows.
                if (const std::uint8_t next = loadCode(ip);
                    sp->vt() == VT_BOOL && isPopJumpIf(next)) {
                    const bool holds = sp->boolean();
                    --sp;
                    QZV_FUSED_JUMP(holds, next, ip);
                }
                --ip;
                QZV_NEXT_STORING();
            }
            *++sp = literal;
            QZV_NEXT();
        }
        QZV_CASE(icPushLocalConst)
        {
            *++sp = *ip->as<const Variant>();
            QZV_NEXT();
        }
        QZV_CASE(icPushLocalVar)
        {
            *++sp = base[ip->Data];
            QZV_NEXT();
        }
        QZV_CASE(icPushArg)
        {
            const Variant& arg = args[TQZVParamInfo::unpack(ip->Data).Index];
            if (!arg.isByRef())
                *++sp = arg;
            else
                *++sp = QZV_PROTECT(arg.valueCopy());
            QZV_NEXT();
        }
        QZV_CASE(icPushResult)
        {
            Q_ASSERT(result);
            *++sp = *result;
            QZV_NEXT();
        }
        QZV_CASE(icPushLocalVarRef)
        {
            (++sp)->setByRef(&base[ip->Data]);
            QZV_NEXT();
        }
        QZV_CASE(icPushArgRef)
        {
            // The entry code of every value parameter: inline while the argument is a value or
            // a reference to a plain non-array cell, which it replaces by a copy of the value
            // (as PushArgRef does; such a copy cannot fail).
            const TQZVParamInfo param = TQZVParamInfo::unpack(ip->Data);
            Variant& arg = args[param.Index];
            if (param.Kind == pkSimple && arg.vt() == (VT_BYREF | VT_VARIANT)) {
                const Variant& target = arg.deref();
                if (!(target.vt() & (VT_BYREF | VT_ARRAY)))
                    arg = target; // the reference owns nothing: a plain copy over it
            }
            if (param.Kind == pkSimple && !arg.isByRef()) {
                // The entry code pops the reference again at once.
                if (loadCode(ip + 1) == icPop) {
                    ip += 2;
                    QZV_DISPATCH();
                }
                (++sp)->setByRef(&arg);
            } else
                QZV_PROTECT(VMSlow::PushArgRef(a, param, *++sp));
            QZV_NEXT();
        }
        QZV_CASE(icPushResultRef)
        {
            Q_ASSERT(result);
            (++sp)->setByRef(result);
            QZV_NEXT();
        }

#define QZV_COMPARE(name, op)                                                                      \
    QZV_CASE(name)                                                                                 \
    {                                                                                              \
        Variant& l = sp[-1];                                                                       \
        const Variant& r = sp[0];                                                                  \
        if (l.vt() == VT_I4 && r.vt() == VT_I4) {                                                  \
            const bool holds = l.i4() op r.i4();                                                   \
            /* if a < b then: the jump on the outcome follows and takes it at once */              \
            if (const std::uint8_t next = loadCode(ip + 1); isPopJumpIf(next)) {                   \
                sp -= 2;                                                                           \
                QZV_FUSED_JUMP(holds, next, ip + 1);                                               \
            }                                                                                      \
            l.setBool(holds);                                                                      \
        } else if (l.vt() == VT_R8 && r.vt() == VT_R8)                                               \
            l.setBool(l.r8() op r.r8());                                                           \
        else if (std::int64_t x, y; wideOperands(l, r, x, y))                                      \
            l.setBool(x op y);                                                                     \
        else if (double lf, rf; realOperands(l, r, lf, rf))                                        \
            l.setBool(lf op rf);                                                                   \
        else                                                                                       \
            l.setBool(QZV_PROTECT(VMSlow::Compare(name, l, r)));                                   \
        --sp;                                                                                      \
        QZV_NEXT();                                                                                \
    }
        QZV_COMPARE(icGreater, >)
        QZV_COMPARE(icGreaterEqual, >=)
        QZV_COMPARE(icLess, <)
        QZV_COMPARE(icLessEqual, <=)
        QZV_COMPARE(icEqual, ==)
        QZV_COMPARE(icNotEqual, !=)
#undef QZV_COMPARE

        QZV_CASE(icRefEqual)
        QZV_CASE(icRefNotEqual)
        {
            const TQZVInstrCode op = TQZVInstrCode(ip->Code);
            sp[-1].setBool(QZV_PROTECT(VMSlow::Compare(op, sp[-1], sp[0])));
            --sp;
            QZV_NEXT();
        }
        QZV_CASE(icIn)
        {
            Variant& e = sp[-1];
            const Variant& s = sp[0];
            if (e.vt() == VT_I4 && s.vt() == VT_I4)
                e.setBool(((std::uint32_t(s.i4()) >> (std::uint32_t(e.i4()) & 31)) & 1) != 0);
            else
                e.setBool(QZV_PROTECT(VMSlow::In(e, s)));
            --sp;
            QZV_NEXT();
        }
        QZV_CASE(icIs)
        {
            QZV_PROTECT(VMSlow::Is(a, sp[-1], sp[0]));
            --sp;
            QZV_NEXT();
        }

        QZV_CASE(icPlus)
        {
            Variant& l = sp[-1];
            const Variant& r = sp[0];
            std::int32_t out;
            double real;
            if (l.vt() == VT_I4 && r.vt() == VT_I4 && !__builtin_add_overflow(l.i4(), r.i4(), &out))
                l.setI4(out);
            else if (l.vt() == VT_R8 && r.vt() == VT_R8 && finiteReal(real = l.r8() + r.r8()))
                l.setR8(real);
            else if (std::int64_t x, y, z;
                     wideOperands(l, r, x, y) && !__builtin_add_overflow(x, y, &z))
                l.setI8(z);
            else if (double lf, rf; realOperands(l, r, lf, rf) && finiteReal(real = lf + rf))
                l.setR8(real);
            else if (l.vt() == VT_BSTR && r.vt() == VT_BSTR
                     && QZV_PROTECT(VMSlow::AppendInto(a, ip, sp))) {
                sp -= 2;
                ip += 2;
                QZV_DISPATCH();
            } else
                QZV_PROTECT(VMSlow::Binary(icPlus, l, r));
            --sp;
            QZV_NEXT_STORING();
        }

// Integer and real cases with the overflow check; a result that does not fit goes to the slow
// path (an Integer one becomes an Int64 there, an Int64 or real one raises).
#define QZV_ARITH(name, builtin, realop)                                                           \
    QZV_CASE(name)                                                                                 \
    {                                                                                              \
        Variant& l = sp[-1];                                                                       \
        const Variant& r = sp[0];                                                                  \
        std::int32_t out;                                                                          \
        double real;                                                                               \
        if (l.vt() == VT_I4 && r.vt() == VT_I4 && !builtin(l.i4(), r.i4(), &out))                  \
            l.setI4(out);                                                                          \
        else if (l.vt() == VT_R8 && r.vt() == VT_R8 && finiteReal(real = l.r8() realop r.r8()))    \
            l.setR8(real);                                                                         \
        else if (std::int64_t x, y, z; wideOperands(l, r, x, y) && !builtin(x, y, &z))             \
            l.setI8(z);                                                                            \
        else if (double lf, rf; realOperands(l, r, lf, rf) && finiteReal(real = lf realop rf))     \
            l.setR8(real);                                                                         \
        else                                                                                       \
            QZV_PROTECT(VMSlow::Binary(name, l, r));                                               \
        --sp;                                                                                      \
        QZV_NEXT_STORING();                                                                        \
    }
        QZV_ARITH(icMinus, __builtin_sub_overflow, -)
        QZV_ARITH(icMultiply, __builtin_mul_overflow, *)
#undef QZV_ARITH

#define QZV_BITWISE(name, expr)                                                                    \
    QZV_CASE(name)                                                                                 \
    {                                                                                              \
        Variant& l = sp[-1];                                                                       \
        const Variant& r = sp[0];                                                                  \
        if (l.vt() == VT_I4 && r.vt() == VT_I4) {                                                  \
            const std::uint32_t x = std::uint32_t(l.i4());                                         \
            const std::uint32_t y = std::uint32_t(r.i4());                                         \
            l.setI4(std::int32_t(expr));                                                           \
        } else {                                                                                   \
            QZV_PROTECT(VMSlow::Binary(name, l, r));                                               \
        }                                                                                          \
        --sp;                                                                                      \
        QZV_NEXT();                                                                                \
    }
        QZV_BITWISE(icAnd, x & y)
        QZV_BITWISE(icOr, x | y)
        QZV_BITWISE(icXor, x ^ y)
        QZV_BITWISE(icShl, x << (y & 31))
        QZV_BITWISE(icShr, x >> (y & 31))
        QZV_BITWISE(icEqv, ~(x ^ y))
        QZV_BITWISE(icImp, ~x | y)
#undef QZV_BITWISE

        QZV_CASE(icIntDiv)
        QZV_CASE(icMod)
        {
            Variant& l = sp[-1];
            const Variant& r = sp[0];
            const TQZVInstrCode op = TQZVInstrCode(ip->Code);
            std::int64_t x, y;
            if (l.vt() == VT_I4 && r.vt() == VT_I4 && r.i4() != 0
                && !(r.i4() == -1 && l.i4() == INT32_MIN))
                l.setI4(op == icIntDiv ? l.i4() / r.i4() : l.i4() % r.i4());
            else if (wideOperands(l, r, x, y) && y != 0 && y != -1)
                l.setI8(op == icIntDiv ? x / y : x % y);
            else
                QZV_PROTECT(VMSlow::Binary(op, l, r));
            --sp;
            QZV_NEXT_STORING();
        }
        QZV_CASE(icDivide)
        {
            Variant& l = sp[-1];
            const Variant& r = sp[0];
            // Integers divide as reals too (the generic division's Double).
            double x, y, z;
            if (realOperands(l, r, x, y) && y != 0 && finiteReal(z = x / y))
                l.setR8(z);
            else
                QZV_PROTECT(VMSlow::Binary(icDivide, l, r));
            --sp;
            QZV_NEXT();
        }
        QZV_CASE(icStrConcat)
        {
            // s := s + x appends to the variable's own text (see VMSlow::AppendInto).
            if (sp[-1].vt() == VT_BSTR && QZV_PROTECT(VMSlow::AppendInto(a, ip, sp))) {
                sp -= 2;
                ip += 2;
                QZV_DISPATCH();
            }
            QZV_PROTECT(VMSlow::Binary(icStrConcat, sp[-1], sp[0]));
            --sp;
            QZV_NEXT();
        }
        QZV_CASE(icPower)
        {
            QZV_PROTECT(VMSlow::Binary(icPower, sp[-1], sp[0]));
            --sp;
            QZV_NEXT();
        }
        QZV_CASE(icUnaryPlus)
        {
            QZV_NEXT();
        }
        QZV_CASE(icUnaryMinus)
        {
            if (sp->vt() == VT_I4 && sp->i4() != INT32_MIN)
                sp->setI4(-sp->i4());
            else if (sp->vt() == VT_R8)
                sp->setR8(-sp->r8());
            else
                QZV_PROTECT(VMSlow::Unary(icUnaryMinus, *sp));
            QZV_NEXT();
        }
        QZV_CASE(icUnaryNot)
        {
            if (sp->vt() == VT_BOOL)
                sp->setBool(!sp->boolean());
            else if (sp->vt() == VT_I4)
                sp->setI4(~sp->i4());
            else
                QZV_PROTECT(VMSlow::Unary(icUnaryNot, *sp));
            QZV_NEXT();
        }

// The truth of the top cell, Booleans and Integers inline.
#define QZV_TRUTH(cell)                                                                            \
    ((cell).vt() == VT_BOOL  ? (cell).boolean()                                                    \
     : (cell).vt() == VT_I4 ? (cell).i4() != 0                                                     \
                            : QZV_PROTECT(VMSlow::Truth(cell)))
        QZV_CASE(icJmpIfTrue)
        {
            if (QZV_TRUTH(*sp))
                QZV_JUMP(ip->as<const TQZVLabel>());
            QZV_NEXT();
        }
        QZV_CASE(icJmpIfFalse)
        {
            if (!QZV_TRUTH(*sp))
                QZV_JUMP(ip->as<const TQZVLabel>());
            QZV_NEXT();
        }
        QZV_CASE(icPopJmpIfTrue)
        {
            const bool taken = QZV_TRUTH(*sp);
            --sp;
            if (taken)
                QZV_JUMP(ip->as<const TQZVLabel>());
            QZV_NEXT();
        }
        QZV_CASE(icPopJmpIfFalse)
        {
            const bool taken = !QZV_TRUTH(*sp);
            --sp;
            if (taken)
                QZV_JUMP(ip->as<const TQZVLabel>());
            QZV_NEXT();
        }
#undef QZV_TRUTH
        QZV_CASE(icPopJmpIfEqual)
        QZV_CASE(icPopJmpIfNotEqual)
        {
            const Variant& l = sp[-1];
            const Variant& r = sp[0];
            const bool equal = l.vt() == VT_I4 && r.vt() == VT_I4
                                   ? l.i4() == r.i4()
                                   : QZV_PROTECT(VMSlow::Compare(icEqual, l, r));
            sp -= 2;
            if (equal == (ip->Code == icPopJmpIfEqual))
                QZV_JUMP(ip->as<const TQZVLabel>());
            QZV_NEXT();
        }
        QZV_CASE(icAddValToSet)
        {
            QZV_PROTECT(VMSlow::AddValToSet(sp[-1], sp[0]));
            --sp;
            QZV_NEXT();
        }
        QZV_CASE(icAddRangeToSet)
        {
            QZV_PROTECT(VMSlow::AddRangeToSet(sp[-2], sp[-1], sp[0]));
            sp -= 2;
            QZV_NEXT();
        }
// A call instruction finished inline: its result cell is the new top.
#define QZV_CALL_DONE(res)                                                                         \
    do {                                                                                           \
        sp = (res);                                                                                \
        if (AThreadVM.FStepMode != TQZVThreadVM::Step::None) [[unlikely]]                          \
            VMSlow::StepAfterCall(a, ip);                                                          \
        ++ip;                                                                                      \
        QZV_DISPATCH_CHECKED();                                                                    \
    } while (0)
        QZV_CASE(icGlobCall)
        QZV_CASE(icGlobCallRef)
        {
            // The site's cache names a global, a procedure or an intrinsic: no search, and the
            // common cases without the general call code.
            const TQZVCall* call = ip->as<const TQZVCall>();
            if (const TQZVSiteCache* site = currentSite(
                    call, a.Frame.CurNS, externVersion.load(std::memory_order_relaxed))) {
                Variant* res = sp - call->FResOffset;
                auto* object = static_cast<TQZVNamedItem*>(site->Object);
                // A script routine first: the call that happens most, ahead of the switch's
                // jump table.
                if (site->Kind == srProcedure) {
                    // The checks of VMSlow::CallProcedure inline; it raises their errors.
                    const auto& proc = *static_cast<TQZVProcObject*>(object);
                    a.Frame.IP = ip;
                    if (call->FBracketType != bkBlock && call->FArgCount == proc.ParamCount()
                        && (!call->FResMask || proc.ResMask() != 0)) {
                        const TQZVVMInterpretContext ctx{
                            &proc.ByteCode(), call->FArgCount ? sp - call->FArgsOffset : nullptr,
                            res, nullptr};
                        InterpretHere(AThreadVM, ctx);
                    } else {
                        VMSlow::CallProcedure(a, *static_cast<TQZVProcObject*>(object), *call,
                                              sp);
                    }
                    QZV_CALL_DONE(res);
                }
                switch (site->Kind) {
                case srGlobalVar:
                case srGlobalConst: {
                    Variant& value = static_cast<TQZVGlobalValuedObject*>(object)->Value;
                    if (call->FBracketType == bkNon) {
                        readGlobal(*res, value, ip->Code == icGlobCallRef,
                                   site->Kind == srGlobalVar);
                        QZV_CALL_DONE(res);
                    }
                    if (!isIndexBracket(call->FBracketType))
                        break;
                    if (const Variant* element = callElement(*call, value, sp)) {
                        *res = *element;
                        QZV_CALL_DONE(res);
                    }
                    if (QZV_PROTECT(VMSlow::TryIndexGet(value, sp - call->FArgsOffset,
                                                        call->FArgCount, *res)))
                        QZV_CALL_DONE(res);
                    break;
                }
                case srIntrinsic:
                    QZV_PROTECT(static_cast<TIntrinsic*>(object)->Execute(
                        *this, *call, sp - call->FArgsOffset, *res));
                    QZV_CALL_DONE(res);
                case srLocalVar:
                case srParam: {
                    // a[i] on a local array or an array parameter; a bare name never comes
                    // here, the compiler reads those cells directly.
                    const Variant& value =
                        site->Kind == srLocalVar
                            ? base[site->DispId]
                            : args[TQZVParamInfo::unpack(site->DispId).Index].deref();
                    if (const Variant* element = callElement(*call, value, sp)) {
                        *res = *element;
                        QZV_CALL_DONE(res);
                    }
                    break;
                }
                default:
                    break;
                }
            }
            goto call_slow;
        }
        QZV_CASE(icAssignGlobCall)
        {
            // A global variable, or a local one indexed (a[i] := v in a routine).
            const TQZVCall* call = ip->as<const TQZVCall>();
            const TQZVSiteCache* site =
                currentSite(call, a.Frame.CurNS, externVersion.load(std::memory_order_relaxed));
            if (site && (site->Kind == srGlobalVar || site->Kind == srLocalVar)) {
                Variant& cell = site->Kind == srGlobalVar ? globalCell(site) : base[site->DispId];
                Variant* const rest = sp - (call->FArgsOffset + 1);
                if (call->FBracketType == bkNon && !cell.isByRef()) {
                    cell = std::move(*sp);
                    QZV_CALL_DONE(rest);
                }
                // a[i] := v: a plain value into a Variant array only this cell holds.
                if (Variant* element = storableElement(*call, cell, sp)) {
                    *element = std::move(*sp);
                    QZV_CALL_DONE(rest);
                }
                if (isIndexBracket(call->FBracketType)
                    && QZV_PROTECT(VMSlow::TryIndexPut(cell, sp - call->FArgsOffset,
                                                       call->FArgCount, *sp)))
                    QZV_CALL_DONE(rest);
            }
            goto call_slow;
        }
#undef QZV_CALL_DONE
        QZV_CASE(icMemberCall)
        QZV_CASE(icUnnamedCall)
        QZV_CASE(icMemberCallRef)
        QZV_CASE(icUnnamedCallRef)
        QZV_CASE(icNewUnnamedCall)
        QZV_CASE(icAssignMemberCall)
        QZV_CASE(icAssignUnnamedCall)
        call_slow:
        {
            const TQZVFlow flow = QZV_PROTECT(VMSlow::Call(a, *ip, sp));
            // Stepping over a call stops at the caller's next line when the callee returns.
            if (AThreadVM.FStepMode != TQZVThreadVM::Step::None) [[unlikely]]
                VMSlow::StepAfterCall(a, ip);
            QZV_FLOW(flow);
        }
        QZV_CASE(icAssignLValue)
        {
            Variant& ref = sp[-1];
            if (ref.vt() == (VT_BYREF | VT_VARIANT))
                ref.refTarget()->deref() = std::move(*sp);
            else
                QZV_PROTECT(VMSlow::AssignLValue(ref, *sp));
            sp -= 2;
            QZV_NEXT();
        }
        QZV_CASE(icAssignLocalVar)
        {
            base[ip->Data] = std::move(*sp--);
            QZV_NEXT();
        }
        QZV_CASE(icAssignArg)
        {
            const TQZVParamInfo param = TQZVParamInfo::unpack(ip->Data);
            Variant& arg = args[param.Index];
            if (param.Kind == pkSimple || (param.Kind == pkByRef && !arg.isByRef()))
                arg = std::move(*sp);
            else
                QZV_PROTECT(VMSlow::AssignArg(a, param, *sp));
            --sp;
            QZV_NEXT();
        }
        QZV_CASE(icAssignResult)
        {
            Q_ASSERT(result);
            *result = std::move(*sp--);
            QZV_NEXT();
        }
        QZV_CASE(icAssignGlobalVar)
        QZV_CASE(icAssignGlobalConst)
        {
            QZV_PROTECT(VMSlow::AssignGlobal(*ip, *sp));
            --sp;
            QZV_NEXT();
        }
        QZV_CASE(icForInitLValue)
        {
            QZV_PROTECT(VMSlow::ForInitLValue(a, *ip->as<const TQZVFor>(), sp[-1], sp[0]));
            sp -= 2;
            QZV_NEXT();
        }
        QZV_CASE(icForInitLocal)
        {
            base[ip->as<const TQZVFor>()->FLoopLocalVar] = std::move(*sp--);
            QZV_NEXT();
        }
// One handler per direction, so that the step and the test are fixed in each.
#define QZV_FOR_STEP(name, step, test, cmp)                                                        \
    QZV_CASE(name)                                                                                 \
    {                                                                                              \
        const TQZVFor* loop = ip->as<const TQZVFor>();                                             \
        Variant& v = loop->FLoopLocalVar >= 0 ? base[loop->FLoopLocalVar]                          \
                                              : base[loop->FLoopVarRef].deref();                   \
        std::int32_t out;                                                                          \
        if (v.vt() == VT_I4 && !step(v.i4(), 1, &out)) {                                           \
            v.setI4(out);                                                                          \
            /* The loop's test follows; it starts a line, so it is skipped only while no stop   \
               is requested (a breakpoint on it changes its code). */                              \
            const TQZVInstr* next = ip + 1;                                                        \
            const Variant& to = base[loop->FToVar];                                                \
            if (loadCode(next) == test && next->as<const TQZVFor>() == loop                        \
                && to.vt() == VT_I4 && mask.load(std::memory_order_relaxed) != 0) {                \
                if (out cmp to.i4())                                                               \
                    QZV_JUMP(loop->FJmpLabel);                                                     \
                ip += 2;                                                                           \
                QZV_DISPATCH();                                                                    \
            }                                                                                      \
        } else {                                                                                   \
            QZV_PROTECT(VMSlow::ForStep(a, *ip));                                                  \
        }                                                                                          \
        QZV_NEXT();                                                                                \
    }
        QZV_FOR_STEP(icForInc, __builtin_add_overflow, icForJmpIfLE, <=)
        QZV_FOR_STEP(icForDec, __builtin_sub_overflow, icForJmpIfGE, >=)
#undef QZV_FOR_STEP
        QZV_CASE(icForIncStep)
        {
            // Integer counter and step: the common case of every loop with a step, and of the
            // loops whose bounds are only known at run time.
            const TQZVFor* loop = ip->as<const TQZVFor>();
            Variant& v = loop->FLoopLocalVar >= 0 ? base[loop->FLoopLocalVar]
                                                  : base[loop->FLoopVarRef].deref();
            const Variant& step = base[loop->FStepVar];
            std::int32_t out;
            if (v.vt() == VT_I4 && step.vt() == VT_I4 && !__builtin_add_overflow(v.i4(), step.i4(), &out))
                v.setI4(out);
            else
                QZV_PROTECT(VMSlow::ForStep(a, *ip));
            QZV_NEXT();
        }
        QZV_CASE(icForJmpIfLE)
        QZV_CASE(icForJmpIfGE)
        {
            const TQZVFor* loop = ip->as<const TQZVFor>();
            const Variant& v = loop->FLoopLocalVar >= 0 ? base[loop->FLoopLocalVar]
                                                        : base[loop->FLoopVarRef].deref();
            const Variant& to = base[loop->FToVar];
            bool taken;
            if (v.vt() == VT_I4 && to.vt() == VT_I4)
                taken = ip->Code == icForJmpIfLE ? v.i4() <= to.i4() : v.i4() >= to.i4();
            else
                taken = QZV_PROTECT(VMSlow::ForTest(a, *ip));
            if (taken)
                QZV_JUMP(loop->FJmpLabel);
            QZV_NEXT();
        }
        QZV_CASE(icForJmpStep)
        {
            const TQZVFor* loop = ip->as<const TQZVFor>();
            const Variant& v = loop->FLoopLocalVar >= 0 ? base[loop->FLoopLocalVar]
                                                        : base[loop->FLoopVarRef].deref();
            const Variant& to = base[loop->FToVar];
            const Variant& step = base[loop->FStepVar];
            bool taken;
            if (v.vt() == VT_I4 && to.vt() == VT_I4 && step.vt() == VT_I4)
                taken = step.i4() >= 0 ? v.i4() <= to.i4() : v.i4() >= to.i4();
            else
                taken = QZV_PROTECT(VMSlow::ForTest(a, *ip));
            if (taken)
                QZV_JUMP(loop->FJmpLabel);
            QZV_NEXT();
        }
        QZV_CASE(icCaseJmpIfEqual)
        {
            const Variant& sel = sp[-1];
            const Variant& v = sp[0];
            const bool equal = sel.vt() == VT_I4 && v.vt() == VT_I4
                                   ? sel.i4() == v.i4()
                                   : QZV_PROTECT(VMSlow::Compare(icEqual, sel, v));
            if (equal) {
                sp -= 2;
                QZV_JUMP(ip->as<const TQZVLabel>());
            }
            --sp;
            QZV_NEXT();
        }
        QZV_CASE(icCaseJmpIfInRange)
        {
            const Variant& sel = sp[-2];
            const bool in = QZV_PROTECT(VMSlow::Compare(icLessEqual, sp[-1], sel)
                                        && VMSlow::Compare(icLessEqual, sel, sp[0]));
            if (in) {
                sp -= 3;
                QZV_JUMP(ip->as<const TQZVLabel>());
            }
            sp -= 2;
            QZV_NEXT();
        }
        QZV_CASE(icRaise)
        {
            QZV_PROTECT(VMSlow::Raise(a, *sp));
        }
        QZV_CASE(isReraise)
        {
            QZV_PROTECT(VMSlow::Reraise(a, int(ip->Data)));
        }
        QZV_CASE(icRaiseEBCFromFinally)
        {
            QZV_PROTECT(RaiseRuntimeError(retEBCFromFinally));
        }
        QZV_CASE(icCallFinally)
        {
            const TQZVTry* block = ip->as<const TQZVTry>();
            // In the breakpoint buffer the return point is the real next instruction, not the
            // buffer's jump: the buffer is reused by the next breakpoint of this frame.
            const TQZVInstr* next = ip == &a.BpBuffer[0] ? a.BpBuffer[1].as<const TQZVInstr>()
                                                         : ip + 1;
            base[block->FFinallyRetVar].setI8(reinterpret_cast<std::intptr_t>(next));
            QZV_JUMP(block->FFinallyLabel);
        }
        QZV_CASE(icFinallyRet)
        {
            const Variant& ret = base[ip->as<const TQZVTry>()->FFinallyRetVar];
            Q_ASSERT(ret.vt() == VT_I8);
            ip = reinterpret_cast<const TQZVInstr*>(ret.i8());
            QZV_DISPATCH_CHECKED();
        }
        QZV_CASE(icExceptJmpIfIs)
        {
            const TQZVExcJump* jump = ip->as<const TQZVExcJump>();
            const bool taken = QZV_PROTECT(VMSlow::ExceptIs(a, *jump, *sp));
            --sp;
            if (taken)
                QZV_JUMP(jump->FLabel);
            QZV_NEXT();
        }
        QZV_CASE(icExceptDone)
        {
            QZV_PROTECT(VMSlow::ExceptDone(a));
            QZV_NEXT();
        }
        QZV_CASE(icExceptToVar)
        {
            QZV_PROTECT(VMSlow::ExceptToVar(a, int(ip->Data), *++sp));
            QZV_NEXT();
        }
        QZV_CASE(icSetNamespace)
        {
            a.Frame.CurNS = ip->as<TQZVAbstractNamespace>();
            QZV_NEXT();
        }
        QZV_CASE(icArrayCreate)
        {
            QZV_FLOW(QZV_PROTECT(VMSlow::ArrayCreate(*ip->as<const TQZVArray>(), sp)));
        }
        QZV_CASE(icArrayRedimLValue)
        QZV_CASE(icArrayRedimLocal)
        {
            QZV_FLOW(QZV_PROTECT(VMSlow::ArrayRedim(a, *ip, sp)));
        }
        QZV_CASE(icEventHandlerMake)
        {
            QZV_PROTECT(VMSlow::EventHandlerMake(a, *ip->as<const QString>(), *++sp));
            QZV_NEXT();
        }
        QZV_DEFAULT
        {
            QZV_PROTECT(VMSlow::InvalidInstr());
        }
    } catch (...) {
        const TQZVInstr* resume = nullptr;
        std::exception_ptr error = std::current_exception();
        if (!VMSlow::HandleException(a, ip, error, resume))
            std::rethrow_exception(error);
        ip = resume;
        sp = a.StackBottom;
        goto resume;
    }
#undef QZV_PROTECT
#undef QZV_CASE
#undef QZV_DISPATCH
#undef QZV_DISPATCH_CHECKED
#undef QZV_DEFAULT
#undef QZV_NEXT
#undef QZV_NEXT_STORING
#undef QZV_JUMP
#undef QZV_FLOW
#undef QZV_FUSED_JUMP
}

} // namespace qzv
