/*
 * Builds the table that describes each host parameter by index, and converts between the host's
 * 0..1 values and the units the instrument stores. The table is made once, on the first lookup,
 * and stays unchanged afterwards; an entry's position in it is its parameter index, so the order
 * of the entries matters. Each entry carries a target, which picks the formula in both directions,
 * and for program settings a member pointer to the field behind it. Defaults are not listed
 * separately: they are read in stored units and passed through the same conversion as live values.
 */
#include "engine/parameters/HostParameterInfo.h"
#include "engine/parameters/ParameterTexts.h"
#include "tarn/TarnMath.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace
{
    using Kind = HostParameterKind;
    using Target = HostParameterTarget;
    using Text = HostParameterText;
    using P = ProgramSettings;

    constexpr int maxPolyphonyLimit = 64;      // the voice counts Max Poly selects: 1..64

    int continuousSteps() noexcept    { return juce::AudioProcessor::getDefaultNumParameterSteps(); }

    HostParameterInfo reserved()
    {
        return { "Reserved", Kind::reserved, Target::none, Text::none, continuousSteps() };
    }

    // The steps argument counts only for kinds other than continuous; a continuous entry takes the
    // framework's default step count whatever is passed. A list must therefore give its own count,
    // as Max Poly does with 64.
    HostParameterInfo own (const char* name, Target target, Text text, Kind kind = Kind::continuous, int steps = 0)
    {
        return { name, kind, target, text, kind == Kind::continuous ? continuousSteps() : steps };
    }

    // The step count comes from the name list, and the entry keeps the list's address, so the list
    // has to outlive the table. Passing a temporary would leave a dangling pointer.
    HostParameterInfo onOff (const char* name, int P::* field, const ParameterNameList& shown = ParameterNameLists::switches)
    {
        HostParameterInfo info { name, Kind::toggle, Target::programSwitch, Text::names, shown.size };
        info.intField = field;
        info.names = &shown;
        return info;
    }

    HostParameterInfo value (const char* name, float P::* field, Text text = Text::percent)
    {
        HostParameterInfo info { name, Kind::continuous, Target::programValue, text, continuousSteps() };
        info.floatField = field;
        return info;
    }

    // The sync field sits beside the time field so that whoever holds the entry can reach both;
    // the conversions here use only the time.
    HostParameterInfo delayTime (const char* name, float P::* field, int P::* sync)
    {
        auto info = value (name, field, Text::delayTime);
        info.syncField = sync;
        return info;
    }

    std::vector<HostParameterInfo> makeTable()
    {
        using namespace ParameterNameLists;
        std::vector<HostParameterInfo> t;

        t.push_back (own ("Mst Vol", Target::masterVolume, Text::gain));
        t.push_back (own ("Mst Pan", Target::masterPan, Text::pan));
        t.push_back (own ("Pitch Wheel", Target::pitchWheel, Text::wheel));
        t.push_back (own ("Mod Wheel", Target::modWheel, Text::wheel));
        t.push_back (own ("Max Poly", Target::maxPolyphony, Text::polyphony, Kind::list, maxPolyphonyLimit));

        // Fills the gap so that the first macro lands exactly on firstMacro. Entries added above
        // use up reserved places and shift nothing, as long as they still fit before that index.
        while (t.size() < (size_t) HostParameters::firstMacro)
            t.push_back (reserved());

        // Macros have a null name here, so code that reads names must handle that case.
        for (int i = 0; i < Program::numMacros; ++i)
            t.push_back ({ nullptr, Kind::continuous, Target::macro, Text::percent, continuousSteps() });

        // Keeps Play Mode at index 24 provided the macros end at or before it; everything below
        // follows in sequence, so Efx Cho is 25. Inserting an entry further down would renumber
        // all that come after it.
        while (t.size() < 24)
            t.push_back (reserved());

        HostParameterInfo playMode { "Play Mode", Kind::list, Target::playMode, Text::names, playModes.size };
        playMode.intField = &P::ply_mode;
        playMode.names = &playModes;
        t.push_back (playMode);

        t.push_back (onOff ("Efx Cho", &P::efx_chr));
        t.push_back (value ("Efx Cho Dly", &P::efx_chr_del, Text::chorusDelay));
        t.push_back (value ("Efx Cho Fdb", &P::efx_chr_fdb));
        t.push_back (value ("Efx Cho Rat", &P::efx_chr_rat, Text::rate));
        t.push_back (value ("Efx Cho Dpt", &P::efx_chr_dep));
        t.push_back (value ("Efx Cho Pha", &P::efx_chr_pha));
        t.push_back (onOff ("Efx Dly", &P::efx_del));
        t.push_back (delayTime ("Efx Dly Tim L", &P::efx_del_del_l, &P::efx_del_syn_l));
        t.push_back (delayTime ("Efx Dly Tim R", &P::efx_del_del_r, &P::efx_del_syn_r));
        t.push_back (value ("Efx Dly Fdb L", &P::efx_del_fdb_l));
        t.push_back (value ("Efx Dly Fdb R", &P::efx_del_fdb_r));
        t.push_back (value ("Efx Dly Frq", &P::efx_del_frq));
        t.push_back (value ("Efx Dly Res", &P::efx_del_res));
        t.push_back (onOff ("Efx Dly Syc L", &P::efx_del_syn_l, lfoSync));
        t.push_back (onOff ("Efx Dly Syc R", &P::efx_del_syn_r, lfoSync));
        t.push_back (onOff ("Efx Rev", &P::efx_rev));
        t.push_back (value ("Efx Rev Dam", &P::efx_rev_dam));
        t.push_back (value ("Efx Rev Den", &P::efx_rev_den));
        t.push_back (value ("Efx Rev Frq", &P::efx_rev_frq));
        t.push_back (value ("Efx Rev Dec", &P::efx_rev_dec));
        t.push_back (value ("Efx Rev Pre", &P::efx_rev_pre));
        t.push_back (value ("Efx Rev Siz", &P::efx_rev_siz));
        t.push_back (value ("Efx Rev Ear", &P::efx_rev_ear));
        t.push_back (onOff ("Efx Dft", &P::efx_dft));
        t.push_back (onOff ("Efx Dft Pre", &P::efx_dft_pre, preOrPost));
        t.push_back (value ("Efx Dft Rat", &P::efx_dft_frq, Text::rate));
        t.push_back (onOff ("Efx Sat", &P::efx_softsat));
        t.push_back (onOff ("Efx Sat Pre", &P::efx_softsat_pre, preOrPost));
        t.push_back (value ("Efx Sat Amt", &P::efx_softsat_drv));
        t.push_back (onOff ("Efx Bit", &P::efx_bitsreducer));
        t.push_back (onOff ("Efx Bit Pre", &P::efx_bitsreducer_pre, preOrPost));
        t.push_back (value ("Efx Bit Amt", &P::efx_bitsreducer_bits, Text::bits));

        // Starts as a plain program value to get the field pointer, then changes target so that
        // the conversions scale it to degrees. The default lookup still reads it through
        // floatField.
        auto rotation = value ("Efx Str Rot", &P::efx_stereo_rotation, Text::degrees);
        rotation.target = Target::rotation;
        t.push_back (rotation);

        t.push_back (onOff ("Efx Rck", &P::efx_rck));
        t.push_back (onOff ("Efx Sft Clp", &P::efx_softclip));

        // Catches an added or removed entry in debug builds; get() checks indexes against
        // numParameters, not against the table's real size.
        jassert (t.size() == (size_t) HostParameters::numParameters);
        return t;
    }

}

