// The editor window as hosts open it: its size from the interface scale, resizing
// by the host and the corner, the scale it stores, and its life next to a playing
// processor.

#include "support/EditorWindowFixture.h"
#include "support/AllocationCounter.h"
#include "support/MenuDriver.h"
#include "editor/menus/OptionsMenu.h"
#include "widgets/components/ResizableAngleComponent.h"
#include "support/ChildProcessCase.h"
#include "support/HandOnWindow.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace guitest;

TEST_CASE ("Hosts get the full editor window from the processor", "[editor][window]")
{
    EditorWindowFixture f;
    CHECK (f.processor->hasEditor());
    CHECK (f.processor->getActiveEditor() == f.editor.get());
    CHECK (f.editor->getPerformancePage()->getBounds() == f.editor->getLocalBounds());
    CHECK (f.editor->getResizeCorner() != nullptr);
}

TEST_CASE ("Every width the corner can give reopens as the same width", "[editor][window]")
{
    // The scale is stored as width / 1330; the next window multiplies it back.
    for (int width = ZornaEditor::minimumWidth; width <= ZornaEditor::maximumWidth; ++width)
    {
        const float scale = (float) width / (float) ZornaEditor::baseWidth;
        INFO ("width " << width);
        REQUIRE (ZornaEditor::sizeForScale (scale).x == width);
    }

    EditorWindowFixture f;
    const auto window = f.showOpened();

    {
        // The host's window dragged by the user's hand.
        const HandOnWindow hand (*f.editor);
        REQUIRE (hand.isHeld());
        f.editor->setSize (1064, 528);
    }

    CHECK (f.processor->getGuiScale() == 0.8f);
    f.closeEditor();
    f.openEditor();
    CHECK (f.editor->getWidth() == 1064);
    CHECK (f.editor->getHeight() == 528);
}

TEST_CASE ("The window opens at the stored scale times the base size", "[editor][window]")
{
    const struct { float scale; int width, height; } cases[] = {
        { 1.0f, 1330, 660 }, { 0.8f, 1064, 528 }, { 1.5f, 1995, 990 }, { 0.6f, 798, 396 }, { 2.0f, 2660, 1320 },
    };

    for (const auto& c : cases)
    {
        INFO ("scale " << c.scale);
        EditorWindowFixture f ({}, c.scale);
        CHECK (f.editor->getWidth() == c.width);
        CHECK (f.editor->getHeight() == c.height);
        CHECK (f.processor->getGuiScale() == c.scale);
    }
}

TEST_CASE ("The host resizes the window through its constrainer as its user drags the host's window, and the new scale is stored", "[editor][window]")
{
    EditorWindowFixture f;
    const auto window = f.showOpened();
    const HandOnWindow hand (*f.editor);
    REQUIRE (hand.isHeld());
    auto* constrainer = f.editor->getConstrainer();
    REQUIRE (constrainer != nullptr);
    CHECK (f.editor->isResizable());

    // What a host's resize request becomes, as the plug-in wrappers check it.
    const struct { int askedWidth, askedHeight, width, height; } cases[] = {
        { 1995, 990, 1995, 990 },
        { 4000, 4000, 2660, 1320 },
        { 300, 100, 798, 396 },
        { 1600, 660, 1600, 794 },
    };

    for (const auto& c : cases)
    {
        INFO ("asked " << c.askedWidth << " x " << c.askedHeight);
        auto bounds = juce::Rectangle<int> (0, 0, c.askedWidth, c.askedHeight);
        constrainer->checkBounds (bounds, f.editor->getBounds(), { 0, 0, 10000, 10000 }, false, false, true, true);
        CHECK (bounds.getWidth() == c.width);
        CHECK (std::abs (bounds.getHeight() - c.height) <= 1);

        f.editor->setBounds (bounds);
        const float expected = (float) c.width / 1330.0f;
        CHECK (f.processor->getGuiScale() == expected);
        CHECK (f.processor->getSettingsFile()->getDoubleValue ("gui_scale") == Approx (expected).epsilon (1e-5));
        CHECK (f.page().getBounds() == f.editor->getLocalBounds());
    }
}

