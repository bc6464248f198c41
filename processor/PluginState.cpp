// The plug-in state: the parameter tree plus the properties that describe
// the loaded sound and what the user did with it. A restore does not store
// the decomposition: it loads the saved sound again, factorizes it on the
// worker thread, and the processor's 30 ms timer puts the saved gains and
// time shifts back on the new result.
#include "SorvaneAudioProcessor.h"
#include "XmlTextCheck.h"

#include "cell_state.h"
#include "nmf_engine.h"
#include "time_shifts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace
{
namespace Key
{
const juce::Identifier soundPath ("MAIN_FILEPATH");
const juce::Identifier components ("K");
const juce::Identifier beats ("BEATS");
const juce::Identifier state ("MAIN_STATE");
const juce::Identifier stateBackup ("MAIN_STATE_BK");
const juce::Identifier gains ("ACT_GAINS");
const juce::Identifier shifts ("SHIFT_SAMPLES");
const juce::Identifier start ("start_s");
const juce::Identifier end ("end_s");
const juce::Identifier selectionDown ("down_pos");
const juce::Identifier selectionDrag ("drag_pos");
const juce::Identifier hasSelection ("is_sel");
const juce::Identifier hostPlay ("host_play");
} // namespace Key

const juce::Identifier kTreeType ("Sorvane");

constexpr int kRestoreTimerMs = 30;

// The gain controls span 0 to 2; a saved gain outside that range or not a
// number never comes from this system and would poison the whole mix.
constexpr float kDefaultGain = 1.0f;
constexpr float kMaxGain = 2.0f;

// The range of the beats control.
constexpr int32_t kMinBeats = 1;
constexpr int32_t kMaxBeats = 256;

bool isComponentCount (int K) noexcept
{
    return K >= 1 && K <= kMaxComponents;
}

// The count a new processor starts with (and its components box offers).
const int kDefaultComponents = NmfParams {}.numComponents;

// The states of a new result: every component on, no cell locked.
void setFreshStates (int32_t* const* rows, int K)
{
    for (int r = 0; r < K; ++r)
        for (int c = 0; c < K; ++c)
            rows[r][c] = cellValue (r == c ? CellState::On : CellState::Off);
}

// A block of this system holds 13 properties on its root and two on each
// parameter's element. Reading the attributes of an element one by one
// costs JUCE a walk from the first, so a block with thousands of them on
// one element would take long to check; it never comes from this system.
constexpr int kMaxAttributesPerElement = 256;

// The most "<" and "=" a state text may hold (see XmlTextCheck); a block of
// this system holds about 70 and 150 (one element per parameter).
constexpr XmlTextCheck::Limits kStateTextLimits { 512, 4096 };

// A binary value in the XML reads "base64:<name>" = "<size>.<text>".
// JUCE's decoder allocates <size> bytes before it looks at the text: a
// negative size throws std::bad_alloc out of the restore, and a size of
// gigabytes allocates them, lands in the tree and is written back by every
// later save. The value is taken only when <size> is the plain decimal
// number that JUCE's encoder writes and the text carries all of its bits,
// so nothing larger than the block itself is ever allocated.
bool isDecodableBinaryValue (const juce::String& value, size_t blockBytes)
{
    auto p = value.getCharPointer();
    uint64_t declared = 0;
    int digits = 0;
    for (; ! p.isEmpty() && *p != '.'; ++p)
    {
        const juce::juce_wchar c = *p;
        if (c < '0' || c > '9' || ++digits > 10)
            return false;
        declared = declared * 10u + static_cast<uint64_t> (c - '0');
    }
    if (digits == 0 || p.isEmpty() || declared > static_cast<uint64_t> (std::numeric_limits<int>::max())
        || declared > blockBytes)
        return false;

    // Every character JUCE's decoder turns into six bits: those from '+'
    // to 'z' ('+' is code 43, its table holds 80 entries).
    uint64_t sixBitGroups = 0;
    for (++p; ! p.isEmpty(); ++p)
        if (const juce::juce_wchar c = *p; c >= 43 && c < 43 + 80)
            ++sixBitGroups;
    return declared * 8u <= sixBitGroups * 6u;
}

// Every element of the parsed block within the attribute limit, and every
// binary value in it decodable as above. Iterative: the depth is bounded
// before parsing, but the walk needs no stack of its own either way.
bool holdsOnlyDecodableBinaryValues (const juce::XmlElement& root, size_t blockBytes)
{
    std::vector<const juce::XmlElement*> pending { &root };
    while (! pending.empty())
    {
        const juce::XmlElement* element = pending.back();
        pending.pop_back();

        const int count = element->getNumAttributes();
        if (count > kMaxAttributesPerElement)
            return false;
        for (int i = 0; i < count; ++i)
            if (element->getAttributeName (i).startsWith ("base64:")
                && ! isDecodableBinaryValue (element->getAttributeValue (i), blockBytes))
                return false;

        for (const auto* child : element->getChildIterator())
            pending.push_back (child);
    }
    return true;
}

// Binary values hold 32-bit numbers, little-endian, without a header.
template <typename T>
juce::MemoryBlock toLittleEndianBlock (const T* values, int count)
{
    static_assert (sizeof (T) == 4, "32-bit values only");
    juce::MemoryBlock block (static_cast<size_t> (count) * 4u);
    auto* bytes = static_cast<char*> (block.getData());
    for (int i = 0; i < count; ++i)
    {
        uint32_t bits;
        std::memcpy (&bits, &values[i], 4);
        bits = juce::ByteOrder::swapIfBigEndian (bits);
        std::memcpy (bytes + 4 * i, &bits, 4);
    }
    return block;
}

// Copies at most maxCount numbers, never more than the value holds; a value
// that is missing or not binary copies nothing.
template <typename T>
void copyFromLittleEndianBlock (const juce::var& value, T* destination, int maxCount)
{
    static_assert (sizeof (T) == 4, "32-bit values only");
    const juce::MemoryBlock* block = value.getBinaryData();
    if (block == nullptr)
        return;

    const int available = static_cast<int> (std::min<size_t> (block->getSize() / 4u, static_cast<size_t> (kMaxComponents)));
    const int count = std::min (std::max (maxCount, 0), available);
    const auto* bytes = static_cast<const char*> (block->getData());
    for (int i = 0; i < count; ++i)
    {
        const uint32_t bits = juce::ByteOrder::littleEndianInt (bytes + 4 * i);
        std::memcpy (&destination[i], &bits, 4);
    }
}
} // namespace

