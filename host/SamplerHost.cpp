#include "host/SamplerHost.h"
#include "host/HostedChannels.h"
#include "host/PluginScanCheck.h"
#include "host/ZornaHostPluginWindow.h"
#include "host/sampling/ZornaHostSamplingProgressWindow.h"
#include "engine/log/ActivityLog.h"
#include "processor/Zorna.h"
#include "platform/MessageThreadService.h"

namespace
{
    // Used when a plug-in is loaded before the processor was prepared; the next
    // prepare sets the real values.
    constexpr double fallbackRate = 44100.0;
    constexpr int fallbackBlock = 512;

    bool isMessageThread()
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        return mm != nullptr && mm->isThisTheMessageThread();
    }

    /** Copies the events of [start, start + length) to the front of target, at
        most SamplerHost::midiBufferBytes of them: within the room the buffer was
        given, so that nothing is allocated. */
    void copyMidiPiece (const juce::MidiBuffer& source, juce::MidiBuffer& target, int start, int length) noexcept
    {
        target.clear();
        int used = 0;

        for (const auto event : source)
        {
            if (event.samplePosition < start)
                continue;

            if (event.samplePosition >= start + length)
                break;

            // Each stored event takes its time stamp, its size and its bytes.
            used += (int) sizeof (juce::int32) + (int) sizeof (juce::uint16) + event.numBytes;

            if (used > SamplerHost::midiBufferBytes)
                break;

            target.addEvent (event.data, event.numBytes, event.samplePosition - start);
        }
    }

    /** Gives a new instance and its MIDI buffer their room: a VST2 plug-in swaps
        the buffer it is given with one of its own, so the two it passes back and
        forth both get the room here, before the audio thread uses them. */
    void makeMidiRoom (juce::AudioPluginInstance& instance, juce::MidiBuffer& midi, int channels, int block)
    {
        juce::AudioBuffer<float> silence (juce::jmax (1, channels), juce::jmax (1, block));

        for (int pass = 0; pass < 3; ++pass)
        {
            silence.clear();
            midi.clear();
            midi.ensureSize ((size_t) SamplerHost::midiBufferBytes);
            instance.processBlock (silence, midi);
        }

        midi.clear();
        midi.ensureSize ((size_t) SamplerHost::midiBufferBytes);
        instance.reset();
    }


    /** The audio thread's hold on a slot: tried in a real-time render, waited for
        in an offline one, unless a sampling run has the slots (for minutes, maybe:
        the render passes them over then, as a real-time one does). */
    class SlotAccess
    {
    public:
        SlotAccess (const juce::CriticalSection& slotLock, bool wait, const std::atomic<bool>& samplingHasSlots) noexcept
            : lock (slotLock), locked (take (slotLock, wait, samplingHasSlots))
        {
        }

        ~SlotAccess()
        {
            if (locked)
                lock.exit();
        }

        bool isLocked() const noexcept   { return locked; }

    private:
        static bool take (const juce::CriticalSection& slotLock, bool wait, const std::atomic<bool>& samplingHasSlots) noexcept
        {
            while (! slotLock.tryEnter())
            {
                if (! wait || samplingHasSlots.load())
                    return false;

                juce::Thread::sleep (1);
            }

            return true;
        }

        const juce::CriticalSection& lock;
        const bool locked;

        JUCE_DECLARE_NON_COPYABLE (SlotAccess)
    };

    /** Says once per load that the slot's plug-in gave samples that are not
        numbers; the line was built at the load (audio thread). */
    void reportInvalidSamples (SamplerHost::HostedPluginSlot& slot) noexcept
    {
        if (! slot.invalidSamplesReported.exchange (true) && isLoggingEnabled())
            writeLogLine (slot.invalidSamplesLine);
    }

    /** What a saved state holds for a plug-in (message thread). */
    HostedSetup::Slot readKept (juce::AudioPluginInstance& instance)
    {
        HostedSetup::Slot saved;
        saved.hasPlugin = true;
        saved.description = instance.getPluginDescription();
        saved.path = saved.description.fileOrIdentifier;
        instance.getStateInformation (saved.state);
        return saved;
    }

    /** The instance's resources released; the instance stays. */
    void releaseSlot (SamplerHost::HostedPluginSlot& slot)
    {
        const juce::ScopedLock sl (slot.lock);

        if (slot.instance != nullptr && slot.prepared)
        {
            slot.instance->releaseResources();
            slot.prepared = false;
        }
    }
}

