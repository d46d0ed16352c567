// The render entry: the host's audio blocks, cut at every MIDI event so that each
// event takes effect at its own sample, the block render of each piece (voices
// into the buses and sends, then the master chain and the master gains), and the
// framework calls around rendering.
//
// processBlock runs on the host's audio thread: nothing here allocates, waits for
// a lock or touches a file.

#include "processor/Zorna.h"
#include "engine/log/ActivityLog.h"
#include "tarn/RelaxedAccess.h"

#include <cmath>

namespace
{
    constexpr int numBusPointers = 10;      // main, then "Out A".."Out D", left and right each
    constexpr int workBufferMargin = 16;    // the work buffer holds the internal block plus this

    int validOversample (int factor) noexcept
    {
        return factor == 2 || factor == 4 ? factor : 1;
    }

    /** The host's tempo when it reports a usable one, else 120, limited to 1..1000:
        the delay, tempo sync and LFO sync divide by it. */
    float tempoFromPlayHead (juce::AudioPlayHead* playHead)
    {
        double bpm = 120.0;

        if (playHead != nullptr)
            if (const auto position = playHead->getPosition())
                if (const auto hostBpm = position->getBpm())
                    bpm = *hostBpm;

        if (! std::isfinite (bpm) || ! (bpm > 0.0))
            bpm = 120.0;

        return (float) juce::jlimit (1.0, 1000.0, bpm);
    }

    /** The two channels of an output bus in the host's buffer; false when the bus
        does not have exactly two channels there (disabled, or a short buffer). */
    bool getStereoBus (const juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                       int busIndex, float*& left, float*& right)
    {
        const auto* bus = processor.getBus (false, busIndex);

        if (bus == nullptr || bus->getNumberOfChannels() != 2)
            return false;

        const int first = processor.getChannelIndexInProcessBlockBuffer (false, busIndex, 0);

        if (first < 0 || first + 2 > buffer.getNumChannels())
            return false;

        left = buffer.getWritePointer (first);
        right = buffer.getWritePointer (first + 1);
        return true;
    }

    /** The host parameter a controller drives, or -1 when it is only stored. */
    int parameterForController (int controller) noexcept
    {
        switch (controller)
        {
            case 1:   return 3;      // "Mod Wheel"
            case 7:   return 0;      // "Mst Vol"
            case 8:   return 57;     // "Efx Str Rot"
            case 10:  return 1;      // "Mst Pan"
            default:  break;
        }

        if (controller >= 102 && controller <= 105)
            return controller - 94;  // macros 1..4

        if (controller >= 112 && controller <= 115)
            return controller - 94;  // reserved parameters 18..21, by the same rule

        return -1;
    }

    /** Applies one MIDI event; the channel is ignored. Keys above 119 play as 119. */
    void applyMidiEvent (Zorna& processor, LiveInputState& live, const juce::uint8* data, int numBytes) noexcept
    {
        const int status = data[0] & 0xf0;
        const auto first  = (juce::uint8) (numBytes >= 2 ? (data[1] & 0x7f) : 0);
        const auto second = (juce::uint8) (numBytes >= 3 ? (data[2] & 0x7f) : 0);

        switch (status)
        {
            case 0x80:
                processor.noteOff (juce::jmin (first, (juce::uint8) 119));
                break;

            case 0x90:
                if (second == 0)
                    processor.noteOff (juce::jmin (first, (juce::uint8) 119));
                else
                    processor.noteOn (first, second);
                break;

            case 0xa0:
                live.poly_pressure = second;
                processor.rearmVoiceSmoothing();
                break;

            case 0xb0:
                tarn::storeRelaxed (live.controllers[first], second);

                if (first == 120)
                    processor.silenceAll();
                else if (first == 121)
                    processor.resetControllers();
                else if (first == 123)
                    processor.releaseAllNotes();
                else if (const int parameter = parameterForController (first); parameter >= 0)
                    processor.setParameterFromController (parameter, (float) second / 127.0f);
                break;

            case 0xc0:
                processor.setCurrentProgram (first);
                break;

            case 0xd0:
                live.channel_pressure = first;
                processor.rearmVoiceSmoothing();
                break;

            case 0xe0:
                processor.setParameterFromController (2, (float) ((int) second * 128 + (int) first) / 16384.0f);
                break;

            default:
                break;
        }
    }

