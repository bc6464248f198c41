// The whole program as a user meets it. The built standalone program starts
// with a home folder of its own, on this test's X server and on a private
// JACK dummy server, and is driven through its own window with the real
// pointer and keyboard: a sound is loaded through the load dialog and
// factorized into three components, the remix is bounced through the save
// dialog, one component is switched off, the remix plays and is bounced
// again, and the window is closed with an export. The three files must hold
// the whole sound, the first the remix of every component, the other two the
// remix without the one switched off; the settings file is written on the
// way out and the program ends with status 0. A second test sends the
// program the system's quit signals, as a logout or a terminal would.
//
// What the window shows is read back from the screen: each step waits until
// its effect is there (a dialog open or gone, the waveform drawn, the strips
// in their colours, the meters lit, the cursor moving), and sends its input
// again where X input can be lost while a window is being mapped. Each step
// leaves a screenshot, gui-snapshots/e2e-*.png, for a person to look at.
#include "SorvaneAudioProcessor.h"
#include "jack_dummy_server.h"
#include "nmf_engine.h"
#include "other_window.h"
#include "processor/processor_test_support.h"
#include "snapshots.h"
#include "standalone_program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <signal.h>

#ifdef SORVANE_STANDALONE_BINARY
using namespace standalonetest;
using standalonetest::JackDummyServer;

namespace
{
constexpr int kRate = 48000;          // the JACK server's, so the sound is not resampled
constexpr int kLength = 2 * kRate;    // samples of the sound: two seconds
constexpr int kComponents = 3;        // chosen in the components box
constexpr int kSwitchedOff = 1;       // the strip whose component is switched off
constexpr int kEditorWidth = 1165;
constexpr int kEditorHeight = 215;

// Generous: the sanitizer build runs the program several times slower, and
// the machine may be busy with other tests.
constexpr int kWindowMs = 60000;
constexpr int kFactorizeMs = 240000;
constexpr int kSettleMs = 15000;

// Places in the editor's fixed layout, in the editor's coordinates.
const juce::Point<int> kLoadButton { 210, 144 };      // file panel (10, 136), its button (192, 0, 17, 17)
const juce::Point<int> kComponentsBox { 255, 192 };   // control panel (220, 0), the box (15, 183, 40, 18)
const juce::Point<int> kFactorizeBar { 336, 192 };    // control panel, the bar (54, 183, 125, 18)
const juce::Point<int> kPlayButton { 30, 185 };       // transport panel (10, 160), the button (5, 10, 30, 30)
const juce::Point<int> kBounceButton { 748, 191 };    // export panel (655, 160), the button (85, 23, 17, 17)
const juce::Point<int> kLeftMeterFoot { 958, 201 };   // mixer panel (780, 160), the meter (177, 7, 4, 36)
const juce::Point<int> kBetweenPanels { 222, 100 };   // the editor's own background
const juce::Rectangle<int> kWaveform { 225, 5, 750, 150 }; // control panel, the waveform (5, 5, 750, 150)

const juce::Colour kEditorGrey (0xff242424);   // grey 0.14
const juce::Colour kWaveformBlack (0xff0f0f0f); // grey 0.06
const juce::Colour kOffButton (0xff555555);
const juce::Colour kCursor (0xffffffff);
// The strip colours for three components: the orange start, the purple at
// 0.4 and the teal end of the gradient.
const juce::Colour kStripColours[kComponents] = { juce::Colour (0xffe0ac23), juce::Colour (0xff9b55e6),
                                                  juce::Colour (0xff14b2a0) };

// The middle of the on/off button of strip i among K: the component panel
// at (980, 0), strip i at (5, 5 + i·h, 175, h − 3) with h = 210 / K, the
// button at (1, 1, 20, 208 / K − 5) in it. For three strips the middle of
// the second lies in a gap between two of eight strips, where the editor's
// grey shows.
juce::Point<int> onOffButton (int i, int K)
{
    const int h = 210 / K;
    return { 980 + 5 + 1 + 10, 5 + i * h + 1 + (208 / K - 5) / 2 };
}

// The dialogs' file name box: JUCE's own file browser (no system dialog is
// installed here) lays it out 63 pixels above its window's bottom edge.
juce::Point<int> fileNameBox (juce::Rectangle<int> dialog) { return { dialog.getWidth() / 2, dialog.getHeight() - 63 }; }

// The alert's "Export" button: (w − 90, h − 50, 60, 20) of the 360 × 130
// alert, and its "Don't export" button: (30, h − 50, 60, 20).
const juce::Point<int> kExportAnswer { 300, 90 };
const juce::Point<int> kDontExportAnswer { 60, 90 };

float rms (const float* samples, int n)
{
    double sum = 0.0;
    for (int j = 0; j < n; ++j)
        sum += (double) samples[j] * samples[j];
    return n > 0 ? (float) std::sqrt (sum / n) : 0.0f;
}

float rms (const juce::AudioBuffer<float>& b)
{
    double sum = 0.0;
    for (int c = 0; c < b.getNumChannels(); ++c)
    {
        const float r = rms (b.getReadPointer (c), b.getNumSamples());
        sum += (double) r * r;
    }
    return b.getNumChannels() > 0 ? (float) std::sqrt (sum / b.getNumChannels()) : 0.0f;
}

// a − b, sample by sample (both of the same shape).
juce::AudioBuffer<float> difference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    juce::AudioBuffer<float> d (a);
    for (int c = 0; c < d.getNumChannels(); ++c)
        d.addFrom (c, 0, b, c, 0, d.getNumSamples(), -1.0f);
    return d;
}

