/*
 * Exports the slices of a zone to a MIDI file and compares the result with expected event lists.
 * Two readers, a Python script run as a child process and JUCE's MidiFile, turn the same file into
 * the same text lines, so one expected list serves both. The remaining tests cover refused
 * exports, which report a message and leave the target file as it was, and the beat count that the
 * commands hand to the export.
 */
#include "support/SampleEditorFixture.h"
#include "editing/export/SlicesMidiFile.h"

#include <juce_audio_basics/juce_audio_basics.h>

using namespace editingfixture;
using namespace sampleeditorfixture;

namespace
{
    /** What the standard-library reader prints for the file, one event per line. */
    juce::StringArray readWithPython (const juce::File& file)
    {
        juce::ChildProcess python;
        const auto script = juce::File (ZORNA_TEST_SOURCE_DIR).getChildFile ("editing/export/read_midi_file.py");
        REQUIRE (python.start (juce::StringArray { ZORNA_TEST_PYTHON3, script.getFullPathName(), file.getFullPathName() }));
        // Reading to the end comes before the wait: a child whose output pipe fills up would
        // otherwise block and run into the timeout.
        const auto output = python.readAllProcessOutput();
        REQUIRE (python.waitForProcessToFinish (30000));
        INFO (output);
        CHECK (python.getExitCode() == 0);

        juce::StringArray lines;
        // Trimmed because addLines turns a closing line break into an extra empty entry, and the
        // list would then differ from the expected one.
        lines.addLines (output.trim());
        return lines;
    }

    /** The same events as JUCE's reader sees them, in the reader script's words. */
    juce::StringArray readWithJuce (const juce::File& file)
    {
        juce::FileInputStream in (file);
        REQUIRE (in.openedOk());
        juce::MidiFile midi;
        int format = -1;
        // With true, JUCE pairs note-ons with note-offs. Its reader also sorts note-offs before
        // note-ons of the same tick, so this list alone would not reveal a wrong order there.
        REQUIRE (midi.readFrom (in, true, &format));

        juce::StringArray lines;
        lines.add ("header " + juce::String (format) + " " + juce::String (midi.getNumTracks()) + " " + juce::String (midi.getTimeFormat()));

        for (int t = 0; t < midi.getNumTracks(); ++t)
        {
            const auto& track = *midi.getTrack (t);

            for (int i = 0; i < track.getNumEvents(); ++i)
            {
                const auto& m = track.getEventPointer (i)->message;
                // Time stamps stay in ticks as long as they are not converted to seconds, so
                // rounding gives the whole number stored in the file.
                const auto tick = juce::String (juce::roundToInt (m.getTimeStamp()));

                // Seconds per quarter become microseconds: 0.5 s at 120 prints 500000. A note-on
                // with velocity 0 counts as a note-off here, and events of other kinds are
                // skipped.
                if (m.isTempoMetaEvent())
                    lines.add ("tempo " + tick + " " + juce::String (juce::roundToInt (m.getTempoSecondsPerQuarterNote() * 1.0e6)));
                else if (m.isNoteOn())
                    lines.add ("on " + tick + " " + juce::String (m.getChannel()) + " " + juce::String (m.getNoteNumber()) + " " + juce::String (m.getVelocity()));
                else if (m.isNoteOff())
                    lines.add ("off " + tick + " " + juce::String (m.getChannel()) + " " + juce::String (m.getNoteNumber()) + " " + juce::String (m.getVelocity()));
                else if (m.isEndOfTrackMetaEvent())
                    lines.add ("end " + tick);
            }
        }

        return lines;
    }

    struct Case
    {
        const char* what;
        int frames;
        std::vector<int> cues;
        bool white;
        int beats;
        double tempo;
        std::vector<const char*> events;
    };
}

