// Debugging support: breakpoints by line through instruction patching, the stop request,
// stepping over and into, the break notification with the call stack, evaluation in a frame
// and the variables of a frame.
//
// Stepping belongs to a thread and a debugger, not to one machine: every machine attached to the
// debugger keeps a copy of the thread's stepping base in its entry for the thread (the loop tests
// that copy), and the copies change together. So a step into a call of another machine's code
// object stops there, and returning to the caller's machine stops at its next line.
#include "QZVSctVM_p.h"

#include <platform/ole/VarConv.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

// Other threads may be running this code while it is patched, so the byte is written atomically.
// Relaxed order is enough because whoever needs the matching record looks it up under the
// breakpoint lock.
void patchCode(TQZVInstr* AInstr, std::uint8_t ACode)
{
    std::atomic_ref<std::uint8_t>(AInstr->Code).store(ACode, std::memory_order_relaxed);
}

bool withinBase(const TQZVActivation& A)
{
    // Depth grows with each nested call. With a base of 2, frames at depth 2 and 1 may stop, while
    // a callee at depth 3 runs through; that is what makes a step over.
    switch (A.ThreadVM.FStepMode) {
    case TQZVThreadVM::Step::None:
        return false;
    case TQZVThreadVM::Step::Any:
        return true;
    case TQZVThreadVM::Step::Depth:
        return A.Frame.Depth <= A.ThreadVM.FStepDepth;
    }
    return false;
}

// AProc(machine, the thread's entry for it) for every machine of A's debugger; A's own machine
// alone without one.
template <class F> void forEachEntry(TQZVActivation& A, F&& AProc)
{
    // ForEachDebuggedVM holds the debugger's lock while AProc runs. AProc may therefore take a
    // breakpoint lock, but nobody may call this function while holding one.
    TQZVVMDebugger* debugger = VMSlow::DebuggerOf(A.VM);
    if (!debugger) {
        AProc(A.VM, A.ThreadVM);
        return;
    }
    TQZVThread& thread = A.ThreadVM.FThread;
    VMSlow::ForEachDebuggedVM(*debugger, [&](TQZVVirtMachine& AVM) {
        // A's own entry is at hand; for the other machines the thread's entry is found by the
        // machine's index.
        AProc(AVM, &AVM == &A.VM ? A.ThreadVM : thread.ForSlot(VMSlow::IndexOf(AVM)));
    });
}

// Mode and depth are written together into the thread's entry of each attached machine, so
// withinBase gives the same answer whichever machine the thread is in.
void setStep(TQZVActivation& A, TQZVThreadVM::Step AMode, int ADepth)
{
    forEachEntry(A, [&](TQZVVirtMachine&, TQZVThreadVM& AEntry) {
        AEntry.FStepMode = AMode;
        AEntry.FStepDepth = ADepth;
    });
}

// Makes A's frame the stepping base: the step may end in this frame or in one of its callers, but
// not in deeper calls.
void setBase(TQZVActivation& A)
{
    setStep(A, TQZVThreadVM::Step::Depth, A.Frame.Depth);
}

const TQZVVMSource& sourceOf(const TQZVCallStackFrame& AFrame)
{
    // Positions in instructions are offsets into the text their code was compiled from. A context
    // with its own source must be read against that one, or the line numbers would be wrong.
    return AFrame.Ctx->Source ? *AFrame.Ctx->Source : AFrame.VM->Source();
}

// The instruction of the code unit an instruction pointer stands for (the breakpoint buffer
// holds a copy followed by a jump to the next real instruction).
const TQZVInstr* realInstr(const TQZVActivation& A, const TQZVInstr* AIP)
{
    // DebugBreak stores the address of the following instruction in the second buffer entry. If
    // the copy stands for instruction 12, the entry points to 13, and one back is 12 again.
    if (AIP == &A.BpBuffer[0])
        return A.BpBuffer[1].as<const TQZVInstr>() - 1;
    return AIP;
}

