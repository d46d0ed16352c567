// The instrument's records as import scripts see them: clamped properties, the
// loop and envelope rules, references that refuse to outlive their zones, the
// format table checks, the raw PCM loaders and the path helpers.

#include "support/ScriptFixture.h"
#include "support/SampleFileFixtures.h"
#include "engine/log/ActivityLog.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <catch2/catch.hpp>

using scriptfixture::quoted;

namespace
{
    // Each case builds its own engine and scratch folder, so programs and formats registered by
    // one case cannot reach another. Both members are built before the constructor body runs, and
    // a failed start ends the case there, before a script is run.
    struct BindingsFixture
    {
        BindingsFixture()   { engine.initialise(); REQUIRE (engine.isInitialised()); }

        /** Runs the checks after the check prelude and returns report(). */
        juce::String check (const juce::String& checks)
        {
            const auto out = folder.getChildFile ("report.txt");
            // Removed first, so that a report from an earlier call is not read as this one's.
            out.deleteFile();
            // runScript hands back only the error text, so the report has to travel through a file
            // that the script writes as its last step.
            const auto error = scriptfixture::runScript (engine, folder, "checks.lua",
                juce::String (scriptfixture::checkPrelude) + checks
                + "\nlocal f = io.open(" + quoted (out.getFullPathName()) + ", 'w')\nf:write(report())\nf:close()\n");
            // A script that stops early gives its error in place of a report; allPassed then finds
            // no count in it and fails the check.
            return error.isEmpty() ? out.loadFileAsString() : "error: " + error;
        }

        // Without a processor, the programs the scripts fill are read back from the engine's
        // import table, under the same index the script used.
        ZornaScriptEngine engine { nullptr };
        juce::File folder = scriptfixture::makeScratchFolder ("bindings");
    };

    bool allPassed (const juce::String& report)
    {
        INFO (report);
        // The comma before the 0 matters: "3 passed, 10 failed" does not match.
        return report.contains (" passed, 0 failed");
    }
}

TEST_CASE ("Script properties clamp to the record ranges and references refuse to outlive their zones", "[scripting][instrument]")
{
    BindingsFixture f;
    CHECK (allPassed (f.check (scriptfixture::instrumentRecordChecks)));
}