//==============================================================================
namespace HostParameters
{
    // An index outside the range, negative ones included, gives a reserved entry instead of
    // failing. The returned reference stays valid until the statics are destroyed at exit.
    const HostParameterInfo& get (int index) noexcept
    {
        static const std::vector<HostParameterInfo> table = makeTable();
        static const HostParameterInfo outside = reserved();

        return juce::isPositiveAndBelow (index, numParameters) ? table[(size_t) index] : outside;
    }

    float fieldForValue (const HostParameterInfo& info, float x) noexcept
    {
        // Must come before the switch: the step formula below caps only the top end.
        x = tarn::clampUnitFinite (x);

        switch (info.target)
        {
            // The centre maps to zero: 0.5 gives 0, 0.75 gives 4096 and 0 gives -8192.
            case Target::pitchWheel:    return (float) juce::jlimit (-8192, 8192, juce::roundToInt ((x - 0.5f) * 16384.0f));
            case Target::modWheel:      return (float) juce::jlimit (0, 127, juce::roundToInt (127.0f * x));
            // 64 counts span 63 intervals, hence the offset of one: 0 gives 1 voice, 1 gives 64.
            case Target::maxPolyphony:  return (float) juce::jlimit (1, maxPolyphonyLimit,
                                                                     juce::roundToInt ((float) (maxPolyphonyLimit - 1) * x + 1.0f));
            case Target::playMode:
            // Splits the range into equal bands and truncates. With two steps, 0.49 gives 0 and
            // 0.5 gives 1; 1.0 would give 2, so the cap brings it back to the last index.
            case Target::programSwitch: return (float) juce::jmin ((int) ((float) info.numSteps * x), info.numSteps - 1);
            // Maps 0..1 to -90..90 degrees, with 0.5 at zero.
            case Target::rotation:      return (float) (180.0 * (double) x - 90.0);
            case Target::none:
            case Target::masterVolume:
            case Target::masterPan:
            case Target::macro:
            case Target::programValue:
            default:                    return x;
        }
    }

