// The plug-in state through the built VST3 and VST2 artefacts: a bank saved by one
// test-host process and restored in another, damaged states, and settings that
// outlive the process.
#include <catch2/catch.hpp>

#include "support/TestHost.h"
#include "bench/HostStateFormat.h"
#include "support/FilesFixture.h"
#include "support/SampleFileFixtures.h"
#include "processor/Zorna.h"
#include "files/ProgramFiles.h"
#include "files/ZipArchiveReader.h"

namespace
{
    // One built plug-in to run the tests against. isVst2 decides which container wrapForHost
    // writes and unwrapFromHost reads, so it must agree with the file; the name goes into failure
    // messages and scratch folder names.
    struct Format
    {
        const char* name;
        juce::File file;
        bool isVst2;
    };

    // The order matters: the private-data trailer test takes the first element and requires it to
    // be the VST3.
    std::vector<Format> getFormats()
    {
        return { { "VST3", TestHost::getVst3File(), false },
                 { "VST2", TestHost::getVst2File(), true } };
    }

    // A VST2 host keeps the chunk in an "FBCh" (bank) or "FPCh" (program) set whose
    // header fields are big-endian; a JUCE VST3 host keeps the component's state
    // base64-encoded in a "VST3PluginState" document.

    void writeBigEndian (juce::MemoryOutputStream& out, juce::int32 v)  { out.writeIntBigEndian (v); }

    // Puts a plug-in state into the container the test host loads. programOnly and programName
    // affect the VST2 layout alone. That layout puts 28 bytes of fixed fields first, then 128 zero
    // bytes for a bank or a 28-byte name for a program, then the 4-byte chunk length, so the state
    // starts at offset 160 in a bank and at 60 in a program.
    juce::MemoryBlock wrapForHost (const Format& format, const juce::MemoryBlock& state, bool programOnly = false,
                                   const juce::String& programName = {})
    {
        if (format.isVst2)
        {
            juce::MemoryOutputStream out;
            out.write ("CcnK", 4);
            writeBigEndian (out, 0);
            out.write (programOnly ? "FPCh" : "FBCh", 4);
            writeBigEndian (out, 1);
            out.write ("ZRN1", 4);
            writeBigEndian (out, 0x10800);
            writeBigEndian (out, 128);
            if (programOnly)
            {
                // The name a host stores with the program, which it gives the current program back.
                char name[28] = {};
                // The limit of 27 counts the terminator and the array starts zeroed, so a long
                // name is cut short and the field still ends in zeros.
                programName.copyToUTF8 (name, sizeof (name) - 1);
                out.write (name, sizeof (name));
            }
            else
            {
                out.writeRepeatedByte (0, 128);
            }

            // The length has to stand directly before the chunk, since the header's other size
            // field is written as 0. It is a signed 32-bit value, which bounds the state to below
            // 2 GB.
            writeBigEndian (out, (juce::int32) state.getSize());
            out.write (state.getData(), state.getSize());
            return out.getMemoryBlock();
        }

        juce::XmlElement xml ("VST3PluginState");
        // JUCE's own base64 variant, which puts the byte count in front of the encoded text; a
        // standard base64 encoder would not produce the same string.
        xml.createNewChildElement ("IComponent")->addTextElement (state.toBase64Encoding());
        juce::MemoryBlock data;
        // copyXmlToBinary puts a marker and a length before the XML text, so the result is a
        // binary block and not a plain XML file.
        juce::AudioProcessor::copyXmlToBinary (xml, data);
        return data;
    }

    // The reverse of wrapForHost, to be called with the same format and programOnly. A container
    // that can't be read ends the test here, so callers get a state they can use directly.
    juce::MemoryBlock unwrapFromHost (const Format& format, const juce::MemoryBlock& data, bool programOnly = false)
    {
        auto state = hoststate::unwrap (data, format.isVst2, programOnly);
        REQUIRE (state.has_value());
        return *state;
    }

    using filesfixture::bankXmlOf;

    // Picks a name that doesn't exist yet, so files left by an earlier run can't be mistaken for
    // this one's. The caller deletes the folder at its end; a failed REQUIRE leaves the test
    // before that point, and the files stay on disk for inspection.
    juce::File scratchFolder (const juce::String& name)
    {
        auto folder = TestHost::getScratchFolder ("files_plugin_state").getNonexistentChildFile (name, "", false);
        REQUIRE (folder.createDirectory().wasOk());
        return folder;
    }