// Places step stops for the thread from AFrom (see the walk below). Under the breakpoint lock.
void placeStepStops(TQZVActivation& A, TQZVVMBreakpoints& ABps, const TQZVInstr* AFrom,
                    bool ALineChange)
{
    const TQZVByteCode& code = A.Code;
    const TQZVVMSource& source = sourceOf(A.Frame);
    const int startLine = source.PosToLine(AFrom->SourcePos());
    // Marks visited instructions, so a loop in the script code cannot keep the walk going.
    std::vector<bool> seen(std::size_t(code.Count()), false);
    std::vector<int> work{code.IndexOf(AFrom)};
    // A missing label or one without a target adds no path.
    auto push = [&](const TQZVLabel* ALabel) {
        if (ALabel && ALabel->FTarget)
            work.push_back(code.IndexOf(ALabel->FTarget));
    };
    while (!work.empty()) {
        int index = work.back();
        work.pop_back();
        for (; index < code.Count(); ++index) {
            // From here on the path was already walked from another side.
            if (seen[std::size_t(index)])
                break;
            seen[std::size_t(index)] = true;
            auto* instr = const_cast<TQZVInstr*>(&code.Code()[index]);
            const TQZVVMBreakpoint* record = ABps.Find(instr);
            // A patched instruction reads as icBreak, so the record's saved code tells what it
            // really does and where control goes from it.
            const std::uint8_t op = record ? record->Origin : std::uint8_t(instr->Code & 127);
            // The two finally instructions are never chosen as stops; the walk passes through them
            // to the code they lead to.
            if (op != icCallFinally && op != icFinallyRet && instr->IsBreakable()
                && (!ALineChange || source.PosToLine(instr->SourcePos()) != startLine)) {
                TQZVVMBreakpoint& bp = ABps.Get(instr);
                // The record may already exist as a user breakpoint or for another thread. The
                // thread is listed once, and a thread that isn't listed doesn't take this as its
                // step stop.
                if (std::find(bp.Threads.begin(), bp.Threads.end(), &A.ThreadVM) == bp.Threads.end())
                    bp.Threads.push_back(&A.ThreadVM);
                break;
            }
            // Cleared by instructions that never fall through to the next one. Conditional jumps
            // leave it set, so both the target and the next instruction are walked.
            bool goesOn = true;
            switch (op) {
            case icJump:
                push(instr->as<const TQZVLabel>());
                goesOn = false;
                break;
            case icJmpIfTrue:
            case icJmpIfFalse:
            case icPopJmpIfTrue:
            case icPopJmpIfFalse:
            case icPopJmpIfEqual:
            case icPopJmpIfNotEqual:
            case icCaseJmpIfEqual:
            case icCaseJmpIfInRange:
                push(instr->as<const TQZVLabel>());
                break;
            case icForJmpIfLE:
            case icForJmpIfGE:
            case icForJmpStep:
                push(instr->as<const TQZVFor>()->FJmpLabel);
                break;
            case icExceptJmpIfIs:
                push(instr->as<const TQZVExcJump>()->FLabel);
                break;
            // Besides running on to the next instruction, the call can continue at one of these
            // labels, so each one present is a further path.
            case icGlobCall: {
                const TQZVCall* call = instr->as<const TQZVCall>();
                push(call->FExitLabel);
                push(call->FBreakLabel);
                push(call->FContinueLabel);
                break;
            }
            // Control goes into the finally block first. What follows that block is reached
            // through icFinallyRet.
            case icCallFinally:
                push(instr->as<const TQZVTry>()->FFinallyLabel);
                goesOn = false;
                break;
            // Where a finally block returns to depends on how it was entered, so its known return
            // places are each followed.
            case icFinallyRet: {
                const TQZVTry* block = instr->as<const TQZVTry>();
                for (int k = 0; k < block->KnownFinallyRetCount(); ++k)
                    push(block->GetKnownFinallyRets(k));
                goesOn = false;
                break;
            }
            // Nothing follows within this code unit. Returning to the caller is handled by
            // StepReturn and StepAfterCall, an exception by StepCatch.
            case icRet:
            case icRaise:
            case isReraise:
            case icRaiseEBCFromFinally:
                goesOn = false;
                break;
            default:
                break;
            }
            if (!goesOn)
                break;
        }
    }
}

// The thread's step stops in every machine of the debugger, and its stepping base.
void removeStepStops(TQZVActivation& A)
{
    // Takes the debugger's lock first and each machine's breakpoint lock inside it. Must therefore
    // be called with no breakpoint lock held.
    forEachEntry(A, [&](TQZVVirtMachine& AVM, TQZVThreadVM& AEntry) {
        TQZVVMBreakpoints& bps = VMSlow::BreakpointsOf(AVM);
        std::lock_guard lock(bps.FSection);
        bps.RemoveThread(&AEntry);
        AEntry.FStepMode = TQZVThreadVM::Step::None;
    });
}

// Stops the thread: the break notification, then what the debugger asks for.
void stop(TQZVActivation& A, TQZVVMBreakKind AKind, const TQZVInstr* AIP)
{
    if (A.ThreadVM.FInBreak)
        return; // evaluating a watch while stopped
    TQZVVirtMachine& vm = A.VM;
    TQZVVMDebugger* debugger = VMSlow::DebuggerOf(vm);
    // Stays in force when there is no debugger or the break handler leaves the answer unset.
    TQZVVMResumeKind resume = rkContinue;
    if (debugger) {
        // The stack frame objects built below compute their line from this pointer.
        A.Frame.IP = AIP;
        TQZVThread& thread = A.ThreadVM.FThread;
        TQZVPasStackFrames frames;
        frames.FBreakedThreadId = std::this_thread::get_id();
        // Runs from the innermost frame outwards and leaves out frames of machines that belong to
        // another debugger or to none.
        for (TQZVCallStackFrame* f = thread.FCallStack; f; f = f->Next)
            if (VMSlow::DebuggerOf(*f->VM) == debugger)
                frames.FItems.push_back(std::make_unique<TQZVPasStackFrame>(frames, *f));
        // Every machine of the debugger, not only those on the stack: a watch may call into any
        // of them, and must neither stop there nor step.
        std::vector<TQZVThreadVM*> marked;
        forEachEntry(A, [&](TQZVVirtMachine&, TQZVThreadVM& AEntry) {
            // Entries that already carry the flag are not collected, so Unmark clears just those
            // set here.
            if (!AEntry.FInBreak) {
                AEntry.FInBreak = true;
                marked.push_back(&AEntry);
            }
        });
        // Clears the flags also when the break handler throws. The enclosing block ends before the
        // resume kind is acted on, so the flags are down again by then.
        struct Unmark {
            std::vector<TQZVThreadVM*>& List;
            ~Unmark()
            {
                for (TQZVThreadVM* data : List)
                    data->FInBreak = false;
            }
        } unmark{marked};
        const int line = sourceOf(A.Frame).PosToLine(AIP->SourcePos());
        VMSlow::NotifyBreak(*debugger, AKind, vm, line, frames, resume);
    }
    // AIP may point into the breakpoint buffer, but the walk needs an instruction inside the code
    // unit to compute an index.
    const TQZVInstr* from = realInstr(A, AIP);
    switch (resume) {
    case rkStepOver:
    case rkStepInto: {
        // Stops of the previous step go first; otherwise the thread could still be caught at lines
        // it no longer steps to.
        removeStepStops(A);
        {
            TQZVVMBreakpoints& bps = VMSlow::BreakpointsOf(vm);
            std::lock_guard lock(bps.FSection);
            placeStepStops(A, bps, from, true);
        }
        // After the breakpoint lock: the base takes the debugger's lock, which is taken before
        // breakpoint locks elsewhere.
        if (resume == rkStepOver)
            setBase(A);
        else
            setStep(A, TQZVThreadVM::Step::Any, 0);
        break;
    }
    case rkContinue:
        removeStepStops(A);
        break;
    // Step stops and base stay as they are, so a step that was under way goes on.
    case rkIgnore:
        break;
    // The abort travels as a runtime error from the instruction the thread stopped at.
    case rkAbort:
        RaiseRuntimeError(retAborted);
    }
}

} // namespace

