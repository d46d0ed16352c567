// Foreign program files imported through format scripts into a real processor:
// an SFZ text with WAV and AIFF samples, one whose samples lie beside and above
// it or at paths of another machine, one of more regions than a program holds,
// presets of Debian's TimGM6mb SoundFont, the error texts of failing imports,
// undo, and the round trip through the instrument's own program files.

#include "support/BackgroundWorkFixture.h"
#include "support/EditingFixture.h"
#include "support/ScriptFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/inotify.h>
#include <unistd.h>

using namespace editingfixture;

namespace
{
    // The path comes from a macro that the build must define as a string literal, an absolute path
    // for juce::File. The scripts passed to registerFormat are looked up in this folder.
    const juce::File formatsFolder (ZORNA_TEST_FORMATS_PATH);
    const juce::File soundFont ("/usr/share/sounds/sf2/TimGM6mb.sf2");

    // Runs a format script in this processor's own script engine. A test has to call it before its
    // first load, because an engine without a registered format refuses each file. INFO keeps the
    // script's error text in scope, so a failing REQUIRE prints it.
    void registerFormat (Zorna& processor, const juce::String& script)
    {
        const auto error = processor.getScriptEngine().execute (formatsFolder.getChildFile (script));
        INFO (error.toStdString());
        REQUIRE (error.isEmpty());
    }

