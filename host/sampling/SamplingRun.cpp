// The sampling run: SamplerHost::runSampling on the message thread (checks,
// preparation, the progress window, restoring the slots, the commit and the
// summary) and SamplerHost::freezePlugin, its worker.

#include "host/SamplerHost.h"
#include "host/HostedChannels.h"
#include "host/ZornaHostPluginWindow.h"
#include "host/sampling/ActionStoreSampledProgram.h"
#include "host/sampling/ZoneRecorder.h"
#include "host/sampling/ZornaHostSamplingProgressWindow.h"
#include "editing/commands/CommandRunner.h"
#include "engine/log/ActivityLog.h"
#include "engine/parameters/ParameterTexts.h"
#include "processor/Zorna.h"
#include "widgets/lookandfeel/ZornaLookAndFeel.h"

namespace
{
    constexpr const char* windowTitle = "Zorna - Sampler Host";

    /** The director of a run without windows: nobody can stop it. */
    struct UnstoppableDirector final : ZornaHostSamplingProgressDirector
    {
        void setProgress (double) override {}
        bool threadShouldExit() override   { return false; }
    };

    // The index counts from 0, so the first zone of "Piano" is "Piano 0". A blank program name
    // gets a word of its own, or the zone name would be a bare number. Characters that a file name
    // cannot hold are dropped.
    juce::String zoneName (const juce::String& programName, int index)
    {
        auto base = programName;

        if (base.trim().isEmpty())
            base << " sample";

        return juce::File::createLegalFileName (base + " " + juce::String (index));
    }

    /** The loop of a new zone: its end 4 samples before the last, its length the
        option's percentage of the zone (single precision, as presets expect). */
    void placeLoop (Zone& zone, int total, double loopPercent)
    {
        // With a total of 44032 the loop ends at 44028. At 0 percent its length is 100, so it
        // starts at 43928; at 100 percent it starts at about 100, since the length is then about
        // total - 104.
        zone.loop_end = total - 4;
        const float onePercent = (float) (total - 204) * 0.01f;
        const int length = (int) (onePercent * (float) loopPercent + 100.0f);
        zone.loop_start = zone.loop_end - length;

        // Reached when the length exceeds the room before the loop's end, as with percentages well
        // above 100.
        if (zone.loop_start < 0)
            zone.loop_start = 100;

        // A zone shorter than the loop's margins gets a loop inside it all the same.
        zone.loop_start = juce::jlimit (0, juce::jmax (0, total - 1), zone.loop_start);
        zone.loop_end = juce::jlimit (juce::jmin (1, total), total, zone.loop_end);
    }

    std::unique_ptr<juce::AlertWindow> makeSummary (juce::LookAndFeel* lookAndFeel, const juce::String& text, bool problem)
    {
        auto alert = std::make_unique<juce::AlertWindow> (windowTitle, text, problem ? juce::MessageBoxIconType::WarningIcon
                                                                                     : juce::MessageBoxIconType::InfoIcon);
        alert->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
        alert->setLookAndFeel (lookAndFeel);
        return alert;
    }

