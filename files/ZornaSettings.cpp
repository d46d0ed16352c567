// The processor's persisted options: Settings.xml, the option setters and the
// recent-file lists.

#include "engine/processor/Zorna.h"
#include "files/FilesLog.h"
#include "files/ProgramFiles.h"
#include "files/XmlValues.h"

#include <cmath>

namespace
{
    constexpr int maxRecentEntries = 10;

    juce::String onOff (bool value)     { return value ? "On" : "Off"; }

    /** Rounded up to a power of two and limited to 4; below 2 gives 1. */
    int toOversampleFactor (int value) noexcept
    {
        return value <= 1 ? 1 : (value == 2 ? 2 : 4);
    }

    float toGuiScale (double value) noexcept
    {
        return std::isfinite (value) ? (float) juce::jlimit (0.6, 2.0, value) : 1.0f;
    }

    float toPrelistenGain (double value) noexcept
    {
        return std::isfinite (value) ? (float) juce::jlimit (0.0, 1.0, value) : 0.5f;
    }

    /** A theme is a file of the Themes folder: its name may not point anywhere else. */
    juce::String toThemeName (const juce::String& name)
    {
        const auto cleaned = name.removeCharacters ("/\\").trim();
        return (cleaned.isNotEmpty() && cleaned.containsOnly (".")) ? juce::String ("Default") : cleaned;
    }

    /** Restores a list from its stored lines: the first ten, then only absolute
        paths that still exist. */
    void restoreRecentList (juce::RecentlyOpenedFilesList& list, const juce::String& text)
    {
        list.setMaxNumberOfItems (maxRecentEntries);

        juce::StringArray lines;
        lines.addLines (text);
        lines.removeRange (maxRecentEntries, lines.size());

        juce::StringArray kept;

        for (const auto& line : lines)
            if (juce::File::isAbsolutePath (line) && juce::File (line).exists())
                kept.add (line);

        list.restoreFromString (kept.joinIntoString ("\n"));
    }

    juce::String storedRecentList (juce::RecentlyOpenedFilesList& list)
    {
        list.removeNonExistentFiles();
        return list.toString();
    }

    /** Every bank file ("*.mqk", any case) directly in the folders, in folder order, once each. */
    juce::Array<juce::File> findBankFiles (const juce::Array<juce::File>& folders)
    {
        juce::Array<juce::File> found;

        for (const auto& folder : folders)
        {
            if (! folder.isDirectory())
                continue;

            auto files = folder.findChildFiles (juce::File::findFiles, false, "*");
            files.sort();

            for (const auto& file : files)
                if (file.getFileExtension().equalsIgnoreCase (".mqk"))
                    found.addIfNotAlreadyThere (file);
        }

        return found;
    }
}

