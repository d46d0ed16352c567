// The hosted plug-ins' editor windows and the editor's two load dialogs, on a
// real display with a window manager: the window's title and content, closing
// it, closing the plug-in's own editor or the processor while it is open, and
// choosing plug-ins (a VST3 bundle is a folder) in the themed file chooser.

#include "support/BackgroundWorkFixture.h"
#include "support/GuiFixture.h"
#include "support/HostedPluginFixtures.h"
#include "support/LogCapture.h"
#include "support/MenuDriver.h"
#include "support/WindowManager.h"
#include "editor/ZornaEditor.h"
#include "processor/Zorna.h"
#include "host/ZornaHostPluginWindow.h"

#include <thread>

using namespace guitest;
using hostedfixtures::Format;

namespace
{
    /** True when there is a display and a window manager runs on it. */
    bool canShowWindows (const WindowManager& wm)
    {
        // A missing display or window manager gives a warning and false, on which the calling test
        // returns early: it passes with nothing checked instead of failing.
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        {
            WARN ("no display: the hosted editor windows are not tried");
            return false;
        }

        if (! wm.isRunning())
        {
            WARN ("openbox is not installed: the hosted editor windows are not tried");
            return false;
        }

        return true;
    }

    void prepare (Zorna& processor)
    {
        // JUCE's prepareToPlay() does not itself set what getSampleRate() and getBlockSize()
        // return, so both are set first, with the same values.
        processor.setRateAndBufferSizeDetails (44100.0, 512);
        processor.prepareToPlay (44100.0, 512);
    }

    juce::TextButton* buttonNamed (juce::Component& dialog, const juce::String& text)
    {
        // A hidden button with the same text is passed over. With no match the result is null,
        // which choose() takes as "not ready yet".
        for (auto* b : findChildren<juce::TextButton> (dialog))
            if (b->getButtonText() == text && b->isShowing())
                return b;

        return nullptr;
    }

    /** Answers the file chooser as a user does: goes to the file's folder, selects
        the file (or bundle folder) in the list and clicks Open. */
    ModalDriver::Answer choose (const juce::File& file, juce::String& title)
    {
        // Written as a polled state machine: each call takes at most one step and returns notYet,
        // so that the message loop can act on it before the next call. The closure keeps its own
        // count in tries, and title is held by reference, so the caller's string must outlive the
        // driver's use of this answer.
        return [file, &title, tries = 0] (juce::Component& dialog) mutable
        {
            // Bounds the polling: the 501st call gives up with 0, so a folder or file that never
            // turns up ends in a failed check rather than an endless wait.
            if (++tries > 500)
                return 0;

            auto browsers = findChildren<juce::FileBrowserComponent> (dialog);

            if (browsers.isEmpty())
                return 0;

            auto& browser = *browsers.getFirst();
            title = dialog.getName();

            // Setting the root starts a new listing of the folder, so it is done only while the
            // root differs; later calls pass on to the selection.
            if (browser.getRoot() != file.getParentDirectory())
            {
                browser.setRoot (file.getParentDirectory());
                return ModalDriver::notYet;
            }

            // JUCE lists the folder on a background thread, and a file can only be selected once
            // it is in the list.
            if (browser.getDisplayComponent()->directoryContentsList.isStillLoading())
                return ModalDriver::notYet;

            // The selection is requested in one call and verified in the next: going on takes
            // exactly one selected item, and it must be this file. A bundle folder is selected the
            // same way, without being entered.
            if (browser.getNumSelectedFiles() != 1 || browser.getSelectedFile (0) != file)
            {
                browser.getDisplayComponent()->setSelectedFile (file);
                return ModalDriver::notYet;
            }

            auto* open = buttonNamed (dialog, "Open");

            if (open == nullptr || ! open->isEnabled())
                return ModalDriver::notYet;

            // The click makes the chooser close with its own result, so the driver is told not to
            // end the dialog itself.
            clickOnScreen (*open, open->getLocalBounds().getCentre());
            return ModalDriver::closesItself;
        };
    }
}

