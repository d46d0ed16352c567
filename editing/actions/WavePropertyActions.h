#pragma once

#include "editing/ActionBase.h"

#include <juce_core/juce_core.h>
#include <array>
#include <vector>

struct ZoneSettings;

/*  The playback settings of a zone that the sample editor's property panel edits,
    and the undoable edit that writes one of them into a set of zones.

    Every value goes through one sanitising pass before it reaches a zone, whatever
    it came from (a knob, typed text, a menu, an arrow stepping from a stored value
    that a file left out of range): integers are rounded halves to even, NaN takes
    the field's new default, and the result is limited to the field's range.

    A key or velocity range is never left empty (low above high: the zone would
    never sound). Moving one end past the other takes the other end along, as a
    drag of a range's end does in any key map; the edit keeps both ends for undo.

    The fields are written in place while audio runs: each is one int or float
    store, and gain and pan keep their derived values in step through the record's
    setters. Message thread only.
*/
enum class WaveProperty
{
    gain,               // mp_gain, dB -96..96
    pan,                // mp_pan, -100..100
    coarseTune,         // midi_coarse_tune, semitones -36..36
    fineTune,           // midi_fine_tune, cents -50..50
    keyCents,           // midi_keycents, cents per key 0..1200
    crossfadeLength,    // loop_crossfade_len, 0..1
    tempoTicks,         // mp_num_ticks, 0..999
    tempoSync,          // mp_synchro, 0 or 1
    loopMode,           // loop_mode, 0..6
    offBy,              // res_offby, 0..999
    group,              // res_group, 0..999
    rootKey,            // midi_root_key, 0..119
    trigger,            // midi_trigger, 0 note-on, 1 note-off
    lowKey,             // midi_key of lo_input_range, 0..119
    highKey,            // midi_key of hi_input_range, 0..119
    lowVelocity,        // midi_vel of lo_input_range, 0..127
    highVelocity        // midi_vel of hi_input_range, 0..127
};

namespace waveproperties
{
    constexpr int numProperties = (int) WaveProperty::highVelocity + 1;

    struct Range
    {
        double minimum, maximum;
        double newDefault;      // what a NaN becomes
        bool integral;
    };

    Range rangeOf (WaveProperty) noexcept;

    /** The value as the zone stores it (possibly out of range, from an old file). */
    double read (const ZoneSettings&, WaveProperty) noexcept;

    /** Rounded (integers, halves to even), NaN to the new default, limited to the range. */
    double sanitise (WaveProperty, double value) noexcept;

    /** Writes the sanitised value; a range end moved past the other end takes that
        end along. */
    void write (ZoneSettings&, WaveProperty, double value) noexcept;

    /** The transaction name of an edit of the property ("Set Gain", ...). */
    juce::String transactionName (WaveProperty);

    /** Every property of one zone with the derived gain and pan, stored exactly,
        so that undo gives back the very bytes it found. */
    struct Snapshot
    {
        std::array<double, (size_t) numProperties> values {};
        float gainLinear = 1.0f, panPosition = 0.5f;
    };

    Snapshot snapshotOf (const ZoneSettings&) noexcept;
    void restore (ZoneSettings&, const Snapshot&) noexcept;
}

/*  One value of one property into every zone of a set (indices that name no zone
    of the program are skipped; a set naming none is refused). Undo puts back what
    each zone held, both ends of a range included; it refuses when a zone it wrote
    is gone. Views hear zoneChanged for every zone written.
*/
class ActionSetWaveProperty final : public ActionBase
{
public:
    ActionSetWaveProperty (Zorna& processor, int programIndex, const juce::SparseSet<int>& zones,
                           WaveProperty property, double value);

    WaveProperty getProperty() const noexcept          { return property; }
    int getProgramIndex() const noexcept               { return program; }
    const juce::SparseSet<int>& getZones() const noexcept { return zoneSet; }

protected:
    // Neither fade nor suspension: each field is one int or float store, which the
    // audio thread may read mid-block as it reads any setting moved by a control.
    Frame getFrame() const override                    { return Frame::viewOnly; }
    bool apply() override;
    bool revert() override;

private:
    struct Written
    {
        int zone;
        waveproperties::Snapshot before, after;
    };

    void notifyWritten() const;

    const int program;
    const juce::SparseSet<int> zoneSet;
    const WaveProperty property;
    const double value;
    std::vector<Written> written;
    bool appliedOnce = false;
};

namespace editing
{
    /** Writes the value into every zone of the set as one undo step (or once with
        undo off). With continuesGesture, an edit of the same property and zones that
        follows one without a new transaction in between joins it, so that a whole
        drag is one undo step. Returns whether any zone was written. */
    bool setWaveProperty (Zorna& processor, int program, const juce::SparseSet<int>& zones,
                          WaveProperty property, double value, bool continuesGesture);
}
