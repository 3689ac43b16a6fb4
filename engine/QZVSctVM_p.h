// Internals shared by the machine's sources: per-thread data, stack pools, the machine registry.
// Included by the QZVSctVM*.cpp files only.
#pragma once

#include "QZVSctVM.h"
#include "QZVSctClass.h"
#include "QZVSctVMSiteCache.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace qzv {

// While a data tip is evaluated on this thread, the activations running (-1: no tip). The tip's
// expression is the first; any further one would run a script routine, which a tip refuses.
extern thread_local int gDataTipActivations;


class TQZVThread;

// The machine's outermost run-time namespace: asks the calling thread's name cache.
class TGlobalObjectsNamespace final : public TQZVAbstractNamespace {
public:
    explicit TGlobalObjectsNamespace(TQZVVirtMachine& AVM)
        : TQZVAbstractNamespace(nullptr), FVM(AVM)
    {
    }
    TQZVNameSearchRes Find(TQZVThread& AThread, int AName, const QString& AStrName) override;
    void EnumDebugVars(bool ALocalsOnly, const TQZVDebugVarProc& AProc) override;
    TQZVNameSearchRes CompileTimeFind(int AName) override;
    bool KeepsAnswers() const override { return true; }

private:
    TQZVVirtMachine& FVM;
};

// Host objects published to the script. FChangeNumber grows with every add, so the threads'
// name caches know when to rebuild.
class TQZVExternObjects {
public:
    TQZVExternObjects();
    ~TQZVExternObjects();
    bool Add(std::unique_ptr<TQZVExternObject> AObject);
    void Close();

    std::mutex FSection;
    TQZVNameHashTable FObjects{true};
    std::vector<TQZVExternObject*> FPubMrsObjs; // in publication order
    std::atomic<int> FChangeNumber{0};
};

// One thread's cache of what names of the global namespace resolve to.
class TQZVThreadGlobals {
public:
    TQZVThreadGlobals();
    ~TQZVThreadGlobals();
    TQZVNameSearchRes Search(TQZVVirtMachine& AVM, int AName, const QString& AStrName);
    // Rebuilds the cache when the published objects changed since it was filled.
    void EnsureCurrent(TQZVVirtMachine& AVM);
    void Clear();

    // Exact host spellings of RunProc and ReadVar/WriteVar names.
    TQZVIdentifierHashTable FProcsCache{true};
    TQZVIdentifierHashTable FValObjCache{true};

private:
    struct TThreadGlobalsItem final : TQZVNamedItem {
        TThreadGlobalsItem(int AName, const TQZVNameSearchRes& ARes, bool ATrySearchInPubs)
            : TQZVNamedItem(AName), TrySearchInPubs(ATrySearchInPubs), SearchRes(ARes)
        {
        }
        bool TrySearchInPubs;
        TQZVNameSearchRes SearchRes;
    };
    void Rebuild(TQZVVirtMachine& AVM);
    bool SearchInPubs(int AName, const QString& AStrName, TQZVNameSearchRes& ARes);

    TQZVNameHashTable FItems{true};
    std::vector<TQZVExternObject*> FPubMrsExterns;
    int FChangeNumber = -1;
};

// A patched instruction: its original code, whether the user set it, and the threads that have a
// step stop on it.
struct TQZVVMBreakpoint {
    bool IsUser = false;
    std::vector<TQZVThreadVM*> Threads;
    TQZVInstr* Instr = nullptr;
    std::uint8_t Origin = 0;
};

// The breakpoint records of one machine. Patches are single-byte code stores that running
// threads read without the lock.
class TQZVVMBreakpoints {
public:
    std::mutex FSection;
    std::vector<std::unique_ptr<TQZVVMBreakpoint>> FItems;

    // Under FSection.
    TQZVVMBreakpoint* Find(const TQZVInstr* AInstr);
    TQZVVMBreakpoint& Get(TQZVInstr* AInstr);
    void DropIfUnused(TQZVVMBreakpoint& ABreakpoint);
    void RemoveThread(TQZVThreadVM* AThread);
    void Clear();
};