TEST_CASE ("A hosted editor opens in its own window and closes with its plug-in", "[host][gui]")
{
    // Declared before the fixture and so destroyed after it: the processor and its windows go
    // while the window manager object still exists.
    WindowManager wm;

    if (! canShowWindows (wm))
        return;

    EditorFixture f;
    prepare (*f.processor);
    REQUIRE (getLogFile().getParentDirectory().createDirectory());
    ::LogCapture log;
    auto& host = f.processor->getSamplerHost();
    const auto sine = hostedfixtures::plugin ("ZornaTestSine", Format::vst3);

    REQUIRE (waitfor::loadHostedInstrument (*f.processor, sine) == "");
    REQUIRE (host.instrumentSlot.window != nullptr);
    // A plain pointer that owns nothing: the slot owns the window, and this one dangles as soon as
    // the slot closes or replaces it.
    auto* window = host.instrumentSlot.window.get();
    CHECK (window->getName() == "Varnex Zorna - ZornaTestSine");
    CHECK (window->isAlwaysOnTop());
    CHECK (window->getContentComponent()->getWidth() == 240);
    CHECK (window->getContentComponent()->getHeight() == 120);
    CHECK (f.processor->isHostedInstrumentEditorVisible());
    CHECK (f.processor->getRecentPlugins().getFile (0) == sine);

    // A plug-in without an editor gets no window.
    REQUIRE (waitfor::loadHostedEffect (*f.processor, hostedfixtures::plugin ("ZornaTestGainDelay", Format::vst3)) == "");
    CHECK (host.effectSlot.window == nullptr);
    CHECK_FALSE (f.processor->isHostedEffectEditorVisible());
    // The load itself returned an empty error, so a missing editor does not count as a failed
    // load; the log is where it shows.
    CHECK (log.text().contains ("Zorna> Host: Failed opening plugin editor..."));

    // Catch2 runs the whole test case again for each section, so each one starts with a new
    // processor and both plug-ins freshly loaded.
    SECTION ("the window's close button")
    {
        // What the window manager's close button ends in.
        window->getPeer()->handleUserClosingWindow();
        // No message loop runs in between, so the slot must drop the window within the close call.
        // From here on the pointer in window is dangling.
        CHECK (host.instrumentSlot.window == nullptr);
        CHECK_FALSE (f.processor->isHostedInstrumentEditorVisible());
        CHECK (log.text().contains ("Zorna> Host: Closing plugin editor..."));

        // Opened again, it is a new window; opening twice shows the same one.
        host.openInstrumentEditor();
        auto* again = host.instrumentSlot.window.get();
        REQUIRE (again != nullptr);
        host.openInstrumentEditor();
        CHECK (host.instrumentSlot.window.get() == again);
        CHECK (f.processor->isHostedInstrumentEditorVisible());
    }

    SECTION ("another instrument takes its window away")
    {
        // A SafePointer turns null when its component is deleted. Comparing plain addresses would
        // prove nothing, since the new window could be allocated where the old one was.
        const juce::Component::SafePointer<juce::Component> old (window);
        REQUIRE (waitfor::loadHostedInstrument (*f.processor, hostedfixtures::plugin ("ZornaTestSine", Format::vst2)) == "");
        CHECK (old == nullptr);
        REQUIRE (host.instrumentSlot.window != nullptr);
        CHECK (host.instrumentSlot.window.get() != nullptr);
    }

    SECTION ("the plug-in's own editor and then the processor go while it is open")
    {
        auto editor = f.openActiveEditor();
        editor->addToDesktop (0);
        editor->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        // Only the plug-in's own editor goes here. The hosted window belongs to the processor's
        // slot and must stay visible.
        editor.reset();
        CHECK (f.processor->isHostedInstrumentEditorVisible());
        // JUCE needs an editor deleted before its processor, so one held by the fixture goes
        // first.
        f.editor.reset();
        f.processor.reset();
        int hostedWindows = 0;

        // The slot went with the processor, so host and window can no longer be used; the
        // desktop's list of top-level components is searched instead.
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (dynamic_cast<ZornaHostPluginWindow*> (juce::Desktop::getInstance().getComponent (i)) != nullptr)
                ++hostedWindows;

        CHECK (hostedWindows == 0);
    }
}