// --- Breakpoint records -----------------------------------------------------------------------------

TQZVVMBreakpoint* TQZVVMBreakpoints::Find(const TQZVInstr* AInstr)
{
    // Matches by instruction address. The caller holds FSection, and the pointer is good only
    // until the record is dropped.
    for (const auto& bp : FItems)
        if (bp->Instr == AInstr)
            return bp.get();
    return nullptr;
}

TQZVVMBreakpoint& TQZVVMBreakpoints::Get(TQZVInstr* AInstr)
{
    // One instruction has one record, shared by the user breakpoint and the stepping threads. A
    // second record would save icBreak as the original code, and the real one would be lost.
    if (TQZVVMBreakpoint* found = Find(AInstr))
        return *found;
    auto bp = std::make_unique<TQZVVMBreakpoint>();
    bp->Instr = AInstr;
    // Has to be saved before the patch overwrites it. A thread that meets the patched byte at once
    // still finds the record, because its lookup waits for the lock held by the caller.
    bp->Origin = AInstr->Code;
    patchCode(AInstr, icBreak);
    FItems.push_back(std::move(bp));
    // The items are held by pointer, so this reference survives later growth of the list.
    return *FItems.back();
}

void TQZVVMBreakpoints::DropIfUnused(TQZVVMBreakpoint& ABreakpoint)
{
    // The record stays as long as either a user breakpoint or one stepping thread needs it.
    if (ABreakpoint.IsUser || !ABreakpoint.Threads.empty())
        return;
    // Puts the original code back, then destroys the record. ABreakpoint must not be used by the
    // caller after this.
    patchCode(ABreakpoint.Instr, ABreakpoint.Origin);
    FItems.erase(std::find_if(FItems.begin(), FItems.end(),
                              [&](const auto& AItem) { return AItem.get() == &ABreakpoint; }));
}

void TQZVVMBreakpoints::RemoveThread(TQZVThreadVM* AThread)
{
    // Goes backwards because DropIfUnused may erase the current item. If item 1 of 3 goes, item 2
    // moves into its place, but it was visited before, and the loop goes on with 0.
    for (std::size_t i = FItems.size(); i-- > 0;) {
        TQZVVMBreakpoint& bp = *FItems[i];
        bp.Threads.erase(std::remove(bp.Threads.begin(), bp.Threads.end(), AThread),
                         bp.Threads.end());
        DropIfUnused(bp);
    }
}

void TQZVVMBreakpoints::Clear()
{
    // User breakpoints are taken out here too, whether or not threads are still listed on them.
    for (const auto& bp : FItems)
        patchCode(bp->Instr, bp->Origin);
    FItems.clear();
}

// --- Breakpoints by line --------------------------------------------------------------------------

namespace {

TQZVInstr* breakInstrOfLine(const TQZVVMSource& ASource, const TQZVByteCode* AMain,
                            const std::vector<TQZVProcObject*>& AProcs, int ALine)
{
    // LineToPos leaves this negative when the line doesn't exist, which ends the search with null.
    int pos = -1;
    int length = 0;
    ASource.LineToPos(ALine, pos, length);
    if (pos < 0)
        return nullptr;
    // The main code is tried first, then the procedures in order; the first breakable instruction
    // within the line's text wins. A line without one, such as a blank line, gives null.
    const TQZVInstr* found = AMain ? AMain->GetFirstBreakInstr(pos, length) : nullptr;
    for (std::size_t i = 0; !found && i < AProcs.size(); ++i)
        found = AProcs[i]->ByteCode().GetFirstBreakInstr(pos, length);
    return const_cast<TQZVInstr*>(found);
}

} // namespace

bool TQZVVirtMachine::SetBreakpoint(int ALine)
{
    // The machine's lock comes first and the breakpoint lock second, here and in RemoveBreakpoint.
    std::lock_guard lock(FSection);
    CheckState({msInitialized, msActive}, vm_msg::NotInitialized);
    TQZVInstr* instr = breakInstrOfLine(FSource, FGlobalByteCode.get(), FProcedures, ALine);
    if (!instr)
        return false;
    std::lock_guard bpLock(FBreakpoints->FSection);
    // If a stepping thread already has a stop there, its record is reused; setting the same line
    // twice changes nothing.
    FBreakpoints->Get(instr).IsUser = true;
    return true;
}

void TQZVVirtMachine::RemoveBreakpoint(int ALine)
{
    std::lock_guard lock(FSection);
    CheckState({msInitialized, msActive}, vm_msg::NotInitialized);
    TQZVInstr* instr = breakInstrOfLine(FSource, FGlobalByteCode.get(), FProcedures, ALine);
    if (!instr)
        return;
    std::lock_guard bpLock(FBreakpoints->FSection);
    if (TQZVVMBreakpoint* bp = FBreakpoints->Find(instr)) {
        // Only the user's mark goes. If a thread still has a step stop on the instruction, the
        // record and the patch stay.
        bp->IsUser = false;
        FBreakpoints->DropIfUnused(*bp);
    }
}

bool TQZVVirtMachine::Closing() const
{
    return TVMIndexes::Instance().IsInactiveOrClosing(FIndex);
}

// --- Meeting icBreak ------------------------------------------------------------------------------

