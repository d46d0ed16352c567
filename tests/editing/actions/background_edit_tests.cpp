// Large sample edits from the sample editor's commands with an editor open. The
// edit's new data is computed behind a progress window while the message loop
// goes on (a timer of the test's own keeps firing, as a host's would); the zone
// changes only in the window's callback, where the undoable step is performed
// with what was computed. A host may replace the program while the window is
// open (a state restore, a deleted zone, other sample data): the edit then
// writes nothing. Closing the editor under the window commits nothing. Undo and
// redo run directly and restore every bit.
//
// Needs an X display (the editor and the progress window are real windows).

#include "support/BackgroundWorkFixture.h"
#include "support/EditingFixture.h"
#include "support/GuiFixture.h"
#include "support/SampleEditFixture.h"
#include "editing/actions/BackgroundEdit.h"
#include "editing/actions/ClipboardActions.h"
#include "editing/actions/LengthActions.h"
#include "editing/actions/ResampleActions.h"
#include "editing/actions/WaveChangeActions.h"

#include <atomic>

using namespace editingfixture;
using namespace sampleeditfixture;

namespace
{
    constexpr int frames = 2500000;        // stereo: 5 M sample values; every edit below is a large one
    constexpr int selectFirst = 200000, selectCount = 1200000;

    void fillLongZone (Zorna& processor)
    {
        auto& program = *processor.getProgramRecord (0);
        program.clear();
        program.set_name ("Long");
        auto& zone = program.add_zone();
        zone.set_name ("Take");
        fillFrames (zone, 2, frames, [] (int ch, int i) { return (float) ((i * 13 + ch * 7) % 2001 - 1000) / 1000.0f; });
        zone.sample_rate = 44100;
        zone.loop_mode = 1;
        zone.loop_start = 300000;
        zone.loop_end = 1900000;
        zone.num_cues = 2;
        zone.cue_pos[0] = 100;
        zone.cue_pos[1] = 700000;
        selectFrameFractions (zone, selectFirst, selectCount);
        processor.copyToClipboard (&zone, 0, selectCount, 0);
    }

    /** A host state whose program 0 is another, short program. */
    juce::MemoryBlock otherState()
    {
        Zorna other;
        fillBank (other);
        juce::MemoryBlock state;
        other.getStateInformation (state);
        return state;
    }

    struct LargeEdit
    {
        const char* what;
        std::function<void (Zorna&)> command;     // the sample editor's command of the same edit
        bool undoRebuilds;                         // its undo builds a new sample
    };

    const std::vector<LargeEdit>& largeEdits()
    {
        static const std::vector<LargeEdit> all {
            { "reverse", [] (Zorna& p) { p.reverseSelection (0, 0); }, false },
            { "fade out", [] (Zorna& p) { p.fadeOutSelection (0, 0, 0.3); }, false },
            { "mix paste", [] (Zorna& p) { p.mixPasteSelection (0, 0); }, false },
            { "cut", [] (Zorna& p) { p.cutSelection (0, 0); }, true },
            { "paste", [] (Zorna& p) { p.pasteSelection (0, 0); }, true },
            { "trim", [] (Zorna& p) { p.trimToSelection (0, 0); }, false },
            { "insert silence", [] (Zorna& p) { p.insertSilence (0, 0, 1.0); }, true },
            { "resample", [] (Zorna& p) { p.resampleZone (0, 0, 48000.0); }, false },
        };

        return all;
    }

    /** An editor the processor made, as a host makes one, and a hook on the
        progress window's thread that holds the edit's work until the test lets
        it go (or the window ends), or until the message thread has replaced
        the zone. */
    struct WindowedEdits
    {
        WindowedEdits()
        {
            fillLongZone (processor);
            processor.setUndoEnabled (true);
            editor.reset (processor.createEditorIfNeeded());
            REQUIRE (editor != nullptr);
            REQUIRE (processor.runsBackgroundWorkInWindow());
        }