    /** Writes random integer samples of the bit depth and returns them as the
        floats they stand for (integer / 2^(bits - 1)). Written as integers: the
        framework's float writer scales by 2^31 - 1 and would change them. */
    juce::AudioBuffer<float> writeAudio (juce::AudioFormat& format, const juce::File& file, int channels, int frames,
                                         int bits, double rate, int seed)
    {
        // For 16 bits half is 32768: the random value lies in -32768..32767 and its float is value
        // / 32768, so -16384 gives -0.5. The same seed gives the same samples in each run.
        juce::AudioBuffer<float> audio (channels, frames);
        std::vector<std::vector<int>> integers ((size_t) channels, std::vector<int> ((size_t) frames));
        std::vector<const int*> pointers;
        juce::Random random (seed);
        const int half = 1 << (bits - 1);

        for (int ch = 0; ch < channels; ++ch)
        {
            for (int i = 0; i < frames; ++i)
            {
                const int value = random.nextInt (2 * half) - half;
                // The writer takes samples left-justified in 32 bits, hence a shift of 16 for
                // 16-bit and 8 for 24-bit audio. The value -1 at 16 bits becomes 0xFFFF0000. Going
                // through an unsigned type keeps the shift of a negative value well defined.
                integers[(size_t) ch][(size_t) i] = (int) ((juce::uint32) value << (32 - bits));
                // Dividing by a power of two is exact, and a float's significand holds 24 bits, so
                // no rounding occurs at either depth used here and the later comparison can be
                // bitwise.
                audio.setSample (ch, i, (float) ((double) value / half));
            }

            pointers.push_back (integers[(size_t) ch].data());
        }

        // The writer reads channel pointers until it meets a null one, so the list needs this
        // terminator. The pointers stay valid because the vectors they point into are sized up
        // front and never grow.
        pointers.push_back (nullptr);
        // The output stream does not create missing folders, so this has to come before the writer
        // is made.
        file.getParentDirectory().createDirectory();
        // The writer takes over the stream and is destroyed on return, which completes the header
        // and closes the file. Callers can therefore load the file as soon as this function
        // returns.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (file), rate,
                                                                                 (unsigned int) channels, bits, {}, 0));
        REQUIRE (writer != nullptr);
        REQUIRE (writer->write (pointers.data(), frames));
        return audio;
    }

    // Compares bit patterns, not values within a tolerance, so a single rounding step in the
    // import makes it fail. The channel and frame counts are compared first, which keeps memcmp
    // inside both buffers.
    bool sameAudio (const Zone& zone, const juce::AudioBuffer<float>& audio)
    {
        if (zone.num_channels != audio.getNumChannels() || zone.num_samples != audio.getNumSamples())
            return false;

        for (int ch = 0; ch < zone.num_channels; ++ch)
            if (std::memcmp (zone.get_channel_data (ch), audio.getReadPointer (ch), sizeof (float) * (size_t) zone.num_samples) != 0)
                return false;

        return true;
    }

    /** The sample headers and sample data of a SoundFont, read here independently of the script. */
    struct SoundFontSamples
    {
        // Positions count 16-bit samples from the start of the file's sample data, not from the
        // start of the one sample. The end is exclusive: end - start is the number of frames.
        struct Header { juce::String name; juce::uint32 start, end, loopStart, loopEnd, rate; int pitch; };

        // The first 12 bytes are the RIFF tag, its size and the form type, so the chunks begin at
        // offset 12. An unreadable file ends the test here.
        explicit SoundFontSamples (const juce::File& file)
        {
            REQUIRE (file.loadFileAsData (bytes));
            walk (12, bytes.getSize());
        }

        // Matching the length as well as the name tells apart headers that share a name. The first
        // match wins, and null means there is none. The pointer refers into the headers vector and
        // is valid only as long as that is left unchanged.
        const Header* find (const juce::String& name, int frames) const
        {
            for (auto& h : headers)
                if (h.name == name && (int) (h.end - h.start) == frames)
                    return &h;

            return nullptr;
        }

        // The index counts from the start of the sample data, so callers add the header's start.
        // The cast to int16 restores the sign: the bytes 00 80 read as 0x8000, become -32768 and
        // give -1.0. The pcm pointer must be set.
        float sample (juce::uint32 index) const
        {
            return (float) (juce::int16) juce::ByteOrder::littleEndianShort (pcm + 2 * index) / 32768.0f;
        }

        juce::MemoryBlock bytes;
        // Points into the bytes block, so that block must neither be resized nor go away while
        // samples are read. It stays null if the file has no smpl chunk.
        const char* pcm = nullptr;
        std::vector<Header> headers;

    private:
        // Steps through the chunks between two byte offsets and calls itself for the contents of a
        // LIST, so smpl and shdr are found at whatever depth they lie. Other chunks are skipped by
        // their size.
        void walk (size_t position, size_t end)
        {
            auto* data = static_cast<const char*> (bytes.getData());

            while (position + 8 <= end)
            {
                const juce::String id (data + position, 4);
                const auto size = juce::ByteOrder::littleEndianInt (data + position + 4);

                // A LIST has a four-byte type after its eight-byte header, so its children start
                // at 12, while its size counts from 8 and includes that type.
                if (id == "LIST")
                    walk (position + 12, position + 8 + size);
                else if (id == "smpl")
                    pcm = data + position + 8;
                else if (id == "shdr")
                    for (size_t at = position + 8; at + 46 <= position + 8 + size; at += 46)
                        headers.push_back ({ juce::String (data + at, (size_t) strnlen (data + at, 20)),
                                             juce::ByteOrder::littleEndianInt (data + at + 20), juce::ByteOrder::littleEndianInt (data + at + 24),
                                             juce::ByteOrder::littleEndianInt (data + at + 28), juce::ByteOrder::littleEndianInt (data + at + 32),
                                             juce::ByteOrder::littleEndianInt (data + at + 36), (unsigned char) data[at + 40] });

                // Chunks are padded to an even length without the pad byte being counted in the
                // size: a chunk of size 5 takes 8 + 5 + 1 = 14 bytes. Without this step the next
                // id would be read one byte off.
                position += 8 + size + (size & 1);
            }
        }
    };

    // What one imported zone should hold. The sample field is the file's name without folder and
    // extension, and loopMode is the number the zone stores: 0 for no_loop, 1 for loop_continuous
    // and 4 for loop_sustain.
    struct Region { const char* sample; int lowKey, highKey, root, lowVel, highVel, loopMode, loopStart, loopEnd; };
}

