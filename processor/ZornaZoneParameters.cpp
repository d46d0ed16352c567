// The 137 zone parameters: every playback setting of a zone as a normalised value
// 0..1 with a name, a text and a parser, for the editor's zone controls and the
// macro links. Values are written into the zone in place, without a lock: the
// voices copy what they need at note start and glide to changes through their
// re-armed smoothing.

#include "processor/Zorna.h"
#include "engine/parameters/ParameterTexts.h"
#include "engine/records/ZoneFields.h"
#include "tarn/RelaxedAccess.h"
#include "tarn/TarnMath.h"

#include <cmath>

namespace
{
    // The kind decides which zone field setZoneParameterValue writes and getZoneParameterValue
    // reads back, and by which formula. How the value is shown and how typed text is read are
    // separate choices, SlotText and Parse.
    enum class SlotKind
    {
        reserved,
        list,           // an int field selecting one name of a list
        plain,          // a float field that takes x
        value,          // the value half of a SensedValue
        sense,          // the sense half of a SensedValue, stored as 2 x - 1
        frame,          // a frame position as a fraction of the sample length
        detune,         // a float field spread over its range (unison detune in cents)
        voices,         // an int field spread over its range (unison voices)
        destination     // a ModDestination, with its amount
    };

    // Kept apart from SlotKind because one kind can be shown in several ways: a value slot may
    // read as a percentage, a cutoff, an envelope time or a gain.
    enum class SlotText
    {
        none, list, percent, cents, frame, detune, voices, cutoff, sense,
        envelopeTime, lfoPhase, lfoRate, lfoDelay, gain, modAmount, destination
    };

    // Kept apart from SlotText because reading and showing need not match: Uni Voices shows a
    // number but takes no typed text, and a frame slot shows a frame number but reads a
    // percentage.
    enum class Parse
    {
        percent, list, cents, detune, none, cutoff, sense, envelopeTime, lfoPhase, rate, lfoDelay, gain
    };

    enum class Frame { loopStart, loopEnd, offset };

    // One row of the table. The pointers to members name a field without naming a zone, so a
    // single table serves all zones. A row fills just the pointers its kind, text and parse use,
    // and the rest stay null. The accessors follow them unchecked, so a new kind or text must come
    // with its fields set.
    struct Slot
    {
        juce::String name { "Reserved" };
        SlotKind kind = SlotKind::reserved;
        SlotText text = SlotText::none;
        Parse parse = Parse::percent;

        int ZoneSettings::* intField = nullptr;
        float ZoneSettings::* floatField = nullptr;
        SensedValue ZoneSettings::* sensed = nullptr;
        ModDestination ZoneSettings::* destination = nullptr;  // also the one a modAmount text reads
        int ZoneSettings::* syncField = nullptr;               // LFO rate and delay texts
        SensedValue ZoneSettings::* amount = nullptr;          // a destination's amount
        // Index of the slot that shows this destination's amount. setZoneParameterValue returns it
        // when it had to rescale that amount.
        int amountIndex = -1;
        // Holds the address of the list handed to the helper, so the list must live as long as the
        // table.
        const ParameterNameList* list = nullptr;
        const ParameterNameList* parseList = nullptr;           // null: list
        Frame frame = Frame::loopStart;
        const ZoneFields::Field* range = nullptr;              // detune and voices: the field's row
    };

    using Table = std::array<Slot, Zorna::numZoneParameters>;
    using IntField = int ZoneSettings::*;
    using FloatField = float ZoneSettings::*;
    using SensedField = SensedValue ZoneSettings::*;
    using DestinationField = ModDestination ZoneSettings::*;

    // The parse list serves typed text alone. The position it yields is still turned into an index
    // by the main list, so both lists must place matching entries at matching positions.
    Slot listSlot (const juce::String& name, int ZoneSettings::* field, const ParameterNameList& list,
                   const ParameterNameList* parseList = nullptr)
    {
        Slot s;
        s.name = name;
        s.kind = SlotKind::list;
        s.text = SlotText::list;
        s.parse = Parse::list;
        s.intField = field;
        s.list = &list;
        s.parseList = parseList;
        return s;
    }