// Cells for activations, in blocks reused across calls. Cells keep their values when given
// back until they are overwritten or their block is freed, and are not cleared when taken: the
// taker sets to Empty the cells it reads before it writes them (a frame's locals, a call's
// result cell), so that it never sees a value of an earlier frame, and leaves the others,
// valid variants that the next write releases.
class TQZVStackPool {
public:
    TQZVStackPool();
    ~TQZVStackPool();
    TQZVStackPool(const TQZVStackPool&) = delete;
    TQZVStackPool& operator=(const TQZVStackPool&) = delete;

    // Inline while the block in use has room (every call takes a frame).
    Variant* AsquireStack(int ASize)
    {
        if (!FBlocks.empty()) {
            TQZVStackItem& block = FBlocks.back();
            if (block.FSize - block.FUsedItemSize >= ASize) [[likely]] {
                Variant* cells = block.FData.get() + block.FUsedItemSize;
                block.FUsedItemSize += ASize;
                return cells;
            }
        }
        return AsquireStackSlow(ASize);
    }
    void ReleaseStack(int ASize)
    {
        Q_ASSERT(!FBlocks.empty() && FBlocks.back().FUsedItemSize >= ASize);
        TQZVStackItem& block = FBlocks.back();
        block.FUsedItemSize -= ASize;
        if (block.FUsedItemSize == 0 && FBlocks.size() > 1) [[unlikely]]
            ReleaseBlock();
    }

private:
    Variant* AsquireStackSlow(int ASize);
    void ReleaseBlock();

    struct TQZVStackItem {
        std::unique_ptr<Variant[]> FData;
        int FSize = 0;
        int FUsedItemSize = 0;
    };
    // Block of a new chain link: room for many frames of a typical routine.
    static constexpr int kMinBlockCells = 256;
    // FBlocks.back() is the block in use. Frames come and go last in, first out, so a run is
    // always given back to the last block.
    std::vector<TQZVStackItem> FBlocks;
    // The last block that became empty, kept so that recursion across a block boundary does
    // not allocate a block per call.
    TQZVStackItem FSpare;
};

// One thread's use of one machine slot.
class TQZVThreadVM {
public:
    TQZVThreadVM(TQZVThread& AThread, int AIndex, bool AInactive)
        : FThread(AThread), FIndex(AIndex), FFlag(AInactive ? -1 : 0)
    {
    }

    // Entry from the thread (nesting). False when the machine is inactive or closing.
    [[nodiscard]] bool Lock()
    {
        if (FLockCount == 0) {
            int expected = 0;
            if (!FFlag.compare_exchange_strong(expected, 1, std::memory_order_acquire))
                return false;
        }
        ++FLockCount;
        return true;
    }
    void Unlock()
    {
        Q_ASSERT(FLockCount > 0);
        // From in use to free; a flag that Close has already set to closed stays closed.
        int expected = 1;
        if (--FLockCount == 0)
            FFlag.compare_exchange_strong(expected, 0, std::memory_order_release);
    }

    TQZVThread& FThread;
    int FIndex;
    // -1: the machine is inactive or closing; 0: free; 1: in use by this thread. Switched only
    // by compare-and-exchange (0 -> 1 on entry, 0 -> -1 on close) and reset to 0 on leaving.
    std::atomic<int> FFlag;
    int FLockCount = 0;
    bool FInBreak = false;
    // Stepping: not stepping, any activation stops, or only activations at depth <= FStepDepth
    // (the base activation and its callers).
    enum class Step : std::uint8_t { None, Any, Depth };
    Step FStepMode = Step::None;
    int FStepDepth = 0;
    TQZVThreadGlobals FGlobals;
};

// Everything one operating-system thread keeps for the machines it enters.
class TQZVThread {
public:
    TQZVThread();
    ~TQZVThread();

    // The calling thread's data, created on first use and freed when the thread ends.
    static TQZVThread& Current();

    TQZVThreadVM& ForSlot(int AIndex);