// The text of a block in JUCE's XML-in-binary form ("VC2!", a 32-bit
// little-endian length, the text), up to its announced length or its end,
// must be one that JUCE's XML parser can take (XmlTextCheck) within the
// limits of a block of this system. A block not in that form passes: the
// parser refuses it itself.
bool SorvaneAudioProcessor::isParsableStateBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || std::memcmp (data, "VC2!", 4) != 0)
        return true;
    const auto* bytes = static_cast<const char*> (data);
    const int announced = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (announced <= 0)
        return true;
    const int length = std::min (sizeInBytes - 8, announced);
    return XmlTextCheck::isParsable (bytes + 8, static_cast<size_t> (length), kStateTextLimits);
}

//==============================================================================
juce::String SorvaneAudioProcessor::encodeStateMatrix (int32_t* const* rows, int K)
{
    K = std::clamp (K, 0, kMaxComponents);
    juce::String digits;
    digits.preallocateBytes (static_cast<size_t> (K * K + 1));
    for (int r = 0; r < K; ++r)
        for (int c = 0; c < K; ++c)
        {
            // Cells hold CellState values -2 .. 2 (a restored table at most
            // -2 .. 7); anything that has no digit is written as LockedOff.
            const int32_t digit = rows[r][c] + 2;
            digits << juce::String::charToString (static_cast<juce::juce_wchar> (digit >= 0 && digit <= 9 ? '0' + digit : '0'));
        }
    return digits;
}