// The stereo remix of the sound's components as the processor computes it
// at the device's rate, with every component on but `without`: each
// component's signal by its gain (1) and its pan gains. The program's
// exports must be this remix.
juce::AudioBuffer<float> expectedRemix (const std::vector<juce::AudioBuffer<float>>& components, int without)
{
    juce::AudioBuffer<float> mix (2, kLength);
    mix.clear();
    for (int i = 0; i < (int) components.size(); ++i)
        if (i != without)
            for (int c = 0; c < 2; ++c)
                mix.addFrom (c, 0, components[(size_t) i], c, 0, kLength);
    return mix;
}

// The sound's components, decomposed here as the program decomposes it.
std::vector<juce::AudioBuffer<float>> componentsOf (const juce::File& sound, int K)
{
    SorvaneAudioProcessor p;
    p.prepareToPlay (kRate, 256);
    p.mainSoundPath = sound.getFullPathName();
    p.startFactorization (p.mainSoundPath, K);
    if (! testsupport::waitForWorker (p, kFactorizeMs) || p.engine->mainLayer->isFactorized.load() == 0)
        return {};

    const NmfEngine& e = *p.engine;
    const NmfLayer& L = *e.mainLayer;
    if (L.numSamples.load() != kLength || L.numComponentsOut != K || L.componentOutR == nullptr)
        return {};
    std::vector<juce::AudioBuffer<float>> components;
    for (int i = 0; i < K; ++i)
    {
        const float gain = L.gainMatrix[i][i] * L.layerGain;
        juce::AudioBuffer<float> b (2, kLength);
        b.copyFrom (0, 0, L.componentOutL[i], kLength, gain * e.panLeft[i]);
        b.copyFrom (1, 0, L.componentOutR[i], kLength, gain * e.panRight[i]);
        components.push_back (std::move (b));
    }
    return components;
}

// A capture of the screen, read in the editor's coordinates.
struct Screen
{
    juce::Image image;
    juce::Point<int> editor; // where the editor's top-left pixel is on the screen

    juce::Colour at (juce::Point<int> p) const
    {
        return image.isValid() ? image.getPixelAt (editor.x + p.x, editor.y + p.y) : juce::Colour();
    }

    bool shows (juce::Point<int> p, juce::Colour colour) const { return editortest::coloursMatch (at (p), colour); }

    // The part of the waveform area's middle row that is not background:
    // near 0 with the "drop sample here" text alone, near 1 with a sound.
    // Between two columns of the area when given.
    float waveformCover (int fromX = kWaveform.getX() + 10, int toX = kWaveform.getRight() - 10) const
    {
        const int y = kWaveform.getCentreY();
        int drawn = 0, all = 0;
        for (int x = fromX; x < toX; ++x, ++all)
            if (! editortest::coloursMatch (at ({ x, y }), kWaveformBlack, 8))
                ++drawn;
        return (float) drawn / (float) all;
    }

    // The playback cursor's column in the waveform area, or -1.
    int cursorX() const
    {
        const int y = kWaveform.getY() + 5;
        for (int x = kWaveform.getX(); x < kWaveform.getRight(); ++x)
            if (shows ({ x, y }, kCursor))
                return x;
        return -1;
    }