TEST_CASE ("Script setters store what the record keeps: linear gain, pan position, envelope values, names", "[scripting][instrument]")
{
    BindingsFixture f;
    // Twelve zones each take one time through all six envelope setters; zones 0 to 2 then get the
    // other fields. Zone 0 is fetched again after the loop, since adding zones replaces the array.
    // \195\169 is one e with an acute accent as its two UTF-8 bytes, which lets the script test
    // lengths in bytes against lengths in characters.
    const auto error = scriptfixture::runScript (f.engine, f.folder, "set.lua", R"lua(
local p = engine:get_program(3)
p:set_name("Grand \195\169t\195\169")
local times = { 0, 0.0005, 0.01, 0.1, 0.5, 1, 2, 8, 16, 100, 0/0, -1 }
for i, t in ipairs(times) do
  local z = p:add_zone()
  z:set_ampenv_attack(t) z:set_ampenv_decay(t) z:set_ampenv_release(t)
  z:set_modenv_attack(t) z:set_modenv_decay(t) z:set_modenv_release(t)
end
local z = p:get_zone(0)
z.mp_gain = -6
z.mp_pan = -100
z:set_ampenv_sustain(150)
z:set_modenv_sustain(50)
z:set_name(string.rep("\195\169", 40))
z:set_path(string.rep("x", 300))
p:get_zone(1):set_path("/samples/kick.wav")
p:get_zone(2):set_name(nil)
)lua");
    INFO (error.toStdString());
    REQUIRE (error.isEmpty());

    auto& program = *f.engine.getImportTable().getProgram (3);
    CHECK (program.get_name() == juce::String::fromUTF8 (u8"Grand \u00e9t\u00e9"));
    REQUIRE (program.get_num_zones() == 12);

    // One value per entry of times, in order. They follow the fourth root of (t - 0.001) / 16,
    // held between 0 and 1: 0.01 gives (0.009 / 16)^0.25 = 0.1540 and 2 gives 0.5945. 0.0005 lies
    // below the 0.001 where the curve starts, 100 lies past its end at 16, and both 0/0 (not a
    // number) and -1 must come out as 0, so that no such value reaches the record.
    const double expected[] = { 0, 0, 0.1540, 0.2805, 0.4202, 0.4999, 0.5945, 0.8409, 1, 1, 0, 0 };

    for (int i = 0; i < 12; ++i)
    {
        const auto& zone = program.get_zone_unchecked (i);
        INFO ("zone " << i);

        // The six setters must share one conversion, and setting a time must leave the sense part
        // at 0.
        for (auto* value : { &zone.amp_env_att, &zone.amp_env_dec, &zone.amp_env_rel,
                             &zone.mod_env_att, &zone.mod_env_dec, &zone.mod_env_rel })
        {
            CHECK (value->value == Approx (expected[i]).margin (1e-4));
            CHECK (value->sense == 0.0f);
        }
    }

    const auto& zone = program.get_zone_unchecked (0);
    CHECK (zone.mp_gain == -6);
    // The gain is in decibels and its linear factor is stored beside it: 10^(-6 / 20) = 0.501187.
    CHECK (zone.mp_gain_linear == Approx (0.501187).margin (1e-6));
    CHECK (zone.mp_pan_position == 0.0f);
    // Sustain is given in percent and stored as a fraction: 50 becomes 0.5, while 150 is held at
    // 1.
    CHECK (zone.amp_env_sus.value == 1.0f);
    CHECK (zone.mod_env_sus.value == 0.5f);
    // The script gave 40 characters, 80 bytes. The cut has to fall between two characters, as half
    // of one would leave the name invalid UTF-8.
    CHECK (std::strlen (zone.name) == 62);   // 31 whole two-byte characters
    // A shortened path could name a different file, so 300 characters leave the path empty
    // instead.
    CHECK (zone.get_path().isEmpty());        // never stored cut short
    CHECK (program.get_zone_unchecked (1).get_path() == "/samples/kick.wav");
    CHECK (program.get_zone_unchecked (2).get_name().isEmpty());
}

TEST_CASE ("register_format refuses each bad table with its own text", "[scripting][instrument]")
{
    BindingsFixture f;

    // Each table has a single fault, so the text that comes back belongs to that fault and not to
    // an earlier check. Versions 3 and 5 lie on either side of the accepted 4. A missing or
    // non-numeric version is caught by the number conversion, hence the shorter text in those two
    // rows.
    const struct { const char* table; const char* expected; } cases[] = {
        { "5",                                                                  "Error argument in register_format should be a table" },
        { "{ version = 3, wildcard = '*.abc', import = function() end }",       "Error scripting engine 'version' mismatch" },
        { "{ version = 5, wildcard = '*.abc', import = function() end }",       "Error scripting engine 'version' mismatch" },
        { "{ wildcard = '*.abc', import = function() end }",                    "number expected" },
        { "{ version = 'four', wildcard = '*.abc', import = function() end }",  "number expected" },
        { "{ version = 4, wildcard = 5, import = function() end }",             "Error 'wildcard' in register_format should be a wildcard string" },
        { "{ version = 4, import = function() end }",                           "Error 'wildcard' in register_format should be a wildcard string" },
        { "{ version = 4, wildcard = '', import = function() end }",            "Error 'wildcard' in register_format should not be empty" },
        { "{ version = 4, wildcard = '*.abc' }",                                "Error 'import' in register_format should be a function" },
        { "{ version = 4, wildcard = '*.abc', import = 'f' }",                   "Error 'import' in register_format should be a function" },
    };

    for (auto& c : cases)
    {
        INFO (c.table);
        const auto error = scriptfixture::runScript (f.engine, f.folder, "bad.lua", "\n\nengine:register_format(" + juce::String (c.table) + ")\n");
        INFO (error.toStdString());
        CHECK (error.contains (c.expected));

        // The two "number expected" rows are matched by their text alone; the other rows must also
        // name the script and the line.
        if (! juce::String (c.expected).contains ("expected"))
            CHECK (error.contains ("bad.lua:3: "));
    }

    // A refused table must leave nothing behind, not even its wildcard.
    CHECK (f.engine.getFormatWildcards().isEmpty());

    // The string '4' and the number 4.5 are both accepted although 3 and 5 are refused: a numeric
    // string is converted, and a fraction above 4 still counts as version 4.
    REQUIRE (scriptfixture::runScript (f.engine, f.folder, "good.lua",
                                       "engine:register_format({ version = '4', wildcard = '*.abc', import = function() return 1 end })\n"
                                       "engine:register_format({ version = 4.5, wildcard = '*.def;*.ghi', import = function() return 1 end })\n").isEmpty());
    // The wildcards are joined with semicolons in the order of registration, and one format may
    // bring several.
    CHECK (f.engine.getFormatWildcards() == "*.abc;*.def;*.ghi");
    // The pattern matches whatever the case of the name, here through the second wildcard of the
    // second format.
    CHECK (f.engine.isSupportedProgramFile (juce::File ("/x/NAME.GHI")));
    CHECK_FALSE (f.engine.isSupportedProgramFile (juce::File ("/x/name.wav")));
}

