// The pulse laid over a waiting control: its alpha sequence, what it paints,
// its timer, and that clicks go through it.
#include "PulsatingOverlay.h"

#include "snapshots.h"

#include <gtest/gtest.h>

namespace
{
// The alpha byte painted over a transparent background.
int paintedAlpha (PulsatingOverlay& overlay)
{
    // The overlay has to be at least 3 x 3 px for this pixel to lie inside it.
    return editortest::pixel (editortest::render (overlay), 2, 2).getAlpha();
}
} // namespace

TEST (PulsatingOverlay, RisesTenTicksFallsTenTicksAndRisesAgain)
{
    PulsatingOverlay overlay;
    overlay.setSize (20, 10);
    overlay.start();
    EXPECT_TRUE (overlay.active);
    EXPECT_EQ (overlay.alpha, 0.0f);
    EXPECT_EQ (paintedAlpha (overlay), 0);

    // Expected alpha after each tick, and the painted alpha byte.
    const float expected[] = { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f,
                               0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.0f,
                               0.1f, 0.2f };
    for (size_t tick = 0; tick < std::size (expected); ++tick)
    {
        SCOPED_TRACE (tick + 1);
        // Ticks are made by hand. JUCE delivers timer callbacks through the message loop, which
        // does not run here, so the timer begun by start() cannot slip in extra ones.
        overlay.timerCallback();
        // Adding 0.1f over and over gathers rounding error, so the alpha is compared with a
        // tolerance.
        EXPECT_NEAR (overlay.alpha, expected[tick], 1.0e-5f);
        EXPECT_NEAR (paintedAlpha (overlay), juce::roundToInt (expected[tick] * 255.0f), 1);
    }
    overlay.stop();
}

TEST (PulsatingOverlay, PaintsItsColourAtTheCurrentAlpha)
{
    PulsatingOverlay overlay;
    overlay.setSize (20, 10);
    overlay.colour = juce::Colour (0xff334f6b);
    overlay.start();
    // Ten ticks of 0.1 bring the alpha to its top, where the colour is painted undiluted.
    for (int i = 0; i < 10; ++i)
        overlay.timerCallback();
    const auto full = editortest::pixel (editortest::writeSnapshot (overlay, "pulsating-overlay-full"), 10, 5);
    EXPECT_TRUE (editortest::coloursMatch (full, juce::Colour (0xff334f6b)));

    // Five ticks past the top the alpha has fallen to 0.5, and 0.5 * 255 = 127.5 is painted as a
    // byte of about 128.
    for (int i = 0; i < 5; ++i)
        overlay.timerCallback();
    const auto half = editortest::writeSnapshot (overlay, "pulsating-overlay-half");
    EXPECT_NEAR (editortest::pixel (half, 10, 5).getAlpha(), 128, 1);
}

TEST (PulsatingOverlay, StopLeavesItInvisibleAndStartBeginsAgainFromZero)
{
    PulsatingOverlay overlay;
    overlay.setSize (20, 10);
    const auto colour = overlay.colour;
    overlay.start();
    EXPECT_TRUE (overlay.isTimerRunning());
    EXPECT_EQ (overlay.getTimerInterval(), 30);
    // Ten ticks up and three down leave the alpha near 0.7 and falling, so both the alpha and the
    // direction differ from what a fresh start needs.
    for (int i = 0; i < 13; ++i) // past the top, falling
        overlay.timerCallback();
    EXPECT_FALSE (overlay.rising);

    overlay.stop();
    EXPECT_FALSE (overlay.active);
    EXPECT_FALSE (overlay.isTimerRunning());
    EXPECT_EQ (overlay.alpha, 0.0f);
    EXPECT_EQ (paintedAlpha (overlay), 0);
    EXPECT_EQ (overlay.colour, colour);

    overlay.start();
    EXPECT_TRUE (overlay.rising);
    // Had the old falling direction survived the restart, this tick would not lift the alpha to
    // 0.1.
    overlay.timerCallback();
    EXPECT_NEAR (overlay.alpha, 0.1f, 1.0e-6f);
    overlay.stop();
}

TEST (PulsatingOverlay, RunsOnItsOwnTimer)
{
    PulsatingOverlay overlay;
    overlay.setSize (20, 10);
    overlay.start();
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    // Here the message loop does run, so the 30 ms timer drives the alpha. It passes 0.25 on the
    // third tick, after roughly 90 ms; the 5 s limit only keeps a timer that never fires from
    // hanging the test.
    while (overlay.alpha < 0.25f && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_GE (overlay.alpha, 0.25f);
    overlay.stop();
}

TEST (PulsatingOverlay, ClicksReachTheControlBelow)
{
    juce::Component parent;
    juce::Component control;
    PulsatingOverlay overlay;
    parent.setSize (100, 40);
    // A JUCE component that is not visible finds nothing under a point, so the parent is made
    // visible even though it is never put on the desktop.
    parent.setVisible (true);
    control.setBounds (10, 10, 50, 20);
    // Covering the control exactly puts the point tested below, (20, 20) in the parent, inside
    // both components.
    overlay.setBounds (control.getBounds());
    parent.addAndMakeVisible (control);
    parent.addAndMakeVisible (overlay); // on top of the control
    // The overlay is checked while it is pulsing, which is when it lies over a control in use.
    overlay.start();
    EXPECT_EQ (parent.getComponentAt (20, 20), &control);
    overlay.stop();
}
