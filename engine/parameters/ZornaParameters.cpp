// The 60 host parameters and the macros.
//
// setParameter runs on whatever thread calls it (host automation, the audio
// thread through MIDI controllers, the editor) and writes single values in place
// without a lock; texts and parsing build strings and belong off the audio thread.

#include "engine/processor/Zorna.h"
#include "engine/log/ActivityLog.h"
#include "engine/parameters/ParameterTexts.h"

#include <cmath>

namespace
{
    void logLine (const juce::String& text)
    {
        if (isLoggingEnabled())
            writeLogLine ("Zorna> " + text);
    }

    // The position in this table is the parameter index. The macro rows are null because their
    // names live in the current program, so getParameterName must handle macros before it reads
    // here.
    const char* const hostParameterNames[Zorna::numHostParameters] =
    {
        "Mst Vol", "Mst Pan", "Pitch Wheel", "Mod Wheel", "Max Poly", "Reserved", "Reserved", "Reserved",
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,     // the macros
        "Reserved", "Reserved", "Reserved", "Reserved", "Reserved", "Reserved", "Reserved", "Reserved",
        "Play Mode",
        "Efx Cho", "Efx Cho Dly", "Efx Cho Fdb", "Efx Cho Rat", "Efx Cho Dpt", "Efx Cho Pha",
        "Efx Dly", "Efx Dly Tim L", "Efx Dly Tim R", "Efx Dly Fdb L", "Efx Dly Fdb R", "Efx Dly Frq",
        "Efx Dly Res", "Efx Dly Syc L", "Efx Dly Syc R",
        "Efx Rev", "Efx Rev Dam", "Efx Rev Den", "Efx Rev Frq", "Efx Rev Dec", "Efx Rev Pre",
        "Efx Rev Siz", "Efx Rev Ear",
        "Efx Dft", "Efx Dft Pre", "Efx Dft Rat",
        "Efx Sat", "Efx Sat Pre", "Efx Sat Amt",
        "Efx Bit", "Efx Bit Pre", "Efx Bit Amt",
        "Efx Str Rot", "Efx Rck", "Efx Sft Clp"
    };

    // The name table leaves eight null rows from this index on, which is the room the macros have
    // before the next named row.
    constexpr int firstMacroParameter = 8;
    constexpr int playModeParameter = 24;
    constexpr int rotationParameter = 57;

    bool isMacroParameter (int index) noexcept
    {
        return index >= firstMacroParameter && index < firstMacroParameter + Program::numMacros;
    }

    // Needs no program, so conversions and parsing can ask it even when none is loaded. Its cases
    // must stay the same as those of getSwitchField, or a value would be converted as a switch but
    // stored as something else.
    bool isSwitchParameter (int index) noexcept
    {
        switch (index)
        {
            case 25: case 31: case 38: case 39: case 40: case 48: case 49:
            case 51: case 52: case 54: case 55: case 58: case 59:
                return true;
            default:
                return false;
        }
    }

    /** The program's on/off (or Free/Sync, Pre/Post) field of a switch parameter. */
    int* getSwitchField (Program& p, int index) noexcept
    {
        // The returned pointer serves reading and writing alike, and points into the program
        // record. Null means the index is no switch, which callers use to move on to the next
        // kind.
        switch (index)
        {
            case 25: return &p.efx_chr;
            case 31: return &p.efx_del;
            case 38: return &p.efx_del_syn_l;
            case 39: return &p.efx_del_syn_r;
            case 40: return &p.efx_rev;
            case 48: return &p.efx_dft;
            case 49: return &p.efx_dft_pre;
            case 51: return &p.efx_softsat;
            case 52: return &p.efx_softsat_pre;
            case 54: return &p.efx_bitsreducer;
            case 55: return &p.efx_bitsreducer_pre;
            case 58: return &p.efx_rck;
            case 59: return &p.efx_softclip;
            default: return nullptr;
        }
    }

