#include "LV_StandaloneFilterWindow.h"

#include <algorithm>
#include <utility>

LV_StandaloneFilterWindow::LV_StandaloneFilterWindow (const juce::String& title, juce::Colour backgroundColour,
                                                      juce::PropertySet* settings,
                                                      const juce::String& preferredDefaultDeviceName,
                                                      const juce::Array<PluginInOuts>& channelConfiguration)
    // Not on the desktop yet: the native window is made once, at the place
    // and size it keeps (see the end of the constructor).
    : juce::DocumentWindow (title, backgroundColour, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton,
                            false),
      audioSettingsButton ("Audio settings")
{
    setUsingNativeTitleBar (false);
    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);

    setConstrainer (&decoratorConstrainer);

    juce::Component::addAndMakeVisible (audioSettingsButton);
    audioSettingsButton.addListener (this);
    // The dialog opens as the mouse button goes down. A click on it leaves
    // the keys with the window: Return does not open the dialog again.
    audioSettingsButton.setTriggeredOnMouseDown (true);
    audioSettingsButton.setWantsKeyboardFocus (false);

    pluginHolder = std::make_unique<LV_StandalonePluginHolder> (settings, preferredDefaultDeviceName,
                                                                channelConfiguration);

    auto* content = new MainContentComponent (*this);
    decoratorConstrainer.setMainContentComponent (content);
    setContentOwned (content, true);

    // Resizable only as far as the editor is. Decided before the window is
    // placed: a resizable window has thicker edges, and the window must be
    // placed at the size it keeps.
    if (auto* editor = pluginHolder->processor->getActiveEditor())
        setResizable (editor->isResizable(), false);
    else
        setResizable (false, false);

    setBoundsConstrained (initialBounds());
    placedAt = getPosition();

    // Made on the desktop only now. A native window made earlier sits at the
    // screen's corner while the content sizes it; the window manager's
    // answers to those moves can arrive after the move to the real place
    // and take the window back to the corner.
    addToDesktop();
}

LV_StandaloneFilterWindow::~LV_StandaloneFilterWindow()
{
    if (auto* props = pluginHolder->settings)
    {
        props->setValue ("windowX", getX());
        props->setValue ("windowY", getY());
    }

    pluginHolder->stopPlaying();
    decoratorConstrainer.setMainContentComponent (nullptr);
    clearContentComponent();
    pluginHolder = nullptr;
}

//==============================================================================
juce::Point<int> LV_StandaloneFilterWindow::keepInsideArea (int x, int y, int width, int height,
                                                            juce::Rectangle<int> area)
{
    return { juce::jlimit (area.getX(), std::max (area.getX(), area.getRight() - width), x),
             juce::jlimit (area.getY(), std::max (area.getY(), area.getBottom() - height), y) };
}

juce::Point<int> LV_StandaloneFilterWindow::centreInArea (int width, int height, juce::Rectangle<int> area)
{
    return { area.getX() + area.getWidth() / 2 - width / 2, area.getY() + area.getHeight() / 2 - height / 2 };
}

juce::Rectangle<int> LV_StandaloneFilterWindow::initialBounds() const
{
    const int width = getWidth();
    const int height = getHeight();
    const auto& displays = juce::Desktop::getInstance().getDisplays();

    if (auto* props = pluginHolder->settings)
    {
        const int x = props->getIntValue ("windowX", unsetPosition);
        const int y = props->getIntValue ("windowY", unsetPosition);

        if (x != unsetPosition && y != unsetPosition)
            if (const auto* display = displays.getDisplayForRect ({ x, y, width, height }))
                return juce::Rectangle<int> (width, height).withPosition (keepInsideArea (x, y, width, height, display->userArea));
    }

    if (const auto* display = displays.getPrimaryDisplay())
        return juce::Rectangle<int> (width, height).withPosition (centreInArea (width, height, display->userArea));

    return getBounds();
}

//==============================================================================
void LV_StandaloneFilterWindow::resized()
{
    juce::DocumentWindow::resized();
    audioSettingsButton.setBounds (8, 6, 120, getTitleBarHeight() - 8);
}

void LV_StandaloneFilterWindow::paint (juce::Graphics& g)
{
    juce::DocumentWindow::paint (g);

    if (std::exchange (paintedOnce, true))
        return;

    // Just before a new window's first paint, JUCE sends the window manager
    // the window's place again, as the component holds it. While the window
    // is being mapped the window manager can report a provisional place (the
    // screen's corner), and when that report is read before the first paint
    // the window would be sent there for good (and its place saved there at
    // the end). Nobody can have moved a window that was never drawn, so it
    // goes back, once, to where it was placed.
    if (getPosition() != placedAt)
        juce::MessageManager::callAsync ([window = SafePointer<LV_StandaloneFilterWindow> (this), at = placedAt]
                                         {
                                             if (window != nullptr)
                                                 window->setTopLeftPosition (at);
                                         });
}

