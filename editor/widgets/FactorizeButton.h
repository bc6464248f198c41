// A progress bar that shows the factorization's progress and starts it when
// pressed. The worker thread publishes its progress through an atomic; the
// bar reads a plain double on its own timer, so it keeps that double itself
// and the editor's tick copies the atomic into it on the message thread
// (setProgress). Drawn by the look-and-feel's progress-bar rule.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace factorize_button_detail
{
// Holds the shown value ahead of the progress bar, which binds to it while
// being constructed.
struct ShownProgress
{
    double shownProgress = 0.0;
};
} // namespace factorize_button_detail

class FactorizeButton : private factorize_button_detail::ShownProgress, public juce::ProgressBar
{
public:
    FactorizeButton();

    // The value the bar moves to (0..1; outside that range the bar shows no
    // fill). Message thread only.
    void setProgress (double newProgress) noexcept { shownProgress = newProgress; }
    double getProgress() const noexcept { return shownProgress; }

    // Called on every mouse press on the bar.
    std::function<void()> onClick;

    void mouseDown (const juce::MouseEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FactorizeButton)
};
