// Programs exported as SFZ: the text, the sample files beside it, and what the
// SFZ import script of the tests makes of them.

#include "support/BackgroundWorkFixture.h"
#include "files/export/SfzProgramFile.h"
#include "files/export/ExportFileNames.h"
#include "files/export/ExportTestFolder.h"
#include "processor/Zorna.h"
#include "scripting/engine/ZornaScriptEngine.h"
#include "support/FilesFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <unistd.h>

using exporttest::Folder;

namespace
{
    // Fills a program with three zones whose settings mostly differ from zone to zone, so a field
    // that is dropped, or taken from the wrong zone, shows up in the comparisons below. Keys run
    // 36 to 47, 48 to 59 and 60 to 71, without overlap.
    void makeProgram (Program& program)
    {
        filesfixture::fillProgram (program, "Keys v1.2");
        // One loop mode per zone, indexed by zone number, so the fixture must not hold more than
        // three zones. In the exported text 1 appears as loop_continuous, 0 as no_loop and 4 as
        // loop_sustain.
        const int modes[] = { 1, 0, 4 };

        for (int i = 0; i < program.get_num_zones(); ++i)
        {
            auto& zone = program.get_zone_unchecked (i);
            zone.midi_root_key = 48 + 12 * i;
            zone.lo_input_range.midi_key = 36 + 12 * i;
            zone.hi_input_range.midi_key = 47 + 12 * i;
            zone.lo_input_range.midi_vel = 10 + i;
            zone.hi_input_range.midi_vel = 100 + i;
            // Runs 7, -2, -11 while the coarse tune below runs -1, 0, 1, so both signs are covered
            // and the two tunings cannot be swapped unnoticed.
            zone.midi_fine_tune = 7 - 9 * i;
            zone.midi_coarse_tune = i - 1;
            zone.set_mp_gain (-3 * i);
            zone.set_mp_pan (-40 + 30 * i);
            zone.loop_mode = modes[i];
            zone.loop_start = 50 + i;
            // The end is one past the last looped frame: zone 0 has 400 here and the SFZ text must
            // say loop_end=399.
            zone.loop_end = 400 + i;
            zone.num_cues = 2;
            zone.cue_pos[0] = 0;
            zone.cue_pos[1] = 300;
        }
    }
}

TEST_CASE ("The SFZ file is named after the program, or the folder, with the name kept whole", "[files][export]")
{
    // An empty program name falls back to the folder's name. Slashes and control characters each
    // become an underscore, dots inside a name stay, and a name of dots alone becomes a single
    // underscore. Cutting at the last dot would turn "Piano v1.2" into "Piano v1".
    const struct { const char* program; const char* folder; const char* file; } cases[] = {
        { "Piano v1.2", "out", "Piano v1.2.sfz" },
        { "Strings", "out", "Strings.sfz" },
        { "", "My Export.d", "My Export.d.sfz" },
        { "a/../b", "out", "a_.._b.sfz" },
        { "..", "out", "_.sfz" },
        { "\x01\x02", "out", "__.sfz" },
    };

    for (const auto& c : cases)
    {
        INFO (c.program);
        Program program;
        makeProgram (program);
        program.set_name (c.program);
        Folder folder;
        juce::Array<juce::File> written;
        // An empty string means success; otherwise the result is the error text. The list receives
        // the sample files in zone order and then the SFZ file, which is why these tests take it
        // with getLast().
        REQUIRE (exportSfzProgram (program, folder[c.folder], 16, &written) == "");
        CHECK (written.getLast() == folder[c.folder].getChildFile (c.file));
        CHECK (written.getLast().existsAsFile());
    }
}

