// Factorization kernels for processors with AVX2 and FMA (8 floats a
// vector). Compiled with -mavx2 -mfma (engine/CMakeLists.txt); called only
// after the processor has been checked for both.
#define KL_VLEN 8
#define KL_NAME "avx2"
#define KL_ENTRY kl_kernels_avx2
#include "kl_kernels_body.inc"
