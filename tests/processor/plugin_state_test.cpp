// The plug-in state: the block's form, a save and restore into a fresh
// processor, blocks that must change nothing, the digit strings of the
// state matrix, and the restore's own run and timer.
#include "processor_test_support.h"
#include "watchdog.h"

#include "remix.h"

#include <cstring>
#include <limits>
#include <random>
#include <thread>

using namespace testsupport;

namespace
{
// JUCE's XML form names a binary property "base64:" + its key.
const char* const kAttributesInOrder[] = { "MAIN_FILEPATH", "K", "BEATS", "MAIN_STATE", "MAIN_STATE_BK",
                                           "base64:ACT_GAINS", "base64:SHIFT_SAMPLES", "start_s", "end_s",
                                           "down_pos", "drag_pos", "is_sel", "host_play" };

// Fixture of the state tests. A test makes its own processors, takes a block from one through
// save() or blockWith(), feeds it to another through restore() and looks at the fields. A restore
// that names a sound starts the worker thread, so such tests wait for the worker, cancel it or
// pump the message loop until the restore is done before their processor goes out of scope.
class PluginState : public ::testing::Test
{
protected:
    // Timers and the message loop that the restores depend on need the JUCE runtime. As the first
    // member it is built before temp and destroyed after it, and the processors, being locals of
    // the test bodies, are gone before either.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempFolder temp;

