#include "editor/dialogs/export/ExportDialogs.h"
#include "editor/ZornaEditor.h"
#include "editing/export/SlicesMidiFile.h"
#include "processor/Zorna.h"
#include "files/export/SfzProgramFile.h"
#include "widgets/chooser/ThemedFileChooser.h"

namespace
{
    const juce::String errorTitle ("Varnex Zorna - Error");

    /** The save chooser's file, or an empty file when it was cancelled or the editor went. */
    juce::File chooseTarget (juce::Component::SafePointer<ZornaEditor>& editor, const juce::String& title,
                             const juce::File& start, const juce::String& filters)
    {
        ThemedFileChooser chooser (editor.getComponent(), title, start, filters);

        if (! chooser.browseForFileToSave() || editor == nullptr)
            return {};

        return chooser.getResult();
    }

    void showError (ZornaEditor& editor, const juce::String& error)
    {
        if (error.isNotEmpty())
            editor.getProcessor().showOkAlert (errorTitle, error);
    }
}

juce::Result exportdialogs::resolveExportFolder (const juce::File& chosen, juce::File& folder)
{
    folder = chosen.existsAsFile() ? chosen.getParentDirectory() : chosen;

    if (folder == juce::File())
        return juce::Result::fail ("Cannot create folder");

    if (! folder.isDirectory() && (folder.exists() || ! folder.createDirectory().wasOk() || ! folder.isDirectory()))
        return juce::Result::fail ("Cannot create folder " + folder.getFullPathName());

    return juce::Result::ok();
}

juce::File exportdialogs::sampleStartFolder (ZornaEditor& editor)
{
    auto& processor = editor.getProcessor();
    auto& recent = processor.getRecentSamples();

    if (recent.getNumFiles() > 0)
        return recent.getFile (0).getParentDirectory();

    return processor.getSampleBrowseDirectory();
}

void exportdialogs::showExportSfzDialog (ZornaEditor& e, int program, int bits)
{
    juce::Component::SafePointer<ZornaEditor> editor (&e);

    if (e.getProcessor().getProgramRecord (program) == nullptr)
        return;

    const auto chosen = chooseTarget (editor, "Varnex Zorna - Export Sfz Program", sampleStartFolder (e), "*.*");

    if (editor == nullptr || chosen == juce::File())
        return;

    auto& processor = editor->getProcessor();
    juce::File folder;

    if (const auto made = resolveExportFolder (chosen, folder); made.failed())
        return showError (*editor, made.getErrorMessage());

    // Looked up again: the program may have changed while the chooser was open.
    if (auto* record = processor.getProgramRecord (program))
    {
        const auto file = folder.getChildFile (sfzFileNameFor (record->get_name(), folder));
        showError (*editor, exportSfzProgram (*record, file, bits == 16 ? 16 : 24));
    }
}

void exportdialogs::showExportSamplesDialog (ZornaEditor& e, int program)
{
    juce::Component::SafePointer<ZornaEditor> editor (&e);
    const auto hasZones = [&editor, program]
    {
        auto* record = editor->getProcessor().getProgramRecord (program);
        return record != nullptr && record->get_num_zones() > 0;
    };

    if (! hasZones())
        return;

    const auto chosen = chooseTarget (editor, "Varnex Zorna - Export Samples", sampleStartFolder (e), "*.*");

    if (editor == nullptr || chosen == juce::File())
        return;

    auto format = WavSampleFormat::int24;

    if (! askWavSampleFormat (*editor, format) || editor == nullptr || ! hasZones())
        return;

    juce::File folder;

    if (const auto made = resolveExportFolder (chosen, folder); made.failed())
        return showError (*editor, made.getErrorMessage());

    showError (*editor, exportZonesAsWav (*editor->getProcessor().getProgramRecord (program), folder, format));
}

void exportdialogs::showExportMidiFileDialog (ZornaEditor& e, int program, int zone)
{
    juce::Component::SafePointer<ZornaEditor> editor (&e);
    const auto zoneOf = [&editor, program, zone]() -> const Zone*
    {
        auto* record = editor->getProcessor().getProgramRecord (program);
        return record != nullptr ? record->get_zone (zone) : nullptr;
    };

    if (zoneOf() == nullptr)
        return;

    const auto chosen = chooseTarget (editor, "Varnex Zorna - Export Midi File", e.getProcessor().getSampleBrowseDirectory(), "*.mid");

    if (editor == nullptr || chosen == juce::File())
        return;

    auto* z = zoneOf();

    if (z == nullptr)
        return;

    // The old file stays until the new one is complete: the writer replaces it
    // only then, so a failed export never loses it.
    const auto file = chosen.withFileExtension ("mid");
    showError (*editor, writeSlicesMidiFile (*z, file, slicesMidiBeatsOf (*z), editor->getProcessor().getHostTempo()));
}

bool exportdialogs::askWavSampleFormat (ZornaEditor& editor, WavSampleFormat& format)
{
    juce::AlertWindow alert ("Varnex Zorna - Export Samples", "Sample format of the WAV files:",
                             juce::MessageBoxIconType::QuestionIcon, &editor);
    alert.setLookAndFeel (editor.getProcessor().getLookAndFeel());
    alert.addComboBox ("format", { "16 bit integer", "24 bit integer", "32 bit float" });
    auto* box = alert.getComboBoxComponent ("format");
    box->setSelectedItemIndex (1, juce::dontSendNotification);
    alert.addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    alert.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    if (alert.runModalLoop() != 1)
        return false;

    const WavSampleFormat formats[] = { WavSampleFormat::int16, WavSampleFormat::int24, WavSampleFormat::float32 };
    format = formats[juce::jlimit (0, 2, box->getSelectedItemIndex())];
    return true;
}
