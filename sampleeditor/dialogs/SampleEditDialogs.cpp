/*
 * Collects one value from the user in an alert window and passes it to a processor command. The
 * three show functions work alike: makeWindow creates the frame, a control is set up and handed to
 * the window, addButtons adds the two buttons, and run takes the window together with a lambda
 * that holds the edit. As the window owns the control, the lambda keeps a SafePointer to it and
 * reads the value at confirmation. Program and zone travel as plain indices, so no pointer to a
 * record is held while the dialog is open.
 */
#include "sampleeditor/dialogs/SampleEditDialogs.h"
#include "editor/ZornaEditor.h"
#include "editor/dialogs/EditorAlerts.h"
#include "processor/Zorna.h"
#include "widgets/buttons/VectorTextLabel.h"
#include "widgets/combos/SampleRateComboBox.h"
#include "widgets/controls/EnvelopeSlopeEditor.h"
#include "widgets/lookandfeel/ThemeColours.h"

namespace sampleeditdialogs
{
    namespace
    {
        // The results of the two buttons. run compares with confirmed alone, so cancelled and any
        // other number leave the program as it is.
        constexpr int confirmed = 1, cancelled = 2;

        /** The dialog frame every sample-edit dialog shares: question icon, in the
            editor's look-and-feel from the start. */
        std::unique_ptr<editoralerts::Window> makeWindow (ZornaEditor& editor, const juce::String& action, const juce::String& message)
        {
            return editoralerts::makeWindow (editor, "Varnex Zorna - " + action, message);
        }

        void addButtons (juce::AlertWindow& window, const juce::String& confirmText)
        {
            window.addButton (confirmText, confirmed, juce::KeyPress (juce::KeyPress::returnKey));
            window.addButton ("Cancel", cancelled, juce::KeyPress (juce::KeyPress::escapeKey));
        }

        /** Shows the window; edit runs when the user confirmed with the OK button
            (or Return) and the editor is still there. Closing the editor dismisses
            the window, and an edit whose editor went is not run: the user no longer
            sees what it acts on. */
        void run (ZornaEditor& editor, std::unique_ptr<editoralerts::Window> window, std::function<void (Zorna&)> edit)
        {
            // Taken while the editor surely exists and captured by value. It turns null when the
            // editor is deleted, whereas the reference parameter would dangle by the time the
            // result arrives.
            const juce::Component::SafePointer<ZornaEditor> alive (&editor);

            // edit is moved into the callback because the parameter ends with this call, while the
            // window may still be waiting for an answer.
            editoralerts::run (editor, std::move (window), [alive, edit = std::move (edit)] (int result)
            {
                if (result == confirmed && alive != nullptr)
                    edit (alive->getProcessor());
            });
        }
    }

    // One window serves both fades: fadeIn picks the title, the prompt and the editor's mode here,
    // and is captured so that the matching processor command is chosen after confirmation.
    void showFade (ZornaEditor& editor, int program, int zone, bool fadeIn)
    {
        auto window = makeWindow (editor, fadeIn ? "Fade In" : "Fade Out",
                                  fadeIn ? "Select the shape of volume envelope for fade in"
                                         : "Select the shape of volume envelope for fade out");

        auto slope = std::make_unique<EnvelopeSlopeEditor> (editor, fadeIn ? 0 : 1);
        slope->setComponentID ("fadeShape");
        slope->setValue (0.0, false);
        slope->setSize (editor.scaleRectangle (0, 0, 480, 200).getWidth(), editor.scaleRectangle (0, 0, 480, 200).getHeight());
        // slope is empty after the move, so the control is set up before this line and the pointer
        // is made from the reference that addOwned returns.
        const juce::Component::SafePointer<EnvelopeSlopeEditor> shape (&window->addOwned (std::move (slope)));
        addButtons (*window, "Ok");

        run (editor, std::move (window), [shape, program, zone, fadeIn] (Zorna& processor)
        {
            // Without the control there is no shape to read, so the fade is dropped rather than
            // run with a default.
            if (shape == nullptr)
                return;

            if (fadeIn)
                processor.fadeInSelection (program, zone, shape->getValue());
            else
                processor.fadeOutSelection (program, zone, shape->getValue());
        });
    }

    void showInsertSilence (ZornaEditor& editor, int program, int zone)
    {
        auto window = makeWindow (editor, "Insert Silence", "Select number of seconds to insert");

        auto made = std::make_unique<juce::Slider>();
        // Made before the window adopts it: without the editor's look-and-feel its
        // value text keeps the framework's default colour.
        made->setLookAndFeel (&editor.getZornaLookAndFeel());
        made->setComponentID ("silenceSeconds");
        made->setColour (juce::Slider::thumbColourId, editor.findColour (themecolours::textButtonText, true));
        made->setColour (juce::Slider::textBoxOutlineColourId, editor.findColour (themecolours::backgroundDivider, true));
        // Its value is text of the dialog, on the dialog's background.
        made->setColour (juce::Slider::textBoxTextColourId, editor.findColour (juce::AlertWindow::textColourId, true));
        made->setSliderStyle (juce::Slider::LinearBar);
        // The step makes the slider snap to tenths: 2.34 becomes 2.3. Both ends can be chosen, so
        // insertSilence can receive 0.0.
        made->setRange (0.0, 10.0, 0.1);
        made->setValue (1.0, juce::dontSendNotification);
        const auto size = editor.scaleRectangle (0, 0, 480, 30);
        made->setSize (size.getWidth(), size.getHeight());
        const juce::Component::SafePointer<juce::Slider> seconds (&window->addOwned (std::move (made)));
        addButtons (*window, "Ok");

        run (editor, std::move (window), [seconds, program, zone] (Zorna& processor)
        {
            if (seconds != nullptr)
                processor.insertSilence (program, zone, seconds->getValue());
        });
    }

    void showResample (ZornaEditor& editor, int program, int zone)
    {
        auto& processor = editor.getProcessor();
        auto* record = processor.getProgramRecord (program);

        // Tested before a window is built, because get_zone_unchecked below is given the index as
        // it is. With 3 zones, 0 to 2 pass, while -1 and 3 return here.
        if (record == nullptr || ! juce::isPositiveAndBelow (zone, record->get_num_zones()))
            return;

        auto window = makeWindow (editor, "Resample", "Select new samplerate in Hz");
        const auto size = editor.scaleRectangle (0, 0, 400, 30);

        auto label = std::make_unique<VectorTextLabel> (editor, "New sample rate", juce::Justification::centredLeft);
        label->setSize (size.getWidth(), size.getHeight());
        window->addOwned (std::move (label));

        auto made = std::make_unique<SampleRateComboBox> (editor, record->get_zone_unchecked (zone).sample_rate);
        made->setComponentID ("newSampleRate");
        made->setSize (size.getWidth(), size.getHeight());
        const juce::Component::SafePointer<SampleRateComboBox> rates (&window->addOwned (std::move (made)));
        addButtons (*window, "OK");

        // The zone is named again by index: the command finds out whether it still exists.
        run (editor, std::move (window), [rates, program, zone] (Zorna& p)
        {
            if (rates == nullptr)
                return;

            // An index outside the list, such as -1 for no selection, falls back to entry 0, so
            // getRateText gets a valid position. The rate is then parsed from the entry's leading
            // digits: a text starting with 48000 gives 48000.
            const int index = rates->getSelectedIndex();
            const int rate = SampleRateComboBox::getRateText (juce::isPositiveAndBelow (index, SampleRateComboBox::numRates) ? index : 0)
                                 .getIntValue();
            p.resampleZone (program, zone, (double) rate);
        });
    }
}