    // The default also answers for indices that are no switches, so callers confirm the kind
    // first.
    const ParameterNameList& getSwitchNames (int index) noexcept
    {
        switch (index)
        {
            case 38: case 39:           return ParameterNameLists::lfoSync;     // "Free", "Sync"
            case 49: case 52: case 55:  return ParameterNameLists::preOrPost;
            default:                    return ParameterNameLists::switches;
        }
    }

    /** The program's float field of a parameter that stores x unchanged. */
    float* getFloatField (Program& p, int index) noexcept
    {
        // No index here appears among the switches. Rotation is left out because its field holds
        // degrees and needs converting.
        switch (index)
        {
            case 26: return &p.efx_chr_del;
            case 27: return &p.efx_chr_fdb;
            case 28: return &p.efx_chr_rat;
            case 29: return &p.efx_chr_dep;
            case 30: return &p.efx_chr_pha;
            case 32: return &p.efx_del_del_l;
            case 33: return &p.efx_del_del_r;
            case 34: return &p.efx_del_fdb_l;
            case 35: return &p.efx_del_fdb_r;
            case 36: return &p.efx_del_frq;
            case 37: return &p.efx_del_res;
            case 41: return &p.efx_rev_dam;
            case 42: return &p.efx_rev_den;
            case 43: return &p.efx_rev_frq;
            case 44: return &p.efx_rev_dec;
            case 45: return &p.efx_rev_pre;
            case 46: return &p.efx_rev_siz;
            case 47: return &p.efx_rev_ear;
            case 50: return &p.efx_dft_frq;
            case 53: return &p.efx_softsat_drv;
            case 56: return &p.efx_bitsreducer_bits;
            default: return nullptr;
        }
    }

    /** Host values are normalised: anything else (NaN, infinities, values from
        outside 0..1) is brought back into range before it reaches a field. */
    float toNormalised (float x) noexcept
    {
        // Infinity becomes 0 rather than 1: the finite test comes before the limiting, which also
        // keeps NaN out of the integer conversions below.
        return std::isfinite (x) ? juce::jlimit (0.0f, 1.0f, x) : 0.0f;
    }

    // Equal bands over 0..1, with the cap catching x = 1. A switch turns on from 0.5; a play mode
    // of 0.4 gives trunc (1.2) = 1, and 1.0 gives 3, cut to 2. Both expect x to be normalised
    // already.
    int switchValue (float x) noexcept   { return juce::jmin ((int) (2.0f * x), 1); }
    int playModeValue (float x) noexcept { return juce::jmin ((int) (3.0f * x), 2); }

    /** The self-check suite can run once per process only. */
    std::atomic<bool> selfCheckStarted { false };
}

//==============================================================================
int Zorna::getNumParameters()
{
    return numHostParameters;
}

const juce::String Zorna::getParameterName (int index)
{
    // Comes before the table lookup, whose macro entries are null. Without a current program the
    // macro name is empty.
    if (isMacroParameter (index))
    {
        if (auto* program = getCurrentProgramRecord())
            return program->macros[index - firstMacroParameter].get_name();

        return {};
    }

    if (juce::isPositiveAndBelow (index, numHostParameters))
        return hostParameterNames[index];

    return "Reserved";
}

float Zorna::getParameterDefaultValue (int)
{
    return 0.0f;
}

// Master values, macros, float fields and rotation are read live. The wheels, the voice count, the
// play mode and the switches come from the store of last set values, which can lag behind the real
// setting; getParameterForHost reconciles the two.
float Zorna::getParameter (int index)
{
    auto* program = getCurrentProgramRecord();

    if (index == 0)
        return masterGain;

    if (index == 1)
        return masterPan;

    if (program != nullptr)
    {
        if (isMacroParameter (index))
            return program->macros[index - firstMacroParameter].value;

        if (auto* field = getFloatField (*program, index))
            return *field;

        if (index == rotationParameter)
            return (program->efx_stereo_rotation + 90.0f) / 180.0f;
    }

    // Every other index answers the value it was last given.
    if (juce::isPositiveAndBelow (index, hostParameters.size()))
        return hostParameters.getUnchecked (index);

    return 0.0f;
}

