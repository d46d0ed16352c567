/*
 * Reads and writes numeric properties of zones through one table and wraps a change to a set of
 * zones as an undoable action. write limits a value with sanitise, stores it and lets the opposite
 * end of a key or velocity range follow; read takes it back as a double. The action records a
 * snapshot of each zone before and after its first write, and undo and redo restore those
 * snapshots. setWaveProperty builds the action and decides whether it joins the open undo
 * transaction, as the steps of one drag do, or is run under a name of its own.
 */
#include "editing/actions/WavePropertyActions.h"
#include "editing/commands/GestureRunner.h"
#include "processor/Zorna.h"
#include "engine/records/ZoneFields.h"

#include <cmath>

namespace waveproperties
{
    namespace
    {
        struct Row
        {
            WaveProperty property;
            const char* name;
            int ZoneSettings::* intMember;              // null for the range ends and the crossfade
            double cap;                                 // the panel's own upper limit, below the field's
        };

        // The panel offers at most 999 ticks, offsets and groups; the records keep wider ranges.
        const Row rows[] = {
            { WaveProperty::gain,            "Gain",          &ZoneSettings::mp_gain,          1.0e9 },
            { WaveProperty::pan,             "Pan",           &ZoneSettings::mp_pan,           1.0e9 },
            { WaveProperty::coarseTune,      "Coarse",        &ZoneSettings::midi_coarse_tune, 1.0e9 },
            { WaveProperty::fineTune,        "Finetune",      &ZoneSettings::midi_fine_tune,   1.0e9 },
            { WaveProperty::keyCents,        "Key Cents",     &ZoneSettings::midi_keycents,    1.0e9 },
            { WaveProperty::crossfadeLength, "Crossfade",     nullptr,                         1.0e9 },
            { WaveProperty::tempoTicks,      "Tempo Sync",    &ZoneSettings::mp_num_ticks,     999.0 },
            { WaveProperty::tempoSync,       "Sync",          &ZoneSettings::mp_synchro,       1.0e9 },
            { WaveProperty::loopMode,        "Loop Type",     &ZoneSettings::loop_mode,        1.0e9 },
            { WaveProperty::offBy,           "Off By",        &ZoneSettings::res_offby,        999.0 },
            { WaveProperty::group,           "Group",         &ZoneSettings::res_group,        999.0 },
            { WaveProperty::rootKey,         "Root Note",     &ZoneSettings::midi_root_key,    1.0e9 },
            { WaveProperty::trigger,         "Trigger",       &ZoneSettings::midi_trigger,     1.0e9 },
            { WaveProperty::lowKey,          "Low Key",       nullptr,                         1.0e9 },
            { WaveProperty::highKey,         "High Key",      nullptr,                         1.0e9 },
            { WaveProperty::lowVelocity,     "Low Velocity",  nullptr,                         1.0e9 },
            { WaveProperty::highVelocity,    "High Velocity", nullptr,                         1.0e9 },
        };

        // Checks the count alone. The order matters as much, since rowOf indexes by enum value and
        // a misplaced row would send reads and writes to another property's field.
        static_assert (std::size (rows) == (size_t) numProperties, "one row per property, in order");

        const Row& rowOf (WaveProperty p) noexcept      { return rows[(size_t) p]; }

        bool isKey (WaveProperty p) noexcept            { return p == WaveProperty::lowKey || p == WaveProperty::highKey; }
        bool isLowEnd (WaveProperty p) noexcept         { return p == WaveProperty::lowKey || p == WaveProperty::lowVelocity; }

        int InputState::* rangeMemberOf (WaveProperty p) noexcept
        {
            return isKey (p) ? &InputState::midi_key : &InputState::midi_vel;
        }

        const InputStateFields::Field& inputFieldOf (WaveProperty p)
        {
            for (const auto& f : InputStateFields::all())
                if (f.member == rangeMemberOf (p))
                    return f;

            jassertfalse;
            return InputStateFields::all().front();
        }

