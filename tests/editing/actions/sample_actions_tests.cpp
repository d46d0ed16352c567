/*
 * Loads sample files into the programs of a Zorna processor and checks the zones, keys, log lines,
 * messages and undo steps that result. The tests write small WAV, raw or damaged files into a
 * scratch folder, call the processor's load and append methods, and compare images of the program
 * or bank taken before the call and after undo. Single loads, batch loads, stepping through a
 * folder and the browse folder are covered. A load that fails must leave no trace in the bank or
 * the history, and a batch must come back in one undo step.
 */
#include "support/EditingFixture.h"
#include "support/SampleFileFixtures.h"

#include <algorithm>
#include <cstring>
#include <iterator>

using namespace editingfixture;

namespace
{
    juce::File writeWav (const ScratchFolder& folder, const juce::String& name, const samplefiles::Recipe& recipe = {})
    {
        return samplefiles::writeFile (folder[name], samplefiles::makeWav (recipe));
    }

    // Writes a file that starts like a WAV but has no format or sample data behind the header. The
    // size of 20 is passed explicitly because the literal contains zero bytes, at which a string
    // length would stop.
    juce::File writeBroken (const ScratchFolder& folder, const juce::String& name)
    {
        return samplefiles::writeFile (folder[name], juce::MemoryBlock ("RIFF\x10\0\0\0WAVEjunkjunk", 20));
    }

    /** The lower key, upper key and root key of every zone. */
    std::vector<std::array<int, 3>> keysOf (Zorna& processor, int program)
    {
        std::vector<std::array<int, 3>> keys;
        // The record is used without a null check, so callers must pass a program that exists.
        auto* p = processor.getProgramRecord (program);

        for (int z = 0; z < p->get_num_zones(); ++z)
        {
            const auto& zone = p->get_zone_unchecked (z);
            keys.push_back ({ zone.lo_input_range.midi_key, zone.hi_input_range.midi_key, zone.midi_root_key });
        }

        return keys;
    }

    // Gives the keys expected after spreading: each zone has one key as its lower, upper and root
    // key, and keys past 119 stay at 119. singleKeys (115, 12) is 115, 116, 117, 118 and then 119
    // eight times.
    std::vector<std::array<int, 3>> singleKeys (int first, int count)
    {
        std::vector<std::array<int, 3>> keys;

        for (int i = 0; i < count; ++i)
        {
            const int k = juce::jlimit (0, 119, first + i);
            keys.push_back ({ k, k, k });
        }

        return keys;
    }

    // Counts the steps by undoing them, so the processor is back at its oldest kept state
    // afterwards. Checks on the result of a load must come before this call. The limit of 100 ends
    // the loop if the history never runs empty.
    int undoSteps (Zorna& processor)
    {
        int steps = 0;

        while (processor.canUndo() && steps < 100)
        {
            processor.undoLastAction();
            ++steps;
        }

        return steps;
    }
}

