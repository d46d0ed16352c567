// Zones exported as WAV files: what our own import reads back from them, the
// names they get and what a failed export leaves behind.

#include "files/export/ExportFileNames.h"
#include "files/export/ZoneWavFile.h"
#include "files/SampleFileImport.h"
#include "files/export/ExportTestFolder.h"
#include "support/FilesFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <unistd.h>

using exporttest::Folder;

namespace
{
    /** The fixture's program with a mapping, loop and slices that differ per zone. */
    void makeMappedProgram (Program& program)
    {
        filesfixture::fillProgram (program);

        // The settings differ by zone index, so a mix-up of zones would show: root keys are 40, 47
        // and 54, fine tunings -20, -5 and 10. Zone 2 is the one without a loop.
        for (int i = 0; i < program.get_num_zones(); ++i)
        {
            auto& zone = program.get_zone_unchecked (i);
            zone.midi_root_key = 40 + 7 * i;
            zone.lo_input_range.midi_key = 30 + i;
            zone.hi_input_range.midi_key = 90 - i;
            zone.lo_input_range.midi_vel = 5 + i;
            zone.hi_input_range.midi_vel = 120 - i;
            zone.midi_fine_tune = -20 + 15 * i;
            zone.set_mp_gain (-12 + 5 * i);
            zone.loop_mode = i == 2 ? 0 : 1;
            zone.loop_start = 100 + i;
            zone.loop_end = 600 + 3 * i;
            zone.num_cues = 3 + i;

            for (int c = 0; c < zone.num_cues; ++c)
                zone.cue_pos[c] = 10 + 150 * c + i;
        }
    }

    /** The fixture's program of three zones with sample data, named as given. */
    void fillWithZoneNames (Program& program, std::initializer_list<const char*> names)
    {
        filesfixture::fillProgram (program);
        int i = 0;

        // Names go to zones in list order through an unchecked index, so the list may hold no more
        // names than the program has zones.
        for (const auto* name : names)
            program.get_zone_unchecked (i++).set_name (name);
    }

    // Returns the import's own message, which callers compare with an empty string for success. A
    // new AudioFormatManager knows no formats, so they are registered first.
    juce::String readBack (Zone& zone, const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        return sampleimport::loadSampleFile (zone, file.getFullPathName(), -1, -1, true, formats);
    }
}

TEST_CASE ("Export names are legal, inside the folder and unique within an export", "[files][export]")
{
    // A forbidden character turns into one underscore, so the seven after "what" become seven.
    // Dots stay inside a longer name, but a name of just "." or ".." becomes "_", because as a
    // path it would mean a folder. Empty and blank names get a default word.
    const struct { const char* name; const char* cleaned; } cases[] = {
        { "Piano", "Piano" },
        { "a/../b", "a_.._b" },
        { "..", "_" },
        { ".", "_" },
        { "", "Untitled" },
        { "   ", "Untitled" },
        { "back\\slash", "back_slash" },
        { "tab\there\nnew", "tab_here_new" },
        { "what?*:<>|\"", "what_______" },
    };

    for (const auto& c : cases)
    {
        INFO (c.name);
        CHECK (exportnames::cleanFileName (c.name) == c.cleaned);
    }

    CHECK (exportnames::cleanFileName (juce::String::fromUTF8 (u8"Zöne")) == juce::String::fromUTF8 (u8"Zöne"));
    // The limit counts UTF-8 bytes, not characters: 300 two-byte letters are 600 bytes, so at most
    // 100 of them may stay.
    CHECK (exportnames::cleanFileName (juce::String::repeatedString (juce::String::fromUTF8 (u8"ö"), 300)).getNumBytesAsUTF8() <= 200);

    // The object remembers the names it has handed out and compares them without regard to case,
    // as some file systems do. The spelling asked for is kept while the number counts on: Kick,
    // kick 2, Kick 3. Cleaning happens inside take, as the empty name shows.
    exportnames::UniqueNames names;
    CHECK (names.take ("Kick", ".wav") == "Kick.wav");
    CHECK (names.take ("kick", ".wav") == "kick 2.wav");
    CHECK (names.take ("Kick", ".wav") == "Kick 3.wav");
    CHECK (names.take ("", ".wav") == "Untitled.wav");
    CHECK (names.take ("", ".wav") == "Untitled 2.wav");
}