TEST_CASE ("A size outside the limits that no user chose goes back to the user's size, and one a host insists on is held inside the limits, never stored", "[editor][window]")
{
    EditorWindowFixture f ({}, 1.5f);
    auto shown = f.showOpened();
    auto& window = *shown;
    REQUIRE (f.editor->getWidth() == 1995);

    auto storedScale = [&] { return f.processor->getSettingsFile()->getDoubleValue ("gui_scale"); };
    auto isAt = [&] (int width, int height)
    {
        return EditorWindowFixture::pumpUntil ([&] { return f.editor->getWidth() == width && std::abs (f.editor->getHeight() - height) <= 1; });
    };

    // A VST3 host's size reaches the editor without the constrainer (the wrapper
    // sets the bounds it is given), and so does the size of the X window a host
    // embeds, which is 1 x 1 for a moment: none of them is the user's.
    const struct { int width, height; } outside[] = { { 128, 128 }, { 1, 1 }, { 1330, 200 }, { 5000, 5000 } };

    for (const auto& c : outside)
    {
        INFO ("host size " << c.width << " x " << c.height);
        f.editor->setBounds (0, 0, c.width, c.height);
        CHECK (isAt (1995, 990));
        CHECK (f.editor->getUIScale() == 1.5f);
        CHECK (f.page().getBounds() == f.editor->getLocalBounds());
        CHECK (f.processor->getGuiScale() == 1.5f);
        CHECK (storedScale() == Approx (1.5));
    }

    // A size inside the limits, from the host as its user drags the host's window or
    // from the corner, is stored as before.
    {
        const HandOnWindow hand (*f.editor);
        REQUIRE (hand.isHeld());
        f.editor->setBounds (0, 0, 1064, 528);
    }

    CHECK (f.processor->getGuiScale() == 0.8f);
    CHECK (f.editor->getUIScale() == 0.8f);
    CHECK (storedScale() == Approx (0.8));

    // A host that gives its small size again after every return gets the nearest
    // size inside the limits after a few, drawn at its scale and not stored.
    for (int i = 0; i < 20 && f.editor->getWidth() != 798; ++i)
    {
        f.editor->setBounds (0, 0, 128, 128);
        EditorWindowFixture::pumpUntil ([&] { return f.editor->getWidth() != 128; });
    }

    CHECK (f.editor->getWidth() == 798);
    CHECK (f.editor->getUIScale() == Approx (0.6));
    CHECK (f.processor->getGuiScale() == 0.8f);

    const juce::Point<int> grip (798 - 5, 396 - 5);
    window.drag (*f.editor, grip, grip + juce::Point<int> (266, 132));
    CHECK (f.editor->getWidth() == 1064);
    CHECK (f.processor->getGuiScale() == 0.8f);

    // Squeezed once more, then closed: the next window opens at the stored size.
    f.editor->setBounds (0, 0, 128, 128);
    shown.reset();
    f.closeEditor();
    CHECK (f.processor->getGuiScale() == 0.8f);
    f.openEditor();
    CHECK (f.editor->getWidth() == 1064);
    CHECK (f.editor->getHeight() == 528);
    CHECK (f.editor->getUIScale() == 0.8f);
}

TEST_CASE ("The resize corner drags the window within the limits and keeps its proportion", "[editor][window]")
{
    EditorWindowFixture f;
    DesktopWindow window (*f.editor);
    auto& corner = *f.editor->getResizeCorner();
    CHECK (corner.getBounds() == juce::Rectangle<int> (1330 - 24, 660 - 24, 24, 24));

    // Dragged in the window's coordinates, which stay put while its size follows.
    const juce::Point<int> grip (1330 - 6, 660 - 6);
    window.drag (*f.editor, grip, grip - juce::Point<int> (266, 132));
    CHECK (f.editor->getWidth() == 1064);
    CHECK (f.editor->getHeight() == 528);
    CHECK (f.processor->getGuiScale() == 0.8f);
    CHECK (corner.getBounds() == juce::Rectangle<int> (1064 - 19, 528 - 19, 19, 19));

    window.drag (*f.editor, { 1064 - 5, 528 - 5 }, { 100, 100 });
    CHECK (f.editor->getWidth() == ZornaEditor::minimumWidth);
    CHECK (f.processor->getGuiScale() == 0.6f);
}

