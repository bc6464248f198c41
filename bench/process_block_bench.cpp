// Cost of the audio callback per second of audio at 48 kHz in 512-sample
// blocks: direct playback (plain and with the dry/wet blend moving) and
// stretched playback following a host tempo.
#include "SorvaneAudioProcessor.h"
#include "nmf_engine.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kSeconds = 20;

// Stands in for a host's transport. It holds no clock of its own: measure() moves ppq on after
// each processBlock call, so a block is told the beat at which it starts.
struct BenchPlayHead : juce::AudioPlayHead
{
    double bpm = 120.0;
    double ppq = 0.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setBpm (bpm);
        p.setIsPlaying (true);
        // Bars are four quarter notes long here, so the position is rounded down to a multiple of
        // 4: at ppq 9.5, floor (2.375) * 4 gives 8.
        p.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
        p.setPpqPosition (ppq);
        return p;
    }
};

float* signal (int S, float freq, float phase)
{
    auto* a = static_cast<float*> (std::malloc (sizeof (float) * (size_t) S));
    for (int i = 0; i < S; ++i)
        a[i] = 0.5f * std::sin (freq * (float) i + phase);
    return a;
}

// Puts the processor in the state of a finished result by hand, so no file is read and nothing is
// factorized. currentMix and lastWrittenPairIsA both name pair A and must stay in step.
void load (SorvaneAudioProcessor& p, int S)
{
    auto* e = p.engine.get();
    e->mainLayer->numSamples = S;
    e->mainLayer->numChannels = 2;
    e->mainLayer->sampleRate = kRate;
    e->mainLayer->signalLoaded = 1;
    e->mainLayer->isFactorized = 1;
    e->mixA = { signal (S, 0.011f, 0.0f), signal (S, 0.013f, 1.0f) };
    e->mixB = { signal (S, 0.017f, 0.0f), signal (S, 0.019f, 1.0f) };
    e->currentMix.set (e->mixA);
    e->lastWrittenPairIsA = 1;
    p.mainSound.setSize (2, S);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < S; ++i)
            p.mainSound.setSample (ch, i, 0.25f * std::sin (0.003f * (float) i + (float) ch));
    p.resetPlayRange (S);
    p.soundSeconds = (float) (S / kRate);
    p.soundSecondsSet = true;
    // For the 10 s sound, S / 48000 is 10 and the result is 20 beats, which last exactly 10 s at
    // 120 bpm.
    p.syncBeats = 2 * (S / (int) kRate); // ratio 1 at 120 bpm
}

// Microseconds of callback per second of audio.
double measure (const char* name, bool hostMode, double bpm, bool movingBlend)
{
    SorvaneAudioProcessor p;
    BenchPlayHead head;
    head.bpm = bpm;
    p.setPlayHead (&head);
    p.prepareToPlay (kRate, kBlock);
    // The sound is 10 s long and the measured stretch 20 s, so the run is longer than one pass
    // over it.
    load (p, (int) kRate * 10);
    p.engine->quantization = 0.0f;
    p.engine->beats = p.syncBeats.load();
    p.setHostSync (hostMode);
    p.setPlaying (true);

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    // 20 * 48000 / 512 is exactly 1875 blocks, so no part of a block is lost to the cast.
    const int blocks = (int) (kSeconds * kRate / kBlock);
    auto step = [&] (int i) {
        // The target flips between 0.2 and 0.9 every 20 blocks, about 0.21 s, so the blend keeps
        // getting new targets during the run.
        if (movingBlend && i % 20 == 0)
            p.setDryWetTarget ((i / 20) % 2 == 0 ? 0.2f : 0.9f);
        p.processBlock (buffer, midi);
        // One block at 120 bpm is 512 / 48000 * 2, about 0.0213 beats.
        head.ppq += kBlock / kRate * head.bpm / 60.0;
    };
    for (int i = 0; i < 200; ++i)
        step (i); // start at the first bar, fill the stretcher
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < blocks; ++i)
        step (i);
    const auto t1 = std::chrono::steady_clock::now();
    // head is declared after p and so is destroyed first; detaching it keeps p from holding a
    // pointer to a dead object.
    p.setPlayHead (nullptr);

    const double us = std::chrono::duration<double, std::micro> (t1 - t0).count() / kSeconds;
    // The last column tells whether the transport was still running at the end; the time of a case
    // marked STOPPED is not that of continuous playback.
    std::printf ("%-34s %9.1f us per audio second  (%.4f of real time, %s)\n", name, us, us / 1.0e6,
                 p.isPlaying.load() ? "playing" : "STOPPED");
    return us;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    std::printf ("processBlock at %.0f Hz, %d-sample blocks, %d s measured per case\n", kRate, kBlock, kSeconds);
    measure ("direct", false, 120.0, false);
    measure ("direct, dry/wet moving", false, 120.0, true);
    measure ("stretched, ratio 1 (120 bpm)", true, 120.0, false);
    // The ratio is 120 / bpm: the 20 beats last 8 s at 150 bpm against 10 s of sound, hence 0.8,
    // and 15 s at 80 bpm, hence 1.5.
    measure ("stretched, ratio 0.8 (150 bpm)", true, 150.0, false);
    measure ("stretched, ratio 1.5 (80 bpm)", true, 80.0, false);
    return 0;
}
