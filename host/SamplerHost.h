#pragma once

/*  Hosting of one instrument and one effect plug-in (VST2 ".so" files and VST3
    bundles) inside the processor's audio path.

    While a hosted instrument is ready, its output (through the hosted effect when
    that is ready too) replaces the processor's output on every output channel;
    otherwise the processor's output passes unchanged. An effect gets the
    instrument's output on every input it has (a mono instrument's one channel
    on both sides of a stereo effect), and the outputs then take the effect's
    channels. Samples that are not numbers or infinite become 0 as each plug-in
    hands them on, so none reaches the effect or the host. Each slot has its own lock:
    the audio thread only tries them and passes the processor's output through
    when it cannot take them; every other thread takes them blocking, the
    instrument slot's before the effect slot's.

    Loading and the editor windows belong to the message thread. A plug-in file
    is first loaded in a child process (the scanner program beside the plug-in),
    so that one that crashes, hangs or ends its process while loading costs an
    error message instead of the host.

    A host restores and prepares on any thread and may render at once, with no
    turn of the message thread in between (a bounce rendered on its own thread
    while the host's interface thread, which may be the only one serving the
    editor, waits for it). A hosted plug-in prepared for the rate and block
    size asked for is kept as it is, and a host's release leaves the plug-ins
    prepared until the host has left the processor released for about a second:
    a host's deactivate and activate at unchanged settings (Ardour makes one on
    its audio thread) prepares nothing again. A hosted VST2 is prepared on the
    thread that asks. A hosted VST3 wants the message thread for that: a prepare
    elsewhere that only changes the block size lets it play on in pieces of the
    size it was prepared for. What else the message thread has to do (a
    restored setup to load, a VST3 to prepare at a new rate) is done before the
    host's restore or prepare returns: on the host's thread where a host's
    threads drive the plug-in's events, else by the plug-in's own message
    thread, which the call waits for (20 s at most). A prepare at the rate and
    block size of the host's last prepare waits for nothing: what it leaves to
    the message thread is done when that can. Until it is done a real-time
    render plays silence in place of the plug-ins and an offline render waits
    for them.

    The hosted plug-ins render into a scratch buffer allocated when the processor
    is prepared, each with MIDI buffers of its own (JUCE's hosting replaces the
    buffer it is given with the plug-in's MIDI output): the instrument and the
    effect both get the block's MIDI, and the processor's own MIDI buffer is never
    handed to them. Blocks longer than a plug-in was prepared for are rendered in
    pieces. Nothing on the audio thread allocates or waits.
*/

#include "host/HostedSetup.h"
#include "host/PluginScanCheck.h"
#include "host/sampling/SamplingGrid.h"
#include "host/sampling/SamplingResult.h"
#include "host/sampling/ZornaHostSamplingProgressDirector.h"

class ZornaHostSamplingProgressWindow;

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

class Zorna;
class ZornaHostPluginWindow;

//==============================================================================
/** The play head the hosted plug-ins are handed in the sampling run: tempo and
    metre of the processor's host, never a position or a running transport. */
class ZornaAudioPlayHead : public juce::AudioPlayHead
{
public:
    ZornaAudioPlayHead() = default;

    juce::Optional<PositionInfo> getPosition() const override;

    /** Stores the tempo and metre of the host's position (audio thread). */
    void setFrom (const PositionInfo&) noexcept;

    double getBpm() const noexcept { return bpm.load(); }

private:
    std::atomic<double> bpm { 120.0 };
    std::atomic<int> numerator { 4 }, denominator { 4 };
};

//==============================================================================
class SamplerHost : private juce::AsyncUpdater
{
public:
    /** The most channels a hosted plug-in may have on either side. */
    static constexpr int maxChannels = 128;

    /** How many bytes of MIDI each hosted plug-in's own buffer holds; events
        beyond that in one block are not passed on. */
    static constexpr int midiBufferBytes = 32768;

    /** A plug-in file may take this long to load in the scanner program. */
    static constexpr int defaultScanTimeLimitMs = 30000;

    struct HostedPluginSlot
    {
        explicit HostedPluginSlot (bool instrument);
        ~HostedPluginSlot();

        juce::CriticalSection lock;
        const bool isInstrumentSlot;
        bool prepared = false;
        bool enabled = false;
        int preparedBlockSize = 0;
        std::unique_ptr<juce::AudioPluginInstance> instance;