const TQZVInstr* VMSlow::DebugBreak(TQZVActivation& A, const TQZVInstr* AIP)
{
    // Decides whether the thread stops at AIP and returns the instruction to run next. Three cases
    // follow: a breakpoint record exists, the code is icBreak without a record, or the instruction
    // is an ordinary one and a requested break may be pending.
    TQZVVMBreakpoints& bps = VMSlow::BreakpointsOf(A.VM);
    bool haveRecord = false;
    bool stopHere = false;
    TQZVVMBreakKind kind = bkBreakpoint;
    {
        std::lock_guard lock(bps.FSection);
        if (TQZVVMBreakpoint* bp = bps.Find(AIP)) {
            haveRecord = true;
            const bool listed = std::find(bp->Threads.begin(), bp->Threads.end(), &A.ThreadVM)
                                != bp->Threads.end();
            // An instruction that is both a user breakpoint and this thread's step stop is
            // reported as a step.
            kind = listed ? bkStep : bkBreakpoint;
            // Being listed isn't enough. In a recursive call the same instruction is met at a
            // greater depth: with the base at 2, depth 3 passes it and depth 2 stops. A user
            // breakpoint stops at any depth.
            stopHere = bp->IsUser || (listed && withinBase(A));
            // The original instruction runs out of line, followed by a jump back.
            A.BpBuffer[0] = *AIP;
            A.BpBuffer[0].Code = bp->Origin;
            A.BpBuffer[1] = TQZVInstr{};
            A.BpBuffer[1].Code = icBreakpointJmp;
            A.BpBuffer[1].Data = reinterpret_cast<std::intptr_t>(AIP + 1);
            // The jump back counts as part of the same try block as the instruction it follows.
            A.BpBuffer[1].TryIndex = AIP->TryIndex;
            A.BpBuffer[1].SourceInfo = AIP->SourceInfo & TQZVInstr::kSourcePosMask;
        }
    }
    // The stop happens after the lock is released, because stop() takes the breakpoint lock
    // itself.
    if (haveRecord) {
        if (stopHere)
            stop(A, kind, AIP);
        // Also returned without a stop: AIP itself still holds icBreak, and running it would lead
        // straight back here.
        return &A.BpBuffer[0];
    }
    // The code is read anew. If another thread dropped the record in the meantime, the original
    // code is back and simply runs; if icBreak is still there, the real instruction is unknown and
    // the script cannot go on.
    if ((AIP->Code & 127) == icBreak) {
        removeStepStops(A);
        RaiseRuntimeError(retIENoBreakpointInfo);
    }
    // Taking the request clears it, so one CauseBreak stops one thread.
    if (TQZVVMDebugger* debugger = A.VM.FDebugger; debugger && debugger->TakeBreakRequest())
        stop(A, bkCausedBreak, AIP);
    return AIP;
}

// --- Stepping across activations ------------------------------------------------------------------

void VMSlow::StepEnter(TQZVActivation& A)
{
    // During a step over, a callee lies deeper than the base and gets no stops. In step into mode
    // any depth passes. Empty code has no first instruction to start the walk from.
    if (A.ThreadVM.FInBreak || !withinBase(A) || A.Code.Count() == 0)
        return;
    {
        TQZVVMBreakpoints& bps = VMSlow::BreakpointsOf(A.VM);
        std::lock_guard lock(bps.FSection);
        // Without the line change condition the first breakable instruction of the new activation
        // qualifies, so the step ends right at its start.
        placeStepStops(A, bps, A.Code.Code(), false);
    }
    // Narrows the step to the activation just entered, so calls it makes later are stepped over.
    // Done after the breakpoint lock is released, to keep the lock order.
    setBase(A);
}

namespace {

// Whether a call-family instruction called a script procedure or a host member (read, write or
// new). Reading a variable or naming a published object calls nothing, and must not end a step
// into before the line's real call (`Lib.Work` reads Lib first).
bool calledSomething(TQZVActivation& A, const TQZVInstr* AIP)
{
    // Read atomically, since another thread may be patching this byte.
    std::uint8_t code = std::atomic_ref<const std::uint8_t>(AIP->Code).load(std::memory_order_relaxed);
    if ((code & 127) == icBreak) {
        // A step stop placed on the instruction since it ran.
        TQZVVMBreakpoints& bps = VMSlow::BreakpointsOf(A.VM);
        std::lock_guard lock(bps.FSection);
        const TQZVVMBreakpoint* record = bps.Find(AIP);
        // The record was dropped between the read and the lock. The original code isn't known
        // here, so the instruction counts as a call.
        if (!record)
            return true;
        code = record->Origin;
    }
    switch (code & 127) {
    case icGlobCall:
    case icGlobCallRef:
    case icAssignGlobCall: {
        const TQZVCall* call = AIP->as<const TQZVCall>();
        // Looks the name up again in the frame's namespace, because the instruction alone doesn't
        // tell a call from a read of a variable.
        const TQZVNameSearchResKind kind =
            A.Frame.CurNS->Find(A.ThreadVM.FThread, call->FName, call->FStrName).ObjKind;
        return kind == srProcedure || kind == srExternalMember;
    }
    case icUnnamedCall:
    case icUnnamedCallRef:
    case icAssignUnnamedCall:
        return false;
    default:
        return true;
    }
}

} // namespace

void VMSlow::StepAfterCall(TQZVActivation& A, const TQZVInstr* AIP)
{
    // Runs after a call instruction has finished. In a step into whose callee has returned,
    // StepReturn has set the mode to Any, and the code below brings the step back to the calling
    // frame.
    if (A.ThreadVM.FInBreak || !withinBase(A))
        return;
    // A step into narrows to this activation after the line's first real call, not after a
    // read of a variable or of a published object.
    if (A.ThreadVM.FStepMode == TQZVThreadVM::Step::Any && !calledSomething(A, AIP))
        return;
    {
        TQZVVMBreakpoints& bps = VMSlow::BreakpointsOf(A.VM);
        std::lock_guard lock(bps.FSection);
        // Other lines only: the rest of the current line after the call runs without another stop.
        // AIP may be the buffered copy, hence realInstr.
        placeStepStops(A, bps, realInstr(A, AIP), true);
    }
    setBase(A);
}

// Acts when the base activation itself returns. With the base at 3, leaving depth 3 switches to
// Any, and StepAfterCall in the caller at depth 2 then places stops and sets the base to 2. A
// return from a deeper call leaves the base alone.
void VMSlow::StepReturn(TQZVActivation& A)
{
    // The caller stops at its next line, also when it runs in another machine.
    if (A.ThreadVM.FStepMode == TQZVThreadVM::Step::Depth
        && A.ThreadVM.FStepDepth == A.Frame.Depth)
        setStep(A, TQZVThreadVM::Step::Any, 0);
}

