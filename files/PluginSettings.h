#pragma once

#include <atomic>

#include <juce_gui_extra/juce_gui_extra.h>   // RecentlyOpenedFilesList

#include <functional>

/*  The persisted options: "Settings.xml" in the data folder, read once when the
    processor starts and written key by key: a setter that changes a value
    stores its key at once (the file saves itself 5000 ms later, the framework's
    save delay) and logs the change. The six recent-file lists are written when
    the processor ends. Instances in several processes share the file under the
    inter-process lock "__ZornaSettingsLock__"; each keeps its own copy of the
    values, and the last to save writes its values. A Settings.xml that is too
    large, holds too many keys or is not plain XML (propertiesxml::checkFile)
    never reaches the framework's parser: it is moved aside to
    "Settings.xml.damaged" and the options start from their defaults.

    The processor owns one and passes its option calls on; what an option does
    to the engine (voices, host display, undo history) stays with the processor,
    which learns from the setters' results whether a value changed.

    Threads: setters run on the message thread and, through a restored bank
    status, on the thread that loads the bank. The number and flag options are
    plain values the audio thread reads as they are; the two text options are
    copied under their own lock.
*/
class PluginSettings
{
public:
    static constexpr int maxRecentFiles = 10;

    PluginSettings();
    ~PluginSettings();

    /** Opens Settings.xml in the data folder, with the listener registered for
        the file's change messages, and reads every key in order. The
        interpolation key goes to applyInterpolation (with the stored value
        first made invalid, so that the processor's setter always acts and
        writes it back). Then the bank library is listed through scanBanks (the
        bank locations are restored by then), and the version is written. */
    void load (const juce::File& dataDirectory, const std::function<juce::Array<juce::File>()>& scanBanks,
               juce::ChangeListener* listener,
               const std::function<void (int)>& applyInterpolation);

    /** Writes the recent-file lists, saves the file if anything changed and closes it. */
    void save();

    /** The open Settings.xml (null before load and after save). */
    juce::PropertiesFile* getFile() noexcept                 { return file.get(); }

    /** Rounded up to a power of two and limited to 4; below 2 gives 1. */
    static int toOversampleFactor (int value) noexcept;

    //==============================================================================
    int getInterpolation() const noexcept               { return interpolation; }
    int getOversample() const noexcept                  { return oversample.load (std::memory_order_relaxed); }
    bool isMaxQualityOffline() const noexcept           { return maxQualityOffline; }
    bool isGlobalEditMode() const noexcept              { return globalEditMode; }
    bool isMorphEditMode() const noexcept               { return morphEditMode; }
    bool isSelectZoneByMidi() const noexcept            { return selectZoneByMidi; }
    bool isMidiThru() const noexcept                    { return midiThru; }
    juce::String getGuiTheme() const;
    float getGuiScale() const noexcept                  { return (float) guiScale; }
    juce::String getEditorWindowState() const;
    bool isEditorOpened() const noexcept                { return editorOpened; }
    bool isEditorInWindow() const noexcept              { return editorInWindow; }
    int getEditorListboxWidth() const noexcept          { return editorListboxWidth; }
    bool isEditorSnapZero() const noexcept              { return editorSnapZero; }
    bool isUndoEnabled() const noexcept                 { return undoEnabled; }
    bool isLogging() const noexcept                     { return logging; }
    bool isPrelistenEnabled() const noexcept            { return prelistenEnabled; }
    float getPrelistenGain() const noexcept             { return prelistenGain; }
    int getPrelistenBus() const noexcept                { return prelistenBus; }
    bool getSaveSamplesPlugin() const noexcept          { return saveSamplesPlugin; }
    bool getSaveSamplesPreset() const noexcept          { return saveSamplesPreset; }

    //==============================================================================
    // Setters. Each returns true when the value changed, and then has written its
    // key and its log line. The numbers are first brought into range.

    /** 0 "Normal", 1 "High", 2 "Extreme"; anything else gives 0. */
    bool setInterpolation (int quality);

