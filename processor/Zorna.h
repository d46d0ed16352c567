#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "engine/records/Program.h"
#include "engine/parameters/HostParameterInfo.h"
#include "files/PluginSettings.h"
#include "platform/HostLetGo.h"
#include "platform/MessageThreadWake.h"
#include "files/PrelistenPlayer.h"
#include "engine/voices/SamplerVoice.h"
#include "engine/voices/BusDecimator.h"
#include "engine/effects/MasterChain.h"
#include "host/SamplerHost.h"
#include "scripting/engine/ZornaScriptEngine.h"
#include "processor/KeyboardNoteQueue.h"
#include "processor/RecordMoveLock.h"
#include "widgets/lookandfeel/ZornaLookAndFeel.h"
#include "widgets/resources/SharedUIResources.h"
#include "tarn/AsyncListenerList.h"
#include "editing/ActionBase.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

//==============================================================================
/** The plug-in processor: one per plug-in instance, the owner of the bank, the
    voices, the effects and everything the editors read and change through it.
*/
class Zorna : public juce::AudioProcessor,
              public juce::ChangeListener,
              public juce::VSTCallbackHandler,
              public platform::HostLetGoListener,
              private juce::Timer
{
public:
    static constexpr int numPrograms = 128;
    static constexpr int numVoices = 72;
    static constexpr int numHostParameters = HostParameters::numParameters;
    static constexpr int maxRecentFiles = 10;

    Zorna();
    ~Zorna() override;

    //==============================================================================
    /** The view interface: the editor's pages and the sample editor register as views. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void globalParameterChanged (int parameterIndex, float value) = 0;
        virtual void zoneParameterChanged (int /*program*/, int /*zone*/, int /*parameterIndex*/, float /*value*/) {}
        virtual void programOrZoneChanged (int /*program*/, int /*zone*/, bool /*byMidiNote*/) {}
        virtual void zoneAdded (int /*program*/, int /*zone*/) {}
        virtual void zoneRemoved (int /*program*/, int /*zone*/) {}
        virtual void zoneWaveChanged (int /*program*/, int /*zone*/) {}
        virtual void zoneChanged (int /*program*/, int /*zone*/) {}
        virtual void settingsChanged() {}
    };

    /** Suspends audio processing for its lifetime. Guards nest: processing resumes
        when the outermost guard ends. */
    class SuspendProcessingGuard
    {
    public:
        explicit SuspendProcessingGuard (Zorna& p) : processor (p)   { processor.beginSuspension(); }
        ~SuspendProcessingGuard()                                    { processor.endSuspension(); }

    private:
        Zorna& processor;
        JUCE_DECLARE_NON_COPYABLE (SuspendProcessingGuard)
    };

    using BackgroundWork = std::function<juce::Result (juce::ThreadWithProgressWindow*)>;

    //==============================================================================
    // juce::AudioProcessor
    const juce::String getName() const override { return "Zorna"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    bool isBusesLayoutSupported (const BusesLayout&) const override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    void reset() override;
    // setNonRealtime keeps the framework's flag: the sampler renders alike either
    // way, but an offline render waits for the hosted plug-ins (SamplerHost).
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override { return numPrograms; }
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void*, int) override;

    //==============================================================================
    // Records and accessors
    Program* getProgramRecord (int index) noexcept;
    Program* getCurrentProgramRecord() noexcept { return getProgramRecord (currentProgram.load()); }
    int getCurrentZone() const noexcept { return currentZone.load(); }
    void setCurrentZone (int zone);

    /** After a bank load: makes the given program and zone current (invalid ones
        give 0) and tells the views and the host on the message thread. */
    void restoreBankSelection (int program, int zone);

    juce::MidiKeyboardState& getKeyboardState() noexcept { return keyboardState; }
    ZornaLookAndFeel* getLookAndFeel() noexcept { return lookAndFeel.get(); }
    SharedUIResources& getSharedUIResources() noexcept { return sharedUIResources->get(); }
    /** Made at the first call (a window's): the framework's command manager
        registers with its desktop, which connects to the display. */
    juce::ApplicationCommandManager& getCommandManager();
    juce::AudioFormatManager& getFormatManager() noexcept { return formatManager; }
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }
    const PluginSettings& getSettings() const noexcept { return settings; }

    void refreshEditorLookAndFeel();
    void reloadScripts();

    juce::File getDataDirectory();
    juce::File getThemesDirectory()          { return getDataDirectory().getChildFile ("Themes"); }
    juce::File getBanksDirectory()           { return getDataDirectory().getChildFile ("Banks"); }
    juce::File getSamplingOptionsDirectory() { return getDataDirectory().getChildFile ("SamplingOptions"); }

    /** Alerts in the processor's look, without a modal loop: showOkCancelAlert
        calls onOk after OK (never once the processor is gone); showOkAlert
        returns at once and may be called from any thread. */
    void showOkCancelAlert (const juce::String& title, const juce::String& message, std::function<void()> onOk);
    void showOkAlert (const juce::String& title, const juce::String& message);

    /** Gains derived from the master gain and pan by the pan law. */
    void updateMasterGains() noexcept;
    float getLeftGain() const noexcept { return leftGain.load (std::memory_order_relaxed); }
    float getRightGain() const noexcept { return rightGain.load (std::memory_order_relaxed); }

    /** The host's tempo of the last audio block (120 before the first or when the host gives none). */
    float getHostTempo() const noexcept { return tempo.load(); }

    /** Stops every voice at once and forgets the held notes. Off the audio thread:
        waits for a host's prepare under way on another thread. */
    void allSoundOff();

    //==============================================================================
    // Views and notifications
    /** Message thread. A view is never added while programs are being replaced. */
    void addView (Listener* view);
    void removeView (Listener* view);
    void refreshViews();
    void notifyZoneAdded (int program, int zone)       { views.call (&Listener::zoneAdded, program, zone); }
    void notifyZoneRemoved (int program, int zone)     { views.call (&Listener::zoneRemoved, program, zone); }
    void notifyZoneWaveChanged (int program, int zone) { views.call (&Listener::zoneWaveChanged, program, zone); }
    void notifyZoneChanged (int program, int zone)     { views.call (&Listener::zoneChanged, program, zone); }

    /** Set by the voice manager on the audio thread when a played note selects a zone. */
    void markZoneSelectedByNote() noexcept { zoneSelectedByNote.store (true); }

    //==============================================================================
    // Undo, redo and repeat
    bool canUndo() const { return undoManager.canUndo(); }
    bool canRedo() const { return undoManager.canRedo(); }
    juce::String getUndoDescription() const { return undoManager.getUndoDescription(); }
    juce::String getRedoDescription() const { return undoManager.getRedoDescription(); }
    void undoLastAction();
    void redoLastAction();
    bool canRepeatLastAction();
    void repeatLastAction();
    void refreshCommandStatus();

    //==============================================================================
    /** Whether the progress window of runInBackground offers Cancel. */
    enum class BackgroundCancel { notOffered, offered };

    /** Runs long file work. With an editor open, on the message thread: the work
        runs on the thread of a progress window centred on the editor, control
        returns at once, and onDone gets the work's result later on the message
        thread (it must look up again what it acts on). Otherwise the work runs
        directly and onDone is called before this returns. With Cancel offered,
        cancelling asks the work's thread to exit (threadShouldExit); the window
        always waits until the work has returned. */
    void runInBackground (const juce::String& title, BackgroundWork work,
                          std::function<void (juce::Result)> onDone,
                          BackgroundCancel cancel = BackgroundCancel::notOffered);

    /** Ends every open progress window (the editor is closing, or the processor):
        the works are asked to stop and waited for, and each onDone gets a failed
        result (getEndedWorkText) later, so nothing half-done is committed. A
        sampling run in windows ends too, as after its Cancel, with no summary. */
    void endBackgroundWork();

    /** How many progress windows of runInBackground are open. */
    int getNumBackgroundWindows() const noexcept   { return (int) backgroundWindows.size(); }

    /** The result a work's onDone gets when its window was ended with the editor. */
    static juce::String getEndedWorkText()         { return "Cancelled"; }

    /** True when runInBackground would run its work behind a progress window: the
        host's message loop then runs while the work does, and whatever a host
        sends in that time (a state restore replacing programs) is handled then. */
    bool runsBackgroundWorkInWindow() const;

    /** Called on the progress window's thread before each work starts (empty: nothing).
        Tests use it to act while the window's message loop runs. */
    void setBackgroundWorkObserver (std::function<void()> observer)  { backgroundWorkObserver = std::move (observer); }

    /** True from the moment a restore made on another thread while views were open
        hands its records to the message thread until that thread has put them in:
        meanwhile the render plays silence, and the state calls answer with the
        restored state (see commitStagedPrograms). Any thread. */
    bool isRestorePending() const noexcept  { return restorePending.load(); }

    /** Puts in now what a restore handed to the message thread, if anything: for a
        host's thread that acts as the message thread (the hosted plug-ins' loading
        after a restore), so that the render right after it plays the restore. */
    void commitPendingRestore();

    /** The host has begun to end this instance (see platform/HostLetGo.h): from
        now on nothing reaches the host (parameter, program and display notices),
        and a hosted plug-in's check in the scanner program stops at once. */
    void hostLetsGo() noexcept override;

    bool hasHostLetGo() const noexcept   { return hostLetGo.load(); }

    //==============================================================================
    // Settings (their file and keys belong to the settings store)
    void loadSettings();
    void saveSettings();
    void setInterpolation (int quality);
    void setOversample (int factor);
    void setGlobalEditMode (bool);
    void setUndoEnabled (bool);
    void setLogging (bool);

    /** The reverb's lines and the voices' unison lines get their storage only once a
        program of the bank switches them on (a bank without them costs no memory
        for them). Allocates what the bank needs and is missing: called after a
        prepare, after every suspension (loads, restores, edits), and after a
        switch that turned one on; never on the audio thread. */
    void prepareEffectLines();

    //==============================================================================
    // >>> region: voice manager (public)
    // Note handling. All of these run on the audio thread inside the render entry
    // and take no lock; the render entry calls noteOn, noteOff, releaseAllNotes and
    // resetControllers for note-on, note-off and controllers 123 and 121, and
    // silenceAll for controller 120.

    /** Starts the voices of every zone of the current program that accepts the
        live input's last note (trigger 0 note-on zones, 1 release triggers). */
    void triggerZones (bool legato, int trigger) noexcept;

    /** Steals the oldest voice when the polyphony limit is reached, then takes a
        free voice; null when none is free. */
    SamplerVoice* allocateVoice() noexcept;

    void noteOn (juce::uint8 key, juce::uint8 velocity) noexcept;
    void noteOff (juce::uint8 key) noexcept;

    /** All notes off: releases every held voice and forgets the held keys. */
    void releaseAllNotes() noexcept;

    /** The 128 live controller values become 0. */
    void resetControllers() noexcept;

    /** The editor's "Panic" command and a changed play mode: they silence every
        voice. From the message thread they wait for the current block and act
        while processing is suspended; from any other thread they take effect at
        the start of the next block (handlePendingSoundOff). */
    void panic();
    void playModeChanged();

    /** Called by the render entry at the start of every block: performs an
        allSoundOff that another thread requested. */
    void handlePendingSoundOff() noexcept;

    /** allSoundOff without the preparation's lock: for the audio thread, which a
        host never runs beside its prepare. */
    void silenceAll() noexcept;

    /** Restarts the 20 ms parameter smoothing of every active voice. */
    void rearmVoiceSmoothing() noexcept;

    /** Voices that sound and are not fading out (at most 64). Any thread. */
    int getNumActiveVoices() const noexcept;

    /** Voice i (0 .. numVoices - 1, clamped), for views that read its shown state. */
    const SamplerVoice& getVoice (int index) const noexcept { return voices[(size_t) juce::jlimit (0, numVoices - 1, index)]; }
    /** The tempo of the last block, beats per minute. */
    float getTempo() const noexcept                     { return tempo; }

    int getMaxPolyphony() const noexcept                { return maxPolyphony.load (std::memory_order_relaxed); }
    const LiveInputState& getLiveInput() const noexcept { return liveInput; }
    int getNumHeldNotes() const noexcept                { return heldNotes.size(); }
    int getHeldNoteKey (int i) const noexcept           { return juce::isPositiveAndBelow (i, heldNotes.size()) ? heldNotes.getReference (i).key : -1; }

    /** 10 channels at the internal rate, sized by applyInternalSampleRate. */
    const juce::AudioBuffer<float>& getWorkBuffer() const noexcept { return workBuffer; }

    /** True once the master reverb has its delay lines. Any thread. */
    bool hasReverbLines() const noexcept                { return masterEffects.reverb.hasLines(); }
    // <<< region: voice manager (public)

    // >>> region: host parameters, macros and zone parameters (public)
    // The 60 host parameters, by index, on the current program. This index-based
    // interface is the processor's own; hosts reach it through 60 parameter
    // objects (HostParameter) whose IDs are the indices. setParameter runs on
    // whatever thread calls it, the audio thread included (MIDI controllers).
    static constexpr int selfCheckParameterIndex = 33333;

    int getNumParameters() override;
    const juce::String getParameterName (int index) override;
    float getParameter (int index) override;
    const juce::String getParameterText (int index) override;
    float getParameterDefaultValue (int index) override;
    void setParameter (int index, float value) override;

    /** The value a host is shown: the stored value while it still selects what
        the field holds, else a value that does (a fresh processor's chorus switch
        reads 1, not the stored 0). Hosts skip a set to the value they were shown,
        so the shown value must match the real state. */
    float getParameterForHost (int index);

    /** What the host's parameter objects answer: getParameterForHost, except while a
        restored state's records wait for the message thread (see
        commitStagedPrograms), when it is the value that state shows. The views
        keep reading getParameterForHost, which matches the records they show.
        Any thread, without a lock. */
    float getParameterShownToHost (int index);

    /** The text parameter index would show for the normalised value x, without
        changing anything. */
    juce::String getParameterTextForValue (int index, float x);

    /** The normalised value a typed text stands for (may lie outside 0..1 for an
        unknown list name; setParameter treats that as the first entry). */
    float parseParameterText (int index, const juce::String& text);

    /** Parses a typed text and applies it as the host would, telling the host the
        new value (limited to 0..1). Returns true for every index. */
    bool setParameterText (int index, const juce::String& text);

    /** setParameter for a MIDI controller or the pitch bend in the render (audio
        thread, no lock, no allocation); the host is told the new value soon after,
        from the message thread (see HostNotices). */
    void setParameterFromController (int index, float value) noexcept;

    /** Tells the host that what it shows changed (program, parameter names,
        latency, state), from any thread: on the host's own thread, soon after or
        at its next state read (see HostNotices). Use instead of updateHostDisplay. */
    void tellHostDisplayChanged (const juce::AudioProcessorListener::ChangeDetails& details) noexcept;

    /** Sets macro 0..7 of a program and moves every zone parameter it is linked to.
        While the macro link lock is held elsewhere only the value is stored: the
        links are being rebuilt, and no thread waits here. */
    void setMacroValue (int program, int macro, float value);

    /** Held on the message thread while a macro's link list is rebuilt (links added
        or removed); macro sets on other threads only try it. */
    juce::SpinLock& getMacroLinkLock() noexcept  { return macroLinkLock; }

    float getMasterGain() const noexcept     { return masterGain.load (std::memory_order_relaxed); }
    float getMasterPan() const noexcept      { return masterPan.load (std::memory_order_relaxed); }

    //==============================================================================
    // The 137 zone parameters (normalised 0..1 values of zone fields).
    static constexpr int numZoneParameters = 137;

    static juce::String getZoneParameterName (int index);

    /** Stores x into the zone; returns the index of a second parameter that changed
        with it (the amount of a destination whose polarity changed), else -1. */
    static int setZoneParameterValue (Zone& zone, int index, float x);
    static float getZoneParameterValue (const Zone& zone, int index);
    static juce::String getZoneParameterText (const Zone* zone, int index);
    juce::String getZoneParameterTextAt (int program, int zone, int index);

    /** Parses a typed text into the zone; false only for "Uni Voices", which takes no text. */
    static bool parseZoneParameterText (Zone& zone, int index, const juce::String& text);

    /** The editing entry point: one zone, or every zone of the program when zone
        is negative or global edit mode is on and thisZoneOnly is false. Re-arms
        the voices' smoothing and tells the views. */
    void setZoneParameter (int program, int zone, int index, float value, bool thisZoneOnly);

    /** Parses a typed text into one existing zone and tells the views. */
    bool setZoneParameterText (int program, int zone, int index, const juce::String& text);
    // <<< region: host parameters, macros and zone parameters (public)

    // >>> region: host state, program selection and files (public)
    // The per-program host state: the current program as a program file.
    void getCurrentProgramStateInformation (juce::MemoryBlock&) override;
    void setCurrentProgramStateInformation (const void*, int) override;

    /** Program and bank files. Loads are staged: a slot (or the bank) changes only
        after a complete, sanitised read, with processing suspended and the voices
        stopped for the swap; a failed load leaves everything as it was. Saves
        report a failed write. All of them run on the calling thread; a load behind
        the progress window reads with readProgramFile there and commits with
        commitProgram on the message thread. */
    juce::Result saveProgram (Program& program, juce::OutputStream& target, bool embedSamples);
    /** The bytes a host restored (the whole state, or one program's), which the
        state calls answer with while the restore's records wait for the message
        thread, and a whole state's status, whose shown values the host's
        parameters answer meanwhile; kind none for loads that are no host state. */
    struct RestoredState
    {
        enum class Kind { none, bank, program };
        Kind kind;            // {} gives none, null and 0
        const void* data;
        size_t size;
        juce::ValueTree status;
    };

    /** alsoWhileSuspended runs once the program is in its slot, in the same step
        (see commitStagedPrograms); restored is what the state call restored. */
    juce::Result loadCompressedProgram (int programIndex, juce::InputStream* archive,
                                        std::function<void()> alsoWhileSuspended = {}, const RestoredState& restored = {});
    juce::Result loadFolderProgram (int programIndex, const juce::File& folder);

    /** Reads a program file or folder into a new record, touching no slot (any thread). */
    juce::Result readProgramFile (const juce::File& file, Program& into, juce::ThreadWithProgressWindow* progress);

    /** Puts a completely read program into its slot in one step, processing suspended. */
    void commitProgram (int programIndex, std::unique_ptr<Program> program,
                        std::function<void()> alsoWhileSuspended = {}, const RestoredState& restored = {});
    juce::Result saveBank (juce::OutputStream& target, bool writeStatus, bool embedSamples,
                           juce::ThreadWithProgressWindow* progress = nullptr);
    juce::Result loadBank (juce::InputStream* archive, bool applyStatus,
                           juce::ThreadWithProgressWindow* progress = nullptr, const RestoredState& restored = {});

    // Option setters: each writes its key to Settings.xml and logs the change.
    void setMaxQualityOffline (bool);
    void setMorphEditMode (bool);
    void setSelectZoneByMidi (bool);
    void setMidiThru (bool);
    void setGuiTheme (const juce::String& name);
    void setGuiScale (float scale);
    void setEditorWindowState (const juce::String& state);
    void setEditorOpened (bool);
    void setEditorInWindow (bool);
    void setEditorListboxWidth (int width);
    void setEditorSnapZero (bool);
    void setPrelistenEnabled (bool);
    void setPrelistenGain (float gain);
    void setSaveSamplesPlugin (bool);
    void setSaveSamplesPreset (bool);

    int getInterpolation() const noexcept               { return settings.getInterpolation(); }
    int getOversample() const noexcept                  { return settings.getOversample(); }
    bool isMaxQualityOffline() const noexcept           { return settings.isMaxQualityOffline(); }
    bool isGlobalEditMode() const noexcept              { return settings.isGlobalEditMode(); }
    bool isMorphEditMode() const noexcept               { return settings.isMorphEditMode(); }
    bool isSelectZoneByMidi() const noexcept            { return settings.isSelectZoneByMidi(); }
    bool isMidiThru() const noexcept                    { return settings.isMidiThru(); }
    float getGuiScale() const noexcept                  { return settings.getGuiScale(); }

    /** The scale the open windows are drawn at: the stored one, unless a host sized
        the editor outside its limits, which shows it at the nearest limit without
        storing that. */
    float getShownGuiScale() const noexcept             { return shownGuiScale > 0.0f ? shownGuiScale : getGuiScale(); }
    void setShownGuiScale (float scale) noexcept        { shownGuiScale = scale; }   // 0: the stored one
    bool isEditorOpened() const noexcept                { return settings.isEditorOpened(); }
    bool isEditorInWindow() const noexcept              { return settings.isEditorInWindow(); }
    int getEditorListboxWidth() const noexcept          { return settings.getEditorListboxWidth(); }
    bool isEditorSnapZero() const noexcept              { return settings.isEditorSnapZero(); }
    bool isUndoEnabled() const noexcept                 { return settings.isUndoEnabled(); }
    bool isLogging() const noexcept                     { return settings.isLogging(); }
    bool isPrelistenEnabled() const noexcept            { return settings.isPrelistenEnabled(); }
    float getPrelistenGain() const noexcept             { return settings.getPrelistenGain(); }
    bool getSaveSamplesPlugin() const noexcept          { return settings.getSaveSamplesPlugin(); }
    bool getSaveSamplesPreset() const noexcept          { return settings.getSaveSamplesPreset(); }

    /** The two text options, copied under their lock: a restored bank status may
        replace them on the host's thread while the editor reads them. */
    juce::String getGuiTheme() const;
    juce::String getEditorWindowState() const;

    /** The open Settings.xml (null only before loadSettings and after saveSettings). */
    juce::PropertiesFile* getSettingsFile() noexcept    { return settings.getFile(); }

    // The recent-file lists (at most 10 each, newest first) and the bank folders.
    juce::RecentlyOpenedFilesList& getRecentSamples() noexcept   { return settings.getRecentSamples(); }
    juce::RecentlyOpenedFilesList& getRecentPrograms() noexcept  { return settings.getRecentPrograms(); }
    juce::RecentlyOpenedFilesList& getRecentBanks() noexcept     { return settings.getRecentBanks(); }
    juce::RecentlyOpenedFilesList& getRecentPlugins() noexcept   { return settings.getRecentPlugins(); }
    juce::RecentlyOpenedFilesList& getRecentEffects() noexcept   { return settings.getRecentEffects(); }
    juce::RecentlyOpenedFilesList& getBankLocations() noexcept   { return settings.getBankLocations(); }
    const juce::Array<juce::File>& getBankFiles() const noexcept { return settings.getBankFiles(); }
    juce::String getCurrentBankFile() const                      { return settings.getCurrentBankFile(); }

    // The performance page's two view values, kept for the processor's life only.
    void setLowerSectionIndex (int index);
    int getLowerSectionIndex() const noexcept           { return editorPageState[1]; }
    void setEffectsPageFlag (int flag)                  { editorPageState[0] = flag; }
    bool isEffectsPageShown() const noexcept            { return editorPageState[0] == 1; }

    /** The vendor-specific calls of NKS-aware VST2 hosts (juce::VSTCallbackHandler). */
    juce::pointer_sized_int handleVstManufacturerSpecific (juce::int32 index, juce::pointer_sized_int value,
                                                           void* ptr, float opt) override;
    juce::pointer_sized_int handleVstPluginCanDo (juce::int32 index, juce::pointer_sized_int value,
                                                  void* ptr, float opt) override;
    // <<< region: host state, program selection and files (public)

    // >>> region: sample-editor commands (public)
    // The sample editor's edits of one zone, named by program and zone index
    // (passed unchecked to the actions, which refuse indices that name nothing).
    // Each logs its request ("SampleEditor: ...") and runs its action in a named
    // transaction, or once when undo is off. The gesture commands (marker drags,
    // view moves, zoom steps) join the open transaction while it holds only
    // actions of their kind, so one undo takes back a whole drag; they log only
    // when they begin a transaction. Message thread only.
    void removeSlice (int program, int zone, int cueIndex);
    void insertSliceAt (int program, int zone, int samplePosition);
    void setSlicePosition (int program, int zone, int cueIndex, int samplePosition);
    void insertSliceAtSelection (int program, int zone);
    void removeSlicesInSelection (int program, int zone);
    void removeAllSlices (int program, int zone);
    /** Slices at detected onsets; sensitivity 0..1, higher finds more. */
    void sliceByOnsets (int program, int zone, float sensitivity);
    /** mp_num_ticks slices in equal steps. */
    void sliceFixed (int program, int zone);
    /** Replaces the program by one zone per slice of the zone. */
    void renderSlicesToZones (int program, int zone);

    void setLoopStart (int program, int zone, int samplePosition);
    void setLoopEnd (int program, int zone, int samplePosition);
    /** Sets both loop points (start first); a run of these is one undo step. */
    void moveLoop (int program, int zone, int loopStart, int loopEnd);
    void loopSelection (int program, int zone);

    /** Offset and length are fractions of the sample; select mode 0 both
        channels, 1 the first, 2 the second. */
    void changeSelection (int program, int zone, double offset, double length, int selectMode);
    void selectAll (int program, int zone, int selectMode);
    void selectNone (int program, int zone);

    /** Offset and length are fractions of the sample. */
    void changeView (int program, int zone, double offset, double length);
    /** Steps of 1/32 of the view, or 1/128 when smooth. */
    void moveViewForward (int program, int zone, bool smooth);
    void moveViewBackward (int program, int zone, bool smooth);
    void scrollViewToStart (int program, int zone);
    void scrollViewToEnd (int program, int zone);
    void zoomIn (int program, int zone);
    /** The position is the point kept in place, 0..1 of the visible width (clamped). */
    void zoomInAtPosition (int program, int zone, double position);
    void zoomOut (int program, int zone);
    void zoomOutAtPosition (int program, int zone, double position);
    void zoomToSelection (int program, int zone);
    void zoomOutFull (int program, int zone);

    // Edits of the sample data. Those that need a selection, a clipboard or
    // samples leave no undo step without them (the log line is written all the same).
    void cutSelection (int program, int zone);
    /** Copies the selection to the clipboard. Never touches the undo history: an
        open gesture step stays open across a copy. */
    void copySelection (int program, int zone);
    void pasteSelection (int program, int zone);
    void mixPasteSelection (int program, int zone);
    void trimToSelection (int program, int zone);
    void trimSilence (int program, int zone);
    /** Inserts seconds of silence before the selection. */
    void insertSilence (int program, int zone, double seconds);
    void reverseSelection (int program, int zone);
    void invertSelection (int program, int zone);
    void swapChannels (int program, int zone);
    void removeDcOffset (int program, int zone);
    void muteSelection (int program, int zone);
    void normalizeSelection (int program, int zone);
    /** Shape 0..1 of the fade curve; 0.5 is a straight line. */
    void fadeInSelection (int program, int zone, double shape);
    void fadeOutSelection (int program, int zone, double shape);
    /** Converts the zone's sample data to a new rate in Hz. */
    void resampleZone (int program, int zone, double newSampleRate);
    /** Bakes the crossfade of a crossfade loop into the sample. Only a zone that
        exists and loops in crossfade mode is touched; for any other nothing is
        logged or recorded. */
    void applyLoopCrossfade (int program, int zone);
    // <<< region: sample-editor commands (public)

    // >>> region: editing commands (public)
    // The undoable edits of banks, programs and zones, run on the message thread.
    // Each command logs its request, creates its action and runs it in a named
    // transaction of the undo manager, or performs it once when undo is off. The
    // commands that return a text return an empty one. The two saves and the bank
    // and program loads run behind the progress window (runInBackground) and hand
    // their error (empty on success) to onDone, on the message thread, once they
    // have finished; without a window before they return. Program indices outside
    // 0..127 make the zone commands and renameProgram do nothing at all.
    using FileDone = std::function<void (const juce::String& error)>;
    void loadBankFile (const juce::File& file, FileDone onDone);
    void clearBank();
    void loadProgramFile (int program, const juce::File& file, FileDone onDone);
    void clearProgram (int program);
    void renameProgram (int program, const juce::String& name);
    void saveProgramFile (int program, const juce::File& file, bool embedSamples, FileDone onDone);
    void saveBankFile (const juce::File& file, bool embedSamples, FileDone onDone);
    void selectNextProgram();
    void selectPreviousProgram();

    void addNewZone (int program);
    void deleteZone (int program, int zone);
    void deleteMultipleZones (int program, const juce::SparseSet<int>& zones);
    void deleteAllZones (int program);
    void renameZones (int program, const juce::SparseSet<int>& zones, const juce::String& pattern);
    void duplicateZone (int program, int zone);
    void selectNextZone();
    void selectPreviousZone();

    /** The bank files ("*.mqk", files and folders) of the data folder's "Banks"
        and of the bank locations, each once, in folder order. */
    juce::Array<juce::File> scanBanks();

    /** The program files ("*.mqr", files and folders) directly inside a folder. */
    juce::Array<juce::File> scanPrograms (const juce::File& folder);

    /** Sorts dropped paths into banks, programs and audio files; other paths are skipped. */
    void sortFilesByKind (const juce::StringArray& paths, juce::Array<juce::File>& banks,
                          juce::Array<juce::File>& programs, juce::Array<juce::File>& samples);

    /** Moves count records into the program slots from first on, with processing
        suspended; refuses indices outside the bank. The scripted import calls it
        from inside the undoable program load, which keeps the slots for undo. */
    void copyPrograms (Program* records, int first, int count);

    void addRecentSample (const juce::File& file);
    void addRecentProgram (const juce::File& file);
    void addRecentBank (const juce::File& file);
    void addRecentInstrument (const juce::File& file);
    void addRecentEffect (const juce::File& file);

    ZornaScriptEngine& getScriptEngine() noexcept        { return scriptEngine; }

    /** Before an edit suspends processing: asks the audio thread to fade the
        sounding voices out and waits (briefly, bounded) until they are silent, so
        that the suspension does not cut them off. Message thread; does nothing
        while processing is already suspended or no voice sounds. */
    void fadeOutVoicesForEdit();

    /** Empties the undo history after programs were replaced outside it (host-state
        restore, scripted copies, sampling run). From another thread the history
        is emptied on the message thread. */
    void clearUndoHistoryAfterReplacement();
    // <<< region: editing commands (public)

    // >>> region: sample import and preview (public)
    /** Decodes an audio file (format by extension) or a stream (format by its
        bytes) into the zone; see sampleimport::readSampleStream for what is
        read. frames first..last inclusive, -1 for the file's first and last.
        Returns the error text, empty on success; a failure leaves the zone as
        it was. The caller keeps the render away from the zone (suspension). */
    juce::String loadSampleFile (Zone& zone, const juce::String& path, int first, int last, bool readMetadata);
    juce::String readSampleStream (Zone& zone, std::unique_ptr<juce::InputStream> stream, int first, int last,
                                   bool readMetadata, const juce::String& name);

    /** The undoable sample loads. None checks the program index or logs a request;
        each returns why it failed (empty on success; a file drop and the sample
        dialogs show it); the lists name every file they could not read, also when
        they appended the others. loadSample replaces one zone's sample ("load
        sample"), appendSample appends a zone ("append sample"); the lists append
        one zone per readable file, spread over single keys from startKey (-1:
        automatic) when asked, loadMultipleSamples also naming the program after
        the first file it read ("load multiple samples", "append samples"). A list
        of which no file could be read changes nothing and records no undo step. */
    juce::String loadSample (int program, int zone, const juce::String& path);
    juce::String appendSample (int program, const juce::String& path);
    juce::String loadMultipleSamples (int program, const juce::Array<juce::File>& files, bool spreadKeys, int startKey);
    juce::String appendSamples (int program, const juce::Array<juce::File>& files, bool spreadKeys, int startKey);

    /** The folder of the current zone's sample file, else the data folder. */
    juce::File getSampleBrowseDirectory();

    /** Replaces the zone's sample by the next or previous audio file of its folder
        (natural order, wrapping), undoably; returns the reason when it cannot. */
    juce::String loadNextSampleInFolder (int program, int zone);
    juce::String loadPreviousSampleInFolder (int program, int zone);

    /** The file browser's preview (the prelisten player): plays the file from its
        start on the prelisten bus at the prelisten gain, while prelisten is
        enabled, replacing what played; a file no format reads changes nothing
        (false). stopPreview ends it and stops the read-ahead thread. Message
        thread (any thread but the audio thread). */
    bool startPreview (const juce::File& file);
    void stopPreview();
    bool isPreviewing() const noexcept                  { return prelisten.hasPreview(); }
    bool isPreviewReadAheadRunning() const              { return prelisten.isReadAheadRunning(); }
    // <<< region: sample import and preview (public)

    // >>> region: hosted plug-ins (public)
    // One hosted instrument and one hosted effect (message thread). The loads
    // put the file into the slot; on success they add it to the recent list and
    // open the plug-in's editor window, on failure they show the error text in an
    // alert ("Varnex Zorna - Error"). The scanner's check of the file runs behind
    // a progress window with Cancel (a cancelled check is refused without an
    // alert); onDone gets the error text, empty on success, once the load has
    // ended (without a window, before they return).
    void loadHostedInstrument (const juce::File& file, std::function<void (const juce::String& error)> onDone = {});
    void loadHostedEffect (const juce::File& file, std::function<void (const juce::String& error)> onDone = {});

    /** The hosted instrument's current program name; empty without an instrument. */
    juce::String getHostedInstrumentProgramName();

    bool isHostedInstrumentEditorVisible() const;
    bool isHostedEffectEditorVisible() const;

    SamplerHost& getSamplerHost() noexcept               { return samplerHost; }
    // <<< region: hosted plug-ins (public)

    // >>> region: sample clipboard (public)
    // One clipboard of sample frames per processor, shared by every program and
    // zone, never saved. Message thread only.

    /** Copies length frames from offset of the zone into the clipboard (cut to the
        sample): every channel for select mode 0, else one row from channel 0
        (mode 1) or channel 1 (any other mode), channels taken modulo the zone's
        channel count. Does nothing for a null zone. */
    void copyToClipboard (const Zone* zone, int offset, int length, int selectMode);

    /** Empties the clipboard. */
    void clearClipboard();

    /** Replaces the clipboard by a copy of kept frames (an undone copy or cut). */
    void restoreClipboard (const juce::AudioBuffer<float>& kept);

    /** Replaces the clipboard by kept frames, taking their storage (not copied). */
    void restoreClipboard (juce::AudioBuffer<float>&& kept) noexcept;

    /** Takes the clipboard's frames out, storage and all, and leaves the clipboard
        empty: an edit that keeps them for its undo holds them without a copy. */
    juce::AudioBuffer<float> takeClipboard() noexcept;

    /** True when the clipboard holds at least one channel and one frame. */
    bool hasClipboardData() const noexcept;

    const juce::AudioBuffer<float>& getClipboard() const noexcept   { return sampleClipboard; }
    // <<< region: sample clipboard (public)

    //==============================================================================
    // juce::ChangeListener
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // Read-only views of the voice lists, for the voice manager and checks.
    /** A list of voices that keeps room for all of them: removing never shrinks it,
        so readers on other threads never see its storage move. */
    using VoiceList = juce::Array<SamplerVoice*, juce::DummyCriticalSection, numVoices>;

    const VoiceList& getFreeVoices() const noexcept { return freeVoices; }
    const VoiceList& getActiveVoices() const noexcept { return activeVoices; }
    int getSuspensionDepth() const noexcept;

    // >>> region: self-check (public)
    /** What parameter 33333 does: the first request in the process starts the
        self-check suite on a background thread of this processor; later ones only
        log that it already ran. Any thread may call it. */
    void startUnitTesting();

    /** The self-check suite itself: every built-in case, then the optional check
        script "test.lua" in the data folder's "Scripts" folder, reported to the
        standard output and the activity log. Returns when all has run. */
    void runUnitTesting();

    /** Blocks until a self-check run this processor started has finished (the
        destructor waits the same way). */
    void waitForUnitTesting();
    // <<< region: self-check (public)

