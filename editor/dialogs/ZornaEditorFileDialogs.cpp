// The editor's file dialogs for banks, programs and samples. Each opens the
// themed chooser in its folder with its filters and hands the chosen file to one
// command of the processor. A host may close the editor while the chooser (or the
// progress window of a load) is open: after every modal step the dialog checks
// that the editor still exists and otherwise stops. Loads that replace the whole
// bank or all zones of a program ask first while undo is off; failed loads and
// saves are shown, so that a failure never looks like success.

#include "editor/ZornaEditor.h"
#include "editor/dialogs/EditorAlerts.h"
#include "editor/dialogs/FileDialogs.h"
#include "processor/Zorna.h"
#include "widgets/chooser/ThemedFileChooser.h"
#include "widgets/chooser/ZornaAudioFilePreviewComponent.h"

namespace
{
    using SafeEditor = juce::Component::SafePointer<ZornaEditor>;

    void showErrorIfAny (SafeEditor& editor, const juce::String& error)
    {
        if (editor != nullptr && error.isNotEmpty())
            editoralerts::showError (*editor, error);
    }

    /** Shows the error of a load or save once it has ended, while the editor exists. */
    Zorna::FileDone errorShower (SafeEditor editor)
    {
        return [editor] (const juce::String& error) mutable { showErrorIfAny (editor, error); };
    }
}

void ZornaEditor::showImportBankDialog()
{
    SafeEditor alive (this);
    auto& p = processor;
    ThemedFileChooser chooser (this, editoralerts::titleFor ("Import Bank"),
                               filedialogs::startFolder (p.getRecentBanks(), p.getBanksDirectory()), "*.mqk");

    if (! filedialogs::run (*this, chooser, filedialogs::Mode::openOne))
        return;

    if (! editoralerts::askToReplaceBank (*this) || alive == nullptr)
        return;

    p.loadBankFile (chooser.getResult(), errorShower (alive));
}

void ZornaEditor::showSaveBankDialog()
{
    SafeEditor alive (this);
    auto& p = processor;
    ThemedFileChooser chooser (this, editoralerts::titleFor ("Save Bank"),
                               filedialogs::startFolder (p.getRecentBanks(), p.getBanksDirectory()), "*.mqk");

    if (! filedialogs::run (*this, chooser, filedialogs::Mode::save))
        return;

    const auto chosen = chooser.getResult();

    if (! filedialogs::mayWrite (*this, "Save Bank", chosen, filedialogs::savedFile (chosen, ".mqk")) || alive == nullptr)
        return;

    p.saveBankFile (chosen, p.getSaveSamplesPreset(), errorShower (alive));
}

void ZornaEditor::showImportProgramDialog (int program)
{
    SafeEditor alive (this);
    auto& p = processor;
    ThemedFileChooser chooser (this, editoralerts::titleFor ("Import Program"),
                               filedialogs::startFolder (p.getRecentPrograms(), p.getDataDirectory()),
                               filedialogs::programImportFilters (p));

    if (! filedialogs::run (*this, chooser, filedialogs::Mode::openOne))
        return;

    if (! editoralerts::askToReplaceProgram (*this) || alive == nullptr)
        return;

    p.loadProgramFile (program, chooser.getResult(), errorShower (alive));
}

void ZornaEditor::showSaveProgramDialog (int program)
{
    SafeEditor alive (this);
    auto& p = processor;
    ThemedFileChooser chooser (this, editoralerts::titleFor ("Save Program"),
                               filedialogs::startFolder (p.getRecentPrograms(), p.getDataDirectory()), "*.mqr");

    if (! filedialogs::run (*this, chooser, filedialogs::Mode::save))
        return;

    const auto chosen = chooser.getResult();

    if (! filedialogs::mayWrite (*this, "Save Program", chosen, filedialogs::savedFile (chosen, ".mqr")) || alive == nullptr)
        return;

    p.saveProgramFile (program, chosen, p.getSaveSamplesPreset(), errorShower (alive));
}

void ZornaEditor::showImportSampleDialog (int program)
{
    SafeEditor alive (this);
    auto& p = processor;
    ThemedFileChooser chooser (this, editoralerts::titleFor ("Import Sample/RAW"),
                               filedialogs::startFolder (p.getRecentSamples(), p.getSampleBrowseDirectory()),
                               filedialogs::sampleImportFilters (p));
    bool chosen = false;
    juce::Array<juce::File> files;
    {
        // The preview stops when its pane goes, before anything loads.
        ZornaAudioFilePreviewComponent preview (*this);
        chosen = filedialogs::run (*this, chooser, filedialogs::Mode::openSeveral, &preview, &preview);
        files = chooser.getResults();
    }

    if (! chosen || files.isEmpty() || alive == nullptr)
        return;

    int startNote = -1;
    bool spread = false;

    if (files.size() >= 2)
    {
        spread = showDrumSpreadDialog (startNote);

        if (alive == nullptr)
            return;
    }


    // The samples are added to the program's zones: nothing is lost, nothing to ask.
    p.loadMultipleSamples (program, files, spread, startNote);
}

void ZornaEditor::showBrowseSampleDialog (int program, int zone)
{
    auto zoneExists = [this, program, zone]
    {
        const auto* record = processor.getProgramRecord (program);
        return record != nullptr && zone >= 0 && zone < record->get_num_zones();
    };

    if (! zoneExists())
        return;

    SafeEditor alive (this);
    auto& p = processor;
    ThemedFileChooser chooser (this, editoralerts::titleFor ("Browse Sample/RAW"),
                               filedialogs::startFolder (p.getRecentSamples(), p.getSampleBrowseDirectory()),
                               filedialogs::sampleImportFilters (p));
    bool chosen = false;
    {
        ZornaAudioFilePreviewComponent preview (*this);
        chosen = filedialogs::run (*this, chooser, filedialogs::Mode::openOne, &preview, &preview);
    }

    const auto file = chooser.getResult();

    // The zone may have gone while the chooser was open (a state restore).
    if (! chosen || alive == nullptr || ! zoneExists() || file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return;

    p.loadSample (program, zone, file.getFullPathName());
}