    //==============================================================================
    /** Renders one piece of a block: every active voice into the buses and the
        effect sends, finished voices back to the free stack, then the program's
        master chain on the main bus and the master gains on the main bus and the
        enabled auxiliary buses. */
    struct BlockRender
    {
        Zorna::VoiceList& activeVoices;
        Zorna::VoiceList& freeVoices;
        juce::AudioBuffer<float>& workBuffer;
        BusDecimator& busDecimator;
        VoiceFilterBatch& filterBatch;
        ZoneSettingsWatch& zoneWatch;
        MasterEffectsState& masterEffects;
        const LiveInputState& liveInput;
        const std::atomic<float>& leftGain;
        const std::atomic<float>& rightGain;
        float tempo;
        float sampleRate;

        void render (const Program& program, float* const* bus, int numSamples,
                     int interpolation, int factor) noexcept
        {
            // Host threads set the wheels in place (their parameters).
            const float modWheel = (float) tarn::loadRelaxed (liveInput.controllers[1]) / 127.0f;
            const float bend = (float) tarn::loadRelaxed (liveInput.pitch_bend) * (1.0f / 8192.0f);
            const bool sustain = tarn::loadRelaxed (liveInput.controllers[64]) >= 64;

            float* outputs[SamplerVoice::numOutputSlots];

            for (int i = 0; i < numBusPointers; ++i)
                outputs[i] = bus[i];

            for (int ch = 0; ch < 10; ++ch)
                outputs[SamplerVoice::work0 + ch] = workBuffer.getWritePointer (ch);

            float* const* sends = outputs + SamplerVoice::chorusSend;
            masterEffects.clearSends (program, sends, numSamples);

            // Oversampled, the voices add at the internal rate and each bus and
            // send is decimated once.
            float* const* oversampled = factor > 1 && busDecimator.getFactor() == factor
                                            ? busDecimator.begin (numSamples * factor, BusDecimator::pairsInUseFor (program, bus))
                                            : nullptr;

            for (int ch = 0; ch < BusDecimator::numChannels; ++ch)
                outputs[SamplerVoice::oversampledFirst + ch] = oversampled != nullptr ? oversampled[ch] : nullptr;

            filterBatch.begin (outputs, numSamples * factor);
            zoneWatch.beginPiece();

            for (auto* voice : activeVoices)
                voice->render (program, outputs, &liveInput, numSamples * factor, bend, modWheel,
                               sustain, tempo, interpolation, factor, &filterBatch, &zoneWatch);

            filterBatch.flush();

            if (oversampled != nullptr)
            {
                float* destinations[BusDecimator::numChannels];
                std::copy (bus, bus + numBusPointers, destinations);
                std::copy (sends, sends + 6, destinations + numBusPointers);
                busDecimator.finish (destinations, numSamples);
            }

            // A finished voice's slot takes the last active voice, and is looked at again.
            for (int i = 0; i < activeVoices.size();)
            {
                auto* voice = activeVoices.getUnchecked (i);

                if (voice->getAmpStage() != Envelope::idle)
                {
                    ++i;
                    continue;
                }

                voice->stop();
                activeVoices.set (i, activeVoices.getLast());
                activeVoices.removeLast();
                freeVoices.add (voice);
            }

            masterEffects.process (program, bus[0], bus[1], sends, numSamples, sampleRate, tempo);

            const float left = leftGain.load (std::memory_order_relaxed);
            const float right = rightGain.load (std::memory_order_relaxed);
            juce::FloatVectorOperations::multiply (bus[0], left, numSamples);
            juce::FloatVectorOperations::multiply (bus[1], right, numSamples);

            for (int b = 2; b < numBusPointers; b += 2)
            {
                if (bus[b] != nullptr && bus[b + 1] != nullptr)
                {
                    juce::FloatVectorOperations::multiply (bus[b], left, numSamples);
                    juce::FloatVectorOperations::multiply (bus[b + 1], right, numSamples);
                }
            }
        }
    };
}

//==============================================================================
void Zorna::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    logLine ("Plugin: Preparing to play...");
    logLine ("Plugin: Setting sample rate to " + juce::String (sampleRate));
    logLine ("Plugin: Setting samples per block to " + juce::String (samplesPerBlock));

    {
        const std::lock_guard<std::mutex> lock (preparationLock);
        keyboardState.reset();
        keyboardNotes.clear();
        preparedHostRate = sampleRate;
        preparedHostBlock = samplesPerBlock;
        applyInternalSampleRate();
        masterEffects.prepare (sampleRate);
        prelisten.prepare (sampleRate, samplesPerBlock);
    }

    samplerHost.prepareHostedPlugins (sampleRate, samplesPerBlock);

    for (int i = 0; i < (int) auxOutputEnabled.size(); ++i)
    {
        auto* bus = getBus (false, i + 1);
        auxOutputEnabled[(size_t) i] = bus != nullptr && bus->getNumberOfChannels() == 2;
    }

    logLine ("Plugin: Ready to play...");
}