void VMSlow::StepCatch(TQZVActivation& A, const TQZVTry* ABlock)
{
    // A try block deeper than the stepping base gets no stops: what is caught inside a
    // stepped-over call stays unseen.
    if (A.ThreadVM.FInBreak || !withinBase(A))
        return;
    {
        TQZVVMBreakpoints& bps = VMSlow::BreakpointsOf(A.VM);
        std::lock_guard lock(bps.FSection);
        // Which handler takes the exception isn't settled here, so the block and its enclosing
        // blocks each get a stop. It goes on the first breakable instruction of the handler, even
        // one on the current line.
        for (const TQZVTry* block = ABlock; block; block = block->FParent)
            if (block->FHandlerLabel && block->FHandlerLabel->FTarget)
                placeStepStops(A, bps, block->FHandlerLabel->FTarget, false);
    }
    setBase(A);
}

// --- The debugger -----------------------------------------------------------------------------------

TQZVVMDebugger::TQZVVMDebugger() = default;

// Machines may outlive the debugger; those still attached would otherwise keep a pointer to a
// destroyed object.
TQZVVMDebugger::~TQZVVMDebugger()
{
    std::lock_guard lock(FSection);
    for (TQZVVirtMachine* vm : FVMs)
        vm->FDebugger = nullptr;
}

// Asks the running machines to stop. Storing 0 is what raises a machine's stop flag, and the
// request is set first, so a thread that notices the flag finds it. DebugBreak then turns the
// request into a break.
void TQZVVMDebugger::CauseBreak()
{
    std::lock_guard lock(FSection);
    FCausingBreak = true;
    for (TQZVVirtMachine* vm : FVMs)
        vm->FTerminateFlag.store(0, std::memory_order_relaxed);
}

// Raises the same flags without leaving a break request. The watchdog uses it, with FCuttingEval
// giving the reason.
void TQZVVMDebugger::StopMachines()
{
    std::lock_guard lock(FSection);
    for (TQZVVirtMachine* vm : FVMs)
        vm->FTerminateFlag.store(0, std::memory_order_relaxed);
}

QString TQZVVMDebugger::EvalCutOffMessage(int ATimeLimit)
{
    // With a limit of 500 the text reads "Evaluation cut off after 500 ms".
    return u"Evaluation cut off after %1 ms"_s.arg(ATimeLimit);
}

// Cuts off one evaluation on a stopped thread when it outlasts the time limit: a thread waits
// out the limit and then raises the stop flags; the machine's stop check (VMSlow::Break) sees
// FCuttingEval and aborts the evaluation past every try block. A thread per evaluation costs
// tens of microseconds, against evaluations that run the script's own code.
class TQZVVMDebugger::TEvalWatchdog {
public:
    TEvalWatchdog(TQZVVMDebugger& ADebugger, int ALimit) : FDebugger(ADebugger)
    {
        // Started in the constructor body, when the mutex, the condition and both flags already
        // exist.
        FThread = std::thread([this, ALimit] {
            std::unique_lock lock(FMutex);
            // True means the evaluation ended in time. The predicate also covers an evaluation
            // that finished before this thread began to wait, as well as spurious wake-ups.
            if (FWake.wait_for(lock, std::chrono::milliseconds(ALimit), [this] { return FDone; }))
                return;
            FFired = true;
            // Set before the stop flags, so a machine that sees its flag finds the reason for it.
            FDebugger.FCuttingEval.store(true);
            FDebugger.StopMachines();
        });
    }
    ~TEvalWatchdog()
    {
        {
            std::lock_guard lock(FMutex);
            FDone = true;
        }
        // Wakes the thread at once, so a short evaluation doesn't wait out the limit in the join.
        FWake.notify_all();
        FThread.join();
        // Reset after the join: before it, the thread could still set the flag, and a later stop
        // would be taken for a cut-off evaluation.
        FDebugger.FCuttingEval.store(false);
    }
    // Tells a cut-off from an ordinary script error. It has to be asked before the watchdog is
    // destroyed.
    bool Fired()
    {
        std::lock_guard lock(FMutex);
        return FFired;
    }

private:
    TQZVVMDebugger& FDebugger;
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FDone = false;
    bool FFired = false;
    std::thread FThread;
};

bool TQZVVMDebugger::TakeBreakRequest()
{
    std::lock_guard lock(FSection);
    // Reads and clears in one step under the lock, so of several threads asking, one gets true.
    return std::exchange(FCausingBreak, false);
}

void TQZVVMDebugger::DoBreak(TQZVVMBreakKind ABreakKind, TQZVVirtMachine& AVM, int ALine,
                             TQZVPasStackFrames& ACallStack, TQZVVMResumeKind& AResumeKind)
{
    // Without a handler AResumeKind keeps what the caller put in, which is rkContinue when called
    // from stop().
    if (OnBreak)
        OnBreak(*this, ABreakKind, AVM, ALine, ACallStack, AResumeKind);
}

TQZVVMDebugger* VMSlow::DebuggerOf(const TQZVVirtMachine& AVM)
{
    return AVM.FDebugger;
}

void VMSlow::ForEachDebuggedVM(TQZVVMDebugger& ADebugger,
                               const std::function<void(TQZVVirtMachine&)>& AProc)
{
    // Held during the whole enumeration, so the list of machines cannot change under AProc. AProc
    // must not call back into debugger methods that take this lock.
    std::lock_guard lock(ADebugger.FSection);
    for (TQZVVirtMachine* vm : ADebugger.FVMs)
        AProc(*vm);
}

TQZVVMBreakpoints& VMSlow::BreakpointsOf(const TQZVVirtMachine& AVM)
{
    return *AVM.FBreakpoints;
}

int VMSlow::IndexOf(const TQZVVirtMachine& AVM)
{
    return AVM.FIndex;
}

void VMSlow::NotifyBreak(TQZVVMDebugger& ADebugger, TQZVVMBreakKind AKind, TQZVVirtMachine& AVM,
                         int ALine, TQZVPasStackFrames& AFrames, TQZVVMResumeKind& AResume)
{
    ADebugger.DoBreak(AKind, AVM, ALine, AFrames, AResume);
}