//==============================================================================
juce::Optional<juce::AudioPlayHead::PositionInfo> ZornaAudioPlayHead::getPosition() const
{
    PositionInfo info;
    info.setBpm (bpm.load());
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator.load(), denominator.load() });
    info.setTimeInSamples (0);
    info.setTimeInSeconds (0.0);
    info.setPpqPosition (0.0);
    info.setPpqPositionOfLastBarStart (0.0);
    info.setIsPlaying (false);
    info.setIsRecording (false);
    info.setIsLooping (false);
    return info;
}

void ZornaAudioPlayHead::setFrom (const PositionInfo& info) noexcept
{
    if (const auto hostBpm = info.getBpm())
        bpm.store (*hostBpm);

    if (const auto signature = info.getTimeSignature())
    {
        numerator.store (signature->numerator);
        denominator.store (signature->denominator);
    }
}

//==============================================================================
SamplerHost::HostedPluginSlot::HostedPluginSlot (bool instrument)
    : isInstrumentSlot (instrument)
{
    midi.ensureSize ((size_t) midiBufferBytes);
}

SamplerHost::HostedPluginSlot::~HostedPluginSlot() = default;

HostedSetup::Slot SamplerHost::HostedPluginSlot::getKept() const
{
    const juce::ScopedLock sl (keptLock);
    return kept;
}

juce::String SamplerHost::HostedPluginSlot::getMissingPath() const
{
    const juce::ScopedLock sl (keptLock);
    return missing ? kept.path : juce::String();
}

void SamplerHost::HostedPluginSlot::setKept (HostedSetup::Slot slot, bool isMissing)
{
    const juce::ScopedLock sl (keptLock);
    kept = std::move (slot);
    missing = isMissing;
}

bool SamplerHost::HostedPluginSlot::prepareOffMessageThread (double sampleRate, int blockSize)
{
    const juce::ScopedLock sl (lock);

    if (instance == nullptr || isPreparedFor (sampleRate, blockSize))
        return false;

    if (preparesOnAnyThread)
    {
        prepare (sampleRate, blockSize);
        return false;
    }

    // Prepared at this rate: it plays on in pieces of the block it was prepared
    // for. Otherwise nothing it renders would fit: out of the render (no prepared
    // block size) until the message thread has prepared it.
    if (! (prepared && instance->getSampleRate() == sampleRate))
        preparedBlockSize = 0;

    return true;
}

void SamplerHost::HostedPluginSlot::prepare (double sampleRate, int blockSize)
{
    const juce::ScopedLock sl (lock);

    if (instance == nullptr)
        return;

    if (prepared)
    {
        instance->releaseResources();
        prepared = false;
    }

    // Not setPlayConfigDetails: that would switch off the plug-in's other buses.
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    preparedBlockSize = blockSize;
    prepared = true;
}

//==============================================================================
int SamplerHost::getMessageThreadWaitLimitMs() noexcept
{
    static const int limit = []
    {
        const auto given = juce::SystemStats::getEnvironmentVariable ("ZORNA_MESSAGE_THREAD_WAIT_MS", {}).trim();
        return given.containsOnly ("0123456789") && given.getIntValue() > 0 ? given.getIntValue()
                                                                            : defaultMessageThreadWaitLimitMs;
    }();

    return limit;
}

//==============================================================================
SamplerHost::SamplerHost (Zorna* owner)
    : processor (owner)
{
    pluginscan::addFormats (formatManager);
}

SamplerHost::~SamplerHost()
{
    endSamplingRun();
    cancelPendingUpdate();
    releaseHostedPlugin (instrumentSlot);

    // The effect goes without its log lines; its window before its instance.
    const juce::ScopedLock sl (effectSlot.lock);
    effectSlot.enabled = false;
    effectSlot.window.reset();

    if (effectSlot.instance != nullptr && effectSlot.prepared)
        effectSlot.instance->releaseResources();

    effectSlot.prepared = false;
    effectSlot.instance.reset();
}

void SamplerHost::logLine (const juce::String& text) const
{
    ::logLine (text);
}