TEST_CASE ("Appending a sample file adds a zone with the file's mapping, logs, remembers the file, and undo removes it", "[editing][samples]")
{
    Zorna processor;
    // Program 0 starts with five zones here, so the appended one gets index 5.
    fillBank (processor);
    ScratchFolder folder;

    samplefiles::Recipe recipe;
    recipe.channels = 2;
    // The file name says C5, which would be key 60 by the naming that the replacement test shows
    // (G2 is 31). The expected root key of 40 proves that the file's own root key wins over its
    // name.
    recipe.smplRootKey = 40;
    // 36 and 48 come back as the lower and upper key of the zone.
    recipe.instrument = samplefiles::Instrument { 40, 0, 0, 36, 48, 1, 100 };
    recipe.loops = { { 100, 600 } };
    const auto file = writeWav (folder, "Piano_C5.wav", recipe);
    const auto before = imageOf (*processor.getProgramRecord (0));

    ZoneView view;
    // The view is registered by address and lives on the stack, so it is taken off again right
    // after the one call it watches.
    processor.addView (&view);
    const auto lines = pluginLogLinesOf ([&] { CHECK (processor.appendSample (0, file.getFullPathName()) == ""); });
    processor.removeView (&view);

    // Both lines are compared, in order: the first is written before the file is read, the second
    // after it succeeded.
    CHECK (lines == juce::StringArray { "Zorna> Plugin: Loading sample from " + file.getFullPathName() + "...",
                                        "Zorna> Plugin: Loading sample " + file.getFullPathName() + " was successful..." });
    auto* program = processor.getProgramRecord (0);
    REQUIRE (program->get_num_zones() == 6);
    const auto& zone = program->get_zone_unchecked (5);
    CHECK (zone.get_name() == "Piano_C5");
    CHECK (zone.get_path() == file.getFullPathName());
    CHECK (zone.num_channels == 2);
    CHECK (zone.midi_root_key == 40);
    CHECK (zone.lo_input_range.midi_key == 36);
    CHECK (zone.hi_input_range.midi_key == 48);
    CHECK (zone.loop_mode == 1);
    CHECK (zone.loop_end == 600);
    CHECK (processor.getCurrentZone() == 5);
    CHECK (processor.getRecentSamples().getFile (0) == file);
    CHECK (processor.getUndoDescription() == "append sample");
    // Searches for the message instead of comparing the whole list, so other notifications may
    // surround it. The numbers are program 0 and zone 5.
    CHECK (std::find (view.seen.begin(), view.seen.end(), "added 0 5") != view.seen.end());

    processor.undoLastAction();
    CHECK (imageOf (*processor.getProgramRecord (0)) == before);
    processor.redoLastAction();
    CHECK (processor.getProgramRecord (0)->get_num_zones() == 6);
}

TEST_CASE ("A sample file that cannot be read changes nothing and records nothing, raw files are read as raw samples", "[editing][samples]")
{
    Zorna processor;
    fillBank (processor);
    ScratchFolder folder;
    const auto image = imageOf (processor);

    // Three ways to fail: a damaged WAV, a file that was never written, and damaged content under
    // another extension. The bank image is taken once before the loop, so a change left by one
    // file would also show up in the next round.
    for (const auto& file : { writeBroken (folder, "broken.wav"), folder["missing.wav"], writeBroken (folder, "broken.mp3") })
    {
        INFO (file.getFileName());
        // The reason comes back to the caller (a file drop shows it).
        const auto lines = pluginLogLinesOf ([&] { CHECK (processor.appendSample (0, file.getFullPathName()).isNotEmpty()); });
        // The success line must be missing; the start line is logged even for a file that does not
        // exist.
        CHECK (lines == juce::StringArray { "Zorna> Plugin: Loading sample from " + file.getFullPathName() + "..." });

        // The same file is also tried as a replacement for an existing zone, which must keep its
        // old sample.
        processor.loadSample (0, 1, file.getFullPathName());
        CHECK (imageOf (processor) == image);
        CHECK (! processor.canUndo());
    }

    // 1001 bytes read as mono 16-bit samples give 500 frames, and the odd last byte is dropped.
    // The upper case extension must be recognised too.
    const auto raw = samplefiles::writeFile (folder["x.RAW"], juce::MemoryBlock (1001, true));
    processor.appendSample (1, raw.getFullPathName());
    auto* program = processor.getProgramRecord (1);
    REQUIRE (program->get_num_zones() == 4);
    CHECK (program->get_zone_unchecked (3).num_channels == 1);
    CHECK (program->get_zone_unchecked (3).num_samples == 500);
    CHECK (program->get_zone_unchecked (3).get_name() == "x");
}