        ~WindowedEdits()
        {
            processor.setBackgroundWorkObserver ({});
            editor.reset();
        }

        void holdNextWork()
        {
            processor.setBackgroundWorkObserver ([this]
            {
                while (! released.load() && ! juce::Thread::currentThreadShouldExit())
                    juce::Thread::sleep (1);
            });
        }

        /** The next work waits until replace has run on the message thread, through its loop. */
        void replaceDuringNextWork (std::function<void (Zorna&)> replace)
        {
            processor.setBackgroundWorkObserver ([this, replace]
            {
                // A restore may show a window of its own: only the edit's work waits.
                if (replaceRequested.exchange (true))
                    return;

                juce::WaitableEvent replaced;
                juce::MessageManager::callAsync ([this, replace, &replaced]
                {
                    replace (processor);
                    imageAfterReplacement = imageOf (processor);
                    replaced.signal();
                });

                // Bounded only so that a broken loop fails the test instead of hanging it.
                replaceDelivered = replaced.wait (120000);
            });
        }

        guitest::TemporaryDataFolder data;
        Zorna processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::atomic<bool> released { false };
        std::atomic<bool> replaceRequested { false };
        std::atomic<bool> replaceDelivered { false };
        std::string imageAfterReplacement;
    };

    /** The bank a processor holds after restoring the state. */
    std::string restoredImage (const juce::MemoryBlock& state)
    {
        Zorna reference;
        reference.setStateInformation (state.getData(), (int) state.getSize());
        return imageOf (reference);
    }

    /** Turns the message loop until everything it was sent so far has run. */
    void messagesSentSoFarDelivered()
    {
        auto delivered = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        waitfor::messageLoopUntil ([delivered] { return *delivered; });
    }
}

TEST_CASE ("A large edit from the editor is computed behind a progress window while the message loop runs, and committed in its callback",
           "[editing][background][gui]")
{
    for (const auto& e : largeEdits())
    {
        DYNAMIC_SECTION (e.what)
        {
            // Without an editor the same command runs directly.
            Zorna direct;
            fillLongZone (direct);
            direct.setUndoEnabled (true);
            e.command (direct);
            const auto edited = imageOf (direct);
            REQUIRE (direct.getNumBackgroundWindows() == 0);
            REQUIRE (direct.canUndo());

            WindowedEdits windowed;
            windowed.holdNextWork();
            const auto before = imageOf (windowed.processor);
            REQUIRE (edited != before);

            e.command (windowed.processor);

            // Back from the command with the window open and the zone as it was.
            CHECK (windowed.processor.getNumBackgroundWindows() == 1);
            CHECK (imageOf (windowed.processor) == before);
            CHECK_FALSE (windowed.processor.canUndo());

            waitfor::TickingTimer timer;
            waitfor::messageLoopUntil ([&] { return timer.ticks >= 3; });
            CHECK (windowed.processor.getNumBackgroundWindows() == 1);
            CHECK (imageOf (windowed.processor) == before);

            windowed.released = true;
            waitfor::backgroundWindowsClosed (windowed.processor);
            CHECK (imageOf (windowed.processor) == edited);
            REQUIRE (windowed.processor.canUndo());

            // Undo and redo swap in what was kept and computed: every bit back, no window.
            windowed.processor.undoLastAction();
            CHECK (windowed.processor.getNumBackgroundWindows() == 0);
            CHECK (imageOf (windowed.processor) == before);

            windowed.processor.redoLastAction();
            CHECK (windowed.processor.getNumBackgroundWindows() == 0);
            CHECK (imageOf (windowed.processor) == edited);

            windowed.processor.undoLastAction();
            CHECK (imageOf (windowed.processor) == before);
        }
    }
}