    bool showsStrips (int K) const
    {
        for (int i = 0; i < K; ++i)
            if (! shows (onOffButton (i, K), kStripColours[i]))
                return false;
        return true;
    }
};

class EndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // jackd2 is one of the packages scripts/install-deps.sh installs:
        // without it this test would prove nothing about playback.
        ASSERT_NE (JackDummyServer::findJackd(), juce::File()) << "jackd (Debian package jackd2) is not installed";
        server = std::make_unique<JackDummyServer> (kRate, 256);
        ASSERT_TRUE (server->waitUntilAcceptingClients()) << "the JACK dummy server did not start:\n"
                                                          << server->serverLog();
    }

    // The main window's place on the screen and the editor's in it: the
    // editor fills the window but for a border on three sides and the title
    // bar above.
    bool findMainWindow()
    {
        mainWindow = waitForWindow ("Sorvane", kWindowMs);
        if (mainWindow.isEmpty())
            return false;
        const auto bounds = windowBounds (mainWindow);
        border = (bounds.getWidth() - kEditorWidth) / 2;
        top = bounds.getHeight() - kEditorHeight - border;
        return ! bounds.isEmpty() && border >= 0 && top >= 0;
    }

    Screen capture()
    {
        Screen screen;
        const auto bounds = windowBounds (mainWindow);
        screen.editor = bounds.getPosition() + juce::Point<int> (border, top);
        screen.image = captureScreen (temp.file ("screen.png"));
        return screen;
    }

    // Captures the screen until it shows what the condition looks for; the
    // last capture is kept as a snapshot of the failure when it never does.
    bool waitForScreen (const std::function<bool (const Screen&)>& condition, int timeoutMs, const juce::String& what)
    {
        Screen last;
        if (editortest::pumpUntil (
                [&] {
                    last = capture();
                    return condition (last);
                },
                timeoutMs))
            return true;
        if (last.image.isValid())
            editortest::writeSnapshot (last.image, "e2e-failed-" + what);
        ADD_FAILURE() << "the window never showed " << what << " (see gui-snapshots/e2e-failed-" << what << ".png)";
        return false;
    }

    void snapshot (const juce::String& name)
    {
        const auto image = captureScreen (temp.file ("snapshot.png"));
        if (image.isValid())
            editortest::writeSnapshot (image, "e2e-" + name);
    }

    // A click on a point of the editor; the pointer then rests on the
    // editor's own background, so that no control stays drawn as under the
    // mouse in the captures that follow.
    bool click (juce::Point<int> editorPoint)
    {
        const auto offset = juce::Point<int> (border, top);
        const bool clicked = clickInWindow (mainWindow, editorPoint + offset);
        const auto rest = kBetweenPanels + offset;
        editortest::xdotool ({ "mousemove", "--window", mainWindow, juce::String (rest.x), juce::String (rest.y) });
        return clicked;
    }

    // Clicks a button that opens a window of that title until it is shown.
    juce::String clickToOpen (juce::Point<int> button, const juce::String& title)
    {
        for (int attempt = 0; attempt < 4; ++attempt)
        {
            click (button);
            const auto id = waitForWindow (title, kSettleMs);
            if (id.isNotEmpty())
                return id;
        }
        ADD_FAILURE() << "the window \"" << title << "\" did not open";
        return {};
    }

    // Chooses a file in JUCE's own file dialog of that title, as a user
    // does it there: the full path typed into the file name box, then
    // Return, which moves the dialog into the file's folder, then Return
    // again, which chooses the file and closes the dialog. The snapshot
    // shows the typed path.
    bool chooseInDialog (const juce::String& title, const juce::File& file, const juce::String& snapshotName)
    {
        for (int attempt = 0; attempt < 4; ++attempt)
        {
            // Still open after a try: the keys were lost, or the dialog was
            // slow to close (then it is done).
            const auto id = attempt == 0 ? waitForWindow (title, kWindowMs) : visibleWindow (title);
            if (id.isEmpty())
            {
                if (attempt > 0)
                    return true;
                break;
            }
            const auto bounds = windowBounds (id);
            if (bounds.isEmpty())
                continue; // closed meanwhile
            clickInWindow (id, fileNameBox (bounds));
            editortest::xdotool ({ "key", "--clearmodifiers", "ctrl+a" });
            editortest::xdotool ({ "type", "--delay", "20", file.getFullPathName() });
            if (attempt == 0)
                snapshot (snapshotName);
            editortest::xdotool ({ "key", "Return" });
            editortest::xdotool ({ "key", "Return" });
            if (waitUntilWindowGone (title, kSettleMs))
                return true;
        }
        ADD_FAILURE() << "the dialog \"" << title << "\" did not take " << file.getFullPathName();
        return false;
    }

    // Bounces the remix through the export panel's save dialog into file.
    bool bounceTo (const juce::File& file, const juce::String& snapshotName)
    {
        return clickToOpen (kBounceButton, "Bounce to wave file").isNotEmpty()
               && chooseInDialog ("Bounce to wave file", file, snapshotName) && waitForSound (file);
    }

    // Waits until the file holds the whole sound (it is written right after
    // the dialog has closed).
    static bool waitForSound (const juce::File& file)
    {
        if (editortest::pumpUntil ([&file] { return testsupport::readSound (file).getNumSamples() >= kLength; },
                                   kWindowMs))
            return true;
        ADD_FAILURE() << "no sound was written to " << file.getFullPathName();
        return false;
    }

    // A user's home with the device setup of the JACK server, and the
    // sound, two seconds long.
    void makeHomeAndSound()
    {
        home = temp.file ("home");
        ASSERT_TRUE (home.createDirectory());
        ASSERT_TRUE (writeSettings (home, [this] {
            juce::StringPairArray values;
            values.set ("audioSetup", server->deviceSetup());
            return values;
        }()));
        sound = temp.file ("sounds").getChildFile ("loop.wav");
        ASSERT_TRUE (sound.getParentDirectory().createDirectory());
        testsupport::writeWav (sound, testsupport::makeMusic (2, kLength, kRate), kRate, 16);
    }

    // Loads the sound through the program's load dialog; the chosen file is
    // loaded and factorized at once, with the components box's eight.
    // The dialog lies over the waveform's middle, and a slow program shows
    // its last pixels there until it has repainted: the waveform's left end,
    // which the dialog leaves uncovered, must show the sound too.
    bool loadTheSound (const juce::String& dialogSnapshot)
    {
        return clickToOpen (kLoadButton, "Load main sound").isNotEmpty()
               && chooseInDialog ("Load main sound", sound, dialogSnapshot)
               && waitForScreen (
                   [] (const Screen& s) {
                       return s.waveformCover() > 0.5f
                              && s.waveformCover (kWaveform.getX() + 2, kWaveform.getX() + 40) > 0.5f;
                   },
                   kFactorizeMs, "the-loaded-sound");
    }

    testsupport::TempFolder temp;
    std::unique_ptr<JackDummyServer> server;
    juce::File home, sound;
    juce::String mainWindow;
    int border = 0, top = 0;
};
} // namespace