TEST_CASE ("Zones exported as WAV read back through our import with the same samples, mapping, loop and slices", "[files][export]")
{
    Program program;
    makeMappedProgram (program);

    // The fixture's samples lie on the 16-bit grid (zones 0 and 2) or the 24-bit grid
    // (zone 1): each comes back exactly from a format that holds its grid.
    const struct { WavSampleFormat format; int bits; bool exact[3]; } cases[] = {
        { WavSampleFormat::int16,   16, { true, false, true } },
        { WavSampleFormat::int24,   24, { true, true,  true } },
        { WavSampleFormat::float32, 32, { true, true,  true } },
    };

    for (const auto& c : cases)
    {
        INFO ("bits " << c.bits);
        // A new folder for each format: files left by the previous one would make the export
        // number its names, and the check on getFileName would fail.
        Folder folder;
        juce::Array<juce::File> written;
        REQUIRE (exportZonesAsWav (program, folder["out"], c.format, &written) == "");
        REQUIRE (written.size() == 3);

        for (int i = 0; i < 3; ++i)
        {
            const auto& source = program.get_zone_unchecked (i);
            INFO ("zone " << i);
            CHECK (written[i].getParentDirectory() == folder["out"]);
            CHECK (written[i].getFileName() == exportnames::cleanFileName (source.get_name()) + ".wav");

            {
                // The stored format is checked in the file itself through the framework's reader.
                // createReaderFor takes over the released stream, and the block closes the file
                // before the import opens it.
                juce::WavAudioFormat wav;
                std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (written[i].createInputStream().release(), true));
                REQUIRE (reader != nullptr);
                CHECK ((int) reader->bitsPerSample == c.bits);
                CHECK (reader->usesFloatingPointData == (c.bits == 32));
            }

            Zone back;
            REQUIRE (readBack (back, written[i]) == "");
            CHECK (back.sample_rate == source.sample_rate);
            CHECK (back.num_channels == source.num_channels);
            // This and the slice count below are required rather than checked, because the loops
            // that follow index the read-back zone by the source's counts.
            REQUIRE (back.num_samples == source.num_samples);
            CHECK (back.midi_root_key == source.midi_root_key);
            CHECK (back.lo_input_range.midi_key == source.lo_input_range.midi_key);
            CHECK (back.hi_input_range.midi_key == source.hi_input_range.midi_key);
            CHECK (back.lo_input_range.midi_vel == source.lo_input_range.midi_vel);
            CHECK (back.hi_input_range.midi_vel == source.hi_input_range.midi_vel);
            CHECK (back.midi_fine_tune == source.midi_fine_tune);
            CHECK (back.mp_gain == source.mp_gain);
            CHECK (back.loop_mode == source.loop_mode);

            if (source.loop_mode != 0)
            {
                CHECK (back.loop_start == source.loop_start);
                CHECK (back.loop_end == source.loop_end);
            }

            REQUIRE (back.num_cues == source.num_cues);

            for (int s = 0; s < source.num_cues; ++s)
                CHECK (back.cue_pos[s] == source.cue_pos[s]);

            // One quantising step at the file's bit depth, 1/32768 for 16 bits. jmin caps the
            // depth at 24, so the 32-bit case shifts by 23 and not by 31, which would overflow a
            // signed int.
            const float step = 1.0f / (float) (1 << (juce::jmin (c.bits, 24) - 1));
            float largest = 0.0f;

            for (int ch = 0; ch < source.num_channels; ++ch)
                for (int f = 0; f < source.num_samples; ++f)
                    largest = juce::jmax (largest, std::abs (back.get_channel_data (ch)[f] - source.get_channel_data (ch)[f]));

            // Rounding to the nearest value moves a sample by half a step at most. The inexact
            // case is the 24-bit zone 1 written as 16 bits, where 1/65536 is allowed.
            if (c.exact[i])
                CHECK (largest == 0.0f);
            else
                CHECK (largest <= step * 0.5f);
        }
    }
}

TEST_CASE ("Zone names that would leave the folder or repeat export inside it under unique names", "[files][export]")
{
    Program program;
    fillWithZoneNames (program, { "a/../b", "..", "" });

    // The copy has sample data, so it is exported. Its name cleans to A_.._B, which differs from
    // zone 0's a_.._b by case alone and therefore gets the number 2.
    program.add_zone().copy_from (program.get_zone_unchecked (0));
    program.get_zone_unchecked (3).set_name ("A/../B");
    program.add_zone().set_name (juce::String ("bell") + juce::String::charToString (7));   // no sample data: skipped

    Folder folder;
    REQUIRE (exportZonesAsWav (program, folder["out"], WavSampleFormat::int16) == "");
    CHECK (folder.names (folder["out"]) == juce::StringArray { "A_.._B 2.wav", "Untitled.wav", "_.wav", "a_.._b.wav" });
    CHECK (folder.names (folder.root) == juce::StringArray { "out" });
}

