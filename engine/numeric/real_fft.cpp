#include "real_fft.h"

#include <fftw3.h>

#include <cstring>
#include <mutex>
#include <new>

struct RealFft
{
    int n = 0;
    fftwf_plan forward = nullptr;
    fftwf_plan backward = nullptr;
};

namespace
{
// FFTW's planner keeps global state and is not thread-safe; two processors
// may set up their transforms at once, so planning and destroying plans are
// serialised. Executing plans needs no lock.
std::mutex& plannerMutex()
{
    static std::mutex m;
    return m;
}

// Transforms alive, counted under the planner lock. When the last one goes,
// FFTW's own caches (twiddle tables, planner state) are released too: a host
// that unloads the plug-in would otherwise be left with them.
int liveTransforms = 0;
}

RealFft* real_fft_create (int n)
{
    if (n < 2)
        return nullptr;

    auto* fft = new (std::nothrow) RealFft;
    if (fft == nullptr)
        return nullptr;
    fft->n = n;

    std::lock_guard<std::mutex> lock (plannerMutex());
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
        if (liveTransforms == 0)
            fftwf_cleanup();
        return nullptr;
    }
    ++liveTransforms;
    return fft;
}

void real_fft_destroy (RealFft* fft)
{
    if (fft == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock (plannerMutex());
        fftwf_destroy_plan (fft->forward);
        fftwf_destroy_plan (fft->backward);
        if (--liveTransforms == 0)
            fftwf_cleanup();
    }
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