    // The field holds the normalised x itself and units appear in the text alone: Sys Pit Rng at
    // 0.5 is stored as 0.5 and shown as 1200 Cents.
    Slot plainSlot (const juce::String& name, float ZoneSettings::* field, SlotText text = SlotText::percent, Parse parse = Parse::percent)
    {
        Slot s;
        s.name = name;
        s.kind = SlotKind::plain;
        s.text = text;
        s.parse = parse;
        s.floatField = field;
        return s;
    }

    Slot valueSlot (const juce::String& name, SensedValue ZoneSettings::* field, SlotText text = SlotText::percent, Parse parse = Parse::percent)
    {
        Slot s;
        s.name = name;
        s.kind = SlotKind::value;
        s.text = text;
        s.parse = parse;
        s.sensed = field;
        return s;
    }

    // The slot's 0..1 is centred on 0.5, which is stored as a sense of 0; the ends 0 and 1 are
    // stored as -1 and +1. The text shows the stored sense, not the slot position.
    Slot senseSlot (const juce::String& name, SensedValue ZoneSettings::* field, Parse parse = Parse::sense)
    {
        Slot s;
        s.name = name;
        s.kind = SlotKind::sense;
        s.text = SlotText::sense;
        s.parse = parse;
        s.sensed = field;
        return s;
    }

    // Carries a Frame instead of a pointer to member, since the offset is an element of the
    // cue_pos array and a pointer to member cannot name an array element. frameField turns it into
    // the real field.
    Slot frameSlot (const juce::String& name, Frame frame)
    {
        Slot s;
        s.name = name;
        s.kind = SlotKind::frame;
        s.text = SlotText::frame;
        s.parse = Parse::percent;
        s.frame = frame;
        return s;
    }

    // The amount field and amountIndex must describe the same parameter, because the setter
    // rescales the field and reports the index. The first destination of the amp envelope sits at
    // 64 and names 65, the slot its amount occupies.
    Slot destinationSlot (const juce::String& name, ModDestination ZoneSettings::* field,
                          SensedValue ZoneSettings::* amount, int amountIndex)
    {
        Slot s;
        s.name = name;
        s.kind = SlotKind::destination;
        s.text = SlotText::destination;
        s.parse = Parse::list;
        s.destination = field;
        s.amount = amount;
        s.amountIndex = amountIndex;
        s.list = &ParameterNameLists::destinations;
        return s;
    }

    // Stored and parsed like an ordinary percentage value. The destination is kept just for the
    // text, which depends on the scale the destination uses.
    Slot amountSlot (const juce::String& name, SensedValue ZoneSettings::* field, ModDestination ZoneSettings::* destination)
    {
        auto s = valueSlot (name, field, SlotText::modAmount);
        s.destination = destination;
        return s;
    }

    /** A sensed value and its sense in two consecutive slots. */
    void addSensed (Table& t, int index, const juce::String& name, SensedValue ZoneSettings::* field,
                    SlotText text = SlotText::percent, Parse parse = Parse::percent)
    {
        t[(size_t) index] = valueSlot (name, field, text, parse);
        t[(size_t) index + 1] = senseSlot (name + " Sen", field);
    }

    // Filled by position in makeTable. The ten sensed fields share one type, as do the two
    // destinations, so a swapped pair compiles without a warning and silently crosses two
    // parameters.
    struct EnvelopeFields
    {
        SensedField att, attShp, dec, decShp, sus, rel, relShp, amt, dest1Amt, dest2Amt;
        DestinationField dest1, dest2;
    };