void Zorna::releaseResources()
{
    logLine ("Plugin: Releasing resources...");

    // Also restarts the chorus and the reverb and silences the delay.
    allSoundOff();
    samplerHost.releaseHostedResources();

    logLine ("Plugin: Released resources...");
}

void Zorna::reset()
{
    // A host may call it on its audio thread (a VST3 host's setProcessing).
    silenceAll();
}

//==============================================================================
void Zorna::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Flush denormals for this block only: the host's own arithmetic after the
    // call must see its thread's flags as they were.
    const juce::ScopedNoDenormals noDenormals;

    // Whichever way the block ends, the other threads see how many voices it left.
    const juce::ScopeGuard publishVoiceCount { [this] { activeVoiceCount.store (activeVoices.size()); } };

    const int numSamples = buffer.getNumSamples();
    buffer.clear();

    // A panic or play-mode change from another thread silences the voices here.
    handlePendingSoundOff();

    // A restore's records wait for the message thread to put them in: until then
    // nothing plays, rather than the bank they replace. The hosted plug-ins still
    // hear the notes (a lost note-off would hang one), but nothing of them is heard.
    if (restorePending.load())
    {
        samplerHost.processHostedPlugins (buffer, midi, getPlayHead());
        buffer.clear();
        midi.clear();
        return;
    }

    const int factor = validOversample (settings.getOversample());
    const int workCapacity = (workBuffer.getNumChannels() >= 10 ? workBuffer.getNumSamples() - workBufferMargin : 0) / factor;
    const int pieceLimit = juce::jmin (getBlockSize(), workCapacity);
    float* bus[numBusPointers] {};

    // Not prepared, no main pair or no program: nothing can be rendered.
    if (numSamples <= 0 || pieceLimit <= 0 || ! getStereoBus (*this, buffer, 0, bus[0], bus[1])
         || getCurrentProgramRecord() == nullptr)
    {
        midi.clear();
        return;
    }

    for (int i = 0; i < 4; ++i)
        if (auxOutputEnabled[(size_t) i] && ! getStereoBus (*this, buffer, i + 1, bus[2 + 2 * i], bus[3 + 2 * i]))
            bus[2 + 2 * i] = bus[3 + 2 * i] = nullptr;

    keyboardNotes.addTo (midi);

    auto* playHead = getPlayHead();
    tempo = tempoFromPlayHead (playHead);

    BlockRender render { activeVoices, freeVoices, workBuffer, busDecimator, filterBatch, zoneWatch, masterEffects, liveInput,
                         leftGain, rightGain, tempo, (float) getSampleRate() };
    const int interpolation = settings.getInterpolation();
    int rendered = 0;

    // Renders up to the given sample in pieces no longer than the prepared block:
    // a host block longer than announced still plays, with all its events.
    auto renderUpTo = [&] (int end)
    {
        while (rendered < end)
        {
            const int length = juce::jmin (end - rendered, pieceLimit);
            float* piece[numBusPointers] {};

            for (int i = 0; i < numBusPointers; i += 2)
            {
                if (bus[i] != nullptr && bus[i + 1] != nullptr)
                {
                    piece[i] = bus[i] + rendered;
                    piece[i + 1] = bus[i + 1] + rendered;
                }
            }

            // A program change within the block applies to the pieces after it.
            if (auto* program = getCurrentProgramRecord())
                render.render (*program, piece, length, interpolation, factor);

            rendered += length;
        }
    };

    for (const auto event : midi)
    {
        if (event.numBytes < 1)
            continue;

        renderUpTo (juce::jlimit (0, numSamples, event.samplePosition));
        applyMidiEvent (*this, liveInput, event.data, event.numBytes);
    }

    renderUpTo (numSamples);

    samplerHost.processHostedPlugins (buffer, midi, playHead);

    // The preview adds into a bus that has its two channels now; its player
    // neither waits nor allocates.
    if (settings.isPrelistenEnabled() && prelisten.hasPreview())
    {
        const int target = juce::jlimit (0, juce::jmax (0, getBusCount (false) - 1), settings.getPrelistenBus());
        float* left = nullptr;
        float* right = nullptr;

        if (getStereoBus (*this, buffer, target, left, right))
            prelisten.addNextBlock (left, right, numSamples, settings.getPrelistenGain());
    }

    if (! settings.isMidiThru())
        midi.clear();
}
