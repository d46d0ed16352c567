// The 60 host parameters and the macros.
//
// setParameter runs on whatever thread calls it (host automation, the audio
// thread through MIDI controllers, the editor) and writes single values in place
// without a lock; texts and parsing build strings and belong off the audio thread.

#include "processor/Zorna.h"
#include "engine/log/ActivityLog.h"
#include "engine/parameters/HostParameterInfo.h"
#include "engine/parameters/ParameterTexts.h"
#include "tarn/RelaxedAccess.h"
#include "tarn/TarnMath.h"

#include <cmath>

namespace
{
    using Target = HostParameterTarget;
    using Text = HostParameterText;


    int macroOf (int index) noexcept    { return index - HostParameters::firstMacro; }
}

//==============================================================================
int Zorna::getNumParameters()
{
    return numHostParameters;
}

const juce::String Zorna::getParameterName (int index)
{
    const auto& info = HostParameters::get (index);

    if (info.target == Target::macro)
    {
        if (auto* program = getCurrentProgramRecord())
        {
            const RecordMoveLock::ScopedRead records (recordMoveLock);
            return program->macros[macroOf (index)].get_name();
        }

        return {};
    }

    return info.name;
}

float Zorna::getParameterDefaultValue (int index)
{
    return HostParameters::defaultValue (index);
}

float Zorna::getParameter (int index)
{
    const auto& info = HostParameters::get (index);
    auto* program = getCurrentProgramRecord();

    switch (info.target)
    {
        case Target::masterVolume:  return masterGain.load (std::memory_order_relaxed);
        case Target::masterPan:     return masterPan.load (std::memory_order_relaxed);

        case Target::macro:
        case Target::programValue:
        case Target::rotation:
            if (program != nullptr)
                return HostParameters::valueForField (info, getHostField (index));
            break;

        case Target::none:
        case Target::pitchWheel:
        case Target::modWheel:
        case Target::maxPolyphony:
        case Target::playMode:
        case Target::programSwitch:
        default:
            break;
    }

    // Every other index answers the value it was last given.
    if (juce::isPositiveAndBelow (index, (int) hostParameters.size()))
        return hostParameters[(size_t) index].load (std::memory_order_relaxed);

    return 0.0f;
}

float Zorna::getParameterForHost (int index)
{
    const auto& info = HostParameters::get (index);
    const float stored = tarn::clampUnitFinite (getParameter (index));
    const float field = getHostField (index);

    if (info.target == Target::none || hostFieldForValue (index, stored) == field)
        return stored;

    return HostParameters::valueForField (info, field);
}

float Zorna::hostFieldForValue (int index, float x) const noexcept
{
    return HostParameters::fieldForValue (HostParameters::get (index), x);
}

float Zorna::getHostField (int index) noexcept
{
    const auto& info = HostParameters::get (index);
    auto* program = getCurrentProgramRecord();

    switch (info.target)
    {
        case Target::masterVolume:  return masterGain.load (std::memory_order_relaxed);
        case Target::masterPan:     return masterPan.load (std::memory_order_relaxed);
        case Target::pitchWheel:    return (float) tarn::loadRelaxed (liveInput.pitch_bend);
        case Target::modWheel:      return (float) tarn::loadRelaxed (liveInput.controllers[1]);
        case Target::maxPolyphony:  return (float) maxPolyphony.load (std::memory_order_relaxed);
        case Target::none:          return 0.0f;
        case Target::macro:
        case Target::playMode:
        case Target::programSwitch:
        case Target::programValue:
        case Target::rotation:
        default:                    break;
    }

    if (program == nullptr)
        return 0.0f;

    // Not while a commit on another thread moves the records into their slots, and
    // without waiting (a host's audio thread may ask): meanwhile the value the host
    // last gave answers.
    const RecordMoveLock::ScopedTryRead records (recordMoveLock);

    if (! records.isReading())
        return juce::isPositiveAndBelow (index, (int) hostParameters.size())
                 ? hostFieldForValue (index, hostParameters[(size_t) index].load (std::memory_order_relaxed))
                 : 0.0f;

    // Host threads and the audio thread write these in place while the editor polls.
    if (info.target == Target::macro)
        return tarn::loadRelaxed (program->macros[macroOf (index)].value);

    if (info.intField != nullptr)
        return (float) tarn::loadRelaxed (program->*(info.intField));

    return tarn::loadRelaxed (program->*(info.floatField));
}