    static juce::MemoryBlock save (SorvaneAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    static void restore (SorvaneAudioProcessor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    // The raw value is in the parameter's own range (30.0 stays 30.0), not normalised to 0 .. 1,
    // so it compares directly with what setVolume() was given.
    static float volumeOf (SorvaneAudioProcessor& p) { return *p.parameters.getRawParameterValue ("volume"); }

    static void setVolume (SorvaneAudioProcessor& p, float v)
    {
        auto* param = p.parameters.getParameter ("volume");
        // setValueNotifyingHost() takes a normalised value; passing 30.0 unconverted would be far
        // outside 0 .. 1.
        param->setValueNotifyingHost (param->convertTo0to1 (v));
    }

    // A block as this system writes it, with the properties edited by f.
    static juce::MemoryBlock blockWith (const std::function<void (juce::ValueTree&)>& f)
    {
        // The starting point is a fresh processor's own block, so a property that f leaves alone
        // has its default value and the header and length are those of a real save.
        SorvaneAudioProcessor source;
        const juce::MemoryBlock original = save (source);
        auto xml = juce::AudioProcessor::getXmlFromBinary (original.getData(), static_cast<int> (original.getSize()));
        // Working on a ValueTree lets f set binary values under their plain keys: fromXml() strips
        // the "base64:" prefix and decodes the text, and createXml() puts both back.
        juce::ValueTree tree = juce::ValueTree::fromXml (*xml);
        f (tree);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
        return block;
    }

    // Packs the values as consecutive 4-byte floats and returns them as a binary var, the form
    // that ACT_GAINS is saved in. The count is free, so a test can supply fewer or more values
    // than K.
    static juce::var floats (std::initializer_list<float> values)
    {
        juce::MemoryBlock b;
        for (float v : values)
            b.append (&v, 4);
        return b;
    }

    // The same packing for SHIFT_SAMPLES, with 4-byte signed integers.
    static juce::var ints (std::initializer_list<int32_t> values)
    {
        juce::MemoryBlock b;
        for (int32_t v : values)
            b.append (&v, 4);
        return b;
    }
};
} // namespace

TEST_F (PluginState, BlockIsTheParameterTreeWithThirteenPropertiesInOrder)
{
    SorvaneAudioProcessor p;
    p.mainSoundPath = "/loops/beat.wav";
    // K is set by hand without loading a sound. It decides how many gains and shifts the block
    // holds: three of each here.
    p.engine->mainLayer->nmf.numComponents = 3;
    p.engine->mainLayer->componentGains[0] = 0.25f;
    p.engine->shiftSamples[2] = -7;

    const juce::MemoryBlock block = save (p);
    // Four bytes of magic, four of length and the closing zero make 9, so a block that holds text
    // must be longer.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (block.getData(), "VC2!", 4), 0);
    EXPECT_EQ (static_cast<const char*> (block.getData())[block.getSize() - 1], 0);

    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Sorvane");
    ASSERT_EQ (xml->getNumAttributes(), 13);
    // The order is checked by index, not just the presence of the names, so a reordered or renamed
    // property fails even though a lookup by name might still find it.
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (xml->getAttributeName (i), kAttributesInOrder[i]);
    EXPECT_TRUE (xml->getChildByName ("PARAM") != nullptr);

    // Binary values: K numbers, little-endian, nothing else.
    const auto tree = juce::ValueTree::fromXml (*xml);
    // The key has no "base64:" prefix here because fromXml() has already removed it and decoded
    // the value into a MemoryBlock.
    const juce::MemoryBlock* gains = tree.getProperty ("ACT_GAINS").getBinaryData();
    const juce::MemoryBlock* shifts = tree.getProperty ("SHIFT_SAMPLES").getBinaryData();
    ASSERT_NE (gains, nullptr);
    ASSERT_NE (shifts, nullptr);
    // Three components at 4 bytes each give 12; a larger size would mean that unused entries of
    // the tables were saved too.
    ASSERT_EQ (gains->getSize(), 12u);
    ASSERT_EQ (shifts->getSize(), 12u);
    const auto* g = static_cast<const uint8_t*> (gains->getData());
    // The bytes are read explicitly as little-endian, so the check does not depend on the machine.
    // 0.25 is 2^-2: sign 0, exponent 127 - 2 = 125 and an empty mantissa, which is 125 << 23 =
    // 0x3e800000.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (g), 0x3e800000u); // 0.25f
    const auto* s = static_cast<const uint8_t*> (shifts->getData());
    // Byte offset 8 is the third 4-byte value, the one set as shiftSamples[2].
    EXPECT_EQ (static_cast<int32_t> (juce::ByteOrder::littleEndianInt (s + 8)), -7);

    // Saving twice (after a restore, the tree carries the keys already)
    // keeps the order.
    restore (p, block);
    const juce::MemoryBlock second = save (p);
    auto again = juce::AudioProcessor::getXmlFromBinary (second.getData(), static_cast<int> (second.getSize()));
    ASSERT_EQ (again->getNumAttributes(), 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (again->getAttributeName (i), kAttributesInOrder[i]);
    // The restore above set off a run for the named path. It is told to give up and gets up to two
    // seconds to end, so the thread is not still working on p when p is destroyed.
    p.engine->cancelRequested.store (1);
    p.factorizationThread.stopThread (2000);
}

TEST_F (PluginState, SaveAndRestoreIntoAFreshProcessor)
{
    SorvaneAudioProcessor a;
    NmfLayer& L = *a.engine->mainLayer;
    a.mainSoundPath = temp.file ("gone.wav").getFullPathName(); // not there: no factorization runs
    L.nmf.numComponents = 3;
    a.engine->beats.store (12);
    // Each matrix contains all four cell values -2, -1, 1 and 2, and the two differ from each
    // other, so a lost value, a transposed matrix or a state swapped with its backup shows up.
    const int32_t state[3][3] = { { 2, -1, 1 }, { -2, -1, 2 }, { -1, 1, 1 } };
    const int32_t backup[3][3] = { { 1, -2, -1 }, { -1, 2, -1 }, { 1, -1, -2 } };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            L.stateMatrix[r][c] = state[r][c];
            L.stateBackup[r][c] = backup[r][c];
        }
    // All three lie inside the 0 .. 2 range that restored gains are held to, with 2.0 on its upper
    // edge, so they must come back exactly.
    const float gains[3] = { 0.5f, 1.5f, 2.0f };
    const int32_t shifts[3] = { 100, -200, 0 };
    for (int i = 0; i < 3; ++i)
    {
        L.componentGains[i] = gains[i];
        a.engine->shiftSamples[i] = shifts[i];
    }
    a.playStart.store (10);
    a.playEnd.store (2000);
    a.selectionDown.store (5);
    a.selectionDrag.store (77);
    a.hasSelection.store (true);
    a.startOnNextBar.store (true);
    setVolume (a, 30.0f);

    const juce::MemoryBlock block = save (a);

    SorvaneAudioProcessor b;
    restore (b, block);

    EXPECT_EQ (b.mainSoundPath, a.mainSoundPath);
    // K, beats, range, gains and shifts are looked up in the restored... fields, where they wait
    // for a decomposition to be applied to. The two matrices below are instead read from the layer
    // itself right after the restore.
    EXPECT_EQ (b.restoredNumComponents, 3);
    EXPECT_EQ (b.restoredBeats, 12);
    EXPECT_EQ (b.restoredStart, 10);
    EXPECT_EQ (b.restoredEnd, 2000);
    const NmfLayer& M = *b.engine->mainLayer;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_EQ (M.stateMatrix[r][c], state[r][c]) << r << "," << c;
            EXPECT_EQ (M.stateBackup[r][c], backup[r][c]) << r << "," << c;
        }
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (b.restoredGains[i], gains[i]);
        EXPECT_EQ (b.restoredShifts[i], shifts[i]);
    }
    EXPECT_EQ (b.selectionDown.load(), 5);
    EXPECT_EQ (b.selectionDrag.load(), 77);
    EXPECT_TRUE (b.hasSelection.load());
    EXPECT_TRUE (b.startOnNextBar.load());
    EXPECT_FLOAT_EQ (volumeOf (b), 30.0f);
    // The restore is not over when setStateInformation() returns: loadingState marks it as pending
    // and the timer keeps looking for the worker's result.
    EXPECT_TRUE (b.loadingState.load());
    EXPECT_TRUE (b.isTimerRunning());

    // The worker has to end before loadFailed is read, since it is the attempt to open the missing
    // file that sets it.
    ASSERT_TRUE (waitForWorker (b));
    EXPECT_TRUE (b.loadFailed.load());
}