        /** The instance's output channels (0 without one), set with it: read
            without the lock, so that the options page never holds up the
            audio thread's try of it. */
        std::atomic<int> outputChannels { 0 };
        std::unique_ptr<ZornaHostPluginWindow> window;

        /** The plug-in's own MIDI for one piece of a block, with room for
            midiBufferBytes made before the plug-in came into the slot. */
        juce::MidiBuffer midi;

        /** The log line for samples that are not numbers or infinite, built with
            the instance so that the audio thread only hands it over; written
            once per load. */
        juce::String invalidSamplesLine;
        std::atomic<bool> invalidSamplesReported { false };

        /** Instance set, prepared and enabled (read under the lock on the audio thread). */
        bool isReady() const noexcept   { return instance != nullptr && prepared && enabled; }

        /** (Re)prepares the instance at the rate and block size. Message thread. */
        void prepare (double sampleRate, int blockSize);

        /** Prepared at exactly this rate and block size (under the lock). */
        bool isPreparedFor (double sampleRate, int blockSize) const noexcept
        {
            return instance != nullptr && prepared && preparedBlockSize == blockSize && instance->getSampleRate() == sampleRate;
        }

        /** What a saved state holds for the slot, from any thread without waiting:
            the plug-in's file, description and state as the message thread last
            read them, or, while the plug-in a restored state named is missing,
            what that state held. */
        HostedSetup::Slot getKept() const;

        /** The file of the plug-in a restored state named that could not be
            restored; empty when none is missing. */
        juce::String getMissingPath() const;

        /** Set from any thread when the plug-in may have changed its state; the
            message thread reads the state again. */
        std::atomic<bool> keptStale { false };

        /** Whether the instance may be prepared and released on any thread (a
            VST2), or on the message thread only (a VST3); set with it. */
        bool preparesOnAnyThread = false;

        /** A host's prepare off the message thread: keeps an instance prepared
            for exactly this as it is, else prepares it where it may be, or leaves
            it playing as prepared when only the block size changed. Returns
            whether the message thread has to prepare it again; until then a slot
            whose rate changed, or that was released, sits out. */
        bool prepareOffMessageThread (double sampleRate, int blockSize);

        /** Holds a plug-in that stays out of the render until the message thread
            has prepared it (under the lock). */
        bool sitsOut() const noexcept   { return instance != nullptr && preparedBlockSize <= 0; }

    private:
        friend class SamplerHost;

        /** Marks the kept state stale on the plug-in's own changes (any thread). */
        struct StateWatcher final : juce::AudioProcessorListener
        {
            explicit StateWatcher (std::atomic<bool>& flag) : stale (flag) {}
            void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override  { stale = true; }
            void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override  { stale = true; }
            std::atomic<bool>& stale;
        };

        StateWatcher watcher { keptStale };
        juce::CriticalSection keptLock;
        HostedSetup::Slot kept;
        bool missing = false;

        void setKept (HostedSetup::Slot slot, bool isMissing);

        JUCE_DECLARE_NON_COPYABLE (HostedPluginSlot)
    };

    explicit SamplerHost (Zorna* processor);
    ~SamplerHost() override;

    //==============================================================================
    /** From the processor's prepareToPlay: sizes the scratch buffer and the MIDI
        buffers, then prepares both slots, keeping those prepared for exactly this
        as they are (off the message thread: see the class comment). */
    void prepareHostedPlugins (double sampleRate, int blockSize);

    /** From the processor's releaseResources, on any thread: the instances stay
        prepared, so that a host's deactivate and activate at the same settings
        neither prepares them again nor waits; releaseIfHostLeftReleased releases
        them later. */
    void releaseHostedResources();

    /** From the processor's message-thread timer: releases the instances'
        resources (keeping the instances) once the host has left the processor
        released for releaseAfterTicks ticks with no prepare since. */
    void releaseIfHostLeftReleased();

    /** The audio thread's part: see the class comment. */
    void processHostedPlugins (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                               juce::AudioPlayHead* hostPlayHead) noexcept;

    //==============================================================================
    /** Loads the plug-in file into the slot; returns the error text, empty on
        success (also written to error). A failure leaves the slot as it was.
        Of the plug-ins the file holds, the one that matches wanted is taken
        when given (else the first); a state, when given, is restored into the
        plug-in before it plays. The scanner's check runs on the calling thread. */
    juce::String loadHostedPlugin (HostedPluginSlot& slot, juce::String& error, const juce::File& file,
                                   const juce::PluginDescription* wanted = nullptr,
                                   const juce::MemoryBlock* state = nullptr);