TEST_CASE ("Raw PCM loaders read little-endian frames per channel string and refuse bad shapes", "[scripting][instrument]")
{
    BindingsFixture f;
    // The arguments are zone, channel count, frame count, offset and then one string per channel.
    // A string that is too short, or an offset past its end, is not an error and gives silence; a
    // bad count, a negative offset, a missing zone or a missing string is. The last refusal adds
    // two counts of 2147483647, a sum that does not fit 32 bits. Most refusals aim at z0, so the
    // checks on zone 0 also show that a refused load leaves the zone as it was.
    const auto error = scriptfixture::runScript (f.engine, f.folder, "pcm.lua", R"lua(
local p = engine:get_program(1)
for i = 1, 8 do p:add_zone() end
-- fetched after the last add_zone: each add replaces the zone array
local z0, z1, z2, z3, z4, z5, z6 = p:get_zone(0), p:get_zone(1), p:get_zone(2), p:get_zone(3), p:get_zone(4), p:get_zone(5), p:get_zone(6)
engine:load_sample_sint16(z0, 1, 3, 0, "\0\128\255\127\0\0")
engine:load_sample_sint24(z1, 1, 2, 0, "\0\0\128\255\255\255")
engine:load_sample_sint32(z2, 1, 1, 0, "\0\0\0\128")
engine:load_sample_sint16(z3, 2, 3, 2, "\0\0\0\0\1\0\2\0\3\0", "\0\0\0\0\255\255\254\255\253\255")
engine:load_sample_sint16(z4, 1, 4, 0, "\1\0")                       -- too short: a silent channel
engine:load_sample_sint16(p:get_zone(7), 1, 1, 2147483647, "\1\0\1\0")   -- an offset far past the string: silent
engine:load_sample_sint16(z5, 3, 1, 0, "\1\0", "\2\0", "\3\0")       -- the first two channels only
z6.midi_root_key = 70
engine:load_sample_sint16(z6, 1, 2, 0, "\0\64\0\192")
local function fails(label, f, text)
  local ok, message = pcall(f)
  if ok or not string.find(message, text, 1, true) then error(label .. ": " .. tostring(message)) end
end
fails("frames 0", function() engine:load_sample_sint16(z0, 1, 0, 0, "\0\0") end, "Error reading signed integer 16bit wave")
fails("no zone", function() engine:load_sample_sint24(nil, 1, 1, 0, "\0\0\0") end, "Error reading signed integer 24bit wave")
fails("negative offset", function() engine:load_sample_sint32(z0, 1, 1, -1, "\0\0\0\0") end, "Error reading signed integer 32bit wave")
fails("no channels", function() engine:load_sample_sint16(z0, 0, 1, 0, "\0\0") end, "Error reading signed integer 16bit wave")
fails("missing string", function() engine:load_sample_sint16(z0, 2, 1, 0, "\0\0") end, "string expected, got no value")
fails("huge frames", function() engine:load_sample_sint16(z0, 1, 2147483647, 2147483647, "\0\0") end, "Error reading signed integer 16bit wave")
)lua");
    INFO (error.toStdString());
    REQUIRE (error.isEmpty());

    auto& program = *f.engine.getImportTable().getProgram (1);
    auto data = [&] (int zone, int channel) { return program.get_zone_unchecked (zone).get_channel_data (channel); };

    CHECK (program.get_zone_unchecked (0).num_samples == 3);
    // The bytes 0, 128 are 0x8000 with the low byte first, which is -32768, and dividing by 32768
    // gives exactly -1. The largest value, 32767, therefore stays just under 1.
    CHECK (data (0, 0)[0] == -1.0f);
    CHECK (data (0, 0)[1] == 32767.0f / 32768.0f);
    CHECK (data (0, 0)[2] == 0.0f);
    CHECK (data (1, 0)[0] == -1.0f);
    // Three bytes of 255 are -1 only if the sign of the 24-bit value is carried into the wider
    // integer; without that they would read as 16777215.
    CHECK (data (1, 0)[1] == -1.0f / 8388608.0f);
    CHECK (data (2, 0)[0] == -1.0f);
    // The offset is far past the four bytes given, and twice that offset in bytes would not fit 32
    // bits. The zone still gets its one frame, as silence.
    CHECK (program.get_zone_unchecked (7).num_samples == 1);
    CHECK (data (7, 0)[0] == 0.0f);

    const auto& offsetZone = program.get_zone_unchecked (3);
    CHECK (offsetZone.num_channels == 2);
    // The offset counts frames, not bytes: the string holds 0, 0, 1, 2, 3, and skipping 2 frames
    // starts at 1. Skipping 2 bytes would start at the second 0.
    CHECK (data (3, 0)[0] == 1.0f / 32768.0f);
    CHECK (data (3, 0)[2] == 3.0f / 32768.0f);
    CHECK (data (3, 1)[1] == -2.0f / 32768.0f);

    // Four frames were asked for and one was given. Even that one, which would read as 1 / 32768,
    // is not used: the whole channel is silent.
    for (int i = 0; i < 4; ++i)
        CHECK (data (4, 0)[i] == 0.0f);

    // The third channel is dropped, not mixed in: channel 1 holds the 2 of the second string
    // unchanged.
    CHECK (program.get_zone_unchecked (5).num_channels == 2);
    CHECK (data (5, 1)[0] == 2.0f / 32768.0f);

    // Raw frames bring no root key, so the 70 set before the load stays.
    const auto& untouched = program.get_zone_unchecked (6);
    CHECK (untouched.sample_rate == 44100);
    CHECK (untouched.midi_root_key == 70);
    // The bytes 0, 192 are 0xC000, or -16384, which is half of the full range.
    CHECK (data (6, 0)[1] == -0.5f);
}

