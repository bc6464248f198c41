// ThreadSanitizer settings for the engine tests.
//
// OpenBLAS (the library product the model spectrogram and the plain
// factorization use) runs parts of a product on its own threads and waits
// for them with synchronisation of its own, compiled without the sanitizer:
// the sanitizer sees the library's writes (through the memset it intercepts)
// but not the hand-over, and would report every later read of the product
// as a race. Reports in which the library itself made one of the two
// accesses are left out; everything of ours stays checked.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libopenblas\n";
}
#endif
