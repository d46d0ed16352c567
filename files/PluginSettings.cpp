/*
 * Fills the option fields from a properties file, brings them into range and writes changes back
 * key by key. Control starts in load, which opens the file through openSettingsFile, fills fields
 * and lists and takes the first bank file as the current one. After that a setter compares,
 * stores, writes its key and logs, in many cases through setFlag, until save writes the lists and
 * closes the file. The range helpers serve both load and the setters, so a hand-edited file meets
 * the same limits as a call. While the file pointer is null, setters change memory alone.
 */
#include "files/PluginSettings.h"
#include "engine/log/ActivityLog.h"
#include "files/ProgramFiles.h"
#include "files/PropertiesXml.h"
#include "files/XmlValues.h"
#include "platform/ProcessLocks.h"

#include <cmath>

namespace
{
    juce::String onOff (bool value)     { return value ? "On" : "Off"; }

    // The finite test comes first because a NaN passes through a limit unchanged. So 3.5 gives 2.0
    // and 0.1 gives 0.6, but infinity gives 1.0 and not the upper limit.
    float toGuiScale (double value) noexcept
    {
        return std::isfinite (value) ? (float) juce::jlimit (0.6, 2.0, value) : 1.0f;
    }

    float toPrelistenGain (double value) noexcept
    {
        // A value that is not a number falls back to the same 0.5 that load uses for a missing
        // key.
        return std::isfinite (value) ? (float) juce::jlimit (0.0, 1.0, value) : 0.5f;
    }

    /** A theme is a file of the Themes folder: its name may not point anywhere else. */
    juce::String toThemeName (const juce::String& name)
    {
        // Separators are taken out, not replaced: "../x" becomes "..x", a plain name inside the
        // folder. What is left may still be "." or "..", which name a folder, so a name of dots
        // alone becomes "Default". An empty result is handed back empty, and load replaces it.
        const auto cleaned = name.removeCharacters ("/\\").trim();
        return (cleaned.isNotEmpty() && cleaned.containsOnly (".")) ? juce::String ("Default") : cleaned;
    }

    /** Restores a list from its stored lines: the first ten, then only absolute
        paths that still exist. */
    void restoreRecentList (juce::RecentlyOpenedFilesList& list, const juce::String& text)
    {
        list.setMaxNumberOfItems (PluginSettings::maxRecentFiles);

        juce::StringArray lines;
        lines.addLines (text);
        // The cut comes before the existence test, which bounds the disk lookups to ten for a list
        // however long the stored text is. With twelve lines of which the third is gone, nine
        // remain; the eleventh does not move up.
        lines.removeRange (PluginSettings::maxRecentFiles, lines.size());

        juce::StringArray kept;

        // The path test must come first, as juce::File expects an absolute path. exists() accepts
        // folders as well as files, which the bank locations need.
        for (const auto& line : lines)
            if (juce::File::isAbsolutePath (line) && juce::File (line).exists())
                kept.add (line);

        // Replaces whatever the list held, using the one-path-per-line form that toString gives in
        // storedRecentList.
        list.restoreFromString (kept.joinIntoString ("\n"));
    }

    // Also changes the list itself: entries whose file is gone are dropped from memory, not just
    // from the returned text.
    juce::String storedRecentList (juce::RecentlyOpenedFilesList& list)
    {
        list.removeNonExistentFiles();
        return list.toString();
    }

    /** The common shape of a flag setter: nothing when unchanged, else store,
        write the key and log. */
    bool setFlag (bool& field, bool value, const std::function<void()>& writeKey, const juce::String& logText)
    {
        if (value == field)
            return false;

        field = value;
        // Runs before the log line, an order setLogging depends on, and before setFlag returns, so
        // the callers' lambdas may capture their arguments by reference.
        writeKey();

        if (logText.isNotEmpty())
            logLine (logText + onOff (value) + "...");

        return true;
    }
}

//==============================================================================
PluginSettings::PluginSettings()
    : lock (platform::perUserLockName ("__ZornaSettingsLock__"))
{
}

// Matters when save has not run; after save the pointer is null and nothing is left to do. Keys
// still pending are then written by the framework's file object as it is destroyed, but the recent
// lists are not, since only save puts them there.
PluginSettings::~PluginSettings()
{
    if (file != nullptr && fileListener != nullptr)
        file->removeChangeListener (fileListener);
}

// For example 0 and -3 give 1, 2 stays 2, and 3 as well as 16 give 4.
int PluginSettings::toOversampleFactor (int value) noexcept
{
    return value <= 1 ? 1 : (value == 2 ? 2 : 4);
}