//==============================================================================
void Zorna::loadSettings()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Zorna";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 5000;
    options.ignoreCaseOfKeyNames = false;
    options.processLock = &settingsLock;

    settings = PluginSettings();
    settingsFile = std::make_unique<juce::PropertiesFile> (getDataDirectory().getChildFile ("Settings.xml"), options);
    settingsFile->addChangeListener (this);
    auto& file = *settingsFile;

    settings.logging = file.getBoolValue ("logging", false);
    setLoggingEnabled (settings.logging);

    // -1 first, so that the setter always runs its effects and writes the key.
    settings.interpolation = -1;
    setInterpolation (file.getIntValue ("interpolation", 0));

    settings.oversample = toOversampleFactor (file.getIntValue ("oversample", 1));
    settings.max_quality_offline = file.getBoolValue ("max_quality_offline", false);
    settings.global_edit_mode = file.getBoolValue ("global_edit_mode", false);
    settings.morph_edit_mode = file.getBoolValue ("morph_edit_mode", false);
    settings.select_zone_by_midi = file.getBoolValue ("select_zone_by_midi", false);
    settings.midi_thru = file.getBoolValue ("midi_thru", false);

    {
        auto theme = toThemeName (file.getValue ("gui_theme", "Default"));
        const juce::ScopedLock sl (settingsTextLock);
        settings.gui_theme = theme.isEmpty() ? juce::String ("Default") : theme;
        settings.editor_window_state = file.getValue ("editor_window_state", {});
    }

    settings.gui_scale = toGuiScale (file.getDoubleValue ("gui_scale", 1.0));
    settings.editor_listbox_width = file.getIntValue ("editor_listbox_width", 400);
    settings.editor_opened = false;
    settings.editor_in_window = file.getBoolValue ("editor_in_window", false);
    settings.undo_enabled = file.getBoolValue ("undo_enabled", true);
    settings.editor_snap_zero = file.getBoolValue ("editor_snap_zero", false);

    prelistenEnabled = file.getBoolValue ("prelisten_enabled", true);
    prelistenGain = toPrelistenGain (file.getDoubleValue ("prelisten_gain", 0.5));
    prelistenBus = file.getIntValue ("prelisten_bus", 0);
    saveSamplesWithPluginState = file.getBoolValue ("save_samples_plugin", true);
    saveSamplesWithPrograms = file.getBoolValue ("save_samples_preset", true);

    restoreRecentList (recentSamples, file.getValue ("recent_samples"));
    restoreRecentList (recentPrograms, file.getValue ("recent_programs"));
    restoreRecentList (recentBanks, file.getValue ("recent_banks"));
    restoreRecentList (recentPlugins, file.getValue ("recent_plugins"));
    restoreRecentList (recentEffects, file.getValue ("recent_effects"));
    restoreRecentList (bankLocations, file.getValue ("bank_locations"));

    // The bank files of the "Banks" folder and of the further bank folders.
    juce::Array<juce::File> folders { getBanksDirectory() };

    for (int i = 0; i < bankLocations.getNumFiles(); ++i)
        folders.add (bankLocations.getFile (i));

    bankFiles = findBankFiles (folders);

    for (const auto& bank : bankFiles)
        fileslog::write ("Plugin: Scanning banks... " + bank.getFullPathName() + "...");

    selectedBankFile = bankFiles.isEmpty() ? juce::String() : bankFiles.getFirst().getFullPathName();

    file.getIntValue ("version", 0);
    file.setValue ("version", programFormatVersion);

    if (! file.saveIfNeeded())
        fileslog::write ("Plugin: Error saving settings file " + file.getFile().getFullPathName() + "...");
}

void Zorna::saveSettings()
{
    if (settingsFile == nullptr)
        return;

    auto& file = *settingsFile;
    file.setValue ("recent_samples", storedRecentList (recentSamples));
    file.setValue ("recent_programs", storedRecentList (recentPrograms));
    file.setValue ("recent_banks", storedRecentList (recentBanks));
    file.setValue ("recent_plugins", storedRecentList (recentPlugins));
    file.setValue ("recent_effects", storedRecentList (recentEffects));
    file.setValue ("bank_locations", storedRecentList (bankLocations));

    if (! file.saveIfNeeded())
        fileslog::write ("Plugin: Error saving settings file " + file.getFile().getFullPathName() + "...");

    file.removeChangeListener (this);
    settingsFile.reset();
}

void Zorna::writeSettingValue (const juce::String& key, const juce::var& value)
{
    if (settingsFile != nullptr)
        settingsFile->setValue (key, value);
}

//==============================================================================
void Zorna::setInterpolation (int quality)
{
    const int value = juce::isPositiveAndBelow (quality, 3) ? quality : 0;

    if (value == settings.interpolation)
        return;

    settings.interpolation = value;
    writeSettingValue ("interpolation", value);

    const char* names[] = { "Normal", "High", "Extreme" };
    fileslog::write (juce::String ("Plugin: Setting interpolation mode to ") + names[value] + "...");

    const auto details = juce::AudioProcessorListener::ChangeDetails::getDefaultFlags();

    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
    {
        updateHostDisplay (details);
    }
    else
    {
        juce::WeakReference<Zorna> weak (this);
        juce::MessageManager::callAsync ([weak, details]
        {
            if (auto* processor = weak.get())
                processor->updateHostDisplay (details);
        });
    }
}

