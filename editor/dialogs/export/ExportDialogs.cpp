/*
 * Asks where an export goes, turns the answer into a folder or file and passes it with the program
 * or zone to a writer that returns an error text, empty on success. The steps are chained
 * callbacks: the work goes on when the user answers. What crosses from one step to the next is a
 * weak pointer to the editor plus program and zone numbers, not a record or zone pointer, because
 * either may be gone by then. The sample export puts a second question, the format, between the
 * chooser and the writing.
 */
#include "editor/dialogs/export/ExportDialogs.h"
#include "editor/ZornaEditor.h"
#include "editing/export/SlicesMidiFile.h"
#include "processor/Zorna.h"
#include "files/export/SfzProgramFile.h"
#include "widgets/chooser/ThemedFileChooser.h"
#include "editor/dialogs/EditorAlerts.h"
#include "editor/dialogs/FileDialogs.h"

namespace
{
    /** Opens the save chooser; onChosen gets the file while the editor still
        exists, nothing when cancelled. */
    void chooseTarget (ZornaEditor& editor, const juce::String& title, const juce::File& start, const juce::String& filters,
                       std::function<void (const juce::File&)> onChosen)
    {
        const ThemedFileChooser chooser (&editor, title, start, filters);
        filedialogs::run (editor, chooser, filedialogs::Mode::save, [onChosen = std::move (onChosen)] (const juce::Array<juce::File>& chosen)
        {
            onChosen (chosen.getFirst());
        });
    }

    void showError (ZornaEditor& editor, const juce::String& error)
    {
        if (error.isNotEmpty())
            editoralerts::showError (editor, error);
    }
}

juce::Result exportdialogs::resolveExportDestination (const juce::File& chosen, exportnames::Destination& destination)
{
    const bool existing = chosen.existsAsFile();
    // An existing "/out/kick.wav" gives the folder "/out" and that file as the one that may be
    // replaced; "/out/Kit", when no file has that name, becomes the folder itself with an empty
    // file beside it.
    destination = { existing ? chosen.getParentDirectory() : chosen, existing ? chosen : juce::File() };
    const auto& folder = destination.folder;

    // An empty path is refused first: there is nothing to create and no name to show in the
    // message below.
    if (folder == juce::File())
        return juce::Result::fail ("Cannot create folder");

    // The order matters: an existing folder passes at once, something else under that name fails
    // without an attempt to create it, and only a missing path is created. The last look confirms
    // the folder after a reported success.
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

    // The callback uses the editor unchecked because chooseTarget calls it only while the editor
    // exists. A bit depth other than 16 is written as 24.
    chooseTarget (e, "Varnex Zorna - Export Sfz Program", sampleStartFolder (e), "*.*", [editor, program, bits] (const juce::File& chosen)
    {
        exportnames::Destination destination { juce::File() };

        if (const auto made = resolveExportDestination (chosen, destination); made.failed())
            return showError (*editor, made.getErrorMessage());

        // Looked up again: the program may have changed while the chooser was open.
        if (auto* record = editor->getProcessor().getProgramRecord (program))
            showError (*editor, exportSfzProgram (*record, destination, bits == 16 ? 16 : 24));
    });
}

void exportdialogs::showExportSamplesDialog (ZornaEditor& e, int program)
{
    juce::Component::SafePointer<ZornaEditor> editor (&e);
    // Runs before the chooser opens and again after the format is answered; it is false for a
    // closed editor, a missing program and a program without zones.
    const auto hasZones = [editor, program]
    {
        auto* record = editor != nullptr ? editor->getProcessor().getProgramRecord (program) : nullptr;
        return record != nullptr && record->get_num_zones() > 0;
    };

    if (! hasZones())
        return;

    chooseTarget (e, "Varnex Zorna - Export Samples", sampleStartFolder (e), "*.*", [editor, program, hasZones] (const juce::File& chosen)
    {
        askWavSampleFormat (*editor, [editor, program, hasZones, chosen] (WavSampleFormat format)
        {
            // Two dialogs have been open since the first test. None runs between here and the
            // writer, so the record can be dereferenced below without another null test.
            if (editor == nullptr || ! hasZones())
                return;

            exportnames::Destination destination { juce::File() };

            if (const auto made = resolveExportDestination (chosen, destination); made.failed())
                return showError (*editor, made.getErrorMessage());

            showError (*editor, exportZonesAsWav (*editor->getProcessor().getProgramRecord (program), destination, format));
        });
    });
}

void exportdialogs::showExportMidiFileDialog (ZornaEditor& e, int program, int zone)
{
    juce::Component::SafePointer<ZornaEditor> editor (&e);
    // Finds the zone afresh at each call. A non-null result also proves that the editor still
    // exists, which the writing step relies on.
    const auto zoneOf = [editor, program, zone]() -> const Zone*
    {
        auto* record = editor != nullptr ? editor->getProcessor().getProgramRecord (program) : nullptr;
        return record != nullptr ? record->get_zone (zone) : nullptr;
    };

    if (zoneOf() == nullptr)
        return;

    chooseTarget (e, "Varnex Zorna - Export Midi File", e.getProcessor().getSampleBrowseDirectory(), "*.mid",
                  [editor, zoneOf] (const juce::File& chosen)
    {
        // The name is kept whole ("Loop v1.2" is not "Loop v1"); a file that the
        // added ending makes, which the chooser never asked about, is asked about here.
        const auto file = chosen.hasFileExtension ("mid") ? chosen : chosen.getSiblingFile (chosen.getFileName() + ".mid");

        // "Loop v1.2" arrives here as "Loop v1.2.mid", while "Loop.mid" is unchanged.
        filedialogs::whenMayWrite (*editor, "Export Midi File", chosen, file, [editor, zoneOf, file]
        {
            // The overwrite question may have stayed open while the zone was deleted.
            auto* z = zoneOf();

            if (z == nullptr)
                return;

            // The old file stays until the new one is complete: the writer replaces it
            // only then, so a failed export never loses it.
            showError (*editor, writeSlicesMidiFile (*z, file, slicesMidiBeatsOf (*z), editor->getProcessor().getHostTempo()));
        });
    });
}

void exportdialogs::askWavSampleFormat (ZornaEditor& editor, std::function<void (WavSampleFormat)> onChosen)
{
    auto alert = editoralerts::makeWindow (editor, "Varnex Zorna - Export Samples", "Sample format of the WAV files:");
    // The items stand in the order of the formats table in the callback below; a new format goes
    // into both at the same place, and the index limit there grows with it.
    alert->addComboBox ("format", { "16 bit integer", "24 bit integer", "32 bit float" });
    alert->getComboBoxComponent ("format")->setSelectedItemIndex (1, juce::dontSendNotification);
    alert->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    alert->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // Taken before the window is moved away, so that the callback can still read the combo box.
    const juce::Component::SafePointer<juce::AlertWindow> window (alert.get());

    editoralerts::run (editor, std::move (alert), [window, onChosen = std::move (onChosen)] (int result)
    {
        if (result != 1 || window == nullptr)
            return;

        const WavSampleFormat formats[] = { WavSampleFormat::int16, WavSampleFormat::int24, WavSampleFormat::float32 };
        // With nothing selected the box reports -1, which the limit turns into 0, the 16 bit
        // format.
        onChosen (formats[juce::jlimit (0, 2, window->getComboBoxComponent ("format")->getSelectedItemIndex())]);
    });
}