//==============================================================================
void SamplerHost::prepareHostedPlugins (double sampleRate, int blockSize)
{
    const int size = blockSize + blockSize / 2;

    if (scratchBuffer.getNumChannels() != maxChannels || scratchBuffer.getNumSamples() != size)
        scratchBuffer.setSize (maxChannels, juce::jmax (1, size));

    logLine ("Host: Setting up " + juce::String (sampleRate) + " sample rate...");
    logLine ("Host: Setting up " + juce::String (blockSize) + " block size...");

    bool settingsKept = false;

    {
        // Written before the slots are asked: the message thread reads it under a
        // slot's lock, so it sees this request or leaves the slot for the ask below.
        const juce::SpinLock::ScopedLockType sl (hostRequestLock);
        settingsKept = hostRequest.lastRate == sampleRate && hostRequest.lastBlock == blockSize;
        hostRequest.rate = hostRequest.lastRate = sampleRate;
        hostRequest.block = hostRequest.lastBlock = blockSize;
    }

    if (isMessageThread())
    {
        prepareSlotsNow (PrepareWhich::notAsAsked);
        return;
    }

    // Both slots are asked, whatever the first answers.
    const bool instrumentLeft = instrumentSlot.prepareOffMessageThread (sampleRate, blockSize);
    const bool effectLeft = effectSlot.prepareOffMessageThread (sampleRate, blockSize);

    if (! (instrumentLeft || effectLeft || pendingRender.load() != PendingRender::none))
        return;

    // At the settings of the host's last prepare (a deactivate and activate, which
    // some hosts make on their audio thread) the wait has been had already: what
    // is still loading, or was left out when it ended, the message thread prepares
    // when it can, and an offline render waits for it.
    if (settingsKept)
    {
        offlineWaitExpired = false;
        triggerAsyncUpdate();
        return;
    }

    catchUpFromHostThread();
}

SamplerHost::HostRequest SamplerHost::getHostRequest() const
{
    const juce::SpinLock::ScopedLockType sl (hostRequestLock);
    return hostRequest;
}

void SamplerHost::handleAsyncUpdate()
{
    catchUpOnMessageThread();
}

void SamplerHost::catchUpFromHostThread()
{
    // A new wait for an offline render, however the last one ended.
    offlineWaitExpired = false;

    using platform::MessageThreadService;
    const auto service = platform::getMessageThreadService();

    // A host's thread that drives the events may be the very one that would
    // have to serve the message thread, or be held in the host's lock that this
    // call holds: the work is done here, the records of a restore handed to the
    // message thread first, as its queue would have them (until then the render
    // plays nothing).
    if (service == MessageThreadService::hostThreads
         && platform::runAsMessageThread ([this]
            {
                if (processor != nullptr)
                    processor->commitPendingRestore();

                catchUpOnMessageThread();
            }))
    {
        // All of it is done: a turn queued earlier would only take the slots' locks
        // again under the render.
        cancelPendingUpdate();
        return;
    }

    const int asked = ++catchUpsAsked;
    triggerAsyncUpdate();

    // A program of ours that turns the loop itself may be waiting for this call.
    if (service == MessageThreadService::application)
        return;

    // The plug-in's own message thread waits for no host: a render after this
    // call plays the hosted plug-ins from its first block, and the message
    // thread's turn is over by then (it holds the slots' locks while it prepares,
    // and a real-time render would pass over the plug-ins meanwhile).
    if (waitsForMessageThread())
        logLine ("Host: Waiting for the message thread to get the hosted plugins ready...");

    if (! waitWithinLimit ([this, asked] { return catchUpsDone.load() < asked || waitsForMessageThread(); }))
        logLine ("Host: The message thread did not get the hosted plugins ready in time, going on without them...");
}

void SamplerHost::catchUpOnMessageThread()
{
    // Every request made before this point is served by this turn.
    const int serving = catchUpsAsked.load();

    // The restored setup stays pending until it has been applied, so that a state
    // saved meanwhile from another thread still holds it.
    std::unique_ptr<HostedSetup> setup;
    int generation = 0;

    {
        const juce::ScopedLock sl (pendingSetupLock);

        if (pendingSetup != nullptr)
            setup = std::make_unique<HostedSetup> (*pendingSetup);

        generation = pendingGeneration;
    }

    if (setup != nullptr)
    {
        applySetup (*setup);

        // A restore that came meanwhile is the next one to apply.
        const juce::ScopedLock sl (pendingSetupLock);

        if (pendingGeneration == generation)
        {
            pendingSetup.reset();
            pendingRender = PendingRender::none;
        }
    }

    // The host's last request decides. A plug-in that plays on at the rate asked
    // for is left alone: prepared anew it would cut the notes of a render under way.
    prepareSlotsNow (PrepareWhich::leftOut);
    catchUpsDone = serving;
    messageThreadCaughtUp.signal();
}

void SamplerHost::prepareSlotsNow (PrepareWhich which)
{
    for (auto* slot : { &instrumentSlot, &effectSlot })
    {
        const juce::ScopedLock sl (slot->lock);

        // Read under the slot's lock: a release read before a host's thread went
        // on to prepare again (and found the plug-in playing on) would otherwise
        // take the plug-in from the render that follows.
        const auto asked = getHostRequest();

        // Released by the host: left as it is (see releaseIfHostLeftReleased).
        if (! asked.isPrepared() || slot->instance == nullptr)
            continue;

        const bool playsOn = which == PrepareWhich::notAsAsked
                                 ? slot->isPreparedFor (asked.rate, asked.block)
                                 : slot->prepared && slot->preparedBlockSize > 0 && slot->instance->getSampleRate() == asked.rate;

        if (! playsOn)
            slot->prepare (asked.rate, asked.block);
    }
}

