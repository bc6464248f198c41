#include "HoldTextButton.h"

#include "ButtonDrawing.h"

HoldTextButton::HoldTextButton (const juce::String& buttonText)
    : juce::TextButton (buttonText)
{
    setClickingTogglesState (true);
    setTriggeredOnMouseDown (true);
}

HoldTextButton::~HoldTextButton()
{
    stopTimer();
}

void HoldTextButton::mouseDown (const juce::MouseEvent&)
{
    // JUCE delivers presses to disabled components too, and this button
    // replaces the JUCE button's own handling, which would ignore them. A
    // disabled button (the shift buttons of a locked strip) neither clicks,
    // writes its parameter nor draws pressed.
    if (! isEnabled())
        return;

    staleRepeats = repeatsInFlight;
    setState (buttonDown);

    if (! holdEnabled || ! getToggleState())
        setToggleState (true, juce::sendNotification);
}

void HoldTextButton::mouseUp (const juce::MouseEvent&)
{
    staleRepeats = repeatsInFlight;
    setState (buttonNormal);

    if (! isEnabled())
    {
        // Disabled while held: the hold ends here, without a last click.
        if (isTimerRunning())
        {
            stopTimer();
            setClickingTogglesState (true);
            setToggleState (false, juce::dontSendNotification);
        }
        else if (! holdEnabled)
        {
            setToggleState (false, juce::dontSendNotification);
        }
        return;
    }

    if (! holdEnabled)
        setToggleState (false, juce::dontSendNotification);
    else if (getToggleState())
        setToggleState (false, juce::sendNotification);
}

void HoldTextButton::clicked()
{
    if (! holdEnabled)
        return;

    if (getToggleState() && ! isTimerRunning())
    {
        // While held, the repeats must arrive as plain clicks that leave the
        // toggle on.
        setClickingTogglesState (false);
        startTimer (repeatIntervalMs);
    }
    else if (! getToggleState() && isTimerRunning())
    {
        stopTimer();
        setClickingTogglesState (true);
    }
}

void HoldTextButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    g.setColour (ButtonDrawing::stateColour (*this, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) cornerSize);

    getLookAndFeel().drawButtonText (g, *this, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

void HoldTextButton::timerCallback()
{
    ++repeatsInFlight;
    triggerClick();
}

void HoldTextButton::handleCommandMessage (int commandId)
{
    // A repeat posted just before the release can arrive after it. With
    // click toggling back on it would switch the button on again and start a
    // hold that nobody is holding, repeating for ever; one posted before a
    // quick release and re-press would add a click to the new hold. Such a
    // repeat, and any that arrives once the repeat timer has been stopped, is
    // dropped: repeats belong to the hold that posted them.
    if (repeatsInFlight > 0)
    {
        --repeatsInFlight;

        if (staleRepeats > 0)
        {
            --staleRepeats;
            return;
        }

        if (! isTimerRunning())
            return;
    }

    TextButton::handleCommandMessage (commandId);
}
