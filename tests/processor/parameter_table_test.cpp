// The parameter set as a host sees it through the processor: order, IDs,
// names, kinds, ranges and defaults. Saved projects and automation refer to
// these IDs and to the choice indices, so any drift here breaks them.
#include "SorvaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Decides two expectations in the loop below: which concrete JUCE class a parameter must be, and
// whether it is a meta parameter, which holds for Float and Bool but not for Choice.
enum class Kind { Float, Bool, Choice };

struct ExpectedParameter
{
    juce::String id;
    juce::String name;
    Kind kind;
    float start;
    float end;
    float defaultValue; // plain value; bools 0/1; choice: the default index
};

// Position is part of what is checked, since row i is compared with parameter i. Thirteen single
// rows come first, then seven for each of eight components, so component n starts at 13 + 7 * (n -
// 1); "solo3" is at 13 + 14 + 1 = 28.
std::vector<ExpectedParameter> expectedTable()
{
    std::vector<ExpectedParameter> rows {
        { "dryWet", "Dry/Wet", Kind::Float, 0, 100, 100 },
        { "volume", "Volume", Kind::Float, 0, 100, 50 },
        { "play", "Play", Kind::Bool, 0, 1, 0 },
        { "loop", "Loop", Kind::Bool, 0, 1, 1 },
        { "host", "Host", Kind::Bool, 0, 1, 0 },
        { "stretchHalf", "Stretch Half", Kind::Bool, 0, 1, 0 },
        { "stretchDouble", "Stretch Double", Kind::Bool, 0, 1, 0 },
        { "rewind", "Rewind", Kind::Bool, 0, 1, 0 },
        { "randTime", "Random time", Kind::Bool, 0, 1, 0 },
        { "resetTime", "Reset time", Kind::Bool, 0, 1, 0 },
        { "snap", "Snap", Kind::Bool, 0, 1, 1 },
        { "all", "Play whole clip", Kind::Bool, 0, 1, 0 },
        { "quant", "Quantization", Kind::Choice, 0, 12, 5 },
    };

    // Names end in a space because the component number is appended directly: "Gain " becomes
    // "Gain 8", while the ID "gain" becomes "gain8".
    const ExpectedParameter perComponent[] {
        { "onOff", "on/off ", Kind::Bool, 0, 1, 1 },
        { "solo", "Solo ", Kind::Bool, 0, 1, 0 },
        { "lock", "Lock ", Kind::Bool, 0, 1, 0 },
        { "shiftLeft", "Shift Left ", Kind::Bool, 0, 1, 0 },
        { "shiftRight", "Shift Right ", Kind::Bool, 0, 1, 0 },
        { "reset", "Reset ", Kind::Bool, 0, 1, 0 },
        { "gain", "Gain ", Kind::Float, 0, 200, 100 },
    };

    // Components are the outer loop, which keeps the seven rows of one component together. With
    // the loops exchanged the count would still be 69, but the order would not match.
    for (int n = 1; n <= 8; ++n)
        for (const auto& row : perComponent)
            rows.push_back ({ row.id + juce::String (n), row.name + juce::String (n), row.kind,
                              row.start, row.end, row.defaultValue });
    return rows;
}

class ParameterTable : public ::testing::Test
{
protected:
    // Declared before the processor so that JUCE is initialised before the processor is built and
    // shut down only after it is destroyed.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    SorvaneAudioProcessor processor;
};
} // namespace

TEST_F (ParameterTable, EveryParameterMatchesTheTableInOrder)
{
    const auto expected = expectedTable();
    const auto& params = processor.getParameters();

    // Both sizes are asserted because the loop runs over the parameters but indexes the table; a
    // longer parameter list would read past the vector's end.
    ASSERT_EQ (expected.size(), 69u);
    ASSERT_EQ (params.size(), 69);

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& want = expected[(size_t) i];
        SCOPED_TRACE (want.id);

        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), want.id);
        EXPECT_EQ (ranged->getName (100), want.name);
        EXPECT_EQ (ranged->getVersionHint(), 3);
        EXPECT_EQ (ranged->getLabel(), juce::String());
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isOrientationInverted());
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (ranged->isMetaParameter(), want.kind != Kind::Choice);

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, want.start);
        EXPECT_FLOAT_EQ (range.end, want.end);
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        EXPECT_FALSE (range.symmetricSkew);
        // JUCE keeps defaults normalised to 0..1, so they are converted before comparing: gain's
        // 0.5 in 0..200 gives 100, and quant's 5/12 in 0..12 gives index 5.
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (ranged->getDefaultValue()), want.defaultValue);
        // A fresh processor holds every default.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getValue()), want.defaultValue);

        switch (want.kind)
        {
            case Kind::Float:
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (ranged), nullptr);
                EXPECT_FLOAT_EQ (range.interval, 1.0f);
                break;
            case Kind::Bool:
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (ranged), nullptr);
                break;
            case Kind::Choice:
                EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (ranged), nullptr);
                break;
        }
    }

    // Literals pin both ends independently of the table's numbering loop: index 13 follows the
    // thirteen single rows, and 68 is the last of 69.
    EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (params[13])->getParameterID(), "onOff1");
    EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (params[68])->getParameterID(), "gain8");
}

// Two entries are labelled "1", at 3 and 9, so a label cannot identify a choice and the index has
// to.
TEST_F (ParameterTable, QuantizationChoicesKeepTheirIndices)
{
    auto* quant = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("quant"));
    ASSERT_NE (quant, nullptr);

    const juce::StringArray expected { "none", "4", "2", "1", "1/2", "1/4", "1/8",
                                       "6", "3", "1", "1/3", "1/6", "1/12" };
    EXPECT_EQ (quant->choices, expected);
    EXPECT_EQ (quant->choices[3], "1");
    EXPECT_EQ (quant->choices[9], "1");
    EXPECT_EQ (quant->getIndex(), 5);
    EXPECT_EQ (quant->getCurrentChoiceName(), "1/4");

    // The duplicate "1" must not collapse: the second one stays reachable.
    quant->setValueNotifyingHost (quant->convertTo0to1 (9.0f));
    // In a range of 0..12 index 9 normalises to 0.75 and must come back as 9, not as 3, which has
    // the same label.
    EXPECT_EQ (quant->getIndex(), 9);
}

TEST_F (ParameterTable, TreeHasTheSorvaneTypeOneChildPerParameterAndNoUndo)
{
    EXPECT_EQ (processor.parameters.state.getType().toString(), "Sorvane");
    EXPECT_EQ (processor.parameters.undoManager, nullptr);
    EXPECT_EQ (processor.parameters.state.getNumChildren(), 69);

    // The tree follows a host's change.
    auto* volume = processor.parameters.getParameter ("volume");
    ASSERT_NE (volume, nullptr);
    volume->setValueNotifyingHost (volume->convertTo0to1 (80.0f));
    // The raw value is in plain units, so 80 is expected although the host call passed 0.8.
    EXPECT_FLOAT_EQ (*processor.parameters.getRawParameterValue ("volume"), 80.0f);
}