TEST_CASE ("A size a host gives while the window opens goes back to the stored scale and is never stored", "[editor][window]")
{
    // Sizes a host hands on from the window system before the window has shown:
    // inside the limits (through its constrainer) or outside them.
    const struct { int width, height; } given[] = { { 798, 396 }, { 1064, 528 }, { 2660, 1320 }, { 128, 128 }, { 1330, 200 } };

    for (const auto& c : given)
    {
        INFO ("host size " << c.width << " x " << c.height);
        EditorWindowFixture f ({}, 1.5f);
        REQUIRE_FALSE (f.editor->hasBeenPainted());
        f.editor->setBounds (0, 0, c.width, c.height);
        CHECK (EditorWindowFixture::pumpUntil ([&] { return f.editor->getWidth() == 1995 && f.editor->getHeight() == 990; }));
        CHECK (f.editor->getUIScale() == 1.5f);
        CHECK (f.page().getBounds() == f.editor->getLocalBounds());
        CHECK (f.processor->getGuiScale() == 1.5f);
        CHECK (f.processor->getSettingsFile()->getDoubleValue ("gui_scale") == Approx (1.5));

        // Opened and painted, the same size from the host is still nobody's choice,
        // however late it comes; given as its user drags the host's window, it is
        // theirs and is kept.
        const auto window = f.showOpened();
        f.editor->setBounds (0, 0, c.width, c.height);
        CHECK (EditorWindowFixture::pumpUntil ([&] { return f.editor->getWidth() == 1995 && f.editor->getHeight() == 990; }));
        CHECK (f.processor->getGuiScale() == 1.5f);

        const HandOnWindow hand (*f.editor);
        REQUIRE (hand.isHeld());
        f.editor->setBounds (0, 0, 1064, 528);
        CHECK (f.editor->getWidth() == 1064);
        CHECK (f.processor->getGuiScale() == 0.8f);
    }

    // A host that gives its size again after every return while the window opens
    // gets it once the returns ran out, drawn at its scale and not stored; when it
    // stops (a window manager's late answers end), the window goes back to the
    // stored scale by itself.
    EditorWindowFixture f ({}, 1.5f);
    int times = 0;

    for (; times < 20; ++times)
    {
        f.editor->setBounds (0, 0, 1064, 528);

        // Drawn at the host's size at once once the returns ran out; until then a
        // return to the stored size follows at the loop's next turn, however late.
        if (f.editor->getUIScale() == 0.8f)
            break;

        REQUIRE (EditorWindowFixture::pumpUntil ([&] { return f.editor->getWidth() != 1064; }));
    }

    CHECK (times > 1);
    CHECK (f.editor->getWidth() == 1064);
    CHECK (f.editor->getUIScale() == 0.8f);
    CHECK (f.processor->getGuiScale() == 1.5f);

    CHECK (EditorWindowFixture::pumpUntil ([&] { return f.editor->getWidth() == 1995 && f.editor->getHeight() == 990; }));
    CHECK (f.editor->getUIScale() == 1.5f);
    CHECK (f.processor->getSettingsFile()->getDoubleValue ("gui_scale") == Approx (1.5));
}

TEST_CASE ("The resize corner stops at the display's size", "[editor][window]")
{
    // The child runs this case on a 1600 x 1000 display of its own.
    if (childcase::ranOnDisplayOfItsOwn ("ZORNA_TEST_CORNER_SCREEN", "1600x1000x24", "The resize corner stops at the display's size"))
        return;

    REQUIRE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr);
    REQUIRE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.getWidth() == 1600);

    EditorWindowFixture f;
    const auto shown = f.showOpened();
    const juce::Point<int> grip (1330 - 6, 660 - 6);
    shown->drag (*f.editor, grip, grip + juce::Point<int> (1200, 600));
    CHECK (f.editor->getWidth() == 1600);
    CHECK (std::abs (f.editor->getHeight() - 794) <= 1);
    CHECK (f.processor->getGuiScale() == Approx (1600.0 / 1330.0).epsilon (1e-6));

    // A host keeps the whole range for its own resizes.
    auto bounds = juce::Rectangle<int> (0, 0, 2660, 1320);
    f.editor->getConstrainer()->checkBounds (bounds, f.editor->getBounds(), { 0, 0, 10000, 10000 }, false, false, true, true);
    CHECK (bounds.getWidth() == 2660);
}