    // Fills 22 consecutive slots from base, so the amp envelope covers 48..69 and the mod envelope
    // 76..97. The amount indexes passed to destinationSlot must move along with the amount slots
    // if this layout changes.
    void addEnvelope (Table& t, int base, const juce::String& prefix, const EnvelopeFields& f)
    {
        addSensed (t, base + 0, prefix + " Att", f.att, SlotText::envelopeTime, Parse::envelopeTime);
        addSensed (t, base + 2, prefix + " Att Shp", f.attShp);
        addSensed (t, base + 4, prefix + " Dec", f.dec, SlotText::envelopeTime, Parse::envelopeTime);
        addSensed (t, base + 6, prefix + " Dec Shp", f.decShp);
        addSensed (t, base + 8, prefix + " Sus", f.sus);
        addSensed (t, base + 10, prefix + " Rel", f.rel, SlotText::envelopeTime, Parse::envelopeTime);
        addSensed (t, base + 12, prefix + " Rel Shp", f.relShp);
        addSensed (t, base + 14, prefix + " Amt", f.amt);
        t[(size_t) base + 16] = destinationSlot (prefix + " Dst1", f.dest1, f.dest1Amt, base + 17);
        t[(size_t) base + 17] = amountSlot (prefix + " Dst1 Amt", f.dest1Amt, f.dest1);
        t[(size_t) base + 18] = senseSlot (prefix + " Dst1 Amt Sen", f.dest1Amt);
        t[(size_t) base + 19] = destinationSlot (prefix + " Dst2", f.dest2, f.dest2Amt, base + 20);
        t[(size_t) base + 20] = amountSlot (prefix + " Dst2 Amt", f.dest2Amt, f.dest2);
        t[(size_t) base + 21] = senseSlot (prefix + " Dst2 Amt Sen", f.dest2Amt);
    }

    // Also filled by position: type, sync and destination first, then phase, rate, amount and
    // delay. That is not the slot order used by addLfo.
    struct LfoFields
    {
        IntField type, sync;
        DestinationField dest;
        SensedField phs, rat, amt, del;
    };

    // Fills 11 consecutive slots from base, 104..114 for the first LFO and 116..126 for the
    // second.
    void addLfo (Table& t, int base, const juce::String& prefix, const LfoFields& f)
    {
        using namespace ParameterNameLists;
        t[(size_t) base + 0] = listSlot (prefix + " Type", f.type, lfoShapes);
        t[(size_t) base + 1] = destinationSlot (prefix + " Dest", f.dest, f.amt, base + 7);
        // Shown with the names in lfoSync, but typed text is looked up in the switches list.
        t[(size_t) base + 2] = listSlot (prefix + " Sync", f.sync, lfoSync, &switches);
        addSensed (t, base + 3, prefix + " Phs", f.phs, SlotText::lfoPhase, Parse::lfoPhase);
        addSensed (t, base + 5, prefix + " Rat", f.rat, SlotText::lfoRate, Parse::rate);
        // Has to follow addSensed, which assigns the whole slot and would reset this pointer to
        // null. The rate text reads the sync field to choose between ticks and a free rate, and
        // the delay text below does the same.
        t[(size_t) base + 5].syncField = f.sync;
        t[(size_t) base + 7] = amountSlot (prefix + " Amt", f.amt, f.dest);
        t[(size_t) base + 8] = senseSlot (prefix + " Amt Sen", f.amt);
        addSensed (t, base + 9, prefix + " Del", f.del, SlotText::lfoDelay, Parse::lfoDelay);
        t[(size_t) base + 9].syncField = f.sync;
    }

    // Filled by position, with the boost field second although its slot comes last in addFilter.
    struct FilterFields
    {
        IntField type, boost;
        FloatField kbdTrk, velTrk;
        SensedField cut, res, drv;
    };

    // The type has its own index, apart from the nine slots that start at base. With the calls in
    // makeTable the first filter covers 16..25 and the second 33..42.
    void addFilter (Table& t, int typeIndex, int base, const juce::String& prefix, const FilterFields& f)
    {
        using namespace ParameterNameLists;
        t[(size_t) typeIndex] = listSlot (prefix + " Type", f.type, filterTypes);
        t[(size_t) base + 0] = plainSlot (prefix + " Cut Kbd Trk", f.kbdTrk);
        t[(size_t) base + 1] = plainSlot (prefix + " Cut Vel Trk", f.velTrk);
        addSensed (t, base + 2, prefix + " Cut", f.cut, SlotText::cutoff, Parse::cutoff);
        addSensed (t, base + 4, prefix + " Res", f.res);
        addSensed (t, base + 6, prefix + " Drv", f.drv);
        t[(size_t) base + 8] = listSlot (prefix + " Boost", f.boost, switches);
    }