// Gives a host back the exact value it set for as long as that value still selects the current
// setting, and otherwise derives one from the setting. With 0.4 stored and play mode 1 the answer
// stays 0.4; once a program with mode 2 is current, it becomes 2.5 / 3, the middle of that mode's
// band.
float Zorna::getParameterForHost (int index)
{
    const float stored = toNormalised (getParameter (index));
    const float field = getHostField (index);

    // Exact comparison works for the stepped parameters because both sides are small whole numbers
    // held as floats.
    const bool storedIsCurrent = hostFieldForValue (index, stored) == field;

    if (storedIsCurrent)
        return stored;

    switch (index)
    {
        // These undo the scalings of hostFieldForValue: a bend of 0 gives 0.5, controller value
        // 127 gives 1 and a single voice gives 0.
        case 2:  return toNormalised ((field + 8192.0f) / 16384.0f);
        case 3:  return toNormalised (field / 127.0f);
        case 4:  return toNormalised ((field - 1.0f) / 63.0f);
        case playModeParameter:  return ParameterNameLists::playModes.valueForIndex (juce::jlimit (0, 2, (int) field));
        default: break;
    }

    if (isSwitchParameter (index))
        return field >= 1.0f ? 1.0f : 0.0f;

    // Reached by rotation when rounding on the way to degrees and back costs the last bit. The
    // stored value was then computed from the live field, so it is right as it stands.
    return stored;
}

// The one conversion from normalised value to setting that the host read-back, the text preview,
// and the wheel and voice count cases of setParameter share. Changing a scale here needs the
// matching change in getParameterForHost.
float Zorna::hostFieldForValue (int index, float x) const noexcept
{
    x = toNormalised (x);

    switch (index)
    {
        // 0 gives -8192, 0.5 gives 0 and 1 gives 8192; the upper end is one more than a 14-bit
        // MIDI bend reaches.
        case 2:  return (float) juce::jlimit (-8192, 8192, juce::roundToInt ((x - 0.5f) * 16384.0f));
        case 3:  return (float) juce::jlimit (0, 127, juce::roundToInt (127.0f * x));
        case 4:  return (float) juce::jlimit (1, 64, juce::roundToInt (63.0f * x + 1.0f));
        case playModeParameter:  return (float) playModeValue (x);
        // setParameter stores rotation with this same double precision expression; keep the two
        // alike so that a value just set compares equal.
        case rotationParameter:  return (float) (180.0 * (double) x - 90.0);
        default: break;
    }

    if (isSwitchParameter (index))
        return (float) switchValue (x);

    return x;
}

// Reads the setting from where it is actually held, in its own unit: bend steps, voices, degrees
// or 0/1. It therefore sees changes that did not come through setParameter, such as another
// program becoming current.
float Zorna::getHostField (int index) noexcept
{
    auto* program = getCurrentProgramRecord();

    switch (index)
    {
        case 0: return masterGain;
        case 1: return masterPan;
        case 2: return (float) liveInput.pitch_bend;
        case 3: return (float) liveInput.controllers[1];
        case 4: return (float) maxPolyphony;
        default: break;
    }

    // The processor's own values are answered above, so a missing program affects only the
    // parameters that live in one.
    if (program == nullptr)
        return 0.0f;

    if (isMacroParameter (index))
        return program->macros[index - firstMacroParameter].value;

    if (index == playModeParameter)
        return (float) program->ply_mode;

    if (index == rotationParameter)
        return program->efx_stereo_rotation;

    if (auto* field = getSwitchField (*program, index))
        return (float) *field;

    if (auto* field = getFloatField (*program, index))
        return *field;

    return 0.0f;
}