// The load asks for slot 5 while program 0 is current, so an import that went to the current
// program would show up. The steps build on each other: import, undo, redo, then saving the slot
// that the redo filled again.
TEST_CASE ("An SFZ text imports into the program the load was asked for, with its samples bit for bit, under undo", "[scripting][instrument][import]")
{
    ScratchFolder scratch;
    Zorna processor;
    fillBank (processor);
    registerFormat (processor, "sfz_format.lua");

    const auto library = scratch["Library"];
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    // The three files differ in format, channels, depth, length, rate and seed, so a zone that was
    // given the wrong sample cannot pass sameAudio.
    const auto piano = writeAudio (wav, library.getChildFile ("samples/Piano C4.wav"), 1, 3000, 16, 44100, 1);
    const auto pad = writeAudio (wav, library.getChildFile ("samples/pad.wav"), 2, 2000, 24, 48000, 2);
    const auto bell = writeAudio (aiff, library.getChildFile ("other/deep/Bell.aif"), 1, 1500, 16, 22050, 3);

    const auto sfz = library.getChildFile ("Keys.sfz");
    // The group's values apply to each region unless it sets its own: the second keeps hivel=100
    // but replaces lovel with 1 and the loop mode. Key names count c4 as 60, so c3 is 48, b3 is 59
    // and f#6 is 90. The backslash path and the name with a space must both resolve.
    sfz.replaceWithText ("// three regions\n"
                         "<group> lovel=10 hivel=100 loop_mode=loop_continuous\n"
                         "<region> lokey=c3 hikey=b3 pitch_keycenter=60 loop_start=100 loop_end=2500\n"
                         "sample=samples\\Piano C4.wav\n"
                         "<region> key=72 lovel=1 loop_mode=no_loop\nsample=samples/pad.wav\n"
                         "<region> lokey=90 hikey=127 pitch_keycenter=f#6 loop_mode=loop_sustain loop_start=-5 loop_end=99999\n"
                         "sample=bell.aif\n");

    // In the last row hikey=127 comes out as 119, loop_start=-5 as 0 and loop_end=99999 as 1500,
    // the sample's frame count. In the first row the inclusive loop end 2500 becomes the exclusive
    // 2501.
    const Region expected[] = {
        { "Piano C4", 48, 59, 60, 10, 100, 1, 100, 2501 },  // SFZ names the loop's last frame
        { "pad",      72, 72, 72,  1, 100, 0,   0, 1999 },   // loop points as the sample loader set them
        { "bell",     90, 119, 90, 10, 100, 4,   0, 1500 },   // found below its folder whatever its case; held to the ranges
    };
    const juce::AudioBuffer<float>* audio[] = { &piano, &pad, &bell };

    processor.setCurrentProgram (0);
    // The image covers the whole bank and begins with program 0, which is why program 0 can later
    // be compared with a prefix of it.
    const auto before = imageOf (processor);
    // The starting text makes the REQUIRE below fail if the load never assigns its result, since
    // only an empty string counts as success.
    juce::String error = "unset";
    const auto lines = pluginLogLinesOf ([&] { error = waitfor::loadProgramFile (processor, 5, sfz); });
    INFO (error.toStdString());
    REQUIRE (error.isEmpty());
    CHECK (lines.contains ("Zorna> Plugin: Program file " + sfz.getFullPathName() + " imported correctly..."));
    CHECK (processor.getUndoDescription() == "load program");

    // The slot the load was asked for, not the current program.
    CHECK (imageOf (*processor.getProgramRecord (0)) == before.substr (0, imageOf (*processor.getProgramRecord (0)).size()));
    const auto& program = *processor.getProgramRecord (5);
    CHECK (program.get_name() == "Keys");
    REQUIRE (program.get_num_zones() == 3);

    // The zones are expected in the order of the regions in the text; expected and audio are
    // indexed alike.
    for (int i = 0; i < 3; ++i)
    {
        const auto& zone = program.get_zone_unchecked (i);
        const auto& e = expected[i];
        INFO ("zone " << i);
        CHECK (zone.get_name() == e.sample);
        CHECK (zone.lo_input_range.midi_key == e.lowKey);
        CHECK (zone.hi_input_range.midi_key == e.highKey);
        CHECK (zone.midi_root_key == e.root);
        CHECK (zone.lo_input_range.midi_vel == e.lowVel);
        CHECK (zone.hi_input_range.midi_vel == e.highVel);
        CHECK (zone.loop_mode == e.loopMode);
        CHECK (zone.loop_start == e.loopStart);
        CHECK (zone.loop_end == e.loopEnd);
        CHECK (sameAudio (zone, *audio[i]));
    }

    CHECK (program.get_zone_unchecked (1).sample_rate == 48000);
    CHECK (program.get_zone_unchecked (2).get_path() == library.getChildFile ("other/deep/Bell.aif").getFullPathName());

    // Undo puts the whole bank back; redo imports again.
    const auto imported = imageOf (processor);
    processor.undoLastAction();
    CHECK (imageOf (processor) == before);
    processor.redoLastAction();
    CHECK (imageOf (processor) == imported);

    // Saved as the instrument's own program file and loaded back, nothing changes.
    REQUIRE (waitfor::saveProgramFile (processor, 5, scratch["keys"], true).isEmpty());
    // The save was given the path without an extension and the load reads it with .mqr, so this
    // also checks that saving appends it. Loading into slot 9 leaves slot 5 in place for the
    // comparison.
    REQUIRE (waitfor::loadProgramFile (processor, 9, scratch["keys.mqr"]).isEmpty());
    CHECK (imageOf (*processor.getProgramRecord (9)) == imageOf (*processor.getProgramRecord (5)));
}