void SorvaneAudioProcessor::decodeStateMatrix (const juce::String& digits, int32_t* const* rows, int K)
{
    K = std::clamp (K, 0, kMaxComponents);
    auto next = digits.getCharPointer();
    for (int r = 0; r < K; ++r)
        for (int c = 0; c < K; ++c)
        {
            // Past the end of the string, and for anything not a decimal
            // digit, the cell is digit 0: LockedOff.
            int digit = 0;
            if (! next.isEmpty())
            {
                const juce::juce_wchar ch = next.getAndAdvance();
                if (ch >= '0' && ch <= '9')
                    digit = static_cast<int> (ch - '0');
            }
            rows[r][c] = digit - 2;
        }
}

//==============================================================================
void SorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // No exception may reach the host. A save that fails (memory exhausted)
    // hands the host the last block this processor wrote or took up, so an
    // autosave at such a moment does not replace the project's state by
    // nothing; with no such block it writes nothing.
    try
    {
        writeStateBlock (destData);
    }
    catch (...)
    {
        try
        {
            destData = lastGoodStateBlock;
        }
        catch (...)
        {
            destData.reset();
        }
        return;
    }
    keepAsLastGoodState (destData);
}

void SorvaneAudioProcessor::keepAsLastGoodState (const void* data, size_t size) noexcept
{
    try
    {
        lastGoodStateBlock.replaceAll (data, size);
    }
    catch (...)
    {
        lastGoodStateBlock.reset();
    }
}

void SorvaneAudioProcessor::keepAsLastGoodState (const juce::MemoryBlock& block) noexcept
{
    keepAsLastGoodState (block.getData(), block.getSize());
}

