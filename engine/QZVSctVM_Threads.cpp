// Per-thread data of the machine: stack pools, thread entry, the process-wide machine registry
// and Close's wait for running threads.
#include "QZVSctVM_p.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

// glibc: the main thread's stack pointer when the process started.
extern "C" void* __libc_stack_end;

namespace qzv {

namespace {

// Native stack kept free below the deepest activation: host code called from the script, the
// exception unwinder and sanitizer bookkeeping run in it. A quarter of a small stack at most.
constexpr std::size_t kNativeStackReserve = 256 * 1024;

// The main thread's stack as pthread_getattr_np gives it: the mapping of /proc/self/maps that
// holds __libc_stack_end, from the page above that address down by RLIMIT_STACK (less what the
// mapping holds above it, rounded down to pages) but not into the mapping below. Every script
// run asks once; glibc's sscanf of each line made that about 200 us, this reading about 100,
// nearly all of it the kernel writing the file (measured in a process linked as qzv-script).
bool mainThreadStack(void*& ALow, std::size_t& ASize)
{
    rlimit limit;
    if (getrlimit(RLIMIT_STACK, &limit) != 0)
        return false;
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string maps;
    char chunk[8192];
    ssize_t got = 0;
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0)
        maps.append(chunk, std::size_t(got));
    ::close(fd);
    if (got < 0)
        return false;

    const auto start = reinterpret_cast<std::uintptr_t>(__libc_stack_end);
    const auto pageSize = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t top = (start & -pageSize) + pageSize;
    std::uintptr_t below = 0; // the end of the previous mapping
    const char* const end = maps.data() + maps.size();
    for (const char* line = maps.data(); line < end;) {
        const void* newline = std::memchr(line, '\n', std::size_t(end - line));
        const char* const lineEnd = newline ? static_cast<const char*>(newline) : end;
        std::uintptr_t from = 0;
        std::uintptr_t to = 0;
        const auto [dash, fromError] = std::from_chars(line, lineEnd, from, 16);
        if (fromError == std::errc() && dash < lineEnd && *dash == '-'
            && std::from_chars(dash + 1, lineEnd, to, 16).ec == std::errc()) {
            if (from <= start && start < to) {
                const std::uintptr_t size = (limit.rlim_cur - (to - top)) & -pageSize;
                ASize = std::min(size, top - below);
                ALow = reinterpret_cast<void*>(top - ASize);
                return true;
            }
            below = to;
        }
        line = newline ? lineEnd + 1 : end;
    }
    return false;
}

const char* nativeStackLimit()
{
    void* low = nullptr;
    std::size_t size = 0;
    // Only the process's first thread runs on that stack; a thread that forked has the tid of
    // the process but its own stack, which the check of this frame's address tells apart.
    const auto* here = static_cast<const char*>(__builtin_frame_address(0));
    if (getpid() != gettid() || !mainThreadStack(low, size) || here < low
        || here >= static_cast<const char*>(low) + size) {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) != 0)
            return nullptr;
        const bool ok = pthread_attr_getstack(&attr, &low, &size) == 0;
        pthread_attr_destroy(&attr);
        if (!ok)
            return nullptr;
    }
    if (!low || size == 0)
        return nullptr;
    return static_cast<const char*>(low) + std::min(kNativeStackReserve, size / 4);
}

} // namespace

// --- TQZVStackPool --------------------------------------------------------------------------

TQZVStackPool::TQZVStackPool() = default;
TQZVStackPool::~TQZVStackPool() = default;

Variant* TQZVStackPool::AsquireStackSlow(int ASize)
{
    Q_ASSERT(ASize >= 0);
    if (FSpare.FData && FSpare.FSize >= ASize) {
        FBlocks.push_back(std::move(FSpare));
        FSpare = {};
    } else {
        const int size = std::max(kMinBlockCells, ASize);
        FBlocks.push_back({std::make_unique<Variant[]>(std::size_t(size)), size, 0});
    }
    TQZVStackItem& block = FBlocks.back();
    Variant* cells = block.FData.get() + block.FUsedItemSize;
    block.FUsedItemSize += ASize;
    return cells;
}

void TQZVStackPool::ReleaseBlock()
{
    FSpare = std::move(FBlocks.back());
    FBlocks.pop_back();
}

// --- TQZVThread -----------------------------------------------------------------------------

TQZVThread::TQZVThread() : FStackLimit(nativeStackLimit()) {}

TQZVThread::~TQZVThread()
{
    Q_ASSERT(!FCallStack);
    TVMIndexes::Instance().ForgetThread(*this);
}

TQZVThread& TQZVThread::Current()
{
    // Freed when the thread ends; the registry forgets it first.
    thread_local TQZVThread thread;
    return thread;
}

TQZVThreadVM& TQZVThread::ForSlot(int AIndex)
{
    if (std::size_t(AIndex) >= FVMData.size())
        FVMData.resize(std::max<std::size_t>({4, 2 * FVMData.size(), std::size_t(AIndex) + 1}));
    std::unique_ptr<TQZVThreadVM>& slot = FVMData[std::size_t(AIndex)];
    if (!slot)
        slot = TVMIndexes::Instance().NewThreadVM(*this, AIndex);
    return *slot;
}