// v is a setting as hostFieldForValue or getHostField returns it, not a normalised value, so the
// list and switch cases can use it directly as an index.
juce::String Zorna::formatHostField (int index, float v)
{
    auto* program = getCurrentProgramRecord();

    switch (index)
    {
        case 0:  return gainToText (v);
        case 1:  return panToText (v);
        case 2:
        case 3:
        case 4:  return formatParameterText ("%d", (int) v);
        case playModeParameter:  return ParameterNameLists::playModes.getName ((int) v);
        // Squared law: 0.5 shows "25.0 Ms". textToChorusDelay takes the square root to undo it.
        case 26: return formatParameterText ("%.1f Ms", (double) (100.0f * v * v));
        case 28:
        case 50: return rateToText (v);
        case 32:
        case 33:
        {
            // The left and right delays each follow their own sync switch, read from the current
            // program at the time of the call. The same 0.5 shows "2.00 Ticks" with sync on and
            // "500.0 Ms" with it off.
            const int sync = program == nullptr ? 0 : (index == 32 ? program->efx_del_syn_l : program->efx_del_syn_r);

            if (sync == 1)
                return formatParameterText ("%.2f Ticks", (double) (4.0f * v));

            return formatParameterText ("%.1f Ms", (double) (1000.0f * v));
        }
        // Adding 1 before truncating maps 0..1 onto 1..16 bits.
        case 56: return formatParameterText ("%d bits", (int) (15.0f * v + 1.0f));
        case rotationParameter:
            return formatParameterText ("%.2f", (double) v) + juce::String::charToString ((juce::juce_wchar) 0x00B0);
        default: break;
    }

    if (isMacroParameter (index))
        return percentToText (v);

    if (program != nullptr)
    {
        if (getSwitchField (*program, index) != nullptr)
            return getSwitchNames (index).getName ((int) v);

        if (getFloatField (*program, index) != nullptr)
            return percentToText (v);
    }

    return "-";
}

const juce::String Zorna::getParameterText (int index)
{
    return formatHostField (index, getHostField (index));
}

// Previews the text for x without changing anything; only the current program's sync switches
// influence the result.
juce::String Zorna::getParameterTextForValue (int index, float x)
{
    return formatHostField (index, hostFieldForValue (index, x));
}

//==============================================================================
void Zorna::setParameter (int index, float value)
{
    // Everything below works from x, so no field, store entry or listener receives the raw value.
    const float x = toNormalised (value);
    auto* program = getCurrentProgramRecord();

    switch (index)
    {
        case 0:
            // The member is written first because updateMasterGains() takes no argument and so
            // cannot be handed the new gain.
            masterGain = x;
            updateMasterGains();
            rearmVoiceSmoothing();
            break;

        case 1:
            masterPan = x;
            updateMasterGains();
            rearmVoiceSmoothing();
            break;

        case 2:
            // The conversion limits the result to -8192..8192, so the narrowing cast cannot
            // overflow; the same holds for the 0..127 of the mod wheel below.
            liveInput.pitch_bend = (juce::int16) hostFieldForValue (2, x);
            rearmVoiceSmoothing();
            break;

        case 3:
            liveInput.controllers[1] = (juce::uint8) hostFieldForValue (3, x);
            rearmVoiceSmoothing();
            break;

        case 4:
            maxPolyphony = (int) hostFieldForValue (4, x);
            break;

        // The mode is written before playModeChanged() is called, and the call is made even when
        // there is no program to write to.
        case playModeParameter:
            if (program != nullptr)
                program->ply_mode = playModeValue (x);

            // Every set restarts the voices, also when the mode did not change.
            playModeChanged();
            break;

        case rotationParameter:
            if (program != nullptr)
                program->efx_stereo_rotation = (float) (180.0 * (double) x - 90.0);
            break;

        // exchange returns the previous flag in one atomic step, so of several threads arriving
        // together exactly one sees false and starts the check.
        case selfCheckParameterIndex:
            // The check framework runs once per process, and never on the caller's
            // thread: the caller may be the audio thread.
            if (! selfCheckStarted.exchange (true))
                juce::Thread::launch ([] { Zorna::runUnitTesting(); });
            else
                logLine ("UnitTesting: Testing already ran in this process...");
            break;

        default:
            if (program == nullptr)
                break;

            // Macros go through setMacroValue because they also drive their links, while switches
            // and float fields are plain stores. A reserved index matches none of the branches and
            // only reaches the store below.
            if (isMacroParameter (index))
                setMacroValue (currentProgram.load(), index - firstMacroParameter, x);
            else if (auto* s = getSwitchField (*program, index))
                *s = switchValue (x);
            else if (auto* f = getFloatField (*program, index))
                *f = x;

            break;
    }

    // The store keeps its 60 entries: no other index is kept, and nothing is
    // allocated on the thread that sets a parameter.
    if (juce::isPositiveAndBelow (index, hostParameters.size()))
        hostParameters.setUnchecked (index, x);

    // Called after the fields and the store are written, so a listener that reads back finds the
    // new state. It also runs for indices that changed no setting.
    views.call (&Listener::globalParameterChanged, index, x);
}

