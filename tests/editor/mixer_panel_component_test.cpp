// The mixer panel: knobs bound to "dryWet" and "volume", their value
// labels, the hand-over of the smoother targets to the audio thread, and
// the meters following the processor's output levels.
#include "MixerPanelComponent.h"

#include "LumivexLookAndFeel.h"
#include "SorvaneAudioProcessor.h"

#include "support/snapshots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{
void setParameter (SorvaneAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float parameterValue (SorvaneAudioProcessor& p, const juce::String& id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

bool pumpUntil (const std::function<bool()>& cond)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (! cond())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

// One audio block: the audio thread takes up what was handed over.
void runBlock (SorvaneAudioProcessor& p)
{
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

struct Mixer
{
    Mixer()
    {
        p.prepareToPlay (44100.0, 64);
    }
    ~Mixer()
    {
        panel.reset();
        p.releaseResources();
    }
    void open()
    {
        panel = std::make_unique<MixerPanelComponent> (p, p.parameters);
        panel->setBounds (780, 160, 195, 50);
    }
    SorvaneAudioProcessor p;
    std::unique_ptr<MixerPanelComponent> panel;
};
} // namespace

TEST (MixerPanel, NewPanelShowsTheStoredValuesAndHandsThemOver)
{
    struct Case
    {
        float dryWet, volume;
        const char* dryWetText;
        const char* volumeText;
    };
    for (const Case c : { Case { 100.0f, 50.0f, "100 %", "50 %" }, Case { 30.0f, 80.0f, "30 %", "80 %" } })
    {
        SCOPED_TRACE (c.dryWetText);
        Mixer m;
        setParameter (m.p, "dryWet", c.dryWet);
        setParameter (m.p, "volume", c.volume);
        m.open();
        EXPECT_EQ (m.panel->dryWetValueLabel.getText(), c.dryWetText);
        EXPECT_EQ (m.panel->volumeValueLabel.getText(), c.volumeText);
        EXPECT_EQ (m.panel->dryWetSlider.getValue(), c.dryWet);
        EXPECT_EQ (m.panel->volumeSlider.getValue(), c.volume);

        runBlock (m.p);
        EXPECT_FLOAT_EQ (m.p.volumeSmoother.getTargetValue(), c.volume / 100.0f);
        // Stopped: the blend is taken at once, without a ramp.
        EXPECT_FLOAT_EQ (m.p.dryWetSmoother.getCurrentValue(), c.dryWet / 100.0f);
        EXPECT_FALSE (m.p.dryWetSmoother.isSmoothing());
    }
}

// A plug-in's editor is built on the host's thread while that thread holds
// the message manager's lock but is not the message thread (JUCE's VST3
// wrapper on Linux): the attachments' first values then arrive later as
// messages. Until they do, the knobs must already show, and hand over, the
// parameters' values.
TEST (MixerPanel, PanelBuiltOutsideTheMessageThreadHandsOverTheParametersValues)
{
    Mixer m;
    setParameter (m.p, "dryWet", 30.0f);
    setParameter (m.p, "volume", 80.0f);
    m.p.setPlaying (false);

    float volumeTarget = -2.0f, dryWetNow = -2.0f;
    double volumeShown = -1.0, dryWetShown = -1.0;
    std::atomic<bool> built { false };
    std::thread host ([&] {
        const juce::MessageManagerLock lock;
        m.panel = std::make_unique<MixerPanelComponent> (m.p, m.p.parameters);
        volumeTarget = m.p.pendingVolumeTarget.load();
        dryWetNow = m.p.pendingDryWetNow.load();
        volumeShown = m.panel->volumeSlider.getValue();
        dryWetShown = m.panel->dryWetSlider.getValue();
        built = true;
    });
    const bool done = pumpUntil ([&] { return built.load(); });
    host.join();
    ASSERT_TRUE (done);

    EXPECT_EQ (volumeShown, 80.0);
    EXPECT_EQ (dryWetShown, 30.0);
    EXPECT_FLOAT_EQ (volumeTarget, 0.8f);
    EXPECT_FLOAT_EQ (dryWetNow, 0.3f);
}

TEST (MixerPanel, KnobsParametersAndSmoothersFollowEachOther)
{
    Mixer m;
    m.open();
    auto& panel = *m.panel;
    runBlock (m.p);

    // The user turns the volume knob: parameter, label and a 0.1 s ramp.
    panel.volumeSlider.setValue (20.0, juce::sendNotificationSync);
    EXPECT_EQ (parameterValue (m.p, "volume"), 20.0f);
    EXPECT_EQ (panel.volumeValueLabel.getText(), "20 %");
    runBlock (m.p);
    EXPECT_FLOAT_EQ (m.p.volumeSmoother.getTargetValue(), 0.2f);
    EXPECT_TRUE (m.p.volumeSmoother.isSmoothing());

    // A host moves dry/wet while stopped: the knob follows and the blend
    // jumps; while playing it ramps.
    setParameter (m.p, "dryWet", 0.0f);
    EXPECT_EQ (panel.dryWetSlider.getValue(), 0.0);
    EXPECT_EQ (panel.dryWetValueLabel.getText(), "0 %");
    runBlock (m.p);
    EXPECT_EQ (m.p.dryWetSmoother.getCurrentValue(), 0.0f);
    m.p.isPlaying.store (true);
    setParameter (m.p, "dryWet", 60.0f);
    EXPECT_EQ (m.p.pendingDryWetTarget.load(), 0.6f);
    EXPECT_EQ (m.p.pendingDryWetNow.load(), -1.0f);
    m.p.isPlaying.store (false);

    // Double-click values and the knob's arc.
    EXPECT_EQ (panel.dryWetSlider.getDoubleClickReturnValue(), 100.0);
    EXPECT_EQ (panel.volumeSlider.getDoubleClickReturnValue(), 50.0);
    EXPECT_TRUE (panel.volumeSlider.isDoubleClickReturnEnabled());
    const auto arc = panel.volumeSlider.getRotaryParameters();
    EXPECT_FLOAT_EQ (arc.startAngleRadians, 3.7415926f);
    EXPECT_FLOAT_EQ (arc.endAngleRadians, 8.8247776f);
    EXPECT_TRUE (arc.stopAtEnd);
    EXPECT_EQ (panel.volumeSlider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);

    // A re-prepare (a device change) keeps what the knobs show.
    m.p.prepareToPlay (48000.0, 128);
    EXPECT_FLOAT_EQ (m.p.volumeSmoother.getCurrentValue(), 0.2f);
    EXPECT_FLOAT_EQ (m.p.dryWetSmoother.getCurrentValue(), 0.6f);
}

TEST (MixerPanel, LayoutInTheEditor)
{
    Mixer m;
    m.open();
    auto& panel = *m.panel;
    struct Case
    {
        juce::Component* child;
        juce::Rectangle<int> bounds;
    };
    for (const Case c : { Case { &panel.dryWetLabel, { 15, 7, 45, 10 } }, Case { &panel.dryWetSlider, { 15, 10, 45, 45 } },
                          Case { &panel.dryWetValueLabel, { 45, 32, 45, 10 } }, Case { &panel.volumeLabel, { 96, 7, 45, 10 } },
                          Case { &panel.volumeSlider, { 96, 10, 45, 45 } }, Case { &panel.volumeValueLabel, { 126, 32, 45, 10 } },
                          Case { &panel.leftMeter, { 177, 7, 4, 36 } }, Case { &panel.rightMeter, { 184, 7, 4, 36 } } })
        EXPECT_EQ (c.child->getBounds(), c.bounds) << c.child->getName();
}

// The editor's meter step: the processor's levels limited to [-60, 6] dB.
TEST (MixerPanel, MetersFollowTheProcessorsLevels)
{
    Mixer m;
    m.open();
    LumivexLookAndFeel lookAndFeel;
    m.panel->setLookAndFeel (&lookAndFeel);
    auto& panel = *m.panel;

    struct Case
    {
        float left, right, shownLeft, shownRight;
    };
    for (const Case c : { Case { -100.0f, -100.0f, -60.0f, -60.0f }, Case { 10.0f, -27.0f, 6.0f, -27.0f },
                          Case { -3.0f, 0.0f, -3.0f, 0.0f } })
    {
        m.p.levelLeftDb.store (c.left);
        m.p.levelRightDb.store (c.right);
        panel.updateMeters();
        EXPECT_EQ (panel.leftMeter.levelDb, c.shownLeft);
        EXPECT_EQ (panel.rightMeter.levelDb, c.shownRight);
    }

    // -3 dB on the left: the bar nearly reaches the top; 0 dB on the right.
    const auto image = editortest::writeSnapshot (panel, "mixer-panel");
    const juce::Colour empty (0xff0f0f0f);
    EXPECT_FALSE (editortest::coloursMatch (editortest::pixel (image, 178, 40), empty)); // bar at the bottom
    EXPECT_FALSE (editortest::coloursMatch (editortest::pixel (image, 178, 12), empty));
    EXPECT_TRUE (editortest::coloursMatch (editortest::pixel (image, 178, 8), empty));   // above -3 dB

    m.p.levelLeftDb.store (-100.0f);
    panel.updateMeters();
    const auto silent = editortest::render (panel);
    EXPECT_TRUE (editortest::coloursMatch (editortest::pixel (silent, 178, 40), empty)); // a stopped output shows nothing
    m.panel->setLookAndFeel (nullptr);
}