TEST_CASE ("Sample loaders read audio files and audio data held in strings, from files and zip archives", "[scripting][instrument]")
{
    BindingsFixture f;

    // 5 stereo frames of 16-bit PCM at 32000 Hz, values known exactly.
    juce::AudioBuffer<float> source (2, 20);
    // The left channel climbs from -1000 to 900 and the right falls from 0 to -950, in whole
    // 16-bit steps. The file can hold these values exactly, so the comparison below needs no
    // tolerance, and swapped channels or a shifted range would be noticed.
    for (int i = 0; i < 20; ++i)
    {
        source.setSample (0, i, (float) (i * 100 - 1000) / 32768.0f);
        source.setSample (1, i, (float) (-i * 50) / 32768.0f);
    }

    const auto wav = f.folder.getChildFile ("tone.wav");
    {
        // The writer owns the stream and completes the header when it is destroyed, so it lives in
        // a block of its own: the file has to be finished before it is zipped and read.
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (wav), 32000, 2, 16, {}, 0));
        REQUIRE (writer != nullptr);
        REQUIRE (writer->writeFromAudioSampleBuffer (source, 0, 20));
    }

    f.folder.getChildFile ("junk.wav").replaceWithText ("not audio at all");
    f.folder.getChildFile ("tone.xyz").replaceWithText ("?");
    juce::ChildProcess zip;
    // Changing into the folder first stores the entry as plain tone.wav, the name the script
    // unpacks. The case needs the zip command on the machine.
    REQUIRE (zip.start (juce::StringArray { "sh", "-c", "cd '" + f.folder.getFullPathName() + "' && zip -q -X kit.zip tone.wav" }));
    // The archive has to be complete before the script opens it.
    zip.waitForProcessToFinish (60000);

    // Ranges include their last frame: 3, 7 gives 5 frames, and 10, -1 gives the 10 from frame 10
    // to the end. Loading into nil and loading an empty string are called without pcall, so both
    // must do nothing instead of raising an error. The failing calls that follow all name the zone
    // "whole", which must keep its 20 frames. The number 5 is refused as data, although Lua would
    // readily turn it into a string.
    const auto error = scriptfixture::runScript (f.engine, f.folder, "load.lua",
        "local folder = " + quoted (f.folder.getFullPathName()) + "\n" + R"lua(
local p = engine:get_program(2)
for i = 1, 4 do p:add_zone() end
local whole, part, fromString, fromZip = p:get_zone(0), p:get_zone(1), p:get_zone(2), p:get_zone(3)
engine:load_sample(whole, folder .. "/tone.wav")
engine:load_sample_offset(part, folder .. "/tone.wav", 3, 7)
local f = io.open(folder .. "/tone.wav", "rb") local bytes = f:read("*a") f:close()
engine:load_sample_offset_buffer(fromString, bytes, 10, -1)
engine:load_sample_buffer(fromZip, zip.ZipFile(folder .. "/kit.zip"):unpack_file("tone.wav"))
engine:load_sample(nil, folder .. "/tone.wav")
engine:load_sample_buffer(whole, "")
local function fails(label, f, text)
  local ok, message = pcall(f)
  if ok or not string.find(message, text, 1, true) then error(label .. ": " .. tostring(message)) end
end
fails("unknown extension", function() engine:load_sample(whole, folder .. "/tone.xyz") end, "Cannot read sample file")
fails("missing file", function() engine:load_sample(whole, folder .. "/none.wav") end, "Cannot read sample file")
fails("bytes of no format", function() engine:load_sample_buffer(whole, "garbage bytes here") end, "Cannot read sample stream")
fails("empty range", function() engine:load_sample_offset(whole, folder .. "/tone.wav", 10, 5) end, "No sample data in sample file")
fails("data argument", function() engine:load_sample_buffer(whole, 5) end, "string expected")
)lua");
    INFO (error.toStdString());
    REQUIRE (error.isEmpty());

    auto& program = *f.engine.getImportTable().getProgram (2);
    REQUIRE (program.get_num_zones() == 4);

    // The shape is compared first, so the loop never reads past the frames of a zone that came out
    // shorter.
    auto sameFrames = [&] (const Zone& zone, int first, int count)
    {
        if (zone.num_channels != 2 || zone.num_samples != count || zone.sample_rate != 32000)
            return false;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < count; ++i)
                if (zone.get_channel_data (ch)[i] != source.getSample (ch, first + i))
                    return false;

        return true;
    };

    CHECK (sameFrames (program.get_zone_unchecked (0), 0, 20));   // the failed loads left it as it was
    CHECK (sameFrames (program.get_zone_unchecked (1), 3, 5));
    CHECK (sameFrames (program.get_zone_unchecked (2), 10, 10));
    CHECK (sameFrames (program.get_zone_unchecked (3), 0, 20));
    CHECK (program.get_zone_unchecked (2).midi_root_key == 48);   // no name to take a key from
}