// --- Frames: evaluation and variables ---------------------------------------------------------------

namespace {

// Names of a stopped frame, with frame-relative results turned into the cells they denote.
class TDebugVarsNamespace final : public TQZVAbstractNamespace {
public:
    explicit TDebugVarsNamespace(TQZVCallStackFrame& AFrame)
        : TQZVAbstractNamespace(AFrame.CurNS), FFrame(AFrame)
    {
    }
    TQZVNameSearchRes Find(TQZVThread& AThread, int AName, const QString& AStrName) override
    {
        // The lookup follows the frame's own scoping first; direct() then turns the result into
        // something usable outside that frame.
        TQZVNameSearchRes res = FFrame.CurNS->Find(AThread, AName, AStrName);
        return direct(res);
    }
    void EnumDebugVars(bool ALocalsOnly, const TQZVDebugVarProc& AProc) override
    {
        FFrame.CurNS->EnumDebugVars(ALocalsOnly, AProc);
    }
    TQZVNameSearchRes direct(const TQZVNameSearchRes& ARes) const
    {
        // Locals and parameters are found as indexes into the stopped frame, which would mean
        // other cells in the frame of the evaluated expression. They become pointers to the live
        // cells, valid while the frame stays on the stack.
        switch (ARes.ObjKind) {
        case srLocalVar:
            return TQZVNameSearchRes::ForDebugVar(&FFrame.Stack[ARes.LocalVarIndex]);
        case srParam:
            return TQZVNameSearchRes::ForDebugVar(&FFrame.Ctx->Args[ARes.ParamInfo.Index]);
        case srResult:
            // Code without a result cell gives an empty search result.
            return FFrame.Ctx->Result ? TQZVNameSearchRes::ForDebugVar(FFrame.Ctx->Result)
                                      : TQZVNameSearchRes{};
        case srLocalConst:
            return TQZVNameSearchRes::ForDebugVar(const_cast<Variant*>(ARes.LocalConst));
        default:
            return ARes;
        }
    }

private:
    TQZVCallStackFrame& FFrame;
};

QString typeText(VARTYPE AType)
{
    // Indexed by the variant type number: 3 is Integer, 8 is string, 20 is Int64. The order must
    // not change, and unused numbers need a placeholder.
    static const char* const names[] = {
        "Unassigned", "Null",    "SmallInt", "Integer", "Single",  "Double",  "Currency",
        "Date",       "string",  "Object",   "Error",   "Boolean", "Variant", "Unknown",
        "Decimal",    "$0F",     "ShortInt", "Byte",    "Word",    "LongWord", "Int64"};
    // Strips the array and by-reference bits. An array of VT_I4 is $2003: the base 3 gives
    // Integer, and the array bit puts "array of" in front. An unlisted 36 shows as "Unknown type
    // $24".
    const VARTYPE base = AType & VT_TYPEMASK;
    QString text;
    if (base < std::size(names))
        text = QString::fromLatin1(names[base]);
    else if (base == 256)
        text = u"string"_s;
    else if (base == 257)
        text = u"Any"_s;
    else
        text = u"Unknown type $%1"_s.arg(base, 0, 16);
    return (AType & VT_ARRAY) ? u"array of "_s + text : text;
}

// Declared ahead because it and the child lists need each other: fillVar creates the lists, and
// they call fillVar for their elements.
TQZVPasDebugVar fillVar(IQZVLanguage& ALanguage, const QString& AName, const Variant& AValue);

struct TPropertiesProviders {
    std::mutex Section;
    std::vector<IQZVDebugPropertiesProvider*> Items;
};

TPropertiesProviders& propertiesProviders()
{
    // Created on first use, so a provider can register during static initialization of another
    // module.
    static TPropertiesProviders providers;
    return providers;
}

// The properties of a dispatch object as the first provider that knows it lists them; empty
// when none does.
std::vector<TQZVDebugProperty> debugPropertiesOf(IDispatch* AObject)
{
    // The list is copied under the lock and the providers are called outside it, so a provider can
    // register or unregister from within its call.
    std::vector<IQZVDebugPropertiesProvider*> providers;
    {
        TPropertiesProviders& all = propertiesProviders();
        std::lock_guard lock(all.Section);
        providers = all.Items;
    }
    std::vector<TQZVDebugProperty> properties;
    for (IQZVDebugPropertiesProvider* provider : providers) {
        // Drops what a provider may have added before it declined, so it doesn't mix with the next
        // one's list.
        properties.clear();
        if (provider->GetDebugProperties(AObject, properties))
            return properties;
    }
    return {};
}

// The readable properties of a dispatch object, each read by property-get when it is listed.
class TDispatchVarChildren final : public IQZVPasDebugVarChildren {
public:
    TDispatchVarChildren(IQZVLanguage& ALang, ComPtr<IDispatch> AObject)
        : FLang(ALang), FObject(std::move(AObject))
    {
    }
    void Enum(const std::function<void(const TQZVPasDebugVar&, bool&)>& AProc) override
    {
        bool stop = false;
        for (const TQZVDebugProperty& property : debugPropertiesOf(FObject.get())) {
            // Reading such a property would need arguments, so it is shown as a collection and not
            // invoked.
            if (property.HasParams) {
                AProc(TQZVPasDebugVar{property.Name + u"[]"_s, u"Collection"_s, u"{...}"_s, nullptr},
                      stop);
            } else {
                AProc(read(property), stop);
            }
            if (stop)
                return;
        }
    }

private:
    TQZVPasDebugVar read(const TQZVDebugProperty& AProperty)
    {
        DISPPARAMS none;
        Variant value;
        EXCEPINFO info;
        // One unreadable property becomes an error entry, and the listing goes on with the next.
        if (FObject->Invoke(AProperty.DispId, DISPATCH_PROPERTYGET, &none, &value, &info, nullptr)
            != S_OK)
            return TQZVPasDebugVar{AProperty.Name, u"Error"_s, u"Inaccessible value"_s, nullptr};
        TQZVPasDebugVar var = fillVar(FLang, AProperty.Name, value);
        // A declared type of 0 or more replaces the type of the value just read; a negative one
        // leaves the value's own type.
        if (AProperty.VarType >= 0)
            var.Type_ = typeText(VARTYPE(AProperty.VarType & ~VT_BYREF));
        return var;
    }

