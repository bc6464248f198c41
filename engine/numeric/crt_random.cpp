#include "crt_random.h"

#include <cstdint>

namespace
{
// Linear congruential generator with the run-time library's classic
// constants: 15-bit results from the high half of a 32-bit state.
thread_local uint32_t randomState = 1u;
}

void crt_srand (unsigned int seed)
{
    randomState = seed;
}

int crt_rand()
{
    randomState = randomState * 214013u + 2531011u;
    return static_cast<int> ((randomState >> 16) & 0x7fffu);
}
