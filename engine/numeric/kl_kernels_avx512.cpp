// Factorization kernels for processors with AVX-512F (16 floats a vector).
// Compiled with -mavx512f (engine/CMakeLists.txt); called only after the
// processor has been checked for it.
#define KL_VLEN 16
#define KL_NAME "avx512"
#define KL_ENTRY kl_kernels_avx512
#include "kl_kernels_body.inc"
