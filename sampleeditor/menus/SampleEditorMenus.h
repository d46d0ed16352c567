#pragma once

/*  The eight menus of the sample editor's menu bar, built when one opens: the
    command items of the sample editor's table (their names, states and keys as
    the table gives them at that moment), the recent programs, samples and
    instruments by file name, and every program of the hosted instrument. The
    content is the menu bar model and hands its three calls to this class; the
    items that are not commands come back to itemChosen. Message thread only.
*/

#include <juce_gui_basics/juce_gui_basics.h>

class Zorna;
class ZornaEditor;
class SampleEditorContentComponent;

class SampleEditorMenus
{
public:
    /** Ids of the items that are not commands: base + the entry's index in its
        list (recent files) or the program's number (hosted instrument). */
    enum ItemBase
    {
        recentPrograms     = 2000,
        recentSamples      = 3000,
        recentInstruments  = 4000,
        missingPlugins     = 5000,     // + 0 the instrument, + 1 the effect (shown, never chosen)
        instrumentPrograms = 10000
    };

    SampleEditorMenus (SampleEditorContentComponent& content, ZornaEditor& editor);

    /** "File", "Zone", "Zoom", "Edit", "Volume", "Effects", "Cues", "Sampling". */
    static juce::StringArray getMenuBarNames();

    /** The menu at that place of the bar; empty outside it. */
    juce::PopupMenu getMenu (int index) const;

    /** Acts on a chosen item that is not a command (commands run through the
        command manager). */
    void itemChosen (int itemId);

private:
    juce::PopupMenu fileMenu() const;
    juce::PopupMenu zoneMenu() const;
    juce::PopupMenu samplingMenu() const;
    juce::PopupMenu instrumentProgramsMenu() const;
    bool showsZone() const;
    void loadRecentProgram (int index);

    SampleEditorContentComponent& content;
    ZornaEditor& editor;
    Zorna& processor;
};