TEST_F (EndToEnd, LoadFactorizeSwitchOffPlayBounceAndCloseWithAnExport)
{
    ASSERT_NO_FATAL_FAILURE (makeHomeAndSound());
    const auto exports = temp.file ("exports");
    ASSERT_TRUE (exports.createDirectory());
    const auto allOn = exports.getChildFile ("all-on.wav");
    const auto oneOff = exports.getChildFile ("one-off.wav");
    const auto atQuit = exports.getChildFile ("at-quit.wav");

    StandaloneProgram program (home);
    ASSERT_TRUE (program.started);
    ASSERT_TRUE (findMainWindow()) << "the program's window did not show";
    ASSERT_TRUE (waitForScreen (
        [] (const Screen& s) { return s.shows (kBetweenPanels, kEditorGrey) && s.waveformCover() < 0.2f; },
        kWindowMs, "the-empty-editor"));
    snapshot ("01-started");

    // 1. Load the sound through the load dialog.
    ASSERT_TRUE (loadTheSound ("02-load-dialog"));
    snapshot ("03-loaded");

    // 2. Three components, FACTORIZE, and the three strips in their colours.
    bool factorized = false;
    for (int attempt = 0; attempt < 3 && ! factorized; ++attempt)
    {
        const auto menu = clickToOpen (kComponentsBox, "menu");
        ASSERT_TRUE (menu.isNotEmpty());
        if (attempt == 0)
            snapshot ("04-components-menu");
        // The menu lists 2 to 8, one item per 1/7 of its height inside a
        // two-pixel frame.
        const auto bounds = windowBounds (menu);
        const int item = (bounds.getHeight() - 4) / 7;
        clickInWindow (menu, { bounds.getWidth() / 2, 2 + item * (kComponents - 2) + item / 2 });
        waitUntilWindowGone ("menu", kSettleMs);
        click (kFactorizeBar);
        factorized = editortest::pumpUntil ([this] { return capture().showsStrips (kComponents); }, kFactorizeMs / 3);
    }
    ASSERT_TRUE (factorized) << "three strips never showed";
    ASSERT_TRUE (waitForScreen ([] (const Screen& s) { return s.showsStrips (kComponents) && s.waveformCover() > 0.5f; },
                                kWindowMs, "the-factorized-sound"));
    snapshot ("05-factorized");

    // 3. The remix of every component, bounced through the save dialog.
    ASSERT_TRUE (bounceTo (allOn, "06-bounce-dialog"));

    // 4. One component switched off in its strip: its button turns grey.
    // (The button toggles: it is clicked again only while it still shows
    // the component on.)
    const auto onOff = onOffButton (kSwitchedOff, kComponents);
    bool switchedOff = false;
    for (int attempt = 0; attempt < 4 && ! switchedOff; ++attempt)
    {
        if (capture().shows (onOff, kStripColours[kSwitchedOff]))
            click (onOff);
        switchedOff = editortest::pumpUntil ([&] { return capture().shows (onOff, kOffButton); }, kSettleMs);
    }
    ASSERT_TRUE (switchedOff) << "the component's on/off button did not switch off";
    snapshot ("07-component-off");

    // 5. Play: the device's callback runs the remix, the meters light up and
    // the cursor moves.
    const int cursorBefore = capture().cursorX();
    ASSERT_TRUE (click (kPlayButton));
    ASSERT_TRUE (waitForScreen (
        [] (const Screen& s) { return ! editortest::coloursMatch (s.at (kLeftMeterFoot), kWaveformBlack, 8); },
        kWindowMs, "lit-meters"));
    ASSERT_TRUE (waitForScreen (
        [cursorBefore] (const Screen& s) { return s.cursorX() >= 0 && s.cursorX() != cursorBefore; }, kWindowMs,
        "a-moving-cursor"));
    snapshot ("08-playing");

    // 6. The remix without that component, bounced while it plays.
    ASSERT_TRUE (bounceTo (oneOff, "09-bounce-dialog-one-off"));

    // 7. Closing the window asks whether to export; "Export" offers the save
    // dialog, and the program ends once the file is written.
    ASSERT_TRUE (program.closeWindow ([] { return visibleWindow ("Save").isNotEmpty(); }))
        << "the export question did not come up";
    ASSERT_TRUE (program.isRunning()) << "the program quit without asking to export";
    snapshot ("10-quit-prompt");
    bool answered = false;
    for (int attempt = 0; attempt < 4 && ! answered; ++attempt)
    {
        const auto prompt = visibleWindow ("Save");
        if (prompt.isEmpty())
            break;
        clickInWindow (prompt, kExportAnswer);
        answered = waitUntilWindowGone ("Save", kSettleMs);
    }
    ASSERT_TRUE (answered) << "the export question took no answer";
    ASSERT_TRUE (chooseInDialog ("Bounce to wave file", atQuit, "11-quit-bounce-dialog"));
    EXPECT_EQ (program.waitForExit (kWindowMs), 0) << program.output();
    EXPECT_EQ (program.failedAssertions(), juce::StringArray()) << program.output();

    // The three exports: the whole sound (no selection was made, so the loop
    // range is all of it), at the sound's rate, channels and bit depth.
    double rate = 0.0;
    int bits = 0;
    const auto a = testsupport::readSound (allOn, &rate, &bits);
    ASSERT_EQ (a.getNumChannels(), 2);
    EXPECT_EQ (a.getNumSamples(), kLength);
    EXPECT_EQ (rate, kRate);
    EXPECT_EQ (bits, 16);
    const auto b = testsupport::readSound (oneOff);
    const auto c = testsupport::readSound (atQuit);
    ASSERT_EQ (b.getNumChannels(), 2);
    ASSERT_EQ (c.getNumChannels(), 2);
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    ASSERT_EQ (a.getNumSamples(), c.getNumSamples());
    EXPECT_GT (rms (a), 0.05f) << "the export of every component is silent";
    EXPECT_GT (rms (b), 0.05f) << "the export without one component is silent";

    // The switched-off component is what the two bounces differ by, and it
    // is not silent; the export at quit is the second bounce.
    const auto removed = difference (a, b);
    EXPECT_GT (rms (removed), 0.01f) << "switching the component off changed nothing";
    EXPECT_EQ (rms (difference (c, b)), 0.0f) << "the export at quit is not the remix that played";

    // Which component it is: decomposed here as the program decomposes it,
    // the first bounce is the remix of all three components, the second
    // that of the other two. (The files hold 16 bits; the tolerance is far
    // below any one component's level.)
    const auto components = componentsOf (sound, kComponents);
    ASSERT_EQ ((int) components.size(), kComponents);
    const float tolerance = 0.02f * rms (components[kSwitchedOff]) + 1.0e-4f;
    EXPECT_LT (rms (difference (a, expectedRemix (components, -1))), tolerance);
    EXPECT_LT (rms (difference (b, expectedRemix (components, kSwitchedOff))), tolerance);
    EXPECT_LT (rms (difference (removed, components[kSwitchedOff])), tolerance);

    // The settings file was written on the way out: the window's place and
    // the input mute beside the device setup it was started with.
    const auto settings = settingsOf (home);
    ASSERT_NE (settings, nullptr) << "no settings file in ~/.config/Sorvane";
    EXPECT_NE (valueOf (*settings, "windowX"), "<absent>");
    EXPECT_NE (valueOf (*settings, "windowY"), "<absent>");
    EXPECT_EQ (valueOf (*settings, "shouldMuteInput"), "1");
    const auto setup = juce::parseXML (valueOf (*settings, "audioSetup"));
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("deviceType"), "JACK");
}

