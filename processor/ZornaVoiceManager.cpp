// The voice manager: notes to voices, stealing, play modes and groups, release
// triggers, silencing, the master pan law and the internal sample rate.
//
// Everything but the preparation and the message-thread requests runs on the
// audio thread inside the render entry and takes no lock. The three voice lists
// and the held notes are reserved at construction, so nothing here allocates.

#include "processor/Zorna.h"
#include "engine/log/ActivityLog.h"
#include "engine/records/Modes.h"
#include "tarn/RelaxedAccess.h"

namespace
{
    /** Gives a list room for exactly the number of elements it keeps at least
        (its third template argument). The framework's growth margin would be
        given back by the first removal below half, a reallocation on the audio
        thread that moves the storage under readers on other threads; taking
        the margin back here means no later add or removal moves it. */
    template <class ElementType, int room>
    void reserveExactly (juce::Array<ElementType, juce::DummyCriticalSection, room>& list)
    {
        list.clearQuick();
        list.insertMultiple (0, ElementType {}, room);
        list.removeRange (0, room);
    }

    /** Held: idle, attack, decay or sustain. Stages 4..6 are releases. */
    bool isHeld (const SamplerVoice& voice) noexcept
    {
        return voice.getAmpStage() < Envelope::releaseStage;
    }

    bool isFading (const SamplerVoice& voice) noexcept
    {
        const int stage = voice.getAmpStage();
        return stage == Envelope::fastReleaseStage || stage == Envelope::finishingStage;
    }
}

//==============================================================================
Zorna::FreeStackFiller::FreeStackFiller (Zorna& processor)
{
    reserveExactly (processor.heldNotes);
    reserveExactly (processor.freeVoices);
    reserveExactly (processor.activeVoices);
    reserveExactly (processor.holdingVoices);

    // Host automation walks the active list off the audio thread and may read a slot
    // as soon as the count includes it, before the voice is stored there: every slot
    // holds null or a voice, never uninitialised memory (the room was last filled
    // with nulls by reserveExactly).
    for (auto& voice : processor.voices)
        processor.freeVoices.add (&voice);
}

bool Zorna::isZoneSkippedBySolo (const Program& program, int zone) const noexcept
{
    const int solo = tarn::loadRelaxed (program.solo_zone);
    return solo != -1 && solo != zone;
}

SamplerVoice* Zorna::allocateVoice() noexcept
{
    const int n = activeVoices.size();

    if (n >= maxPolyphony.load (std::memory_order_relaxed) && n > 0)
    {
        // Steal the oldest voice that is not already fading out: re-picking a
        // fading voice would only restart its fade and let the limit slip.
        // Only when every active voice fades does the oldest of all go again.
        SamplerVoice* oldest = nullptr;
        SamplerVoice* oldestSounding = nullptr;

        for (auto* voice : activeVoices)
        {
            if (oldest == nullptr || voice->getAge() < oldest->getAge())
                oldest = voice;

            if (! isFading (*voice) && voice->getAmpStage() != Envelope::idle
                  && (oldestSounding == nullptr || voice->getAge() < oldestSounding->getAge()))
                oldestSounding = voice;
        }

        if (auto* victim = oldestSounding != nullptr ? oldestSounding : oldest)
            victim->fastRelease();
    }

    if (freeVoices.isEmpty())
        return nullptr;

    return freeVoices.removeAndReturn (freeVoices.size() - 1);
}

void Zorna::noteOn (juce::uint8 key, juce::uint8 velocity) noexcept
{
    auto* program = getCurrentProgramRecord();

    if (program == nullptr)
        return;

    bool legato = false;

    if (playModeOf (tarn::loadRelaxed (program->ply_mode)) != PlayMode::Poly)
        for (auto& held : heldNotes)
            if (held.key != key)
                legato = true;

    liveInput.previous_note = liveInput.last_note;
    liveInput.previous_velocity = liveInput.last_velocity;

    key = juce::jmin (key, (juce::uint8) 119);
    velocity = juce::jmin (velocity, (juce::uint8) 127);
    liveInput.last_note = key;
    liveInput.last_velocity = velocity;

    triggerZones (legato, 0);

    if (heldNotes.size() < maxHeldNotes)
        heldNotes.add ({ key, velocity });
}