TEST_CASE ("An SFZ text finds samples in a sibling folder and at paths stored on another machine", "[scripting][instrument][import]")
{
    ScratchFolder scratch;
    Zorna processor;
    registerFormat (processor, "sfz_format.lua");

    const auto library = scratch["Library"];
    const auto elsewhere = scratch["Elsewhere/ride.wav"];
    juce::WavAudioFormat wav;

    // The SFZ file lies in Library/Programs, so the first two lines lead through the parent to
    // Library/Samples. The next two name folders that do not exist here and must be found under
    // Library/Samples, the crash one folder deeper. A null line stands for the file's full path,
    // known only at run time.
    const struct { const char* line; juce::File file; } regions[] = {
        { "sample=..\\Samples\\Kick.wav",                    library.getChildFile ("Samples/Kick.wav") },
        { "sample=../Samples/snare.wav",                      library.getChildFile ("Samples/snare.wav") },
        { "sample=C:\\Users\\x\\Samples\\hat.wav",           library.getChildFile ("Samples/hat.wav") },
        { "sample=/home/nobody-here/Samples/crash.wav",       library.getChildFile ("Samples/more/crash.wav") },
        { nullptr,                                            elsewhere },   // an absolute path on this machine
    };

    juce::String text;
    std::vector<juce::AudioBuffer<float>> audio;

    for (const auto& r : regions)
    {
        // The size is read before push_back adds the buffer, so lengths run 200, 210 up to 240 and
        // seeds 0 to 4. Different lengths and data expose swapped samples. The key below uses the
        // size after the push and runs from 37 to 41.
        audio.push_back (writeAudio (wav, r.file, 1, 200 + 10 * (int) audio.size(), 16, 44100, (int) audio.size()));
        text << "<region> key=" << (36 + (int) audio.size()) << "\n"
             << (r.line != nullptr ? juce::String (r.line) : "sample=" + r.file.getFullPathName()) << "\n";
    }

    const auto sfz = library.getChildFile ("Programs/Kit.sfz");
    // The samples were written to other folders, so nothing has created Programs yet and writing
    // the text would fail without it.
    REQUIRE (sfz.getParentDirectory().createDirectory().wasOk());
    REQUIRE (sfz.replaceWithText (text));

    const auto error = waitfor::loadProgramFile (processor, 3, sfz);
    INFO (error.toStdString());
    REQUIRE (error.isEmpty());

    const auto& program = *processor.getProgramRecord (3);
    // This has to end the test on a wrong count, because the loop below fetches zones by unchecked
    // index.
    REQUIRE (program.get_num_zones() == (int) audio.size());

    for (size_t i = 0; i < audio.size(); ++i)
    {
        const auto& zone = program.get_zone_unchecked ((int) i);
        INFO ("zone " << i);
        CHECK (zone.get_path() == regions[i].file.getFullPathName());
        CHECK (zone.get_name() == regions[i].file.getFileNameWithoutExtension());
        CHECK (sameAudio (zone, audio[i]));
    }
}