// --- TVMIndexes -----------------------------------------------------------------------------

TVMIndexes& TVMIndexes::Instance()
{
    static TVMIndexes indexes;
    return indexes;
}

int TVMIndexes::AsquireId(TQZVVirtMachine* AVM, int& AId)
{
    std::lock_guard lock(FSection);
    AId = FNextVMId++;
    for (std::size_t i = 0; i < FLocks.size(); ++i) {
        if (!FLocks[i]->FVM) {
            FLocks[i]->FVM = AVM;
            FLocks[i]->FId = AId;
            FLocks[i]->FInactiveOrClosing = true;
            return int(i);
        }
    }
    FLocks.push_back(std::make_unique<TQZVVMLock>());
    FLocks.back()->FVM = AVM;
    FLocks.back()->FId = AId;
    return int(FLocks.size() - 1);
}

void TVMIndexes::ReleaseId(int AIndex)
{
    std::lock_guard lock(FSection);
    TQZVVMLock& slot = *FLocks[std::size_t(AIndex)];
    slot.FVM = nullptr;
    slot.FInactiveOrClosing = true;
    slot.FDebuggerId = -1;
}

std::unique_ptr<TQZVThreadVM> TVMIndexes::NewThreadVM(TQZVThread& AThread, int AIndex)
{
    std::lock_guard lock(FSection);
    Q_ASSERT(std::size_t(AIndex) < FLocks.size());
    TQZVVMLock& slot = *FLocks[std::size_t(AIndex)];
    auto data = std::make_unique<TQZVThreadVM>(AThread, AIndex, slot.FInactiveOrClosing);
    slot.FVMDataList.push_back(data.get());
    return data;
}

void TVMIndexes::ForgetThread(TQZVThread& AThread)
{
    std::lock_guard lock(FSection);
    for (const auto& data : AThread.FVMData) {
        if (!data)
            continue;
        auto& list = FLocks[std::size_t(data->FIndex)]->FVMDataList;
        list.erase(std::remove(list.begin(), list.end(), data.get()), list.end());
    }
}

void TVMIndexes::MarkOpened(int AIndex)
{
    std::lock_guard lock(FSection);
    TQZVVMLock& slot = *FLocks[std::size_t(AIndex)];
    slot.FInactiveOrClosing = false;
    for (TQZVThreadVM* data : slot.FVMDataList) {
        data->FFlag.store(0, std::memory_order_release);
        data->FInBreak = false;
        data->FStepMode = TQZVThreadVM::Step::None;
    }
}

bool TVMIndexes::IsInactiveOrClosing(int AIndex)
{
    std::lock_guard lock(FSection);
    return FLocks[std::size_t(AIndex)]->FInactiveOrClosing;
}

bool TVMIndexes::HoldsMachine(int AIndex, const TQZVVirtMachine* AVM, int AId)
{
    std::lock_guard lock(FSection);
    const TQZVVMLock& slot = *FLocks[std::size_t(AIndex)];
    return slot.FVM == AVM && slot.FId == AId;
}

void TVMIndexes::ClearThreadData(int AIndex)
{
    std::lock_guard lock(FSection);
    for (TQZVThreadVM* data : FLocks[std::size_t(AIndex)]->FVMDataList) {
        data->FGlobals.Clear();
        data->FInBreak = false;
        data->FStepMode = TQZVThreadVM::Step::None;
    }
}

void TVMIndexes::MarkClosingAndWait(int AIndex, std::atomic<std::uint8_t>& ATerminateFlag)
{
    // The closing thread's own entry, if any, is closed at once: it cannot wait for itself.
    TQZVThreadVM* own = nullptr;
    {
        TQZVThread& self = TQZVThread::Current();
        if (std::size_t(AIndex) < self.FVMData.size())
            own = self.FVMData[std::size_t(AIndex)].get();
    }
    {
        std::lock_guard lock(FSection);
        TQZVVMLock& slot = *FLocks[std::size_t(AIndex)];
        slot.FInactiveOrClosing = true;
        slot.FDebuggerId = -1;
        ATerminateFlag.store(0, std::memory_order_relaxed);
    }
    // A thread inside the machine meets the stop at its next jump, call or return and unwinds;
    // its entry switches from free to closed once it has left. The list is walked under the lock
    // each round because a thread that ends meanwhile takes its entry out of it.
    for (;;) {
        int busy = 0;
        {
            std::lock_guard lock(FSection);
            for (TQZVThreadVM* data : FLocks[std::size_t(AIndex)]->FVMDataList) {
                if (data == own) {
                    data->FFlag.store(-1, std::memory_order_release);
                    continue;
                }
                int expected = 0;
                if (!data->FFlag.compare_exchange_strong(expected, -1, std::memory_order_acq_rel)
                    && expected != -1)
                    ++busy;
            }
        }
        if (busy == 0)
            return;
        std::this_thread::yield();
    }
}

} // namespace qzv