    /** Before a run replaces a program with zones that undo could not bring back. */
    std::unique_ptr<juce::AlertWindow> makeReplaceQuestion (juce::LookAndFeel* lookAndFeel)
    {
        auto alert = std::make_unique<juce::AlertWindow> (windowTitle, "Replace the current program and all its zones with the sampled ones?\n\n"
                                                                       "Undo is off: the program cannot be brought back.",
                                                          juce::MessageBoxIconType::WarningIcon);
        alert->addButton ("Replace", 1);
        // Return and Escape both cancel, so that a key pressed out of habit cannot replace the
        // program. Replacing takes a click on its own button.
        alert->addButton ("Cancel", 2, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
        alert->setLookAndFeel (lookAndFeel);
        return alert;
    }
}

/** What one run carries from step to step. */
struct SamplerHost::SamplingRunState
{
    // First the options as given, then the clamped ones once the range check has passed.
    HostSamplingOptions options;
    SamplingResult result;
    // The program that was current when the run was asked for. The zones go there even if another
    // one is selected meanwhile.
    int targetProgram = 0;
    // False for a run without windows: no question, no progress and no summary, just onDone.
    bool shown = false;
    juce::LookAndFeel* lookAndFeel = nullptr;
    // The slots' state before the run, for restoreSlotsAfterSampling.
    bool instrumentEnabled = false, effectEnabled = false;
    int instrumentProgram = 0;
    // May be empty, so it is tested before each call.
    std::function<void (SamplingResult)> onDone;
};

//==============================================================================
SamplingGrid::Estimate SamplerHost::estimateSampling (const HostSamplingOptions& options)
{
    return SamplingGrid::estimate (options, playHead.getBpm(), recordedOutputs());
}

// Reads the two counts without taking the slot locks, so it does not wait for a worker that holds
// them.
int SamplerHost::recordedOutputs()
{
    // A run records what the effect gives when one is loaded with the instrument.
    const int instrument = instrumentSlot.outputChannels.load();
    const int effect = effectSlot.outputChannels.load();
    // Without an instrument the effect does not count: the result is then the instrument's 0,
    // which channelCount takes as no instrument.
    return instrument > 0 && effect > 0 ? effect : instrument;
}

// The figure that runSampling holds against the machine's memory. Unlike the estimate's text it
// includes the guard samples of each channel, and it does not multiply by program_count.
juce::int64 SamplerHost::estimateSamplingBytes (const HostSamplingOptions& options)
{
    const auto zones = (juce::int64) SamplingGrid::cells (options).size();
    const auto total = SamplingGrid::lengths (options, SamplingGrid::tempo (options, playHead.getBpm()), SamplingGrid::baseRate).totalSamples;
    const auto channels = (juce::int64) SamplingGrid::channelCount (options, recordedOutputs());
    return zones * channels * ((juce::int64) total + 2 * Zone::numGuardSamples) * (juce::int64) sizeof (float);
}

void SamplerHost::sampleInstrument (HostSamplingOptions options)
{
    runSampling (std::move (options), SamplingWindows::shown, {});
}

//==============================================================================
void SamplerHost::prepareSlotsForSampling (const HostSamplingOptions& options)
{
    // Prepared here, on the message thread, which VST3 plug-ins require; offline,
    // so that a plug-in that can render faster than real time does.
    const int factor = options.oversample ? 2 : 1;

    for (auto* slot : { &instrumentSlot, &effectSlot })
    {
        const juce::ScopedLock sl (slot->lock);

        if (slot->instance == nullptr)
            continue;

        // Set before prepare, so that the plug-in already knows it renders offline when it sets
        // itself up.
        slot->instance->setNonRealtime (true);
        // Rate and block grow together, so a block lasts equally long either way: 1024 samples at
        // 88200 Hz take the time of 512 at 44100 Hz.
        slot->prepare (SamplingGrid::baseRate * factor, SamplingGrid::blockSize * factor);
    }
}

// Undoes startSamplingRun and prepareSlotsForSampling. It takes the slot locks, which freezePlugin
// holds throughout, so it can go on only when the worker has returned.
void SamplerHost::restoreSlotsAfterSampling (bool unload, bool instrumentEnabled, bool effectEnabled, int instrumentProgram)
{
    // Declared first and therefore run last, on the early return too: the flag falls only when the
    // slots are restored or unloaded and the locks below are released.
    const juce::ScopeGuard slotsBack { [this] { samplingHasSlots = false; } };

    for (auto* slot : { &instrumentSlot, &effectSlot })
    {
        const juce::ScopedLock sl (slot->lock);

        if (slot->instance != nullptr)
            slot->instance->setNonRealtime (false);
    }

    if (unload)
    {
        releaseHostedPlugin (instrumentSlot);
        releaseHostedPlugin (effectSlot);
        return;
    }

    // The host may have asked for another format since the run began, so the latest request
    // counts. Until the host has prepared anything, 44100 Hz and blocks of 512 stand in.
    const auto asked = getHostRequest();
    const double rate = asked.isPrepared() ? asked.rate : 44100.0;
    const int block = asked.isPrepared() ? asked.block : 512;
    instrumentSlot.prepare (rate, block);
    effectSlot.prepare (rate, block);

    // Instrument before effect, the same order as in startSamplingRun and freezePlugin. Taking
    // them the other way round in one place could deadlock two threads.
    const juce::ScopedLock il (instrumentSlot.lock);
    const juce::ScopedLock el (effectSlot.lock);

    // The saved index is checked against the list, as a plug-in without programs has no valid one.
    if (instrumentSlot.instance != nullptr && juce::isPositiveAndBelow (instrumentProgram, instrumentSlot.instance->getNumPrograms()))
        instrumentSlot.instance->setCurrentProgram (instrumentProgram);

    // Comes last, so that a slot is not enabled before it is prepared and has its program back.
    instrumentSlot.enabled = instrumentEnabled;
    effectSlot.enabled = effectEnabled;
}

// Shows an alert without blocking; onClosed gets the number of the button, or 0 when a later alert
// pushed this one out.
void SamplerHost::showSamplingAlert (std::unique_ptr<juce::AlertWindow> alert, std::function<void (int)> onClosed)
{
    // One of the run's alerts at a time: a new one replaces the last summary.
    if (auto* open = samplingAlert.getComponent())
        open->exitModalState (0);

    alert->setAlwaysOnTop (true);
    samplingAlert = alert.get();
    // The last argument makes JUCE delete the alert when it is dismissed. samplingAlert only
    // watches it and does not own it.
    alert->enterModalState (true, juce::ModalCallbackFunction::create ([closed = std::move (onClosed)] (int result)
    {
        if (closed)
            closed (result);
    }), true);
    // Gives up ownership without deleting, as the alert now belongs to its modal state; keeping it
    // in the unique_ptr would delete it twice.
    alert.release()->toFront (true);
}

// Goes through the checks and ends either in refuse or in startSamplingRun. Nothing in the slots
// or the program is altered until the checks have passed, apart from open plug-in editors, which
// are closed. With a question on screen it returns before the run has started.
void SamplerHost::runSampling (HostSamplingOptions options, SamplingWindows windows, std::function<void (SamplingResult)> onDone)
{
    // Shared, because the callbacks of the alerts and of the progress window need the run after
    // this function has returned.
    auto run = std::make_shared<SamplingRunState>();
    run->onDone = std::move (onDone);
    run->targetProgram = processor->getCurrentProgram();
    run->result.programIndex = run->targetProgram;
    run->shown = windows == SamplingWindows::shown;
    run->lookAndFeel = run->shown ? processor->getLookAndFeel() : nullptr;

    // The single way out for a run that does not start. With tell false, as after a declined
    // question, no summary opens and onDone is called at once. A shown summary calls onDone when
    // it closes.
    const auto refuse = [this, run] (const juce::String& logText, const juce::String& error, bool tell)
    {
        logLine (logText);
        run->result.outcome = SamplingResult::Outcome::refused;
        run->result.error = error;

        if (run->shown && tell)
            showSummary (run, run->result.summary (run->options.append, false), true);
        else if (run->onDone)
            run->onDone (std::move (run->result));
    };

    // Stored already here because refuse reads options.append.
    run->options = options;

    {
        const juce::ScopedLock sl (instrumentSlot.lock);

        if (instrumentSlot.instance == nullptr)
            return refuse ("Host: No plugin instance to freeze...", "no instrument plugin is loaded.", true);
    }

    if (instrumentSlot.window != nullptr && instrumentSlot.window->isVisible())
    {
        logLine ("Host: Freezing plugin needs that editor should be closed...");
        closeInstrumentEditor();
    }

    if (effectSlot.window != nullptr && effectSlot.window->isVisible())
    {
        logLine ("Host: Freezing plugin needs that effect editor should be closed...");
        closeEffectEditor();
    }

    {
        // The lock is taken anew, having been free while the editors were closed.
        const juce::ScopedLock sl (instrumentSlot.lock);

        if (! instrumentSlot.isReady())
            return refuse ("Host: Plugin is not ready to be frozen...", "the instrument plugin is not ready to play.", true);
    }

    // Steps of 0 and empty ranges give no zone: refused before anything changes.
    const auto estimate = estimateSampling (options);

    if (! estimate.valid)
        return refuse ("Host: Invalid range when trying to freeze plugin...", estimate.text, true);

    // The rest is brought into range, as a file's values would be.
    const auto name = options.name;
    options.clampToRanges();
    // The name is carried around the clamping, so the run uses it exactly as the caller gave it.
    options.name = name;
    // From here on the run sees only the clamped values, and so does the memory check below.
    run->options = options;

    const auto bytes = estimateSamplingBytes (options);
    const auto memory = (juce::int64) juce::SystemStats::getMemorySizeInMegabytes() * 1048576;

    // With 8192 MB of memory, a run of more than 4096 MB is refused.
    if (bytes > memory / 2)
        return refuse ("Host: Not enough memory to freeze plugin...",
                       juce::String::formatted ("the run needs %.1fMB, more than half of this machine's memory (%dMB). "
                                                "Sample fewer keys or layers, or shorter notes.",
                                                (double) bytes / 1048576.0, (int) (memory / 1048576)), true);

    auto* target = processor->getProgramRecord (run->targetProgram);

    // Asked only when something would be lost for good: zones exist, they are to be replaced and
    // undo is off. A run without windows has nobody to ask and goes on.
    if (run->shown && ! options.append && ! processor->isUndoEnabled() && target != nullptr && target->get_num_zones() > 0)
    {
        // Marks this run as the waiting one. The callback compares against it to learn whether
        // another run, or endSamplingRun, has come in between.
        samplingRun = run;
        // The answer may arrive after the processor is gone. The callback therefore tests alive
        // first, and reads samplingRun only if it still holds.
        juce::WeakReference<Zorna> alive (processor);
        showSamplingAlert (makeReplaceQuestion (run->lookAndFeel), [this, alive, run, refuse] (int answer)
        {
            // Ended with the editor or the processor, or another run took over: nothing more.
            if (alive == nullptr || samplingRun != run)
                return;

            // No longer waiting. startSamplingRun sets it again if the run goes ahead.
            samplingRun.reset();

            // Only 1 is a yes. Cancel gives 2, and an alert that was closed by a newer one gives
            // 0.
            if (answer != 1)
                return refuse ("Host: Freezing plugin cancelled before the start...", "the program was kept.", false);

            startSamplingRun (run);
        });

        return;
    }

    startSamplingRun (run);
}

// Takes the slots for the run, prepares them and starts freezePlugin. Without windows the whole
// run, its end included, is over on return; with windows it goes on in the worker and ends in the
// callback of launchJob.
void SamplerHost::startSamplingRun (std::shared_ptr<SamplingRunState> run)
{
    // Stays set until restoreSlotsAfterSampling clears it, so each run that gets here must reach
    // that function.
    samplingHasSlots = true;

    {
        const juce::ScopedLock il (instrumentSlot.lock);
        const juce::ScopedLock el (effectSlot.lock);
        // Saved before both are switched off below; the other way round, the restore would leave
        // the slots disabled.
        run->instrumentEnabled = instrumentSlot.enabled;
        run->effectEnabled = effectSlot.enabled;
        instrumentSlot.enabled = false;
        effectSlot.enabled = false;

        // Read before the slots are prepared for the run, so that the restore returns to the
        // program in use before it.
        if (instrumentSlot.instance != nullptr)
            run->instrumentProgram = instrumentSlot.instance->getCurrentProgram();
    }

    prepareSlotsForSampling (run->options);

    if (! run->shown)
    {
        // Blocks the calling thread for the whole recording; this director never reports a
        // cancellation.
        UnstoppableDirector director;
        run->result = freezePlugin (director, run->options);
        finishSamplingRun (run);
        return;
    }

    // Set before the job is launched, as endSamplingRun restores the slots only when it finds both
    // the run and its window.
    samplingRun = run;
    // Called by the worker. The captured run keeps the result and the options alive, and
    // finishSamplingRun reads the result only after the job has ended.
    samplingWindow = std::make_unique<ZornaHostSamplingProgressWindow> ([this, run] (ZornaHostSamplingProgressDirector& director)
                                                                        { run->result = freezePlugin (director, run->options); },
                                                                        run->lookAndFeel);
    samplingWindow->launchJob ([this, run] (bool)
    {
        // The window's own timer called: it goes once that call has returned.
        juce::MessageManager::callAsync ([gone = std::shared_ptr<ZornaHostSamplingProgressWindow> (std::move (samplingWindow))] {});
        // Cleared before the summary opens: the slots are restored in finishSamplingRun, and an
        // endSamplingRun that comes later must not restore them again.
        samplingRun.reset();
        finishSamplingRun (run);
    });
}

// The common end of runs with and without windows: it restores the slots, stores the zones of a
// finished run and then reports. Cancelled and failed runs pass through here too, as their slots
// need restoring all the same.
void SamplerHost::finishSamplingRun (std::shared_ptr<SamplingRunState> run)
{
    auto& result = run->result;
    const auto& options = run->options;

    logLine ("Host: Sampling thread finished correctly ");
    // freezePlugin noted the program that was current when it began. The one chosen at the start
    // of the run takes precedence, as the replace question was about that one.
    result.programIndex = run->targetProgram;
    const bool finished = result.outcome == SamplingResult::Outcome::finished;
    // Unloads only after a finished run; otherwise the plug-ins stay loaded for another try.
    restoreSlotsAfterSampling (finished && options.unload, run->instrumentEnabled, run->effectEnabled, run->instrumentProgram);

    if (finished)
    {
        // A finished result always carries a program, hence no null test. Its zones are moved into
        // the action, which saves a second copy of all samples.
        const bool stored = editing::runAction (*processor,
                                                std::make_unique<ActionStoreSampledProgram> (*processor, result.programIndex,
                                                                                             std::move (*result.program), options.append),
                                                "sample instrument");
        // Only the moved-from shell is left, so it is dropped before the result is handed on.
        result.program.reset();

        // Appended zones join the program that was there, under its own name.
        if (stored && options.append)
            if (auto* live = processor->getProgramRecord (result.programIndex))
                result.programName = live->get_name();

        if (! stored)
        {
            // The recording itself succeeded, but a caller that looks at the outcome must not take
            // the zones for stored.
            result.outcome = SamplingResult::Outcome::failed;
            result.error = "the sampled zones could not be stored in the program.";
        }
    }

    // Silent zones turn the summary of a finished run into a warning as well.
    if (run->shown)
        showSummary (run, result.summary (options.append, processor->isUndoEnabled()),
                     result.outcome != SamplingResult::Outcome::finished || ! result.silentZones.isEmpty());
    else if (run->onDone)
        run->onDone (std::move (result));
}

void SamplerHost::showSummary (std::shared_ptr<SamplingRunState> run, const juce::String& text, bool problem)
{
    // The run ends when its summary closes (or goes with the editor).
    juce::WeakReference<Zorna> alive (processor);
    // The captured run holds the result until the alert closes. Whichever way it closes, the
    // button number is ignored and onDone gets the result, provided the processor is still there.
    showSamplingAlert (makeSummary (run->lookAndFeel, text, problem), [alive, run] (int)
    {
        if (alive != nullptr && run->onDone)
            run->onDone (std::move (run->result));
    });
}

// Breaks off whatever the run is doing: a question, a recording or an open summary. It stores no
// zones and does not call onDone itself.
void SamplerHost::endSamplingRun()
{
    // Moved out first, so that a callback set off by the steps below finds no run of its own and
    // does nothing.
    auto run = std::move (samplingRun);
    samplingRun.reset();

    // A run without a window is still waiting for its answer: it has not taken the slots, so there
    // is nothing to restore.
    if (auto window = std::move (samplingWindow); window != nullptr && run != nullptr)
    {
        // The window goes before the slots are restored, since its worker uses them until it
        // stops.
        window->abandon();
        window.reset();
        logLine ("Host: Sampling thread finished correctly ");
        restoreSlotsAfterSampling (false, run->instrumentEnabled, run->effectEnabled, run->instrumentProgram);
        run->result.program.reset();
    }

    // Closed as cancelled; its callback finds the run gone.
    delete samplingAlert.getComponent();
}

//==============================================================================
SamplingResult SamplerHost::freezePlugin (ZornaHostSamplingProgressDirector& director, const HostSamplingOptions& options)
{
    // Decaying tails can sink into denormal numbers, which slow many processors down; they are
    // flushed to zero here.
    const juce::ScopedNoDenormals noDenormals;
    // Starts out as refused, so the early returns below need to fill in only the error.
    SamplingResult result;
    result.programIndex = processor->getCurrentProgram();

    // Both locks are held until the function returns, so nobody who respects them can swap or
    // release a plug-in during the recording.
    const juce::ScopedLock il (instrumentSlot.lock);
    const juce::ScopedLock el (effectSlot.lock);
    auto* instrument = instrumentSlot.instance.get();
    // An effect that could not be prepared is left out and the instrument is recorded without it.
    // An unprepared instrument ends the run.
    auto* effect = effectSlot.instance != nullptr && effectSlot.prepared ? effectSlot.instance.get() : nullptr;

    if (instrument == nullptr || ! instrumentSlot.prepared)
    {
        result.error = "no instrument plugin is loaded.";
        return result;
    }

    logLine ("Host: Freezing plugin...");
    const auto cells = SamplingGrid::cells (options);

    if (cells.empty())
    {
        logLine ("Host: Invalid range when trying to freeze plugin...");
        // The estimate names the range that gives no zone, so its text serves as the error.
        result.error = SamplingGrid::estimate (options, playHead.getBpm(), chainOutputsOf (*instrument, effect)).text;
        return result;
    }

    // Lengths count at the base rate also when oversampling: each rendered block
    // of twice the size gives one block of zone samples.
    const int factor = options.oversample ? 2 : 1;
    // Read once, so that a tempo change in the host cannot give the zones different lengths.
    const double bpm = SamplingGrid::tempo (options, playHead.getBpm());
    const auto lengths = SamplingGrid::lengths (options, bpm, SamplingGrid::baseRate);
    // A length that rounds down to 0 still gets one block, 512 samples.
    const int total = juce::jmax (SamplingGrid::blockSize, lengths.totalSamples);
    const int channels = SamplingGrid::channelCount (options, chainOutputsOf (*instrument, effect));
    const int numZones = (int) cells.size();

    // Shows the plug-ins the run's tempo instead of the host's, so that synced effects match the
    // computed lengths.
    ZornaAudioPlayHead runPlayHead;
    juce::AudioPlayHead::PositionInfo tempoInfo;
    tempoInfo.setBpm (bpm);
    runPlayHead.setFrom (tempoInfo);
    instrument->setPlayHead (&runPlayHead);

    if (effect != nullptr)
        effect->setPlayHead (&runPlayHead);

    // runPlayHead lives on this stack. The guard is declared after it and so runs before it is
    // destroyed, on every return, while the locks are still held.
    const juce::ScopeGuard noPlayHead { [&]
    {
        instrument->setPlayHead (nullptr);
        if (effect != nullptr)
            effect->setPlayHead (nullptr);
    } };

    logLine ("Host: Freeze setup " + juce::String (instrument->getTotalNumInputChannels()) + " input channels...");
    logLine ("Host: Freeze setup " + juce::String (instrument->getTotalNumOutputChannels()) + " output channels...");
    logLine ("Host: Freeze setup " + juce::String (SamplingGrid::baseRate * factor) + " sample rate...");
    logLine ("Host: Freeze setup " + juce::String (SamplingGrid::blockSize) + " block size...");
    director.setProgress (0.0);

    // A plug-in without a program list plays its one current program.
    const int hostedPrograms = instrument->getNumPrograms();
    // A negative index from the plug-in is taken as 0.
    const int hostedProgram = hostedPrograms >= 1 ? juce::jmax (0, instrument->getCurrentProgram()) : 0;
    auto programName = options.name.trim();

    // The name comes from the options, else from the hosted program, else from the plug-in itself;
    // blanks alone count as no name.
    if (programName.isEmpty() && hostedPrograms >= 1)
        programName = instrument->getProgramName (hostedProgram).trim();

    if (programName.isEmpty())
        programName = instrument->getName().trim();

    logLine ("Host: Freezing program " + juce::String (hostedProgram) + " - " + programName + "...");

    if (hostedPrograms >= 1)
        instrument->setCurrentProgram (hostedProgram);

    // Empties what a partial run may have gathered. The explicit move is needed because result is
    // captured by reference and, holding a unique_ptr, cannot be copied.
    const auto fail = [&] (const juce::String& logText, const juce::String& error)
    {
        logLine (logText);
        result.outcome = SamplingResult::Outcome::failed;
        result.error = error;
        result.program.reset();
        result.silentZones.clear();
        return std::move (result);
    };

    try
    {
        auto local = std::make_unique<Program>();
        local->init();
        local->set_name (programName);

        if (! local->set_num_zones (numZones))
            return fail ("Host: Too many zones to freeze plugin...", "the run gives more zones than a program can hold.");

        // Every zone's memory is taken before the first note: a run that cannot
        // have it all fails at once instead of after minutes of recording.
        for (int z = 0; z < numZones; ++z)
        {
            auto& zone = local->get_zone_unchecked (z);

            if (! zone.allocate_samples (channels, total, true))
                return fail ("Host: Not enough memory to freeze plugin...", "there is not enough memory for the sampled zones.");

            // The base rate even when oversampling, as the zone receives samples at that rate.
            zone.sample_rate = (int) SamplingGrid::baseRate;
            zone.flt1_type = 0;
            zone.flt2_type = 0;
            placeLoop (zone, total, options.default_loop_length);

            if (options.crossfade)
                zone.loop_mode = 5;
        }

        // One recorder serves all zones. It is given the note length only; the rest of the zone,
        // if there is any, is the tail.
        ZoneRecorder recorder ({ *instrument, effect, options, lengths.noteSamples });

        for (int z = 0; z < numZones; ++z)
        {
            const auto& cell = cells[(size_t) z];

            // Tested before each zone; the recorder gets the director too, to stop within one. The
            // zones recorded so far go with local, since result.program is filled only at the very
            // end.
            if (director.threadShouldExit())
            {
                logLine ("Host: User cancelled operation...");
                result.outcome = SamplingResult::Outcome::cancelled;
                return result;
            }

            logLine ("Host: Freezing zone " + juce::String (z) + " (" + noteToText (cell.lowKey) + " / " + noteToText (cell.highKey)
                     + " - " + juce::String (cell.lowVelocity) + " to " + juce::String (cell.highVelocity) + " velocity)...");
            // Counts the zones already done: with 4 zones it shows 0, 0.25, 0.5 and 0.75, and 1.0
            // after the loop.
            director.setProgress ((double) z / (double) numZones);

            auto& zone = local->get_zone_unchecked (z);
            zone.lo_input_range.midi_key = cell.lowKey;
            zone.lo_input_range.midi_vel = cell.lowVelocity;
            zone.hi_input_range.midi_key = cell.highKey;
            zone.hi_input_range.midi_vel = cell.highVelocity;
            zone.midi_root_key = cell.rootKey;

            if (options.crossfade)
                zone.loop_crossfade_len = 0.0f;

            // Named before recording, as the silence report below uses the name.
            zone.set_name (zoneName (programName, z));
            zone.set_path (juce::String());

            const auto outcome = recorder.record (zone, director);

            if (outcome == ZoneRecorder::Outcome::cancelled)
            {
                logLine ("Host: User cancelled operation...");
                result.outcome = SamplingResult::Outcome::cancelled;
                return result;
            }

            if (outcome == ZoneRecorder::Outcome::failed)
                return fail ("Host: Plugin failed while freezing zone " + juce::String (z) + "...",
                             "the plugin failed while zone " + juce::String (z) + " was recorded: " + recorder.getFailure() + ".");

            // A silent zone is kept and counted as recorded; its name is only noted for the
            // summary.
            if (recorder.getRecordedPeak() < ZoneRecorder::silenceLevel)
            {
                logLine ("Host: Zone " + juce::String (z) + " (" + zone.get_name() + ") recorded silence (below -90 dBFS)...");
                result.silentZones.add (zone.get_name());
            }
        }

        director.setProgress (1.0);
        logLine ("Host: Freezing plugin done...");
        result.outcome = SamplingResult::Outcome::finished;
        result.zonesRecorded = numZones;
        result.programName = programName;
        // The only place where the result receives a program, so the other outcomes cannot hand
        // out a partial one.
        result.program = std::move (local);
    }
    catch (const std::bad_alloc&)
    {
        // Unwinding has already destroyed local with its samples, so there is memory again for the
        // log line and the error text.
        return fail ("Host: Not enough memory to freeze plugin...", "there is not enough memory for the sampled zones.");
    }

    return result;
}