TEST_F (PluginState, BlocksThatAreNotOursChangeNothing)
{
    // One of the blocks below can keep an XML parser looping for ever, and a hung test would
    // report nothing; the watchdog limits the wait to 60 seconds.
    Watchdog watchdog ("blocks that are not ours", std::chrono::seconds (60));
    juce::MemoryBlock valid;
    {
        SorvaneAudioProcessor source;
        // Path and volume differ from the "/mine.wav" and 70 of the processors under test, so even
        // a partly applied block is visible.
        source.mainSoundPath = "/x.wav";
        setVolume (source, 10.0f);
        valid = save (source);
    }

    // Re-encodes the valid state under another root tag. Magic and length are written afresh, so
    // the tag is the only thing wrong with the block.
    auto withTag = [&] (const juce::String& tag) {
        auto xml = juce::AudioProcessor::getXmlFromBinary (valid.getData(), static_cast<int> (valid.getSize()));
        xml->setTagName (tag);
        juce::MemoryBlock b;
        juce::AudioProcessor::copyXmlToBinary (*xml, b);
        return b;
    };

    std::vector<std::pair<const char*, juce::MemoryBlock>> blocks;
    blocks.emplace_back ("empty", juce::MemoryBlock());
    // Eight bytes are just the magic and the length field, with no text behind them.
    blocks.emplace_back ("eight bytes", juce::MemoryBlock (valid.getData(), 8));
    juce::MemoryBlock noMagic (valid);
    static_cast<char*> (noMagic.getData())[0] = 'X';
    blocks.emplace_back ("no VC2!", noMagic);
    juce::MemoryBlock zeroLength (valid);
    // The length field is the four bytes at offset 4, after the magic; the text behind it stays
    // intact, so only the length can cause the refusal.
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    blocks.emplace_back ("length 0", zeroLength);
    juce::MemoryBlock negativeLength (valid);
    // Four 0xff bytes read as a signed 32-bit integer are -1.
    std::memset (static_cast<char*> (negativeLength.getData()) + 4, 0xff, 4);
    blocks.emplace_back ("negative length", negativeLength);
    blocks.emplace_back ("other root", withTag ("Other"));
    // The header is correct: 0x10 announces 16 bytes, "hello there you!" has exactly 16, and 4 + 4
    // + 16 = 24. Only the text itself gives a reason to refuse it.
    blocks.emplace_back ("not xml", juce::MemoryBlock ("VC2!\x10\0\0\0hello there you!", 24));
    // A processing instruction inside the tree followed by text: JUCE's
    // parser loops on it for ever.
    const auto textBlock = [] (const std::string& text) {
        // Builds the header by hand around raw text, because copyXmlToBinary() starts from an
        // XmlElement and so cannot produce malformed XML. The length counts the closing zero,
        // hence size() + 1.
        juce::MemoryOutputStream out;
        out.write ("VC2!", 4);
        out.writeInt (static_cast<int> (text.size() + 1));
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    };
    blocks.emplace_back ("instruction then text", textBlock ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Sorvane "
                                                             "MAIN_FILEPATH=\"/x.wav\"><PARAM id=\"volume\" "
                                                             "value=\"10.0\"/><?x?>t</Sorvane>"));
    blocks.emplace_back ("instruction without end", textBlock ("<?xml version=\"1.0\" <Sorvane/>"));

    for (const auto& [name, block] : blocks)
    {
        SCOPED_TRACE (name);
        SorvaneAudioProcessor p;
        // A result in place and playback under way give a wrongly accepted block something to
        // disturb: the checks below would see a stop request, a dropped result or a started run.
        installResult (p, 1000, 2, 1);
        markPlaying (p);
        p.mainSoundPath = "/mine.wav";
        setVolume (p, 70.0f);

        p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

        EXPECT_FALSE (p.stopRequested.load());
        EXPECT_TRUE (p.isPlaying.load());
        EXPECT_EQ (p.engine->mainLayer->isFactorized.load(), 1);
        EXPECT_FALSE (p.loadingState.load());
        EXPECT_EQ (p.mainSoundPath, "/mine.wav");
        EXPECT_FLOAT_EQ (volumeOf (p), 70.0f);
        EXPECT_FALSE (p.factorizationThread.isThreadRunning());
        EXPECT_FALSE (p.isTimerRunning());
    }

    // The root tag is compared without regard to case.
    SorvaneAudioProcessor p;
    // The counterpart of the refused blocks: the same state in upper case must be applied, which
    // also shows that withTag() itself does not spoil a block.
    const auto upper = withTag ("SORVANE");
    restore (p, upper);
    EXPECT_FLOAT_EQ (volumeOf (p), 10.0f);
    EXPECT_EQ (p.mainSoundPath, "/x.wav");
    // The accepted block names a sound, so a run was started for it and must be ended before p
    // goes.
    p.engine->cancelRequested.store (1);
    p.factorizationThread.stopThread (2000);
}

TEST_F (PluginState, StateWithoutSoundRestoresOnlyTheParameters)
{
    juce::MemoryBlock block;
    {
        SorvaneAudioProcessor source;
        setVolume (source, 20.0f);
        block = save (source);
    }

    SorvaneAudioProcessor p;
    // The processor already has a result and plays, so the checks can tell a restore that clears
    // the old sound from one that merely leaves things alone.
    installResult (p, 1000, 2, 1);
    markPlaying (p);
    restore (p, block);

    EXPECT_FLOAT_EQ (volumeOf (p), 20.0f);
    // The old decomposition does not survive a project without a sound, and with nothing to load
    // there is no run, no timer and no pending restore.
    EXPECT_EQ (p.engine->mainLayer->isFactorized.load(), 0);
    EXPECT_TRUE (p.stopRequested.load()); // stopped as the stop request does
    EXPECT_FALSE (p.loadingState.load());
    EXPECT_FALSE (p.factorizationThread.isThreadRunning());
    EXPECT_FALSE (p.factorizing.load());
    EXPECT_FALSE (p.isTimerRunning());
}