void SamplerHost::releaseHostedResources()
{
    // The hosted plug-ins stay prepared, on whatever thread the host asks: an
    // activate that follows at the same settings finds them as they were.
    const juce::SpinLock::ScopedLockType sl (hostRequestLock);
    hostRequest.rate = 0.0;
    hostRequest.block = 0;
    ++hostRequest.releases;
}

void SamplerHost::releaseIfHostLeftReleased()
{
    // A sampling run has the slots and puts them back prepared: the count goes on after it.
    if (samplingHasSlots.load())
        return;

    const auto asked = getHostRequest();

    if (asked.isPrepared() || asked.releases != releaseWatched)
    {
        releaseWatched = asked.releases;
        ticksReleased = 0;
        return;
    }

    if (++ticksReleased != releaseAfterTicks)
        return;

    for (auto* slot : { &instrumentSlot, &effectSlot })
    {
        const juce::ScopedLock sl (slot->lock);

        // Read under the slot's lock: a prepare that came meanwhile keeps it.
        const auto now = getHostRequest();

        if (! now.isPrepared() && now.releases == releaseWatched)
            releaseSlot (*slot);
    }
}

//==============================================================================
void SamplerHost::processHostedPlugins (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                                        juce::AudioPlayHead* hostPlayHead) noexcept
{
    if (hostPlayHead != nullptr)
        if (const auto position = hostPlayHead->getPosition())
            playHead.setFrom (*position);

    // What the host renders offline is what it would play: such a render waits
    // for the message thread's part instead of playing silence in its place.
    const bool offline = processor != nullptr && processor->isNonRealtime() && ! isMessageThread()
                          && ! samplingHasSlots.load();

    if (offline)
        waitForMessageThreadOffline();

    // A restored setup the message thread has not loaded yet: never the plug-ins
    // or the zones the project did not ask for.
    switch (pendingRender.load())
    {
        case PendingRender::silence:    buffer.clear(); return;
        case PendingRender::ownOutput:  return;
        case PendingRender::none:       break;
    }

    // Offline the render waits for the slot rather than pass over the block.
    const SlotAccess instrumentLock (instrumentSlot.lock, offline, samplingHasSlots);

    // The message thread holds the slot while it changes it (a prepare, a load,
    // a release): an instrument there a block ago still stands in for the zones,
    // which it replaces, so the block is silent rather than the zones'.
    if (! instrumentLock.isLocked())
    {
        if (instrumentHeldLastBlock)
            buffer.clear();

        return;
    }

    instrumentHeldLastBlock = instrumentSlot.instance != nullptr;

    if (! instrumentSlot.isReady())
        return;

    auto& instrument = *instrumentSlot.instance;
    instrument.setPlayHead (hostPlayHead);

    const SlotAccess effectLock (effectSlot.lock, offline, samplingHasSlots);
    const bool withEffect = effectLock.isLocked() && effectSlot.isReady() && effectSlot.preparedBlockSize > 0;

    if (withEffect)
        effectSlot.instance->setPlayHead (hostPlayHead);

    // Pieces no longer than any ready plug-in was prepared for, nor than the scratch.
    int pieceLimit = juce::jmin (instrumentSlot.preparedBlockSize, scratchBuffer.getNumSamples());

    if (withEffect)
        pieceLimit = juce::jmin (pieceLimit, effectSlot.preparedBlockSize);

    // Sitting out until the message thread has prepared it: the instrument's
    // place stays silent rather than playing the processor's own zones.
    if (pieceLimit <= 0)
    {
        buffer.clear();
        return;
    }

    const int numSamples = buffer.getNumSamples();

    for (int start = 0; start < numSamples; start += pieceLimit)
        renderPiece (buffer, midi, start, juce::jmin (pieceLimit, numSamples - start), withEffect);
}

bool SamplerHost::waitsForMessageThread() const noexcept
{
    if (pendingRender.load() != PendingRender::none)
        return true;

    const SlotAccess il (instrumentSlot.lock, true, samplingHasSlots);

    if (! il.isLocked())
        return false;

    if (instrumentSlot.instance == nullptr)
        return false;

    if (instrumentSlot.sitsOut())
        return true;

    const SlotAccess el (effectSlot.lock, true, samplingHasSlots);
    return el.isLocked() && effectSlot.sitsOut();
}