//==============================================================================
float Zorna::parseParameterText (int index, const juce::String& text)
{
    switch (index)
    {
        case 0:  return textToGain (text);
        case 1:  return textToPan (text);
        case 4:  return textToPolyphony (text);
        case playModeParameter:
            // Gives the middle of the entry's band: "Legato" is entry 1 and gives 0.5, which
            // playModeValue turns back into 1. An unknown name has position -1 and gives about
            // -0.167.
            return (float) ParameterNameLists::playModes.find (text) * 0.33333334f + 0.16666667f;
        case 26: return textToChorusDelay (text);
        case 28:
        case 50: return textToRate (text);   // both show the rate curve: typing the shown text gives it back
        case 32:
        case 33: return textToDelayTime (text);
        case 56: return textToBits (text);
        case rotationParameter: return textToRotation (text);
        default: break;
    }

    // "Off" gives 0.25 and "On" 0.75, the middles of the two halves that switchValue separates at
    // 0.5.
    if (isSwitchParameter (index))
        return 0.5f * (float) ParameterNameLists::switches.find (text) + 0.25f;

    // Macros, plain float fields and both wheels end here, so typing 50 for the pitch wheel
    // centres it.
    return textToPercent (text);
}

bool Zorna::setParameterText (int index, const juce::String& text)
{
    // An unknown list name parses below 0, which the set reads as the first entry;
    // the host is only ever told a normalised value.
    const float x = toNormalised (parseParameterText (index, text));

    // JUCE arrays return null for an index out of range, so this test covers a missing parameter
    // object too. Going through the object informs the host of the edit; the direct call is the
    // fallback without that notice.
    if (auto* parameter = getParameters()[index])
        parameter->setValueNotifyingHost (x);
    else
        setParameter (index, x);

    return true;
}

//==============================================================================
void Zorna::setMacroValue (int programIndex, int macroIndex, float value)
{
    // The index may name any program, not just the current one, and the links below are applied to
    // that same program.
    auto* program = getProgramRecord (programIndex);

    if (program == nullptr || ! juce::isPositiveAndBelow (macroIndex, Program::numMacros))
        return;

    auto& macro = program->macros[macroIndex];
    // Stored as given, without limiting; setParameter passes a value already within 0..1.
    macro.value = value;

    for (int i = 0; i < macro.get_num_links(); ++i)
    {
        const auto& link = macro.get_link_unchecked (i);
        // Maps the macro onto the link's own range: limits 0.2 and 0.8 with a macro at 0.25 give
        // 0.6 x 0.25 + 0.2 = 0.35. A minimum above the maximum makes the link run backwards.
        const float v = juce::jlimit (0.0f, 1.0f, (link.max_value - link.min_value) * value + link.min_value);

        // A link's zone -1 reaches every zone; global edit mode plays no part.
        setZoneParameter (programIndex, link.zone_index, link.parameter_index, v, true);
    }
}