// A host may leave an on/off parameter at any value in between. After a
// restore each one holds exactly the 0 or 1 that was saved, whatever the
// host set before the save and in between.
TEST_F (PluginState, OnOffParametersHoldExactlyTheSavedValueAfterARestore)
{
    struct Case
    {
        // The first two are normalised values as a host would set them, before the save and
        // between save and restore; the third is the raw value that must be held afterwards.
        float beforeSave, beforeRestore, restored;
    };
    const Case cases[] = {
        { 0.0f, 0.364f, 0.0f },   // same meaning as the saved value: skipped by the tree
        { 0.364f, 0.2f, 0.0f },   // saved as off
        { 0.7f, 0.9f, 1.0f },     // saved as on
        { 1.0f, 0.0f, 1.0f },
        { 0.364f, 1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.beforeSave << " saved, " << c.beforeRestore << " before the restore");
        SorvaneAudioProcessor p;
        std::vector<juce::AudioParameterBool*> onOff;
        for (auto* param : p.getParameters())
            if (auto* b = dynamic_cast<juce::AudioParameterBool*> (param))
                onOff.push_back (b);
        // 10 + 6 * 8 = 58. The exact count also keeps the loops below from passing on an empty
        // list, should the cast stop matching.
        ASSERT_EQ (onOff.size(), 10u + 6u * 8u);

        // A JUCE bool parameter keeps the float it is given and counts as on from 0.5 upwards, so
        // 0.364 means off and 0.7 means on while neither is an exact 0 or 1.
        for (auto* b : onOff)
            b->setValueNotifyingHost (c.beforeSave);
        const auto block = save (p);
        for (auto* b : onOff)
            b->setValueNotifyingHost (c.beforeRestore);
        restore (p, block);

        for (auto* b : onOff)
        {
            // getValue() is private in AudioParameterBool and is reached through the base class.
            // It gives the stored float, so a leftover 0.364 fails here although get() below would
            // still report the right meaning.
            EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (b)->getValue(), c.restored) << b->getParameterID();
            EXPECT_EQ (b->get(), c.restored == 1.0f) << b->getParameterID();
        }
    }
}

// A digit is the cell value plus 2, written row by row: -2, -1, 1 and 2 become 0, 1, 3 and 4.
// Encoding and decoding are checked against fixed strings first and only then against each other,
// so an error common to both cannot cancel out.
TEST_F (PluginState, StateMatrixDigitStrings)
{
    SorvaneAudioProcessor p;
    int32_t** rows = p.engine->mainLayer->stateMatrix;

    // Too short: the missing cells are LockedOff.
    SorvaneAudioProcessor::decodeStateMatrix ("3111", rows, 3);
    // The four digits 3, 1, 1, 1 fill the first row and the cell [1][0] with 1, -1, -1, -1; the
    // five cells left over become -2.
    const int32_t expected[3][3] = { { 1, -1, -1 }, { -1, -2, -2 }, { -2, -2, -2 } };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ (rows[r][c], expected[r][c]) << r << "," << c;

    // Every component on, the rest off, as after a fresh result.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rows[r][c] = r == c ? 1 : -1;
    EXPECT_EQ (SorvaneAudioProcessor::encodeStateMatrix (rows, 3), "311131113");

    // Non-digits count as digit 0; extra characters are ignored; a string
    // with characters beyond ASCII is read character by character.
    SorvaneAudioProcessor::decodeStateMatrix ("4x\xc3\xa9" "01234567890", rows, 2);
    // Only the first K * K = 4 characters count. '4' gives 2 and the rest read as digit 0, which
    // is -2. The literal is split in two because the hex escape would otherwise run on into the
    // digits that follow it.
    EXPECT_EQ (rows[0][0], 2);
    EXPECT_EQ (rows[0][1], -2);
    EXPECT_EQ (rows[1][0], -2);
    EXPECT_EQ (rows[1][1], -2);

    // Every cell value survives the round trip at the largest K.
    const int32_t values[] = { -2, -1, 1, 2 };
    // The index runs through the four values in turn, so the first row starts -2, -1, 1, 2 and the
    // string starts "0134".
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            rows[r][c] = values[(r * 8 + c) % 4];
    const juce::String digits = SorvaneAudioProcessor::encodeStateMatrix (rows, 8);
    EXPECT_EQ (digits.length(), 64);
    EXPECT_TRUE (digits.startsWith ("0134"));
    // Decoding into the backup table keeps the source untouched; decoded into rows itself, the
    // comparison would be of a table with itself.
    int32_t** other = p.engine->mainLayer->stateBackup;
    SorvaneAudioProcessor::decodeStateMatrix (digits, other, 8);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ (other[r][c], rows[r][c]);

    // K outside the tables touches nothing beyond them.
    EXPECT_EQ (SorvaneAudioProcessor::encodeStateMatrix (rows, 0), "");
    // A K of 12 is held to the eight rows and columns that exist: 8 * 8 = 64 digits.
    EXPECT_EQ (SorvaneAudioProcessor::encodeStateMatrix (rows, 12).length(), 64);
    // Nothing is compared after these two calls: they have to return without reaching past the
    // tables for a K that is too large or negative.
    SorvaneAudioProcessor::decodeStateMatrix ("1", rows, 100);
    SorvaneAudioProcessor::decodeStateMatrix ("1", rows, -3);
}