juce::String Zorna::formatHostField (int index, float v)
{
    const auto& info = HostParameters::get (index);
    auto* program = getCurrentProgramRecord();

    switch (info.text)
    {
        case Text::gain:        return gainToText (v);
        case Text::pan:         return panToText (v);
        case Text::wheel:
        case Text::polyphony:   return formatParameterText ("%d", (int) v);
        case Text::percent:     return percentToText (v);
        case Text::names:       return info.names->getName ((int) v);
        case Text::chorusDelay: return formatParameterText ("%.1f Ms", (double) (100.0f * v * v));
        case Text::rate:        return rateToText (v);
        case Text::bits:        return formatParameterText ("%d bits", (int) (15.0f * v + 1.0f));

        case Text::delayTime:
        {
            bool synced = false;

            if (program != nullptr)
            {
                const RecordMoveLock::ScopedRead records (recordMoveLock);
                synced = tarn::loadRelaxed (program->*(info.syncField)) == 1;
            }

            if (synced)
                return formatParameterText ("%.2f Ticks", (double) (4.0f * v));

            return formatParameterText ("%.1f Ms", (double) (1000.0f * v));
        }

        case Text::degrees:
            return formatParameterText ("%.2f", (double) v) + juce::String::charToString ((juce::juce_wchar) 0x00B0);

        case Text::none:
        default:
            return "-";
    }
}

const juce::String Zorna::getParameterText (int index)
{
    return formatHostField (index, getHostField (index));
}

juce::String Zorna::getParameterTextForValue (int index, float x)
{
    return formatHostField (index, hostFieldForValue (index, x));
}

//==============================================================================
void Zorna::setParameter (int index, float value)
{
    const auto& info = HostParameters::get (index);
    const float x = tarn::clampUnitFinite (value);

    // The records of a restore waiting for the message thread would put the old
    // value back: the set is kept for the state calls and made again after them.
    if (restorePending.load() && juce::isPositiveAndBelow (index, numHostParameters)
         && info.kind != HostParameterKind::reserved)
    {
        setWhilePending[(size_t) index].store (x, std::memory_order_relaxed);
        anySetWhilePending.store (true);
    }

    {
        // A set that writes into the current program while a restore replaces the
        // records is lost to the restore: it waits for nothing (the audio thread may
        // be the caller).
        const juce::SpinLock::ScopedTryLockType records (recordSwapLock);

        if (isProgramField (info.target) && ! records.isLocked())
            return;

        const int programIndex = currentProgram.load();
        auto* program = getProgramRecord (programIndex);

        switch (info.target)
        {
            case Target::masterVolume:
                masterGain.store (x, std::memory_order_relaxed);
                updateMasterGains();
                rearmVoiceSmoothing();
                break;

            case Target::masterPan:
                masterPan.store (x, std::memory_order_relaxed);
                updateMasterGains();
                rearmVoiceSmoothing();
                break;

            case Target::pitchWheel:
                tarn::storeRelaxed (liveInput.pitch_bend, (juce::int16) hostFieldForValue (index, x));
                rearmVoiceSmoothing();
                break;

            case Target::modWheel:
                tarn::storeRelaxed (liveInput.controllers[1], (juce::uint8) hostFieldForValue (index, x));
                rearmVoiceSmoothing();
                break;

            case Target::maxPolyphony:
                maxPolyphony.store ((int) hostFieldForValue (index, x), std::memory_order_relaxed);
                break;

            case Target::macro:
                if (program != nullptr)
                    applyMacroValue (*program, programIndex, macroOf (index), x);
                break;

            case Target::playMode:
            case Target::programSwitch:
            case Target::programValue:
            case Target::rotation:
                if (program != nullptr)
                    writeProgramField (*program, index, x);
                break;

            case Target::none:
            default:
                if (index == selfCheckParameterIndex)
                    startUnitTesting();
                break;
        }

        // The store keeps its 60 entries: no other index is kept, and nothing is
        // allocated on the thread that sets a parameter. A reserved slot drives
        // nothing and is in no saved state, so it holds 0 whatever it is given.
        if (juce::isPositiveAndBelow (index, (int) hostParameters.size()))
            hostParameters[(size_t) index].store (info.kind == HostParameterKind::reserved ? 0.0f : x, std::memory_order_relaxed);

        if (info.target == Target::programSwitch)
            requestEffectLines (program);
    }

    // Every set restarts the voices, also when the mode did not change.
    if (info.target == Target::playMode)
        playModeChanged();

    views.call (&Listener::globalParameterChanged, index, x);
}