    // Runs the test host on one plug-in, with the plug-in's path put before the caller's
    // arguments. HOME and XDG_CONFIG_HOME point into the given folder: runs that share a home
    // share their settings, and runs with different homes are isolated. A failed run is reported
    // with CHECK, so the caller goes on and still gets the result.
    TestHost::RunResult runHost (const Format& format, const juce::File& home, juce::StringArray arguments)
    {
        arguments.insert (0, format.file.getFullPathName());
        TestHost::RunOptions options;
        options.environment.set ("HOME", home.getFullPathName());
        options.environment.set ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName());
        auto result = TestHost::run (arguments, options);
        INFO (result.describe());
        CHECK (result.succeeded());
        return result;
    }

    /** The fixture in three slots, program 5 and zone 2 current, and some options. */
    juce::MemoryBlock makeFixtureState (juce::StringArray& programsDescription)
    {
        Zorna processor;

        // The first slot, the last slot and one in between, which becomes the current program
        // below.
        for (int slot : { 0, 5, 127 })
            filesfixture::fillProgram (*processor.getProgramRecord (slot), "Slot " + juce::String (slot));

        processor.setCurrentProgram (5);
        processor.setCurrentZone (2);
        processor.setInterpolation (2);
        processor.setGuiScale (1.5f);

        juce::MemoryBlock state;
        processor.getStateInformation (state);

        // Describes the empty slots as well as the three filled ones, so a restore that writes
        // into a wrong slot shows up too. The strings are appended, so callers pass an empty
        // array.
        for (int i = 0; i < Zorna::numPrograms; ++i)
            programsDescription.add (filesfixture::describe (*processor.getProgramRecord (i)));

        // Options outlive the processor that set them. They are put back once the state has been
        // taken, so later processors in this test process don't start from the fixture's values.
        processor.setInterpolation (0);
        processor.setGuiScale (1.0f);
        return state;
    }

    /** Reads a bank archive into a fresh processor's description. */
    juce::StringArray describeBank (const juce::MemoryBlock& archive, Zorna& processor)
    {
        // The stream reads the caller's block in place without copying it, so the archive must
        // stay alive and unchanged during the load.
        juce::MemoryInputStream in (archive, false);
        // The bank stays in the processor after the return, and callers use that to compare
        // samples, which they do separately from the descriptions.
        REQUIRE (processor.loadBank (&in, false).wasOk());
        juce::StringArray programs;

        for (int i = 0; i < Zorna::numPrograms; ++i)
            programs.add (filesfixture::describe (*processor.getProgramRecord (i)));

        return programs;
    }

    /** The VST3 wrapper's trailer after the archive: 8 zero bytes, its private data,
        the size of that data and the identifier; the size leads exactly back to
        the end of the archive. */
    void checkWellFormedTrailer (const juce::MemoryBlock& state)
    {
        static constexpr char identifier[] = "JUCEPrivateData";
        // 15 characters, leaving out the terminating zero, which is not part of the trailer.
        constexpr size_t identifierSize = sizeof (identifier) - 1;
        const auto* bytes = static_cast<const char*> (state.getData());
        const auto size = state.getSize();

        // The 16 bytes are the leading zeros and the size field, 8 each. Without at least these 31
        // bytes the reads below would start before the block.
        REQUIRE (size > identifierSize + 16);
        REQUIRE (std::memcmp (bytes + size - identifierSize, identifier, identifierSize) == 0);
        // The size field ends where the identifier begins, so the trailer is read backwards from
        // the end of the state.
        const auto privateSize = (juce::uint64) juce::ByteOrder::littleEndianInt64 (bytes + size - identifierSize - 8);
        REQUIRE (privateSize + identifierSize + 16 < size);

        // With a 1000-byte state and 40 bytes of private data this gives 1000 - 15 - 16 - 40 =
        // 929: zeros at 929, private data at 937, its size at 977 and the identifier at 985,
        // ending at 1000.
        const auto archiveEnd = size - identifierSize - 16 - (size_t) privateSize;
        CHECK (juce::ByteOrder::littleEndianInt64 (bytes + archiveEnd) == 0);
        // A zip's end record is 22 bytes long when the archive has no comment, so it must start
        // exactly 22 bytes before the computed end. A wrong private size would miss it.
        CHECK (juce::ByteOrder::littleEndianInt (bytes + archiveEnd - 22) == 0x06054b50);   // the archive's last record

        // The reader gets the bytes up to archiveEnd and no more, so it has to find a complete
        // archive without help from the trailer.
        juce::MemoryInputStream archiveOnly (bytes, archiveEnd, false);
        ZipArchiveReader reader (archiveOnly);
        CHECK (reader.isValid());
        CHECK (reader.indexOf ("bank.xml") >= 0);
    }

    // Note 60 is held from 0 to 2000. Note 64 starts at 2200 and has no note-off, so it is still
    // held when the 4410 or 8820 long renders end.
    const char* const noteFile = "0 note-on 1 60 100\n2000 note-off 1 60\n2200 note-on 1 64 90\n";
}

