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

using exporttest::Folder;

namespace
{
    void makeProgram (Program& program)
    {
        filesfixture::fillProgram (program, "Keys v1.2");
        const int modes[] = { 1, 0, 4 };

        for (int i = 0; i < program.get_num_zones(); ++i)
        {
            auto& zone = program.get_zone_unchecked (i);
            zone.midi_root_key = 48 + 12 * i;
            zone.lo_input_range.midi_key = 36 + 12 * i;
            zone.hi_input_range.midi_key = 47 + 12 * i;
            zone.lo_input_range.midi_vel = 10 + i;
            zone.hi_input_range.midi_vel = 100 + i;
            zone.midi_fine_tune = 7 - 9 * i;
            zone.midi_coarse_tune = i - 1;
            zone.set_mp_gain (-3 * i);
            zone.set_mp_pan (-40 + 30 * i);
            zone.loop_mode = modes[i];
            zone.loop_start = 50 + i;
            zone.loop_end = 400 + i;
            zone.num_cues = 2;
            zone.cue_pos[0] = 0;
            zone.cue_pos[1] = 300;
        }
    }
}

TEST_CASE ("The SFZ file is named after the program, or the folder, with the last dotted part replaced", "[files][export]")
{
    const struct { const char* program; const char* folder; const char* file; } cases[] = {
        { "Piano v1.2", "out", "Piano v1.sfz" },
        { "Strings", "out", "Strings.sfz" },
        { "", "My Export.d", "My Export.sfz" },
        { "a/../b", "out", "a_..sfz" },
        { "..", "out", "_.sfz" },
        { "\x01\x02", "out", "__.sfz" },
    };

    for (const auto& c : cases)
    {
        INFO (c.program);
        CHECK (sfzFileNameFor (c.program, juce::File ("/tmp").getChildFile (c.folder)) == c.file);
    }
}

TEST_CASE ("An SFZ export writes the text and its samples at the bit depth asked, and imports back as the same zones", "[files][export][scripting]")
{
    Program program;
    makeProgram (program);

    for (const int bits : { 16, 24 })
    {
        INFO ("bits " << bits);
        Folder folder;
        const auto sfz = folder["out"].getChildFile (sfzFileNameFor (program.get_name(), folder["out"]));
        juce::Array<juce::File> written;
        REQUIRE (exportSfzProgram (program, sfz, bits, &written) == "");
        CHECK (sfz.getFileName() == "Keys v1.sfz");
        REQUIRE (written.size() == 4);
        CHECK (written.getLast() == sfz);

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
            std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (written[i].createInputStream().release(), true));
            REQUIRE (reader != nullptr);
            CHECK ((int) reader->bitsPerSample == bits);
            CHECK (written[i].getParentDirectory() == folder["out"]);
        }

        // Back through the SFZ import script of the tests, into a processor of its own.
        Zorna processor;
        const auto error = processor.getScriptEngine().execute (juce::File (ZORNA_TEST_FORMATS_PATH).getChildFile ("sfz_format.lua"));
        REQUIRE (error.isEmpty());
        REQUIRE (waitfor::loadProgramFile (processor, 3, sfz) == "");
        const auto& back = *processor.getProgramRecord (3);
        REQUIRE (back.get_num_zones() == 3);
        CHECK (back.get_name() == "Keys v1");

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

            if (a.loop_mode != 0)
            {
                CHECK (b.loop_start == a.loop_start);
                CHECK (b.loop_end == a.loop_end);
            }

            CHECK (b.num_cues == a.num_cues);
            CHECK (b.sample_rate == a.sample_rate);
            REQUIRE (b.num_channels == a.num_channels);
            REQUIRE (b.num_samples == a.num_samples);

            // 24 bits hold every fixture sample; 16 bits all but zone 1's finer grid.
            const float tolerance = (bits == 16 && i == 1) ? 0.5f / 32768.0f : 0.0f;
            float largest = 0.0f;

            for (int ch = 0; ch < a.num_channels; ++ch)
                for (int f = 0; f < a.num_samples; ++f)
                    largest = juce::jmax (largest, std::abs (b.get_channel_data (ch)[f] - a.get_channel_data (ch)[f]));

            CHECK (largest <= tolerance);
        }
    }
}

TEST_CASE ("An SFZ export into a folder that cannot be made, or over a target it cannot replace, says so and leaves the old file", "[files][export]")
{
    Program program;
    makeProgram (program);
    Folder folder;

    REQUIRE (folder["plain"].replaceWithText ("x"));
    CHECK (exportSfzProgram (program, folder["plain/sub/Keys.sfz"], 24) == "Cannot create folder " + folder["plain/sub"].getFullPathName());
    CHECK (folder.names (folder.root) == juce::StringArray { "plain" });

    // The SFZ target is a folder holding a file: it cannot be replaced, and stays.
    const auto sfz = folder["out/Keys.sfz"];
    REQUIRE (sfz.getChildFile ("keep").create().wasOk());
    CHECK (exportSfzProgram (program, sfz, 16) == "Cannot write SFZ file " + sfz.getFullPathName());
    CHECK (sfz.getChildFile ("keep").existsAsFile());

    for (const auto& name : folder.names (folder["out"]))
        CHECK_FALSE (name.contains (".tmp"));
}