TEST_CASE ("Zones exported as WAV take names of their own beside the files a folder holds, and replace only the one chosen", "[files][export]")
{
    Program program;
    // The dots belong to the names: the ".2" of "Kick v1.2" must not be taken for a file
    // extension, or the number would go in the wrong place.
    fillWithZoneNames (program, { "Kick v1.2", "kick v1.2", "Snare v1.3" });

    Folder folder;
    const auto out = folder["out"];
    REQUIRE (out.getChildFile ("Kick v1.2.wav").create().wasOk());
    REQUIRE (out.getChildFile ("Kick v1.2.wav").replaceWithText ("the musician's"));
    REQUIRE (out.getChildFile ("Snare v1.3.wav").createDirectory().wasOk());

    // Numbers step past names on disk as well as those given in this export: Kick v1.2.wav exists,
    // so zone 0 gets 2, and zone 1, equal but for case, gets 3. The folder counts as a taken name
    // too.
    REQUIRE (exportZonesAsWav (program, out, WavSampleFormat::int16) == "");
    CHECK (folder.names (out) == juce::StringArray { "Kick v1.2 2.wav", "Kick v1.2.wav", "Snare v1.3 2.wav", "Snare v1.3.wav", "kick v1.2 3.wav" });
    CHECK (out.getChildFile ("Kick v1.2.wav").loadFileAsString() == "the musician's");
    CHECK (out.getChildFile ("Snare v1.3.wav").isDirectory());

    // The file the musician chose, and agreed in the chooser to replace, is replaced.
    juce::Array<juce::File> written;
    // The second member of the target names the file for the first zone. The others still avoid
    // what is there: with 2 and 3 on disk from the first export, kick gets 4, and Snare, with its
    // folder and its 2, gets 3.
    REQUIRE (exportZonesAsWav (program, { out, out.getChildFile ("Kick v1.2.wav") }, WavSampleFormat::int16, &written) == "");
    CHECK (written[0] == out.getChildFile ("Kick v1.2.wav"));
    CHECK (written[1] == out.getChildFile ("kick v1.2 4.wav"));
    CHECK (written[2] == out.getChildFile ("Snare v1.3 3.wav"));
    CHECK (out.getChildFile ("Kick v1.2.wav").loadFileAsString() != "the musician's");
    CHECK (folder.names (out).size() == 7);
}

TEST_CASE ("A WAV export that fails leaves the old file and no half-written one, and says why", "[files][export]")
{
    Program program;
    filesfixture::fillProgram (program);
    Folder folder;

    SECTION ("a folder that cannot be created")
    {
        REQUIRE (folder["plain"].replaceWithText ("not a folder"));
        const auto error = exportZonesAsWav (program, folder["plain/out"], WavSampleFormat::int24);
        CHECK (error == "Cannot create folder " + folder["plain/out"].getFullPathName());
        CHECK (folder.names (folder.root) == juce::StringArray { "plain" });
    }

    SECTION ("a target that cannot be replaced")
    {
        // A folder of the target's name, with a file in it, cannot be replaced by a file.
        const auto target = folder["out"].getChildFile (exportnames::cleanFileName (program.get_zone_unchecked (0).get_name()) + ".wav");
        REQUIRE (target.getChildFile ("keep").create().wasOk());
        // writeZoneWavFile is called directly, since exportZonesAsWav would step aside to a free
        // name instead of meeting the obstacle.
        const auto error = writeZoneWavFile (program.get_zone_unchecked (0), target, WavSampleFormat::int16);
        CHECK (error == "Cannot write sample file " + target.getFullPathName());
        CHECK (target.getChildFile ("keep").existsAsFile());
        CHECK (folder.names (folder["out"]).size() == 1);
    }

    SECTION ("a zone without sample data over an existing file")
    {
        const auto target = folder["old.wav"];
        REQUIRE (target.replaceWithText ("old"));
        // The missing data has to be noticed before the target is opened for writing, or the old
        // text would be gone.
        CHECK (writeZoneWavFile (Zone(), target, WavSampleFormat::int16) == "Zone has no sample data");
        CHECK (target.loadFileAsString() == "old");

        Program empty;
        empty.add_zone();
        CHECK (exportZonesAsWav (empty, folder["none"], WavSampleFormat::int16) == "No zone with sample data to export");
        CHECK_FALSE (folder["none"].exists());
    }

    SECTION ("a read-only folder")
    {
        if (geteuid() == 0)
            return;   // the superuser writes anywhere

        const auto target = folder["ro/old.wav"];
        REQUIRE (target.create().wasOk());
        REQUIRE (target.replaceWithText ("old"));
        // The call is not recursive, so old.wav itself stays writable. A writer that opened it in
        // place would succeed and lose the old text; the error expected here needs one that first
        // makes another file in the folder.
        REQUIRE (folder["ro"].setReadOnly (true));
        CHECK (writeZoneWavFile (program.get_zone_unchecked (0), target, WavSampleFormat::int16).isNotEmpty());
        CHECK (target.loadFileAsString() == "old");
        CHECK (folder.names (folder["ro"]) == juce::StringArray { "old.wav" });
        // Write access is given back so that the folder and its file can be deleted.
        folder["ro"].setReadOnly (false);
    }
}
