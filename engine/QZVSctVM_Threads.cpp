// Per-thread data of the machine: stack pools, thread entry, the process-wide machine registry
// and Close's wait for running threads.
#include "QZVSctVM_p.h"

#include <algorithm>
#include <thread>

#include <pthread.h>

namespace qzv {

namespace {

// Native stack kept free below the deepest activation: host code called from the script, the
// exception unwinder and sanitizer bookkeeping run in it. A quarter of a small stack at most.
constexpr std::size_t kNativeStackReserve = 256 * 1024;

const char* nativeStackLimit()
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return nullptr;
    void* low = nullptr;
    std::size_t size = 0;
    const bool ok = pthread_attr_getstack(&attr, &low, &size) == 0;
    pthread_attr_destroy(&attr);
    if (!ok || !low || size == 0)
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
    for (int i = 0; i < ASize; ++i)
        cells[i].clear();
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
    // A thread inside the machine meets the stop at its next instruction and unwinds; its entry
    // switches from free to closed once it has left. The list is walked under the lock each round
    // because a thread that ends meanwhile takes its entry out of it.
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