TEST_CASE ("Path helpers build sample paths from the program's folder and find moved samples", "[scripting][instrument]")
{
    BindingsFixture f;
    // The program in the find checks is lib/p.sfz, though no such file is made: only its folder
    // counts. KICK.WAV sits two levels below lib and differs in case from the name asked for.
    const auto lib = f.folder.getChildFile ("lib");
    lib.getChildFile ("deep/er").createDirectory();
    lib.getChildFile ("deep/er/KICK.WAV").replaceWithText ("x");
    lib.getChildFile ("samples").createDirectory();
    lib.getChildFile ("samples/snare.wav").replaceWithText ("x");
    // A name that is nowhere, such as none.wav, drives the search through the whole tree and so
    // into this link.
    REQUIRE (lib.createSymbolicLink (lib.getChildFile ("samples/loop"), true));   // a cycle the search must not follow for ever
    // Samples lies beside lib, so it is reached only through the parent of the program's folder.
    // crash.wav exists only there, while snare.wav is in both places, which shows which one the
    // search prefers.
    f.folder.getChildFile ("Samples").createDirectory();
    f.folder.getChildFile ("Samples/crash.wav").replaceWithText ("x");
    f.folder.getChildFile ("Samples/snare.wav").replaceWithText ("x");

    // get_sample_path works on text alone: it takes the program's folder, adds the sub folder and
    // the name, turns backslashes into slashes and keeps ".." as written. A leading slash replaces
    // what came before it, but a drive letter does not. find_sample_path returns a file that
    // exists, searching when the direct path fails, and falls back to the plain path when nothing
    // is found, as with ride.wav. extract_name drops the folder and the last extension only, so
    // b.c.d becomes b.c.
    const auto report = f.check ("local lib = " + quoted (lib.getFullPathName()) + "\n"
                                 + "local root = " + quoted (f.folder.getFullPathName()) + "\n" + R"lua(
check("get plain", engine:get_sample_path("C:\\lib\\prog.abc", " samples ", "kick.wav"), "C:/lib/samples/kick.wav")
check("get sub folder", engine:get_sample_path("C:\\lib\\prog.abc", "sub/dir", "x.wav"), "C:/lib/sub/dir/x.wav")
check("get backslash folder", engine:get_sample_path("/lib/prog.abc", "sub\\dir", "x.wav"), "/lib/sub/dir/x.wav")
check("get no separator", engine:get_sample_path("prog", nil, "x.wav"), "prog/x.wav")
check("get root", engine:get_sample_path("/prog.abc", nil, "x.wav"), "/x.wav")
check("get no program", engine:get_sample_path(nil, "a", "b"), "")
check("get folder only", engine:get_sample_path("/lib/p.abc", "a"), "/lib/a/")
check("get parent kept", engine:get_sample_path("/lib/p.abc", "../../etc", "passwd"), "/lib/../../etc/passwd")
check("get absolute name", engine:get_sample_path("/lib/p.abc", "x", "/etc/passwd"), "/etc/passwd")
check("get absolute folder", engine:get_sample_path("/lib/p.abc", "/data", "x.wav"), "/data/x.wav")
check("get drive name", engine:get_sample_path("/lib/p.abc", nil, "C:\\Windows\\x.wav"), "/lib/C:/Windows/x.wav")
check("find existing", engine:find_sample_path(lib .. "/p.sfz", "samples", "snare.wav"), lib .. "/samples/snare.wav")
check("find moved, other case", engine:find_sample_path(lib .. "/p.sfz", nil, "kick.wav"), lib .. "/deep/er/KICK.WAV")
check("find nothing", engine:find_sample_path(lib .. "/p.sfz", "samples", "none.wav"), lib .. "/samples/none.wav")
check("find no program", engine:find_sample_path(nil, nil, "x"), "")
local found = {
  { "sibling folder", nil, "../Samples/crash.wav", root .. "/Samples/crash.wav" },
  { "sibling folder, backslashes", "..\\Samples", "crash.wav", root .. "/Samples/crash.wav" },
  { "dots inside", "samples/../deep/./er", "KICK.WAV", lib .. "/deep/er/KICK.WAV" },
  { "drive path of another machine", nil, "C:\\Users\\x\\Samples\\Crash.WAV", root .. "/Samples/crash.wav" },
  { "absolute path of another machine", nil, "/home/nobody-here/Samples/crash.wav", root .. "/Samples/crash.wav" },
  { "absolute path here", "other", lib .. "/samples/snare.wav", lib .. "/samples/snare.wav" },
  { "beside the program before its parent", "gone", "snare.wav", lib .. "/samples/snare.wav" },
  { "nowhere", "..\\Samples", "ride.wav", lib .. "/../Samples/ride.wav" },
}
for _, c in ipairs(found) do
  check("find " .. c[1], engine:find_sample_path(lib .. "/p.sfz", c[2], c[3]), c[4])
end
check("extract slashes", engine:extract_name("C:/a/b.c.d"), "b.c")
check("extract no extension", engine:extract_name("C:\\a\\noext"), "noext")
check("extract two dots", engine:extract_name("C:\\samples\\piano.soft.wav"), "piano.soft")
check("extract dot name", engine:extract_name(".wav"), "")
check("extract nil", engine:extract_name(nil), "")
check("data path", engine:get_data_path(), )lua" + quoted (getZornaDataFolder().getFullPathName()) + ")\n");
    CHECK (allPassed (report));
}

