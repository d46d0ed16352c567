// Large sample edits with an editor open. An undoable edit is done when its
// perform, undo or redo returns, so its work runs right there, on the message
// thread, with no progress window whose loop could let a host replace the
// program under it: a host state restore sent meanwhile is handled after the
// edit, and finds the history to clear.
//
// Needs an X display (the editor is a real window).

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

    /** An editor the processor made, as a host makes one. */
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
            editor.reset();
        }

        guitest::TemporaryDataFolder data;
        Zorna processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };

    /** The bank a processor holds after restoring the state. */
    std::string restoredImage (const juce::MemoryBlock& state)
    {
        Zorna reference;
        reference.setStateInformation (state.getData(), (int) state.getSize());
        return imageOf (reference);
    }
}

TEST_CASE ("Large edits with an editor open give what they give without one, in one step", "[editing][background]")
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

            REQUIRE (editing::runAction (windowed.processor, e.action (windowed.processor), "edit"));
            CHECK (windowed.processor.getNumBackgroundWindows() == 0);
            CHECK (imageOf (windowed.processor) == imageOf (direct));

            windowed.processor.undoLastAction();
            CHECK (windowed.processor.getNumBackgroundWindows() == 0);
            CHECK (imageOf (windowed.processor) == before);
        }
    }
}

TEST_CASE ("A host state restore sent while a large edit runs is handled after it, and clears the history",
           "[editing][background][undo]")
{
    const auto state = otherState();
    const auto expected = restoredImage (state);

    for (const auto& e : largeEdits())
    {
        DYNAMIC_SECTION (e.what << " while performed")
        {
            WindowedEdits windowed;
            bool restored = false;
            juce::MessageManager::callAsync ([&]
            {
                windowed.processor.setStateInformation (state.getData(), (int) state.getSize());
                restored = true;
            });

            REQUIRE (editing::runAction (windowed.processor, e.action (windowed.processor), "edit"));
            CHECK_FALSE (restored);

            waitfor::messageLoopUntil ([&] { return restored; });
            CHECK (imageOf (windowed.processor) == expected);
            pump();
            CHECK_FALSE (windowed.processor.canUndo());
            CHECK_FALSE (windowed.processor.canRedo());
        }

        if (! e.undoRunsInBackground)
            continue;

        DYNAMIC_SECTION (e.what << " while undone")
        {
            WindowedEdits windowed;
            REQUIRE (editing::runAction (windowed.processor, e.action (windowed.processor), "edit"));
            bool restored = false;
            juce::MessageManager::callAsync ([&]
            {
                windowed.processor.setStateInformation (state.getData(), (int) state.getSize());
                restored = true;
            });

            windowed.processor.undoLastAction();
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