TEST_CASE ("Opening and closing the window 200 times while notes play and parameters change never crashes", "[editor][window][lifecycle]")
{
    EditorWindowFixture f;
    f.addSoundingZones (2);
    f.closeEditor();
    f.processor->setRateAndBufferSizeDetails (44100.0, 256);
    f.processor->prepareToPlay (44100.0, 256);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, mostVoices { 0 };

    // A host's audio thread: notes, controllers and automation on every block.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (f.processor->getTotalNumOutputChannels(), 256);
        juce::MidiBuffer midi;

        for (int n = 0; running.load(); ++n)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + n % 40, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, n % 128), 10);

            if (n % 8 == 7)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 20);

            {
                const juce::ScopedLock sl (f.processor->getCallbackLock());
                f.processor->processBlock (buffer, midi);
            }

            f.processor->setParameter (0, (float) (n % 100) / 100.0f);
            f.processor->setZoneParameter (f.processor->getCurrentProgram(), -1, 128, (float) (n % 10) / 10.0f, false);
            mostVoices.store (juce::jmax (mostVoices.load(), f.processor->getNumActiveVoices()));
            ++blocks;
        }
    });

    for (int i = 0; i < 200; ++i)
    {
        f.openEditor();
        f.page().pollChanges();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        f.closeEditor();
    }

    running.store (false);
    audio.join();

    CHECK (blocks.load() > 0);
    CHECK (mostVoices.load() > 0);   // notes really sounded while the windows came and went
    CHECK (f.processor->getActiveEditor() == nullptr);
    f.processor->releaseResources();
}

TEST_CASE ("A size too large for the display is fitted to it with the proportion kept", "[editor][window]")
{
    const struct { int width, height; juce::Rectangle<int> area; int fittedWidth, fittedHeight; } cases[] = {
        { 1330,  660, { 0, 0, 1920, 1080 }, 1330,  660 },   // fits: unchanged
        { 2660, 1320, { 0, 0, 1920, 1080 }, 1920,  953 },   // too wide
        { 2660, 1320, { 0, 0, 2800, 1000 }, 2015, 1000 },   // too high
        { 1995,  990, { 0, 28, 1280, 996 }, 1280,  635 },   // a panel takes the top of the screen
        { 1330,  660, { 0, 0, 640, 480 },    798,  396 },   // never below the smallest window
        { 1330,  660, {},                   1330,  660 },   // no display known
        { 1330,  660, { 0, 0, 1, 1 },       1330,  660 },   // a display whose size is not known yet
        { 2660, 1320, { 0, 0, 10, 10 },     2660, 1320 },
    };

    for (const auto& c : cases)
    {
        INFO (c.width << " x " << c.height << " in " << c.area.toString());
        const auto size = ZornaEditor::sizeWithin ({ c.width, c.height }, c.area);
        CHECK (size.x == c.fittedWidth);
        CHECK (size.y == c.fittedHeight);
    }
}

TEST_CASE ("On a small screen the stored scale opens a window that fits the screen", "[editor][window]")
{
    // The child runs this case on a 1024 x 768 display of its own.
    if (childcase::ranOnDisplayOfItsOwn ("ZORNA_TEST_SMALL_SCREEN", "1024x768x24", "On a small screen the stored scale opens a window that fits the screen"))
        return;

    REQUIRE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr);
    REQUIRE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.getWidth() == 1024);

    EditorWindowFixture f ({}, 2.0f);
    CHECK (f.editor->getWidth() == 1024);
    CHECK (f.editor->getHeight() == 508);
    CHECK (f.editor->getUIScale() == Approx (1024.0 / 1330.0).epsilon (1e-6));

    // The fitted size was the display's, not the user's: the stored scale stays, and
    // the next window is fitted again (a larger screen would open it whole).
    {
        const auto window = f.showOpened();
        CHECK (f.editor->getWidth() == 1024);
    }

    CHECK (f.processor->getGuiScale() == 2.0f);
    CHECK (f.processor->getSettingsFile()->getDoubleValue ("gui_scale") == Approx (2.0));
    f.closeEditor();
    f.openEditor();
    CHECK (f.editor->getWidth() == 1024);
    CHECK (f.processor->getGuiScale() == 2.0f);
}

