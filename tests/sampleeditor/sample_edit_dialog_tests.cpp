// The fade, insert-silence and resample dialogs, answered through the modal
// component manager: what they show, the command they run, and its undo.

#include "support/SampleEditorWindowFixture.h"
#include "editor/dialogs/OpenDialogs.h"
#include "sampleeditor/SampleEditorWindow.h"
#include "widgets/combos/SampleRateComboBox.h"
#include "widgets/controls/EnvelopeSlopeEditor.h"

using namespace guitest;
using namespace sampleeditorfixture;

namespace
{
    // Holds one zone of 4410 frames, all at 0.5, shown by an editor in a desktop window, with an
    // empty undo history. On that flat level a changed sample stands out, and a step in the
    // history can only come from the command under test.
    struct DialogFixture
    {
        DialogFixture()
        {
            auto& zone = setUpZone (*f.processor, 4410);

            for (int i = 0; i < 4410; ++i)
                zone.get_channel_data (0)[i] = 0.5f;

            // The selection runs from 0.0 with length 1.0, the whole zone, so the fades reach both
            // its first and its last frame. The history is cleared after this, as the last step of
            // the setup: one undo() then leads back to exactly this state, and canUndo() is false
            // there.
            f.processor->changeSelection (0, 0, 0.0, 1.0, 0);
            f.processor->getUndoManager().clearUndoHistory();
        }

        Zone& zone() const { return zoneOf (*f.processor); }

        // Declared before the window because members are built in this order and destroyed in
        // reverse: the window needs f.editor to exist when it is made, and has to go before the
        // editor does.
        EditorWindowFixture f;
        std::unique_ptr<DesktopWindow> window = std::make_unique<DesktopWindow> (*f.editor);
    };

    // Turns the modal component handed to an answer callback into the alert window it should be. A
    // dialog of another type ends the test here instead of leading to a null pointer.
    juce::AlertWindow& alertOf (juce::Component& modal)
    {
        auto* alert = dynamic_cast<juce::AlertWindow*> (&modal);
        REQUIRE (alert != nullptr);
        return *alert;
    }
}

TEST_CASE ("The fade dialogs pass the chosen shape to the fade, which undoes in one step", "[sampleeditor][dialogs][gui]")
{
    for (bool fadeIn : { true, false })
    {
        INFO ((fadeIn ? "fade in" : "fade out"));
        DialogFixture d;
        ModalDriver driver;
        // Both start at values that the checks after the dialog reject, so a callback that never
        // ran cannot pass for a dialog with the right contents.
        double shownShape = -1.0;
        int kind = -1;

        // The answer is set up before the dialog opens and runs from runUntilAnswered(). Its
        // return value becomes the dialog's result, and 1 is the button that applies the fade.
        driver.answer ([&] (juce::Component& modal)
        {
            auto& alert = alertOf (modal);
            CHECK (alert.getName() == (fadeIn ? "Varnex Zorna - Fade In" : "Varnex Zorna - Fade Out"));
            auto* slope = findChildren<EnvelopeSlopeEditor> (alert).getFirst();
            REQUIRE (slope != nullptr);
            shownShape = slope->getValue();
            kind = slope->getCurveKind();
            CHECK (slope->getWidth() == 480);
            // The dialog opens at 0.0, so 0.5 is a real change. The straight line checked below
            // shows that this value, not the opening one, reached the fade.
            slope->setValue (0.5, false);
            return 1;
        });

        fadeIn ? d.f.editor->showFadeInDialog (0, 0) : d.f.editor->showFadeOutDialog (0, 0);
        REQUIRE (driver.runUntilAnswered());
        CHECK (shownShape == 0.0);
        // The same control serves both dialogs; its curve kind tells it which way to draw, 0 for
        // the fade in and 1 for the fade out.
        CHECK (kind == (fadeIn ? 0 : 1));

        const float* data = d.zone().get_channel_data (0);
        // A straight fade: silent at one end, the full level at the other.
        CHECK (std::abs (data[fadeIn ? 0 : 4409]) < 0.01f);
        CHECK (std::abs (data[fadeIn ? 4409 : 0] - 0.5f) < 0.01f);
        // Frame 2205 is halfway through 4410, where a straight fade has a gain of 0.5: 0.5 * 0.5 =
        // 0.25. A curved fade would miss this value while still meeting both ends.
        CHECK (std::abs (data[2205] - 0.25f) < 0.02f);

        CHECK (d.f.processor->getUndoManager().undo());
        // Compared exactly, because undo has to bring back the stored samples: the silent end of a
        // fade keeps nothing from which 0.5 could be calculated.
        CHECK (d.zone().get_channel_data (0)[0] == 0.5f);
        CHECK (d.zone().get_channel_data (0)[4409] == 0.5f);
        // One undo() was enough to empty the history, which proves that the fade recorded a single
        // step.
        CHECK_FALSE (d.f.processor->getUndoManager().canUndo());
    }
}