    /** Stores a factor brought to 1, 2 or 4 (toOversampleFactor). The processor
        calls it with audio processing suspended. */
    bool setOversample (int factor);

    bool setMaxQualityOffline (bool);
    bool setGlobalEditMode (bool);
    bool setMorphEditMode (bool);
    bool setSelectZoneByMidi (bool);
    bool setMidiThru (bool);

    /** Runs every time: choosing the current theme again re-applies it. A name
        that would point outside the Themes folder gives "Default". */
    void setGuiTheme (const juce::String& name);

    /** Limited to 0.6 .. 2.0; a docked sample editor's window state is cleared. */
    bool setGuiScale (float scale);

    bool setEditorWindowState (const juce::String& state);
    bool setEditorOpened (bool);                 // not stored in the file
    bool setEditorInWindow (bool);
    bool setEditorListboxWidth (int width);      // written without a log line
    bool setEditorSnapZero (bool);
    bool setUndoEnabled (bool);

    /** Also switches the process-wide log flag, before logging. */
    bool setLogging (bool);

    bool setPrelistenEnabled (bool);
    bool setPrelistenGain (float gain);          // limited to 0..1
    bool setSaveSamplesPlugin (bool);
    bool setSaveSamplesPreset (bool);

    //==============================================================================
    // The recent-file lists (at most 10 each, newest first) and the bank folders.
    juce::RecentlyOpenedFilesList& getRecentSamples() noexcept   { return recentSamples; }
    juce::RecentlyOpenedFilesList& getRecentPrograms() noexcept  { return recentPrograms; }
    juce::RecentlyOpenedFilesList& getRecentBanks() noexcept     { return recentBanks; }
    juce::RecentlyOpenedFilesList& getRecentPlugins() noexcept   { return recentPlugins; }
    juce::RecentlyOpenedFilesList& getRecentEffects() noexcept   { return recentEffects; }
    juce::RecentlyOpenedFilesList& getBankLocations() noexcept   { return bankLocations; }

    /** The bank files found at load, and the first of them (empty when there is none). */
    const juce::Array<juce::File>& getBankFiles() const noexcept { return bankFiles; }
    juce::String getCurrentBankFile() const                      { return selectedBankFile; }

private:
    void write (const juce::String& key, const juce::var& value);

    /** The properties file of Settings.xml, opened only after its text passed
        propertiesxml::checkFile; a refused file is moved aside first. */
    std::unique_ptr<juce::PropertiesFile> openSettingsFile (const juce::File& settingsFile,
                                                            const juce::PropertiesFile::Options& options);

    // The options, at their values before load.
    int interpolation = 0;
    std::atomic<int> oversample { 1 };   // read by host threads and the render
    bool maxQualityOffline = false;
    bool globalEditMode = false;
    bool morphEditMode = false;
    bool selectZoneByMidi = false;
    bool midiThru = false;
    juce::String guiTheme { "Default" };
    double guiScale = 1.0;
    juce::String editorWindowState;
    bool editorOpened = false;
    bool editorInWindow = false;
    int editorListboxWidth = 400;
    bool editorSnapZero = false;
    bool undoEnabled = true;
    bool logging = false;
    float prelistenGain = 0.5f;
    bool prelistenEnabled = false;
    int prelistenBus = 0;
    bool saveSamplesPlugin = true;
    bool saveSamplesPreset = false;

    juce::InterProcessLock lock;
    std::unique_ptr<juce::PropertiesFile> file;
    juce::ChangeListener* fileListener = nullptr;
    mutable juce::CriticalSection textLock;      // guiTheme and editorWindowState

    juce::RecentlyOpenedFilesList bankLocations;
    juce::Array<juce::File> bankFiles;
    juce::String selectedBankFile;
    juce::RecentlyOpenedFilesList recentSamples, recentPrograms, recentBanks, recentPlugins, recentEffects;

    JUCE_DECLARE_NON_COPYABLE (PluginSettings)
};