void SamplerHost::waitForMessageThreadOffline() noexcept
{
    // Asked of the slots themselves, not of requests counted: whatever the message
    // thread has under way or has just finished, the render goes on only once
    // nothing it plays sits out.
    if (offlineWaitExpired.load() || ! waitsForMessageThread())
        return;

    logLine ("Host: Offline render waits for the message thread to get the hosted plugins ready...");

    // Said once; the render goes on with what is ready.
    if (! waitWithinLimit ([this] { return waitsForMessageThread(); }) && ! offlineWaitExpired.exchange (true))
        logLine ("Host: Offline render did not get the hosted plugins ready from the message thread in time...");
}

void SamplerHost::renderPiece (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                               int start, int length, bool withEffect) noexcept
{
    auto& instrument = *instrumentSlot.instance;

    // With static buffers the plug-ins always get the block size they were
    // prepared with; what lies past the piece is rendered and dropped.
    const int rendered = useStaticBuffers.load() ? juce::jmin (instrumentSlot.preparedBlockSize, scratchBuffer.getNumSamples())
                                                 : length;
    const int channels = juce::jmax (hostedChannelsOf (instrument), withEffect ? hostedChannelsOf (*effectSlot.instance) : 0);

    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::clear (scratchBuffer.getWritePointer (ch), rendered);

    juce::AudioBuffer<float> work (scratchBuffer.getArrayOfWritePointers(), channels, rendered);

    copyMidiPiece (midi, instrumentSlot.midi, start, length);
    instrument.processBlock (work, instrumentSlot.midi);

    const int instrumentOutputs = instrument.getTotalNumOutputChannels();
    auto* const* data = scratchBuffer.getArrayOfWritePointers();

    if (silenceNonFinite (data, juce::jmin (instrumentOutputs, channels), rendered))
        reportInvalidSamples (instrumentSlot);

    // The effect gets the block's MIDI too, not what the instrument sent out.
    if (withEffect)
    {
        auto& effect = *effectSlot.instance;
        feedEffectInputs (data, instrumentOutputs, juce::jmin (effect.getTotalNumInputChannels(), channels), rendered);
        copyMidiPiece (midi, effectSlot.midi, start, length);
        effect.processBlock (work, effectSlot.midi);

        if (silenceNonFinite (data, juce::jmin (effect.getTotalNumOutputChannels(), channels), rendered))
            reportInvalidSamples (effectSlot);
    }

    const int outputs = juce::jmin (chainOutputsOf (instrument, withEffect ? effectSlot.instance.get() : nullptr), channels);

    if (outputs <= 0)
        return;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.copyFrom (ch, start, scratchBuffer, ch % outputs, 0, length);
}

//==============================================================================
juce::String SamplerHost::checkFormats (const juce::File& file)
{
    logLine ("Host: Trying to load plugin from " + file.getFullPathName() + "...");

    // Exactly the chosen file or bundle: a folder no format claims is not
    // searched for plug-ins.
    if (pluginscan::formatsClaiming (formatManager, file.getFullPathName()).isEmpty())
        return "Selected plugin is invalid";

    return {};
}

juce::String SamplerHost::refuseUnlessSurvived (const juce::File& file, const pluginscan::Result& check)
{
    if (check.outcome == pluginscan::Outcome::survived)
        return {};

    if (check.outcome == pluginscan::Outcome::cancelled)
    {
        logLine ("Host: Check of plugin " + file.getFileName() + " cancelled...");
        return check.describe (scanTimeLimitMs);
    }

    logLine ("Host: Plugin " + file.getFileName() + " failed its check in the scanner program...");
    return check.describe (scanTimeLimitMs);
}

juce::String SamplerHost::loadHostedPlugin (HostedPluginSlot& slot, juce::String& error, const juce::File& file,
                                           const juce::PluginDescription* wanted, const juce::MemoryBlock* state)
{
    error = checkFormats (file);

    if (error.isNotEmpty())
        return error;

    // The first load of the file happens in the scanner program; an instance that
    // is ending stops it at once.
    const auto scanner = scannerProgram != juce::File() ? scannerProgram : pluginscan::findScannerProgram();
    const auto stopped = [this] { return checksStopped.load(); };
    auto check = pluginscan::Result { pluginscan::Outcome::cancelled, 0 };

    if (! stopped())
        check = pluginscan::tryInChildProcess (scanner, file.getFullPathName(), scanTimeLimitMs, stopped);

    error = refuseUnlessSurvived (file, check);

    if (error.isNotEmpty())
        return error;

    return loadCheckedPlugin (slot, error, file, wanted, state);
}