void PluginSettings::write (const juce::String& key, const juce::var& value)
{
    if (file != nullptr)
        file->setValue (key, value);
}

//==============================================================================
std::unique_ptr<juce::PropertiesFile> PluginSettings::openSettingsFile (const juce::File& settingsFile,
                                                                        const juce::PropertiesFile::Options& options)
{
    // The framework's properties file parses the file as it opens it, so the
    // text is looked over first, under the lock that every instance's save
    // takes: a damaged file is moved aside (kept for the user) and the settings
    // start from their defaults.
    const juce::InterProcessLock::ScopedLockType held (lock);
    // The lock stays held until the function returns, so no other instance can save between this
    // check, the move and the parse. The properties file takes the same lock object again while it
    // loads, which works because a juce::InterProcessLock counts its entries.
    const auto check = propertiesxml::checkFile (settingsFile);

    if (check.failed())
    {
        // Takes another, numbered name when an earlier damaged file is still there, so that one is
        // not overwritten.
        const auto aside = settingsFile.getSiblingFile ("Settings.xml.damaged").getNonexistentSibling (false);
        const bool moved = settingsFile.moveFileTo (aside);

        logLine ("Plugin: Settings file " + settingsFile.getFullPathName() + " refused: " + check.getErrorMessage()
                 + (moved ? ", moved to " + aside.getFullPathName() : juce::String (", not written in this session")) + "...");

        // An object without a file keeps the options usable in memory and leaves the refused file
        // untouched. Saving it fails, so load also logs its saving error in this case.
        if (! moved)
            return std::make_unique<juce::PropertiesFile> (juce::File(), options);
    }

    return std::make_unique<juce::PropertiesFile> (settingsFile, options);
}

// Most values go straight into their fields, without the setters, so reading them neither logs nor
// writes a key. scanBanks is called without a test and must hold a function; listener and
// applyInterpolation may be empty.
void PluginSettings::load (const juce::File& dataDirectory, const std::function<juce::Array<juce::File>()>& scanBanks,
                           juce::ChangeListener* listener,
                           const std::function<void (int)>& applyInterpolation)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Zorna";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 5000;
    options.ignoreCaseOfKeyNames = false;
    // The file object keeps this bare pointer and may save as late as its own destruction. The
    // lock member is declared before the file member and so outlives it; keep that order.
    options.processLock = &lock;

    file = openSettingsFile (dataDirectory.getChildFile ("Settings.xml"), options);
    fileListener = listener;

    // Registered before the first key is written, so the changes load itself makes below are
    // announced too. The listener stays the caller's and must live until save or the destructor
    // has removed it.
    if (listener != nullptr)
        file->addChangeListener (listener);

    auto& f = *file;

    logging = f.getBoolValue ("logging", false);
    // Done before the other options so that the log lines further down follow the stored choice. A
    // line from openSettingsFile comes earlier and still follows the flag as it was.
    setLoggingEnabled (logging);

    // Made invalid first, so that the setter always acts and writes the key.
    interpolation = -1;

    if (applyInterpolation)
        applyInterpolation (f.getIntValue ("interpolation", 0));
    else
        setInterpolation (f.getIntValue ("interpolation", 0));

    oversample = toOversampleFactor (f.getIntValue ("oversample", 1));
    maxQualityOffline = f.getBoolValue ("max_quality_offline", false);
    globalEditMode = f.getBoolValue ("global_edit_mode", false);
    morphEditMode = f.getBoolValue ("morph_edit_mode", false);
    selectZoneByMidi = f.getBoolValue ("select_zone_by_midi", false);
    midiThru = f.getBoolValue ("midi_thru", false);

    {
        auto theme = toThemeName (f.getValue ("gui_theme", "Default"));
        // Readers on other threads copy these strings under the same lock; without it they could
        // meet one half replaced.
        const juce::ScopedLock sl (textLock);
        guiTheme = theme.isEmpty() ? juce::String ("Default") : theme;
        editorWindowState = f.getValue ("editor_window_state", {});
    }

    guiScale = toGuiScale (f.getDoubleValue ("gui_scale", 1.0));
    editorListboxWidth = f.getIntValue ("editor_listbox_width", 400);
    // Starts closed on each load, whatever the file holds, because this flag has no key.
    editorOpened = false;
    editorInWindow = f.getBoolValue ("editor_in_window", false);
    undoEnabled = f.getBoolValue ("undo_enabled", true);
    editorSnapZero = f.getBoolValue ("editor_snap_zero", false);

    prelistenEnabled = f.getBoolValue ("prelisten_enabled", true);
    prelistenGain = toPrelistenGain (f.getDoubleValue ("prelisten_gain", 0.5));
    // Comes from the file alone: no setter changes it later.
    prelistenBus = f.getIntValue ("prelisten_bus", 0);
    saveSamplesPlugin = f.getBoolValue ("save_samples_plugin", true);
    saveSamplesPreset = f.getBoolValue ("save_samples_preset", true);

    restoreRecentList (recentSamples, f.getValue ("recent_samples"));
    restoreRecentList (recentPrograms, f.getValue ("recent_programs"));
    restoreRecentList (recentBanks, f.getValue ("recent_banks"));
    restoreRecentList (recentPlugins, f.getValue ("recent_plugins"));
    restoreRecentList (recentEffects, f.getValue ("recent_effects"));
    // Must stay ahead of scanBanks, which looks through these folders. They share the limit of
    // ten, and a folder that cannot be found at this moment is dropped from the list.
    restoreRecentList (bankLocations, f.getValue ("bank_locations"));

    // The bank files of the "Banks" folder and of the further bank folders
    // (the library scan logs each finding).
    bankFiles = scanBanks();

    // The order scanBanks returns decides which bank becomes the current one.
    selectedBankFile = bankFiles.isEmpty() ? juce::String() : bankFiles.getFirst().getFullPathName();

    f.getIntValue ("version", 0);
    f.setValue ("version", programFormatVersion);

    // saveIfNeeded also returns true when nothing is pending, so the line is logged only when a
    // write was tried and failed.
    if (! f.saveIfNeeded())
        logLine ("Plugin: Error saving settings file " + f.getFile().getFullPathName() + "...");
}