void Zorna::triggerZones (bool legato, int trigger) noexcept
{
    auto* program = getCurrentProgramRecord();

    if (program == nullptr)
        return;

    const bool poly = playModeOf (tarn::loadRelaxed (program->ply_mode)) == PlayMode::Poly;

    // Release triggers play in Poly mode only. Mono and Legato must not treat a
    // note-off as a new note either: that would release the voices that just
    // returned to a key still held.
    if (! poly && trigger != 0)
        return;

    if (! poly)
    {
        holdingVoices.addArray (activeVoices);
        activeVoices.clearQuick();
    }

    const int numZones = program->get_num_zones();
    const int key = liveInput.last_note;
    const int velocity = liveInput.last_velocity;

    for (int i = 0; i < numZones; ++i)
    {
        if (isZoneSkippedBySolo (*program, i))
            continue;

        const Zone& zone = program->get_zone_unchecked (i);

        if (! zoneAcceptsNote (zone, key, velocity, trigger, liveInput))
            continue;

        if (tarn::loadRelaxed (zone.unison_enable) != 0 && ! voices[0].hasUnisonLines())
            unisonLinesWanted.store (true, std::memory_order_relaxed);

        const bool anyHeld = ! heldNotes.isEmpty();
        const int fromKey = anyHeld ? heldNotes.getLast().key : liveInput.previous_note;
        const int fromVelocity = anyHeld ? heldNotes.getLast().velocity : liveInput.previous_velocity;

        if (poly)
        {
            // Group release: a zone switches off the voices of the group named by
            // their own off-by number. Group 0 is an ordinary group number. A voice
            // already on its way out keeps its fade: a stolen voice must not slow
            // down into the zone's full release.
            for (auto* voice : activeVoices)
            {
                const int z = voice->getZoneIndex();

                if (! isHeld (*voice) || ! juce::isPositiveAndBelow (z, numZones))
                    continue;

                const Zone& other = program->get_zone_unchecked (z);

                const int group = tarn::loadRelaxed (zone.res_group);

                if (tarn::loadRelaxed (other.res_group) != group && tarn::loadRelaxed (other.res_offby) == group)
                    voice->release();
            }

            if (auto* voice = allocateVoice())
            {
                activeVoices.add (voice);
                const int age = noteCounter++;
                voice->start (program, i, key, velocity, fromKey, fromVelocity, 0, trigger, age);
            }
        }
        else if (trigger == 0)
        {
            SamplerVoice* voice = nullptr;

            for (int h = 0; h < holdingVoices.size(); ++h)
            {
                auto* candidate = holdingVoices.getUnchecked (h);

                if (isHeld (*candidate) && candidate->getZoneIndex() == i)
                {
                    voice = candidate;
                    holdingVoices.set (h, holdingVoices.getLast());
                    holdingVoices.removeLast();
                    break;
                }
            }

            if (voice == nullptr)
                voice = allocateVoice();

            if (voice != nullptr)
            {
                activeVoices.add (voice);
                const int age = noteCounter++;
                voice->start (program, i, key, velocity, fromKey, fromVelocity, legato ? 1 : 0, 0, age);
            }
        }

        if (settings.isSelectZoneByMidi() && i != currentZone.load())
        {
            currentZone.store (i);
            markZoneSelectedByNote();
        }
    }

    if (! poly)
    {
        for (auto* voice : holdingVoices)
            if (isHeld (*voice))
                voice->release();

        activeVoices.addArray (holdingVoices);
        holdingVoices.clearQuick();
    }
}

void Zorna::releaseVoicesForNoteOff (int key) noexcept
{
    for (auto* voice : activeVoices)
        if (isHeld (*voice) && voice->getKey() == key && ! voice->isReleaseTrigger())
            voice->release();
}

void Zorna::returnToHeldNote (Program& program) noexcept
{
    const auto held = heldNotes.getLast();
    const int numZones = program.get_num_zones();

    // Voices whose zone also plays the held key glide back to it; the others end.
    for (auto* voice : activeVoices)
    {
        const int z = voice->getZoneIndex();

        if (! isHeld (*voice) || ! juce::isPositiveAndBelow (z, numZones))
            continue;

        if (zoneAcceptsNote (program.get_zone_unchecked (z), held.key, held.velocity, 0, liveInput))
        {
            const int age = noteCounter++;
            voice->start (&program, z, held.key, held.velocity, voice->getKey(), voice->getVelocity(), 1, 0, age);
        }
        else
        {
            voice->release();
        }
    }

    holdingVoices.addArray (activeVoices);
    activeVoices.clearQuick();

    // Zones of the held key that are not sounding yet start afresh.
    for (int j = 0; j < numZones; ++j)
    {
        if (isZoneSkippedBySolo (program, j)
             || ! zoneAcceptsNote (program.get_zone_unchecked (j), held.key, held.velocity, 0, liveInput))
            continue;

        bool sounding = false;

        for (auto* voice : holdingVoices)
            if (voice->getZoneIndex() == j && isHeld (*voice))
                sounding = true;

        if (sounding)
            continue;

        if (auto* voice = allocateVoice())
        {
            holdingVoices.add (voice);
            const int age = noteCounter++;
            voice->start (&program, j, held.key, held.velocity, held.key, held.velocity, 0, 0, age);
        }
    }

    activeVoices.addArray (holdingVoices);
    holdingVoices.clearQuick();
}