    IQZVLanguage& FLang;
    ComPtr<IDispatch> FObject;
};

// One dimension of an array: the indexes of dimension FDim from low to high bound, each an
// inner level ("array", "{...}") or, for the last dimension, the element.
class TArrayVarChildren final : public IQZVPasDebugVarChildren {
public:
    TArrayVarChildren(IQZVLanguage& ALang, Variant AArray, int ADim, std::vector<std::int32_t> AIndices)
        : FLang(ALang), FArray(std::move(AArray)), FDim(ADim), FIndices(std::move(AIndices))
    {
    }
    void Enum(const std::function<void(const TQZVPasDebugVar&, bool&)>& AProc) override
    {
        // A full listing is the partial one from position 0.
        EnumFrom(0, AProc);
    }
    void EnumFrom(int AFirst, const std::function<void(const TQZVPasDebugVar&, bool&)>& AProc) override
    {
        // AFirst counts positions, not indexes. With low bound 1 and 3 elements the names are [1],
        // [2], [3], and AFirst = 1 starts at [2]. Skipped elements are not read.
        const ArrayBound bound = FArray.arrayBound(FDim);
        const bool last = FDim + 1 == FArray.arrayDimCount();
        bool stop = false;
        // Computed in 64 bits, as low bound plus count can exceed the 32-bit range.
        const std::int64_t end = std::int64_t(bound.lowBound) + bound.elementCount;
        for (std::int64_t i = std::int64_t(bound.lowBound) + std::max(AFirst, 0); !stop && i < end;
             ++i) {
            // The outer indexes with this one added. In a two-dimensional array, opening [2]
            // creates a level with {2}, and its entry [5] reads the element at {2, 5}.
            std::vector<std::int32_t> indices = FIndices;
            indices.push_back(std::int32_t(i));
            const QString name = u"[%1]"_s.arg(i);
            if (last) {
                AProc(fillVar(FLang, name, FArray.arrayGet(indices)), stop);
            } else {
                TQZVPasDebugVar level{name, u"array"_s, u"{...}"_s,
                                      std::make_shared<TArrayVarChildren>(FLang, FArray, FDim + 1,
                                                                          std::move(indices))};
                AProc(level, stop);
            }
        }
    }

private:
    IQZVLanguage& FLang;
    Variant FArray;
    int FDim;
    std::vector<std::int32_t> FIndices;
};

TQZVPasDebugVar fillVar(IQZVLanguage& ALanguage, const QString& AName, const Variant& AValue)
{
    TQZVPasDebugVar var;
    var.Name = AName;
    // If the value is still by reference after deref(), a plain copy is taken, so the type tests
    // below see the bare type.
    const Variant value = AValue.deref().isByRef() ? AValue.deref().valueCopy() : AValue.deref();
    var.Type_ = typeText(value.vt());
    // Converting a value to text can fail; the message then stands in as the value, so one bad
    // variable doesn't spoil the list. Strings are shown as Pascal literals with quotes doubled:
    // it's becomes 'it''s'.
    try {
        if (value.isArray())
            var.Value = u"{...}"_s;
        else if (value.isEmpty())
            var.Value = ALanguage.EmptyValueText();
        else if (value.isNull())
            var.Value = ALanguage.NullValueText();
        else if (value.vt() == VT_BSTR)
            var.Value = u'\'' + QString(value.bstr()).replace(u'\'', u"''"_s) + u'\'';
        else if (value.vt() == VT_DISPATCH)
            var.Value = value.dispatch() ? u"{...}"_s : ALanguage.NilValueText();
        else if (value.vt() == VT_UNKNOWN)
            var.Value = value.unknown() ? u"{...}"_s : ALanguage.NilValueText();
        else if (value.vt() == VT_BOOL)
            var.Value = value.boolean() ? u"True"_s : u"False"_s;
        else
            var.Value = varToStr(value);
    } catch (const Exception& e) {
        var.Value = e.Message();
    }
    // An object gets children only if a provider lists properties for it. The properties are read
    // later, when the node is enumerated, so the child list holds its own reference to the object.
    if (value.vt() == VT_DISPATCH && value.dispatch()
        && !debugPropertiesOf(value.dispatch()).empty())
        var.Children = std::make_shared<TDispatchVarChildren>(
            ALanguage, ComPtr<IDispatch>::retain(value.dispatch()));
    if (value.isArray()) {
        // One empty dimension leaves the array without elements: 3 by 0 has nothing to show. No
        // dimensions at all also means no children.
        bool allHaveElements = value.arrayDimCount() > 0;
        for (int d = 0; d < value.arrayDimCount(); ++d)
            allHaveElements = allHaveElements && value.arrayBound(d).elementCount > 0;
        if (allHaveElements)
            var.Children = std::make_shared<TArrayVarChildren>(ALanguage, value, 0,
                                                               std::vector<std::int32_t>{});
    }
    return var;
}

// Holds variables that were filled in beforehand, as GetVariables does, whereas the dispatch and
// array lists read their items during enumeration.
class TStoredVarChildren final : public IQZVPasDebugVarChildren {
public:
    std::vector<TQZVPasDebugVar> FItems;
    void Enum(const std::function<void(const TQZVPasDebugVar&, bool&)>& AProc) override
    {
        bool stop = false;
        for (const TQZVPasDebugVar& item : FItems) {
            AProc(item, stop);
            if (stop)
                return;
        }
    }
};

} // namespace