TEST_CASE ("The load dialogs choose a plug-in file or bundle and report a refusal", "[host][gui]")
{
    WindowManager wm;

    if (! canShowWindows (wm))
        return;

    EditorFixture f;
    prepare (*f.processor);
    auto editor = f.openActiveEditor();
    const juce::Component::SafePointer<ZornaEditor> safeEditor (editor.get());

    SECTION ("an instrument bundle")
    {
        const auto bundle = hostedfixtures::plugin ("ZornaTestSine", Format::vst3);
        juce::String title;
        ModalDriver driver;
        // The answer is in place before the dialog opens. The title string is declared ahead of
        // the driver, so it also outlives it.
        driver.answer (choose (bundle, title));
        editor->showLoadInstrumentDialog();
        REQUIRE (driver.runUntilAnswered());

        // The load goes on behind the window of the scanner's check.
        waitfor::messageLoopUntil ([&] { return f.processor->getNumBackgroundWindows() == 0; });
        CHECK (title == "Varnex Zorna - Load Instrument");
        REQUIRE (f.processor->getSamplerHost().instrumentSlot.instance != nullptr);
        CHECK (f.processor->getRecentPlugins().getFile (0) == bundle);
        CHECK (f.processor->isHostedInstrumentEditorVisible());
    }

    SECTION ("an effect the slot refuses")
    {
        const auto instrument = hostedfixtures::plugin ("ZornaTestSine", Format::vst2);
        juce::String title, alertTitle;
        REQUIRE (getLogFile().getParentDirectory().createDirectory());
    ::LogCapture log;
        ModalDriver driver;
        driver.answer (choose (instrument, title));
        // Answers the second window, the alert. Returning notYet for the progress window keeps
        // this answer unused until the alert is up.
        driver.answer ([&] (juce::Component& alert)
        {
            // The window of the scanner's check closes by itself.
            if (isProgressWindow (alert))
                return ModalDriver::notYet;

            alertTitle = alert.getName();
            return 1;
        });
        editor->showLoadEffectDialog();
        REQUIRE (driver.runUntilAnswered());

        // The alert follows the load attempt, not the chooser, so the loop runs until both are
        // answered: one for the chooser and one for the alert.
        waitfor::messageLoopUntil ([&] { return driver.getNumAnswered() == 2; });
        CHECK (title == "Varnex Zorna - Load Effect");
        CHECK (alertTitle == "Varnex Zorna - Error");
        CHECK (log.text().contains ("Zorna> Host: Plugin ZornaTestSine is not an effect..."));
        CHECK (f.processor->getSamplerHost().effectSlot.instance == nullptr);
        CHECK (f.processor->getRecentEffects().getNumFiles() == 0);
    }

    SECTION ("the editor closed while the chooser is open")
    {
        ModalDriver driver;
        // Deletes the editor from inside the chooser's answer, then returns 0, a dialog's result
        // for cancelled. What the dialog does on closing must therefore cope without the editor.
        driver.answer ([&] (juce::Component&)
        {
            editor.reset();
            return 0;
        });

        if (safeEditor != nullptr)
            safeEditor->showLoadEffectDialog();

        REQUIRE (driver.runUntilAnswered());
        CHECK (safeEditor == nullptr);
        CHECK (f.processor->getSamplerHost().effectSlot.instance == nullptr);
    }

    // Does nothing after the last section, where the editor is already gone.
    editor.reset();
}

TEST_CASE ("The processor's loads report a refusal in an alert and return its text", "[host][gui]")
{
    EditorFixture f;
    prepare (*f.processor);
    juce::String alertTitle;
    ModalDriver driver;
    driver.answer ([&] (juce::Component& alert)
    {
        alertTitle = alert.getName();
        return 1;
    });

    const auto error = waitfor::loadHostedInstrument (*f.processor, hostedfixtures::plugin ("ZornaTestGainDelay", Format::vst2));
    CHECK (error == "Plugin does not accept midi in");
    // The load may return before its alert has been answered, and alertTitle is only filled in by
    // that answer.
    waitfor::messageLoopUntil ([&] { return driver.getNumAnswered() == 1; });
    CHECK (alertTitle == "Varnex Zorna - Error");
    CHECK (driver.getNumAnswered() == 1);
    // A refused plug-in leaves no trace: no recent entry, no program name and no window.
    CHECK (f.processor->getRecentPlugins().getNumFiles() == 0);
    CHECK (f.processor->getHostedInstrumentProgramName() == "");
    CHECK_FALSE (f.processor->isHostedInstrumentEditorVisible());
    CHECK_FALSE (f.processor->isHostedEffectEditorVisible());
}