// The expected values come from processors in this test process, the saved bank from a first host
// process, and the audio comparison from a first and a second one.
TEST_CASE ("A bank restored from the host's saved state in another process is field- and sample-identical", "[files][plugin]")
{
    juce::StringArray expected;
    const auto state = makeFixtureState (expected);

    for (const auto& format : getFormats())
    {
        INFO (format.name);
        const auto folder = scratchFolder (format.name);
        const auto home = folder.getChildFile ("home");
        const auto stateFile = folder.getChildFile ("state.bin");
        const auto savedFile = folder.getChildFile ("saved.bin");
        const auto midiFile = folder.getChildFile ("notes.txt");
        // The two calls build equal containers, one giving the pointer and the other the size.
        // Both temporaries live until the end of the full expression, so the pointer stays valid
        // while the file is written.
        REQUIRE (stateFile.replaceWithData (wrapForHost (format, state).getData(), wrapForHost (format, state).getSize()));
        REQUIRE (midiFile.replaceWithText (noteFile));

        // One process restores the state, plays and saves it again ...
        runHost (format, home, { "--load-state", stateFile.getFullPathName(), "--render", "8820", "--midi",
                                 midiFile.getFullPathName(), "--out", folder.getChildFile ("first.wav").getFullPathName(),
                                 "--save-state", savedFile.getFullPathName() });

        juce::MemoryBlock saved;
        REQUIRE (savedFile.loadFileAsData (saved));
        const auto archive = unwrapFromHost (format, saved);
        // A zip starts with these two letters, so the container has been taken off completely and
        // the archive stands at the very start of the state.
        CHECK (juce::String::fromUTF8 ((const char*) archive.getData(), 2) == "PK");

        // The trailer is added by the VST3 wrapper; the VST2 chunk is not expected to have one.
        if (! format.isVst2)
            checkWellFormedTrailer (archive);

        const auto bank = bankXmlOf (archive);
        const auto status = bank.getChildWithName ("status");
        CHECK (status["current_program"].toString() == "5");
        CHECK (status["current_zone"].toString() == "2");
        CHECK (status["interpolation"].toString() == "2");
        // The empty programs are written to the bank as well, not just the three filled slots.
        CHECK (bank.getChildWithName ("programs").getNumChildren() == 128);

        // reader receives the bank the host process saved. reference is filled directly in memory
        // by the same calls as the fixture, so its samples have never been through an archive.
        Zorna reader, reference;
        // This call also loads the reader, so it has to come before the sample comparison below.
        CHECK (describeBank (archive, reader) == expected);

        for (int slot : { 0, 5, 127 })
            filesfixture::fillProgram (*reference.getProgramRecord (slot), "Slot " + juce::String (slot));

        for (int slot : { 0, 5, 127 })
            CHECK (filesfixture::sameSamples (*reader.getProgramRecord (slot), *reference.getProgramRecord (slot)));

        // ... and a second process, given what the first saved, plays the same.
        const auto resavedFile = folder.getChildFile ("resaved.bin");
        // For VST3 the archive still carries the wrapper's trailer here, so the second process
        // gets what the first one really saved.
        REQUIRE (resavedFile.replaceWithData (wrapForHost (format, archive).getData(), wrapForHost (format, archive).getSize()));
        // A home of its own: settings the first process wrote can't help the second one, and the
        // state file alone has to carry everything.
        runHost (format, folder.getChildFile ("home2"), { "--load-state", resavedFile.getFullPathName(), "--render", "8820",
                                                         "--midi", midiFile.getFullPathName(), "--out",
                                                         folder.getChildFile ("second.wav").getFullPathName() });

        const auto first = TestHost::readWav (folder.getChildFile ("first.wav"));
        const auto second = TestHost::readWav (folder.getChildFile ("second.wav"));
        REQUIRE (first.has_value());
        REQUIRE (second.has_value());
        // The shapes must agree before the comparison below, which reads as many samples from the
        // second render as the first one has.
        REQUIRE (first->samples.getNumChannels() == second->samples.getNumChannels());
        REQUIRE (first->samples.getNumSamples() == second->samples.getNumSamples());

        // Compares bit patterns with no tolerance, so even a difference in the last bit of one
        // sample fails.
        for (int ch = 0; ch < first->samples.getNumChannels(); ++ch)
            CHECK (std::memcmp (first->samples.getReadPointer (ch), second->samples.getReadPointer (ch),
                                sizeof (float) * (size_t) first->samples.getNumSamples()) == 0);

        folder.deleteRecursively();
    }
}

// Every damaged state gets a host process of its own, which tries to load it, renders and saves.
// The saved bank must equal a new instance's, so a partly applied restore fails just as a crash
// does.
TEST_CASE ("Damaged states are refused by the built plug-ins, which keep their bank and keep playing", "[files][plugin]")
{
    juce::StringArray expected;
    const auto state = makeFixtureState (expected);
    juce::ignoreUnused (expected);
    // Each opened element is closed again, so the depth is the only thing wrong with this XML. At
    // 7 bytes a level it is 1,400,000 bytes long.
    const auto deep = juce::String::repeatedString ("<a>", 200000) + juce::String::repeatedString ("</a>", 200000);

    ArchiveWriter nested;
    nested.addEntry ("bank.xml", juce::MemoryBlock (deep.toRawUTF8(), deep.getNumBytesAsUTF8()), 9, juce::Time());
    juce::MemoryBlock nestedState;
    {
        // The stream grows the block in larger steps and trims it to the written length when it is
        // destroyed. The inner scope makes that happen before nestedState is used.
        juce::MemoryOutputStream out (nestedState, false);
        REQUIRE (nested.writeTo (out).wasOk());
    }

    juce::MemoryBlock flipped (state);
    // Flips a single bit in the middle byte, which leaves the length unchanged. The change is made
    // in a copy because the intact state is still needed for the truncated case.
    static_cast<char*> (flipped.getData())[state.getSize() / 2] ^= 0x10;

    // Each entry breaks a different layer. Cutting the state to two thirds loses the zip
    // directory, which sits at the end; the nested XML comes in an intact archive; "garbage" is no
    // zip at all; and the last entry claims 2^30 = 1,073,741,824 bytes of sample data.
    const std::pair<const char*, juce::MemoryBlock> damaged[] = {
        { "truncated", juce::MemoryBlock (state.getData(), state.getSize() * 2 / 3) },
        { "one byte changed", flipped },
        { "deeply nested", nestedState },
        { "not an archive", juce::MemoryBlock ("garbage", 7) },
        { "a sample entry that inflates to a gigabyte of zeros",
          samplefiles::makeInflatingArchive ("<bank><programs><program num_zones='1'><zones><zone/></zones></program></programs></bank>",
                                             "program_000/zone_000.flac", {}, (juce::int64) 1 << 30) },
    };

    // The description of a new instance's bank after one save and one load. The banks the hosts
    // save are described after a load too, so both sides have taken the same path and anything
    // loading itself changes cancels out.
    juce::StringArray untouched;
    {
        Zorna fresh;
        juce::MemoryBlock freshState;
        fresh.getStateInformation (freshState);
        Zorna reader;
        untouched = describeBank (freshState, reader);
    }

    for (const auto& format : getFormats())
    {
        const auto folder = scratchFolder (juce::String (format.name) + "_damaged");
        const auto home = folder.getChildFile ("home");
        const auto midiFile = folder.getChildFile ("notes.txt");
        REQUIRE (midiFile.replaceWithText (noteFile));

        for (const auto& [what, data] : damaged)
        {
            INFO (format.name << ": " << what);
            const auto badFile = folder.getChildFile ("bad.bin");
            const auto savedFile = folder.getChildFile ("saved.bin");
            REQUIRE (badFile.replaceWithData (wrapForHost (format, data).getData(), wrapForHost (format, data).getSize()));

            // Refused: the instance keeps the bank it had (here a new instance's) and plays on.
            const auto result = runHost (format, home, { "--load-state", badFile.getFullPathName(),
                                                         "--render", "4410", "--midi", midiFile.getFullPathName(),
                                                         "--save-state", savedFile.getFullPathName() });
            // The host prints its level lines for a render, so at least one of them shows that it
            // got past the refused state and processed audio.
            CHECK (result.linesStartingWith ("level: ").size() > 0);

            juce::MemoryBlock saved;
            REQUIRE (savedFile.loadFileAsData (saved));
            Zorna reader;
            CHECK (describeBank (unwrapFromHost (format, saved), reader) == untouched);
        }

        folder.deleteRecursively();
    }
}

