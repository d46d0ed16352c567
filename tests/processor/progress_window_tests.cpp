// The progress windows of loads, saves, sampling runs and the scanner's check of
// a plug-in, with an editor open as a host opens one. The call returns while its
// window is open, the message loop goes on (a timer of the test's own keeps
// firing, as a host's would), and the outcome arrives later, on the message
// thread. Closing the editor under an open window ends it: nothing half-done is
// committed, nothing is shown later, nothing crashes.
//
// Needs an X display (the editor and the windows are real windows).

#include "support/BackgroundWorkFixture.h"
#include "support/EditingFixture.h"
#include "support/FilesFixture.h"
#include "support/GuiFixture.h"
#include "support/HostedPluginFixtures.h"
#include "support/LogCapture.h"
#include "support/MenuDriver.h"
#include "editor/ZornaEditor.h"
#include "host/PluginScanCheck.h"
#include "host/sampling/ZornaHostSamplingProgressWindow.h"

#include <atomic>

using namespace editingfixture;
using hostedfixtures::Format;

namespace
{
    /** A processor with an editor open (the host's, so runInBackground shows its
        window), a bank to load and save, and work that waits while the test looks. */
    struct OpenEditor
    {
        OpenEditor()
        {
            fillBank (*fixture.processor);
            editor = fixture.openActiveEditor();
            REQUIRE (processor().runsBackgroundWorkInWindow());

            // Each work waits until the test lets it go, or its window ends.
            processor().setBackgroundWorkObserver ([this]
            {
                while (! released.load() && ! juce::Thread::currentThreadShouldExit())
                    juce::Thread::sleep (1);
            });
        }

        ~OpenEditor()
        {
            processor().setBackgroundWorkObserver ({});
            editor.reset();
        }

        Zorna& processor() const   { return *fixture.processor; }

        guitest::EditorFixture fixture;
        std::unique_ptr<ZornaEditor> editor;
        std::atomic<bool> released { false };
    };

    juce::File scratchFolder (const juce::String& name)
    {
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("zorna-progress-" + name);
        folder.deleteRecursively();
        REQUIRE (folder.createDirectory().wasOk());
        return folder;
    }

    /** A bank file whose programs differ from fillBank's. */
    juce::File otherBankFile (const juce::File& folder)
    {
        Zorna other;
        fillBank (other);
        other.getProgramRecord (0)->set_name ("Other bank");
        other.getProgramRecord (5)->clear();
        const auto file = folder.getChildFile ("other.mqk");
        REQUIRE (waitfor::saveBankFile (other, file, true).isEmpty());
        return file;
    }

    /** One command with a progress window: it starts, and says what it changed. */
    struct FileCommand
    {
        const char* what;
        std::function<void (Zorna&, const juce::File& folder, Zorna::FileDone)> start;
        std::function<void (Zorna&, const juce::File& folder)> checkDone;   // after it ended by itself
    };

    const std::vector<FileCommand>& fileCommands()
    {
        static const std::vector<FileCommand> all {
            { "load bank",
              [] (Zorna& p, const juce::File& folder, Zorna::FileDone done) { p.loadBankFile (otherBankFile (folder), std::move (done)); },
              [] (Zorna& p, const juce::File&) { CHECK (p.getProgramName (0) == "Other bank"); CHECK (p.canUndo()); } },
            { "load program",
              [] (Zorna& p, const juce::File& folder, Zorna::FileDone done)
              {
                  Zorna other;
                  fillBank (other);
                  other.getProgramRecord (2)->set_name ("Other program");
                  const auto file = folder.getChildFile ("other.mqr");
                  REQUIRE (waitfor::saveProgramFile (other, 2, file, true).isEmpty());
                  p.loadProgramFile (7, file, std::move (done));
              },
              [] (Zorna& p, const juce::File&) { CHECK (p.getProgramName (7) == "Other program"); CHECK (p.canUndo()); } },
            { "save bank",
              [] (Zorna& p, const juce::File& folder, Zorna::FileDone done) { p.saveBankFile (folder.getChildFile ("saved.mqk"), true, std::move (done)); },
              [] (Zorna&, const juce::File& folder) { CHECK (folder.getChildFile ("saved.mqk").existsAsFile()); } },
            { "save program",
              [] (Zorna& p, const juce::File& folder, Zorna::FileDone done) { p.saveProgramFile (1, folder.getChildFile ("saved.mqr"), true, std::move (done)); },
              [] (Zorna&, const juce::File& folder) { CHECK (folder.getChildFile ("saved.mqr").existsAsFile()); } },
        };

        return all;
    }
}

