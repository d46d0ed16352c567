// The wave property edit: every value sanitised on its way into the zones, ranges
// that never empty, one undo step per edit (a drag's steps joined), and undo that
// gives the bank back byte for byte.

#include "support/EditingFixture.h"
#include "editing/actions/WavePropertyActions.h"

#include <cmath>
#include <limits>

using namespace editingfixture;

namespace
{
    // Reaches straight into program 0 with an unchecked index, so the caller must already have
    // filled that program with more than z zones.
    Zone& zoneAt (Zorna& p, int z) { return p.getProgramRecord (0)->get_zone_unchecked (z); }
}

// Every row writes one raw value to zones 0 and 2 of a newly filled program and reads both back
// through waveproperties::read. The comparison is exact, so a row fixes both the limit and the
// rounding.
TEST_CASE ("Wave property values are sanitised before any zone stores them", "[editing][waveproperties]")
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Out-of-range values stop at the nearer limit: 150 dB of gain becomes 96 and key 200 becomes
    // 119, the top key, while velocities run up to 127. NaN needs handling of its own because it
    // compares false with both limits and would slip through a plain clamp. Its replacement
    // depends on the property: 0 for gain, 100 for keyCents and 1 for crossfadeLength.
    const struct { WaveProperty property; double value; double stored; } cases[] = {
        { WaveProperty::gain,            150.0,  96.0 },
        { WaveProperty::gain,           -500.0, -96.0 },
        { WaveProperty::gain,             -6.5,  -6.0 },     // halves to the even neighbour
        { WaveProperty::gain,              7.5,   8.0 },
        { WaveProperty::gain,              nan,   0.0 },     // NaN takes the new zone's value
        { WaveProperty::pan,            -300.0, -100.0 },
        { WaveProperty::coarseTune,       40.0,  36.0 },
        { WaveProperty::fineTune,        -60.0, -50.0 },
        { WaveProperty::keyCents,       2000.0, 1200.0 },
        { WaveProperty::keyCents,          nan, 100.0 },
        { WaveProperty::crossfadeLength,   1.5,   1.0 },
        { WaveProperty::crossfadeLength,  -0.2,   0.0 },
        { WaveProperty::crossfadeLength,   nan,   1.0 },
        { WaveProperty::tempoTicks,     2000.0, 999.0 },
        { WaveProperty::tempoTicks,       -3.0,   0.0 },
        { WaveProperty::tempoSync,         5.0,   1.0 },
        { WaveProperty::loopMode,          9.0,   6.0 },
        { WaveProperty::offBy,          5000.0, 999.0 },
        { WaveProperty::group,            -1.0,   0.0 },
        { WaveProperty::rootKey,         200.0, 119.0 },
        { WaveProperty::trigger,          -1.0,   0.0 },
        { WaveProperty::highKey,         127.0, 119.0 },
        { WaveProperty::lowVelocity,    -10.0,    0.0 },
        { WaveProperty::highVelocity,    300.0, 127.0 },
    };

    for (const auto& c : cases)
    {
        INFO ("property " << (int) c.property << " value " << c.value);
        // A new processor for each row keeps one row's stored value from hiding a write that never
        // happened in the next.
        Zorna processor;
        fillProgram (*processor.getProgramRecord (0), "Piano", 3, 1);

        // Zone 1 is left out, so the set has a gap and the write can't be a plain run from the
        // first zone to the last. The final false marks an edit that stands alone and is no step
        // of a drag.
        REQUIRE (editing::setWaveProperty (processor, 0, setOf ({ 0, 2 }), c.property, c.value, false));
        CHECK (waveproperties::read (zoneAt (processor, 0), c.property) == c.stored);
        CHECK (waveproperties::read (zoneAt (processor, 2), c.property) == c.stored);
        // The derived values stay in step with what gain and pan store.
        CHECK (zoneAt (processor, 0).mp_gain_linear == std::pow (10.0f, (float) zoneAt (processor, 0).mp_gain / 20.0f));
        // Pan -100 to 100 maps to 0 to 1: the row that stores -100 gives 0, and the centre gives
        // 0.5. There is no tolerance, so the stored value has to be computed with the same float
        // arithmetic as here.
        CHECK (zoneAt (processor, 0).mp_pan_position == (float) zoneAt (processor, 0).mp_pan / 100.0f * 0.5f + 0.5f);
    }
}