TEST_F (PluginState, ShortOrMissingValuesLeaveDefinedDefaults)
{
    SorvaneAudioProcessor p;
    // Left over from an earlier restore.
    for (int i = 0; i < 8; ++i)
    {
        // Neither number is a default or in the block, so an entry that the restore fails to reset
        // is recognised by its 0.1 or 55.
        p.restoredGains[i] = 0.1f;
        p.restoredShifts[i] = 55;
    }

    const juce::String gone = temp.file ("gone.wav").getFullPathName();
    const auto block = blockWith ([&] (juce::ValueTree& t) {
        t.setProperty ("MAIN_FILEPATH", gone, nullptr);
        t.setProperty ("K", 4, nullptr);
        // Three gains for a K of 4 cover the cases at once: 0.5 is kept, the NaN becomes the
        // neutral 1.0, 7.0 is cut to the maximum 2.0, and the missing fourth is 1.0 as well.
        t.setProperty ("ACT_GAINS", floats ({ 0.5f, std::numeric_limits<float>::quiet_NaN(), 7.0f }), nullptr);
        // A text where binary data is expected supplies no shifts, so all eight are 0.
        t.setProperty ("SHIFT_SAMPLES", "not binary", nullptr);
        t.setProperty ("MAIN_STATE", "", nullptr);
        t.removeProperty ("MAIN_STATE_BK", nullptr);
    });
    restore (p, block);

    EXPECT_EQ (p.restoredNumComponents, 4);
    const float expectedGains[8] = { 0.5f, 1.0f, 2.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (p.restoredGains[i], expectedGains[i]) << i;
        EXPECT_EQ (p.restoredShifts[i], 0) << i;
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_EQ (p.engine->mainLayer->stateMatrix[r][c], -2);
            EXPECT_EQ (p.engine->mainLayer->stateBackup[r][c], -2);
        }
    // Even a missing file gets a run, which must be over before p is destroyed.
    ASSERT_TRUE (waitForWorker (p));
}

// Solo mode is not saved; a project saved with a component soloed gets it
// back from its "solo" parameters, as a plain flag that leaves the restored
// diagonal and backup alone. A "solo" parameter beyond the saved K does not
// count.
TEST_F (PluginState, RestoredSoloParameterWithinKBringsSoloModeBack)
{
    const juce::String gone = temp.file ("gone.wav").getFullPathName();
    struct Case
    {
        // The ID of the parameter to switch on, then the solo mode the processor has before the
        // restore and the one it must have after it.
        const char* soloed;
        bool soloModeBefore, expected;
    };
    // With K = 3, "solo2" belongs to a restored component and "solo5" does not. The last case
    // starts with solo mode on and expects the restore to clear it, so the flag is set in both
    // directions and not merely switched on.
    for (const Case c : { Case { "solo2", false, true }, Case { "solo5", false, false }, Case { "", true, false } })
    {
        SCOPED_TRACE (c.soloed);
        SorvaneAudioProcessor p;
        p.soloMode.store (c.soloModeBefore);
        const auto block = blockWith ([&] (juce::ValueTree& t) {
            t.setProperty ("MAIN_FILEPATH", gone, nullptr);
            t.setProperty ("K", 3, nullptr);
            t.setProperty ("MAIN_STATE", "111131113", nullptr);
            t.setProperty ("MAIN_STATE_BK", "311131110", nullptr);
            // Iterating a ValueTree yields handles that share their data with the tree, so setting
            // a property on the copy param does change t.
            for (auto param : t)
                if (param.getProperty ("id").toString() == c.soloed)
                    param.setProperty ("value", 1.0f, nullptr);
        });
        restore (p, block);
        EXPECT_EQ (p.soloMode.load(), c.expected);
        // The fifth digit of both strings is 3, so [1][1] is 1 in each matrix. The backup's last
        // digit 0 gives -2 while the state's last is 3, so bringing solo mode back must not copy
        // one matrix over the other.
        EXPECT_EQ (p.engine->mainLayer->stateMatrix[1][1], 1);
        EXPECT_EQ (p.engine->mainLayer->stateBackup[1][1], 1);
        EXPECT_EQ (p.engine->mainLayer->stateBackup[2][2], -2);
        ASSERT_TRUE (waitForWorker (p));
    }
}