// Two host processes share one home: the first is given a state and the second is not, so whatever
// the second one knows must have come through the settings file.
TEST_CASE ("Settings written by one host process are read by the next", "[files][plugin]")
{
    juce::StringArray expected;
    const auto state = makeFixtureState (expected);

    for (const auto& format : getFormats())
    {
        INFO (format.name);
        const auto folder = scratchFolder (juce::String (format.name) + "_settings");
        const auto home = folder.getChildFile ("home");
        const auto stateFile = folder.getChildFile ("state.bin");
        REQUIRE (stateFile.replaceWithData (wrapForHost (format, state).getData(), wrapForHost (format, state).getSize()));

        // The state's status goes through the option setters into Settings.xml ...
        runHost (format, home, { "--load-state", stateFile.getFullPathName() });
        // The Documents folder lies under the HOME that runHost sets, so the file is looked for in
        // the scratch home.
        const auto settings = home.getChildFile ("Documents/Varnex/Zorna/Settings.xml");
        REQUIRE (settings.existsAsFile());
        const auto xml = juce::parseXML (settings);
        REQUIRE (xml != nullptr);

        juce::StringPairArray values;

        // Collects the name and val attributes into a map. A missing setting then reads as an
        // empty string and fails its check below instead of needing a null test.
        for (auto* e : xml->getChildIterator())
            values.set (e->getStringAttribute ("name"), e->getStringAttribute ("val"));

        CHECK (values["interpolation"] == "2");
        // 67584 is 0x10800, the same number that wrapForHost writes into the VST2 header.
        CHECK (values["version"] == "67584");

        // ... and the next process, without any state, starts from them.
        const auto savedFile = folder.getChildFile ("saved.bin");
        // No state is loaded here, so interpolation 2 and scale 1.5, the values makeFixtureState
        // chose, can only have come from the settings in the shared home.
        runHost (format, home, { "--save-state", savedFile.getFullPathName() });
        juce::MemoryBlock saved;
        REQUIRE (savedFile.loadFileAsData (saved));
        const auto status = bankXmlOf (unwrapFromHost (format, saved)).getChildWithName ("status");
        CHECK (status["interpolation"].toString() == "2");
        CHECK (status["gui_scale"].toString() == "1.5");

        folder.deleteRecursively();
    }
}

TEST_CASE ("The VST2 build's per-program state round-trips through the host", "[files][plugin]")
{
    const Format format { "VST2", TestHost::getVst2File(), true };
    Program program;
    filesfixture::fillProgram (program, "Program state");
    juce::MemoryBlock programState;

    {
        // The processor is there just for the call that writes the archive. Leaving the scope also
        // destroys the stream, which trims programState to its real length.
        Zorna processor;
        juce::MemoryOutputStream out (programState, false);
        REQUIRE (writeProgramArchive (nullptr, true, processor, program, 0, out).wasOk());
    }

    const auto folder = scratchFolder ("VST2_program");
    const auto stateFile = folder.getChildFile ("program.bin");
    const auto savedFile = folder.getChildFile ("saved.bin");
    // The name in the header has to match the one fillProgram gave the program. The host hands it
    // back to the current program, so another name here would rename the program and fail the
    // comparison.
    const auto wrapped = wrapForHost (format, programState, true, "Program state");
    REQUIRE (stateFile.replaceWithData (wrapped.getData(), wrapped.getSize()));

    // The program goes into the new instance's current program, which is slot 0, while the save
    // takes the whole bank. That is why the result is unwrapped and read as a bank below.
    runHost (format, folder.getChildFile ("home"), { "--load-program-state", stateFile.getFullPathName(),
                                                     "--save-state", savedFile.getFullPathName() });
    juce::MemoryBlock saved;
    REQUIRE (savedFile.loadFileAsData (saved));
    Zorna reader;
    // Called for its effect on the reader; the descriptions it returns are not needed.
    describeBank (unwrapFromHost (format, saved), reader);
    // A program read from an archive carries the current format version, so the expected one is
    // given the same before the two are described.
    program.version = programFormatVersion;
    CHECK (filesfixture::describe (*reader.getProgramRecord (0)) == filesfixture::describe (program));
    CHECK (filesfixture::sameSamples (*reader.getProgramRecord (0), program));

    folder.deleteRecursively();
}