void Zorna::noteOff (juce::uint8 key) noexcept
{
    auto* program = getCurrentProgramRecord();

    if (program == nullptr)
        return;

    key = juce::jmin (key, (juce::uint8) 119);

    // In Mono and Legato the latest held key is the one that sounds; letting go of
    // another held key leaves that note alone.
    const bool releasesSoundingKey = ! heldNotes.isEmpty() && heldNotes.getLast().key == key;

    for (int i = heldNotes.size(); --i >= 0;)
        if (heldNotes.getReference (i).key == key)
            heldNotes.remove (i);

    if (playModeOf (tarn::loadRelaxed (program->ply_mode)) == PlayMode::Poly || heldNotes.isEmpty())
        releaseVoicesForNoteOff (key);
    else if (releasesSoundingKey)
        returnToHeldNote (*program);

    liveInput.previous_note = liveInput.last_note;
    liveInput.previous_velocity = liveInput.last_velocity;

    if (! heldNotes.isEmpty())
    {
        liveInput.last_note = heldNotes.getLast().key;
        liveInput.last_velocity = heldNotes.getLast().velocity;
    }

    triggerZones (false, 1);
}

void Zorna::forgetHeldNotes() noexcept
{
    liveInput.previous_note = liveInput.last_note;
    liveInput.previous_velocity = liveInput.last_velocity;
    liveInput.last_note = 60;
    liveInput.last_velocity = 127;
    heldNotes.clearQuick();
}

void Zorna::releaseAllNotes() noexcept
{
    forgetHeldNotes();

    for (auto* voice : activeVoices)
        if (isHeld (*voice))
            voice->release();
}

void Zorna::resetControllers() noexcept
{
    // The editor reads the mod wheel's position meanwhile.
    for (auto& controller : liveInput.controllers)
        tarn::storeRelaxed (controller, (juce::uint8) 0);
}

//==============================================================================
void Zorna::allSoundOff()
{
    const std::lock_guard<std::mutex> lock (preparationLock);
    silenceAll();
}

void Zorna::silenceAll() noexcept
{
    // This one answers every sound-off requested before it (a restore's included:
    // a later block must not centre the wheels it brought back).
    soundOffPending.store (false);
    liveInput.channel_pressure = 0;
    liveInput.poly_pressure = 0;
    tarn::storeRelaxed (liveInput.pitch_bend, (juce::int16) 0);
    resetControllers();
    forgetHeldNotes();

    for (auto* voice : activeVoices)
        if (voice->getAmpStage() != Envelope::fastReleaseStage)
            voice->fastRelease();

    masterEffects.reset();
}

void Zorna::requestAllSoundOff()
{
    // Voice states belong to the audio thread. The message thread waits for the
    // current block and silences the voices with processing suspended; any other
    // thread (the audio thread included) leaves it to the start of the next block.
    if (isKnownMessageThread())
    {
        const SuspendProcessingGuard guard (*this);
        soundOffPending.store (false);
        allSoundOff();
    }
    else
    {
        soundOffPending.store (true);
    }
}

void Zorna::handlePendingSoundOff() noexcept
{
    if (soundOffPending.exchange (false))
        silenceAll();

    // An edit is about to suspend processing: the voices fade out over their
    // fast release now, so the suspension finds them silent.
    if (voiceFadePending.exchange (false))
        for (auto* voice : activeVoices)
            if (voice->getAmpStage() != Envelope::fastReleaseStage)
                voice->fastRelease();
}

void Zorna::panic()
{
    logLine ("Plugin: *** Panic ***");
    requestAllSoundOff();
}

void Zorna::playModeChanged()
{
    logLine ("Plugin: Play mode changed, restarting the voices...");
    requestAllSoundOff();
}