TEST_CASE ("Replacing a zone's sample keeps its settings, and undo gives back the sample and every setting the reader touched", "[editing][samples]")
{
    Zorna processor;
    fillBank (processor);
    ScratchFolder folder;

    samplefiles::Recipe recipe;
    recipe.frames = 200;
    // These values disagree with the file name on purpose: a root key of 70 here against 31 from
    // G2. If the replacement read them, the checks on keys and velocities below would fail.
    recipe.instrument = samplefiles::Instrument { 70, 5, 5, 1, 2, 3, 4 };
    const auto file = writeWav (folder, "Bass_G2_10_90.wav", recipe);

    // This reference is used again after the load, the undo and the redo, so all of them have to
    // change the zone in place and not swap it for another object.
    auto& zone = processor.getProgramRecord (0)->get_zone_unchecked (2);
    zone.flt1_type = 3;
    zone.lo_input_range.midi_key = 20;
    const auto before = imageOf (*processor.getProgramRecord (0));
    const ZoneSettings settingsBefore = zone;

    ZoneView view;
    processor.addView (&view);
    processor.loadSample (0, 2, file.getFullPathName());
    processor.removeView (&view);

    CHECK (processor.getUndoDescription() == "load sample");
    CHECK (zone.num_samples == 200);
    CHECK (zone.get_name() == "Bass_G2_10_90");
    // The file name is split into its parts: Bass_G2_10_90 gives root key 31 for G2, lowest
    // velocity 10 and highest velocity 90.
    CHECK (zone.midi_root_key == 31);
    CHECK (zone.lo_input_range.midi_vel == 10);
    CHECK (zone.hi_input_range.midi_vel == 90);
    CHECK (zone.lo_input_range.midi_key == 20);     // metadata is not read on replacement
    CHECK (zone.flt1_type == 3);
    CHECK (zone.loop_mode == settingsBefore.loop_mode);
    // The loop mode is kept, but the new sample has just 200 frames, so a loop end left over from
    // a longer one must be cut back.
    CHECK (zone.loop_end <= 200);
    CHECK (zone.get_channel_data (0)[0] == samplefiles::expectedSample (samplefiles::Encoding::pcm16, 0, 0));

    processor.undoLastAction();
    CHECK (imageOf (*processor.getProgramRecord (0)) == before);
    processor.redoLastAction();
    CHECK (zone.num_samples == 200);
    // A second undo after the redo shows that redoing keeps what the undo needs, and that the step
    // can go back and forth.
    processor.undoLastAction();
    CHECK (imageOf (*processor.getProgramRecord (0)) == before);

    // A zone that does not exist: nothing happens.
    processor.loadSample (0, 99, file.getFullPathName());
    // Program 200 is as unknown as zone 99; both calls must return without recording a step.
    processor.loadSample (200, 0, file.getFullPathName());
    CHECK (imageOf (*processor.getProgramRecord (0)) == before);
    CHECK (! processor.canUndo());
}

TEST_CASE ("Loading several samples names the program, spreads the keys and is undone as one step", "[editing][samples]")
{
    Zorna processor;
    fillBank (processor);
    // Replaces the content of program 0 by two zones, so the loaded files become zones 2 and 3.
    fillProgram (*processor.getProgramRecord (0), "Old", 2, 4);
    ScratchFolder folder;
    const auto before = imageOf (processor);

    const auto broken = writeBroken (folder, "broken.wav");
    // The damaged file stands between two good ones, so loading must go on after a failure.
    const juce::Array<juce::File> files { writeWav (folder, "Kick.wav"), broken, writeWav (folder, "Snare.wav") };
    // true asks for spreading over single keys, and -1 leaves the start key to the processor.
    const auto unread = processor.loadMultipleSamples (0, files, true, -1);

    // The file that could not be read is named, the others are not.
    INFO (unread);
    // The message is a heading followed by the full path, a colon and the reason. The wording of
    // the reason is left open.
    CHECK (unread.startsWith ("Cannot read these sample files:\n" + broken.getFullPathName() + ": "));
    CHECK_FALSE (unread.contains ("Kick.wav"));
    CHECK_FALSE (unread.contains ("Snare.wav"));

    auto* program = processor.getProgramRecord (0);
    // The program takes the name of the first file that was read, without its extension.
    CHECK (program->get_name() == "Kick");
    REQUIRE (program->get_num_zones() == 4);
    CHECK (program->get_zone_unchecked (2).get_name() == "Kick");
    CHECK (program->get_zone_unchecked (3).get_name() == "Snare");
    // Spreading covers the two earlier zones as well: four zones from key 60 get 60, 61, 62 and
    // 63.
    CHECK (keysOf (processor, 0) == singleKeys (60, 4));
    CHECK (processor.getCurrentZone() == 3);
    CHECK (processor.getUndoDescription() == "load multiple samples");

    // Name, zones and keys must all come back in this single step. The call has undone it already,
    // so the next line compares the image directly.
    CHECK (undoSteps (processor) == 1);
    CHECK (imageOf (processor) == before);

    // Nothing readable changes nothing (name, zones, keys, current zone), records
    // no undo step and names the file.
    const int currentZone = processor.getCurrentZone();
    const auto empty = writeBroken (folder, "Empty.wav");
    const auto failure = processor.loadMultipleSamples (0, { empty }, true, -1);
    CHECK (failure.startsWith ("Cannot read these sample files:\n" + empty.getFullPathName() + ": "));
    CHECK (program->get_name() == "Old");
    CHECK (processor.getCurrentZone() == currentZone);
    CHECK (imageOf (processor) == before);
    CHECK (! processor.canUndo());

    // A first file that cannot be read gives no name: the first file read does.
    CHECK (processor.loadMultipleSamples (0, { empty, writeWav (folder, "Hat.wav") }, false, -1).contains (empty.getFullPathName()));
    // The name has to be checked before undoSteps, which takes the load back.
    CHECK (program->get_name() == "Hat");
    CHECK (undoSteps (processor) == 1);
    CHECK (imageOf (processor) == before);

    // An empty list is no failure: there is no message and no undo step.
    CHECK (processor.loadMultipleSamples (0, {}, true, -1).isEmpty());
    CHECK (! processor.canUndo());
}

