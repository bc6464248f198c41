/*
 * Chooses factorization kernels by asking the processor what it supports. A level above the
 * baseline is handed out only after its check passes; the best level is searched from the top
 * down.
 */
#include "kl_kernels.h"

namespace
{
bool has_avx2_fma()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

bool has_avx512()
{
    __builtin_cpu_init();
    return has_avx2_fma() && __builtin_cpu_supports ("avx512f");
}
} // namespace

const KlKernels* kl_kernels_for_level (int level)
{
    switch (level)
    {
        case kKlBaseline: return kl_kernels_baseline();
        case kKlAvx2: return has_avx2_fma() ? kl_kernels_avx2() : nullptr;
        case kKlAvx512: return has_avx512() ? kl_kernels_avx512() : nullptr;
        default: return nullptr;
    }
}

const KlKernels* kl_kernels_best()
{
    // The search runs on the first call only; later calls return the stored pointer.
    static const KlKernels* const best = [] {
        for (int level = kKlNumLevels - 1; level > kKlBaseline; --level)
            if (const KlKernels* k = kl_kernels_for_level (level))
                return k;
        return kl_kernels_baseline();
    }();
    return best;
}