void Zorna::rearmVoiceSmoothing() noexcept
{
    // May run off the audio thread (editor, host automation), so it leaves the
    // active list to the audio thread: every voice that shows a sounding stage
    // takes the request, a flag its next render reads.
    for (auto& voice : voices)
        if (voice.getShownStage() != Envelope::idle)
            voice.rearmSmoothing();
}

void Zorna::noteMessageThread() noexcept
{
    knownMessageThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
}

bool Zorna::isKnownMessageThread() const noexcept
{
    return knownMessageThread.load (std::memory_order_relaxed) == juce::Thread::getCurrentThreadId();
}

int Zorna::getNumActiveVoices() const noexcept
{
    int count = 0;

    for (auto& voice : voices)
    {
        const int stage = voice.getShownStage();

        if (stage != Envelope::idle && stage != Envelope::fastReleaseStage && stage != Envelope::finishingStage)
            ++count;
    }

    return juce::jmin (count, 64);
}

//==============================================================================
void Zorna::prepareEffectLines()
{
    // Only a render uses the lines, and none runs before a prepare, which comes back
    // here. Not the buffer itself: a host's prepare may resize it meanwhile.
    if (! workBufferSized.load (std::memory_order_acquire))
        return;

    // Two threads allocating one line at once would free the storage the other handed to the render.
    const std::lock_guard<std::mutex> lock (effectLinesLock);
    bool reverb = false, unison = false;

    {
        // A restore on a host thread may be moving the records into their slots
        // (the timer runs while no view keeps the commit on this thread).
        const RecordMoveLock::ScopedRead records (recordMoveLock);

        for (int p = 0; p < numPrograms && ! (reverb && unison); ++p)
        {
            if (const auto* program = getProgramRecord (p))
            {
                reverb = reverb || tarn::loadRelaxed (program->efx_rev) != 0;

                for (int z = 0; z < program->get_num_zones() && ! unison; ++z)
                    unison = tarn::loadRelaxed (program->get_zone_unchecked (z).unison_enable) != 0;
            }
        }
    }

    if (reverb)
        masterEffects.reverb.allocateLines();

    if (unison)
        for (auto& voice : voices)
            voice.allocateUnisonLines();
}

void Zorna::requestEffectLines (const Program* program) noexcept
{
    if (program == nullptr)
        return;

    bool missing = tarn::loadRelaxed (program->efx_rev) != 0 && ! masterEffects.reverb.hasLines();

    if (! voices[0].hasUnisonLines())
        for (int z = 0; z < program->get_num_zones() && ! missing; ++z)
            missing = tarn::loadRelaxed (program->get_zone_unchecked (z).unison_enable) != 0;

    if (! missing)
        return;

    if (isKnownMessageThread())
        prepareEffectLines();
    else
        effectLinesWanted.store (true, std::memory_order_relaxed);
}

//==============================================================================
void Zorna::updateMasterGains() noexcept
{
    const float gain = masterGain.load (std::memory_order_relaxed);
    const float angle = masterPan.load (std::memory_order_relaxed) * 3.1415927f * 0.5f;
    leftGain.store (std::cos (angle) * gain, std::memory_order_relaxed);
    rightGain.store (std::sin (angle) * gain, std::memory_order_relaxed);
}

void Zorna::applyInternalSampleRate()
{
    const double hostRate = preparedHostRate;
    const int hostBlockSize = preparedHostBlock;
    const int factor = settings.getOversample() == 2 || settings.getOversample() == 4 ? settings.getOversample() : 1;
    const double internalRate = hostRate * factor;
    const int internalBlock = juce::jmax (0, hostBlockSize) * factor;
    const int workSize = internalBlock + 16;

    if (workBuffer.getNumChannels() != 10 || workBuffer.getNumSamples() != workSize)
        workBuffer.setSize (10, workSize, false, true, true);

    workBufferSized.store (true, std::memory_order_release);

    {
        // A new rate lets the unison lines go: not while another thread allocates them.
        const std::lock_guard<std::mutex> lock (effectLinesLock);

        for (auto& voice : voices)
            voice.set_sample_rate (internalRate, internalBlock, factor, UnisonModulator::Line::later);
    }

    busDecimator.prepare (internalRate, internalBlock, factor);
    filterBatch.prepare (internalBlock);
    prepareEffectLines();

    logLine ("Plugin: Internal sample rate is now " + juce::String (internalRate) + "...");
    logLine ("Plugin: Internal samples per block are now " + juce::String (internalBlock) + "...");
    logLine ("Plugin: Internal oversample factor is now " + juce::String (factor) + "...");
}
