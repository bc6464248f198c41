// Factorization kernels for every x86-64 processor (SSE2, 4 floats a vector).
#define KL_VLEN 4
#define KL_NAME "sse2"
#define KL_ENTRY kl_kernels_baseline
#include "kl_kernels_body.inc"