void SorvaneAudioProcessor::writeStateBlock (juce::MemoryBlock& destData)
{
    juce::ValueTree state = parameters.copyState();

    // While the worker runs it owns the component count and the time
    // shifts (the decomposition rewrites both), and a host may save at any
    // moment. A save then holds what the running work will lead to: during
    // a new load, the count it was started with and no shifts. The state
    // matrices belong to the message thread and are read as they are.
    //
    // A restore whose values are not on the processor yet saves those
    // values, whether its sound is still loading, could not be opened (a
    // drive not mounted: an autosave must not replace the project's settings
    // by defaults) or has loaded but the timer has not applied them. Saving
    // the live values then would lose the project for good.
    const NmfLayer& layer = *engine->mainLayer;
    const bool busy = factorizing.load();
    const bool restoring = restoreOutstanding.load() && isComponentCount (restoredNumComponents);
    int K = 0;
    const float* gains = layer.componentGains;
    int32_t shifts[kMaxComponents] = {};
    int32_t beats = engine->beats.load();
    // A selection made while playing that waits for its jump is the range
    // the window shows, and the one that loops once the jump is made.
    const bool rangeWaiting = rangeRequestPending();
    int32_t start = rangeWaiting ? pendingStart.load() : playStart.load();
    int32_t end = rangeWaiting ? pendingEnd.load() : playEnd.load();
    if (restoring)
    {
        K = restoredNumComponents;
        gains = restoredGains;
        std::copy (std::begin (restoredShifts), std::end (restoredShifts), shifts);
        beats = restoredBeats;
        start = restoredStart;
        end = restoredEnd;
    }
    else if (busy)
    {
        K = std::clamp (static_cast<int> (factorizationThread.numComponents.load()), 0, kMaxComponents);
    }
    else
    {
        K = std::clamp (layer.nmf.numComponents, 0, kMaxComponents);
        std::copy (std::begin (engine->shiftSamples), std::end (engine->shiftSamples), shifts);
    }

    // A tree handed back by an earlier restore already carries these keys;
    // removing them first keeps them in the order written here.
    for (const auto* key : { &Key::soundPath, &Key::components, &Key::beats, &Key::state, &Key::stateBackup,
                             &Key::gains, &Key::shifts, &Key::start, &Key::end, &Key::selectionDown,
                             &Key::selectionDrag, &Key::hasSelection, &Key::hostPlay })
        state.removeProperty (*key, nullptr);

    state.setProperty (Key::soundPath, mainSoundPath, nullptr);
    state.setProperty (Key::components, K, nullptr);
    state.setProperty (Key::beats, static_cast<int> (beats), nullptr);
    state.setProperty (Key::state, encodeStateMatrix (layer.stateMatrix, K), nullptr);
    state.setProperty (Key::stateBackup, encodeStateMatrix (layer.stateBackup, K), nullptr);
    state.setProperty (Key::gains, juce::var (toLittleEndianBlock (gains, K)), nullptr);
    state.setProperty (Key::shifts, juce::var (toLittleEndianBlock (shifts, K)), nullptr);
    state.setProperty (Key::start, static_cast<int> (start), nullptr);
    state.setProperty (Key::end, static_cast<int> (end), nullptr);
    state.setProperty (Key::selectionDown, static_cast<int> (selectionDown.load()), nullptr);
    state.setProperty (Key::selectionDrag, static_cast<int> (selectionDrag.load()), nullptr);
    state.setProperty (Key::hasSelection, hasSelection.load(), nullptr);
    state.setProperty (Key::hostPlay, startOnNextBar.load(), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void SorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // No exception may reach the host: it aborts on one. Everything that
    // allocates for the block happens before anything changes, so a failure
    // there ignores the block like any bad block. A failure after that (in
    // replacing the parameters) ends the restore where it stood: nothing is
    // left pending.
    bool takenUp = false;
    try
    {
        std::optional<RestoredState> restored = readStateBlock (data, sizeInBytes);
        if (! restored.has_value())
            return;
        takenUp = true;
        applyStateBlock (*restored);
    }
    catch (...)
    {
        if (takenUp)
        {
            restoreRunPending = false;
            restoreOutstanding.store (false);
            loadingState.store (false);
            stopTimer();
        }
        return;
    }
    keepAsLastGoodState (data, static_cast<size_t> (sizeInBytes));
}

std::optional<SorvaneAudioProcessor::RestoredState> SorvaneAudioProcessor::readStateBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return std::nullopt;

    // Some damaged texts make JUCE's XML parser read past the text, loop for
    // ever or recurse until the stack overflows: a damaged project would
    // hang or crash the host as it opens it. Such text is not a block this
    // system wrote, so it is ignored like any other block that holds none.
    if (! isParsableStateBlock (data, sizeInBytes))
        return std::nullopt;

    const std::unique_ptr<juce::XmlElement> xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (kTreeType.toString()))
        return std::nullopt;

    // The value tree decodes every binary value at the size it claims.
    if (! holdsOnlyDecodableBinaryValues (*xml, static_cast<size_t> (sizeInBytes)))
        return std::nullopt;

    RestoredState r;
    r.tree = juce::ValueTree::fromXml (*xml);
    if (! r.tree.isValid())
        return std::nullopt;

    const juce::ValueTree& tree = r.tree;
    r.soundPath = tree.getProperty (Key::soundPath).toString();
    r.numComponents = static_cast<int> (tree.getProperty (Key::components));
    r.beats = static_cast<int> (tree.getProperty (Key::beats));

    // Entries a shorter or missing value does not cover hold the values of a
    // fresh result: unit gain, no shift.
    std::fill (std::begin (r.gains), std::end (r.gains), kDefaultGain);
    std::fill (std::begin (r.shifts), std::end (r.shifts), 0);

    // A K outside the tables' 1 .. 8 never comes from this system (a damaged
    // or hand-edited project) and can size, index or start nothing. Ending
    // the restore there lost the whole project: the next save wrote eight
    // components all off over it. It is read as the count a new processor
    // starts with, and everything that does not depend on it is restored as
    // saved: the sound, beats, loop range, selection, gains and shifts. The
    // state strings do depend on it (their rows cannot be told apart without
    // it), so every component starts on, as after a new factorization.
    int32_t* stateRows[kMaxComponents];
    int32_t* backupRows[kMaxComponents];
    for (int i = 0; i < kMaxComponents; ++i)
    {
        stateRows[i] = r.stateMatrix[i];
        backupRows[i] = r.stateBackup[i];
    }
    if (isComponentCount (r.numComponents))
    {
        decodeStateMatrix (tree.getProperty (Key::state).toString(), stateRows, r.numComponents);
        decodeStateMatrix (tree.getProperty (Key::stateBackup).toString(), backupRows, r.numComponents);
    }
    else
    {
        r.numComponents = kDefaultComponents;
        setFreshStates (stateRows, r.numComponents);
        setFreshStates (backupRows, r.numComponents);
    }
    copyFromLittleEndianBlock (tree.getProperty (Key::gains), r.gains, r.numComponents);
    copyFromLittleEndianBlock (tree.getProperty (Key::shifts), r.shifts, r.numComponents);

    for (float& g : r.gains)
        g = std::isfinite (g) ? std::clamp (g, 0.0f, kMaxGain) : kDefaultGain;

    r.start = static_cast<int> (tree.getProperty (Key::start));
    r.end = static_cast<int> (tree.getProperty (Key::end));
    r.selectionDown = static_cast<int> (tree.getProperty (Key::selectionDown));
    r.selectionDrag = static_cast<int> (tree.getProperty (Key::selectionDrag));
    r.hasSelection = static_cast<bool> (tree.getProperty (Key::hasSelection));
    r.hostPlay = static_cast<bool> (tree.getProperty (Key::hostPlay));
    return r;
}