TEST_CASE ("Appending several samples spreads every zone over single keys from the start key", "[editing][samples]")
{
    ScratchFolder folder;
    // The files are written once and shared by the cases, each of which takes the first few.
    juce::Array<juce::File> twelve;

    for (int i = 1; i <= 12; ++i)
        twelve.add (writeWav (folder, "take" + juce::String (i) + ".wav"));

    struct Case { int zonesBefore; int files; int startKey; int expectedStart; };
    // Without a given key, spreading starts at 60 if the zones fit below 120, else as high as they
    // do fit. 68 + 2 = 70 zones start at 120 - 70 = 50 and end at 119; 119 + 2 = 121 zones do not
    // fit at all and start at 0. A given start key is used as it is: 12 files from 115 pile up on
    // 119.
    const Case cases[] = {
        { 0, 12, -1, 60 },
        { 2, 3, -1, 60 },
        { 68, 2, -1, 50 },
        { 119, 2, -1, 0 },
        { 0, 3, 100, 100 },
        { 0, 12, 115, 115 },
    };

    for (const auto& c : cases)
    {
        INFO (c.zonesBefore << " zones and " << c.files << " files from key " << c.startKey);
        Zorna processor;
        fillProgram (*processor.getProgramRecord (0), "P", c.zonesBefore, 1);
        // Kept because spreading also rewrites the keys of the zones that were there before.
        const auto keysBefore = keysOf (processor, 0);

        juce::Array<juce::File> files;
        for (int i = 0; i < c.files; ++i)
            files.add (twelve[i]);

        processor.appendSamples (0, files, true, c.startKey);
        CHECK (processor.getUndoDescription() == "append samples");
        // The count includes the earlier zones, which take the first keys, before the appended
        // ones.
        CHECK (keysOf (processor, 0) == singleKeys (c.expectedStart, c.zonesBefore + c.files));
        CHECK (processor.getCurrentZone() == c.zonesBefore + c.files - 1);

        // Undo removes exactly the appended zones; the earlier ones get their keys back.
        processor.undoLastAction();
        CHECK (keysOf (processor, 0) == keysBefore);
    }

    // Without spreading the zones keep the keys their files give.
    Zorna processor;
    // This program starts without zones. Files with no mapping and no note in their name give a
    // zone over the keys 0 to 119 with root key 48.
    processor.appendSamples (0, twelve, false, -1);
    CHECK (keysOf (processor, 0) == std::vector<std::array<int, 3>> (12, { 0, 119, 48 }));
}

