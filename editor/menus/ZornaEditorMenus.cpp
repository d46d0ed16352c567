// Showing the editor's menus and acting on the item chosen. Each menu runs a
// modal loop in which the host may close the editor or restore a state: after
// it, nothing runs unless the editor still exists, and the chosen program or
// zone is checked against the bank as it is then.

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
    auto menu = options.build();
    SafeEditor alive (this);
    const int result = editormenus::show (*this, menu, anchor);

    if (alive != nullptr)
        options.apply (result);
}

void ZornaEditor::showProgramListMenu (juce::Component* anchor)
{
    auto menu = programzonemenus::programList (processor);
    auto& p = processor;
    const int result = editormenus::show (*this, menu, anchor);

    if (result >= 1 && result <= p.getNumPrograms())
        p.setCurrentProgram (result - 1);
}

void ZornaEditor::showZoneListMenu (juce::Component* anchor)
{
    auto menu = programzonemenus::zoneList (processor);
    auto& p = processor;
    const int result = editormenus::show (*this, menu, anchor);
    const auto* program = p.getCurrentProgramRecord();

    // Zones counted again: the program may have changed while the menu was open.
    if (program == nullptr || result < 1 || result > program->get_num_zones() || result - 1 == p.getCurrentZone())
        return;

    // Tells the views.
    p.setCurrentZone (result - 1);
}

void ZornaEditor::showZoneFileMenu (juce::Component* anchor)
{
    auto menu = programzonemenus::zoneFileMenu (processor);
    const int result = editormenus::show (*this, menu, anchor);

    // Command items run through the command manager; the rest are recent samples.
    if (result >= programzonemenus::recentSamples && result < programzonemenus::recentSamples + Zorna::maxRecentFiles)
        appendRecentSample (result - programzonemenus::recentSamples);
}

void ZornaEditor::showProgramFileMenu (juce::Component* anchor)
{
    auto menu = programzonemenus::programFileMenu (processor);
    SafeEditor alive (this);
    auto& p = processor;
    const int result = editormenus::show (*this, menu, anchor);

    if (isRecent (result, programzonemenus::recentPrograms, p.getRecentPrograms()))
    {
        const auto file = p.getRecentPrograms().getFile (result - programzonemenus::recentPrograms);

        if (! editoralerts::askToReplaceProgram (*this) || alive == nullptr)
            return;

        p.loadProgramFile (p.getCurrentProgram(), file, [alive] (const juce::String& error)
        {
            if (alive != nullptr && error.isNotEmpty())
                editoralerts::showError (*alive, error);
        });
    }
    else if (isRecent (result, programzonemenus::recentBanks, p.getRecentBanks()))
    {
        const auto file = p.getRecentBanks().getFile (result - programzonemenus::recentBanks);

        if (! editoralerts::askToReplaceBank (*this) || alive == nullptr)
            return;

        p.loadBankFile (file, [alive] (const juce::String& error)
        {
            if (alive != nullptr && error.isNotEmpty())
                editoralerts::showError (*alive, error);
        });
    }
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

    processor.appendSample (processor.getCurrentProgram(), file.getFullPathName());
}
