// The editor's file dialogs for banks, programs and samples. Each opens the
// themed chooser in its folder with its filters and hands the chosen file to one
// command of the processor. A host may close the editor while the chooser (or the
// progress window of a load) is open: every step that follows a dialog runs only
// while the editor still exists. Loads that replace the whole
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
    const ThemedFileChooser chooser (this, editoralerts::titleFor ("Import Bank"),
                                     filedialogs::startFolder (p.getRecentBanks(), p.getBanksDirectory()), "*.mqk");

    filedialogs::run (*this, chooser, filedialogs::Mode::openOne, [alive] (const juce::Array<juce::File>& chosen)
    {
        const auto file = chosen.getFirst();

        editoralerts::askToReplaceBank (*alive, [alive, file]() mutable
        {
            if (alive != nullptr)
                alive->getProcessor().loadBankFile (file, errorShower (alive));
        });
    });
}

void ZornaEditor::showSaveBankDialog()
{
    SafeEditor alive (this);
    auto& p = processor;
    const ThemedFileChooser chooser (this, editoralerts::titleFor ("Save Bank"),
                                     filedialogs::startFolder (p.getRecentBanks(), p.getBanksDirectory()), "*.mqk");

    filedialogs::run (*this, chooser, filedialogs::Mode::save, [alive] (const juce::Array<juce::File>& files)
    {
        const auto chosen = files.getFirst();

        filedialogs::whenMayWrite (*alive, "Save Bank", chosen, filedialogs::savedFile (chosen, ".mqk"), [alive, chosen]() mutable
        {
            if (alive != nullptr)
                alive->getProcessor().saveBankFile (chosen, alive->getProcessor().getSaveSamplesPreset(), errorShower (alive));
        });
    });
}

void ZornaEditor::showImportProgramDialog (int program)
{
    SafeEditor alive (this);
    auto& p = processor;
    const ThemedFileChooser chooser (this, editoralerts::titleFor ("Import Program"),
                                     filedialogs::startFolder (p.getRecentPrograms(), p.getDataDirectory()),
                                     filedialogs::programImportFilters (p));

    filedialogs::run (*this, chooser, filedialogs::Mode::openOne, [alive, program] (const juce::Array<juce::File>& chosen)
    {
        const auto file = chosen.getFirst();

        editoralerts::askToReplaceProgram (*alive, [alive, program, file]() mutable
        {
            if (alive != nullptr)
                alive->getProcessor().loadProgramFile (program, file, errorShower (alive));
        });
    });
}

void ZornaEditor::showSaveProgramDialog (int program)
{
    SafeEditor alive (this);
    auto& p = processor;
    const ThemedFileChooser chooser (this, editoralerts::titleFor ("Save Program"),
                                     filedialogs::startFolder (p.getRecentPrograms(), p.getDataDirectory()), "*.mqr");

    filedialogs::run (*this, chooser, filedialogs::Mode::save, [alive, program] (const juce::Array<juce::File>& files)
    {
        const auto chosen = files.getFirst();

        filedialogs::whenMayWrite (*alive, "Save Program", chosen, filedialogs::savedFile (chosen, ".mqr"),
                                   [alive, program, chosen]() mutable
        {
            if (alive != nullptr)
                alive->getProcessor().saveProgramFile (program, chosen, alive->getProcessor().getSaveSamplesPreset(),
                                                       errorShower (alive));
        });
    });
}

void ZornaEditor::showImportSampleDialog (int program)
{
    SafeEditor alive (this);
    auto& p = processor;
    const ThemedFileChooser chooser (this, editoralerts::titleFor ("Import Sample/RAW"),
                                     filedialogs::startFolder (p.getRecentSamples(), p.getSampleBrowseDirectory()),
                                     filedialogs::sampleImportFilters (p));

    // The preview goes with the dialog, before anything loads.
    filedialogs::run (*this, chooser, filedialogs::Mode::openSeveral, [alive, program] (const juce::Array<juce::File>& files)
    {
        auto load = [alive, program, files] (bool spread, int startNote) mutable
        {
            // The samples are added to the program's zones: nothing is lost, nothing to ask.
            // The files that could not be read are named once the others were added.
            if (alive != nullptr)
                showErrorIfAny (alive, alive->getProcessor().loadMultipleSamples (program, files, spread, startNote));
        };

        if (files.size() >= 2)
            alive->showDrumSpreadDialog (load);
        else
            load (false, -1);
    }, std::make_unique<ZornaAudioFilePreviewComponent> (*this));
}

void ZornaEditor::showBrowseSampleDialog (int program, int zone)
{
    auto zoneExists = [program, zone] (Zorna& p)
    {
        const auto* record = p.getProgramRecord (program);
        return record != nullptr && zone >= 0 && zone < record->get_num_zones();
    };

    if (! zoneExists (processor))
        return;

    SafeEditor alive (this);
    auto& p = processor;
    const ThemedFileChooser chooser (this, editoralerts::titleFor ("Browse Sample/RAW"),
                                     filedialogs::startFolder (p.getRecentSamples(), p.getSampleBrowseDirectory()),
                                     filedialogs::sampleImportFilters (p));

    filedialogs::run (*this, chooser, filedialogs::Mode::openOne, [alive, program, zone, zoneExists] (const juce::Array<juce::File>& chosen) mutable
    {
        const auto file = chosen.getFirst();
        auto& proc = alive->getProcessor();

        // The zone may have gone while the chooser was open (a state restore).
        if (! zoneExists (proc) || file.getFullPathName().isEmpty() || ! file.existsAsFile())
            return;

        showErrorIfAny (alive, proc.loadSample (program, zone, file.getFullPathName()));
    }, std::make_unique<ZornaAudioFilePreviewComponent> (*this));
}