        void storeRaw (ZoneSettings& z, WaveProperty p, double v) noexcept
        {
            const auto& row = rowOf (p);
            const int i = (int) v;

            // Gain and pan are tested before intMember although their rows have one: their setters
            // also update the derived linear gain and pan position.
            if (p == WaveProperty::gain)
                z.set_mp_gain (i);
            else if (p == WaveProperty::pan)
                z.set_mp_pan (i);
            else if (row.intMember != nullptr)
                z.*row.intMember = i;
            else if (p == WaveProperty::crossfadeLength)
                z.loop_crossfade_len = (float) v;
            else
            {
                InputState& range = isLowEnd (p) ? z.lo_input_range : z.hi_input_range;
                range.*rangeMemberOf (p) = i;
            }
        }
    }

    Range rangeOf (WaveProperty p) noexcept
    {
        const auto& row = rowOf (p);

        // Handled before the intMember test, because the crossfade has no int member either and
        // would otherwise be taken for a range end.
        if (p == WaveProperty::crossfadeLength)
        {
            const auto* f = ZoneFields::find (&ZoneSettings::loop_crossfade_len);
            return { f->minimum, f->maximum, f->newDefault, false };
        }

        if (row.intMember == nullptr)
        {
            const auto& f = inputFieldOf (p);
            return { (double) f.minimum, (double) f.maximum,
                     (double) (isLowEnd (p) ? f.lowerDefault : f.upperDefault), true };
        }

        const auto* f = ZoneFields::find (row.intMember);
        // The cap can only lower the field's maximum: a group limit above 999 becomes 999, while
        // 1.0e9 leaves smaller maxima as they are.
        return { f->minimum, juce::jmin (f->maximum, row.cap), f->newDefault, true };
    }

    double read (const ZoneSettings& z, WaveProperty p) noexcept
    {
        const auto& row = rowOf (p);

        if (row.intMember != nullptr)
            return (double) (z.*row.intMember);

        if (p == WaveProperty::crossfadeLength)
            return (double) z.loop_crossfade_len;

        return (double) ((isLowEnd (p) ? z.lo_input_range : z.hi_input_range).*rangeMemberOf (p));
    }

    double sanitise (WaveProperty p, double v) noexcept
    {
        const auto range = rangeOf (p);

        // Comes first because NaN fails both comparisons in jlimit and would pass through to the
        // cast to int.
        if (std::isnan (v))
            return range.newDefault;

        if (range.integral)
            v = std::nearbyint (juce::jlimit (-1.0e9, 1.0e9, v));   // the default rounding: halves to even

        // Limited after rounding: with a maximum of 999, 999.6 first rounds to 1000 and is then
        // brought back to 999.
        return juce::jlimit (range.minimum, range.maximum, v);
    }

    void write (ZoneSettings& z, WaveProperty p, double v) noexcept
    {
        const double value = sanitise (p, v);
        storeRaw (z, p, value);

        // Properties before lowKey have no partner. This test and the step of 1 below rely on the
        // four range ends closing the enum, each low end directly before its high end.
        if (p < WaveProperty::lowKey)
            return;

        // The other end of the range follows, so the range never empties.
        const auto other = isLowEnd (p) ? (WaveProperty) ((int) p + 1) : (WaveProperty) ((int) p - 1);
        const double otherValue = sanitise (other, read (z, other));

        // With a key range of 40 to 60, a low key of 72 finds 60 < 72 and sets the high key to 72
        // as well.
        if (isLowEnd (p) ? otherValue < value : otherValue > value)
            storeRaw (z, other, value);
    }

    juce::String transactionName (WaveProperty p)
    {
        return "Set " + juce::String (rowOf (p).name);
    }

    Snapshot snapshotOf (const ZoneSettings& z) noexcept
    {
        Snapshot s;

        // All properties are taken, not just the edited one, because write may also move the other
        // end of a range.
        for (int i = 0; i < numProperties; ++i)
            s.values[(size_t) i] = read (z, (WaveProperty) i);

        s.gainLinear = z.mp_gain_linear;
        s.panPosition = z.mp_pan_position;
        return s;
    }