// Each row sets a starting range on two zones, moves one end and checks both ends. With 36 to 84,
// low 90 passes the high end and pulls it up to 90, leaving a range of one key; low 40 stays
// inside and leaves 84 alone.
TEST_CASE ("A range end moved past the other end takes it along, so the zone still sounds", "[editing][waveproperties]")
{
    // low, high before; the edit; low, high after
    const struct { int low, high; WaveProperty property; int value; int lowAfter, highAfter; } cases[] = {
        { 36, 84, WaveProperty::lowKey,       90, 90, 90 },
        { 36, 84, WaveProperty::lowKey,       40, 40, 84 },
        { 36, 84, WaveProperty::highKey,      20, 20, 20 },
        { 36, 84, WaveProperty::highKey,      60, 36, 60 },
        { 10, 100, WaveProperty::lowVelocity, 127, 127, 127 },
        { 10, 100, WaveProperty::highVelocity,  0,   0,   0 },
        { 10, 100, WaveProperty::highVelocity, 50,  10,  50 },
    };

    for (const auto& c : cases)
    {
        INFO ("edit " << (int) c.property << " to " << c.value);
        Zorna processor;
        fillProgram (*processor.getProgramRecord (0), "Piano", 2, 1);
        // The same loop serves key and velocity rows, so the pair of ends to set and read is
        // chosen from the edited property.
        const bool keys = c.property == WaveProperty::lowKey || c.property == WaveProperty::highKey;
        const auto low = keys ? WaveProperty::lowKey : WaveProperty::lowVelocity;
        const auto high = keys ? WaveProperty::highKey : WaveProperty::highVelocity;

        for (int z = 0; z < 2; ++z)
        {
            // High is opened to the top before low is written, then brought down to its real
            // value. In this order low never stands above high on the way, so neither write can
            // push the other end, whatever range fillProgram left.
            waveproperties::write (zoneAt (processor, z), high, 127);
            waveproperties::write (zoneAt (processor, z), low, c.low);
            waveproperties::write (zoneAt (processor, z), high, c.high);
        }

        REQUIRE (waveproperties::read (zoneAt (processor, 1), low) == c.low);
        REQUIRE (waveproperties::read (zoneAt (processor, 1), high) == c.high);
        // Taken after the range is set up, so the undo check below compares with the row's own low
        // and high and not with the filled program's.
        const auto before = imageOf (processor);
        REQUIRE (editing::setWaveProperty (processor, 0, setOf ({ 0, 1 }), c.property, c.value, false));

        for (int z = 0; z < 2; ++z)
        {
            CHECK (waveproperties::read (zoneAt (processor, z), low) == c.lowAfter);
            CHECK (waveproperties::read (zoneAt (processor, z), high) == c.highAfter);
        }

        // One undo gives back both ends.
        checkUndoAndRedo (processor, before);
    }
}

