#include "blackman_window.h"

#include <cmath>

void window_blackman_inplace (float* x, int n)
{
    if (n <= 0)
        return;
    if (n == 1)
    {
        // A one-point symmetric window has no (N - 1) to divide by; its single
        // value is the window's centre, 1.
        return;
    }
    const double twoPi = 2.0 * 3.14159265358979323846;
    const double denom = static_cast<double> (n - 1);
    for (int i = 0; i < n; ++i)
    {
        const double w = 0.42 - 0.5 * std::cos (twoPi * i / denom) + 0.08 * std::cos (2.0 * twoPi * i / denom);
        x[i] = static_cast<float> (x[i] * w);
    }
}