    TQZVStackPool FStackPool;
    TQZVCallStackFrame* FCallStack = nullptr;
    int FDepth = 0;
    // Activations stop being nested once the native stack pointer goes below this address: the
    // room under it is kept for host code the script calls and for unwinding.
    const char* FStackLimit = nullptr;
    std::vector<std::unique_ptr<TQZVThreadVM>> FVMData; // by machine slot index
};

// The process-wide machine registry: slots of machines and the threads that entered them.
class TVMIndexes {
public:
    static TVMIndexes& Instance();

    // A slot for a new machine; returns its index and gives the id.
    int AsquireId(TQZVVirtMachine* AVM, int& AId);
    void ReleaseId(int AIndex);
    // Called with the slot's state when a thread first uses a slot.
    std::unique_ptr<TQZVThreadVM> NewThreadVM(TQZVThread& AThread, int AIndex);
    void ForgetThread(TQZVThread& AThread);
    void MarkOpened(int AIndex);
    // Marks the slot inactive, requests a stop and waits until no thread is inside.
    void MarkClosingAndWait(int AIndex, std::atomic<std::uint8_t>& ATerminateFlag);
    bool IsInactiveOrClosing(int AIndex);
    // Whether the slot still holds the machine with that id (a code object outliving it).
    bool HoldsMachine(int AIndex, const TQZVVirtMachine* AVM, int AId);
    // Empties every thread's name caches of the slot; the threads have left it.
    void ClearThreadData(int AIndex);

private:
    struct TQZVVMLock {
        TQZVVirtMachine* FVM = nullptr;
        int FId = 0;
        std::vector<TQZVThreadVM*> FVMDataList;
        bool FInactiveOrClosing = true;
        int FDebuggerId = -1;
    };
    std::mutex FSection;
    std::vector<std::unique_ptr<TQZVVMLock>> FLocks;
    int FNextVMId = 1;
};

} // namespace qzv

namespace qzv {

// Room for two instructions that is filled before it is read: not cleared with every activation
// (a call is cheaper without it).
struct TQZVInstrBuffer {
    TQZVInstrBuffer() noexcept {}
    TQZVInstr& operator[](int AIndex) noexcept { return Items[AIndex]; }
    const TQZVInstr& operator[](int AIndex) const noexcept { return Items[AIndex]; }
    union {
        TQZVInstr Items[2];
    };
};

// One activation's state as the out-of-line instruction code sees it.
struct TQZVActivation {
    // Every member gets its value here, in one pass with nothing called in between, so that no
    // member is cleared first and set again on every call. AGuard is the first of the cells the
    // activation took, ACells their number. The frame stays on the thread's call stack, and
    // the cells taken, until the activation ends (also when an exception leaves it).
    TQZVActivation(TQZVVirtMachine& AVM, TQZVThreadVM& AThreadVM,
                   const TQZVVMInterpretContext& ACtx, Variant* AGuard, int ACells) noexcept
        : Cells(ACells),
          VM(AVM),
          ThreadVM(AThreadVM),
          Code(*ACtx.Code),
          // One cell below the locals keeps the empty-stack pointer inside the block for a
          // routine without locals.
          Base(AGuard + 1),
          StackBottom(AGuard + Code.LocalVarCount()), // the last local
          Args(ACtx.Args),
          Result(ACtx.Result)
    {
        TQZVThread& thread = AThreadVM.FThread;
        Frame.Next = thread.FCallStack;
        Frame.VM = &AVM;
        Frame.Ctx = &ACtx;
        Frame.CurNS = Code.InitialNamespace();
        Frame.Stack = Base;
        Frame.Depth = thread.FDepth;
        thread.FCallStack = &Frame;
        ++thread.FDepth;
    }
    ~TQZVActivation()
    {
        TQZVThread& thread = ThreadVM.FThread;
        thread.FCallStack = Frame.Next;
        --thread.FDepth;
        thread.FStackPool.ReleaseStack(Cells);
    }
    TQZVActivation(const TQZVActivation&) = delete;
    TQZVActivation& operator=(const TQZVActivation&) = delete;