void SamplerHost::loadHostedPluginChecked (HostedPluginSlot& slot, const juce::File& file,
                                           std::function<void (const juce::String&)> onDone)
{
    auto refused = checkFormats (file);

    if (refused.isNotEmpty() || processor == nullptr)
    {
        juce::String error = refused;

        if (refused.isEmpty())
            loadHostedPlugin (slot, error, file);

        if (onDone)
            onDone (error);

        return;
    }

    // The first load of the file happens in the scanner program, behind a window
    // whose Cancel stops the check at once.
    const auto scanner = scannerProgram != juce::File() ? scannerProgram : pluginscan::findScannerProgram();
    auto check = std::make_shared<pluginscan::Result>();
    const int limit = scanTimeLimitMs;
    const auto path = file.getFullPathName();

    processor->runInBackground (getCheckTitle (file), [check, scanner, path, limit] (juce::ThreadWithProgressWindow* progress)
    {
        *check = pluginscan::tryInChildProcess (scanner, path, limit, [progress]
                                                { return progress != nullptr && progress->threadShouldExit(); });
        return juce::Result::ok();
    },
    [this, &slot, file, check, done = std::move (onDone)] (juce::Result result)
    {
        // Ended with the editor: nothing loads.
        if (result.failed())
        {
            if (done)
                done (result.getErrorMessage());

            return;
        }

        auto error = refuseUnlessSurvived (file, *check);

        if (error.isEmpty())
            loadCheckedPlugin (slot, error, file);

        if (done)
            done (error);
    }, Zorna::BackgroundCancel::offered);
}

juce::String SamplerHost::loadCheckedPlugin (HostedPluginSlot& slot, juce::String& error, const juce::File& file,
                                            const juce::PluginDescription* wanted, const juce::MemoryBlock* state)
{
    const auto path = file.getFullPathName();
    error = {};

    // What the host last prepared: the processor's own rate and block size are set
    // on the host's thread while this runs on the message thread.
    const auto asked = getHostRequest();
    double rate = asked.lastRate;
    int block = asked.lastBlock;

    if (rate <= 0.0 || block <= 0)
    {
        rate = fallbackRate;
        block = fallbackBlock;
    }

    const auto formats = pluginscan::formatsClaiming (formatManager, path);

    if (formats.isEmpty())
        return error = "Selected plugin is invalid";

    juce::OwnedArray<juce::PluginDescription> found;

    for (auto* format : formats)
        knownPlugins.scanAndAddFile (path, false, found, *format);

    if (found.isEmpty())
        return error = "Selected plugin is invalid";

    const auto* chosen = found.getFirst();

    if (wanted != nullptr)
        for (auto* candidate : found)
            if (candidate->isDuplicateOf (*wanted) && candidate->name == wanted->name)
                chosen = candidate;

    const auto& description = *chosen;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    for (auto* format : formats)
    {
        if (format->getName() == description.pluginFormatName)
        {
            instance = format->createInstanceFromDescription (description, rate, block, error);
            break;
        }
    }

    if (error.isNotEmpty())
    {
        logLine ("Host: Plugin " + description.name + " had error while instantiating...");
        return error;
    }

    if (instance == nullptr)
    {
        logLine ("Host: Plugin " + description.name + " cannot be instantiated...");
        return error = "Cannot instantiate the plugin for an unknown reason";
    }

    const auto name = instance->getName();

    if (instance->getTotalNumOutputChannels() <= 0)
    {
        logLine ("Host: Plugin " + name + " does not have audio outputs...");
        return error = "Plugin does not have audio outputs";
    }

    if (hostedChannelsOf (*instance) > maxChannels)
    {
        logLine ("Host: Plugin " + name + " has more than " + juce::String (maxChannels) + " channels...");
        return error = "Plugin has more than " + juce::String (maxChannels) + " channels";
    }

    const auto ownDescription = instance->getPluginDescription();

    if (slot.isInstrumentSlot)
    {
        if (! instance->acceptsMidi())
        {
            logLine ("Host: Plugin " + name + " does not accept midi in...");
            return error = "Plugin does not accept midi in";
        }

        if (! ownDescription.isInstrument)
        {
            logLine ("Host: Plugin " + name + " is not a synth...");
            return error = "Plugin is not a synth";
        }
    }
    else if (ownDescription.isInstrument)
    {
        logLine ("Host: Plugin " + name + " is not an effect...");
        return error = "Plugin is not a effect";
    }

    // Prepared before the swap, so that a plug-in that cannot play is refused
    // while the old one still plays.
    instance->setRateAndBufferSizeDetails (rate, block);
    instance->prepareToPlay (rate, block);

    if (instance->getTotalNumOutputChannels() <= 0 || hostedChannelsOf (*instance) > maxChannels
         || instance->getSampleRate() != rate || instance->getBlockSize() != block)
    {
        instance->releaseResources();
        logLine ("Host: Plugin " + name + " cannot be prepared to play...");
        return error = "Plugin cannot be prepared to play";
    }

    if (state != nullptr && state->getSize() > 0)
    {
        logLine ("Host: Restoring plugin " + name + " state...");
        instance->setStateInformation (state->getData(), (int) state->getSize());
    }

    juce::MidiBuffer midi;
    makeMidiRoom (*instance, midi, hostedChannelsOf (*instance), block);

    // What a state saved from now on holds, read before the swap so that one
    // saved from another thread meanwhile finds the old plug-in's or the new one's.
    auto fresh = readKept (*instance);
    releaseInstance (slot);

    {
        const juce::ScopedLock sl (slot.lock);
        logLine ("Host: Setting up plugin " + name + "...");
        slot.midi.swapWith (midi);
        slot.invalidSamplesLine = "Zorna> Host: Plugin " + name + " gave invalid samples (not a number or infinite), played as silence...";
        slot.invalidSamplesReported = false;
        slot.instance = std::move (instance);
        slot.outputChannels = slot.instance->getTotalNumOutputChannels();
        slot.preparedBlockSize = block;
        slot.prepared = true;
        slot.enabled = true;
        slot.preparesOnAnyThread = ! description.pluginFormatName.equalsIgnoreCase ("VST3");
        slot.instance->addListener (&slot.watcher);

        // A host that prepared while this plug-in was made met the old one: this
        // one is prepared for what the host asked last.
        const auto now = getHostRequest();
        const double hostRate = now.lastRate;
        const int hostBlock = now.lastBlock;

        if (hostRate > 0.0 && hostBlock > 0 && (hostRate != rate || hostBlock != block))
            slot.prepare (hostRate, hostBlock);
    }

    slot.setKept (std::move (fresh), false);
    logLine ("Host: Plugin " + name + " ready to be processed...");
    return error;
}

