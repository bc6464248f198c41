// The rule by which a button closes the window that holds it: the topmost
// ancestor is asked to close when it is a document window, and nothing
// happens otherwise.
#include "DismissRule.h"

#include <gtest/gtest.h>

namespace
{
struct CountingWindow : juce::DocumentWindow
{
    CountingWindow() : juce::DocumentWindow ("counting", juce::Colours::black, 0, false) {}
    void closeButtonPressed() override { ++closeRequests; }
    int closeRequests = 0;
};
} // namespace

TEST (DismissRule, ClosesTheTopmostAncestorWhenItIsADocumentWindow)
{
    // window > content > panel > inner: dismissing from any of them closes
    // the window once.
    CountingWindow window;
    juce::Component content, panel, inner;
    panel.addAndMakeVisible (inner);
    content.addAndMakeVisible (panel);
    window.setContentNonOwned (&content, false);

    int expected = 0;
    for (auto* from : { &content, &panel, &inner })
    {
        dismissEnclosingWindow (*from);
        EXPECT_EQ (window.closeRequests, ++expected);
    }
    window.clearContentComponent();
}

TEST (DismissRule, DoesNothingWithoutADocumentWindowOnTop)
{
    // No parent at all.
    juce::Component alone;
    dismissEnclosingWindow (alone);

    // A document window that is not the topmost ancestor is not asked.
    juce::Component outer;
    CountingWindow window;
    juce::Component content;
    window.setContentNonOwned (&content, false);
    outer.addAndMakeVisible (window);
    dismissEnclosingWindow (content);
    EXPECT_EQ (window.closeRequests, 0);
    outer.removeChildComponent (&window);
    window.clearContentComponent();
}