    // An index is the parameter's identity for callers that pass numbers, so moving a slot makes
    // an existing number reach another setting. The indexes not assigned here (14, 15, 26..31,
    // 43..47, 70..75, 98..103, 115 and 127) keep the defaults of Slot and stay reserved.
    Table makeTable()
    {
        using namespace ParameterNameLists;
        using Z = ZoneSettings;
        Table t;

        t[0] = listSlot ("Loop Mode", &Z::loop_mode, loopModes);
        t[1] = frameSlot ("Loop Start", Frame::loopStart);
        t[2] = frameSlot ("Loop End", Frame::loopEnd);
        t[3] = frameSlot ("Offset Start", Frame::offset);
        t[4] = plainSlot ("Sys Pit Rng", &Z::sys_pit_rng, SlotText::cents, Parse::cents);
        t[5] = plainSlot ("Vel Amp", &Z::vel_amp);
        t[6] = plainSlot ("Vel Mod", &Z::vel_mod);
        t[7] = listSlot ("Gli Aut", &Z::glide_auto, glideModes);
        t[8] = valueSlot ("Gli Amt", &Z::glide);
        t[9] = senseSlot ("Gli Amt Sen", &Z::glide, Parse::percent);
        t[10] = listSlot ("Uni Enable", &Z::unison_enable, switches);

        // Set by hand because the helpers take no range. The range row must exist, since the
        // setter and getter dereference it without a check.
        t[11].name = "Uni Detune";
        t[11].kind = SlotKind::detune;
        t[11].text = SlotText::detune;
        t[11].parse = Parse::detune;
        t[11].floatField = &Z::unison_detune;
        t[11].range = ZoneFields::find (&Z::unison_detune);

        t[12].name = "Uni Voices";
        t[12].kind = SlotKind::voices;
        t[12].text = SlotText::voices;
        // Makes parseZoneParameterText return false, so typed text leaves the voice count as it
        // is.
        t[12].parse = Parse::none;
        t[12].intField = &Z::unison_voices;
        t[12].range = ZoneFields::find (&Z::unison_voices);

        t[13] = listSlot ("Audio Out", &Z::audio_out, outputs);

        addFilter (t, 16, 17, "Flt1", { &Z::flt1_type, &Z::flt1_boost, &Z::flt1_kbd_trk, &Z::flt1_vel_trk,
                                        &Z::flt1_cut_frq, &Z::flt1_res_amt, &Z::flt1_drv_amt });
        t[32] = listSlot ("Flt2 Mode", &Z::flt2_mode, filterRouting);
        addFilter (t, 33, 34, "Flt2", { &Z::flt2_type, &Z::flt2_boost, &Z::flt2_kbd_trk, &Z::flt2_vel_trk,
                                        &Z::flt2_cut_frq, &Z::flt2_res_amt, &Z::flt2_drv_amt });

        addEnvelope (t, 48, "Amp Env", { &Z::amp_env_att, &Z::amp_env_att_shp, &Z::amp_env_dec, &Z::amp_env_dec_shp,
                                         &Z::amp_env_sus, &Z::amp_env_rel, &Z::amp_env_rel_shp, &Z::amp_env_amt,
                                         &Z::amp_env_dest1amt, &Z::amp_env_dest2amt,
                                         &Z::amp_env_dest1, &Z::amp_env_dest2 });
        addEnvelope (t, 76, "Mod Env", { &Z::mod_env_att, &Z::mod_env_att_shp, &Z::mod_env_dec, &Z::mod_env_dec_shp,
                                         &Z::mod_env_sus, &Z::mod_env_rel, &Z::mod_env_rel_shp, &Z::mod_env_amt,
                                         &Z::mod_env_dest1amt, &Z::mod_env_dest2amt,
                                         &Z::mod_env_dest1, &Z::mod_env_dest2 });

        addLfo (t, 104, "Mod Lfo1", { &Z::mod_lfo1_type, &Z::mod_lfo1_syn, &Z::mod_lfo1_dest,
                                      &Z::mod_lfo1_phs, &Z::mod_lfo1_rat, &Z::mod_lfo1_amt, &Z::mod_lfo1_del });
        addLfo (t, 116, "Mod Lfo2", { &Z::mod_lfo2_type, &Z::mod_lfo2_syn, &Z::mod_lfo2_dest,
                                      &Z::mod_lfo2_phs, &Z::mod_lfo2_rat, &Z::mod_lfo2_amt, &Z::mod_lfo2_del });

        addSensed (t, 128, "Efx Cho Lev", &Z::efx_chr_lev, SlotText::gain, Parse::gain);
        addSensed (t, 130, "Efx Dly Lev", &Z::efx_del_lev, SlotText::gain, Parse::gain);
        addSensed (t, 132, "Efx Rev Lev", &Z::efx_rev_lev, SlotText::gain, Parse::gain);
        t[134] = listSlot ("Efx Cho", &Z::efx_chr_enable, switches);
        t[135] = listSlot ("Efx Dly", &Z::efx_del_enable, switches);
        t[136] = listSlot ("Efx Rev", &Z::efx_rev_enable, switches);

        return t;
    }