void SamplerHost::restoreSetup (HostedSetup setup)
{
    if (! setup.present)
        return;

    // Until the setup is loaded, the render plays what the project asked for as
    // far as it can: nothing in an instrument's place, and not the plug-ins of
    // the setup being replaced.
    const auto meanwhile = setup.instrument.hasPlugin ? PendingRender::silence : PendingRender::ownOutput;

    if (isMessageThread())
    {
        {
            // This restore is the newer one: one still pending from another thread goes.
            const juce::ScopedLock sl (pendingSetupLock);
            pendingSetup.reset();
            ++pendingGeneration;
            pendingRender = meanwhile;
        }

        applySetup (setup);

        // Unless a restore from another thread came meanwhile.
        const juce::ScopedLock sl (pendingSetupLock);

        if (pendingSetup == nullptr)
            pendingRender = PendingRender::none;

        return;
    }

    {
        const juce::ScopedLock sl (pendingSetupLock);
        pendingSetup = std::make_unique<HostedSetup> (std::move (setup));
        ++pendingGeneration;
        pendingRender = meanwhile;
    }

    catchUpFromHostThread();
}

HostedSetup SamplerHost::captureSetup()
{
    {
        const juce::ScopedLock sl (pendingSetupLock);

        if (pendingSetup != nullptr)
            return *pendingSetup;
    }

    // Only the message thread asks the plug-ins (a hosted VST3 wants its state
    // calls there); any other thread takes what it last read.
    if (isMessageThread())
    {
        refreshKept (instrumentSlot);
        refreshKept (effectSlot);
    }

    return HostedSetup::capture (*this);
}

void SamplerHost::refreshKept (HostedPluginSlot& slot)
{
    // Only the message thread replaces a slot's plug-in: no lock needed to read it here.
    if (slot.instance == nullptr)
        return;

    slot.keptStale = false;
    slot.setKept (readKept (*slot.instance), false);
}

void SamplerHost::refreshKeptStates()
{
    // Some plug-ins change their state from their window without a parameter
    // change: while a window is open its state is read again every few seconds.
    constexpr int windowRefreshTicks = 50;
    const bool windowDue = ++ticksSinceWindowRefresh >= windowRefreshTicks;

    if (windowDue)
        ticksSinceWindowRefresh = 0;

    for (auto* slot : { &instrumentSlot, &effectSlot })
        if (slot->keptStale.load() || (windowDue && slot->window != nullptr && slot->window->isVisible()))
            refreshKept (*slot);
}