TEST_CASE ("Programs whose names differ after a dot export into one folder as their own files, and no export replaces a file there unasked", "[files][export]")
{
    Folder folder;
    const auto out = folder["out"];

    /** Every file of the folder with its content, to see that none changed. */
    const auto contents = [&]
    {
        juce::StringPairArray all;

        for (const auto& name : folder.names (out))
        {
            juce::MemoryBlock bytes;
            REQUIRE (out.getChildFile (name).loadFileAsData (bytes));
            all.set (name, bytes.toBase64Encoding());
        }

        return all;
    };

    // This file stands in the folder before the first export and has the name zone 0 will ask for,
    // so that zone's sample has to move on to "Mine 2.wav", then "Mine 3.wav" in the second round.
    REQUIRE (out.getChildFile ("Mine.wav").create().wasOk());
    REQUIRE (out.getChildFile ("Mine.wav").replaceWithText ("the musician's"));

    for (const auto* name : { "Pad v1.2", "Pad v1.3" })
    {
        INFO (name);
        Program program;
        makeProgram (program);
        program.set_name (name);
        // Three ways to collide: with a file that was already there, with the stem of the
        // program's own SFZ file, and with the nameless zone of the other export. Zone 1 may still
        // become "Pad v1.2.wav" beside "Pad v1.2.sfz", because the extensions differ.
        program.get_zone_unchecked (0).set_name ("Mine");
        program.get_zone_unchecked (1).set_name ("Pad v1.2");
        program.get_zone_unchecked (2).set_name ({});
        // Taken anew in each round, so the second export is also checked against the files the
        // first one wrote.
        const auto before = contents();

        juce::Array<juce::File> written;
        REQUIRE (exportSfzProgram (program, out, 24, &written) == "");
        CHECK (written.getLast().getFileName() == juce::String (name) + ".sfz");

        // What was there is untouched: the new files all have names of their own.
        for (const auto& key : before.getAllKeys())
            CHECK (contents()[key] == before[key]);

        for (const auto& file : written)
            CHECK_FALSE (before.containsKey (file.getFileName()));

        const auto text = written.getLast().loadFileAsString();

        // The text must name the file as it was really written, number included. The line break in
        // the search keeps a longer name from passing as a match.
        for (int i = 0; i < 3; ++i)
            CHECK (text.contains ("sample=" + written[i].getFileName() + "\n"));
    }

    // Nine files: the musician's one, plus three samples and one SFZ file from each export. A
    // space sorts before a dot, hence "Mine 2.wav" ahead of "Mine.wav".
    CHECK (folder.names (out) == juce::StringArray { "Mine 2.wav", "Mine 3.wav", "Mine.wav", "Pad v1.2 2.wav", "Pad v1.2.sfz",
                                                     "Pad v1.2.wav", "Pad v1.3.sfz", "Untitled 2.wav", "Untitled.wav" });

    // Catch2 runs the test case from the top for each section, so both start from a new folder
    // with those nine files.
    Program again;
    makeProgram (again);
    again.set_name ("Pad v1.2");
    juce::Array<juce::File> written;

    SECTION ("a second export of the same program")
    {
        REQUIRE (exportSfzProgram (again, out, 16, &written) == "");
        CHECK (written.getLast().getFileName() == "Pad v1.2 2.sfz");
        CHECK (folder.names (out).size() == 9 + 4);
    }

    SECTION ("the SFZ file the musician agreed to replace")
    {
        const auto chosen = out.getChildFile ("Pad v1.2.sfz");
        // Naming the chosen file beside the folder permits replacing that one file. The samples
        // still take free names, so the folder grows by three files and not four.
        REQUIRE (exportSfzProgram (again, { out, chosen }, 16, &written) == "");
        CHECK (written.getLast() == chosen);
        CHECK (folder.names (out).size() == 9 + 3);
        // The new sample's name was free until now, so finding it proves that the old text was
        // replaced.
        CHECK (chosen.loadFileAsString().contains ("sample=" + written[0].getFileName() + "\n"));
    }
}