namespace
{
    /** The values the host shows for the plug-in's own 60 parameters, from "param:" lines. */
    std::vector<std::pair<juce::String, double>> shownParameters (const TestHost::RunResult& result)
    {
        std::vector<std::pair<juce::String, double>> shown;

        // A line is kept when its index equals the number collected so far, which gives 0, 1, 2
        // and so on up to numHostParameters; parameters listed after those are ignored. If the
        // lines went 0, 1, 3, then 3 and all later ones would be skipped and the callers' size
        // check would fail.
        for (const auto& line : result.linesStartingWith ("param: "))
        {
            if (line.fromFirstOccurrenceOf ("param: ", false, false).getIntValue() != (int) shown.size()
                 || shown.size() == (size_t) Zorna::numHostParameters)
                continue;

            shown.emplace_back (TestHost::getField (line, "name"),
                                std::strtod (TestHost::getField (line, "value").toRawUTF8(), nullptr));
        }

        return shown;
    }
}

// For each seed one process restores the fixture, sets random values, lists its parameters and
// saves. A second one loads that save and lists its own. The two lists are then compared by
// position.
TEST_CASE ("Through the built plug-ins, a state restored in a new instance shows every parameter as the host left it, set in any order", "[files][plugin]")
{
    juce::StringArray programs;
    const auto state = makeFixtureState (programs);

    for (const auto& format : getFormats())
    {
        const auto folder = scratchFolder (juce::String (format.name) + "_random");
        const auto home = folder.getChildFile ("home");
        const auto stateFile = folder.getChildFile ("state.bin");
        const auto savedFile = folder.getChildFile ("saved.bin");
        const auto wrapped = wrapForHost (format, state);
        REQUIRE (stateFile.replaceWithData (wrapped.getData(), wrapped.getSize()));

        // The seed goes to the host on its command line, so a failure can be repeated from the
        // number in the message.
        for (int seed = 1; seed <= 10; ++seed)
        {
            INFO (format.name << ", seed " << seed);
            // The host hears of the restored program's macro names later, from the
            // plug-in's own message thread.
            const auto set = runHost (format, home, { "--load-state", stateFile.getFullPathName(), "--until-names-change",
                                                      "--random-params", juce::String (seed), "--params",
                                                      "--save-state", savedFile.getFullPathName() });
            // This run also waits for the names to change; otherwise it could list the macros
            // under a new instance's names and fail the name check.
            const auto restored = runHost (format, home, { "--load-state", savedFile.getFullPathName(), "--until-names-change",
                                                           "--params" });

            const auto before = shownParameters (set);
            const auto after = shownParameters (restored);
            // Both lists must be complete before they are indexed. Two lists cut short at the same
            // place would otherwise pass.
            REQUIRE (before.size() == (size_t) Zorna::numHostParameters);
            REQUIRE (after.size() == before.size());

            // The margin in the value check is absolute. Approx's usual tolerance is relative to
            // the expected value and shrinks to nothing at 0, where a tiny rounding error would
            // fail.
            for (size_t i = 0; i < before.size(); ++i)
            {
                INFO ("parameter " << i << " " << before[i].first);
                CHECK (after[i].first == before[i].first);

                // A reserved slot holds 0 whatever it is sent; a VST3 host shows
                // what it sent until it reads the parameters again. The rotation
                // comes back through its field in degrees, to a float's rounding.
                if (before[i].first == "Reserved")
                    CHECK (after[i].second == 0.0);
                else
                    CHECK (after[i].second == Approx (before[i].second).margin (1.0e-6));
            }
        }

        folder.deleteRecursively();
    }
}

namespace
{
    /** The fixture made to sound: Poly, every zone on note-on over the whole
        input range, the effects on; its loops, slices, macros and links stay. */
    void makePlayable (Program& program)
    {
        program.ply_mode = 2;
        program.solo_zone = -1;
        program.efx_chr = 1;
        program.efx_del = 1;
        program.efx_rev = 1;
        program.efx_bitsreducer_bits = 0.8f;

        // Runs before the extra zone is added below, so that zone keeps a new zone's own settings
        // and the render covers both kinds.
        for (int i = 0; i < program.get_num_zones(); ++i)
        {
            auto& zone = program.get_zone_unchecked (i);
            zone.midi_trigger = 0;
            zone.lo_input_range = InputState::lower();
            zone.hi_input_range = InputState::upper();
            zone.efx_chr_enable = zone.efx_del_enable = zone.efx_rev_enable = 1;

            // Free-running LFOs and the unison's random drift differ from one
            // process to the next: LFOs start at a set phase, unison stays off.
            zone.mod_lfo1_phs = { 0.25f, 0.0f };
            zone.mod_lfo2_phs = { 0.5f, 0.0f };
            zone.unison_enable = 0;
        }

        // A zone at a new zone's settings: no loop, loop points at 0.
        filesfixture::fillSamples (program.add_zone(), 1, 900, 16, 7);
    }
}