TEST_CASE ("With the editor open and refreshing, the audio thread neither allocates nor takes a lock", "[editor][window][realtime]")
{
    EditorWindowFixture f;
    f.addSoundingZones (2);
    DesktopWindow window (*f.editor);
    f.processor->setRateAndBufferSizeDetails (44100.0, 256);
    f.processor->prepareToPlay (44100.0, 256);

    std::atomic<bool> finished { false };
    size_t allocations = 0, locks = 0;
    int mostVoices = 0;

    // A host's audio thread: notes, controllers, the wheels and automation of
    // every host parameter on every block, so the page has something to show at
    // every tick.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (f.processor->getTotalNumOutputChannels(), 256);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);

        auto block = [&] (int n)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + n % 40, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, n % 128), 10);
            midi.addEvent (juce::MidiMessage::pitchWheel (1, (n * 97) % 16384), 20);

            if (n % 8 == 7)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 30);

            f.processor->processBlock (buffer, midi);

            // Every host parameter is automated from this thread, as hosts do: the
            // play mode, the macros and the effects' switches and values too.
            for (int i = 0; i < Zorna::numHostParameters; ++i)
                f.processor->setParameter (i, (float) ((n * 7 + i * 13) % 100) / 100.0f);

            f.processor->setParameter (0, (float) (n % 100) / 100.0f);
            f.processor->setParameter (8, (float) (n % 50) / 50.0f);
            mostVoices = juce::jmax (mostVoices, f.processor->getNumActiveVoices());
        };

        for (int n = 0; n < 50; ++n)   // the voices' and queues' first use
            block (n);

        {
            allocationcounter::Scope counter;

            for (int n = 50; n < 450; ++n)
                block (n);

            allocations = counter.getCount();
            locks = counter.getLockCount();
        }

        finished.store (true);
    });

    int ticks = 0;

    while (! finished.load())
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        f.page().pollChanges();
        ++ticks;
    }

    audio.join();
    f.processor->releaseResources();

    CHECK (ticks > 0);
    CHECK (mostVoices > 0);
    CHECK (allocations == 0);

    if (allocationcounter::Scope::countsLocks())
        CHECK (locks == 0);
}

TEST_CASE ("The About box names the product and its version, and survives the editor closing under it", "[editor][window][about]")
{
    EditorWindowFixture f;

    SECTION ("answered with Ok")
    {
        DesktopWindow window (*f.editor);
        ModalDriver driver;
        juce::String title, message, button;
        bool ownLookAndFeel = false;

        driver.answer ([&] (juce::Component& modal)
        {
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (&modal))
            {
                title = alert->getName();
                // The framework keeps the message in a hidden label for screen readers.
                if (auto* label = findChildren<juce::Label> (*alert)[0])
                    message = label->getText();
                ownLookAndFeel = &alert->getLookAndFeel() == f.processor->getLookAndFeel();

                if (auto* ok = findChildren<juce::TextButton> (*alert)[0])
                    button = ok->getButtonText();
            }

            return 1;
        });

        f.editor->showAboutBox();
        REQUIRE (driver.runUntilAnswered());
        CHECK (driver.getNumAnswered() == 1);
        CHECK (title == "Varnex Zorna ");
        CHECK (message == "Varnex Zorna . VERSION 1.8.0");
        CHECK (button == "Ok");
        CHECK (ownLookAndFeel);
    }

    SECTION ("the host closes the editor while the box is open")
    {
        ModalDriver driver;
        driver.answer ([&] (juce::Component&)
        {
            f.closeEditor();
            return 1;
        });

        juce::Component::SafePointer<ZornaEditor> editor (f.editor.get());
        editor->showAboutBox();
        REQUIRE (driver.runUntilAnswered());
        CHECK (editor == nullptr);
        CHECK (f.processor->getActiveEditor() == nullptr);
    }
}

TEST_CASE ("Closing and opening the window while the host restores states on its own thread never crashes", "[editor][window][lifecycle]")
{
    EditorWindowFixture f;
    f.addSoundingZones (2);
    juce::MemoryBlock state;
    f.processor->getStateInformation (state);
    REQUIRE (state.getSize() > 0);
    f.closeEditor();

    std::atomic<bool> running { true };
    std::atomic<int> restores { 0 };

    // Hosts restore from whatever thread they load a project on.
    std::thread host ([&]
    {
        while (running.load())
        {
            f.processor->setStateInformation (state.getData(), (int) state.getSize());
            ++restores;
        }
    });

    for (int i = 0; i < 40 || restores.load() < 5; ++i)
    {
        f.openEditor();
        f.page().pollChanges();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        f.closeEditor();

        if (i > 2000)
            break;
    }

    running.store (false);
    host.join();

    CHECK (restores.load() >= 5);
    f.openEditor();
    CHECK (EditorWindowFixture::pumpUntil ([&]
    {
        f.page().pollChanges();
        return f.processor->getCurrentProgramRecord()->get_num_zones() == 2;
    }));
}