TEST_CASE ("Appending files of which none can be read changes nothing, not even the keys", "[editing][samples]")
{
    Zorna processor;
    fillBank (processor);
    ScratchFolder folder;
    const auto image = imageOf (processor);

    processor.appendSamples (0, { writeBroken (folder, "a.wav"), folder["missing.wav"] }, true, -1);
    // Spreading is asked for here with nothing to append; the five earlier zones must not be
    // spread on their own.
    processor.appendSamples (0, {}, true, -1);
    CHECK (imageOf (processor) == image);
    CHECK (! processor.canUndo());
}

TEST_CASE ("With undo off the sample loads are performed and nothing is kept", "[editing][samples]")
{
    Zorna processor;
    fillBank (processor);
    ScratchFolder folder;
    processor.setUndoEnabled (false);

    processor.appendSample (0, writeWav (folder, "a.wav").getFullPathName());
    processor.loadSample (0, 0, writeWav (folder, "b.wav").getFullPathName());
    processor.appendSamples (0, { writeWav (folder, "c.wav") }, false, -1);

    // Five zones, plus one from appendSample and one from appendSamples; loadSample replaces the
    // sample of zone 0 and adds none.
    CHECK (processor.getProgramRecord (0)->get_num_zones() == 7);
    CHECK (processor.getProgramRecord (0)->get_zone_unchecked (0).get_name() == "b");
    CHECK (! processor.canUndo());
    processor.setUndoEnabled (true);
}

TEST_CASE ("Next and previous sample in the zone's folder step in natural order and wrap around", "[editing][samples]")
{
    Zorna processor;
    ScratchFolder folder;

    // The natural order is TAKE1, take2, take10: numbers compare by value and case is ignored.
    // Plain text order would put take10 before take2. notes.txt gets valid WAV content too, so it
    // can be skipped by its extension alone.
    for (const auto* name : { "take2.wav", "take10.wav", "TAKE1.WAV", "notes.txt" })
    {
        samplefiles::Recipe recipe;
        recipe.frames = 100 + juce::String (name).length();
        writeWav (folder, name, recipe);
    }

    auto* program = processor.getProgramRecord (0);
    processor.appendSample (0, folder["take2.wav"].getFullPathName());
    const auto before = imageOf (*program);
    const auto nameNow = [&] { return program->get_zone_unchecked (0).get_name(); };

    // Starting from take2, next gives take10 and then wraps to TAKE1, and previous wraps back to
    // take10. Each step is a load of its own with its own undo step.
    CHECK (processor.loadNextSampleInFolder (0, 0) == "");
    CHECK (nameNow() == "take10");
    CHECK (processor.getUndoDescription() == "load sample");
    CHECK (processor.loadNextSampleInFolder (0, 0) == "");
    CHECK (nameNow() == "TAKE1");
    CHECK (processor.loadPreviousSampleInFolder (0, 0) == "");
    CHECK (nameNow() == "take10");
    // Three undos for the three loads above lead back to take2.
    processor.undoLastAction();
    processor.undoLastAction();
    processor.undoLastAction();
    CHECK (imageOf (*program) == before);
    CHECK (processor.loadPreviousSampleInFolder (0, 0) == "");
    CHECK (nameNow() == "TAKE1");
    processor.undoLastAction();

    CHECK (processor.loadNextSampleInFolder (0, 5) == "Invalid zone specified");
    CHECK (processor.loadNextSampleInFolder (130, 0) == "Invalid zone specified");

    // Changes the path alone; sample and name stay. An existing file that is not among the
    // folder's samples and a file that does not exist give different messages.
    program->get_zone_unchecked (0).set_path (folder["notes.txt"].getFullPathName());
    CHECK (processor.loadNextSampleInFolder (0, 0) == "Cannot find zone file in path");
    program->get_zone_unchecked (0).set_path (folder["gone.wav"].getFullPathName());
    CHECK (processor.loadNextSampleInFolder (0, 0) == "Zone file does not exists");

    ScratchFolder lonely;
    program->get_zone_unchecked (0).set_path (writeWav (lonely, "only.wav").getFullPathName());
    CHECK (processor.loadPreviousSampleInFolder (0, 0) == "Only this sample in path");
    // The zone still has the name from the first append, since none of the refused steps loaded
    // anything.
    CHECK (program->get_zone_unchecked (0).get_name() == "take2");
}