TEST_CASE ("The insert-silence dialog offers 0 to 10 seconds from 1.0, and Cancel inserts nothing", "[sampleeditor][dialogs][gui]")
{
    DialogFixture d;
    ModalDriver driver;
    driver.answer ([&] (juce::Component& modal)
    {
        auto& alert = alertOf (modal);
        CHECK (alert.getName() == "Varnex Zorna - Insert Silence");
        auto* slider = findChildren<juce::Slider> (alert).getFirst();
        REQUIRE (slider != nullptr);
        CHECK (slider->getValue() == 1.0);
        CHECK (slider->getMinimum() == 0.0);
        CHECK (slider->getMaximum() == 10.0);
        // 0.1 has no exact binary form, so the interval is compared approximately, unlike the
        // whole-number limits above.
        CHECK (slider->getInterval() == Approx (0.1));
        slider->setValue (0.5);
        return 1;
    });
    d.f.editor->showInsertSilenceDialog (0, 0);
    REQUIRE (driver.runUntilAnswered());
    // Half a second at 44100 Hz is 22050 frames, added to the 4410 already there.
    CHECK (d.zone().num_samples == 4410 + 22050);
    CHECK (d.f.processor->getUndoManager().undo());
    CHECK (d.zone().num_samples == 4410);

    // The second round starts from the undone state with nothing left to undo, so the false
    // canUndo() at the end shows that a result of 2 recorded no step either.
    driver.dismissWith (2);
    d.f.editor->showInsertSilenceDialog (0, 0);
    REQUIRE (driver.runUntilAnswered());
    CHECK (d.zone().num_samples == 4410);
    CHECK_FALSE (d.f.processor->getUndoManager().canUndo());
}

TEST_CASE ("The resample dialog starts at the zone's rate and converts to the chosen one", "[sampleeditor][dialogs][gui]")
{
    // Each rate is paired with the position it should have in the dialog's list, so the test
    // covers the list's order as well as the starting choice.
    const struct { int rate, index; } starts[] = { { 22050, 4 }, { 44056, 6 }, { 48000, 7 } };

    for (const auto& start : starts)
    {
        INFO ("zone at " << start.rate << " Hz");
        DialogFixture d;
        // Written straight into the zone, which adds no undo step, and before the dialog opens,
        // since the dialog takes its starting choice from it.
        d.zone().sample_rate = start.rate;
        ModalDriver driver;
        int shown = -1;

        driver.answer ([&] (juce::Component& modal)
        {
            auto& alert = alertOf (modal);
            CHECK (alert.getName() == "Varnex Zorna - Resample");
            auto* rates = findChildren<SampleRateComboBox> (alert).getFirst();
            REQUIRE (rates != nullptr);
            shown = rates->getSelectedIndex();
            rates->setSelectedIndex (8);   // 96000
            return 1;
        });

        d.f.editor->showResampleDialog (0, 0);
        REQUIRE (driver.runUntilAnswered());
        CHECK (shown == start.index);
        CHECK (d.zone().sample_rate == 96000);
        // The length grows with the rate: from 22050 Hz, 4410 * 96000 / 22050 = 19200 frames, from
        // 48000 Hz 8820. For 44056 Hz the result is about 9609.6, not a whole number, hence the
        // margin of two frames.
        CHECK (std::abs (d.zone().num_samples - (int) std::lround (4410.0 * 96000.0 / start.rate)) <= 2);
        CHECK (d.f.processor->getUndoManager().undo());
        // Rate and length have to come back together, or the restored audio would play at the
        // wrong pitch.
        CHECK (d.zone().sample_rate == start.rate);
        CHECK (d.zone().num_samples == 4410);
    }

    // Without the zone no window opens.
    DialogFixture d;
    ModalDriver driver;
    d.f.editor->showResampleDialog (0, 5);
    // Program 0 has no zone 5 and no answer was set up, so there is nothing to wait for; the count
    // of 0 confirms that no dialog was answered.
    REQUIRE (driver.runUntilAnswered());
    CHECK (driver.getNumAnswered() == 0);
}