    void restore (ZoneSettings& z, const Snapshot& s) noexcept
    {
        // Int and float values pass through double unchanged, so fields that already match are
        // skipped here. Gain and pan may go through their setters in this loop, so the direct
        // assignments below must come last.
        for (int i = 0; i < numProperties; ++i)
            if (read (z, (WaveProperty) i) != s.values[(size_t) i])
                storeRaw (z, (WaveProperty) i, s.values[(size_t) i]);

        // Exactly as found, derived values included (a setter would limit or recompute).
        z.mp_gain = (int) s.values[(size_t) WaveProperty::gain];
        z.mp_gain_linear = s.gainLinear;
        z.mp_pan = (int) s.values[(size_t) WaveProperty::pan];
        z.mp_pan_position = s.panPosition;
    }
}

//==============================================================================
ActionSetWaveProperty::ActionSetWaveProperty (Zorna& p, int programIndex, const juce::SparseSet<int>& zones,
                                              WaveProperty prop, double v)
    : ActionBase (p), program (programIndex), zoneSet (zones), property (prop), value (v)
{
}

bool ActionSetWaveProperty::apply()
{
    auto* record = processor.getProgramRecord (program);

    if (record == nullptr)
        return false;

    if (! appliedOnce)
    {
        written.clear();

        for (int i = 0; i < zoneSet.size(); ++i)
        {
            const int index = zoneSet[i];

            // Indices without a zone are passed over; the edit fails only when none of them has
            // one.
            if (auto* zone = record->get_zone (index))
            {
                Written w { index, waveproperties::snapshotOf (*zone), {} };
                waveproperties::write (*zone, property, value);
                // Read back from the zone, so it holds the limited value, a range end that
                // followed and the derived gain and pan.
                w.after = waveproperties::snapshotOf (*zone);
                written.push_back (w);
            }
        }

        if (written.empty())
            return false;

        appliedOnce = true;
    }
    else
    {
        // All zones are looked up before one is written, so a failing redo leaves nothing half
        // done.
        for (const auto& w : written)
            if (record->get_zone (w.zone) == nullptr)
                return false;

        for (const auto& w : written)
            waveproperties::restore (*record->get_zone (w.zone), w.after);
    }

    notifyWritten();
    return true;
}

bool ActionSetWaveProperty::revert()
{
    auto* record = processor.getProgramRecord (program);

    if (record == nullptr)
        return false;

    for (const auto& w : written)
        if (record->get_zone (w.zone) == nullptr)
            return false;

    for (auto it = written.rbegin(); it != written.rend(); ++it)
        waveproperties::restore (*record->get_zone (it->zone), it->before);

    notifyWritten();
    return true;
}

void ActionSetWaveProperty::notifyWritten() const
{
    // Runs after all zones are written, so no notification goes out while part of the set still
    // has old values.
    for (const auto& w : written)
        processor.notifyZoneChanged (program, w.zone);
}

//==============================================================================
namespace
{
    bool continuesOpenEdit (Zorna& processor, const ActionSetWaveProperty& next)
    {
        if (! processor.isUndoEnabled())
            return false;

        auto& undoManager = processor.getUndoManager();

        // Zero also while a new transaction is pending (begun, or after an undo or redo).
        if (undoManager.getNumActionsInCurrentTransaction() <= 0)
            return false;

        juce::Array<const juce::UndoableAction*> actions;
        undoManager.getActionsInCurrentTransaction (actions);

        // Each action already in the transaction has to match, so a gain drag on zones 3 and 4 is
        // joined by further gain steps on just these zones, while a pan step or another zone set
        // is turned away. The values may differ.
        for (auto* action : actions)
        {
            auto* same = dynamic_cast<const ActionSetWaveProperty*> (action);

            if (same == nullptr || same->getProperty() != next.getProperty()
                 || same->getProgramIndex() != next.getProgramIndex() || same->getZones() != next.getZones())
                return false;
        }

        return true;
    }
}

bool editing::setWaveProperty (Zorna& processor, int program, const juce::SparseSet<int>& zones,
                               WaveProperty property, double value, bool continuesGesture)
{
    auto action = std::make_unique<ActionSetWaveProperty> (processor, program, zones, property, value);

    // Joined steps remain separate actions in one transaction, which a single undo takes back from
    // last to first, down to the values before the gesture.
    if (continuesGesture && continuesOpenEdit (processor, *action))
        return performInCurrentTransaction (processor, std::move (action));

    return runAction (processor, std::move (action), waveproperties::transactionName (property));
}
