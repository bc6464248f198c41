#include "real_fft.h"

#include <fftw3.h>

#include <cstring>
#include <new>

#include <dlfcn.h>

struct RealFft
{
    int n = 0;
    fftwf_plan forward = nullptr;
    fftwf_plan backward = nullptr;
};

namespace
{
// Keeps the shared library that holds the given function loaded until the
// process ends, as if the host had loaded it itself. Nothing happens when
// the function is linked into our own module.
void keepLoadedForTheProcess (void* function)
{
    Dl_info library {};
    Dl_info ours {};
    if (dladdr (function, &library) == 0 || library.dli_fname == nullptr)
        return;
    if (dladdr (reinterpret_cast<void*> (&keepLoadedForTheProcess), &ours) != 0 && ours.dli_fbase == library.dli_fbase)
        return;
    // The handle is never closed: that is the point.
    (void) dlopen (library.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// FFTW is one shared library for the whole process: the host and other
// plug-ins plan with it too. Its planner is not reentrant, and a lock of our
// own would only order our calls, so FFTW is asked to take its own planner
// lock around every planning call, anybody's. That switch is global and is
// thrown once, before our first plan.
//
// The switch leaves FFTW calling into its threads library for every plan
// that anybody makes or destroys, and FFTW keeps its planner and twiddle
// caches in its own statics. So both libraries stay loaded for the rest of
// the process even when the host unloads this plug-in: otherwise the host's
// next plan would call into a library that is gone, and the caches would
// leak at every load and unload.
//
// Nothing here ever calls fftwf_cleanup: it frees every plan in the process,
// the host's and other plug-ins' included. FFTW's caches stay for the life
// of the process (the leak checkers are told so).
void makePlannerThreadSafe()
{
    static const bool done = [] {
        keepLoadedForTheProcess (reinterpret_cast<void*> (&fftwf_plan_dft_r2c_1d));
        keepLoadedForTheProcess (reinterpret_cast<void*> (&fftwf_make_planner_thread_safe));
        fftwf_make_planner_thread_safe();
        return true;
    }();
    (void) done;
}
} // namespace

RealFft* real_fft_create (int n)
{
    if (n < 2)
        return nullptr;

    auto* fft = new (std::nothrow) RealFft;
    if (fft == nullptr)
        return nullptr;
    fft->n = n;

    makePlannerThreadSafe();
    auto* buffer = static_cast<float*> (fftwf_malloc (sizeof (float) * static_cast<size_t> (n + 2)));
    if (buffer == nullptr)
    {
        delete fft;
        return nullptr;
    }
    // Plans are made in place on an aligned buffer; the new-array execute
    // calls below then accept any buffer with the same alignment, which is
    // what real_fft_alloc_buffer hands out.
    fft->forward = fftwf_plan_dft_r2c_1d (n, buffer, reinterpret_cast<fftwf_complex*> (buffer), FFTW_ESTIMATE);
    fft->backward = fftwf_plan_dft_c2r_1d (n, reinterpret_cast<fftwf_complex*> (buffer), buffer, FFTW_ESTIMATE);
    fftwf_free (buffer);

    if (fft->forward == nullptr || fft->backward == nullptr)
    {
        if (fft->forward != nullptr)
            fftwf_destroy_plan (fft->forward);
        if (fft->backward != nullptr)
            fftwf_destroy_plan (fft->backward);
        delete fft;
        return nullptr;
    }
    return fft;
}

void real_fft_destroy (RealFft* fft)
{
    if (fft == nullptr)
        return;
    fftwf_destroy_plan (fft->forward);
    fftwf_destroy_plan (fft->backward);
    delete fft;
}

int real_fft_size (const RealFft* fft)
{
    return fft != nullptr ? fft->n : 0;
}

float* real_fft_alloc_buffer (const RealFft* fft)
{
    if (fft == nullptr)
        return nullptr;
    const size_t count = static_cast<size_t> (fft->n + 2);
    auto* buffer = static_cast<float*> (fftwf_malloc (sizeof (float) * count));
    if (buffer != nullptr)
        std::memset (buffer, 0, sizeof (float) * count);
    return buffer;
}

void real_fft_free_buffer (float* buffer)
{
    if (buffer != nullptr)
        fftwf_free (buffer);
}

void real_fft_forward (const RealFft* fft, float* buffer)
{
    fftwf_execute_dft_r2c (fft->forward, buffer, reinterpret_cast<fftwf_complex*> (buffer));
}

void real_fft_backward (const RealFft* fft, float* buffer)
{
    fftwf_execute_dft_c2r (fft->backward, reinterpret_cast<fftwf_complex*> (buffer), buffer);
}