void SorvaneAudioProcessor::applyStateBlock (const RestoredState& r)
{
    // The restored project names its own sound: a requested file, or one a
    // running load is about to hand over, must not rename it.
    forgetSoundRequests();

    setPlaying (false);
    engine->mainLayer->isFactorized.store (0);
    loadingState.store (true);

    parameters.replaceState (r.tree);
    settleOnOffParameters();

    // This restore supersedes any earlier one still waiting for its result.
    restoreRunPending = false;
    restoreOutstanding.store (false);
    stopTimer();

    mainSoundPath = r.soundPath;
    if (mainSoundPath.isEmpty())
    {
        loadingState.store (false);
        return;
    }

    restoredNumComponents = r.numComponents;
    restoredBeats = r.beats;
    std::copy (std::begin (r.gains), std::end (r.gains), restoredGains);
    std::copy (std::begin (r.shifts), std::end (r.shifts), restoredShifts);

    NmfLayer& layer = *engine->mainLayer;
    for (int i = 0; i < r.numComponents; ++i)
        for (int j = 0; j < r.numComponents; ++j)
        {
            layer.stateMatrix[i][j] = r.stateMatrix[i][j];
            layer.stateBackup[i][j] = r.stateBackup[i][j];
        }

    // Solo mode itself is not saved, only the "solo" parameters, the soloed
    // diagonal and the backup from before the solo. Left off, the strips'
    // replay of a soloed component would switch solo on again and copy the
    // soloed diagonal over the restored backup, and taking the solo off
    // would never bring the saved mix back. So it is set here as a plain
    // flag, without touching either table.
    bool soloed = false;
    for (int n = 1; n <= restoredNumComponents; ++n)
        if (const auto* solo = parameters.getRawParameterValue ("solo" + juce::String (n)))
            soloed = soloed || solo->load() >= 0.5f;
    soloMode.store (soloed);

    restoredStart = r.start;
    restoredEnd = r.end;

    selectionDown.store (r.selectionDown);
    selectionDrag.store (r.selectionDrag);
    hasSelection.store (r.hasSelection);
    startOnNextBar.store (r.hostPlay);

    restoreOutstanding.store (true);

    if (factorizationThread.isThreadRunning())
    {
        // A start now would have no effect. Cancel the running run; the
        // timer starts the restore's own run once the thread has ended, so
        // the saved gains and shifts land on the saved sound.
        pendingRestorePath = mainSoundPath;
        pendingRestoreComponents = restoredNumComponents;
        restoreRunPending = true;
        engine->cancelRequested.store (1);
    }
    else
    {
        // A finished result nobody took up belongs to the withdrawn sound.
        engine->resultReady.store (0);
        startFactorization (mainSoundPath, restoredNumComponents);
    }

    startTimer (kRestoreTimerMs);
}

void SorvaneAudioProcessor::settleOnOffParameters()
{
    // A host may set an on/off parameter to any value in between (0.364);
    // the tree stores its meaning, off, and on a restore skips a parameter
    // whose meaning it already holds, so the in-between value would survive
    // the restore. After a restore each one holds exactly what was saved.
    for (auto* parameter : getParameters())
    {
        auto* onOff = dynamic_cast<juce::AudioParameterBool*> (parameter);
        if (onOff == nullptr)
            continue;
        const auto* restored = parameters.getRawParameterValue (onOff->getParameterID());
        if (restored == nullptr)
            continue;
        const float value = restored->load() >= 0.5f ? 1.0f : 0.0f;
        if (parameter->getValue() != value)
            parameter->setValueNotifyingHost (value);
    }
}