// Each step loads what the previous one saved, going VST3, VST2, VST3. Records and status are
// compared with the original source at every step, so a small change in one step can't become the
// reference for the next.
TEST_CASE ("A state taken from VST3 to VST2 and back keeps every record and renders the same samples", "[files][plugin]")
{
    juce::MemoryBlock state;
    juce::StringArray expected;
    juce::ValueTree expectedStatus;

    {
        Zorna source;

        for (int slot : { 0, 5 })
        {
            auto& program = *source.getProgramRecord (slot);
            filesfixture::fillProgram (program, "Slot " + juce::String (slot));
            makePlayable (program);
        }

        // The current program is the one that gets played, so it has to be one of the two made
        // playable above.
        source.setCurrentProgram (5);
        // The parameters are set before the state is taken and before the programs are described,
        // so anything they change is in both the state and the expected values.
        source.setParameter (0, 0.8f);
        source.setParameter (1, 0.4f);
        source.setParameter (4, 0.5f);
        source.getStateInformation (state);

        for (int i = 0; i < Zorna::numPrograms; ++i)
            expected.add (filesfixture::describe (*source.getProgramRecord (i)));

        expectedStatus = bankXmlOf (state).getChildWithName ("status");
    }

    const Format vst3 { "VST3", TestHost::getVst3File(), false };
    const Format vst2 { "VST2", TestHost::getVst2File(), true };
    const auto folder = scratchFolder ("round_trip");
    const auto midiFile = folder.getChildFile ("notes.txt");
    // The notes overlap, with all three held from 4000 to 9000. The last note-off is at 12000 and
    // the render is 20000 long, which leaves 8000 for releases and effect tails.
    REQUIRE (midiFile.replaceWithText ("0 note-on 1 60 100\n300 note-on 1 67 80\n4000 note-on 1 72 120\n"
                                       "9000 note-off 1 60\n9000 note-off 1 67\n12000 note-off 1 72\n"));

    juce::MemoryBlock archive = state;
    std::vector<TestHost::WavFile> renders;
    int step = 0;

    // After the first step the archive still ends in the VST3 wrapper's trailer, so the VST2
    // plug-in also has to read a bank with those extra bytes behind it.
    for (const auto* format : { &vst3, &vst2, &vst3 })
    {
        INFO ("step " << step << ": " << format->name);
        const auto stateFile = folder.getChildFile ("in-" + juce::String (step) + ".bin");
        const auto savedFile = folder.getChildFile ("out-" + juce::String (step) + ".bin");
        const auto wavFile = folder.getChildFile ("render-" + juce::String (step) + ".wav");
        const auto wrapped = wrapForHost (*format, archive);
        REQUIRE (stateFile.replaceWithData (wrapped.getData(), wrapped.getSize()));

        runHost (*format, folder.getChildFile ("home"), { "--load-state", stateFile.getFullPathName(),
                                                          "--render", "20000", "--midi", midiFile.getFullPathName(),
                                                          "--out", wavFile.getFullPathName(),
                                                          "--save-state", savedFile.getFullPathName() });
        juce::MemoryBlock saved;
        REQUIRE (savedFile.loadFileAsData (saved));
        archive = unwrapFromHost (*format, saved);

        Zorna reader;
        CHECK (describeBank (archive, reader) == expected);
        // isEquivalentTo compares properties and children by value; the two trees come from
        // different archives and are never the same object.
        CHECK (bankXmlOf (archive).getChildWithName ("status").isEquivalentTo (expectedStatus));

        auto wav = TestHost::readWav (wavFile);
        REQUIRE (wav.has_value());
        renders.push_back (std::move (*wav));
        ++step;
    }

    // Taken after the last push_back, because a growing vector moves its elements and would leave
    // an earlier reference dangling.
    const auto& first = renders.front().samples;
    float peak = 0.0f;

    for (int ch = 0; ch < first.getNumChannels(); ++ch)
        peak = juce::jmax (peak, first.getMagnitude (ch, 0, first.getNumSamples()));

    // Silent renders would be identical too, so the comparison below means something only if the
    // first render has sound in it.
    CHECK (peak > 0.01f);

    for (size_t r = 1; r < renders.size(); ++r)
    {
        INFO ("render " << r);
        const auto& other = renders[r].samples;
        REQUIRE (other.getNumChannels() == first.getNumChannels());
        REQUIRE (other.getNumSamples() == first.getNumSamples());

        for (int ch = 0; ch < first.getNumChannels(); ++ch)
            CHECK (std::memcmp (first.getReadPointer (ch), other.getReadPointer (ch),
                                sizeof (float) * (size_t) first.getNumSamples()) == 0);
    }

    folder.deleteRecursively();
}

namespace
{
    /** The peak of the main output's first channel over a render. */
    double mainPeak (const TestHost::RunResult& result)
    {
        for (const auto& line : result.linesStartingWith ("level: 0 "))
            return TestHost::getField (line, "peak").getDoubleValue();

        return -1.0;
    }
}