void Zorna::setParameterFromController (int index, float value) noexcept
{
    setParameter (index, value);
    hostNotices.markMove (index);
}

void Zorna::tellHostDisplayChanged (const juce::AudioProcessorListener::ChangeDetails& details) noexcept
{
    hostNotices.markDisplayChange (details);
}

void Zorna::HostNotices::markMove (int index) noexcept
{
    if (! juce::isPositiveAndBelow (index, numHostParameters)
         || HostParameters::get (index).kind == HostParameterKind::reserved)
        return;

    moved.fetch_or ((std::uint64_t) 1 << index);
    wakeOnce();
}

void Zorna::HostNotices::markDisplayChange (const juce::AudioProcessorListener::ChangeDetails& details) noexcept
{
    std::uint32_t bits = 0;
    bits |= details.latencyChanged ? latencyBit : 0u;
    bits |= details.parameterInfoChanged ? parameterInfoBit : 0u;
    bits |= details.programChanged ? programBit : 0u;
    bits |= details.nonParameterStateChanged ? nonParameterStateBit : 0u;

    if (bits == 0)
        return;

    displayChanges.fetch_or (bits);
    wakeOnce();
}

void Zorna::HostNotices::wakeOnce() noexcept
{
    // Only the first mark since the last wake was served wakes the message
    // thread: a stream of controllers costs one wake per turn of its loop.
    if (! wakeUnserved.exchange (true))
        wake.wake();
}

void Zorna::HostNotices::woken()
{
    // Before the notices are taken: a mark made meanwhile wakes again.
    wakeUnserved.store (false);
    tellHost();
}

bool Zorna::HostNotices::isHostsThread() const
{
    // A VST2 host takes edits on any thread. A thread of the plug-in's own (its
    // message thread while no host's thread serves its events) is none of a
    // VST3 host's.
    return processor.wrapperType != juce::AudioProcessor::wrapperType_VST3
            || juce::Thread::getCurrentThread() == nullptr;
}

void Zorna::HostNotices::tellHost()
{
    // The host is freeing what these would reach.
    if (processor.hasHostLetGo())
        return;

    if (moved.load() == 0 && displayChanges.load() == 0)
        return;

    if (! isHostsThread())
    {
        // The plug-in's own message thread still tells the host of new parameter
        // names, latency and state: the wrapper answers those from what the
        // processor reports, without the edit controller's values. A program
        // change, which moves the controller's program parameter, waits for a
        // host's thread, as the controllers' moves do.
        if (juce::MessageManager::existsAndIsCurrentThread())
            if (const auto bits = displayChanges.fetch_and (programBit) & ~(std::uint32_t) programBit; bits != 0)
                tellDisplay (bits);

        return;
    }

    if (const auto bits = moved.exchange (0); bits != 0)
    {
        const auto& parameters = processor.getParameters();

        for (int i = 0; i < numHostParameters; ++i)
        {
            if ((bits & ((std::uint64_t) 1 << i)) == 0)
                continue;

            if (auto* parameter = parameters[i])
            {
                // One complete gesture, as a control's move: hosts that record
                // automation only take edits inside one.
                parameter->beginChangeGesture();
                parameter->sendValueChangedMessageToListeners (processor.getParameterShownToHost (i));
                parameter->endChangeGesture();
            }
        }
    }

    // The framework's VST3 wrapper answers a program change by setting its
    // program parameter, which selects that program when it is applied: off the
    // message thread it applies it later, when the program it read may no longer
    // be the current one (a host restoring one state after another). A host's
    // other threads tell everything else; the program waits for the next wake.
    const std::uint32_t told = juce::MessageManager::existsAndIsCurrentThread() ? ~(std::uint32_t) 0
                                                                                 : ~(std::uint32_t) programBit;

    if (const auto bits = displayChanges.fetch_and (~told) & told; bits != 0)
        tellDisplay (bits);
}

void Zorna::HostNotices::tellDisplay (std::uint32_t bits)
{
    processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails()
                                     .withLatencyChanged ((bits & latencyBit) != 0)
                                     .withParameterInfoChanged ((bits & parameterInfoBit) != 0)
                                     .withProgramChanged ((bits & programBit) != 0)
                                     .withNonParameterStateChanged ((bits & nonParameterStateBit) != 0));
}