TEST_CASE ("An SFZ text of more regions than a program holds is refused without reading its sample for every region", "[scripting][instrument][import]")
{
    ScratchFolder scratch;
    Zorna processor;
    fillBank (processor);
    registerFormat (processor, "sfz_format.lua");

    juce::WavAudioFormat wav;
    const auto sample = scratch["Library/tiny.wav"];
    writeAudio (wav, sample, 1, 16, 16, 44100, 9);

    juce::MemoryOutputStream text;

    // The loop includes maxZones itself and so writes one region more than fits, 65537 for the
    // limit of 65536 in the error text.
    for (int i = 0; i <= Program::maxZones; ++i)
        text << "<region> key=60\nsample=tiny.wav\n";

    const auto sfz = scratch["Library/Huge.sfz"];
    REQUIRE (sfz.replaceWithText (text.toString()));

    // The kernel reports every opening of the sample file.
    const int watch = inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
    // The descriptor is non-blocking so that the reading loop below ends once the queue is empty;
    // a blocking read would wait there forever.
    REQUIRE (watch >= 0);
    // Added only after writeAudio has closed the sample, so the opening that created the file is
    // not among the events.
    REQUIRE (inotify_add_watch (watch, sample.getFullPathName().toRawUTF8(), IN_OPEN) >= 0);

    const auto before = imageOf (processor);
    const auto error = waitfor::loadProgramFile (processor, 4, sfz);
    CHECK (error.contains ("A program holds at most 65536 zones"));
    CHECK (imageOf (processor) == before);
    // A refused import must not leave an undo step behind, as undoing it would do nothing visible.
    CHECK_FALSE (processor.canUndo());

    int opens = 0;
    // The buffer is read through inotify_event pointers and therefore needs that type's alignment.
    alignas (inotify_event) char events[4096];

    // One read can return several events, and the loop ends when it gives 0 or -1, the latter
    // being the result for an empty non-blocking queue.
    for (ssize_t n; (n = read (watch, events, sizeof (events))) > 0;)
    {
        for (ssize_t at = 0; at < n;)
        {
            const auto* event = reinterpret_cast<const inotify_event*> (events + at);
            // An overflow means that the kernel dropped events. Adding a million makes the final
            // check fail instead of judging an incomplete list.
            opens += (event->mask & IN_Q_OVERFLOW) != 0 ? 1000000 : ((event->mask & IN_OPEN) != 0 ? 1 : 0);
            // Events vary in length: len bytes of name follow the fixed part, so stepping by the
            // struct's size alone could land inside a name.
            at += (ssize_t) sizeof (inotify_event) + event->len;
        }
    }

    close (watch);
    CHECK (opens == 1);
}