TEST_CASE ("load_sample reads WAV with its sampler chunks, FLAC and Ogg Vorbis through the processor's sample import", "[scripting][instrument]")
{
    BindingsFixture f;
    samplefiles::Recipe recipe;
    recipe.channels = 2;
    recipe.frames = 500;
    recipe.sampleRate = 44100;
    // The FLAC copy is written with 24 bits as well; fewer would lose the low bits and break the
    // exact comparison.
    recipe.encoding = samplefiles::Encoding::pcm24;
    recipe.smplRootKey = 40;
    recipe.loops = { { 100, 400, 0 } };
    // 36, 48, 1 and 100 come back below as the lowest and highest key and velocity. The root key
    // of 40 differs from the 48 seen after a load that has no key to offer.
    recipe.instrument = samplefiles::Instrument { 40, 0, 0, 36, 48, 1, 100 };
    const auto wav = samplefiles::writeFile (f.folder.getChildFile ("Tone.wav"), samplefiles::makeWav (recipe));

    // The same frames as FLAC (lossless) and as Ogg Vorbis (lossy).
    auto convert = [&] (juce::AudioFormat&& format, const juce::File& target, int bits)
    {
        juce::WavAudioFormat wavFormat;
        // The format takes over the released stream, and true makes it delete the stream even if
        // no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (wavFormat.createReaderFor (wav.createInputStream().release(), true));
        REQUIRE (reader != nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (target), 44100, 2, bits, {}, 0));
        REQUIRE (writer != nullptr);
        // -1 copies through to the last frame. The writer is destroyed on return, which completes
        // the file before the script reads it.
        REQUIRE (writer->writeFromAudioReader (*reader, 0, -1));
        return target;
    };

    const auto flac = convert (juce::FlacAudioFormat(), f.folder.getChildFile ("Tone.flac"), 24);
    const auto ogg = convert (juce::OggVorbisAudioFormat(), f.folder.getChildFile ("Tone.ogg"), 16);

    const auto error = scriptfixture::runScript (f.engine, f.folder, "formats.lua",
        "local p = engine:get_program(4)\nfor i = 1, 3 do p:add_zone() end\n"
        "engine:load_sample(p:get_zone(0), " + quoted (wav.getFullPathName()) + ")\n"
        "engine:load_sample(p:get_zone(1), " + quoted (flac.getFullPathName()) + ")\n"
        "engine:load_sample(p:get_zone(2), " + quoted (ogg.getFullPathName()) + ")\n");
    INFO (error.toStdString());
    REQUIRE (error.isEmpty());

    const auto& program = *f.engine.getImportTable().getProgram (4);
    const auto& fromWav = program.get_zone_unchecked (0);
    CHECK (fromWav.midi_root_key == 40);
    CHECK (fromWav.lo_input_range.midi_key == 36);
    CHECK (fromWav.hi_input_range.midi_key == 48);
    CHECK (fromWav.lo_input_range.midi_vel == 1);
    CHECK (fromWav.hi_input_range.midi_vel == 100);
    CHECK (fromWav.loop_mode == 1);
    CHECK (fromWav.loop_start == 100);

    // Only the WAV and FLAC zones are compared frame by frame; Ogg Vorbis does not give back the
    // same values.
    for (int z = 0; z < 2; ++z)
    {
        const auto& zone = program.get_zone_unchecked (z);
        INFO ("zone " << z);
        REQUIRE (zone.num_channels == 2);
        REQUIRE (zone.num_samples == 500);
        // The 1000 comparisons are gathered into one result, so a mismatch gives one failure per
        // zone and not one per frame.
        bool same = true;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 500; ++i)
                same = same && zone.get_channel_data (ch)[i] == samplefiles::expectedSample (recipe.encoding, ch, i);

        CHECK (same);
    }

    const auto& fromOgg = program.get_zone_unchecked (2);
    CHECK (fromOgg.num_channels == 2);
    // A lossy codec works in blocks and may return extra frames, so only the lower limit is fixed.
    CHECK (fromOgg.num_samples >= 500);
    CHECK (fromOgg.sample_rate == 44100);
}