TEST_CASE ("Through the built plug-ins, a state naming a WAV whose iXML text would hang the parser restores with its audio", "[files][plugin]")
{
    const auto folder = scratchFolder ("ixml");
    const auto wavFile = folder.getChildFile ("chunk.wav");
    samplefiles::Recipe recipe;
    recipe.frames = 8;
    const auto plain = samplefiles::makeWav (recipe);

    // A state whose zone names the file instead of embedding its sample; the file
    // then gains an iXML chunk (82 bytes in all).
    samplefiles::writeFile (wavFile, plain);
    juce::MemoryBlock state;
    {
        Zorna source;
        auto& zone = source.getProgramRecord (0)->add_zone();
        REQUIRE (source.loadSampleFile (zone, wavFile.getFullPathName(), -1, -1, true) == "");
        source.setCurrentProgram (0);
        // Leaves the sample data out of the state. The option is switched back on as soon as the
        // state is written, so it is off for this one save.
        source.setSaveSamplesPlugin (false);
        juce::MemoryBlock written;
        source.getStateInformation (written);
        source.setSaveSamplesPlugin (true);

        auto bank = bankXmlOf (written);
        // A ValueTree is a handle to shared data, so setting the property through these
        // temporaries changes the bank itself. The path makes the zone point at the file.
        bank.getChildWithName ("programs").getChild (0).getChildWithName ("zones").getChild (0)
            .setProperty ("path", wavFile.getFullPathName(), nullptr);
        ArchiveWriter archive;
        // The rebuilt archive holds bank.xml and nothing else, so the audio can only come from the
        // file the zone names.
        archive.addEntry ("bank.xml", treeToXmlBytes (bank), 9, juce::Time());
        juce::MemoryOutputStream out (state, false);
        REQUIRE (archive.writeTo (out).wasOk());
    }

    const juce::String xml ("<a><?x?>b</a>");
    juce::MemoryOutputStream chunked;
    chunked.write ("RIFF", 4);
    // The new chunk takes 22 bytes: 8 of header, 13 of text and 1 of padding. The plain file has
    // 60 bytes, so the RIFF size is 60 - 8 + 22 = 74, which is the final 82 less the first 8.
    chunked.writeInt ((int) plain.getSize() - 8 + 22);
    chunked.write ("WAVE", 4);
    chunked.write ("iXML", 4);
    chunked.writeInt (xml.length());
    chunked.write (xml.toRawUTF8(), (size_t) xml.length());
    // RIFF chunks start at even offsets. The text is 13 bytes long, so one padding byte follows,
    // and the chunk's own size doesn't count it.
    chunked.writeByte (0);
    // Skips the original's 12 bytes of RIFF, size and WAVE, which were written anew above, and
    // appends its remaining 48 bytes. The iXML chunk therefore comes before the format and the
    // audio.
    chunked.write (static_cast<const char*> (plain.getData()) + 12, plain.getSize() - 12);
    REQUIRE (chunked.getDataSize() == 82);
    samplefiles::writeFile (wavFile, chunked.getMemoryBlock());

    const auto midiFile = folder.getChildFile ("notes.txt");
    REQUIRE (midiFile.replaceWithText (noteFile));

    for (const auto& format : getFormats())
    {
        INFO (format.name);
        const auto home = folder.getChildFile (juce::String (format.name) + "_home");
        const auto stateFile = folder.getChildFile ("state.bin");
        const auto savedFile = folder.getChildFile ("saved.bin");
        const auto wrapped = wrapForHost (format, state);
        REQUIRE (stateFile.replaceWithData (wrapped.getData(), wrapped.getSize()));

        // Without the guard the host never gets past the restore: the run times out.
        const auto result = runHost (format, home, { "--load-state", stateFile.getFullPathName(),
                                                     "--render", "4410", "--midi", midiFile.getFullPathName(),
                                                     "--save-state", savedFile.getFullPathName() });
        // runHost only notes a failed run and goes on. Here the test stops, since the peak and the
        // saved file mean nothing after a timeout.
        REQUIRE (result.succeeded());
        CHECK (mainPeak (result) > 0.0);

        juce::MemoryBlock saved;
        REQUIRE (savedFile.loadFileAsData (saved));
        const auto zone = bankXmlOf (unwrapFromHost (format, saved)).getChildWithName ("programs").getChild (0)
                              .getChildWithName ("zones").getChild (0);
        // The path shows that the zone still refers to the file, and the 8 frames show that its
        // audio was read from there.
        CHECK (zone["path"].toString() == wavFile.getFullPathName());
        CHECK ((int) zone["num_samples"] == 8);
    }

    folder.deleteRecursively();
}

TEST_CASE ("Through the built plug-ins, a stored theme that would hang or overflow the parser is refused and the plug-in loads", "[files][plugin]")
{
    // The first string of each pair is also the reason expected in the log line below, so the
    // wording must match the plug-in's message exactly.
    const std::pair<const char*, juce::String> themes[] = {
        { "processing instruction", "<PROPERTIES><?x?>b</PROPERTIES>" },   // 31 bytes
        { "elements nested too deeply", "<PROPERTIES>" + juce::String::repeatedString ("<a>", 100000)
                                            + juce::String::repeatedString ("</a>", 100000) + "</PROPERTIES>" },
    };

    for (const auto& format : getFormats())
    {
        for (const auto& [reason, text] : themes)
        {
            INFO (format.name << ": " << reason);
            const auto folder = scratchFolder (juce::String (format.name) + "_theme");
            const auto home = folder.getChildFile ("home");
            const auto data = home.getChildFile ("Documents/Varnex/Zorna");
            const auto theme = data.getChildFile ("Themes/Damaged.xml");
            REQUIRE (theme.getParentDirectory().createDirectory().wasOk());
            REQUIRE (theme.replaceWithText (text));
            // Written before the process starts, because the theme is chosen while the plug-in is
            // constructed. Logging is switched on so that the refusal can be read from the log,
            // and the theme is named by its file name without the extension.
            REQUIRE (data.getChildFile ("Settings.xml").replaceWithText (
                "<PROPERTIES><VALUE name=\"logging\" val=\"1\"/><VALUE name=\"gui_theme\" val=\"Damaged\"/></PROPERTIES>"));
            // Starts the log empty, so a refusal found in it was written by this run.
            REQUIRE (data.getChildFile ("Log.txt").replaceWithText (""));

            // Without the check the plug-in's construction never returns: the run times out.
            const auto result = runHost (format, home, {});
            // No state and no render are asked for: one such line is enough to show that the
            // plug-in was loaded.
            CHECK (result.linesStartingWith ("plugin: ").size() == 1);

            const auto log = data.getChildFile ("Log.txt").loadFileAsString();
            INFO (log.substring (0, 4000));
            CHECK (log.contains ("Zorna> Theme: Theme file " + theme.getFullPathName() + " refused: " + reason + "...\r\n"));
            // Refusing a theme must leave the user's file as it was.
            CHECK (theme.loadFileAsString() == text);

            folder.deleteRecursively();
        }
    }
}