TEST_CASE ("A state restored on a host thread returns without the message thread, replaces no record while it reads, and goes in at its next turn", "[editor][window][lifecycle][threads]")
{
    EditorWindowFixture f;
    f.addSoundingZones (3);
    constexpr int masterVolume = 0;
    f.processor->setParameter (masterVolume, 0.25f);
    juce::MemoryBlock threeZones;
    f.processor->getStateInformation (threeZones);
    f.processor->deleteZone (f.processor->getCurrentProgram(), 2);
    f.processor->setParameter (masterVolume, 0.75f);
    auto* program = f.processor->getCurrentProgramRecord();
    REQUIRE (program->get_num_zones() == 2);
    auto* hostParameter = f.processor->getParameters()[masterVolume];

    f.processor->setRateAndBufferSizeDetails (44100.0, 256);
    f.processor->prepareToPlay (44100.0, 256);

    std::mutex lock;
    std::condition_variable changed;
    bool restoreReturned = false;

    const bool closeEditorWhileReading = GENERATE (false, true);
    INFO ((closeEditorWhileReading ? "the editor closes while the restore is pending" : "the editor stays open"));
    std::thread host;
    int zonesWhileReading = -1;
    bool returnedWhileReading = false, pendingWhileReading = false, answersRestored = false;
    float loudestWhilePending = -1.0f, hostSeesWhilePending = -1.0f, viewsSeeWhilePending = -1.0f;

    // A view's work on the message thread: it reads the current program's zones
    // while the host restores a state with three zones on its own thread, and
    // the host plays a note meanwhile.
    juce::MessageManager::callAsync ([&]
    {
        const int zonesBefore = program->get_num_zones();

        host = std::thread ([&]
        {
            f.processor->setStateInformation (threeZones.getData(), (int) threeZones.getSize());

            // What the host saves now is what it restored, byte for byte.
            juce::MemoryBlock saved;
            f.processor->getStateInformation (saved);
            answersRestored = saved == threeZones;

            // The host's parameters show the restored state; the views, the records they show.
            hostSeesWhilePending = hostParameter->getValue();
            viewsSeeWhilePending = f.processor->getParameterForHost (masterVolume);

            juce::AudioBuffer<float> buffer (f.processor->getTotalNumOutputChannels(), 256);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            f.processor->processBlock (buffer, midi);
            loudestWhilePending = buffer.getMagnitude (0, buffer.getNumSamples());

            const std::lock_guard<std::mutex> sl (lock);
            restoreReturned = true;
            changed.notify_all();
        });

        {
            // The old wait for this thread would never end here: the limit turns it into a failure.
            std::unique_lock<std::mutex> sl (lock);
            returnedWhileReading = changed.wait_for (sl, std::chrono::seconds (30), [&] { return restoreReturned; });
        }

        pendingWhileReading = f.processor->isRestorePending();
        zonesWhileReading = program->get_num_zones() - zonesBefore;

        if (closeEditorWhileReading)
            f.closeEditor();
    });

    REQUIRE (EditorWindowFixture::pumpUntil ([&]
    {
        const std::lock_guard<std::mutex> sl (lock);
        return restoreReturned;
    }));

    host.join();

    CHECK (returnedWhileReading);
    CHECK (pendingWhileReading);
    CHECK (zonesWhileReading == 0);
    CHECK (answersRestored);
    CHECK (hostSeesWhilePending == 0.25f);
    CHECK (viewsSeeWhilePending == 0.75f);
    // Nothing plays while the records wait, rather than the bank they replace.
    CHECK (loudestWhilePending == 0.0f);

    // The message thread's next turn put the records in.
    CHECK (EditorWindowFixture::pumpUntil ([&] { return program->get_num_zones() == 3; }));
    CHECK_FALSE (f.processor->isRestorePending());
    CHECK (hostParameter->getValue() == 0.25f);
    CHECK (f.processor->getParameterForHost (masterVolume) == 0.25f);
    f.processor->releaseResources();
}