void SorvaneAudioProcessor::timerCallback()
{
    if (restoreRunPending)
    {
        if (factorizationThread.isThreadRunning())
        {
            engine->cancelRequested.store (1);
            return;
        }

        // The cancelled run has ended. Its cancel may still be raised (a run
        // that ended in its load never polls it), and a result it finished
        // before seeing the cancel is not the restore's.
        restoreRunPending = false;
        engine->cancelRequested.store (0);
        engine->resultReady.store (0);
        startFactorization (pendingRestorePath, pendingRestoreComponents);
        return;
    }

    if (engine->resultReady.load() == 0 || factorizing.load())
        return;

    // A host that prepared at another rate while the restore's run worked
    // left a result at the old rate: taken up, it would play off pitch and
    // the saved shifts (in samples) would land on the wrong times. The
    // restore runs again at the new rate instead, with its own sound and K;
    // the editor leaves the rate change to it while the restore lasts.
    if (engine->mainLayer->sampleRate != sampleRate.load())
    {
        if (factorizationThread.isThreadRunning())
            return; // the run is still leaving; its start would be dropped
        engine->resultReady.store (0);
        sampleRateChanged.store (false);
        startFactorization (mainSoundPath, restoredNumComponents);
        return;
    }

    engine->resultReady.store (0);
    // The result is at the current rate: a change announced during the run
    // is already answered by it.
    sampleRateChanged.store (false);
    // Hosts load projects without opening the plug-in's window, so the
    // processor itself puts every restored value in place; stateRestored,
    // raised last, tells an editor there is a restore to show.
    applyRestoredBeatsAndRange();
    applyRestoredGainsAndShifts();
    restoreOutstanding.store (false);
    stopTimer();
}

void SorvaneAudioProcessor::applyRestoredBeatsAndRange()
{
    const NmfLayer& layer = *engine->mainLayer;
    const int32_t S = std::max (0, static_cast<int> (layer.numSamples));

    // The beats control spans 1 to 256 and the grid divides by the beats; a
    // value outside that never comes from this system and leaves the
    // loader's default in place.
    if (restoredBeats >= kMinBeats && restoredBeats <= kMaxBeats)
        engine->beats.store (restoredBeats);
    gridChanged.store (true);
    mixChanged.store (true);

    // The saved range is kept as saved; playback and the export limit it to
    // the sound where they use it. The read position goes to its start. This
    // is the one place a restore puts them; an editor only shows them.
    const int32_t position = std::clamp (restoredStart, 0, S);
    pendingStart.store (restoredStart, std::memory_order_release);
    pendingEnd.store (restoredEnd, std::memory_order_release);
    if (isPlaying.load (std::memory_order_acquire))
    {
        // A bar start may already have started the restored project: the
        // audio thread owns the range then and takes it with the jump.
        requestJumpNow (position, true);
        return;
    }
    settleStoppedRequests();
    playStart.store (restoredStart);
    playEnd.store (restoredEnd);
    playPosition.store (position);
}

void SorvaneAudioProcessor::applyRestoredGainsAndShifts()
{
    NmfLayer& layer = *engine->mainLayer;
    const int restoredK = std::clamp (restoredNumComponents, 0, kMaxComponents);
    const int resultK = std::clamp (layer.nmf.numComponents, 0, kMaxComponents);

    for (int i = 0; i < restoredK; ++i)
    {
        const float gain = restoredGains[i];
        if (gain == layer.componentGains[i]) // a NaN on either side counts as different
            continue;

        layer.componentGains[i] = gain;
        for (int c = 0; c < resultK; ++c)
            layer.gainMatrix[i][c] = gain;
        remixIfIdle();
    }

    engine_apply_shifts (engine.get(), restoredShifts);
    stateRestored.store (true);
}