    // Gives null for an index outside the table as well as for a reserved slot, so callers need a
    // single check for both.
    const Slot* getSlot (int index)
    {
        // Built on the first call, which also allocates the name strings. The language guarantees
        // one construction even when threads race here, and later calls just read the table.
        static const Table table = makeTable();

        if (! juce::isPositiveAndBelow (index, Zorna::numZoneParameters))
            return nullptr;

        const auto& slot = table[(size_t) index];
        return slot.kind == SlotKind::reserved ? nullptr : &slot;
    }

    // Multiplies x in the setter and divides in the getter, so a field used this way needs a
    // maximum above its minimum.
    float spanOf (const ZoneFields::Field& field) noexcept
    {
        return (float) (field.maximum - field.minimum);
    }

    // One mapping for reading and writing, so both reach the same field. The offset uses the first
    // cue position alone.
    int& frameField (Zone& zone, Frame frame) noexcept
    {
        switch (frame)
        {
            case Frame::loopEnd:   return zone.loop_end;
            case Frame::offset:    return zone.cue_pos[0];
            case Frame::loopStart:
            default:               return zone.loop_start;
        }
    }

    // Casts the const away to share the switch above. The result is a const reference again, so
    // nothing is written through the cast.
    const int& frameField (const Zone& zone, Frame frame) noexcept
    {
        return frameField (const_cast<Zone&> (zone), frame);
    }

    /** Bipolar destinations take 0.5 as no modulation; the others 0. */
    bool isUnipolarDestination (int index) noexcept
    {
        // These numbers are positions in ParameterNameLists::destinations, so reordering that list
        // means changing them too. An index not named here counts as unipolar.
        switch (index)
        {
            case 2: case 3: case 6: case 11: case 12: case 13:
                return false;
            default:
                return true;
        }
    }

    // Rounds to the nearest tick, whereas the cent texts cut the fraction off.
    juce::String ticksText (float ticks)
    {
        return formatParameterText ("%d Tick(s)", juce::roundToInt (ticks));
    }
}

//==============================================================================
juce::String Zorna::getZoneParameterName (int index)
{
    if (auto* slot = getSlot (index))
        return slot->name;

    return "Reserved";
}

