// The symmetric Blackman window, multiplied in place:
// w[n] = 0.42 - 0.5 cos(2 pi n / (N - 1)) + 0.08 cos(4 pi n / (N - 1)).
#pragma once

void window_blackman_inplace (float* x, int n);