    const int Cells;
    TQZVVirtMachine& VM;
    TQZVThreadVM& ThreadVM;
    const TQZVByteCode& Code;
    TQZVCallStackFrame Frame;
    Variant* Base = nullptr;        // first local cell
    Variant* StackBottom = nullptr; // top-of-stack pointer of an empty evaluation stack
    Variant* Args = nullptr;
    Variant* Result = nullptr;
    // The original instruction under a breakpoint runs here, followed by icBreakpointJmp.
    TQZVInstrBuffer BpBuffer;
};

// Where execution goes after an out-of-line instruction.
struct TQZVFlow {
    Variant* Top;                     // new top-of-stack pointer
    const TQZVInstr* Jump = nullptr;  // next instruction when not the following one
    bool Return = false;              // leave the activation
};

// Out-of-line parts of instructions (QZVSctVM_Slow.cpp, QZVSctVM_Ops.cpp). They may throw; the
// loop saves the instruction pointer in the frame before calling them.
struct VMSlow {
    // Operators: ALeft receives the result. Both operands may be references.
    static void Binary(TQZVInstrCode ACode, Variant& ALeft, const Variant& ARight);
    static bool Compare(TQZVInstrCode ACode, const Variant& ALeft, const Variant& ARight);
    // AIP concatenates two Strings and the next instruction stores the result into the variable
    // the left one was read from (s := s + x): appends to the variable's text instead and does
    // the store. False, with nothing changed, when the pattern does not apply.
    static bool AppendInto(TQZVActivation& A, const TQZVInstr* AIP, Variant* ATop);
    static void Unary(TQZVInstrCode ACode, Variant& AValue);
    static bool Truth(const Variant& AValue);
    static int32_t ToInt(const Variant& AValue);
    static void AddValToSet(Variant& ASet, const Variant& AValue);
    static void AddRangeToSet(Variant& ASet, const Variant& ALow, const Variant& AHigh);
    static bool In(const Variant& AElement, const Variant& ASet);
    static void Is(TQZVActivation& A, Variant& AObj, const Variant& AType);

    static TQZVFlow Call(TQZVActivation& A, const TQZVInstr& AInstr, Variant* ATop);
    // Names resolved at run time (QZVSctVM_Names.cpp).
    static void CallProcedure(TQZVActivation& A, TQZVProcObject& AProc, const TQZVCall& ACall,
                              Variant* ATop);
    static TQZVFlow GlobCall(TQZVActivation& A, const TQZVInstr& AInstr, Variant* ATop);
    // What the call's name means in the frame's namespace, through the site's cache.
    // APastResult: a read with a VB argument list (`F(n - 1)` inside F) passes over the
    // function result and finds what lies outside, and the site keeps that answer.
    static TQZVNameSearchRes FindName(TQZVActivation& A, const TQZVCall& ACall,
                                      bool APastResult = false);
    static TQZVFlow AssignGlobCall(TQZVActivation& A, const TQZVInstr& AInstr, Variant* ATop);
    static void MemberInvoke(TQZVActivation& A, IDispatch* AObject, const TQZVCall& ACall,
                             const Variant* AArgs, Variant* AResult);
    static void MemberPut(TQZVActivation& A, IDispatch* AObject, const TQZVCall& ACall,
                          const Variant* AArgs, Variant& AValue);
    static Variant& GlobalValueOf(const TQZVInstr& AInstr);