TEST_CASE ("Closing the editor under the progress window of a large edit commits nothing", "[editing][background][gui]")
{
    for (const auto& e : largeEdits())
    {
        DYNAMIC_SECTION (e.what)
        {
            WindowedEdits windowed;
            windowed.holdNextWork();
            const auto before = imageOf (windowed.processor);

            e.command (windowed.processor);
            REQUIRE (windowed.processor.getNumBackgroundWindows() == 1);

            windowed.editor.reset();
            CHECK (windowed.processor.getNumBackgroundWindows() == 0);
            CHECK (juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0);

            // The ended window's callback arrives later, and drops the edit.
            messagesSentSoFarDelivered();
            pump();
            CHECK (imageOf (windowed.processor) == before);
            CHECK_FALSE (windowed.processor.canUndo());
        }
    }
}

TEST_CASE ("A zone replaced while a large edit is computed behind its progress window is left as replaced, and the edit writes nothing",
           "[editing][background][undo][gui]")
{
    const auto state = otherState();
    const auto expectedRestore = restoredImage (state);

    struct Replacement
    {
        const char* what;
        std::function<void (Zorna&)> replace;
        bool clearsHistory;
    };

    const std::vector<Replacement> replacements {
        { "host state restored", [state] (Zorna& p) { p.setStateInformation (state.getData(), (int) state.getSize()); }, true },
        { "zone deleted", [] (Zorna& p) { p.deleteZone (0, 0); }, false },
        // Same length and channels, other sample data.
        { "sample inverted", [] (Zorna& p) { REQUIRE (editing::runAction (p, std::make_unique<ActionInvert> (p, 0, 0), "invert")); }, false },
    };

    for (const auto& e : largeEdits())
    {
        for (const auto& r : replacements)
        {
            DYNAMIC_SECTION (e.what << ", " << r.what)
            {
                WindowedEdits windowed;
                windowed.replaceDuringNextWork (r.replace);

                e.command (windowed.processor);
                REQUIRE (windowed.processor.getNumBackgroundWindows() == 1);
                waitfor::messageLoopUntil ([&] { return windowed.replaceDelivered.load(); });
                waitfor::backgroundWindowsClosed (windowed.processor);
                messagesSentSoFarDelivered();
                pump();

                CHECK (imageOf (windowed.processor) == windowed.imageAfterReplacement);

                if (r.clearsHistory)
                {
                    CHECK (imageOf (windowed.processor) == expectedRestore);
                    CHECK_FALSE (windowed.processor.canUndo());
                    CHECK_FALSE (windowed.processor.canRedo());
                }
                else
                {
                    // Only the replacement is in the history: undo gives back the zone as it was.
                    REQUIRE (windowed.processor.canUndo());
                    windowed.processor.undoLastAction();
                    Zorna untouched;
                    fillLongZone (untouched);
                    CHECK (imageOf (windowed.processor) == imageOf (untouched));
                    CHECK_FALSE (windowed.processor.canUndo());
                }
            }
        }
    }
}

TEST_CASE ("A host state restore sent while a large edit is undone is handled after the undo, and clears the history",
           "[editing][background][undo]")
{
    const auto state = otherState();
    const auto expected = restoredImage (state);

    for (const auto& e : largeEdits())
    {
        if (! e.undoRebuilds)
            continue;

        DYNAMIC_SECTION (e.what)
        {
            WindowedEdits windowed;
            e.command (windowed.processor);
            waitfor::backgroundWindowsClosed (windowed.processor);
            REQUIRE (windowed.processor.canUndo());

            bool restored = false;
            juce::MessageManager::callAsync ([&]
            {
                windowed.processor.setStateInformation (state.getData(), (int) state.getSize());
                restored = true;
            });

            // Undo runs directly, with no window whose loop could deliver the restore meanwhile.
            windowed.processor.undoLastAction();
            CHECK (windowed.processor.getNumBackgroundWindows() == 0);
            CHECK_FALSE (restored);

            waitfor::messageLoopUntil ([&] { return restored; });
            CHECK (imageOf (windowed.processor) == expected);

            // The history went with the programs it was about.
            pump();
            CHECK_FALSE (windowed.processor.canUndo());
            CHECK_FALSE (windowed.processor.canRedo());
        }
    }
}