// Writes one value and returns the index of a second parameter that changed with it, or -1 if
// there is none. It tells nobody: re-arming the smoothing, asking for effect lines and informing
// the views is left to the caller, as applyZoneParameter does.
int Zorna::setZoneParameterValue (Zone& zone, int index, float value)
{
    auto* slot = getSlot (index);

    if (slot == nullptr)
        return -1;

    // The cases below rely on x being finite and within 0..1. A NaN or a huge value would make the
    // conversions to int undefined, and a value past the ends would carry fields out of their
    // range.
    const float x = tarn::clampUnitFinite (value);

    // Single values written in place while other threads read them (the editor's
    // polling, automation): one relaxed atomic access each.
    using tarn::storeRelaxed;

    switch (slot->kind)
    {
        case SlotKind::list:    storeRelaxed (zone.*(slot->intField), slot->list->indexForValue (x)); break;
        case SlotKind::plain:   storeRelaxed (zone.*(slot->floatField), x); break;
        case SlotKind::value:   storeRelaxed ((zone.*(slot->sensed)).value, x); break;
        // For example 0.25 is stored as -0.5, and the getter's (-0.5 + 1) / 2 gives 0.25 back.
        case SlotKind::sense:   storeRelaxed ((zone.*(slot->sensed)).sense, 2.0f * x - 1.0f); break;
        // Multiplied in double because a float holds whole numbers exactly only up to 2^24, too
        // few for a long sample. The fraction is dropped: 0.25 of 48000 frames is 12000, and x = 1
        // stores num_samples itself.
        case SlotKind::frame:   storeRelaxed (frameField (zone, slot->frame), (int) ((double) zone.num_samples * (double) x)); break;
        case SlotKind::detune:  storeRelaxed (zone.*(slot->floatField), spanOf (*slot->range) * x + (float) slot->range->minimum); break;
        // The cast cuts the fraction off, so the maximum is reached at x = 1 alone. With a range
        // of 1 to 8, x = 0.5 gives 7 * 0.5 + 1 = 4.5, stored as 4, which reads back as 3 / 7 or
        // about 0.43 instead of 0.5.
        case SlotKind::voices:  storeRelaxed (zone.*(slot->intField), (int) (spanOf (*slot->range) * x + (float) slot->range->minimum)); break;

        case SlotKind::destination:
        {
            auto& destination = zone.*(slot->destination);
            // Must be read before set_value, which moves the index; afterwards the old scale could
            // no longer be told.
            const bool wasUnipolar = isUnipolarDestination (tarn::loadRelaxed (destination.index));
            destination.set_value (x);

            // Both destinations use the same scale, so the amount keeps its meaning and no second
            // parameter changes.
            if (isUnipolarDestination (tarn::loadRelaxed (destination.index)) == wasUnipolar)
                return -1;

            // Keep the depth when the scale changes: a unipolar amount a becomes
            // 0.5 + a / 2 on the bipolar scale, and back.
            auto& amount = (zone.*(slot->amount)).value;
            const float a = tarn::loadRelaxed (amount);
            // A unipolar 0.6 becomes 0.8, and 0.8 comes back as 0.6. The way back keeps the depth
            // but not the direction: a bipolar 0.2 also becomes 0.6.
            storeRelaxed (amount, wasUnipolar ? 0.5f * a + 0.5f : std::abs (a - 0.5f) * 2.0f);
            return slot->amountIndex;
        }

        case SlotKind::reserved:
        default:
            break;
    }

    return -1;
}

// Undoes the formulas of setZoneParameterValue. The result is not clamped, so a field that holds
// something outside its range reads outside 0..1.
float Zorna::getZoneParameterValue (const Zone& zone, int index)
{
    auto* slot = getSlot (index);

    if (slot == nullptr)
        return 0.0f;

    using tarn::loadRelaxed;

    switch (slot->kind)
    {
        case SlotKind::list:
        {
            // Loaded once into a local, so the range check and the lookup see the same number even
            // if another thread changes the field in between. An index outside the list reads as
            // the first entry.
            const int i = loadRelaxed (zone.*(slot->intField));
            return slot->list->valueForIndex (juce::isPositiveAndBelow (i, slot->list->size) ? i : 0);
        }

        case SlotKind::plain:   return loadRelaxed (zone.*(slot->floatField));
        case SlotKind::value:   return loadRelaxed ((zone.*(slot->sensed)).value);
        case SlotKind::sense:   return (loadRelaxed ((zone.*(slot->sensed)).sense) + 1.0f) / 2.0f;

        case SlotKind::frame:
            // A zone without sample data has no position to divide.
            if (zone.num_samples <= 0)
                return 0.0f;

            return (float) loadRelaxed (frameField (zone, slot->frame)) / (float) zone.num_samples;

        case SlotKind::detune:  return (loadRelaxed (zone.*(slot->floatField)) - (float) slot->range->minimum) / spanOf (*slot->range);
        case SlotKind::voices:  return (float) (loadRelaxed (zone.*(slot->intField)) - (int) slot->range->minimum) / spanOf (*slot->range);
        case SlotKind::destination: return loadRelaxed ((zone.*(slot->destination)).value);
        case SlotKind::reserved:
        default:            return 0.0f;
    }
}