// The system's quit requests reach the program as its close button does:
// with a sound decomposed, SIGINT (Ctrl+C) and SIGTERM (a logout, `kill`)
// bring up the export question, once however often they come, and the
// program ends only when it is answered, writing its settings (the JACK
// device it was set up with among them) on the way out.
TEST_F (EndToEnd, TheSystemsQuitSignalsAskAsTheCloseButtonDoes)
{
    ASSERT_NO_FATAL_FAILURE (makeHomeAndSound());

    StandaloneProgram program (home);
    ASSERT_TRUE (program.started);
    ASSERT_TRUE (findMainWindow()) << "the program's window did not show";
    ASSERT_TRUE (waitForScreen ([] (const Screen& s) { return s.shows (kBetweenPanels, kEditorGrey); }, kWindowMs,
                                "the-editor-before-signals"));
    ASSERT_TRUE (loadTheSound ("signal-load-dialog"));

    ASSERT_TRUE (program.signal (SIGINT));
    ASSERT_TRUE (waitForWindow ("Save", kWindowMs).isNotEmpty()) << "Ctrl+C did not bring up the export question; running: " << program.isRunning() << "\n"
                                                               << program.output();
    ASSERT_TRUE (program.isRunning()) << "Ctrl+C quit without asking";
    snapshot ("signal-quit-prompt");

    ASSERT_TRUE (program.signal (SIGTERM));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
    ASSERT_TRUE (program.isRunning()) << "SIGTERM quit without asking";
    juce::StringArray prompts;
    prompts.addLines (xdotoolOutput ({ "search", "--onlyvisible", "--name", "^Save$" }, 10000).trim());
    EXPECT_EQ (prompts.size(), 1) << "one question, however often the quit is asked for";

    bool answered = false;
    for (int attempt = 0; attempt < 4 && ! answered; ++attempt)
    {
        const auto prompt = visibleWindow ("Save");
        if (prompt.isEmpty())
            break;
        clickInWindow (prompt, kDontExportAnswer);
        answered = ! program.isRunning() || waitUntilWindowGone ("Save", kSettleMs);
    }
    ASSERT_TRUE (answered) << "the export question took no answer";
    EXPECT_EQ (program.waitForExit (kWindowMs), 0) << program.output();
    EXPECT_EQ (program.failedAssertions(), juce::StringArray()) << program.output();

    const auto settings = settingsOf (home);
    ASSERT_NE (settings, nullptr);
    const auto setup = juce::parseXML (valueOf (*settings, "audioSetup"));
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("deviceType"), "JACK");
    EXPECT_NE (valueOf (*settings, "windowX"), "<absent>");
}
#endif
