#include "editing/export/SlicesMidiFile.h"
#include "editing/actions/SliceKeys.h"
#include "engine/records/Zone.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <cmath>

namespace
{
    constexpr int ticksPerQuarterNote = 960;
    constexpr int noteOffLeadFrames = 100;     // a slice's note ends this early, so notes never overlap
    constexpr double largestTick = 0x0fffffff; // the largest time a MIDI file can state

    double tempoToUse (double tempo) noexcept
    {
        if (! std::isfinite (tempo) || tempo <= 0.0)
            return 120.0;

        return juce::jlimit (1.0, 1000.0, tempo);
    }

    /** Converts frame positions to ticks for the beat count and tempo. */
    class TickScale
    {
    public:
        TickScale (const Zone& zone, int beatCount, double tempo)
            : beats (beatCount),
              groups (beatCount / 4),
              framesPerBeat (juce::jmax (1.0, std::nearbyint ((double) zone.sample_rate * 60.0 / tempo)))
        {
        }

        double tickOf (juce::int64 frame) const noexcept
        {
            // Whole bars of 4 beats stretch to the beat count given; fewer than 4 beats
            // would give no whole bar (a division by zero), so they take one beat per
            // beat's worth of frames, as a whole number of bars does.
            const double tick = groups > 0 ? (double) frame / (4.0 * groups * framesPerBeat) * beats * ticksPerQuarterNote
                                           : (double) frame / framesPerBeat * ticksPerQuarterNote;
            return juce::jlimit (0.0, largestTick, tick);
        }

        /** The tick of a note-off meant for frame, at least a tick after its note-on
            at frame noteOn: readers put a note-off before a note-on of the same
            tick, which would leave the note hanging. */
        double noteOffTick (juce::int64 frame, juce::int64 noteOn) const noexcept
        {
            return juce::jmax (tickOf (frame), tickOf (noteOn) + 1.0);
        }

    private:
        const int beats;
        const int groups;
        const double framesPerBeat;
    };

    int noteOfSlice (const Zone& zone, int slice) noexcept
    {
        return (zone.midi_root_key + sliceKeyOffset (slice, zone.cue_white != 0)) & 0x7f;
    }
}

int slicesMidiBeatsOf (const Zone& zone) noexcept
{
    return zone.mp_num_ticks != 0 ? zone.mp_num_ticks : 8;
}

juce::String writeSlicesMidiFile (const Zone& zone, const juce::File& file, int beats, double tempo)
{
    const int count = juce::jlimit (0, Zone::maxCues, zone.num_cues);

    if (zone.num_samples <= 0 || count <= 0)
        return "Not enough cues to generate a midi file";

    tempo = tempoToUse (tempo);
    const TickScale scale (zone, beats, tempo);

    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent ((int) (60000.0 / tempo * 1000.0)), 0.0);

    for (int i = 0; i < count; ++i)
    {
        const juce::int64 position = zone.cue_pos[i];

        if (i > 0)
            track.addEvent (juce::MidiMessage::noteOff (1, noteOfSlice (zone, i - 1), (juce::uint8) 0),
                            scale.noteOffTick (position - noteOffLeadFrames, zone.cue_pos[i - 1]));

        track.addEvent (juce::MidiMessage::noteOn (1, noteOfSlice (zone, i), (juce::uint8) 127), scale.tickOf (position));
    }

    track.addEvent (juce::MidiMessage::noteOff (1, noteOfSlice (zone, count - 1), (juce::uint8) 0),
                    scale.noteOffTick (zone.num_samples, zone.cue_pos[count - 1]));
    track.updateMatchedPairs();

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerQuarterNote);
    midi.addTrack (track);

    // Written beside the target and moved over it only when complete, so a failed
    // export never leaves a damaged file or loses the previous one.
    juce::TemporaryFile temporary (file);

    {
        juce::FileOutputStream out (temporary.getFile(), 32768);

        if (! out.openedOk())
            return "Cannot open output midi file for writing";

        if (! midi.writeTo (out, 1))
            return "Cannot open output midi file for writing";

        out.flush();

        if (out.getStatus().failed())
            return "Cannot open output midi file for writing";
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return "Cannot open output midi file for writing";

    return {};
}