TEST_CASE ("Presets of a real SoundFont import with their ranges, root keys, loops and sample data", "[scripting][instrument][import]")
{
    // Without the SoundFont the test only warns and returns, so a passing run does not by itself
    // show that these checks ran.
    if (! soundFont.existsAsFile())
    {
        WARN ("timgm6mb-soundfont is not installed (scripts/setup.sh installs it)");
        return;
    }

    ScratchFolder scratch;
    Zorna processor;
    registerFormat (processor, "sf2_format.lua");
    processor.setCurrentProgram (20);

    const auto error = waitfor::loadProgramFile (processor, 20, soundFont);
    INFO (error.toStdString());
    REQUIRE (error.isEmpty());

    const auto& flute = *processor.getProgramRecord (20);
    const auto& kit = *processor.getProgramRecord (21);
    CHECK (flute.get_name() == "Flute TB");
    CHECK (kit.get_name() == "Orchestra");
    // The bank was not filled beforehand, so an empty slot 22 shows that the import stopped after
    // slots 20 and 21.
    CHECK (processor.getProgramRecord (22)->get_num_zones() == 0);
    REQUIRE (flute.get_num_zones() == 10);
    CHECK (kit.get_num_zones() == 126);

    // Checked against the file with a separate reader: name, key range, root, loop.
    const struct { const char* name; int lowKey, highKey, root, loopStart, loopEnd, frames; } flutes[] = {
        { "FluteD5",   0,  60,  62, 5266,  9504,  9997 },  { "FluteE5",  61, 65,  64, 11239, 15415, 15540 },
        { "FluteG5",   66, 68,  67, 8104,  12252, 12272 }, { "FluteA#5", 69, 71,  69, 11745, 15894, 15927 },
        { "FluteC#6",  72, 76,  73, 8770,  12962, 12976 }, { "FluteG6",  77, 80,  79, 3924,  7954,  9320 },
        { "FluteA#6",  81, 84,  82, 8577,  12734, 12756 }, { "FluteD#7", 85, 89,  87, 3927,  8025,  8037 },
        { "FluteB7",   90, 94,  95, 5842,  9740,  10122 }, { "FluteF8",  95, 108, 101, 6330, 9255,  9274 },
    };

    for (int i = 0; i < 10; ++i)
    {
        const auto& zone = flute.get_zone_unchecked (i);
        INFO (flutes[i].name);
        CHECK (zone.get_name() == flutes[i].name);
        CHECK (zone.lo_input_range.midi_key == flutes[i].lowKey);
        CHECK (zone.hi_input_range.midi_key == flutes[i].highKey);
        CHECK (zone.lo_input_range.midi_vel == 0);
        CHECK (zone.hi_input_range.midi_vel == 127);
        CHECK (zone.midi_root_key == flutes[i].root);
        CHECK (zone.loop_mode == 1);
        CHECK (zone.loop_start == flutes[i].loopStart);
        CHECK (zone.loop_end == flutes[i].loopEnd);
        CHECK (zone.num_samples == flutes[i].frames);
        CHECK (zone.sample_rate == 22500);
    }

    const auto& hat = kit.get_zone_unchecked (0);
    CHECK (hat.get_name() == "High Hat Closed");
    CHECK (hat.lo_input_range.midi_key == 27);
    CHECK (hat.hi_input_range.midi_key == 27);
    CHECK (hat.midi_root_key == 31);
    CHECK (hat.loop_mode == 0);
    CHECK (hat.sample_rate == 44100);

    // Every zone's data equals the file's 16-bit samples.
    SoundFontSamples source (soundFont);
    // SoundFontSamples::sample reads through this pointer unchecked, so a file without sample data
    // has to end the test here.
    REQUIRE (source.pcm != nullptr);
    int compared = 0;

    for (const auto* program : { &flute, &kit })
    {
        for (int z = 0; z < program->get_num_zones(); ++z)
        {
            const auto& zone = program->get_zone_unchecked (z);
            const auto* header = source.find (zone.get_name(), zone.num_samples);
            INFO (zone.get_name());
            REQUIRE (header != nullptr);
            CHECK (zone.num_channels == 1);
            CHECK (zone.sample_rate == (int) header->rate);
            bool same = true;

            // Stops at the first difference and leaves one CHECK per zone instead of one per
            // frame. The header's start turns the zone's frame number into a position in the whole
            // sample data.
            for (int i = 0; i < zone.num_samples && same; ++i)
                same = zone.get_channel_data (0)[i] == source.sample (header->start + (juce::uint32) i);

            CHECK (same);
            ++compared;
        }
    }

    // The 10 flute zones and 126 kit zones; the total shows that the loops compared each of them.
    CHECK (compared == 136);

    // The imported programs saved and loaded back are the same.
    REQUIRE (waitfor::saveProgramFile (processor, 21, scratch["kit"], true).isEmpty());
    REQUIRE (waitfor::loadProgramFile (processor, 40, scratch["kit.mqr"]).isEmpty());
    CHECK (imageOf (*processor.getProgramRecord (40)) == imageOf (kit));
}