    float valueForField (const HostParameterInfo& info, float field) noexcept
    {
        switch (info.target)
        {
            case Target::pitchWheel:    return tarn::clampUnitFinite ((field + 8192.0f) / 16384.0f);
            case Target::modWheel:      return tarn::clampUnitFinite (field / 127.0f);
            case Target::maxPolyphony:  return tarn::clampUnitFinite ((field - 1.0f) / (float) (maxPolyphonyLimit - 1));
            // The index is limited before the lookup, so a stored mode outside the list reads as
            // its nearest end.
            case Target::playMode:      return info.names->valueForIndex (juce::jlimit (0, info.numSteps - 1, (int) field));
            // Any stored number from 1 upwards reads as fully on, so 2 also gives 1.0.
            case Target::programSwitch: return field >= 1.0f ? 1.0f : 0.0f;
            case Target::rotation:      return (field + 90.0f) / 180.0f;
            // Reserved entries always read as zero, whatever field is passed, although
            // fieldForValue hands their value through.
            case Target::none:          return 0.0f;
            case Target::masterVolume:
            case Target::masterPan:
            case Target::macro:
            case Target::programValue:
            default:                    return field;
        }
    }

    float freshField (const HostParameterInfo& info) noexcept
    {
        // A default-constructed program supplies the defaults, so changing an initial value there
        // changes the host default too.
        static const Program freshProgram;

        switch (info.target)
        {
            case Target::masterVolume:  return HostParameterDefaults::masterVolume;
            case Target::masterPan:     return HostParameterDefaults::masterPan;
            case Target::pitchWheel:    return (float) LiveInputState().pitch_bend;
            case Target::modWheel:      return (float) LiveInputState().controllers[1];
            case Target::maxPolyphony:  return (float) HostParameterDefaults::maxPolyphony;
            // The entry does not record which macro it describes, so the first one stands for them
            // all.
            case Target::macro:         return freshProgram.macros[0].value;
            case Target::playMode:
            case Target::programSwitch: return (float) (freshProgram.*(info.intField));
            case Target::programValue:
            case Target::rotation:      return freshProgram.*(info.floatField);
            case Target::none:
            default:                    return 0.0f;
        }
    }

    // An index out of range resolves to the reserved entry and so yields 0.
    float defaultValue (int index) noexcept
    {
        const auto& info = get (index);
        return valueForField (info, freshField (info));
    }
}
