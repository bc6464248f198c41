// Export of the current remix inside the loop range as a WAV file, and the
// default name of an exported file.
//
// Runs on the message thread, the thread of every remix, so the pair the
// last remix wrote cannot change while it is written out. No result writes
// nothing, a target that cannot be opened stays as it was, a target that
// opened but got no writer is left empty. The result says whether the whole
// file was written, so that a caller about to quit can keep the remix
// instead (the editor's own export ignores it).
#include "SorvaneAudioProcessor.h"

#include "nmf_engine.h"

#include <algorithm>
#include <cmath>

namespace
{
// The equal-power centre pan that a factorization gives every component of
// a mono sound.
const float kCentrePan = static_cast<float> (std::cos (juce::MathConstants<double>::pi / 4.0));
} // namespace

int SorvaneAudioProcessor::getBounceChannelCount() const
{
    const NmfLayer& layer = *engine->mainLayer;
    if (layer.factorizedChannels == 2)
        return 2;

    const int K = std::clamp (layer.nmf.numComponents, 0, kMaxComponents);
    for (int i = 0; i < K; ++i)
        if (engine->panLeft[i] != kCentrePan)
            return 2;

    return 1;
}

bool SorvaneAudioProcessor::bounceToWavFile (const juce::File& target)
{
    const NmfLayer& layer = *engine->mainLayer;

    // A file dialog may have stayed open while a load or a restore withdrew
    // the result. A run that has started owns the mix pairs and the
    // component signals even before it withdraws the result, so an export
    // refuses as soon as the worker is busy.
    if (layer.isFactorized.load() == 0 || factorizing.load())
        return false;

    auto stream = std::make_unique<juce::FileOutputStream> (target, 16384);
    if (stream->failedToOpen())
        return false;

    const int channels = getBounceChannelCount();

    // Overwrite from the start: nothing of a longer old file may remain.
    if (! stream->setPosition (0) || stream->truncate().failed())
        return false;

    const auto layout = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), layer.sampleRate, layout, engine->bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false; // the stream closes and the file stays empty

    juce::FileOutputStream* const out = stream.release(); // the writer owns it now

    // A restored loop range may reach past a shorter reloaded sound.
    const int S = std::max (0, layer.numSamples.load());
    const int start = std::clamp (playStart.load(), 0, S);
    const int end = std::clamp (playEnd.load(), 0, S);

    bool written = true;
    const MixPair& pair = engine->lastWrittenPairIsA.load() != 0 ? engine->mixA : engine->mixB;
    if (end > start && pair.left != nullptr)
    {
        const float* right = pair.right != nullptr ? pair.right : pair.left;
        const float* sources[2] = { pair.left + start, right + start };
        written = writer->writeFromFloatArrays (sources, channels, end - start);
    }

    // A full disk shows only when the buffered rest and the header reach the
    // file: the header is written and the stream flushed here, while its
    // status can still be read.
    written = writer->flush() && written;
    written = written && out->getStatus().wasOk();

    writer.reset(); // completes the header and closes the file
    return written;
}

juce::String SorvaneAudioProcessor::exportFileName (const juce::String& soundPath, const juce::Time& when)
{
    // Paths from Windows projects use backslashes, ours use slashes; the
    // sound's name follows whichever separator comes last.
    const int slash = std::max (soundPath.lastIndexOfChar ('\\'), soundPath.lastIndexOfChar ('/'));
    const int dot = soundPath.lastIndexOfChar ('.');

    const juce::String name = dot > slash + 1 ? soundPath.substring (slash + 1, dot)
                                              : soundPath.substring (slash + 1);

    return name + "_SORVANE_" + when.formatted ("%d_%m_%y_%H_%M_%S") + ".wav";
}
