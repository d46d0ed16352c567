// Sample edits behind a progress window. While the window is open its message
// loop runs, and a host may restore its state right then, replacing the
// program the edit works on. The edit must read only its own copy, look its
// zone up again afterwards, and write nothing into the program the host put
// there. The restore is sent through the window's own message loop, while the
// edit's work is running (the work waits for it).
//
// Needs an X display (the progress window is a real window).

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
        MakeAction action;
        bool undoRunsInBackground;     // its undo builds a new sample too
    };

    const std::vector<LargeEdit>& largeEdits()
    {
        static const std::vector<LargeEdit> all {
            { "reverse", makes<ActionReverse>(), false },
            { "fade out", makes<ActionFadeOut> (0.3), false },
            { "mix paste", makes<ActionEditMixPaste>(), false },
            { "cut", makes<ActionEditCut>(), true },
            { "paste", makes<ActionEditPaste>(), true },
            { "trim", makes<ActionEditTrim>(), false },
            { "insert silence", makes<ActionInsertSilence> (1.0), true },
            { "resample", makes<ActionResampleZone> (48000.0), false },
        };

        return all;
    }

    /** An editor the processor made, and a hook that restores a host state
        from the progress window's message loop while the edit's work waits. */
    struct WindowedEdits
    {
        WindowedEdits()
        {
            fillLongZone (processor);
            editor.reset (processor.createEditorIfNeeded());
            REQUIRE (editor != nullptr);
            REQUIRE (processor.runsBackgroundWorkInWindow());
        }

        ~WindowedEdits()
        {
            processor.setBackgroundWorkObserver ({});
            editor.reset();
        }

        /** The next background work waits until the state was restored through the message loop. */
        void restoreDuringNextWork (const juce::MemoryBlock& state)
        {
            processor.setBackgroundWorkObserver ([this, &state]
            {
                if (restoreRequested.exchange (true))
                    return;

                juce::WaitableEvent restored;
                juce::MessageManager::callAsync ([this, &state, &restored]
                {
                    processor.setStateInformation (state.getData(), (int) state.getSize());
                    restored.signal();
                });

                // Bounded only so that a broken loop fails the test instead of hanging it.
                restoreDelivered = restored.wait (120000);
            });
        }

        guitest::TemporaryDataFolder data;
        Zorna processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::atomic<bool> restoreRequested { false };
        std::atomic<bool> restoreDelivered { false };
    };

    /** The bank a processor holds after restoring the state. */
    std::string restoredImage (const juce::MemoryBlock& state)
    {
        Zorna reference;
        reference.setStateInformation (state.getData(), (int) state.getSize());
        return imageOf (reference);
    }
}

TEST_CASE ("Large edits behind a progress window give what they give when run directly", "[editing][background]")
{
    for (const auto& e : largeEdits())
    {
        DYNAMIC_SECTION (e.what)
        {
            Zorna direct;
            fillLongZone (direct);
            REQUIRE (editing::runAction (direct, e.action (direct), "edit"));

            WindowedEdits windowed;
            const auto before = imageOf (windowed.processor);
            bool workRan = false;
            windowed.processor.setBackgroundWorkObserver ([&workRan] { workRan = true; });

            REQUIRE (editing::runAction (windowed.processor, e.action (windowed.processor), "edit"));
            CHECK (workRan);     // it did run behind the window
            CHECK (imageOf (windowed.processor) == imageOf (direct));

            windowed.processor.undoLastAction();
            CHECK (imageOf (windowed.processor) == before);
        }
    }
}

TEST_CASE ("A host state restored while a large edit runs behind its progress window is left as restored, and the edit fails",
           "[editing][background][undo]")
{
    const auto state = otherState();
    const auto expected = restoredImage (state);

    for (const auto& e : largeEdits())
    {
        DYNAMIC_SECTION (e.what << " while performed")
        {
            WindowedEdits windowed;
            windowed.restoreDuringNextWork (state);

            CHECK_FALSE (editing::runAction (windowed.processor, e.action (windowed.processor), "edit"));
            CHECK (windowed.restoreDelivered);
            CHECK (imageOf (windowed.processor) == expected);
            CHECK_FALSE (windowed.processor.canUndo());
            CHECK_FALSE (windowed.processor.canRedo());
        }

        if (! e.undoRunsInBackground)
            continue;

        DYNAMIC_SECTION (e.what << " while undone")
        {
            WindowedEdits windowed;
            REQUIRE (editing::runAction (windowed.processor, e.action (windowed.processor), "edit"));
            windowed.restoreDuringNextWork (state);

            windowed.processor.undoLastAction();
            CHECK (windowed.restoreDelivered);
            CHECK (imageOf (windowed.processor) == expected);

            // The history went with the programs it was about.
            pump();
            CHECK_FALSE (windowed.processor.canUndo());
            CHECK_FALSE (windowed.processor.canRedo());
        }
    }
}
