/*
 * Turns the processor's settings into a pop-up menu and a chosen item id back into a change of
 * setting. Both directions share the ItemId values, the scale table and the theme names read at
 * construction, so an id has to be applied with the same theme list it was built from. Building
 * only reads; applying reads a switch again and flips it, so it works from the value at the time
 * of the choice. Command items carry the command manager with them and have no case in apply.
 */
#include "editor/menus/OptionsMenu.h"
#include "editor/ZornaEditor.h"
#include "editor/commands/EditorCommandIds.h"
#include "editor/menus/CommandItems.h"
#include "processor/Zorna.h"
#include "widgets/lookandfeel/ZornaLookAndFeel.h"

// The names are read once, because theme ids are positions in this list: build and apply must
// count in the same one.
OptionsMenu::OptionsMenu (ZornaEditor& e)
    : editor (e), themeNames (e.getZornaLookAndFeel().getThemeNames())
{
}

juce::PopupMenu OptionsMenu::build() const
{
    auto& p = editor.getProcessor();
    auto* commands = &p.getCommandManager();
    auto t = [] (const char* text) { return juce::translate (text); };

    // Extreme interpolation runs without oversampling: the effective factor is 1.
    const bool extreme = p.getInterpolation() == 2;
    // A stored 4x with extreme interpolation gives factor 1 here. All three oversampling items are
    // then disabled with "No Oversample" ticked, while the stored factor stays untouched.
    const int factor = extreme ? 1 : p.getOversample();

    juce::PopupMenu quality;
    quality.addSectionHeader (t ("Oversampling"));
    quality.addItem (noOversample, t ("No Oversample"), ! extreme, factor == 1);
    quality.addItem (oversample2x, t ("Oversample 2x"), ! extreme, factor == 2);
    quality.addItem (oversample4x, t ("Oversample 4x"), ! extreme, factor == 4);
    quality.addSeparator();
    quality.addSectionHeader (t ("Sample Interpolation"));
    quality.addItem (interpolationNormal, t ("Normal (Fast Realtime)"), true, p.getInterpolation() == 0);
    quality.addItem (interpolationHigh, t ("High (Slow Realtime)"), true, p.getInterpolation() == 1);
    // Offered only without oversampling: at 2x or 4x the user has to choose "No Oversample" first.
    // While extreme is active the factor is 1, so the item stays enabled along with its tick.
    quality.addItem (interpolationExtreme, t ("Extreme (Mastering)"), factor == 1, extreme);

    juce::PopupMenu options;
    commanditems::add (options, *commands, editorcommands::panic);
    options.addSeparator();
    options.addSectionHeader (t ("Parameters"));
    options.addItem (globalEdit, t ("Global Edit"), true, p.isGlobalEditMode());
    options.addItem (morphEdit, t ("Morph Edit"), true, p.isMorphEditMode());
    options.addSeparator();
    options.addSectionHeader (t ("MIDI"));
    options.addItem (changeZoneByMidiNote, t ("Change Zone by MIDI Note"), true, p.isSelectZoneByMidi());
    options.addItem (midiThru, t ("Enable MIDI Thru"), true, p.isMidiThru());
    options.addSeparator();
    options.addSectionHeader (t ("Prelisten"));
    options.addItem (prelisten, t ("Enable prelisten in file browser"), true, p.isPrelistenEnabled());
    options.addSeparator();
    options.addSectionHeader (t ("Save samples"));
    options.addItem (saveSamplesPlugin, t ("Save samples in plugin state"), true, p.getSaveSamplesPlugin());
    options.addItem (saveSamplesPreset, t ("Save samples in preset data"), true, p.getSaveSamplesPreset());
    options.addSeparator();
    options.addSectionHeader (t ("Logging"));
    options.addItem (logging, t ("Enable activity log to file"), true, p.isLogging());

    juce::PopupMenu interface;
    interface.addSectionHeader (t ("Interface Scaling"));
    // The order must match both the scales table and the consecutive scaling ids, as one index
    // serves all three.
    const char* scalingTexts[] = { "60% scaling", "80% scaling", "100% scaling", "150% scaling", "200% scaling" };

    for (int i = 0; i < 5; ++i)
        interface.addItem (scaling60 + i, t (scalingTexts[i]), true, p.getGuiScale() == scales[i]);

    interface.addSeparator();
    interface.addSectionHeader (t ("Themes"));
    const auto current = editor.getZornaLookAndFeel().getCurrentThemeName();

    for (const auto& name : editor.getZornaLookAndFeel().getSelectableThemeNames())
    {
        // A theme file keeps the id of its place in the list, also "Default"'s.
        const int index = themeNames.indexOf (name);
        interface.addItem (index >= 0 ? firstTheme + index : builtInTheme, name, true, name == current);
    }

    interface.addSeparator();
    interface.addSectionHeader (t ("Options"));
    interface.addItem (sampleEditorInWindow, t ("Open Sample Editor in Window"), true, p.isEditorInWindow());

    juce::PopupMenu menu;
    menu.setLookAndFeel (&editor.getZornaLookAndFeel());
    menu.addSubMenu (t ("Engine Quality..."), quality);
    menu.addSeparator();
    menu.addSubMenu (t ("Options..."), options);
    menu.addSeparator();
    menu.addSubMenu (t ("Interface..."), interface);
    menu.addSeparator();
    commanditems::add (menu, *commands, editorcommands::checkUpdates);
    commanditems::add (menu, *commands, editorcommands::about);
    return menu;
}