namespace
{
    /** Formats whose import does what the file says: "fail", "text", "count <n>"
        (fills n programs of one zone each), "keep" (keeps a zone in a global). */
    const char* const behaviourFormats = R"lua(
local function import(path, first)
  local f = io.open(path, "rb") local what = f:read("*a") f:close()
  imported_with = first
  if what == "fail" then
    engine:get_program(0):add_zone()
    error("broken import")
  elseif what == "text" then
    return "1"
  elseif what == "keep" then
    kept_zone = engine:get_program(0):add_zone()
    kept_zone.loop_start = 5      -- no sample data: stores -1, which the sanitising pass repairs
    kept_program = engine:get_program(1)
    return 1
  end
  local n = tonumber(what:match("count (.+)"))
  for i = 0, math.min(n, 128) - 1 do
    if n ~= n then break end
    local p = engine:get_program(i)
    p:set_name("Imported " .. i)
    local z = p:add_zone()
    engine:load_sample_sint16(z, 1, 2, 0, "\1\0\2\0")
    z.loop_end = 2
  end
  return n
end
engine:register_format({ version = 4, wildcard = "*.zzz;*.first", import = import })
engine:register_format({ version = 4, wildcard = "*.first", import = function() second_tried = true return 1 end })
)lua";
}

// Most cases call the engine directly, which shows the import's own error text; the last ones go
// through the load command, where the undo history matters too.
TEST_CASE ("Failing imports give their error texts and leave the bank as it was", "[scripting][instrument][import]")
{
    ScratchFolder scratch;
    Zorna processor;
    fillBank (processor);
    auto& engine = processor.getScriptEngine();

    // Must run before the formats are registered. The file does not exist either, so the text also
    // shows that the missing formats are reported first.
    CHECK (engine.importProgramFile (scratch["x.zzz"]) == "No file formats registered yet");
    REQUIRE (scriptfixture::runScript (engine, scratch.folder, "formats.lua", behaviourFormats).isEmpty());

    // Writes the file and returns it, so the table below can create its inputs while it is being
    // initialised.
    auto file = [&] (const juce::String& name, const juce::String& content)
    {
        scratch[name].replaceWithText (content);
        return scratch[name];
    };

    const auto before = imageOf (processor);
    // importProgramFile takes no slot, so the current program decides where the import goes. At
    // 126 only two slots remain, which makes a count of 3 too many.
    processor.setCurrentProgram (126);

    // The first three have no regular file behind them: an empty path, a missing file and a
    // folder. The "text" case returns the string "1", which is refused although Lua could convert
    // it to a number. For 1e300 the script stops filling at 128 programs but still returns the
    // huge count.
    const struct { juce::File file; const char* error; } failures[] = {
        { juce::File(),                    "Program file does not exists" },
        { scratch["missing.zzz"],          "Program file does not exists" },
        { scratch.folder,                  "Program file does not exists" },
        { file ("a.unknown", "count 1"),   "Unknown file format" },
        { file ("b.zzz", "text"),          "Import function must return the number of programs imported" },
        { file ("c.zzz", "count 0"),       "The number of imported programs is invalid" },
        { file ("d.zzz", "count -1"),      "The number of imported programs is invalid" },
        { file ("e.zzz", "count 3"),       "The number of imported programs is invalid" },   // 126 + 3 > 128
        { file ("f.zzz", "count nan"),     "The number of imported programs is invalid" },
        { file ("g.zzz", "count 1e300"),   "The number of imported programs is invalid" },
        { file ("h.first", "fail"),        "broken import" },
    };

    for (auto& f : failures)
    {
        INFO (f.file.getFullPathName());
        const auto error = engine.importProgramFile (f.file);
        CHECK (error.contains (f.error));
        // Some of these scripts do work before they fail: "fail" adds a zone to program 0 and
        // "count 3" fills three programs. The equal image shows that such partial results are
        // dropped.
        CHECK (imageOf (processor) == before);
    }

    // A script error comes with its traceback, through the load command too, and
    // leaves neither the bank nor the undo history changed; the second format
    // matching the name is not tried.
    const auto error = waitfor::loadProgramFile (processor, 126, scratch["h.first"]);
    CHECK (error.contains ("formats.lua:7: broken import"));
    CHECK (error.contains ("stack traceback:"));
    CHECK (imageOf (processor) == before);
    CHECK_FALSE (processor.canUndo());
    // Both formats match *.first, and the second would set this global when called. It is still
    // nil, so the error of the first match was final.
    CHECK (scriptfixture::runScript (engine, scratch.folder, "second.lua", "assert(second_tried == nil)").isEmpty());

    // Two programs fit from 126 on, with the upper case name matching the pattern.
    CHECK (waitfor::loadProgramFile (processor, 126, file ("TWO.ZZZ", "count 2.7")).isEmpty());
    CHECK (processor.getProgramRecord (126)->get_name() == "Imported 0");
    CHECK (processor.getProgramRecord (127)->get_name() == "Imported 1");
    CHECK (processor.getProgramRecord (127)->get_zone_unchecked (0).loop_end == 2);
    // The global imported_with holds the second argument of the latest import call, which shows
    // that the function is told the slot the load was asked for.
    CHECK (scriptfixture::runScript (engine, scratch.folder, "after.lua",
                                     "assert(imported_with == 126)\n"
                                     "local p = engine:get_program(0)\n"
                                     "assert(p:get_num_zones() == 0 and p.version == 67584)\n").isEmpty());
}