    // Dispatch calls. AArgs in source order; AValue, when given, is a property put's value.
    static void Invoke(IDispatch* AObject, DISPID AId, WORD AFlags, const Variant* AArgs,
                       int AArgCount, const Variant* AValue, Variant* AResult);
    [[noreturn]] static void RaiseInvokeError(HRESULT ACode, EXCEPINFO& AInfo);
    static WORD FlagsOf(TQZVBracketType ABracket);
    // Indexed read and write of an array or a dispatch object's default member.
    static void UnnamedGet(const Variant& ATarget, const Variant* AArgs, int AArgCount,
                           Variant& AResult);
    static void UnnamedPut(Variant& ATarget, const Variant* AArgs, int AArgCount,
                           Variant& AValue);
    // The same for an array and Integer indexes (references followed) only; false, with nothing
    // done, for every other case.
    static bool TryIndexGet(const Variant& ATarget, const Variant* AArgs, int AArgCount,
                            Variant& AResult);
    static bool TryIndexPut(Variant& ATarget, const Variant* AArgs, int AArgCount,
                            Variant& AValue);
    static void AssignLValue(Variant& ARef, Variant& AValue);
    static void AssignArg(TQZVActivation& A, TQZVParamInfo AParam, Variant& AValue);
    static void PushArgRef(TQZVActivation& A, TQZVParamInfo AParam, Variant& ATarget);
    static void AssignGlobal(const TQZVInstr& AInstr, Variant& AValue);
    static void ForInitLValue(TQZVActivation& A, const TQZVFor& AFor, Variant& ARef,
                              Variant& AValue);
    static void ForStep(TQZVActivation& A, const TQZVInstr& AInstr);
    static bool ForTest(TQZVActivation& A, const TQZVInstr& AInstr);
    static void StepCounter(TQZVActivation& A, const TQZVFor& ALoop, Variant& ACounter);
    static Variant& LoopVar(TQZVActivation& A, const TQZVFor& AFor);

    [[noreturn]] static void Raise(TQZVActivation& A, const Variant& AValue);
    [[noreturn]] static void Reraise(TQZVActivation& A, int AExceptionVar);
    static bool ExceptIs(TQZVActivation& A, const TQZVExcJump& AJump, const Variant& AType);
    static void ExceptDone(TQZVActivation& A);
    static void ExceptToVar(TQZVActivation& A, int AExceptionVar, Variant& ATarget);
    // After an exception left an instruction: true when a protected block of this activation
    // takes it (the frame then continues at AResume), false when it goes to the caller. A C++
    // allocation failure (std::bad_alloc, std::length_error) is first replaced in AException by
    // the script's EOutOfMemory, so that scripts and hosts see one class with a position.
    static bool HandleException(TQZVActivation& A, const TQZVInstr* AIP,
                                std::exception_ptr& AException, const TQZVInstr*& AResume);

    static TQZVFlow ArrayCreate(const TQZVArray& AArray, Variant* ATop);
    static TQZVFlow ArrayRedim(TQZVActivation& A, const TQZVInstr& AInstr, Variant* ATop);
    static void EventHandlerMake(TQZVActivation& A, const QString& AProcName, Variant& ATarget);

    // icBreak met: the instruction to execute instead (the original one, or its copy in the
    // breakpoint buffer).
    static const TQZVInstr* Break(TQZVActivation& A, const TQZVInstr* AIP);
    // The debugger's part of the stop check (QZVSctVM_Debug.cpp).
    static const TQZVInstr* DebugBreak(TQZVActivation& A, const TQZVInstr* AIP);
    // Stepping hooks: a new activation, after a call returned, a return, a caught exception.
    static void StepEnter(TQZVActivation& A);
    static void StepAfterCall(TQZVActivation& A, const TQZVInstr* AIP);
    static void StepReturn(TQZVActivation& A);
    static void StepCatch(TQZVActivation& A, const TQZVTry* ABlock);
    static TQZVVMDebugger* DebuggerOf(const TQZVVirtMachine& AVM);
    // Every machine attached to ADebugger, under its lock (so none is closed meanwhile).
    static void ForEachDebuggedVM(TQZVVMDebugger& ADebugger,
                                  const std::function<void(TQZVVirtMachine&)>& AProc);
    static TQZVVMBreakpoints& BreakpointsOf(const TQZVVirtMachine& AVM);
    static int IndexOf(const TQZVVirtMachine& AVM);
    static void NotifyBreak(TQZVVMDebugger& ADebugger, TQZVVMBreakKind AKind, TQZVVirtMachine& AVM,
                            int ALine, TQZVPasStackFrames& AFrames, TQZVVMResumeKind& AResume);
    [[noreturn]] static void InvalidInstr();
};

} // namespace qzv