// A K outside the tables' 1 .. 8 (a damaged or hand-edited project) is read
// as the eight a new processor starts with, every component on; the rest of
// the project is restored as saved, kept by a save while the restore runs,
// and put on the new result.
TEST_F (PluginState, SavedComponentCountOutsideTheTablesIsReadAsEightWithEveryComponentOn)
{
    // A real file of a tenth of a second: this test follows the restore through to the finished
    // decomposition, once for each K below.
    const juce::File sound = writeWav (temp.file ("s.wav"), makeMusic (1, 4410, 44100.0), 44100.0);
    // Both sides next to the valid range, a large value, the smallest integer and a text that
    // reads as the number 0.
    const juce::var counts[] = { 0, -1, 9, 1000, std::numeric_limits<int>::min(), "abc" };
    for (const auto& K : counts)
    {
        SCOPED_TRACE (K.toString());
        const auto block = blockWith ([&] (juce::ValueTree& t) {
            t.setProperty ("MAIN_FILEPATH", sound.getFullPathName(), nullptr);
            t.setProperty ("K", K, nullptr);
            t.setProperty ("BEATS", 12, nullptr);
            // Read as usual, a hundred 4s would set each cell to 2. The checks below expect 1 and
            // -1, so a matrix saved with an unusable K must be ignored.
            t.setProperty ("MAIN_STATE", juce::String::repeatedString ("4", 100), nullptr);
            t.setProperty ("MAIN_STATE_BK", "0", nullptr);
            // Ten gains against eight components: the first eight are taken and the other two have
            // no place to go.
            t.setProperty ("ACT_GAINS", floats ({ 0.5f, 1.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }), nullptr);
            t.setProperty ("SHIFT_SAMPLES", ints ({ 100, -50 }), nullptr);
            t.setProperty ("start_s", 10, nullptr);
            t.setProperty ("end_s", 2000, nullptr);
            t.setProperty ("is_sel", true, nullptr);
            t.setProperty ("down_pos", 42, nullptr);
        });

        SorvaneAudioProcessor p;
        p.prepareToPlay (44100.0, 512);
        restore (p, block);

        EXPECT_EQ (p.restoredNumComponents, 8);
        const NmfLayer& layer = *p.engine->mainLayer;
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
            {
                EXPECT_EQ (layer.stateMatrix[r][c], r == c ? 1 : -1) << r << ", " << c;
                EXPECT_EQ (layer.stateBackup[r][c], r == c ? 1 : -1) << r << ", " << c;
            }
        EXPECT_EQ (p.restoredGains[0], 0.5f);
        EXPECT_EQ (p.restoredGains[1], 1.5f);
        EXPECT_EQ (p.restoredGains[7], 0.5f);
        EXPECT_EQ (p.restoredShifts[0], 100);
        EXPECT_EQ (p.restoredShifts[1], -50);
        EXPECT_EQ (p.restoredShifts[2], 0);
        EXPECT_EQ (p.restoredBeats, 12);
        EXPECT_EQ (p.restoredStart, 10);
        EXPECT_EQ (p.restoredEnd, 2000);
        EXPECT_TRUE (p.hasSelection.load());
        EXPECT_EQ (p.selectionDown.load(), 42);
        EXPECT_TRUE (p.loadingState.load());
        EXPECT_TRUE (p.isTimerRunning());

        // Saved before the result exists: the project as restored, with
        // eight components on.
        const juce::String allOn = SorvaneAudioProcessor::encodeStateMatrix (layer.stateMatrix, 8);
        EXPECT_EQ (allOn, "3111111113111111113111111113111111113111111113111111113111111113");
        // The message loop has not been pumped since the restore, so the timer cannot have taken
        // up a result yet, even if the worker is already done.
        const auto savedBlock = save (p);
        const auto during = juce::AudioProcessor::getXmlFromBinary (savedBlock.getData(), static_cast<int> (savedBlock.getSize()));
        ASSERT_NE (during, nullptr);
        EXPECT_EQ (during->getIntAttribute ("K"), 8);
        EXPECT_EQ (during->getIntAttribute ("BEATS"), 12);
        EXPECT_EQ (during->getIntAttribute ("end_s"), 2000);
        EXPECT_EQ (during->getStringAttribute ("MAIN_STATE"), allOn);

        // The restore finishes on a decomposition into eight components.
        ASSERT_TRUE (pumpUntil ([&p] { return p.stateRestored.load(); }));
        EXPECT_EQ (layer.nmf.numComponents, 8);
        EXPECT_EQ (layer.isFactorized.load(), 1);
        EXPECT_EQ (layer.componentGains[1], 1.5f);
        // What waited in restoredBeats and restoredEnd has now reached the live fields, and the
        // end at 2000 fits into the 4410 samples of the sound.
        EXPECT_EQ (p.engine->beats.load(), 12);
        EXPECT_EQ (p.playEnd.load(), 2000);
        EXPECT_EQ (layer.stateMatrix[3][3], 1);
    }
}

TEST_F (PluginState, RestoreWithoutAnEditorReloadsFactorizesAndAppliesGainsAndShifts)
{
    const juce::File sound = writeWav (temp.file ("s.wav"), makeMusic (1, 11025, 44100.0), 44100.0, 16);
    const auto block = blockWith ([&] (juce::ValueTree& t) {
        t.setProperty ("MAIN_FILEPATH", sound.getFullPathName(), nullptr);
        t.setProperty ("K", 2, nullptr);
        t.setProperty ("BEATS", 6, nullptr);
        t.setProperty ("ACT_GAINS", floats ({ 0.5f, 1.5f }), nullptr);
        t.setProperty ("SHIFT_SAMPLES", ints ({ 100, -50 }), nullptr);
        t.setProperty ("start_s", 5, nullptr);
        // This end lies far beyond the 11025 samples of the sound.
        t.setProperty ("end_s", 999999, nullptr);
    });

    SorvaneAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    // Cleared first, so that finding it set at the end is the doing of the restore.
    p.mixChanged.store (false);
    restore (p, block);
    // Pumping runs the restore's timer, which takes up the worker's result on this thread; just
    // waiting for the worker would leave the result lying there.
    ASSERT_TRUE (pumpUntil ([&] { return p.stateRestored.load(); }));

    const NmfLayer& L = *p.engine->mainLayer;
    EXPECT_EQ (L.numSamples, 11025);
    EXPECT_EQ (L.nmf.numComponents, 2);
    EXPECT_EQ (L.isFactorized.load(), 1);
    EXPECT_EQ (p.engine->resultReady.load(), 0); // taken up by the restore
    EXPECT_FALSE (p.isTimerRunning());
    EXPECT_TRUE (p.loadingState.load()); // the editor finishes the restore
    EXPECT_EQ (p.restoredBeats, 6);
    EXPECT_EQ (L.componentGains[0], 0.5f);
    EXPECT_EQ (L.componentGains[1], 1.5f);
    // Row i of the gain matrix holds the gain of component i in each of the K columns, so a saved
    // gain has to be written across the whole row and not only to componentGains.
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (L.gainMatrix[0][c], 0.5f);
        EXPECT_EQ (L.gainMatrix[1][c], 1.5f);
    }
    EXPECT_EQ (p.engine->shiftSamples[0], 100);
    EXPECT_EQ (p.engine->shiftSamples[1], -50);
    EXPECT_TRUE (p.mixChanged.load());
}