// Some texts are made from the normalised value v, others from the stored field, where the real
// number or index is at hand. A null zone and a reserved slot both give a dash.
juce::String Zorna::getZoneParameterText (const Zone* zone, int index)
{
    auto* slot = getSlot (index);

    if (zone == nullptr || slot == nullptr)
        return "-";

    const auto& z = *zone;
    const float v = getZoneParameterValue (z, index);
    using tarn::loadRelaxed;

    switch (slot->text)
    {
        case SlotText::list:        return slot->list->getName (loadRelaxed (z.*(slot->intField)));
        case SlotText::percent:     return percentToText (v);
        case SlotText::cents:       return formatParameterText ("%d Cents", (int) (2400.0f * v));
        case SlotText::frame:       return z.num_samples <= 0 ? juce::String ("-") : formatParameterText ("%d", loadRelaxed (frameField (z, slot->frame)));
        case SlotText::detune:      return formatParameterText ("%d Cents", (int) loadRelaxed (z.*(slot->floatField)));
        case SlotText::voices:      return formatParameterText ("%d", loadRelaxed (z.*(slot->intField)));
        case SlotText::cutoff:      return cutoffToText (v);
        case SlotText::sense:       return formatParameterText ("%f", (double) loadRelaxed ((z.*(slot->sensed)).sense));
        case SlotText::envelopeTime: return envelopeTimeToText (v);
        case SlotText::lfoPhase:    return lfoPhaseToText (v);
        case SlotText::gain:        return gainToText (v);
        // Needs the destination because one amount means different things: 0.5 is no modulation on
        // a bipolar destination but half the depth on a unipolar one.
        case SlotText::modAmount:   return modAmountToText (z.*(slot->destination), v);
        case SlotText::destination: return ParameterNameLists::destinations.getName (loadRelaxed ((z.*(slot->destination)).index));

        case SlotText::lfoRate:
            // A synced rate runs backwards, since a faster LFO has a shorter period: v = 1 is 1
            // tick and v = 0 is 256 ticks. Other sync values show the free rate.
            if (loadRelaxed (z.*(slot->syncField)) == 1)
                return ticksText ((1.0f - v) * 255.0f + 1.0f);

            return rateToText (v);

        case SlotText::lfoDelay:
            // A synced delay grows with v, from 1 tick at 0 to 256 ticks at 1.
            if (loadRelaxed (z.*(slot->syncField)) == 1)
                return ticksText (v * 255.0f + 1.0f);

            return lfoDelayToText (v);

        case SlotText::none:
        default:
            return "-";
    }
}

juce::String Zorna::getZoneParameterTextAt (int programIndex, int zoneIndex, int index)
{
    if (auto* program = getProgramRecord (programIndex))
        if (auto* zone = program->get_zone (zoneIndex))
            return getZoneParameterText (zone, index);

    return "-";
}