TEST_CASE ("An SFZ export writes the text and its samples at the bit depth asked, and imports back as the same zones", "[files][export][scripting]")
{
    Program program;
    makeProgram (program);

    for (const int bits : { 16, 24 })
    {
        INFO ("bits " << bits);
        // A new folder for each bit depth: in a shared one the second pass would find "Keys
        // v1.2.sfz" taken and write "Keys v1.2 2.sfz".
        Folder folder;
        juce::Array<juce::File> written;
        REQUIRE (exportSfzProgram (program, folder["out"], bits, &written) == "");
        REQUIRE (written.size() == 4);
        const auto sfz = written.getLast();
        CHECK (sfz == folder["out/Keys v1.2.sfz"]);

        const auto text = sfz.loadFileAsString();
        CHECK (text.contains ("\n<region>\nlokey=36 hikey=47 pitch_keycenter=48\nlovel=10 hivel=100\ntune=7 transpose=-1 pitch_keytrack="));
        CHECK (text.contains ("loop_mode=loop_continuous loop_start=50 loop_end=399\n"));
        CHECK (text.contains ("loop_mode=no_loop\n"));
        CHECK (text.contains ("loop_mode=loop_sustain loop_start=52 loop_end=401\n"));
        CHECK (text.contains ("ampeg_attack="));
        CHECK (text.contains ("sample=" + written[0].getFileName() + "\n"));

        juce::WavAudioFormat wav;

        for (int i = 0; i < 3; ++i)
        {
            // The reader takes over the released stream, and the true flag has it deleted even
            // when no reader can be made.
            std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (written[i].createInputStream().release(), true));
            REQUIRE (reader != nullptr);
            CHECK ((int) reader->bitsPerSample == bits);
            CHECK (written[i].getParentDirectory() == folder["out"]);
        }

        // Back through the SFZ import script of the tests, into a processor of its own.
        Zorna processor;
        // The script has to run before the load below, since it is what reads the SFZ file.
        const auto error = processor.getScriptEngine().execute (juce::File (ZORNA_TEST_FORMATS_PATH).getChildFile ("sfz_format.lua"));
        REQUIRE (error.isEmpty());
        REQUIRE (waitfor::loadProgramFile (processor, 3, sfz) == "");
        const auto& back = *processor.getProgramRecord (3);
        REQUIRE (back.get_num_zones() == 3);
        CHECK (back.get_name() == "Keys v1.2");

        for (int i = 0; i < 3; ++i)
        {
            const auto& a = program.get_zone_unchecked (i);
            const auto& b = back.get_zone_unchecked (i);
            INFO ("zone " << i);
            CHECK (b.get_name() == written[i].getFileNameWithoutExtension());
            CHECK (b.lo_input_range.midi_key == a.lo_input_range.midi_key);
            CHECK (b.hi_input_range.midi_key == a.hi_input_range.midi_key);
            CHECK (b.midi_root_key == a.midi_root_key);
            CHECK (b.lo_input_range.midi_vel == a.lo_input_range.midi_vel);
            CHECK (b.hi_input_range.midi_vel == a.hi_input_range.midi_vel);
            CHECK (b.midi_fine_tune == a.midi_fine_tune);
            CHECK (b.midi_coarse_tune == a.midi_coarse_tune);
            CHECK (b.mp_gain == a.mp_gain);
            CHECK (b.mp_pan == a.mp_pan);
            CHECK (b.loop_mode == a.loop_mode);

            // A zone without a loop gets no loop points on its loop_mode line, so zone 1's 51 and
            // 401 are not expected back.
            if (a.loop_mode != 0)
            {
                CHECK (b.loop_start == a.loop_start);
                CHECK (b.loop_end == a.loop_end);
            }

            CHECK (b.num_cues == a.num_cues);
            CHECK (b.sample_rate == a.sample_rate);
            // These two stop the test on a mismatch, because the loops below index both zones with
            // the counts of the original.
            REQUIRE (b.num_channels == a.num_channels);
            REQUIRE (b.num_samples == a.num_samples);

            // 24 bits hold every fixture sample; 16 bits all but zone 1's finer grid.
            const float tolerance = (bits == 16 && i == 1) ? 0.5f / 32768.0f : 0.0f;
            // The largest difference over all channels and frames, so a bad zone gives one failure
            // and not one per sample. Half a 16-bit step is the most that rounding may add.
            float largest = 0.0f;

            for (int ch = 0; ch < a.num_channels; ++ch)
                for (int f = 0; f < a.num_samples; ++f)
                    largest = juce::jmax (largest, std::abs (b.get_channel_data (ch)[f] - a.get_channel_data (ch)[f]));

            CHECK (largest <= tolerance);
        }
    }
}

TEST_CASE ("An SFZ export into a folder that cannot be made, or one it cannot write, says so and leaves what was there", "[files][export]")
{
    Program program;
    makeProgram (program);
    Folder folder;

    // A plain file stands where the parent folder would have to be, so creating "plain/sub" must
    // fail, and nothing else may appear beside it.
    REQUIRE (folder["plain"].replaceWithText ("x"));
    CHECK (exportSfzProgram (program, folder["plain/sub"], 24) == "Cannot create folder " + folder["plain/sub"].getFullPathName());
    CHECK (folder.names (folder.root) == juce::StringArray { "plain" });

    // A folder of the SFZ file's name stays; the text takes another name.
    const auto taken = folder["out/Keys v1.2.sfz"];
    // Creating the file also creates its parent folders, which makes "Keys v1.2.sfz" a folder with
    // something in it to lose.
    REQUIRE (taken.getChildFile ("keep").create().wasOk());
    juce::Array<juce::File> written;
    CHECK (exportSfzProgram (program, folder["out"], 16, &written) == "");
    CHECK (written.getLast() == folder["out/Keys v1.2 2.sfz"]);
    CHECK (taken.getChildFile ("keep").existsAsFile());

    for (const auto& name : folder.names (folder["out"]))
        CHECK_FALSE (name.contains (".tmp"));

    if (geteuid() == 0)
        return;   // the superuser writes anywhere

    // Nothing but the text to write, into a folder that takes no new file.
    Program empty;
    empty.set_name ("Empty");
    empty.add_zone();
    REQUIRE (folder["ro"].createDirectory().wasOk());
    REQUIRE (folder["ro"].setReadOnly (true));
    CHECK (exportSfzProgram (empty, folder["ro"], 16) == "Cannot write SFZ file " + folder["ro/Empty.sfz"].getFullPathName());
    CHECK (folder.names (folder["ro"]).isEmpty());
    // Write permission comes back before the Folder destructor runs, since files inside a
    // read-only folder cannot be deleted. The checks above are CHECK and not REQUIRE, so a failure
    // there still reaches this line.
    folder["ro"].setReadOnly (false);
}
