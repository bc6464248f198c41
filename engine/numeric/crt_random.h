// The run-time library's random generator contract: crt_srand(seed) and
// crt_rand() returning 0 .. CRT_RAND_MAX, deterministic for a seed. The state
// is per thread, as on the platform the product was first written for, so two
// threads never race and never disturb each other's sequence. A thread that
// never seeds starts as if seeded with 1.
#pragma once

constexpr int CRT_RAND_MAX = 32767;

void crt_srand (unsigned int seed);
int crt_rand();