TEST_F (PluginState, SavedSoundThatNoLongerOpensLeavesTheRestorePending)
{
    const auto block = blockWith ([&] (juce::ValueTree& t) {
        t.setProperty ("MAIN_FILEPATH", temp.file ("gone.wav").getFullPathName(), nullptr);
        t.setProperty ("K", 2, nullptr);
        t.setProperty ("ACT_GAINS", floats ({ 0.25f, 1.75f }), nullptr);
        t.setProperty ("SHIFT_SAMPLES", ints ({ 30, 0 }), nullptr);
    });

    SorvaneAudioProcessor p;
    restore (p, block);
    ASSERT_TRUE (waitForWorker (p));
    // The predicate is never true, so this simply pumps for 100 ms and lets the timer see the
    // failed run.
    pumpUntil ([] { return false; }, 100); // a few timer ticks

    EXPECT_TRUE (p.loadFailed.load());
    EXPECT_TRUE (p.loadingState.load());
    EXPECT_TRUE (p.isTimerRunning());
    EXPECT_FALSE (p.stateRestored.load());

    // The user then loads another sound: its result takes the saved values.
    const juce::File other = writeWav (temp.file ("other.wav"), makeMusic (1, 8820, 44100.0), 44100.0, 16);
    p.loadFailed.store (false);
    // Three components against a saved K of 2: the two saved gains go to the first two, and the
    // third, for which nothing was saved, gets 1.0.
    p.startFactorization (other.getFullPathName(), 3);
    ASSERT_TRUE (pumpUntil ([&] { return p.stateRestored.load(); }));
    EXPECT_EQ (p.engine->mainLayer->componentGains[0], 0.25f);
    EXPECT_EQ (p.engine->mainLayer->componentGains[1], 1.75f);
    EXPECT_EQ (p.engine->mainLayer->componentGains[2], 1.0f);
    EXPECT_EQ (p.engine->shiftSamples[0], 30);
    EXPECT_FALSE (p.isTimerRunning());
}

TEST_F (PluginState, RestoreWhileTheThreadRunsEndsOnTheSavedSound)
{
    // The two sounds differ in length and channel count, so the final layer shows which of them it
    // came from.
    const juce::File first = writeWav (temp.file ("first.wav"), makeMusic (2, 30000, 44100.0), 44100.0, 16);
    const juce::File saved = writeWav (temp.file ("saved.wav"), makeMusic (1, 9000, 44100.0), 44100.0, 16);
    const auto block = blockWith ([&] (juce::ValueTree& t) {
        t.setProperty ("MAIN_FILEPATH", saved.getFullPathName(), nullptr);
        t.setProperty ("K", 2, nullptr);
        t.setProperty ("ACT_GAINS", floats ({ 0.5f, 1.25f }), nullptr);
        t.setProperty ("SHIFT_SAMPLES", ints ({ -64, 32 }), nullptr);
    });

    SorvaneAudioProcessor p;
    installResult (p, 4000, 2, 2);
    // Host sync makes a load wait for the next bar while playing, which holds the first run at a
    // known point.
    p.hostSync.store (true);

    // The running load waits for a bar; the restore arrives meanwhile and
    // takes back the bar stop with its own stop request.
    FakeAudioThread audio (p, 200);
    markPlaying (p);
    p.startFactorization (first.getFullPathName(), 8);
    // Once stopOnNextBar is set the first run is in its wait, so the restore surely arrives in the
    // middle of it. Restoring straight after the start could come too early to test that.
    ASSERT_TRUE (pumpUntil ([&] { return p.stopOnNextBar.load(); }, 5000));
    restore (p, block);
    // The restore neither joins nor ends the thread before it returns, so the switch to the saved
    // sound happens while pumping below.
    EXPECT_TRUE (p.factorizationThread.isThreadRunning());

    ASSERT_TRUE (pumpUntil ([&] { return p.stateRestored.load(); }));
    audio.stop();

    const NmfLayer& L = *p.engine->mainLayer;
    EXPECT_EQ (L.numSamples, 9000);
    EXPECT_EQ (L.numChannels, 1);
    EXPECT_EQ (L.nmf.numComponents, 2);
    EXPECT_EQ (L.componentGains[0], 0.5f);
    EXPECT_EQ (L.componentGains[1], 1.25f);
    EXPECT_EQ (p.engine->shiftSamples[0], -64);
    EXPECT_EQ (p.engine->shiftSamples[1], 32);
    // A cancel request left standing could end a later run before it has done its work.
    EXPECT_EQ (p.engine->cancelRequested.load(), 0);
    EXPECT_FALSE (audio.lengthChangedWhilePlaying.load());
}