void Zorna::setOversample (int factor)
{
    const int value = toOversampleFactor (factor);

    if (value == settings.oversample)
        return;

    {
        SuspendProcessingGuard guard (*this);
        allSoundOff();
        settings.oversample = value;
        setInternalSampleRate (getSampleRate(), getBlockSize());
    }

    writeSettingValue ("oversample", value);
    fileslog::write ("Plugin: Setting oversample factor to " + juce::String (value) + "x...");
}

void Zorna::setMaxQualityOffline (bool shouldBeOn)
{
    if (shouldBeOn == settings.max_quality_offline)
        return;

    settings.max_quality_offline = shouldBeOn;
    writeSettingValue ("max_quality_offline", shouldBeOn);
    fileslog::write ("Plugin: Setting max quality when rendering offline to " + onOff (shouldBeOn) + "...");
}

void Zorna::setGlobalEditMode (bool shouldBeOn)
{
    if (shouldBeOn == settings.global_edit_mode)
        return;

    settings.global_edit_mode = shouldBeOn;
    writeSettingValue ("global_edit_mode", shouldBeOn);
    fileslog::write ("Plugin: Setting global edit mode " + onOff (shouldBeOn) + "...");
}

void Zorna::setMorphEditMode (bool shouldBeOn)
{
    if (shouldBeOn == settings.morph_edit_mode)
        return;

    settings.morph_edit_mode = shouldBeOn;
    writeSettingValue ("morph_edit_mode", shouldBeOn);
    fileslog::write ("Plugin: Setting morph edit mode " + onOff (shouldBeOn) + "...");
}

void Zorna::setSelectZoneByMidi (bool shouldBeOn)
{
    if (shouldBeOn == settings.select_zone_by_midi)
        return;

    settings.select_zone_by_midi = shouldBeOn;
    writeSettingValue ("select_zone_by_midi", shouldBeOn);
    fileslog::write ("Plugin: Setting select zone by midi note " + onOff (shouldBeOn) + "...");
}

void Zorna::setMidiThru (bool shouldBeOn)
{
    if (shouldBeOn == settings.midi_thru)
        return;

    settings.midi_thru = shouldBeOn;
    writeSettingValue ("midi_thru", shouldBeOn);
    fileslog::write ("Plugin: Setting midi thru " + onOff (shouldBeOn) + "...");
}

void Zorna::setGuiTheme (const juce::String& name)
{
    // Runs every time: choosing the current theme again re-applies it.
    const auto theme = toThemeName (name);

    {
        const juce::ScopedLock sl (settingsTextLock);
        settings.gui_theme = theme;
    }

    writeSettingValue ("gui_theme", theme);
    fileslog::write ("Plugin: Setting gui theme to '" + theme + "'...");
}

juce::String Zorna::getGuiTheme() const
{
    const juce::ScopedLock sl (settingsTextLock);
    return settings.gui_theme;
}

void Zorna::setGuiScale (float scale)
{
    const float value = toGuiScale ((double) scale);

    if (value == (float) settings.gui_scale)
        return;

    // A docked sample editor's stored window no longer fits the new size.
    if (! settings.editor_in_window)
        setEditorWindowState ({});

    settings.gui_scale = value;
    writeSettingValue ("gui_scale", xmlvalue::formatReal (value));
    fileslog::write ("Plugin: Setting gui scale factor to " + xmlvalue::formatLogReal (value) + "x...");
}

void Zorna::setEditorWindowState (const juce::String& state)
{
    {
        const juce::ScopedLock sl (settingsTextLock);

        if (state == settings.editor_window_state)
            return;

        settings.editor_window_state = state;
    }

    writeSettingValue ("editor_window_state", state);
    fileslog::write ("Plugin: Setting sample editor window state...");
}

