#pragma once

/*  The editor's main pop-up menu: engine quality, options, interface scaling,
    themes and the placement of the sample editor, plus the help commands. It is
    built from the current settings each time it is shown; applying a result
    flips or sets one setting at once (the setters store the settings file).
*/

#include <juce_gui_basics/juce_gui_basics.h>

class ZornaEditor;

class OptionsMenu
{
public:
    enum ItemId
    {
        noOversample = 100, oversample2x = 101, oversample4x = 102,
        interpolationNormal = 110, interpolationHigh = 111, interpolationExtreme = 112,
        globalEdit = 1100, morphEdit = 1101,
        changeZoneByMidiNote = 1200, midiThru = 1201,
        prelisten = 1300,
        saveSamplesPlugin = 1310, saveSamplesPreset = 1311,
        logging = 1400,
        scaling60 = 2000, scaling80 = 2001, scaling100 = 2002, scaling150 = 2003, scaling200 = 2004,
        // "Default" where no theme file gives it: the built-in colours.
        builtInTheme = 2100,
        sampleEditorInWindow = 2200,
        // Themes take ids of their own from here, one per theme, however many there are.
        firstTheme = 0x10000
    };

    /** Reads the settings and the theme list of the editor's processor. */
    explicit OptionsMenu (ZornaEditor&);

    /** The menu as it is shown. */
    juce::PopupMenu build() const;

    /** Applies a chosen item (0, a dismissed menu, does nothing); command items are
        run by the command manager, not here. */
    void apply (int result) const;

    /** The scale values of the five scaling items, in item order. */
    static constexpr float scales[] = { 0.6f, 0.8f, 1.0f, 1.5f, 2.0f };

private:
    ZornaEditor& editor;
    juce::StringArray themeNames;
};