// Ends the object's use of the file: a second call returns at once, and setters called later still
// change their fields but store nothing.
void PluginSettings::save()
{
    if (file == nullptr)
        return;

    auto& f = *file;
    f.setValue ("recent_samples", storedRecentList (recentSamples));
    f.setValue ("recent_programs", storedRecentList (recentPrograms));
    f.setValue ("recent_banks", storedRecentList (recentBanks));
    f.setValue ("recent_plugins", storedRecentList (recentPlugins));
    f.setValue ("recent_effects", storedRecentList (recentEffects));
    f.setValue ("bank_locations", storedRecentList (bankLocations));

    if (! f.saveIfNeeded())
        logLine ("Plugin: Error saving settings file " + f.getFile().getFullPathName() + "...");

    // Must come before the reset, as the file object is needed to take the listener off.
    if (fileListener != nullptr)
        f.removeChangeListener (fileListener);

    file.reset();
}

//==============================================================================
bool PluginSettings::setInterpolation (int quality)
{
    // Limited before the comparison, so 7 counts as 0 and is no change when 0 is set. The result
    // also indexes the three names below, so a further mode needs both this bound and a name. The
    // -1 set by load can never equal it.
    const int value = juce::isPositiveAndBelow (quality, 3) ? quality : 0;

    if (value == interpolation)
        return false;

    interpolation = value;
    write ("interpolation", value);

    const char* names[] = { "Normal", "High", "Extreme" };
    logLine (juce::String ("Plugin: Setting interpolation mode to ") + names[value] + "...");
    return true;
}

bool PluginSettings::setOversample (int factor)
{
    const int value = toOversampleFactor (factor);

    // Compares the limited factor: asking for 3 while 4 is set changes nothing and returns false.
    if (value == oversample.load (std::memory_order_relaxed))
        return false;

    oversample.store (value, std::memory_order_relaxed);
    write ("oversample", value);
    logLine ("Plugin: Setting oversample factor to " + juce::String (value) + "x...");
    return true;
}

bool PluginSettings::setMaxQualityOffline (bool on)
{
    return setFlag (maxQualityOffline, on, [&] { write ("max_quality_offline", on); },
                    "Plugin: Setting max quality when rendering offline to ");
}

bool PluginSettings::setGlobalEditMode (bool on)
{
    return setFlag (globalEditMode, on, [&] { write ("global_edit_mode", on); }, "Plugin: Setting global edit mode ");
}

bool PluginSettings::setMorphEditMode (bool on)
{
    return setFlag (morphEditMode, on, [&] { write ("morph_edit_mode", on); }, "Plugin: Setting morph edit mode ");
}

bool PluginSettings::setSelectZoneByMidi (bool on)
{
    return setFlag (selectZoneByMidi, on, [&] { write ("select_zone_by_midi", on); },
                    "Plugin: Setting select zone by midi note ");
}

bool PluginSettings::setMidiThru (bool on)
{
    return setFlag (midiThru, on, [&] { write ("midi_thru", on); }, "Plugin: Setting midi thru ");
}

