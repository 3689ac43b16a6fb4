// The process-wide linear congruential generator; lock-free, so scripts on several threads may
// draw numbers at once without losing steps of the sequence.
#include "SysRandom.h"

#include <atomic>
#include <chrono>

namespace qzv {

namespace {

std::atomic<uint32_t> g_seed{0};

uint32_t nextSeed()
{
    uint32_t seed = g_seed.load(std::memory_order_relaxed);
    uint32_t next = 0;
    do {
        next = seed * 0x08088405u + 1u;
    } while (!g_seed.compare_exchange_weak(seed, next, std::memory_order_relaxed));
    return next;
}

} // namespace

double Random()
{
    return double(nextSeed()) / 4294967296.0;
}

int32_t Random(int32_t ARange)
{
    if (ARange <= 0)
        return 0;
    // The high half of seed * range is uniform over 0 .. range-1.
    return int32_t((uint64_t(nextSeed()) * uint64_t(ARange)) >> 32);
}

void Randomize()
{
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count() ^
                       std::chrono::system_clock::now().time_since_epoch().count();
    g_seed.store(uint32_t(ticks) ^ uint32_t(uint64_t(ticks) >> 32), std::memory_order_relaxed);
}

uint32_t RandSeed()
{
    return g_seed.load(std::memory_order_relaxed);
}

void SetRandSeed(uint32_t ASeed)
{
    g_seed.store(ASeed, std::memory_order_relaxed);
}

} // namespace qzv