// Fallback for lists without direct access: Enum still produces the skipped items, and they are
// just not passed on. With AFirst = 2, positions 0 and 1 are dropped. A stop set by AProc reaches
// Enum unchanged.
void IQZVPasDebugVarChildren::EnumFrom(
    int AFirst, const std::function<void(const TQZVPasDebugVar&, bool&)>& AProc)
{
    int position = 0;
    Enum([&](const TQZVPasDebugVar& AVariable, bool& AStop) {
        if (position++ >= AFirst)
            AProc(AVariable, AStop);
    });
}

// Providers are asked in the order they were registered, and registering one twice has no effect.
// The list keeps a bare pointer, so the provider has to unregister before it is destroyed.
void RegisterDebugPropertiesProvider(IQZVDebugPropertiesProvider* AProvider)
{
    TPropertiesProviders& all = propertiesProviders();
    std::lock_guard lock(all.Section);
    if (std::find(all.Items.begin(), all.Items.end(), AProvider) == all.Items.end())
        all.Items.push_back(AProvider);
}

void UnregisterDebugPropertiesProvider(IQZVDebugPropertiesProvider* AProvider)
{
    TPropertiesProviders& all = propertiesProviders();
    std::lock_guard lock(all.Section);
    // A provider that was never registered is ignored.
    all.Items.erase(std::remove(all.Items.begin(), all.Items.end(), AProvider), all.Items.end());
}

TQZVPasStackFrame::TQZVPasStackFrame(TQZVPasStackFrames& AOwner, TQZVCallStackFrame& AFrame)
    : FOwner(AOwner), FFrame(AFrame), FVM(AFrame.VM), FDescription(AFrame.Ctx->Code->Description())
{
    // A frame without an instruction pointer has no known line. For the stopped frame, stop() sets
    // the pointer just before.
    if (AFrame.IP)
        FLine = sourceOf(AFrame).PosToLine(AFrame.IP->SourcePos());
}

void TQZVPasStackFrame::CheckThread() const
{
    // Evaluation uses the frames of the stopped thread, so another thread, such as a user
    // interface thread, must pass its request over to it.
    if (std::this_thread::get_id() != FOwner.FBreakedThreadId)
        throw EQZVVirtMachine(QString::fromUtf16(vm_msg::EvalNotBreakedThread));
}

bool TQZVPasStackFrame::Eval(const QString& AExpr, Variant& AValue)
{
    // Outside the try block, so a call from the wrong thread throws instead of returning false.
    CheckThread();
    TQZVVMDebugger* debugger = VMSlow::DebuggerOf(*FVM);
    const int limit = debugger ? debugger->EvalTimeLimit() : 0;
    // Declared before the try block, so that it still exists in the handler, which asks whether it
    // fired. With a limit of 0 or no debugger, no watchdog is started.
    std::optional<TQZVVMDebugger::TEvalWatchdog> watchdog;
    if (limit > 0)
        watchdog.emplace(*debugger, limit);
    try {
        const bool isMain = FFrame.Ctx->Code == FVM->GlobalByteCode();
        TDebugVarsNamespace ns(FFrame);
        // In the main code the names in reach are the machine's globals, so no extra namespace is
        // passed. In a procedure, ns gives access to its locals, parameters and result.
        std::unique_ptr<TPreparedDynCode> prepared = FVM->PrepareExpr(AExpr, isMain ? nullptr : &ns);
        AValue = FVM->Eval(*prepared);
        return true;
    } catch (const Exception& e) {
        // On failure AValue carries the message text in place of a result.
        AValue = Variant(watchdog && watchdog->Fired() ? TQZVVMDebugger::EvalCutOffMessage(limit)
                                                       : e.Message());
        return false;
    }
}

void TQZVPasStackFrame::Eval(const QString& AExpr, TQZVPasDebugVar& AVars)
{
    Variant value;
    if (Eval(AExpr, value)) {
        AVars = fillVar(*FVM->Language(), AExpr, value);
    } else {
        // After a failed Eval the variant holds the message as a string, shown here as the value.
        AVars = TQZVPasDebugVar{AExpr, u"Error"_s, value.bstr(), nullptr};
    }
}

// It is -1 outside EvalNoCalls and 0 when an evaluation starts there. It is per thread, so a tip
// on one stopped thread leaves scripts on other threads alone.
thread_local int gDataTipActivations = -1;

void TQZVPasStackFrame::EvalNoCalls(const QString& AExpr, TQZVPasDebugVar& AVars)
{
    // The outer value is kept and put back by Restore, also when Eval throws for a wrong thread,
    // so nested calls work.
    const int outer = std::exchange(gDataTipActivations, 0);
    struct Restore {
        int Value;
        ~Restore() { gDataTipActivations = Value; }
    } restore{outer};
    Eval(AExpr, AVars);
}

void TQZVPasStackFrame::GetVariables(TQZVPasDebugVar& AVars)
{
    CheckThread();
    const bool isMain = FFrame.Ctx->Code == FVM->GlobalByteCode();
    auto children = std::make_shared<TStoredVarChildren>();
    TDebugVarsNamespace ns(FFrame);
    IQZVLanguage& language = *FVM->Language();
    // In the main code the listing isn't limited to locals and yields the globals; in a procedure
    // it is limited to the frame's own names.
    FFrame.CurNS->EnumDebugVars(!isMain, [&](const QString& AName, const TQZVNameSearchRes& ARes) {
        // Turns locals, parameters, result and local constants into srDebugVar, which leaves three
        // kinds with a value to show. Others, such as procedures, are skipped.
        const TQZVNameSearchRes res = ns.direct(ARes);
        switch (res.ObjKind) {
        case srGlobalVar:
        case srGlobalConst:
            children->FItems.push_back(fillVar(
                language, AName, static_cast<TQZVGlobalValuedObject*>(res.NamedObject)->Value));
            break;
        case srDebugVar:
            children->FItems.push_back(fillVar(language, AName, *res.DebugVar));
            break;
        default:
            break;
        }
    });
    // The top-level values were captured above, so the list shows the state at the time of this
    // call.
    AVars = TQZVPasDebugVar{isMain ? u"Globals"_s : u"Locals"_s, u"object"_s, u"{...}"_s,
                            std::move(children)};
}

} // namespace qzv