TEST_CASE ("A parameter the host sets while a restore waits for the message thread is in the next saved state, and stays once the records are in", "[editor][window][threads]")
{
    EditorWindowFixture f;
    f.addSoundingZones (2);
    constexpr int masterVolume = 0, firstMacro = HostParameters::firstMacro;
    f.processor->setParameter (masterVolume, 0.25f);
    f.processor->setParameter (firstMacro, 0.1f);
    juce::MemoryBlock restored;
    f.processor->getStateInformation (restored);
    f.processor->setParameter (masterVolume, 0.75f);
    auto* volume = f.processor->getParameters()[masterVolume];
    auto* macro = f.processor->getParameters()[firstMacro];

    // What a state holds, read back by a processor of its own.
    const auto heldBy = [] (const juce::MemoryBlock& state)
    {
        auto reader = std::make_unique<Zorna>();
        reader->setStateInformation (state.getData(), (int) state.getSize());
        return std::make_pair (reader->getParameterForHost (masterVolume),
                               reader->getCurrentProgramRecord()->macros[0].value);
    };

    std::mutex lock;
    std::condition_variable changed;
    bool done = false, pendingWhileSaving = false;
    float hostSeesVolume = -1.0f, hostSeesMacro = -1.0f;
    juce::MemoryBlock savedWhilePending;

    // The host restores on its own thread while the view is open, sets two
    // parameters and saves, all before the message thread's next turn.
    juce::MessageManager::callAsync ([&]
    {
        std::thread host ([&]
        {
            f.processor->setStateInformation (restored.getData(), (int) restored.getSize());
            volume->setValue (0.5f);
            macro->setValue (0.9f);
            hostSeesVolume = volume->getValue();
            hostSeesMacro = macro->getValue();
            pendingWhileSaving = f.processor->isRestorePending();
            f.processor->getStateInformation (savedWhilePending);

            const std::lock_guard<std::mutex> sl (lock);
            done = true;
            changed.notify_all();
        });

        std::unique_lock<std::mutex> sl (lock);
        changed.wait_for (sl, std::chrono::seconds (30), [&] { return done; });
        sl.unlock();
        host.join();
    });

    REQUIRE (EditorWindowFixture::pumpUntil ([&]
    {
        const std::lock_guard<std::mutex> sl (lock);
        return done;
    }));

    REQUIRE (pendingWhileSaving);
    CHECK (hostSeesVolume == 0.5f);
    CHECK (hostSeesMacro == 0.9f);

    const auto whilePending = heldBy (savedWhilePending);
    CHECK (whilePending.first == 0.5f);
    CHECK (whilePending.second == 0.9f);

    // Once the records are in, the host's sets are what plays and what is saved.
    REQUIRE (EditorWindowFixture::pumpUntil ([&] { return ! f.processor->isRestorePending(); }));
    CHECK (f.processor->getParameterForHost (masterVolume) == 0.5f);
    CHECK (f.processor->getCurrentProgramRecord()->macros[0].value == 0.9f);
    CHECK (volume->getValue() == 0.5f);

    juce::MemoryBlock savedAfter;
    f.processor->getStateInformation (savedAfter);
    const auto after = heldBy (savedAfter);
    CHECK (after.first == 0.5f);
    CHECK (after.second == 0.9f);
}

TEST_CASE ("The options menu's scales are fitted to the screen as the opening window is", "[editor][window][menus]")
{
    // The child runs this case on a 1600 x 1000 display of its own.
    if (childcase::ranOnDisplayOfItsOwn ("ZORNA_TEST_MENU_SCREEN", "1600x1000x24", "The options menu's scales are fitted to the screen as the opening window is"))
        return;

    REQUIRE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr);
    REQUIRE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.getWidth() == 1600);

    EditorWindowFixture f;
    DesktopWindow window (*f.editor);
    const struct { int id; int width, height; } cases[] = {
        { OptionsMenu::scaling200, 1600, 794 },   // 2660 x 1320 would hide the resize corner
        { OptionsMenu::scaling80,  1064, 528 },
        { OptionsMenu::scaling150, 1600, 794 },
        { OptionsMenu::scaling100, 1330, 660 },
    };
    ModalDriver driver;

    for (const auto& c : cases)
    {
        INFO (c.id);
        driver.dismissWith (c.id);
        f.editor->showOptionsMenu();
        REQUIRE (driver.runUntilAnswered());
        CHECK (f.editor->getWidth() == c.width);
        CHECK (std::abs (f.editor->getHeight() - c.height) <= 1);
        CHECK (f.processor->getGuiScale() == Approx ((double) c.width / 1330.0).epsilon (1e-6));
    }
}