void LV_StandaloneFilterWindow::closeButtonPressed() { pluginHolder->requestQuit(); }

bool LV_StandaloneFilterWindow::keyPressed (const juce::KeyPress& key)
{
    if (auto* content = dynamic_cast<MainContentComponent*> (getContentComponent()))
        if (auto* editor = content->getEditor())
            return editor->keyPressed (key);
    return juce::DocumentWindow::keyPressed (key);
}

void LV_StandaloneFilterWindow::buttonClicked (juce::Button* button)
{
    if (button == &audioSettingsButton)
        pluginHolder->showAudioSettingsDialog();
}

//==============================================================================
LV_StandaloneFilterWindow::MainContentComponent::MainContentComponent (LV_StandaloneFilterWindow& window)
    : owner (window)
{
    auto& processor = *owner.getPluginHolder()->processor;
    hostedEditor.reset (processor.hasEditor() ? processor.createEditorIfNeeded()
                                              : new juce::GenericAudioProcessorEditor (processor));

    if (hostedEditor != nullptr)
    {
        hostedEditor->addComponentListener (this);
        componentMovedOrResized (*hostedEditor, false, true);
        addAndMakeVisible (hostedEditor.get());
    }
}

LV_StandaloneFilterWindow::MainContentComponent::~MainContentComponent()
{
    if (hostedEditor != nullptr)
    {
        hostedEditor->removeComponentListener (this);
        if (auto* processor = owner.getPluginHolder()->processor.get())
            processor->editorBeingDeleted (hostedEditor.get());
        hostedEditor = nullptr;
    }
}

void LV_StandaloneFilterWindow::MainContentComponent::resized()
{
    if (hostedEditor == nullptr)
        return;

    const auto area = getLocalBounds();
    const auto newPos = area.getTopLeft().toFloat().transformedBy (hostedEditor->getTransform().inverted());

    if (preventResizingEditor)
        hostedEditor->setTopLeftPosition (newPos.roundToInt());
    else
        hostedEditor->setBoundsConstrained (
            hostedEditor->getLocalArea (this, area.toFloat()).withPosition (newPos).toNearestInt());
}

void LV_StandaloneFilterWindow::MainContentComponent::componentMovedOrResized (juce::Component&, bool, bool)
{
    const juce::ScopedValueSetter<bool> scope (preventResizingEditor, true);

    if (hostedEditor != nullptr)
    {
        const auto rect = getSizeToContainEditor();
        setSize (rect.getWidth(), rect.getHeight());
    }
}

juce::Rectangle<int> LV_StandaloneFilterWindow::MainContentComponent::getSizeToContainEditor() const
{
    if (hostedEditor != nullptr)
        return getLocalArea (hostedEditor.get(), hostedEditor->getLocalBounds());
    return {};
}

juce::ComponentBoundsConstrainer* LV_StandaloneFilterWindow::MainContentComponent::getEditorConstrainer() const
{
    return hostedEditor != nullptr ? hostedEditor->getConstrainer() : nullptr;
}

juce::BorderSize<int> LV_StandaloneFilterWindow::MainContentComponent::computeBorder() const
{
    // The window's bounds hold the title bar and edges that the content
    // border describes; a frame the window manager draws around them is not
    // part of those bounds, so it is not taken off (it would make the editor
    // grow by that frame at every constrained move).
    return owner.getContentComponentBorder();
}

//==============================================================================
void LV_StandaloneFilterWindow::DecoratorConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                                                    const juce::Rectangle<int>& previousBounds,
                                                                    const juce::Rectangle<int>& limits,
                                                                    bool isStretchingTop, bool isStretchingLeft,
                                                                    bool isStretchingBottom, bool isStretchingRight)
{
    auto* decorated = contentComponent != nullptr ? contentComponent->getEditorConstrainer() : nullptr;

    if (decorated == nullptr)
    {
        juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop,
                                                       isStretchingLeft, isStretchingBottom, isStretchingRight);
        return;
    }

    const auto border = contentComponent->computeBorder();
    const auto requestedBounds = bounds;

    border.subtractFrom (bounds);
    decorated->checkBounds (bounds, border.subtractedFrom (previousBounds), limits, isStretchingTop,
                            isStretchingLeft, isStretchingBottom, isStretchingRight);
    border.addTo (bounds);
    bounds = bounds.withPosition (requestedBounds.getPosition());

    if (isStretchingTop && ! isStretchingBottom)
        bounds = bounds.withBottomY (previousBounds.getBottom());
    if (! isStretchingTop && isStretchingBottom)
        bounds = bounds.withY (previousBounds.getY());
    if (isStretchingLeft && ! isStretchingRight)
        bounds = bounds.withRightX (previousBounds.getRight());
    if (! isStretchingLeft && isStretchingRight)
        bounds = bounds.withX (previousBounds.getX());
}