// The "keep" import stores a zone and a program in Lua globals, which outlive the import call
// because later scripts run in the same engine. The uses below then reach for them after the load
// has finished.
TEST_CASE ("Objects a script keeps after its import raise a script error instead of reaching freed zones", "[scripting][instrument][import]")
{
    ScratchFolder scratch;
    Zorna processor;
    auto& engine = processor.getScriptEngine();
    REQUIRE (scriptfixture::runScript (engine, scratch.folder, "formats.lua", behaviourFormats).isEmpty());
    scratch["k.zzz"].replaceWithText ("keep");

    REQUIRE (waitfor::loadProgramFile (processor, 0, scratch["k.zzz"]).isEmpty());
    REQUIRE (processor.getProgramRecord (0)->get_num_zones() == 1);
    // The import left -1 as the loop start, so the 0 here shows that the repair ran before the
    // program reached the bank.
    CHECK (processor.getProgramRecord (0)->get_zone_unchecked (0).loop_start == 0);

    // Covers the different ways to a kept object: writing a field, reading one, passing the zone
    // to an engine method and calling a method on the program. The doubled backslashes leave \0
    // for Lua to turn into zero bytes.
    const struct { const char* use; const char* error; } uses[] = {
        { "kept_zone.midi_root_key = 1",                 "Zone object is no longer valid" },
        { "return kept_zone.num_samples",                "Zone object is no longer valid" },
        { "engine:load_sample_sint16(kept_zone, 1, 1, 0, '\\0\\0')", "Zone object is no longer valid" },
        { "kept_program:add_zone()",                     "Program object is no longer valid" },
    };

    for (auto& u : uses)
    {
        INFO (u.use);
        CHECK (scriptfixture::runScript (engine, scratch.folder, "late.lua", u.use).contains (u.error));
    }

    // The refused calls must have had no effect either: program 0 keeps its one zone and the
    // add_zone on the kept program has added none to program 1.
    CHECK (processor.getProgramRecord (0)->get_num_zones() == 1);
    CHECK (processor.getProgramRecord (1)->get_num_zones() == 0);
}