TEST_CASE ("An editor closed while a sample-edit dialog is open applies nothing and survives, docked or windowed", "[sampleeditor][dialogs][gui]")
{
    const struct { const char* name; std::function<void (ZornaEditor&)> open; } dialogs[] = {
        { "fade in",        [] (ZornaEditor& e) { e.showFadeInDialog (0, 0); } },
        { "fade out",       [] (ZornaEditor& e) { e.showFadeOutDialog (0, 0); } },
        { "insert silence", [] (ZornaEditor& e) { e.showInsertSilenceDialog (0, 0); } },
        { "resample",       [] (ZornaEditor& e) { e.showResampleDialog (0, 0); } },
    };

    for (const bool inWindow : { false, true })
    {
        for (const auto& dialog : dialogs)
        {
            INFO (dialog.name << (inWindow ? ", sample editor in its window" : ", sample editor docked"));
            DialogFixture d;
            d.zone().sample_rate = 22050;
            d.f.processor->setEditorInWindow (inWindow);
            d.f.editor->openSampleEditor();
            // The two getters return different pointer types, so both are cast to void* to fit one
            // conditional expression.
            REQUIRE ((inWindow ? (void*) d.f.editor->getSampleEditorWindow() : (void*) d.f.editor->getDockedSampleEditor()) != nullptr);

            ModalDriver driver;
            bool closed = false;
            driver.answer ([&] (juce::Component& modal)
            {
                // The fade's curve is changed first, so a fade that ran anyway would show.
                if (auto* slope = findChildren<EnvelopeSlopeEditor> (modal).getFirst())
                    slope->setValue (0.5, false);

                // As a host closes it: out of its window, then deleted.
                d.window.reset();
                // This runs inside the answer, while the dialog is still modal, so the dialog's
                // own completion code runs after its editor has been deleted.
                d.f.closeEditor();
                closed = true;
                return 1;   // OK: the dialog must still see that its editor is gone
            });

            // Good only for opening the dialog: the answer deletes the editor, so the checks after
            // it go through d.f.editor, which is null by then.
            auto* editor = d.f.editor.get();
            dialog.open (*editor);
            REQUIRE (driver.runUntilAnswered());
            CHECK (closed);
            CHECK (d.f.editor == nullptr);
            CHECK (juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0);

            // Nothing was edited, and nothing waits to be undone.
            CHECK (d.zone().num_samples == 4410);
            CHECK (d.zone().sample_rate == 22050);
            // Both ends are checked because each fade silences a different one: the fade in frame
            // 0, the fade out frame 4409.
            CHECK (d.zone().get_channel_data (0)[0] == 0.5f);
            CHECK (d.zone().get_channel_data (0)[4409] == 0.5f);
            CHECK_FALSE (d.f.processor->getUndoManager().canUndo());

            // A new editor works as before.
            d.f.openEditor();
            // The count of open dialogs starts at zero for the new editor; nothing is carried over
            // from the one closed in mid-dialog.
            CHECK (d.f.editor->getOpenDialogs().getNumOpen() == 0);
        }
    }
}
