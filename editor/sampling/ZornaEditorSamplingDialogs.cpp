// The editor's dialogs of the sampling run: "Sample Instrument" with the options
// page, and the options saved as a preset. The host may close the editor while
// either is open: the dialog then ends as cancelled and nothing runs or is
// written. The sampling run gets a copy of the options; the page is gone by then.

#include "editor/ZornaEditor.h"
#include "editor/dialogs/EditorAlerts.h"
#include "editor/dialogs/FileDialogs.h"
#include "editor/sampling/SamplingOptionPresets.h"
#include "editor/sampling/ZornaHostOptionsComponent.h"
#include "engine/log/ActivityLog.h"
#include "processor/Zorna.h"
#include "host/SamplerHost.h"
#include "widgets/chooser/ThemedFileChooser.h"

namespace
{
    using SafeEditor = juce::Component::SafePointer<ZornaEditor>;

    /** The hosted instrument's name; nothing without an instrument. */
    std::optional<juce::String> hostedInstrumentName (SamplerHost& host)
    {
        auto& slot = host.instrumentSlot;
        const juce::ScopedLock sl (slot.lock);

        if (slot.instance == nullptr)
            return {};

        return slot.instance->getName();
    }
}

void ZornaEditor::showSampleInstrumentDialog()
{
    auto& host = processor.getSamplerHost();
    const auto pluginName = hostedInstrumentName (host);

    if (! pluginName.has_value())
        return;

    SafeEditor alive (this);
    const auto message = juce::translate ("Sample the current preset (") + processor.getHostedInstrumentProgramName()
                       + juce::translate (") of ") + *pluginName;

    // The look-and-feel first: the page is drawn with it from the start.
    auto window = editoralerts::makeWindow (*this, editoralerts::titleFor ("Sample Instrument"), message);

    auto made = std::make_unique<ZornaHostOptionsComponent> (*this, host);
    const auto size = scaleRectangle (0, 0, ZornaHostOptionsComponent::baseWidth, ZornaHostOptionsComponent::baseHeight);
    made->setSize (size.getWidth(), size.getHeight());
    auto& page = window->addOwned (std::move (made));
    window->addButton (juce::translate ("Ok"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton (juce::translate ("Cancel"), 2, juce::KeyPress (juce::KeyPress::escapeKey));

    // "Ok" exists only now: stored options that give no run must not be confirmable.
    page.updateConfirmButton();
    const juce::Component::SafePointer<ZornaHostOptionsComponent> safePage (&page);

    editoralerts::run (*this, std::move (window), [alive, safePage] (int result)
    {
        if (result != 1 || alive == nullptr || safePage == nullptr)
            return;

        const auto options = safePage->getOptions();
        const auto estimate = safePage->getEstimate();

        if (! estimate.valid)
            return;

        logLine ("Host: " + estimate.text);
        alive->getProcessor().getSamplerHost().sampleInstrument (options);
    });
}

void ZornaEditor::showSaveSamplingOptionsDialog (const HostSamplingOptions& options)
{
    SafeEditor alive (this);
    const auto folder = processor.getSamplingOptionsDirectory();

    if (! folder.isDirectory() && folder.createDirectory().failed())
    {
        editoralerts::showError (*this, juce::translate ("Cannot create the folder") + " " + folder.getFullPathName());
        return;
    }

    // The options are copied: their page may go while the chooser is open.
    const auto toSave = options;
    const ThemedFileChooser chooser (this, editoralerts::titleFor ("Save Sampling Options"), folder, "*.xml");

    filedialogs::run (*this, chooser, filedialogs::Mode::save, [alive, toSave] (const juce::Array<juce::File>& files)
    {
        // A name typed without ".xml" still becomes a preset the menu lists.
        const auto chosen = files.getFirst();
        const auto target = filedialogs::savedFile (chosen, ".xml");

        filedialogs::whenMayWrite (*alive, "Save Sampling Options", chosen, target, [alive, toSave, target]
        {
            if (alive == nullptr)
                return;

            if (const auto result = samplingpresets::save (toSave, target); result.failed())
                editoralerts::showError (*alive, result.getErrorMessage());
        });
    });
}
