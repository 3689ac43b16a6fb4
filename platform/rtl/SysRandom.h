// The process's random number generator behind Random and Randomize.
//
// One generator serves the whole process, as the platform's RandSeed does: a 32-bit linear
// congruential sequence (seed = seed * 0x08088405 + 1), so a fixed seed gives the same numbers
// on every run. It is for scripts, not for secrets.
#pragma once

#include <cstdint>

namespace qzv {

// A real in [0, 1).
double Random();
// An integer in 0 .. ARange-1; 0 when ARange is 0 or negative.
int32_t Random(int32_t ARange);
// Seeds the generator from the clock.
void Randomize();

uint32_t RandSeed();
void SetRandSeed(uint32_t ASeed);

} // namespace qzv