    /** Brings the slots to a host state's setup: each plug-in loaded through the
        same check and load as a chosen file, with its state; a slot whose plug-in
        cannot be found or loaded is left empty but keeps what the state held for
        it (saved again unchanged until another plug-in is loaded into the slot or
        it is unloaded), and that is said once, in the log and in an error window
        of the processor's editor (at once while it is open, else when it opens).
        A setup that is not present changes nothing. The slots are loaded and
        prepared before this returns (from another thread see
        catchUpFromHostThread); until they are, the render plays silence where
        the setup names an instrument, the processor's own output where it names
        none. */
    void restoreSetup (HostedSetup setup);

    /** The setup a host state keeps, from any thread without waiting for the
        message thread: the slots as they are (read afresh on the message thread,
        else as it last read them), or a restored setup the message thread has not
        applied yet, which a state saved meanwhile must not lose. */
    HostedSetup captureSetup();

    /** Reads again the states of hosted plug-ins that changed, and those whose
        window is open now and then, so that a state saved from another thread is
        current. From the processor's message-thread timer. */
    void refreshKeptStates();

    /** Shows the restore's failures that no editor was open for, once, in an
        error window of the processor's editor (which has just opened). */
    void reportRestoreFailures();

    /** The same for the dialogs: the scanner's check runs behind the processor's
        progress window with Cancel ("Varnex Zorna - Checking <file name>...")
        while the message loop goes on, where one can be shown; Cancel refuses the
        plug-in at once. The load follows on the message thread and onDone gets
        the error text (empty on success); without a window, before this returns. */
    void loadHostedPluginChecked (HostedPluginSlot& slot, const juce::File& file,
                                  std::function<void (const juce::String& error)> onDone);

    /** The dialog title of the scanner's check of a file. */
    static juce::String getCheckTitle (const juce::File& file)  { return "Varnex Zorna - Checking " + file.getFileName() + "..."; }

    /** Unloads the slot's plug-in, closing its window first; a missing plug-in
        the slot kept for a state is forgotten. */
    void releaseHostedPlugin (HostedPluginSlot& slot);

    void setInstrumentProgram (int index);

    //==============================================================================
    /** The options page's summary of a sampling run with these options, at the
        host's tempo and the hosted plug-ins' outputs (the effect's when both are
        loaded). Message thread. */
    SamplingGrid::Estimate estimateSampling (const HostSamplingOptions& options);

    /** Samples the hosted instrument into the current program with a copy of the
        options, behind a progress window with Cancel, and closes with a summary
        alert; returns at once, the run goes on from the message loop. Message thread. */
    void sampleInstrument (HostSamplingOptions options);

    /** Whether a run shows its windows (progress with Cancel, the question before
        a replacement that undo could not bring back, the summary) or none, for
        programs without a display (the benchmark); without windows the worker
        runs on the calling thread and cannot be cancelled. */
    enum class SamplingWindows { shown, none };

    /** The whole run of sampleInstrument; onDone gets what happened, on the
        message thread, once the run has ended (without windows before this
        returns; with windows once its summary has closed). A finished run
        has committed its zones as one undoable step ("sample instrument") before
        onDone; any other outcome leaves the program as it was. */
    void runSampling (HostSamplingOptions options, SamplingWindows windows,
                      std::function<void (SamplingResult)> onDone = {});

    /** Ends a run in windows at once (the editor is closing): the worker stops as
        after Cancel and is waited for, the slots are restored, nothing is stored,
        no summary follows, and onDone is not called. A question of the run that
        is open closes as cancelled; a summary that is open closes. */
    void endSamplingRun();

    /** True while a run in windows is going (its question, window or summary is open). */
    bool isSamplingRunOpen() const noexcept      { return samplingRun != nullptr || samplingAlert != nullptr; }

    /** The worker of a run: records every zone into a program of its own and
        hands it back; it stores nothing. The slots must have been prepared for
        the run (runSampling does that on the message thread). */
    SamplingResult freezePlugin (ZornaHostSamplingProgressDirector& director, const HostSamplingOptions& options);

    /** The bytes a run with these options needs for its zones, at the hosted
        plug-ins' outputs. */
    juce::int64 estimateSamplingBytes (const HostSamplingOptions& options);

    void openInstrumentEditor()    { openEditor (instrumentSlot); }
    void openEffectEditor()        { openEditor (effectSlot); }
    void closeInstrumentEditor();
    void closeEffectEditor();

