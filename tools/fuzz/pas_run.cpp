// Compiled fuzz programs run on the machine with a small budget. The machine has no host
// objects, so a program reaches no file, process or window: only the built-in routines.
//
// The budget: a watchdog thread asks the debugger to break once the run has taken kBudget, and
// the break aborts the run; a program that handles the abort and goes on is asked again every
// kBudget. Programs that need more than libFuzzer's -timeout therefore show up as hangs.
#include "FuzzSupport.h"

#include <dialects/pascal/QZVSctPasCompiler.h>
#include <engine/QZVSctVM.h>

#include <platform/base/Exception.h>
#include <platform/ole/Dispatch.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace qzv;
using namespace std::chrono_literals;

namespace {

constexpr auto kBudget = 20ms;

class Watchdog {
public:
    Watchdog() : FThread([this] { Loop(); }) { FThread.detach(); }

    void Start(TQZVVMDebugger& ADebugger)
    {
        std::lock_guard lock(FMutex);
        FDebugger = &ADebugger;
        FDeadline = std::chrono::steady_clock::now() + kBudget;
        FChanged.notify_one();
    }
    void Stop()
    {
        std::lock_guard lock(FMutex);
        FDebugger = nullptr;
    }

private:
    void Loop()
    {
        std::unique_lock lock(FMutex);
        for (;;) {
            if (!FDebugger) {
                FChanged.wait(lock);
                continue;
            }
            if (FChanged.wait_until(lock, FDeadline) == std::cv_status::timeout && FDebugger) {
                FDebugger->CauseBreak();
                FDeadline = std::chrono::steady_clock::now() + kBudget;
            }
        }
    }

    std::mutex FMutex;
    std::condition_variable FChanged;
    TQZVVMDebugger* FDebugger = nullptr;
    std::chrono::steady_clock::time_point FDeadline;
    std::thread FThread;
};

Watchdog& watchdog()
{
    static auto* instance = new Watchdog; // never destroyed: its thread outlives main
    return *instance;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnsureApplication();
    watchdog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
    const QString source = QString::fromUtf8(fuzz::Bytes(AData, ASize));
    TQZVVMDebugger debugger;
    debugger.OnBreak = [](TQZVVMDebugger&, TQZVVMBreakKind, TQZVVirtMachine&, int,
                          TQZVPasStackFrames&, TQZVVMResumeKind& AResume) { AResume = rkAbort; };
    TQZVVirtMachine vm{makeCom<TQZVPasLanguage>()};
    try {
        vm.Initialize(source);
    } catch (const EQZVCompileBase&) {
        return 0;
    }
    watchdog().Start(debugger);
    try {
        vm.Open(&debugger);
        // The routines too: a program's procedures run with no arguments, as a caller that
        // knows nothing of them would call them.
        for (const TQZVProcObject* proc : std::vector(vm.Procedures()))
            try {
                vm.RunProc(proc->StrName());
            } catch (const Exception&) {
            }
    } catch (const Exception&) {
    }
    watchdog().Stop();
    vm.Close();
    return 0;
}