TEST_CASE ("Slices export as a standard MIDI file with one note per slice at its time", "[editing][export][midi]")
{
    // At 120, 22050 frames make one beat of 960 ticks. A note ends slightly before the next one
    // starts, as in off 956 before on 960, while the last one runs to the end of the zone. Six
    // beats scale the ticks by 6/4, so 960 becomes 1440 and 3840 becomes 5760; 8, 2 and 1 beats
    // leave them unscaled. A note lasts at least one tick, even when the lead or the zone's end
    // leaves it no room: off 1921 after on 1920.
    const std::vector<Case> cases {
        { "three slices, 8 beats at 120", 88200, { 0, 22050, 44100 }, false, 8, 120.0,
          { "header 1 1 960", "tempo 0 500000", "on 0 1 60 127", "off 956 1 60 0", "on 960 1 61 127",
            "off 1916 1 61 0", "on 1920 1 62 127", "off 3840 1 62 0", "end 3840" } },
        { "white keys", 88200, { 0, 22050, 44100 }, true, 8, 120.0,
          { "header 1 1 960", "tempo 0 500000", "on 0 1 60 127", "off 956 1 60 0", "on 960 1 62 127",
            "off 1916 1 62 0", "on 1920 1 64 127", "off 3840 1 64 0", "end 3840" } },
        { "6 beats stretch the whole bar to six", 88200, { 0, 22050 }, false, 6, 120.0,
          { "header 1 1 960", "tempo 0 500000", "on 0 1 60 127", "off 1433 1 60 0", "on 1440 1 61 127", "off 5760 1 61 0", "end 5760" } },
        { "2 beats, fewer than a bar", 88200, { 0, 22050 }, false, 2, 120.0,
          { "header 1 1 960", "tempo 0 500000", "on 0 1 60 127", "off 956 1 60 0", "on 960 1 61 127", "off 3840 1 61 0", "end 3840" } },
        { "1 beat", 44100, { 0, 22050 }, false, 1, 120.0,
          { "header 1 1 960", "tempo 0 500000", "on 0 1 60 127", "off 956 1 60 0", "on 960 1 61 127", "off 1920 1 61 0", "end 1920" } },
        { "a tempo that is no number counts as 120", 44100, { 0 }, false, 8, std::nan (""),
          { "header 1 1 960", "tempo 0 500000", "on 0 1 60 127", "off 1920 1 60 0", "end 1920" } },
        { "a last slice on the last frame", 44100, { 0, 44100 }, false, 8, 120.0,
          { "header 1 1 960", "tempo 0 500000", "on 0 1 60 127", "off 1916 1 60 0", "on 1920 1 61 127", "off 1921 1 61 0", "end 1921" } },
        { "slices closer than the note-off lead", 44100, { 0, 50, 22050 }, false, 8, 60.0,
          { "header 1 1 960", "tempo 0 1000000", "on 0 1 60 127", "off 1 1 60 0", "on 1 1 61 127",
            "off 478 1 61 0", "on 480 1 62 127", "off 960 1 62 0", "end 960" } },
    };

    ScratchFolder scratch;

    for (const auto& c : cases)
    {
        DYNAMIC_SECTION (c.what)
        {
            Zorna processor;
            auto& zone = setUpZone (processor, c.frames);
            setCues (zone, c.cues);
            zone.cue_white = c.white ? 1 : 0;
            const auto file = scratch["slices.mid"];
            // Older content lies in the target first, so an export that appended to it or left it
            // in place would not read back as expected.
            REQUIRE (file.replaceWithText ("an older file"));

            // An empty string means success; a failure returns its message.
            CHECK (writeSlicesMidiFile (zone, file, c.beats, c.tempo).isEmpty());

            const juce::StringArray expected (c.events.data(), (int) c.events.size());
            CHECK (readWithPython (file) == expected);
            CHECK (readWithJuce (file) == expected);
        }
    }
}

TEST_CASE ("A slice export that cannot be made reports why and keeps the file that was there", "[editing][export][midi]")
{
    ScratchFolder scratch;
    Zorna processor;

    SECTION ("no slices, or no frames")
    {
        for (int frames : { 1000, 0 })
        {
            auto& zone = setUpZone (processor, frames);
            // The zone without frames gets two cues, so its refusal cannot come from a lack of
            // cues.
            setCues (zone, frames > 0 ? std::vector<int> {} : std::vector<int> { 0, 0 });
            const auto file = scratch["slices.mid"];
            REQUIRE (file.replaceWithText ("keep"));
            CHECK (writeSlicesMidiFile (zone, file, 8, 120.0) == "Not enough cues to generate a midi file");
            CHECK (file.loadFileAsString() == "keep");
        }
    }

    SECTION ("a folder that does not exist")
    {
        auto& zone = setUpZone (processor, 1000);
        // Frames and cues are valid here, which leaves the folder as the sole reason to fail.
        setCues (zone, { 0, 500 });
        const auto file = scratch["missing"].getChildFile ("slices.mid");
        CHECK (writeSlicesMidiFile (zone, file, 8, 120.0) == "Cannot open output midi file for writing");
        CHECK_FALSE (file.exists());
    }

    SECTION ("the beats the commands pass")
    {
        Zone zone;
        // A fresh zone yields 8, the count most cases above use; a changed mp_num_ticks is passed
        // on.
        CHECK (slicesMidiBeatsOf (zone) == 8);
        zone.mp_num_ticks = 16;
        CHECK (slicesMidiBeatsOf (zone) == 16);
    }
}