juce::String Zorna::getEditorWindowState() const
{
    const juce::ScopedLock sl (settingsTextLock);
    return settings.editor_window_state;
}

void Zorna::setEditorOpened (bool wasOpen)
{
    if (wasOpen == settings.editor_opened)
        return;

    settings.editor_opened = wasOpen;
    fileslog::write ("Plugin: Setting sample editor was opened flag " + onOff (wasOpen) + "...");
}

void Zorna::setEditorInWindow (bool inWindow)
{
    if (inWindow == settings.editor_in_window)
        return;

    settings.editor_in_window = inWindow;
    writeSettingValue ("editor_in_window", inWindow);
    fileslog::write ("Plugin: Setting sample editor open in external window " + onOff (inWindow) + "...");
}

void Zorna::setEditorListboxWidth (int width)
{
    if (width == settings.editor_listbox_width)
        return;

    settings.editor_listbox_width = width;
    writeSettingValue ("editor_listbox_width", width);
}

void Zorna::setEditorSnapZero (bool shouldSnap)
{
    if (shouldSnap == settings.editor_snap_zero)
        return;

    settings.editor_snap_zero = shouldSnap;
    writeSettingValue ("editor_snap_zero", shouldSnap);
    fileslog::write ("Plugin: Setting sample editor snap to zero crossing " + onOff (shouldSnap) + "...");
}

void Zorna::setUndoEnabled (bool shouldBeOn)
{
    if (shouldBeOn == settings.undo_enabled)
        return;

    settings.undo_enabled = shouldBeOn;
    writeSettingValue ("undo_enabled", shouldBeOn);

    if (! shouldBeOn)
        undoManager.clearUndoHistory();

    fileslog::write ("Plugin: Setting undo enabled " + onOff (shouldBeOn) + "...");
}

void Zorna::setLogging (bool shouldBeOn)
{
    if (shouldBeOn == settings.logging)
        return;

    settings.logging = shouldBeOn;
    setLoggingEnabled (shouldBeOn);
    writeSettingValue ("logging", shouldBeOn);
    fileslog::write ("Plugin: Setting logging to file " + onOff (shouldBeOn) + "...");
}

void Zorna::setPrelistenEnabled (bool shouldBeOn)
{
    if (shouldBeOn == prelistenEnabled)
        return;

    prelistenEnabled = shouldBeOn;
    writeSettingValue ("prelisten_enabled", shouldBeOn);
    fileslog::write ("Plugin: Setting prelisten enabled " + onOff (shouldBeOn) + "...");
}

void Zorna::setPrelistenGain (float gain)
{
    const float value = toPrelistenGain ((double) gain);

    if (value == prelistenGain)
        return;

    prelistenGain = value;
    writeSettingValue ("prelisten_gain", xmlvalue::formatReal (value));
    fileslog::write ("Plugin: Setting prelisten gain to " + xmlvalue::formatLogReal (value) + "...");
}

void Zorna::setSaveSamplesPlugin (bool shouldEmbed)
{
    if (shouldEmbed == saveSamplesWithPluginState)
        return;

    saveSamplesWithPluginState = shouldEmbed;
    writeSettingValue ("save_samples_plugin", shouldEmbed);
    fileslog::write ("Plugin: Setting save samples with chunk option " + onOff (shouldEmbed) + "...");
}

void Zorna::setSaveSamplesPreset (bool shouldEmbed)
{
    if (shouldEmbed == saveSamplesWithPrograms)
        return;

    saveSamplesWithPrograms = shouldEmbed;
    writeSettingValue ("save_samples_preset", shouldEmbed);
    fileslog::write ("Plugin: Setting save samples with preset option " + onOff (shouldEmbed) + "...");
}

void Zorna::setLowerSectionIndex (int index)
{
    if (juce::isPositiveAndBelow (index, 3))
        editorPageState[1] = index;
}