TEST_CASE ("Hosted plug-ins missing at a restore without the editor are named once, when the editor opens", "[host][gui]")
{
    EditorFixture f;
    prepare (*f.processor);

    // No window during the restore, with no editor open.
    f.processor->getSamplerHost().restoreSetup (hostedfixtures::missingSetup());
    // Lets anything the restore may have posted to the message loop come up, so that the count of
    // zero below means something.
    ModalDriver::pump();
    CHECK (juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0);

    AlertSeen seen;
    ModalDriver driver;
    // Queued before the editor is opened, since opening it is what brings up the alert. Both
    // missing plug-ins must be named in this one message.
    driver.answer (answerAlert (1, &seen));
    auto editor = f.openActiveEditor();
    REQUIRE (driver.runUntilAnswered());
    CHECK (seen.title == "Varnex Zorna - Error");
    CHECK (seen.message.contains ("Gone Instrument"));
    CHECK (seen.message.contains ("/nonexistent/ZornaGoneInstrument.so"));
    CHECK (seen.message.contains ("Gone Effect"));

    // Once: the editor opened again says nothing more.
    editor.reset();
    editor = f.openActiveEditor();
    ModalDriver::pump();
    CHECK (juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0);
    CHECK (driver.getNumAnswered() == 1);
    editor.reset();
}

TEST_CASE ("After Load Instrument, a bounce prepared and rendered offline on a host's thread while the message thread waits plays the instrument in every block", "[host][gui]")
{
    WindowManager wm;

    if (! canShowWindows (wm))
        return;

    struct Case
    {
        const char* name;
        juce::File instrument;
        double bounceRate;   // a hosted VST3 is prepared anew on the message thread only: the same rate
    };

    // The VST2 case goes from the 44100 Hz of prepare() to 48000 Hz, so it is prepared anew on the
    // bounce thread. The VST3 case keeps 44100 Hz, because a new rate would need the message
    // thread, which is blocked in join().
    const Case cases[] = {
        { "Debian's VST2 instrument", hostedfixtures::debianPlugin ("Kars-vst.so"), 48000.0 },
        { "a VST3 instrument", hostedfixtures::plugin ("ZornaTestSine", Format::vst3), 44100.0 },
    };

    for (const auto& c : cases)
    {
        INFO (c.name);

        if (! c.instrument.exists())
        {
            WARN (c.name << ": not installed, skipped");
            continue;
        }

        EditorFixture f;
        prepare (*f.processor);
        auto& host = f.processor->getSamplerHost();
        // Set before the dialog is used, because the load it starts includes the scanner's check.
        host.setScanTimeLimit (hostedfixtures::workingPluginScanLimitMs);
        auto editor = f.openActiveEditor();
        juce::String title;
        ModalDriver driver;
        driver.answer (choose (c.instrument, title));
        editor->showLoadInstrumentDialog();
        REQUIRE (driver.runUntilAnswered());
        waitfor::messageLoopUntil ([&] { return f.processor->getNumBackgroundWindows() == 0; });
        REQUIRE (host.instrumentSlot.instance != nullptr);
        host.closeInstrumentEditor();

        // 12 blocks of 8192 are 98304 samples, about 2.05 s at 48000 Hz and 2.23 s at 44100 Hz.
        constexpr int bounceBlock = 8192, blocks = 12;
        // Written by the bounce thread and read only after join(), so it needs no atomic. Catch2's
        // assertions are not thread-safe, which is why the thread counts and the check comes
        // afterwards.
        int silent = 0;

        std::thread bounce ([&]
        {
            f.processor->releaseResources();
            // Switched before prepareToPlay(), so that isNonRealtime() is already true while the
            // processor prepares.
            f.processor->setNonRealtime (true);
            f.processor->setRateAndBufferSizeDetails (c.bounceRate, bounceBlock);
            f.processor->prepareToPlay (c.bounceRate, bounceBlock);
            juce::AudioBuffer<float> buffer (f.processor->getTotalNumOutputChannels(), bounceBlock);

            for (int b = 0; b < blocks; ++b)
            {
                buffer.clear();
                juce::MidiBuffer midi;

                // One note at sample 0 and no note-off: it is held through all 12 blocks, so even
                // the first has to sound.
                if (b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

                f.processor->processBlock (buffer, midi);

                // Only a first channel of exact zeros counts as silent; a single non-zero sample
                // makes the block sound.
                if (buffer.getMagnitude (0, 0, bounceBlock) == 0.0f)
                    ++silent;
            }
        });

        // The message thread waits for the render and serves nothing meanwhile.
        bounce.join();
        CHECK (silent == 0);

        f.processor->setNonRealtime (false);
        editor.reset();
    }
}