// Returns false just for a slot that takes no typed text. True means the text went to the slot's
// converter and the outcome was stored, not that the value changed.
bool Zorna::parseZoneParameterText (Zone& zone, int index, const juce::String& text)
{
    auto* slot = getSlot (index);

    if (slot == nullptr)
        return true;    // a reserved slot reads a percentage that goes nowhere

    float x = 0.0f;

    switch (slot->parse)
    {
        case Parse::none:         return false;
        case Parse::percent:      x = textToPercent (text); break;
        // The position found in the parse list is mapped back to an index by the slot's main list
        // when the setter stores it.
        case Parse::list:         x = (slot->parseList != nullptr ? slot->parseList : slot->list)->parse (text); break;
        case Parse::cents:        x = textToCents (text); break;
        case Parse::detune:       x = textToDetune (text); break;
        case Parse::cutoff:       x = textToCutoff (text); break;
        case Parse::sense:        x = textToSense (text); break;
        case Parse::envelopeTime: x = textToEnvelopeTime (text); break;
        case Parse::lfoPhase:     x = textToLfoPhase (text); break;
        case Parse::rate:         x = textToRate (text); break;
        case Parse::lfoDelay:     x = textToLfoDelay (text); break;
        case Parse::gain:         x = textToGain (text); break;
        default:                  break;
    }

    // Goes through the normal setter, so typed values get the same clamping, and a typed
    // destination rescales its amount too.
    setZoneParameterValue (zone, index, x);
    return true;
}

//==============================================================================
void Zorna::setZoneParameter (int programIndex, int zoneIndex, int index, float value, bool thisZoneOnly)
{
    // Lost to a restore that replaces the records meanwhile, without waiting.
    const juce::SpinLock::ScopedTryLockType records (recordSwapLock);

    // If the lock is taken the change is dropped and no view is told. The lock is held through the
    // notifications as well, and a juce::SpinLock is not re-entrant, so a listener that calls
    // setZoneParameter from its callback has that change dropped.
    if (records.isLocked())
        applyZoneParameter (programIndex, zoneIndex, index, value, thisZoneOnly);
}

// Takes no lock of its own; setZoneParameter calls it with recordSwapLock held.
void Zorna::applyZoneParameter (int programIndex, int zoneIndex, int index, float value, bool thisZoneOnly)
{
    auto* program = getProgramRecord (programIndex);

    if (program == nullptr)
        return;

    int result = -1;

    // A negative zone index addresses all zones of the program, even when thisZoneOnly is set.
    // Otherwise global edit mode widens the change to all zones unless the caller restricts it.
    if ((settings.isGlobalEditMode() && ! thisZoneOnly) || zoneIndex < 0)
    {
        for (int i = 0; i < program->get_num_zones(); ++i)
            result = setZoneParameterValue (program->get_zone_unchecked (i), index, value);
    }
    else if (auto* zone = program->get_zone (zoneIndex))
    {
        result = setZoneParameterValue (*zone, index, value);
    }

    // Comes after the write so that sounding voices are asked to glide towards the new value.
    rearmVoiceSmoothing();
    // This write may have switched unison on for the first time, and the lines it needs are
    // allocated on demand: at once on the message thread, otherwise through a flag.
    requestEffectLines (program);
    views.call (&Listener::zoneParameterChanged, programIndex, zoneIndex, index, value);

    // A destination change that crossed between the unipolar and bipolar scales also moved its
    // amount, so the views are told about that slot too. Changing slot 64 this way announces 65 as
    // well.
    if (juce::isPositiveAndBelow (result, numZoneParameters))
    {
        const auto* zone = program->get_zone (zoneIndex);
        const float secondValue = zone != nullptr ? getZoneParameterValue (*zone, result) : 0.0f;
        views.call (&Listener::zoneParameterChanged, programIndex, zoneIndex, result, secondValue);
    }
}

// Changes the named zone alone, whatever the global edit mode says. False means the zone does not
// exist or the slot takes no text, and in that case nothing is written or announced.
bool Zorna::setZoneParameterText (int programIndex, int zoneIndex, int index, const juce::String& text)
{
    auto* program = getProgramRecord (programIndex);
    auto* zone = program != nullptr ? program->get_zone (zoneIndex) : nullptr;

    if (zone == nullptr || ! parseZoneParameterText (*zone, index, text))
        return false;

    rearmVoiceSmoothing();
    requestEffectLines (program);
    // Reads the value back from the zone because the caller supplied just text. The views
    // therefore get what was really stored, after clamping and any rounding to a list entry or
    // whole frame.
    views.call (&Listener::zoneParameterChanged, programIndex, zoneIndex, index, getZoneParameterValue (*zone, index));
    return true;
}
