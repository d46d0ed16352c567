// Showing the editor's menus and acting on the item chosen. While a menu is open
// the host may close the editor or restore a state: when it closes, nothing runs
// unless the editor still exists, and the chosen program or zone is checked
// against the bank as it is then.

#include "editor/ZornaEditor.h"
#include "editor/dialogs/EditorAlerts.h"
#include "editor/menus/OptionsMenu.h"
#include "editor/menus/ProgramZoneMenus.h"
#include "editor/menus/ShowMenu.h"
#include "processor/Zorna.h"

namespace
{
    using SafeEditor = juce::Component::SafePointer<ZornaEditor>;

    bool isRecent (int result, int base, const juce::RecentlyOpenedFilesList& recent)
    {
        return result >= base && result - base < recent.getNumFiles();
    }
}

void ZornaEditor::showOptionsMenu (juce::Component* anchor)
{
    const OptionsMenu options (*this);
    SafeEditor alive (this);

    editormenus::show (*this, options.build(), anchor, [alive, options] (int result)
    {
        if (alive != nullptr)
            options.apply (result);
    });
}

void ZornaEditor::showProgramListMenu (juce::Component* anchor)
{
    SafeEditor alive (this);

    editormenus::show (*this, programzonemenus::programList (processor), anchor, [alive] (int result)
    {
        auto& p = alive->getProcessor();

        if (result >= 1 && result <= p.getNumPrograms())
            p.setCurrentProgram (result - 1);
    });
}

void ZornaEditor::showZoneListMenu (juce::Component* anchor)
{
    SafeEditor alive (this);

    editormenus::show (*this, programzonemenus::zoneList (processor), anchor, [alive] (int result)
    {
        auto& p = alive->getProcessor();
        const auto* program = p.getCurrentProgramRecord();

        // Zones counted again: the program may have changed while the menu was open.
        if (program == nullptr || result < 1 || result > program->get_num_zones() || result - 1 == p.getCurrentZone())
            return;

        // Tells the views.
        p.setCurrentZone (result - 1);
    });
}

void ZornaEditor::showZoneFileMenu (juce::Component* anchor)
{
    SafeEditor alive (this);

    editormenus::show (*this, programzonemenus::zoneFileMenu (processor), anchor, [alive] (int result)
    {
        // Command items run through the command manager; the rest are recent samples.
        if (result >= programzonemenus::recentSamples && result < programzonemenus::recentSamples + Zorna::maxRecentFiles)
            alive->appendRecentSample (result - programzonemenus::recentSamples);
    });
}

void ZornaEditor::showProgramFileMenu (juce::Component* anchor)
{
    SafeEditor alive (this);

    editormenus::show (*this, programzonemenus::programFileMenu (processor), anchor, [alive] (int result)
    {
        auto& p = alive->getProcessor();

        auto showErrorIfAny = [alive] (const juce::String& error)
        {
            if (alive != nullptr && error.isNotEmpty())
                editoralerts::showError (*alive, error);
        };

        if (isRecent (result, programzonemenus::recentPrograms, p.getRecentPrograms()))
        {
            const auto file = p.getRecentPrograms().getFile (result - programzonemenus::recentPrograms);

            editoralerts::askToReplaceProgram (*alive, [alive, file, showErrorIfAny]
            {
                if (alive != nullptr)
                    alive->getProcessor().loadProgramFile (alive->getProcessor().getCurrentProgram(), file, showErrorIfAny);
            });
        }
        else if (isRecent (result, programzonemenus::recentBanks, p.getRecentBanks()))
        {
            const auto file = p.getRecentBanks().getFile (result - programzonemenus::recentBanks);

            editoralerts::askToReplaceBank (*alive, [alive, file, showErrorIfAny]
            {
                if (alive != nullptr)
                    alive->getProcessor().loadBankFile (file, showErrorIfAny);
            });
        }
    });
}

void ZornaEditor::appendRecentSample (int index)
{
    auto& recent = processor.getRecentSamples();

    if ((unsigned) index >= (unsigned) recent.getNumFiles())
        return;

    const auto file = recent.getFile (index);

    // Gone since the menu was built: the append would fail in the log only.
    if (! file.existsAsFile())
    {
        editoralerts::showError (*this, juce::translate ("Cannot find sample file") + " " + file.getFullPathName());
        return;
    }

    if (const auto error = processor.appendSample (processor.getCurrentProgram(), file.getFullPathName()); error.isNotEmpty())
        editoralerts::showError (*this, error);
}