void Zorna::writeProgramField (Program& program, int index, float x)
{
    const auto& info = HostParameters::get (index);

    switch (info.target)
    {
        case Target::playMode:
        case Target::programSwitch:
            tarn::storeRelaxed (program.*(info.intField), (int) hostFieldForValue (index, x));
            break;

        case Target::programValue:
        case Target::rotation:
            tarn::storeRelaxed (program.*(info.floatField), hostFieldForValue (index, x));
            break;

        case Target::macro:
        {
            // A record no view or voice reads yet: its linked zones move with it.
            auto& macro = program.macros[macroOf (index)];
            macro.value = x;

            for (int i = 0; i < macro.get_num_links(); ++i)
            {
                const auto& link = macro.get_link_unchecked (i);
                const float v = link.mapped_value (x);

                if (link.zone_index < 0)
                {
                    for (int z = 0; z < program.get_num_zones(); ++z)
                        setZoneParameterValue (program.get_zone_unchecked (z), link.parameter_index, v);
                }
                else if (auto* zone = program.get_zone (link.zone_index))
                {
                    setZoneParameterValue (*zone, link.parameter_index, v);
                }
            }

            break;
        }

        case Target::none:
        case Target::masterVolume:
        case Target::masterPan:
        case Target::pitchWheel:
        case Target::modWheel:
        case Target::maxPolyphony:
        default:
            break;
    }
}

//==============================================================================
float Zorna::parseParameterText (int index, const juce::String& text)
{
    const auto& info = HostParameters::get (index);

    switch (info.text)
    {
        case Text::gain:        return textToGain (text);
        case Text::pan:         return textToPan (text);
        case Text::polyphony:   return textToPolyphony (text);
        case Text::chorusDelay: return textToChorusDelay (text);
        case Text::rate:        return textToRate (text);   // the rate curve: typing the shown text gives it back
        case Text::delayTime:   return textToDelayTime (text);
        case Text::bits:        return textToBits (text);
        case Text::degrees:     return textToRotation (text);

        case Text::names:
            // Switches read "Off"/"On" whatever they show ("Free"/"Sync", "Pre"/"Post").
            if (info.kind == HostParameterKind::toggle)
                return 0.5f * (float) ParameterNameLists::switches.find (text) + 0.25f;

            // The play mode's three bands: i / 3 + 1 / 6, in single precision.
            return (float) info.names->find (text) * 0.33333334f + 0.16666667f;

        case Text::none:
        case Text::wheel:
        case Text::percent:
        default:
            return textToPercent (text);
    }
}

bool Zorna::setParameterText (int index, const juce::String& text)
{
    // An unknown list name parses below 0, which the set reads as the first entry;
    // the host is only ever told a normalised value.
    const float x = tarn::clampUnitFinite (parseParameterText (index, text));

    if (auto* parameter = getParameters()[index])
        parameter->setValueNotifyingHost (x);
    else
        setParameter (index, x);

    return true;
}

//==============================================================================
void Zorna::setMacroValue (int programIndex, int macroIndex, float value)
{
    const juce::SpinLock::ScopedTryLockType records (recordSwapLock);

    if (! records.isLocked())
        return;

    if (auto* program = getProgramRecord (programIndex))
        applyMacroValue (*program, programIndex, macroIndex, value);
}

void Zorna::applyMacroValue (Program& program, int programIndex, int macroIndex, float value)
{
    if (! juce::isPositiveAndBelow (macroIndex, Program::numMacros))
        return;

    auto& macro = program.macros[macroIndex];
    tarn::storeRelaxed (macro.value, value);

    // Hosts set parameters outside the render lock too, so suspending processing
    // alone cannot keep this walk away from a link list being rebuilt.
    const juce::SpinLock::ScopedTryLockType linksUnchanged (macroLinkLock);

    if (! linksUnchanged.isLocked())
        return;

    for (int i = 0; i < macro.get_num_links(); ++i)
    {
        // The macro editor edits a link's fields in place on the message thread.
        const auto& shared = macro.get_link_unchecked (i);
        MacroLink link;
        link.zone_index = tarn::loadRelaxed (shared.zone_index);
        link.parameter_index = tarn::loadRelaxed (shared.parameter_index);
        link.min_value = tarn::loadRelaxed (shared.min_value);
        link.max_value = tarn::loadRelaxed (shared.max_value);
        const float v = link.mapped_value (value);

        // A link's zone -1 reaches every zone; global edit mode plays no part.
        applyZoneParameter (programIndex, link.zone_index, link.parameter_index, v, true);
    }
}