void PluginSettings::setGuiTheme (const juce::String& name)
{
    const auto theme = toThemeName (name);

    {
        // Held for the assignment alone; the key and the log line use the local copy, so a reader
        // never waits for them.
        const juce::ScopedLock sl (textLock);
        guiTheme = theme;
    }

    write ("gui_theme", theme);
    logLine ("Plugin: Setting gui theme to '" + theme + "'...");
}

juce::String PluginSettings::getGuiTheme() const
{
    const juce::ScopedLock sl (textLock);
    return guiTheme;
}

bool PluginSettings::setGuiScale (float scale)
{
    const float value = toGuiScale ((double) scale);

    // guiScale is a double but is only ever given float values, so the cast loses nothing and the
    // comparison is exact. At 2.0, a request for 5.0 returns false here and leaves the window
    // state alone.
    if (value == (float) guiScale)
        return false;

    // A docked sample editor's stored window no longer fits the new size.
    if (! editorInWindow)
        setEditorWindowState ({});

    guiScale = value;
    write ("gui_scale", xmlvalue::formatReal (value));
    logLine ("Plugin: Setting gui scale factor to " + xmlvalue::formatLogReal (value) + "x...");
    return true;
}

bool PluginSettings::setEditorWindowState (const juce::String& state)
{
    {
        // Comparison and assignment share one lock, so two threads setting the same state cannot
        // both see a change. The block ends before the key is written.
        const juce::ScopedLock sl (textLock);

        if (state == editorWindowState)
            return false;

        editorWindowState = state;
    }

    write ("editor_window_state", state);
    logLine ("Plugin: Setting sample editor window state...");
    return true;
}

juce::String PluginSettings::getEditorWindowState() const
{
    const juce::ScopedLock sl (textLock);
    return editorWindowState;
}

bool PluginSettings::setEditorOpened (bool wasOpen)
{
    // Kept in the bank status, never in the file.
    return setFlag (editorOpened, wasOpen, [] {}, "Plugin: Setting sample editor was opened flag ");
}

bool PluginSettings::setEditorInWindow (bool inWindow)
{
    return setFlag (editorInWindow, inWindow, [&] { write ("editor_in_window", inWindow); },
                    "Plugin: Setting sample editor open in external window ");
}

bool PluginSettings::setEditorListboxWidth (int width)
{
    // The width is taken as it comes, without limits, both here and in load.
    if (width == editorListboxWidth)
        return false;

    editorListboxWidth = width;
    write ("editor_listbox_width", width);
    return true;
}

bool PluginSettings::setEditorSnapZero (bool shouldSnap)
{
    return setFlag (editorSnapZero, shouldSnap, [&] { write ("editor_snap_zero", shouldSnap); },
                    "Plugin: Setting sample editor snap to zero crossing ");
}

bool PluginSettings::setUndoEnabled (bool on)
{
    return setFlag (undoEnabled, on, [&] { write ("undo_enabled", on); }, "Plugin: Setting undo enabled ");
}

bool PluginSettings::setLogging (bool on)
{
    // The flag goes first: switching logging on logs the change, switching it off does not.
    return setFlag (logging, on, [&] { setLoggingEnabled (on); write ("logging", on); },
                    "Plugin: Setting logging to file ");
}

bool PluginSettings::setPrelistenEnabled (bool on)
{
    return setFlag (prelistenEnabled, on, [&] { write ("prelisten_enabled", on); }, "Plugin: Setting prelisten enabled ");
}

bool PluginSettings::setPrelistenGain (float gain)
{
    // A gain of 1.7 becomes 1.0, so repeating it returns false and writes nothing.
    const float value = toPrelistenGain ((double) gain);

    if (value == prelistenGain)
        return false;

    prelistenGain = value;
    write ("prelisten_gain", xmlvalue::formatReal (value));
    logLine ("Plugin: Setting prelisten gain to " + xmlvalue::formatLogReal (value) + "...");
    return true;
}

bool PluginSettings::setSaveSamplesPlugin (bool on)
{
    return setFlag (saveSamplesPlugin, on, [&] { write ("save_samples_plugin", on); },
                    "Plugin: Setting save samples with chunk option ");
}

// Before load the field is false, while a missing key loads as true. With a new file, passing true
// after load therefore returns false and writes no key.
bool PluginSettings::setSaveSamplesPreset (bool on)
{
    return setFlag (saveSamplesPreset, on, [&] { write ("save_samples_preset", on); },
                    "Plugin: Setting save samples with preset option ");
}