    /** Closes the editor window that is this slot's (from the window's close button). */
    void closeEditorWindow (ZornaHostPluginWindow& window);

    bool isUsingStaticBuffers() const noexcept          { return useStaticBuffers.load(); }
    void setUseStaticBuffers (bool shouldUse) noexcept  { useStaticBuffers.store (shouldUse); }

    /** The scanner program to use instead of the one beside the binary this code
        runs in (programs that link the code library elsewhere). */
    void setScannerProgram (const juce::File& program)   { scannerProgram = program; }

    /** Stops a check in the scanner program under way and refuses every later
        one (the instance is ending); any thread. */
    void stopChecks() noexcept   { checksStopped = true; }

    /** How long the scanner program may take over one file; tests shorten it. */
    void setScanTimeLimit (int milliseconds) noexcept   { scanTimeLimitMs = milliseconds; }

    const juce::AudioBuffer<float>& getScratchBuffer() const noexcept { return scratchBuffer; }
    const ZornaAudioPlayHead& getPlayHead() const noexcept           { return playHead; }
    juce::KnownPluginList& getKnownPlugins() noexcept                  { return knownPlugins; }
    juce::AudioPluginFormatManager& getFormatManager() noexcept        { return formatManager; }

    HostedPluginSlot instrumentSlot { true };
    HostedPluginSlot effectSlot { false };

private:
    void handleAsyncUpdate() override;
    void applySetup (const HostedSetup& setup);

    /** What the message thread does after a host's restore or prepare off it: the
        restored setup loaded, the slots brought to the host's last request. */
    void catchUpOnMessageThread();

    /** A host's restore or prepare off the message thread: returns once nothing
        the render plays waits for the message thread, so that a render right
        after it plays the hosted plug-ins from its first block. Where a host's
        threads drive the plug-in's events the work is done on this thread; the
        plug-in's own message thread is waited for (at most
        getMessageThreadWaitLimitMs(), said in the log); a program of ours that turns
        the loop itself is left to do it when it can. */
    void catchUpFromHostThread();

    /** The slot's kept state read from its plug-in (message thread). */
    void refreshKept (HostedPluginSlot& slot);

    /** Unloads the slot's plug-in and keeps what the slot holds for a state. */
    void releaseInstance (HostedPluginSlot& slot);
    void openEditor (HostedPluginSlot& slot);
    /** What the host asked for last: a rate and block size, or a release. */
    struct HostRequest
    {
        double rate = 0.0;
        int block = 0;           // 0 once released
        double lastRate = 0.0;   // kept through a release: a load prepares at them
        int lastBlock = 0;
        int releases = 0;        // the host's releases so far

        bool isPrepared() const noexcept   { return rate > 0.0 && block > 0; }
    };

    HostRequest getHostRequest() const;

    /** Brings the slots to the host's last request: those not prepared for
        exactly it, or only those that cannot play on as they are (prepared at
        another rate, or not at all); a release is left to
        releaseIfHostLeftReleased. Each slot's request is read under its lock, so
        that a request made meanwhile finds what this did, and a decision is never
        taken on a request that has been replaced since. Message thread. */
    enum class PrepareWhich { notAsAsked, leftOut };
    void prepareSlotsNow (PrepareWhich which);
    void prepareSlotsForSampling (const HostSamplingOptions& options);
    void restoreSlotsAfterSampling (bool unload, bool instrumentEnabled, bool effectEnabled, int instrumentProgram);
    int recordedOutputs();

    /** What comes before the scanner's check: empty, or why the file is refused. */
    juce::String checkFormats (const juce::File& file);

    /** The check's outcome made a refusal (logged), or empty when the file survived. */
    juce::String refuseUnlessSurvived (const juce::File& file, const pluginscan::Result& check);

    /** The load after a check the file survived. */
    juce::String loadCheckedPlugin (HostedPluginSlot& slot, juce::String& error, const juce::File& file,
                                    const juce::PluginDescription* wanted = nullptr,
                                    const juce::MemoryBlock* state = nullptr);

    struct SamplingRunState;
    void startSamplingRun (std::shared_ptr<SamplingRunState>);
    void finishSamplingRun (std::shared_ptr<SamplingRunState>);
    void showSamplingAlert (std::unique_ptr<juce::AlertWindow>, std::function<void (int)> onClosed);
    void showSummary (std::shared_ptr<SamplingRunState>, const juce::String& text, bool problem);