void SamplerHost::applySetup (const HostedSetup& setup)
{
    juce::StringArray failures;

    for (const auto& [slot, saved] : { std::pair<HostedPluginSlot*, const HostedSetup::Slot*> { &instrumentSlot, &setup.instrument },
                                       std::pair<HostedPluginSlot*, const HostedSetup::Slot*> { &effectSlot, &setup.effect } })
    {
        if (! saved->hasPlugin)
        {
            releaseHostedPlugin (*slot);
            continue;
        }

        juce::String error;
        const auto file = juce::File::isAbsolutePath (saved->path) ? juce::File (saved->path) : juce::File();

        if (file == juce::File() || ! file.exists())
            error = "Cannot find the plugin file " + saved->path;
        else
            loadHostedPlugin (*slot, error, file, &saved->description, &saved->state);

        if (error.isNotEmpty())
        {
            // An empty slot rather than one that plays something the project did
            // not; what the project held stays for its next save and restore.
            releaseHostedPlugin (*slot);
            slot->setKept (*saved, true);
            failures.add (saved->description.name + ": " + error);
        }
    }

    if (failures.isEmpty())
        return;

    const auto message = "Cannot restore the hosted plugins of the project:\n" + failures.joinIntoString ("\n");
    logLine ("Host: " + message.replace ("\n", " ") + "...");

    // Never a window during a host's restore without an editor: the editor shows
    // it when it opens. With one open the window waits for the user without
    // holding up the host.
    if (processor != nullptr && processor->getActiveEditor() != nullptr && ! processor->hasHostLetGo())
    {
        processor->showOkAlert ("Varnex Zorna - Error", message);
        return;
    }

    const juce::ScopedLock sl (pendingSetupLock);
    unreportedFailures = message;
}

void SamplerHost::reportRestoreFailures()
{
    juce::String message;

    {
        const juce::ScopedLock sl (pendingSetupLock);
        std::swap (message, unreportedFailures);
    }

    if (message.isEmpty() || processor == nullptr)
        return;

    // After the editor that has just been made is on screen.
    juce::WeakReference<Zorna> alive (processor);
    juce::MessageManager::callAsync ([alive, message]
    {
        if (auto* owner = alive.get())
            owner->showOkAlert ("Varnex Zorna - Error", message);
    });
}

void SamplerHost::releaseHostedPlugin (HostedPluginSlot& slot)
{
    slot.setKept ({}, false);
    releaseInstance (slot);
}

void SamplerHost::releaseInstance (HostedPluginSlot& slot)
{
    const juce::ScopedLock sl (slot.lock);

    if (slot.instance == nullptr)
        return;

    const auto name = slot.instance->getName();
    logLine ("Host: Releasing " + name + " plugin...");
    slot.enabled = false;

    // The editor goes before the plug-in it belongs to.
    std::unique_ptr<ZornaHostPluginWindow> window;
    std::swap (window, slot.window);
    window.reset();

    if (slot.prepared)
        slot.instance->releaseResources();

    slot.prepared = false;
    slot.outputChannels = 0;

    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::swap (instance, slot.instance);
    instance.reset();

    logLine ("Host: Plugin " + name + " released correctly...");
}

void SamplerHost::setInstrumentProgram (int index)
{
    const juce::ScopedLock sl (instrumentSlot.lock);

    if (instrumentSlot.instance == nullptr || index < 0 || index >= instrumentSlot.instance->getNumPrograms())
        return;

    logLine ("Host: Setting plugin current program to " + juce::String (index) + "...");
    instrumentSlot.instance->setCurrentProgram (index);
    instrumentSlot.keptStale = true;
}

//==============================================================================
void SamplerHost::openEditor (HostedPluginSlot& slot)
{
    // A window that exists is shown again: the editor it owns is the plug-in's
    // only one.
    if (slot.window != nullptr)
    {
        slot.window->setVisible (true);
        slot.window->toFront (true);
        return;
    }

    juce::AudioProcessorEditor* editor = nullptr;
    juce::String name;

    {
        const juce::ScopedLock sl (slot.lock);

        if (slot.instance != nullptr && slot.instance->hasEditor())
        {
            editor = slot.instance->createEditorIfNeeded();
            name = slot.instance->getName();
        }
    }

    if (editor == nullptr)
    {
        logLine ("Host: Failed opening plugin editor...");
        return;
    }

    logLine ("Host: Opening plugin editor...");
    slot.window = std::make_unique<ZornaHostPluginWindow> (*this, editor, name);
}

void SamplerHost::closeInstrumentEditor()
{
    logLine ("Host: Closing plugin editor...");
    std::unique_ptr<ZornaHostPluginWindow> window;
    std::swap (window, instrumentSlot.window);
}

void SamplerHost::closeEffectEditor()
{
    logLine ("Host: Closing effect editor...");
    std::unique_ptr<ZornaHostPluginWindow> window;
    std::swap (window, effectSlot.window);
}

void SamplerHost::closeEditorWindow (ZornaHostPluginWindow& window)
{
    if (instrumentSlot.window.get() == &window)
        closeInstrumentEditor();
    else if (effectSlot.window.get() == &window)
        closeEffectEditor();
}