TEST_CASE ("Loads and saves behind their progress window leave the message loop running", "[processor][background][gui]")
{
    for (const auto& command : fileCommands())
    {
        DYNAMIC_SECTION (command.what)
        {
            OpenEditor open;
            open.processor().setUndoEnabled (true);
            const auto folder = scratchFolder ("running");
            auto outcome = std::make_shared<std::optional<juce::String>>();

            command.start (open.processor(), folder, [outcome] (const juce::String& error) { *outcome = error; });

            // Back from the call with the window open and the work not done.
            CHECK_FALSE (outcome->has_value());
            CHECK (open.processor().getNumBackgroundWindows() == 1);

            waitfor::TickingTimer timer;
            waitfor::messageLoopUntil ([&] { return timer.ticks >= 3; });
            CHECK (open.processor().getNumBackgroundWindows() == 1);
            CHECK_FALSE (outcome->has_value());

            open.released = true;
            waitfor::messageLoopUntil ([&] { return outcome->has_value(); });
            CHECK (**outcome == "");
            CHECK (open.processor().getNumBackgroundWindows() == 0);
            command.checkDone (open.processor(), folder);
            folder.deleteRecursively();
        }
    }
}

TEST_CASE ("Closing the editor under the progress window of a load or save changes nothing", "[processor][background][gui]")
{
    for (const auto& command : fileCommands())
    {
        DYNAMIC_SECTION (command.what)
        {
            OpenEditor open;
            open.processor().setUndoEnabled (true);
            const auto folder = scratchFolder ("closed");
            const auto before = imageOf (open.processor());
            auto outcome = std::make_shared<std::optional<juce::String>>();

            command.start (open.processor(), folder, [outcome] (const juce::String& error) { *outcome = error; });
            REQUIRE (open.processor().getNumBackgroundWindows() == 1);

            open.editor.reset();
            CHECK (open.processor().getNumBackgroundWindows() == 0);
            CHECK (juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0);

            waitfor::messageLoopUntil ([&] { return outcome->has_value(); });
            CHECK (**outcome == Zorna::getEndedWorkText());
            CHECK (imageOf (open.processor()) == before);
            CHECK_FALSE (open.processor().canUndo());
            // Neither the saved file nor the temporary one it is written to.
            CHECK (folder.findChildFiles (juce::File::findFiles, false, "saved.*").isEmpty());
            CHECK (folder.findChildFiles (juce::File::findFiles, false, "Zorna_*").isEmpty());
            folder.deleteRecursively();
        }
    }
}

//==============================================================================
namespace
{
    /** An open editor over a processor hosting the sine fixture, program 0 with one marker zone. */
    struct SamplingEditor
    {
        SamplingEditor()
        {
            auto& p = *fixture.processor;
            p.setRateAndBufferSizeDetails (44100.0, 512);
            p.prepareToPlay (44100.0, 512);
            host().setScanTimeLimit (hostedfixtures::workingPluginScanLimitMs);
            juce::String error;
            REQUIRE (host().loadHostedPlugin (host().instrumentSlot, error, hostedfixtures::plugin ("ZornaTestSine", Format::vst2)) == "");
            p.setCurrentProgram (0);
            p.setUndoEnabled (true);
            REQUIRE (p.getProgramRecord (0)->add_zone().allocate_samples (1, 1000, true));
            editor = fixture.openActiveEditor();
        }

        SamplerHost& host() const   { return fixture.processor->getSamplerHost(); }

        guitest::EditorFixture fixture;
        std::unique_ptr<ZornaEditor> editor;
    };

    /** Many long zones: a run that lasts far longer than the test looks at it. */
    HostSamplingOptions longRun()
    {
        HostSamplingOptions options;
        options.note_min = 0;
        options.note_max = 119;
        options.note_step = 1;
        options.duration = 6.0;
        options.channels = 2;
        return options;
    }

    ZornaHostSamplingProgressWindow* samplingWindowOnTop()
    {
        if (auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0))
            return dynamic_cast<ZornaHostSamplingProgressWindow*> (modal);