    // The run in windows that is going, its progress window and its open alert.
    std::shared_ptr<SamplingRunState> samplingRun;
    std::unique_ptr<ZornaHostSamplingProgressWindow> samplingWindow;
    juce::Component::SafePointer<juce::Component> samplingAlert;
    void logLine (const juce::String& text) const;

    /** Renders one piece (at most every ready plug-in's prepared block) into the
        scratch buffer and copies it over the processor's channels. */
    void renderPiece (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                      int start, int length, bool withEffect) noexcept;

    Zorna* processor;
    juce::KnownPluginList knownPlugins;
    juce::AudioPluginFormatManager formatManager;
    ZornaAudioPlayHead playHead;
    juce::AudioBuffer<float> scratchBuffer { 1, 1 };
    std::atomic<bool> useStaticBuffers { false };

    // Written by the host's prepare and release on its thread, read on the message thread.
    mutable juce::SpinLock hostRequestLock;
    HostRequest hostRequest;

    /** The timer ticks (about a second) a host's release stands before the
        hosted plug-ins are released: a deactivate and activate, even one held up
        on a busy machine, keeps them prepared. The release watched, and its ticks
        so far (message thread). */
    static constexpr int releaseAfterTicks = 25;
    int releaseWatched = 0, ticksReleased = 0;
    int scanTimeLimitMs = defaultScanTimeLimitMs;
    juce::File scannerProgram;
    std::atomic<bool> checksStopped { false };

    /** A setup restored off the message thread, until the message thread applies it. */
    juce::CriticalSection pendingSetupLock;
    std::unique_ptr<HostedSetup> pendingSetup;
    int pendingGeneration = 0;

    /** What the render plays while a restored setup waits for the message thread
        (read lock-free on the audio thread). */
    enum class PendingRender { none, silence, ownOutput };
    std::atomic<PendingRender> pendingRender { PendingRender::none };

    // Whether the instrument slot held a plug-in when the audio thread last could
    // look (audio thread only).
    bool instrumentHeldLastBlock = false;

    /** A host's restore or prepare, and an offline render, wait for what only the
        message thread can do (a slot left to it by a host's prepare, a restored
        setup to load) for at most this long after each such request: a host whose
        interface thread waits for the call would otherwise never get it back.
        ZORNA_MESSAGE_THREAD_WAIT_MS replaces it when set (read once a process),
        so that a check can meet the limit without waiting that long. */
    static constexpr int defaultMessageThreadWaitLimitMs = 20000;
    static int getMessageThreadWaitLimitMs() noexcept;

    /** Set while a sampling run has the slots, from its start until they are put
        back: a render passes them over then, also an offline one. */
    std::atomic<bool> samplingHasSlots { false };

    /** Signalled whenever the message thread has done what was left to it. */
    juce::WaitableEvent messageThreadCaughtUp;

    /** Requests for the message thread's catch-up, and the last one a finished
        turn of it served: a host's call waits for the turn that serves its own. */
    std::atomic<int> catchUpsAsked { 0 }, catchUpsDone { 0 };

    /** Set when an offline render gave up waiting, until the next request; the
        audio thread's own (it writes the log line once). */
    std::atomic<bool> offlineWaitExpired { false };

    /** Whether the render would play silence in place of a hosted plug-in until
        the message thread has done its part: a restored setup not loaded yet, or
        a slot sitting out (the effect's only behind an instrument). */
    bool waitsForMessageThread() const noexcept;

    /** An offline render's wait for the message thread (audio thread, offline only). */
    void waitForMessageThreadOffline() noexcept;

    /** Waits while stillWaiting() holds, waking whenever the message thread has
        caught up, for at most getMessageThreadWaitLimitMs(); false when that ran out. */
    template <typename StillWaiting>
    bool waitWithinLimit (StillWaiting stillWaiting) noexcept
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) getMessageThreadWaitLimitMs();

        while (stillWaiting())
        {
            if (juce::Time::getMillisecondCounter() >= deadline)
                return false;

            messageThreadCaughtUp.wait (50);
        }

        return true;
    }

    /** The restore's failures that no editor was open for (under pendingSetupLock). */
    juce::String unreportedFailures;

    /** Timer ticks since the open plug-in windows' states were last read. */
    int ticksSinceWindowRefresh = 0;

    JUCE_DECLARE_NON_COPYABLE (SamplerHost)
};
