// Sound-file bytes through the loader and, for a short input that loads as
// a short sound (the deep path), through a whole factorization with two
// components (of a few iterations) and playback. Longer inputs are loaded
// only, so that most inputs cost no more than their load; the seed corpus
// holds short files of every format but Ogg Vorbis (whose headers alone are
// longer) for the deep path. The first
// byte picks the file's extension (which decides the reader JUCE tries
// first); the rest is the file.
#include "fuzz_support.h"

#include "SoundFileGuard.h"

#include "decomposition.h"
#include "nmf_engine.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include <unistd.h>

namespace
{
const char* const kExtensions[] = { ".wav", ".aif", ".aiff", ".flac", ".ogg", ".mp3", ".bin" };

// Inputs up to this size whose sound is at most this long take the deep
// path; the decomposition's cost grows with the length, and its paths are
// the same for a short sound.
constexpr size_t kDeepInputBytes = 2048;
constexpr int64_t kMaxFactorizedSamples = 1 << 12;

// A header may claim far more samples than the file holds, and the loader
// then reads silence for the rest; lengths above this are left to the unit
// tests, which check long files and the loader's memory limit. Reading and
// resampling a long silence would take most of the time of every input that
// claims one, and explores nothing the short ones do not.
constexpr int64_t kMaxLoadedSamples = 1 << 15;

juce::File scratchFile (size_t extension)
{
    static const juce::File folder = [] {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("sorvane-fuzz-" + juce::String (static_cast<int> (::getpid())));
        f.createDirectory();
        return f;
    }();
    return folder.getChildFile (juce::String ("input") + kExtensions[extension]);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialiseJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t extension = data[0] % (sizeof (kExtensions) / sizeof (kExtensions[0]));
    const juce::File file = scratchFile (extension);
    {
        // Written in place: a temporary file and a rename for every input
        // would cost more than most loads.
        juce::FileOutputStream out (file);
        if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed() || ! out.write (data + 1, size - 1))
            return 0;
    }

    // One processor for the whole run: each load replaces the previous
    // sound, as the user's next load does.
    static SorvaneAudioProcessor& p = [] () -> SorvaneAudioProcessor& {
        auto* processor = new SorvaneAudioProcessor();
        processor->prepareToPlay (44100.0, 256);
        processor->engine->mainLayer->nmf.iterations = fuzzsupport::kFuzzIterations;
        return *processor;
    }();

    // The loader refuses what the guard refuses before any reader sees it;
    // this target opens a reader of its own below, so it asks first too.
    if (! SoundFileGuard::isSafeToOpen (file))
    {
        if (p.loadSoundFile (file.getFullPathName()) != 1)
            std::abort();
        return 0;
    }

    {
        std::unique_ptr<juce::AudioFormatReader> reader (p.formatManager.createReaderFor (file));
        if (reader != nullptr)
        {
            // Resampled to 44.1 kHz, a short file at a very low rate becomes
            // a long sound.
            const double channels = std::max (1.0, static_cast<double> (reader->numChannels));
            const double stretch = reader->sampleRate > 0.0 ? std::max (1.0, 44100.0 / reader->sampleRate) : 1.0;
            if (static_cast<double> (reader->lengthInSamples) * channels * stretch > static_cast<double> (kMaxLoadedSamples))
                return 0;
        }
    }

    if (p.loadSoundFile (file.getFullPathName()) != 0)
        return 0;

    NmfLayer& layer = *p.engine->mainLayer;
    if (layer.signalLoaded == 0 || layer.numSamples < 0)
        std::abort();
    for (int j = 0; j < layer.numSamples; ++j)
        if (! (layer.signalL[j] <= 1000.0f && layer.signalL[j] >= -1.0e14f)) // NaN fails both
            std::abort();

    if (size <= kDeepInputBytes && layer.numSamples <= kMaxFactorizedSamples)
    {
        engine_factorize_layer (p.engine.get(), 2);
        if (layer.isFactorized.load() != 0)
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            p.setPlaying (true);
            for (int b = 0; b < 4; ++b)
            {
                p.processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        if (! std::isfinite (buffer.getSample (ch, i)))
                            std::abort();
            }
            p.setPlaying (false);
            p.processBlock (buffer, midi);
        }
    }
    return 0;
}