private:
    static BusesProperties makeBusesProperties();
    void timerCallback() override;
    void beginSuspension();
    void endSuspension();
    std::unique_ptr<ActionBase> createRepeatOfLastAction();

    //==============================================================================
    // Members in construction order.
    std::array<Program, numPrograms> programs;                     // 1
    std::atomic<int> currentProgram { 0 };                         // 2
    std::atomic<int> currentZone { 0 };                            // 3
    LiveInputState liveInput;                                      // 4

    struct HeldNote { juce::uint8 key, velocity; };
    static constexpr int maxHeldNotes = 128;
    // Keeps room for every key: removing a released key never shrinks (reallocates) it on the audio thread.
    juce::Array<HeldNote, juce::DummyCriticalSection, maxHeldNotes> heldNotes;  // 5
    std::atomic<bool> zoneSelectedByNote { false };                // 6

    // Single values that host threads, the audio thread and the editor write and
    // read without a lock: atomic, relaxed.
    std::atomic<float> masterGain { HostParameterDefaults::masterVolume };  // 7
    std::atomic<float> masterPan { HostParameterDefaults::masterPan };      // 8
    std::atomic<float> leftGain { 0.0f }, rightGain { 0.0f };               // 9
    std::atomic<int> maxPolyphony { HostParameterDefaults::maxPolyphony };  // 10

    std::array<SamplerVoice, numVoices> voices;                    // 11
    VoiceList freeVoices, activeVoices, holdingVoices;  // 12

    MasterEffectsState masterEffects { ReverbUnit::Lines::later }; // 13
    juce::AudioBuffer<float> workBuffer;                           // 14
    BusDecimator busDecimator;                                     // the voices' decimation per bus
    VoiceFilterBatch filterBatch;                                  // the steady voices' filters, run side by side
    ZoneSettingsWatch zoneWatch;                                   // whether the playing zones' settings changed, once per piece
    std::array<bool, 4> auxOutputEnabled {};                       // 15
    std::array<std::atomic<float>, numHostParameters> hostParameters {};  // 16: the values hosts last set
    juce::MidiKeyboardState keyboardState;                         // 17
    KeyboardNoteQueue keyboardNotes { keyboardState };             // the keyboard player's notes to the audio thread
    std::atomic<float> tempo { 120.0f };                           // 18: written by the render, read by exports

    PrelistenPlayer prelisten;                                     // 19-22: the preview, its read-ahead thread and ring

    SamplerHost samplerHost { this };                              // 25
    ZornaScriptEngine scriptEngine { this };                       // 26
    tarn::AsyncListenerList<Listener> views;                       // 27

    bool sampleClipboardValid = false;                             // 28
    juce::AudioBuffer<float> sampleClipboard;

    juce::AudioFormatManager formatManager;                        // 29
    juce::UndoManager undoManager { 50000, 1 };                    // 30
    std::unique_ptr<juce::ApplicationCommandManager> commandManager;  // 31
    int editorPageState[2] = { 0, 0 };                             // 32

    PluginSettings settings;                                       // 33: options, their file and the recent-file lists
    float shownGuiScale = 0.0f;                                    // message thread: a host's size outside the limits
    juce::String sampleBrowseDirectory;                            // 39
    juce::String dataDirectory;                                    // 40
    std::unique_ptr<SharedUIResources::User> sharedUIResources;    // 41
    std::unique_ptr<ZornaLookAndFeel> lookAndFeel;                 // 42

    // >>> region: voice manager (private)
    void releaseVoicesForNoteOff (int key) noexcept;
    void returnToHeldNote (Program& program) noexcept;
    bool isZoneSkippedBySolo (const Program& program, int zone) const noexcept;
    void requestAllSoundOff();

    /** The last note becomes the previous one, the live input's note 60 at
        velocity 127, and no key is held. */
    void forgetHeldNotes() noexcept;

    int noteCounter = 0;                            // the next voice's age stamp
    /** Asks for prepareEffectLines() when the program switches on what has no lines
        yet: at once on the message thread, else from the next timer tick. */
    void requestEffectLines (const Program*) noexcept;
    std::atomic<bool> unisonLinesWanted { false };   // a voice met unison without lines (audio thread)
    std::atomic<bool> effectLinesWanted { false };   // a switch from another thread turned one on
    std::mutex effectLinesLock;   // prepare, a restore's end and the message thread may allocate at once
    // Set once applyInternalSampleRate has sized the work buffer: what other threads
    // read instead of the buffer, which a host's prepare resizes meanwhile.
    std::atomic<bool> workBufferSized { false };
    // A host's prepare can come on one thread while a restore, an edit or the menu
    // silences the voices and effects or changes the oversampling on another: they
    // take turns. The buffer and the voices are sized for the rate and block of the
    // last prepare and the factor as it is.
    std::mutex preparationLock;
    double preparedHostRate = 0.0;   // under preparationLock
    int preparedHostBlock = 0;       // under preparationLock
    // Prepares the voices and the work buffer for the prepared host rate times the
    // oversample factor, with preparationLock held.
    void applyInternalSampleRate();
    std::atomic<bool> soundOffPending { false };    // set off the audio thread, run by the render entry

    // The thread last seen running the message loop (the constructor's, then the
    // timer's). The audio thread compares its own id with it instead of asking the
    // framework, which takes a lock to answer.
    std::atomic<juce::Thread::ThreadID> knownMessageThread { nullptr };
    void noteMessageThread() noexcept;
    bool isKnownMessageThread() const noexcept;

    /** Reserves the voice lists and puts the 72 voices on the free stack in index
        order, so that the first note takes the last voice. */
    struct FreeStackFiller
    {
        explicit FreeStackFiller (Zorna&);
    };

    FreeStackFiller freeStackFiller { *this };
    // <<< region: voice manager (private)

    // >>> region: host parameters, macros and zone parameters (private)
    /** What a host parameter's field holds after setParameter (index, x), and the
        text of such a field value. */
    float hostFieldForValue (int index, float x) const noexcept;
    float getHostField (int index) noexcept;
    juce::String formatHostField (int index, float field);

    /** Registers the 60 parameter objects with the processor when it is built. */
    struct HostParameterRegistration
    {
        explicit HostParameterRegistration (Zorna&);
    };

    HostParameterRegistration hostParameterRegistration { *this };

    /** What the host is told of changes it did not make: the host parameters MIDI
        controllers moved in the render, told as edits of their own, and program,
        parameter-name and other display changes. Without the edits a host keeps
        showing (and a VST3 host keeps caching) the value it set last, while the
        state it saves holds the controller's: a restore of that state then gives
        the host something it never showed. The framework's VST3 wrapper hands such
        an edit to the host's component handler, which every host reads, on the
        message thread and in the host's state read; from the audio thread it would
        only reach the output parameter changes, which some hosts pass to the
        controller alone.

        A VST3 host owns its edit controller on the threads it calls it from, and
        may be calling it while we tell (the wrapper's answer to a move or a
        program change reads and writes the controller's parameter values): the
        plug-in's own message thread (which serves its events while no thread of
        the host's does) tells only new names, latency and state, and what it
        leaves is told on the host's thread, at the next wake there or at the
        host's next state read. A state read tells the moves first, whatever the
        time a wake takes: what the host saves is what it shows. A program change
        is told on the message thread only (see tellHost). */
    class HostNotices final
    {
    public:
        explicit HostNotices (Zorna& p) : processor (p) {}

        /** Audio thread: keeps the index; wakes the message thread once until that
            wake is served (no lock, no allocation). */
        void markMove (int index) noexcept;

        /** Any thread: keeps the change for the host's display and wakes the
            message thread as markMove does. */
        void markDisplayChange (const juce::AudioProcessorListener::ChangeDetails& details) noexcept;

        /** Tells the host every move and display change not told yet, where this
            thread may (see above). The state reads call it before they read. */
        void tellHost();

    private:
        enum DisplayBit : std::uint32_t
        {
            latencyBit = 1, parameterInfoBit = 2, programBit = 4, nonParameterStateBit = 8
        };

        void wakeOnce() noexcept;
        void woken();
        void tellDisplay (std::uint32_t bits);
        bool isHostsThread() const;

        Zorna& processor;
        std::atomic<std::uint64_t> moved { 0 };
        std::atomic<std::uint32_t> displayChanges { 0 };
        std::atomic<bool> wakeUnserved { false };
        platform::MessageThreadWake wake { [this] { woken(); } };
    };

    static_assert (numHostParameters <= 64, "one bit per host parameter");
    HostNotices hostNotices { *this };
    // <<< region: host parameters, macros and zone parameters (private)

    // >>> region: host state, program selection and files (private)
    /** Swaps fully read programs into their slots (staged[i] into slot i; null
        entries leave their slot alone) with processing suspended and, when the
        current program is replaced, the voices stopped; then runs alsoWhileSuspended.
        The replaced programs are left in staged, to be freed after processing resumes.
        Any thread, and it never waits for the message thread: on it, or with no view
        open, the swap is made at once. On another thread while views are open (they
        read the records on the message thread without a lock), the records and
        alsoWhileSuspended are handed to the message thread, which swaps them at its
        next turn; until then the render plays silence, and getStateInformation (or
        getCurrentProgramStateInformation) answers with the restored bytes. A later
        commit takes a handed one along first, so commits stay in order. */
    void commitStagedPrograms (std::vector<std::unique_ptr<Program>>& staged,
                               std::function<void()> alsoWhileSuspended = {}, const RestoredState& restored = {});

    /** Applies a bank's "status" element through the option setters. */
    void applyBankStatus (const juce::ValueTree& status);

    /** A host state's "status": the options, selection and host values as they are now. */
    juce::ValueTree makeStatus();

    /** The bank archive of these 128 records, with the status when it is valid. */
    juce::Result writeBankArchive (juce::OutputStream& target, const juce::ValueTree& status,
                                   const std::vector<Program*>& programs, bool embedSamples,
                                   juce::ThreadWithProgressWindow* progress);

    /** The master state and what each host parameter shows, for a host state's
        "status" element; and back. A restore without them (an invalid tree, a
        missing attribute) gives what a new processor has: afterwards every
        parameter shows what the restored records hold. */
    void writeHostValues (juce::ValueTree& status);
    void restoreHostValues (const juce::ValueTree& status);

    /** After a host state's bank was restored: the hosted plug-ins it names, with
        their states (a state that names none leaves the slots as they are). */
    void restoreHostedSetup (const void* archiveData, size_t archiveSize);

    /** After the current program was replaced: the parameters that show program
        fields forget the host's last values and show the new fields. */
    void showRestoredProgramFields();

    /** Tells the views the current program and zone, and the host that the
        program changed, from the message thread. */
    void postProgramChange();

    JUCE_DECLARE_WEAK_REFERENCEABLE (Zorna)
    // <<< region: host state, program selection and files (private)

    // >>> region: self-check (private)
    // The self-check run this processor started; joined before the processor goes.
    std::unique_ptr<juce::Thread> selfCheckThread;
    // <<< region: self-check (private)

    void loadHostedPluginInto (bool instrument, const juce::File& file, std::function<void (const juce::String&)> onDone);

    // >>> region: sample import and preview (private)
    juce::String loadSampleInFolder (int program, int zone, int step);
    // <<< region: sample import and preview (private)

    // >>> region: editing commands (private)
    std::atomic<bool> voiceFadePending { false };   // set by fadeOutVoicesForEdit, run by the render entry
    std::function<void()> backgroundWorkObserver;   // see setBackgroundWorkObserver
    class BackgroundWindow;
    std::vector<std::unique_ptr<BackgroundWindow>> backgroundWindows;   // open progress windows of runInBackground
    void finishBackgroundWork (BackgroundWindow&);

    // Set when programs were replaced during an undo or redo step (a progress
    // window's message loop ran a host restore): the history is emptied once
    // that step has returned, never under it.
    std::atomic<bool> undoHistoryClearPending { false };
    void clearPendingUndoHistory();

    // The size of the active-voice list as the render entry left it: what the
    // message thread may look at while the audio thread changes the list.
    std::atomic<int> activeVoiceCount { 0 };
    // <<< region: editing commands (private)

    juce::SpinLock macroLinkLock;

    // >>> region: committing replaced programs (private)
    // Held while programs are swapped into their slots. Setters on other threads
    // (host automation, the audio thread) only try it: a value set while a restore
    // replaces the records is replaced with them, and no setter waits.
    juce::SpinLock recordSwapLock;

    // Held while the swap moves records into their slots (and nothing else), and
    // read around reads of the records that a commit on another thread can meet:
    // the effect lines' scan, and what the host's parameters show.
    RecordMoveLock recordMoveLock;

    // One commit at a time; addView waits for a commit made while no view was open.
    // Held only for a swap, never while waiting for anything of another thread.
    std::mutex commitLock;

    /** What restores made on other threads while views were open handed to the
        message thread, merged in order: the newest record of each slot, and the
        steps of every restore. */
    struct PendingCommit
    {
        std::vector<std::unique_ptr<Program>> programs;
        juce::ValueTree status;          // of the last whole state handed over
        bool wholeState = false;         // a whole state (not only a program) is among them
        std::vector<std::function<void()>> steps;
        std::uint64_t generation = 0;
    };

    std::unique_ptr<PendingCommit> pendingCommit;   // under commitLock
    std::uint64_t commitGeneration = 0;             // under commitLock: the last hand-over's
    std::atomic<bool> restorePending { false };
    std::atomic<bool> hostLetGo { false };

    // The bytes of the last host state and program state handed over: what the
    // state calls answer until the message thread has committed them. Their own
    // lock, held only to copy the pointers, since the commit's steps call the host.
    std::mutex pendingAnswerLock;
    std::shared_ptr<const juce::MemoryBlock> pendingBankState, pendingProgramState;

    /** Merges staged records and their step into the pending commit and posts its
        swap to the message thread. The caller holds commitLock; staged gets back
        the records they replace, to be freed by the caller. */
    void handOverToMessageThread (std::vector<std::unique_ptr<Program>>& staged, std::function<void()> step,
                                  const RestoredState& restored, std::shared_ptr<const juce::MemoryBlock> bytes);

    // What each host parameter answers while a commit is pending: the value the
    // last whole state handed over shows, NaN for none (then the records answer).
    std::array<std::atomic<float>, numHostParameters> pendingShownValues {};

    /** Keeps the values a status shows for the pending commit (NaN for those it
        does not show, and all of them for an invalid status). */
    void keepPendingShownValues (const juce::ValueTree& status);

    /** On the message thread: swaps the pending commit of that hand-over, unless a
        later one superseded it (its own message follows) or a commit took it along. */
    void commitPending (std::uint64_t generation);

    /** Swaps a pending commit's records and runs its steps; the caller holds commitLock. */
    void swapPendingCommit (PendingCommit& pending);

    /** The restored bytes of that kind a pending commit answers with, if any. */
    std::shared_ptr<const juce::MemoryBlock> getPendingAnswer (RestoredState::Kind kind);

    /** Writes a host parameter's value into the program field it drives, of a
        record that may not be in its slot yet (a macro moves its linked zones of
        that record); master values, wheels and polyphony are not program fields. */
    void writeProgramField (Program& program, int index, float x);

    // Host parameters set while a commit is pending (NaN: none): the host is shown
    // them at once, a state saved meanwhile keeps them, and they are set again once
    // the records are in, so the restore does not put the old values back.
    std::array<std::atomic<float>, numHostParameters> setWhilePending {};
    std::atomic<bool> anySetWhilePending { false };

    /** Forgets the sets made while an earlier commit was pending: a restore replaces them. */
    void forgetSetsWhilePending() noexcept;

    /** On the message thread, after a pending commit's swap: makes those sets again. */
    void repeatSetsWhilePending();

    /** Writes the bank as it will be once the pending commit is in (its records in
        their slots, its status, and the sets made since); false when none is pending. */
    bool savePendingBank (juce::OutputStream& target, bool embedSamples, juce::Result& result);

    /** setMacroValue and setZoneParameter for a caller that holds recordSwapLock. */
    void applyMacroValue (Program& program, int programIndex, int macro, float value);
    void applyZoneParameter (int program, int zone, int index, float value, bool thisZoneOnly);

    /** Swaps and runs alsoWhileSuspended; the caller holds commitLock and keeps
        the views away. */
    void swapStagedPrograms (std::vector<std::unique_ptr<Program>>& staged,
                             const std::function<void()>& alsoWhileSuspended);
    // <<< region: committing replaced programs (private)

    // Nesting depth of SuspendProcessingGuard.
    mutable juce::CriticalSection suspensionLock;
    int suspensionDepth = 0;

    friend class SuspendProcessingGuard;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Zorna)
};