TEST_CASE ("Sample dialogs open in the current zone's folder, else in the data folder", "[editing][samples]")
{
    Zorna processor;
    ScratchFolder folder;

    CHECK (processor.getSampleBrowseDirectory() == processor.getDataDirectory());

    processor.appendSample (0, writeWav (folder, "a.wav").getFullPathName());
    CHECK (processor.getSampleBrowseDirectory() == folder.folder);

    // The zone keeps its path, but with the file gone the data folder is used, although the
    // scratch folder still exists.
    folder["a.wav"].deleteFile();
    CHECK (processor.getSampleBrowseDirectory() == processor.getDataDirectory());
}

TEST_CASE ("Undo of a sample load gives back what the reader set and keeps the zone parameters turned since", "[editing][samples][undo]")
{
    Zorna processor;
    fillBank (processor);
    ScratchFolder folder;

    samplefiles::Recipe recipe;
    recipe.frames = 200;
    const auto file = writeWav (folder, "Lead_A3_20_100.wav", recipe);

    auto& zone = processor.getProgramRecord (0)->get_zone_unchecked (1);
    const ZoneSettings loadedOver = zone;
    // The frames are copied out because the load replaces the sample that the channel pointer
    // refers to.
    const auto framesBefore = std::vector<float> (zone.get_channel_data (0), zone.get_channel_data (0) + zone.num_samples);

    processor.loadSample (0, 1, file.getFullPathName());
    REQUIRE (processor.getUndoDescription() == "load sample");
    REQUIRE (zone.num_samples == 200);

    // Every zone parameter turned after the load, none of them undoable.
    for (int index = 0; index < Zorna::numZoneParameters; ++index)
        processor.setZoneParameter (0, 1, index, (float) ((index * 37) % 100) / 100.0f, true);

    // Undo takes back the sample and what the reader set; everything else stays as turned.
    ZoneSettings expected = zone;
    // The fields put back are those a replacement sets: the sample format, root key and velocities
    // from the file name, loop, slices, name and path. The key range is not among them, so its
    // turned values must survive the undo.
    expected.num_channels = loadedOver.num_channels;
    expected.num_samples = loadedOver.num_samples;
    expected.sample_rate = loadedOver.sample_rate;
    expected.midi_root_key = loadedOver.midi_root_key;
    expected.lo_input_range.midi_vel = loadedOver.lo_input_range.midi_vel;
    expected.hi_input_range.midi_vel = loadedOver.hi_input_range.midi_vel;
    expected.loop_start = loadedOver.loop_start;
    expected.loop_end = loadedOver.loop_end;
    expected.num_cues = loadedOver.num_cues;
    std::copy (std::begin (loadedOver.cue_pos), std::end (loadedOver.cue_pos), expected.cue_pos);
    std::copy (std::begin (loadedOver.name), std::end (loadedOver.name), expected.name);
    std::copy (std::begin (loadedOver.path), std::end (loadedOver.path), expected.path);
    REQUIRE (std::memcmp (&expected, &loadedOver, sizeof (ZoneSettings)) != 0);   // the parameters did change something

    processor.undoLastAction();
    CHECK (std::memcmp (&static_cast<const ZoneSettings&> (zone), &expected, sizeof (ZoneSettings)) == 0);
    CHECK (std::vector<float> (zone.get_channel_data (0), zone.get_channel_data (0) + zone.num_samples) == framesBefore);

    // Redo reads the file again over the turned settings.
    processor.redoLastAction();
    // Lead_A3_20_100 gives root key 45 and velocities 20 to 100, which must win over the turned
    // values. The two parameters checked last are not set by the reader and stay as turned.
    CHECK (zone.num_samples == 200);
    CHECK (zone.get_name() == "Lead_A3_20_100");
    CHECK (zone.midi_root_key == 45);
    CHECK (zone.lo_input_range.midi_vel == 20);
    CHECK (zone.hi_input_range.midi_vel == 100);
    CHECK (zone.flt1_kbd_trk == expected.flt1_kbd_trk);
    CHECK (zone.unison_detune == expected.unison_detune);
}
