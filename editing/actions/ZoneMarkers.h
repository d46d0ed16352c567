#pragma once

#include "engine/records/Zone.h"

/*  The markers of a zone as an edit found them, kept for its undo: view,
    selection and select mode, loop points, slice positions and their count.
    Restoring writes them back as kept, limited only where a kept value could
    not be valid for any zone (fractions outside 0..1, select mode outside 0..2,
    slice count outside 0..128), so that an undo gives the zone back exactly. */
struct ZoneMarkers
{
    double view_offset = 0.0;
    double view_length = 1.0;
    double select_offset = 0.0;
    double select_length = 0.0;
    int select_mode = 0;
    int loop_start = 0;
    int loop_end = 0;
    int cue_pos[Zone::maxCues] = {};
    int num_cues = 0;

    void save (const Zone& zone) noexcept;
    void restore (Zone& zone) const noexcept;
};

/*  The selection an edit leaves behind, in frames of the zone as it is after
    the edit: offset and length become fractions limited to 0..1 (both 0 for a
    zone without frames). */
void selectFrames (Zone& zone, juce::int64 offset, juce::int64 length) noexcept;