        return nullptr;
    }
}

TEST_CASE ("A sampling run's window leaves the message loop running, and closing the editor cancels the run",
           "[host][sampling][background][gui]")
{
    SamplingEditor rig;
    LogCapture log;
    const auto before = imageOf (*rig.fixture.processor);
    bool ended = false;

    rig.host().runSampling (longRun(), SamplerHost::SamplingWindows::shown, [&ended] (SamplingResult) { ended = true; });
    CHECK (rig.host().isSamplingRunOpen());
    REQUIRE (samplingWindowOnTop() != nullptr);

    waitfor::TickingTimer timer;
    waitfor::messageLoopUntil ([&]
    {
        auto* window = samplingWindowOnTop();
        return timer.ticks >= 3 && window != nullptr && window->getShownProgress() > 0.0;
    });
    CHECK (rig.host().isSamplingRunOpen());

    rig.editor.reset();
    CHECK_FALSE (rig.host().isSamplingRunOpen());
    CHECK (juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0);

    // No summary comes later, and nothing was stored.
    const int ticks = timer.ticks;
    waitfor::messageLoopUntil ([&] { return timer.ticks >= ticks + 10; });
    CHECK (juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0);
    CHECK_FALSE (ended);
    CHECK (imageOf (*rig.fixture.processor) == before);
    CHECK_FALSE (rig.fixture.processor->canUndo());
    CHECK (log.text().contains ("Zorna> Host: User cancelled operation..."));

    // The instrument plays again.
    const juce::ScopedLock sl (rig.host().instrumentSlot.lock);
    CHECK (rig.host().instrumentSlot.isReady());
    CHECK (rig.host().instrumentSlot.enabled);
}

//==============================================================================
TEST_CASE ("The scanner's check of a plug-in runs behind a window with Cancel, which refuses the plug-in at once",
           "[host][background][gui]")
{
    guitest::EditorFixture fixture;
    auto& host = fixture.processor->getSamplerHost();
    const auto hanging = hostedfixtures::badPlugin ("ZornaTestHang", Format::vst2);

    // Only Cancel can end this check.
    host.setScanTimeLimit (24 * 3600 * 1000);
    auto editor = fixture.openActiveEditor();

    SECTION ("Cancel")
    {
        // Here only: the log file's folder is the first run's fixture's.
        LogCapture log;
        guitest::ModalDriver driver;
        waitfor::TickingTimer timer;
        juce::String title;

        driver.answer ([&] (juce::Component& modal)
        {
            if (timer.ticks < 3)
                return guitest::ModalDriver::notYet;

            title = modal.getName();

            for (auto* button : guitest::findChildren<juce::TextButton> (modal))
                if (button->getButtonText() == "Cancel")
                    guitest::clickOnScreen (*button, button->getLocalBounds().getCentre());

            return guitest::ModalDriver::closesItself;
        });

        const auto error = waitfor::loadHostedInstrument (*fixture.processor, hanging);
        CHECK (title == "Varnex Zorna - Checking " + hanging.getFileName() + "...");
        CHECK (timer.ticks >= 3);
        CHECK (error == pluginscan::Result { pluginscan::Outcome::cancelled, 0 }.describe (0));
        CHECK (log.text().contains ("Zorna> Host: Check of plugin " + hanging.getFileName() + " cancelled..."));
    }

    SECTION ("closing the editor")
    {
        auto outcome = std::make_shared<std::optional<juce::String>>();
        fixture.processor->loadHostedInstrument (hanging, [outcome] (const juce::String& error) { *outcome = error; });
        CHECK (fixture.processor->getNumBackgroundWindows() == 1);

        waitfor::TickingTimer timer;
        waitfor::messageLoopUntil ([&] { return timer.ticks >= 3; });
        editor.reset();

        waitfor::messageLoopUntil ([&] { return outcome->has_value(); });
        CHECK (**outcome == Zorna::getEndedWorkText());
    }

    // Refused without an error alert, the slot as it was.
    CHECK (juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0);
    CHECK (fixture.processor->getNumBackgroundWindows() == 0);
    const juce::ScopedLock sl (host.instrumentSlot.lock);
    CHECK (host.instrumentSlot.instance == nullptr);
}