TEST_CASE ("Each wave property edit is one undo step over every zone it wrote, a drag's steps join one", "[editing][waveproperties][undo]")
{
    Zorna processor;
    fillProgram (*processor.getProgramRecord (0), "Piano", 4, 1);
    // Catch runs this setup again for each section. Starting from an empty history means that
    // canUndo at a section's end speaks only of the edits made in it.
    processor.getUndoManager().clearUndoHistory();
    zoneAt (processor, 1).set_mp_gain (-12);
    // Zones 1 and 3 start from different gains, so undo must keep a value for each zone. Writing
    // the field directly also leaves mp_gain_linear behind, and undo has to bring back that
    // mismatched pair instead of deriving it anew from 5.
    zoneAt (processor, 3).mp_gain = 5;          // as a file without the derived value would leave it
    const auto before = imageOf (processor);
    ZoneView view;
    processor.addView (&view);

    SECTION ("one edit over a set, indices past the zones skipped")
    {
        // The program has zones 0 to 3, so 9 names nothing. The edit still returns true because
        // zones 1 and 3 were written.
        REQUIRE (editing::setWaveProperty (processor, 0, setOf ({ 1, 3, 9 }), WaveProperty::gain, -6, false));
        CHECK (zoneAt (processor, 1).mp_gain == -6);
        CHECK (zoneAt (processor, 3).mp_gain == -6);
        CHECK (zoneAt (processor, 0).mp_gain == 0);
        CHECK (processor.getUndoDescription() == "Set Gain");
        // The views hear one change for each written zone, in index order, and nothing for index
        // 9.
        CHECK (view.seen == std::vector<std::string> { "changed 0 1", "changed 0 3" });
        checkUndoAndRedo (processor, before);
    }

    SECTION ("a drag's steps are one step; the next gesture is a step of its own")
    {
        // With true as the last argument the steps -10, -8 and -4 collapse into one entry that
        // still holds the values from before the first step, -12 and 5.
        for (int v : { -10, -8, -4 })
            editing::setWaveProperty (processor, 0, setOf ({ 1, 3 }), WaveProperty::gain, v, true);

        const auto afterDrag = imageOf (processor);
        // Another property never joins, even as part of a gesture.
        editing::setWaveProperty (processor, 0, setOf ({ 1, 3 }), WaveProperty::pan, 30, true);
        CHECK (zoneAt (processor, 1).mp_pan == 30);

        // The first undo takes back only the pan, which lands on the image taken after the drag.
        // The second takes back all three gain steps at once, and no third step is left.
        processor.undoLastAction();
        CHECK (imageOf (processor) == afterDrag);
        processor.undoLastAction();
        CHECK (imageOf (processor) == before);
        CHECK_FALSE (processor.canUndo());
    }

    SECTION ("a set naming no zone writes nothing and leaves no step")
    {
        // False means that nothing was written: here for a set beyond the last zone, then for an
        // empty set, then for a program index past the bank.
        CHECK_FALSE (editing::setWaveProperty (processor, 0, setOf ({ 7 }), WaveProperty::gain, 3, false));
        CHECK_FALSE (editing::setWaveProperty (processor, 0, {}, WaveProperty::gain, 3, false));
        CHECK_FALSE (editing::setWaveProperty (processor, 200, setOf ({ 0 }), WaveProperty::gain, 3, false));
        CHECK (imageOf (processor) == before);
        CHECK_FALSE (processor.canUndo());
    }

    SECTION ("undo refuses when a zone it wrote is gone, and the history goes")
    {
        editing::setWaveProperty (processor, 0, setOf ({ 2, 3 }), WaveProperty::rootKey, 70, false);
        // Deleting on the record itself bypasses the undo history, so the recorded edit still
        // refers to zone 3.
        processor.getProgramRecord (0)->delete_zone (3);
        // The action has to find that zone 3 is gone before it restores zone 2, otherwise the root
        // key of zone 2 would go back alone. A refused undo makes the undo manager drop its whole
        // history.
        processor.getUndoManager().undo();
        CHECK (zoneAt (processor, 2).midi_root_key == 70);     // no half undo
        CHECK_FALSE (processor.canUndo());
    }

    SECTION ("with undo off the value is written and nothing is kept")
    {
        processor.setUndoEnabled (false);
        REQUIRE (editing::setWaveProperty (processor, 0, setOf ({ 0 }), WaveProperty::loopMode, 5, false));
        CHECK (zoneAt (processor, 0).loop_mode == 5);
        CHECK_FALSE (processor.canUndo());
        processor.setUndoEnabled (true);     // the setting is kept for the next instance
    }

    // The view is a local declared after the processor and is destroyed first, so it's
    // unregistered here before the processor could be left with a dangling pointer.
    processor.removeView (&view);
}