TEST_CASE ("Through the built VST3 a state whose private-data trailer does not fit is read without it and never crashes the host", "[files][plugin]")
{
    juce::StringArray unused;
    const auto state = makeFixtureState (unused);
    const auto format = getFormats()[0];
    REQUIRE (juce::String (format.name) == "VST3");

    // The wrapper's trailer: eight zero bytes, its private data, the size that
    // data is said to have, and the identifier.
    const auto trailer = [] (bool leadingZeros, std::optional<juce::uint64> statedSize)
    {
        juce::MemoryOutputStream privateData;
        juce::ValueTree tree ("JUCEPrivateData");
        tree.setProperty ("Bypass", false, nullptr);
        tree.writeToStream (privateData);

        juce::MemoryOutputStream out;

        if (leadingZeros)
            out.writeInt64 (0);

        out.write (privateData.getData(), privateData.getDataSize());
        out.writeInt64 ((juce::int64) statedSize.value_or ((juce::uint64) privateData.getDataSize()));
        out << "JUCEPrivateData";
        return out.getMemoryBlock();
    };

    // The state comes straight from the processor and not through the VST3 wrapper, so it has no
    // trailer yet and the appended one is the only one.
    const auto joined = [] (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
    {
        juce::MemoryBlock both (a);
        both.append (b.getData(), b.getSize());
        return both;
    };

    // The two allowed outcomes: the fixture's bank, or the bank of a new instance. Both are
    // described after a load, as the saved results are.
    juce::StringArray restored, untouched;
    {
        Zorna reader;
        restored = describeBank (state, reader);
        juce::MemoryBlock freshState;
        Zorna fresh;
        fresh.getStateInformation (freshState);
        untouched = describeBank (freshState, reader);
    }

    struct Case
    {
        juce::String what;
        juce::MemoryBlock data;
        bool bankRestored;
    };

    std::vector<Case> cases;

    // Sizes at the limits of signed and unsigned 32-bit and 64-bit numbers. Adding the 31 bytes of
    // zeros, size field and identifier to 2^64 - 1 wraps round to 30, for instance. The label
    // prints them as signed numbers, so 2^63 and 2^64 - 1 show up negative.
    for (juce::uint64 size : { ((juce::uint64) 1 << 31) - 1, ((juce::uint64) 1 << 32) - 1, (juce::uint64) 1 << 62,
                               (juce::uint64) 1 << 63, ~(juce::uint64) 0 })
        cases.push_back ({ "bank with a trailer stating " + juce::String ((juce::int64) size), joined (state, trailer (true, size)), true });

    // With no bank before the trailer there is nothing to restore, so these cases expect a new
    // instance's bank.
    cases.push_back ({ "only the trailer", trailer (true, {}), false });
    cases.push_back ({ "only the trailer without its leading zeros", trailer (false, {}), false });
    cases.push_back ({ "only the trailer stating 2^31-1", trailer (true, ((juce::uint64) 1 << 31) - 1), false });

    const auto folder = scratchFolder ("VST3_trailer");
    const auto home = folder.getChildFile ("home");
    const auto midiFile = folder.getChildFile ("notes.txt");
    REQUIRE (midiFile.replaceWithText (noteFile));

    for (const auto& c : cases)
    {
        INFO (c.what);
        const auto badFile = folder.getChildFile ("bad.bin");
        const auto savedFile = folder.getChildFile ("saved.bin");
        // The cases share one file name. Deleting the file first makes a host that saves nothing
        // fail at the load below instead of passing on the previous case's result.
        savedFile.deleteFile();
        const auto wrapped = wrapForHost (format, c.data);
        REQUIRE (badFile.replaceWithData (wrapped.getData(), wrapped.getSize()));

        const auto result = runHost (format, home, { "--load-state", badFile.getFullPathName(),
                                                     "--render", "4410", "--midi", midiFile.getFullPathName(),
                                                     "--save-state", savedFile.getFullPathName() });
        // Tells a host killed by a signal apart from one that ended with an error, which runHost's
        // check reports alike.
        CHECK (result.signal == 0);
        CHECK (result.linesStartingWith ("level: ").size() > 0);

        juce::MemoryBlock saved;
        REQUIRE (savedFile.loadFileAsData (saved));
        Zorna reader;
        CHECK (describeBank (unwrapFromHost (format, saved), reader) == (c.bankRestored ? restored : untouched));
    }

    folder.deleteRecursively();
}