void OptionsMenu::apply (int result) const
{
    auto& p = editor.getProcessor();

    switch (result)
    {
        // The id stands for the factor itself, whereas the interpolation cases below pass a mode
        // from 0 to 2.
        case noOversample:          p.setOversample (1); return;
        case oversample2x:          p.setOversample (2); return;
        case oversample4x:          p.setOversample (4); return;
        case interpolationNormal:   p.setInterpolation (0); return;
        case interpolationHigh:     p.setInterpolation (1); return;
        case interpolationExtreme:  p.setInterpolation (2); return;
        case globalEdit:            p.setGlobalEditMode (! p.isGlobalEditMode()); return;
        case morphEdit:             p.setMorphEditMode (! p.isMorphEditMode()); return;
        case changeZoneByMidiNote:  p.setSelectZoneByMidi (! p.isSelectZoneByMidi()); return;
        case midiThru:              p.setMidiThru (! p.isMidiThru()); return;
        case prelisten:             p.setPrelistenEnabled (! p.isPrelistenEnabled()); return;
        case saveSamplesPlugin:     p.setSaveSamplesPlugin (! p.getSaveSamplesPlugin()); return;
        case saveSamplesPreset:     p.setSaveSamplesPreset (! p.getSaveSamplesPreset()); return;
        case logging:               p.setLogging (! p.isLogging()); return;

        case sampleEditorInWindow:
            // The setting changes before the sample editor is closed and opened again, so that it
            // reopens under the new value.
            p.setEditorInWindow (! p.isEditorInWindow());

            // Reopened in the other form at once.
            if (editor.isSampleEditorOpen())
            {
                editor.closeSampleEditor();
                editor.openSampleEditor();
            }

            return;

        // Scaling and theme ids are ranges rather than single cases, so they leave the switch and
        // are sorted out below.
        default:
            break;
    }

    // The subtraction relies on the scaling ids being consecutive: 2003 gives index 3, a scale of
    // 1.5. The processor's scale isn't set here; only the editor's size is.
    if (result >= scaling60 && result <= scaling200)
    {
        // The window's layout turns the new width into the interface scale.
        const auto size = ZornaEditor::sizeForScale (scales[result - scaling60]);
        editor.setSizeChosenByUser (size.x, size.y);
        return;
    }

    // The upper bound keeps the lookup inside the list: with three themes, 65536 to 65538 select
    // one and 65539 does nothing. A dismissed menu's 0 matches no branch either.
    if (result == builtInTheme)
        editor.getZornaLookAndFeel().selectTheme (ZornaLookAndFeel::defaultThemeName);
    else if (result >= firstTheme && result - firstTheme < themeNames.size())
        editor.getZornaLookAndFeel().selectTheme (themeNames[result - firstTheme]);
}