TEST_F (PluginState, DamagedBlocksNeverCrash)
{
    juce::MemoryBlock valid;
    {
        SorvaneAudioProcessor source;
        source.mainSoundPath = temp.file ("gone.wav").getFullPathName();
        // The largest K makes the block as full as it gets, so that damage has matrices, gains and
        // shifts to hit.
        source.engine->mainLayer->nmf.numComponents = 8;
        valid = save (source);
    }

    // A fixed seed gives the same damage on each run, so a failing round can be repeated.
    std::mt19937 random (1234);
    SorvaneAudioProcessor p;
    for (int round = 0; round < 300; ++round)
    {
        juce::MemoryBlock block (valid);
        auto* bytes = static_cast<uint8_t*> (block.getData());
        // The three kinds take turns, a hundred rounds each. Truncation leaves 0 to size - 1
        // bytes, so at least one is lost and the block may be empty. The other two start at offset
        // 8 and leave magic and length intact, which gets the damage past the header checks to the
        // XML parser.
        const int kind = round % 3;
        if (kind == 0) // truncated
            block.setSize (random() % block.getSize());
        else if (kind == 1) // bytes flipped, header kept
            for (int k = 0; k < 8; ++k)
                bytes[8 + random() % (block.getSize() - 8)] = static_cast<uint8_t> (random());
        else // pure noise behind a valid header
            for (size_t k = 8; k < block.getSize(); ++k)
                bytes[k] = static_cast<uint8_t> (random());

        p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        // A damaged block may still parse and start a run. It is waited for so that rounds do not
        // overlap; the same processor goes on, carrying whatever the earlier blocks left in it.
        ASSERT_TRUE (waitForWorker (p, 10000));
    }
    // Well-formed blocks with random property values.
    for (int round = 0; round < 200; ++round)
    {
        const auto randomBytes = [&] {
            // 0 to 40 bytes, so the data may be empty, end in the middle of a 4-byte value, or
            // hold more than the eight values the tables have room for.
            juce::MemoryBlock b (random() % 41);
            for (size_t k = 0; k < b.getSize(); ++k)
                static_cast<uint8_t*> (b.getData())[k] = static_cast<uint8_t> (random());
            return juce::var (b);
        };
        juce::String digits;
        // Up to 89 characters with codes from 1 to 300: more than the 64 cells of the largest
        // matrix, partly beyond ASCII, and never 0, which would end the string early.
        for (int k = static_cast<int> (random() % 90); --k >= 0;)
            digits << juce::String::charToString (static_cast<juce::juce_wchar> (1 + random() % 300));
        const auto block = blockWith ([&] (juce::ValueTree& t) {
            t.setProperty ("MAIN_FILEPATH", temp.file ("gone.wav").getFullPathName(), nullptr);
            // -20 to 20, so K falls on both sides of the valid 1 .. 8 as well as inside it.
            t.setProperty ("K", static_cast<int> (random() % 41) - 20, nullptr);
            t.setProperty ("MAIN_STATE", digits, nullptr);
            t.setProperty ("MAIN_STATE_BK", digits.substring (3), nullptr);
            t.setProperty ("ACT_GAINS", round % 5 == 0 ? juce::var ("text") : randomBytes(), nullptr);
            t.setProperty ("SHIFT_SAMPLES", randomBytes(), nullptr);
            t.setProperty ("start_s", static_cast<int> (random()), nullptr);
        });
        restore (p, block);
        ASSERT_TRUE (waitForWorker (p, 10000));
        // Random bytes can form infinities, NaNs and huge numbers. A NaN fails both comparisons,
        // so this one condition covers it too.
        for (float g : p.restoredGains)
            ASSERT_TRUE (g >= 0.0f && g <= 2.0f);
    }

    // A null pointer with a positive size and good data with a negative size: neither may lead to
    // a read.
    p.setStateInformation (nullptr, 100);
    p.setStateInformation (valid.getData(), -5);
    SUCCEED();
}

// A host that prepares at another rate while the restore's run loads and
// factorizes: the result at the old rate would play off pitch with the
// saved shifts on the wrong times. The restore runs again at the new rate
// and only then applies the saved gains and shifts.
TEST_F (PluginState, RestoreTakesItsResultOnlyAtTheCurrentRate)
{
    // Two seconds of stereo give the run enough work that the change of rate below can arrive
    // while it is still factorizing.
    const juce::File sound = writeWav (temp.file ("s.wav"), makeMusic (2, 88200, 44100.0), 44100.0, 16);
    const auto block = blockWith ([&] (juce::ValueTree& t) {
        t.setProperty ("MAIN_FILEPATH", sound.getFullPathName(), nullptr);
        t.setProperty ("K", 3, nullptr);
        t.setProperty ("ACT_GAINS", floats ({ 0.5f, 1.0f, 1.5f }), nullptr);
        t.setProperty ("SHIFT_SAMPLES", ints ({ 0, 256, 0 }), nullptr);
    });

    SorvaneAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    restore (p, block);
    // Once the run has read its sound at 44.1 kHz (the loop is not pumped
    // meanwhile, so the restore's timer cannot take anything up).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    // Leaves as soon as the worker reaches the factorizing stage, when the sound has been read at
    // the old rate. The other two conditions keep the loop from waiting for ever if the run ends
    // early or stalls.
    while (p.factorizing.load() && p.workerStage.load() != SorvaneAudioProcessor::WorkerStage::factorizing
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    p.prepareToPlay (48000.0, 512);

    // The first result belongs to 44.1 kHz and must be passed over, so this wait spans the rest of
    // that run and a complete second one.
    ASSERT_TRUE (pumpUntil ([&] { return p.stateRestored.load(); }));
    const NmfLayer& L = *p.engine->mainLayer;
    EXPECT_EQ (L.sampleRate, 48000.0);
    // 88200 samples at 44.1 kHz are two seconds, and two seconds at 48 kHz are 96000 samples, so
    // the sound was read again and not just relabelled.
    EXPECT_EQ (L.numSamples.load(), 96000);
    EXPECT_EQ (L.nmf.numComponents, 3);
    EXPECT_EQ (L.isFactorized.load(), 1);
    EXPECT_EQ (L.componentGains[2], 1.5f);
    // The saved shift arrives unchanged at 256 samples; it is not rescaled by 48000 / 44100.
    EXPECT_EQ (p.engine->shiftSamples[1], 256);
    // The change is answered: no editor factorizes it a third time.
    EXPECT_FALSE (p.sampleRateChanged.load());
    EXPECT_FALSE (p.isTimerRunning());
    EXPECT_TRUE (p.loadingState.load());
}
