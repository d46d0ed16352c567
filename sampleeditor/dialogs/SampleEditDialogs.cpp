#include "sampleeditor/dialogs/SampleEditDialogs.h"
#include "editor/ZornaEditor.h"
#include "editor/dialogs/OpenDialogs.h"
#include "processor/Zorna.h"
#include "widgets/buttons/VectorTextLabel.h"
#include "widgets/combos/SampleRateComboBox.h"
#include "widgets/controls/EnvelopeSlopeEditor.h"
#include "widgets/lookandfeel/ThemeColours.h"

namespace sampleeditdialogs
{
    namespace
    {
        constexpr int confirmed = 1, cancelled = 2;

        /** The dialog frame every sample-edit dialog shares: question icon, over the
            editor, in the editor's look-and-feel. */
        std::unique_ptr<juce::AlertWindow> makeWindow (ZornaEditor& editor, const juce::String& action, const juce::String& message)
        {
            auto window = std::make_unique<juce::AlertWindow> ("Varnex Zorna - " + action, message,
                                                               juce::MessageBoxIconType::QuestionIcon, &editor);
            window->setLookAndFeel (editor.getProcessor().getLookAndFeel());
            return window;
        }

        void addButtons (juce::AlertWindow& window, const juce::String& confirmText)
        {
            window.addButton (confirmText, confirmed, juce::KeyPress (juce::KeyPress::returnKey));
            window.addButton ("Cancel", cancelled, juce::KeyPress (juce::KeyPress::escapeKey));
        }

        /** Runs the window; true when the user confirmed and the editor is still
            there. Closing the editor dismisses the window (result 0), and an edit
            whose editor went is not run: the user no longer sees what it acts on. */
        bool run (ZornaEditor& editor, juce::AlertWindow& window)
        {
            const juce::Component::SafePointer<ZornaEditor> safeEditor (&editor);
            const OpenDialogs::Scope open (editor, window);
            const bool ok = window.runModalLoop() == confirmed;
            return ok && safeEditor != nullptr;
        }
    }

    void showFade (ZornaEditor& editor, int program, int zone, bool fadeIn)
    {
        auto& processor = editor.getProcessor();
        auto window = makeWindow (editor, fadeIn ? "Fade In" : "Fade Out",
                                  fadeIn ? "Select the shape of volume envelope for fade in"
                                         : "Select the shape of volume envelope for fade out");

        auto slope = std::make_unique<EnvelopeSlopeEditor> (editor, fadeIn ? 0 : 1);
        slope->setComponentID ("fadeShape");
        slope->setValue (0.0, false);
        slope->setSize (editor.scaleRectangle (0, 0, 480, 200).getWidth(), editor.scaleRectangle (0, 0, 480, 200).getHeight());
        window->addCustomComponent (slope.get());
        addButtons (*window, "Ok");

        const bool ok = run (editor, *window);
        const double shape = slope->getValue();
        slope.reset();
        window.reset();

        if (! ok)
            return;

        if (fadeIn)
            processor.fadeInSelection (program, zone, shape);
        else
            processor.fadeOutSelection (program, zone, shape);
    }

    void showInsertSilence (ZornaEditor& editor, int program, int zone)
    {
        auto& processor = editor.getProcessor();
        auto window = makeWindow (editor, "Insert Silence", "Select number of seconds to insert");

        auto seconds = std::make_unique<juce::Slider>();
        // Made before the window adopts it: without the editor's look-and-feel its
        // value text keeps the framework's default colour.
        seconds->setLookAndFeel (&editor.getZornaLookAndFeel());
        seconds->setComponentID ("silenceSeconds");
        seconds->setColour (juce::Slider::thumbColourId, editor.findColour (themecolours::textButtonText, true));
        seconds->setColour (juce::Slider::textBoxOutlineColourId, editor.findColour (themecolours::backgroundDivider, true));
        // Its value is text of the dialog, on the dialog's background.
        seconds->setColour (juce::Slider::textBoxTextColourId, editor.findColour (juce::AlertWindow::textColourId, true));
        seconds->setSliderStyle (juce::Slider::LinearBar);
        seconds->setRange (0.0, 10.0, 0.1);
        seconds->setValue (1.0, juce::dontSendNotification);
        const auto size = editor.scaleRectangle (0, 0, 480, 30);
        seconds->setSize (size.getWidth(), size.getHeight());
        window->addCustomComponent (seconds.get());
        addButtons (*window, "Ok");

        const bool ok = run (editor, *window);
        const double value = seconds->getValue();
        seconds.reset();
        window.reset();

        if (ok)
            processor.insertSilence (program, zone, value);
    }

    void showResample (ZornaEditor& editor, int program, int zone)
    {
        auto& processor = editor.getProcessor();
        auto* record = processor.getProgramRecord (program);

        if (record == nullptr || ! juce::isPositiveAndBelow (zone, record->get_num_zones()))
            return;

        auto window = makeWindow (editor, "Resample", "Select new samplerate in Hz");
        const auto size = editor.scaleRectangle (0, 0, 400, 30);

        auto label = std::make_unique<VectorTextLabel> (editor, "New sample rate", juce::Justification::centredLeft);
        label->setSize (size.getWidth(), size.getHeight());
        window->addCustomComponent (label.get());

        auto rates = std::make_unique<SampleRateComboBox> (editor, record->get_zone_unchecked (zone).sample_rate);
        rates->setComponentID ("newSampleRate");
        rates->setSize (size.getWidth(), size.getHeight());
        window->addCustomComponent (rates.get());
        addButtons (*window, "OK");

        const bool ok = run (editor, *window);
        const int index = rates->getSelectedIndex();
        const int rate = SampleRateComboBox::getRateText (juce::isPositiveAndBelow (index, SampleRateComboBox::numRates) ? index : 0)
                             .getIntValue();
        rates.reset();
        label.reset();
        window.reset();

        // The zone is named again by index: the command finds out whether it still exists.
        if (ok)
            processor.resampleZone (program, zone, (double) rate);
    }
}
