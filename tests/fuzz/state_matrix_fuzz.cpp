// decodeStateMatrix on any text: the first byte picks K (out-of-range
// values included), the rest is the digit string as UTF-8. Cells stay in
// the range a digit gives, nothing outside the K x K corner is written, and
// encoding what was decoded and decoding that again gives the same matrix.
#include "fuzz_support.h"

#include "nmf_layer.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int K = static_cast<int> (static_cast<int8_t> (data[0])) % 12;
    const juce::String digits = juce::String::fromUTF8 (reinterpret_cast<const char*> (data + 1), static_cast<int> (size - 1));

    constexpr int32_t sentinel = 0x5a5a5a5a;
    int32_t cells[10][10];
    int32_t* rows[10];
    for (int r = 0; r < 10; ++r)
    {
        rows[r] = cells[r];
        for (int c = 0; c < 10; ++c)
            cells[r][c] = sentinel;
    }

    SorvaneAudioProcessor::decodeStateMatrix (digits, rows, K);

    const int n = K < 0 ? 0 : (K > kMaxComponents ? kMaxComponents : K);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
        {
            const bool inside = r < n && c < n;
            if (inside && (cells[r][c] < -2 || cells[r][c] > 7))
                std::abort();
            if (! inside && cells[r][c] != sentinel)
                std::abort();
        }

    const juce::String encoded = SorvaneAudioProcessor::encodeStateMatrix (rows, K);
    if (encoded.length() != n * n)
        std::abort();
    int32_t again[10][10];
    int32_t* againRows[10];
    for (int r = 0; r < 10; ++r)
        againRows[r] = again[r];
    SorvaneAudioProcessor::decodeStateMatrix (encoded, againRows, K);
    for (int r = 0; r < n; ++r)
        if (std::memcmp (again[r], cells[r], sizeof (int32_t) * static_cast<size_t> (n)) != 0)
            std::abort();
    return 0;
}
