/*
 * Saves banks, programs and plug-in states from Zorna processors, reads them back and compares
 * descriptions, samples, parameter values and log lines. fillBank() sets up known programs,
 * stateOf() takes a state as bytes, bankArchive() wraps hand-written XML in an archive, and
 * loadBankData() hands such bytes to loadBank(). The refusal cases describe the bank first and
 * require the same description after the failed load. Some options are kept in stored settings
 * that outlive a processor, so cases that change them put them back for the cases that follow.
 */
#include <catch2/catch.hpp>

#include "support/FilesFixture.h"
#include "support/SampleFileFixtures.h"
#include "support/AllocationCounter.h"
#include "support/LogCapture.h"
#include "processor/Zorna.h"
#include "files/ProgramFiles.h"
#include "files/XmlValues.h"
#include "files/ZipArchiveReader.h"
#include "files/ZoneSamples.h"

#include <numeric>
#include <random>

namespace
{
    // The first slot, the last of the 128 and one between them, so that the filled slots have
    // empty ones around them. The archive entry count of a later case depends on there being three
    // slots here.
    const int fixtureSlots[] = { 0, 5, 127 };

    void fillBank (Zorna& processor)
    {
        for (int slot : fixtureSlots)
            filesfixture::fillProgram (*processor.getProgramRecord (slot), "Slot " + juce::String (slot));

        // The name holds a two-byte and a three-byte UTF-8 character, so every comparison of a
        // filled bank also checks that text outside ASCII survives the XML.
        processor.getProgramRecord (5)->get_zone_unchecked (2).set_name (juce::String::fromUTF8 (u8"Zöne ☃"));
    }

    juce::MemoryBlock stateOf (Zorna& processor)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }

    using filesfixture::bankXmlOf;

    // The samples go in before bank.xml, the order a saved bank has. With no samples given the
    // archive holds bank.xml alone, which is enough for zones without samples and for XML that
    // must be refused.
    juce::MemoryBlock bankArchive (const juce::String& xml, const std::vector<std::pair<juce::String, juce::MemoryBlock>>& samples = {})
    {
        ArchiveWriter archive;

        for (const auto& [name, bytes] : samples)
            archive.addEntry (name, bytes, 0, juce::Time::getCurrentTime());

        archive.addEntry ("bank.xml", juce::MemoryBlock (xml.toRawUTF8(), xml.getNumBytesAsUTF8()), 9, juce::Time::getCurrentTime());
        juce::MemoryBlock data;
        {
            // The stream grows the block in larger steps than it writes and trims it when it is
            // destroyed. The block has its right size only once this scope has closed, so it must
            // not be returned from inside.
            juce::MemoryOutputStream out (data, false);
            REQUIRE (archive.writeTo (out).wasOk());
        }
        return data;
    }

    // The stream reads the caller's block without copying it, so the block must outlive the call.
    // With applyStatus true the options in the status element are taken over; with false they are
    // ignored, as for a bank file opened by the user.
    juce::Result loadBankData (Zorna& processor, const juce::MemoryBlock& data, bool applyStatus)
    {
        juce::MemoryInputStream in (data, false);
        return processor.loadBank (&in, applyStatus);
    }

    // Blocks for the given time while the message loop delivers what has been posted to it.
    void pump (int milliseconds = 50)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }
}

TEST_CASE ("The bank file holds the sample entries of every slot, then bank.xml", "[files]")
{
    Zorna processor;
    filesfixture::fillProgram (*processor.getProgramRecord (0));
    // Zones are deleted from the highest index down, so the lower indexes stay valid. Slot 0 keeps
    // two of its three zones and slot 5 keeps one, which makes the three sample entries expected
    // below.
    processor.getProgramRecord (0)->delete_zone (2);
    filesfixture::fillProgram (*processor.getProgramRecord (5));
    processor.getProgramRecord (5)->delete_zone (2);
    processor.getProgramRecord (5)->delete_zone (1);

    juce::MemoryBlock data;
    {
        juce::MemoryOutputStream out (data, false);
        REQUIRE (processor.saveBank (out, false, true, nullptr).wasOk());
    }

    juce::MemoryInputStream in (data, false);
    ZipArchiveReader archive (in);
    juce::StringArray names;

    for (int i = 0; i < archive.getNumEntries(); ++i)
        names.add (archive.getEntryName (i));

    CHECK (names == juce::StringArray { "program_000/zone_000.flac", "program_000/zone_001.flac",
                                        "program_005/zone_000.flac", "bank.xml" });

    const auto bank = bankXmlOf (data);
    CHECK (bank.hasType ("bank"));
    // A bank saved this way has no status element, only the programs, whereas a plug-in state has
    // its status in front of them. All 128 programs are written although only two were filled.
    REQUIRE (bank.getNumChildren() == 1);
    CHECK (bank.getChild (0).hasType ("programs"));
    CHECK (bank.getChild (0).getNumChildren() == 128);
}

TEST_CASE ("The plug-in state restores the whole bank, its options and its selection in another instance", "[files]")
{
    juce::MemoryBlock state;
    juce::StringArray savedBank;

    auto source = std::make_unique<Zorna>();
    fillBank (*source);
    source->setInterpolation (2);
    source->setOversample (2);
    source->setSelectZoneByMidi (true);
    source->setGuiTheme ("Dark");
    source->setGuiScale (1.5f);
    source->setEditorInWindow (true);
    source->setEditorWindowState ("100 200 300 400");
    source->setEditorOpened (true);
    source->setEditorSnapZero (true);
    source->setCurrentProgram (5);
    source->setCurrentZone (2);
    state = stateOf (*source);
    savedBank = filesfixture::describeBank (*source);

    // The status is read from the XML itself, so the names are checked as stored and not as a
    // second processor understands them. The comparison below is sensitive to order. The
    // editor-in-window option set above is not among the stored names.
    const auto status = bankXmlOf (state).getChildWithName ("status");
    juce::StringArray names;

    for (int i = 0; i < status.getNumProperties(); ++i)
        names.add (status.getPropertyName (i).toString());

    CHECK (names == juce::StringArray { "interpolation", "oversample", "select_zone_by_midi", "gui_theme", "gui_scale",
                                        "editor_window_state", "editor_opened", "editor_snap_zero",
                                        "current_program", "current_zone",
                                        "master_volume", "master_pan", "max_polyphony" });
    CHECK (bankXmlOf (state).getChild (0).hasType ("status"));

    // The options go back to their defaults before the other instance starts.
    source->setInterpolation (0);
    source->setOversample (1);
    source->setSelectZoneByMidi (false);
    source->setGuiTheme ("Default");
    source->setGuiScale (1.0f);
    source->setEditorInWindow (false);
    source->setEditorSnapZero (false);
    // The first instance is gone before the second is made. With the stored settings back at their
    // defaults, the values found in the second can only have come from the state's bytes.
    source.reset();

    Zorna restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    CHECK (filesfixture::describeBank (restored) == savedBank);
    // Every suspension during the restore must have been lifted again. A depth left above 0 would
    // keep the processor suspended after the restore has returned.
    CHECK (restored.getSuspensionDepth() == 0);
    CHECK (restored.getCurrentProgram() == 5);
    CHECK (restored.getCurrentZone() == 2);
    CHECK (restored.getInterpolation() == 2);
    CHECK (restored.getOversample() == 2);
    CHECK (restored.isSelectZoneByMidi());
    CHECK (restored.getGuiTheme() == "Dark");
    CHECK (restored.getGuiScale() == 1.5f);
    CHECK (restored.getEditorWindowState() == "100 200 300 400");
    CHECK (restored.isEditorOpened());
    CHECK (restored.isEditorSnapZero());

    // The status values become the stored settings too.
    auto* settings = restored.getSettingsFile();
    // Without a settings file the two reads below would go through a null pointer, so this stops
    // the case instead of only noting the failure.
    REQUIRE (settings != nullptr);
    CHECK (settings->getIntValue ("oversample") == 2);
    CHECK (settings->getDoubleValue ("gui_scale") == 1.5);

    // Saving the restored instance gives the same bank.xml.
    auto again = bankXmlOf (stateOf (restored));
    CHECK (again.getChildWithName ("programs").isEquivalentTo (bankXmlOf (state).getChildWithName ("programs")));

    // The samples themselves, bit for bit.
    Zorna reference;
    // The samples are compared with those of a freshly filled bank, as the source no longer
    // exists. This relies on fillBank() producing the same samples each time.
    fillBank (reference);
    CHECK (filesfixture::sameBankSamples (reference, restored));

    // The restore wrote these two into the stored settings, where a processor made by a later case
    // would find them. The bank file section further down, for one, expects an oversample of 1
    // that it never set.
    restored.setOversample (1);
    restored.setGuiScale (1.0f);
}

TEST_CASE ("The plug-in state with the framework's VST3 trailer restores", "[files]")
{
    Zorna source;
    fillBank (source);
    auto state = stateOf (source);

    // As the VST3 wrapper appends it: 8 zero bytes, private data, its size, the identifier.
    juce::MemoryOutputStream trailer;
    trailer.writeInt64 (0);
    juce::ValueTree privateData ("JUCEPrivateData");
    privateData.setProperty ("Bypass", false, nullptr);
    privateData.writeToStream (trailer);
    // The size counts the private data alone, without the 8 zero bytes in front: with 40 bytes of
    // private data the stream holds 48 at this point and 40 is written. The argument is worked out
    // before the write, so the size field does not count itself.
    trailer.writeInt64 ((juce::int64) trailer.getDataSize() - 8);
    // This writes the characters without a terminating zero, so the identifier forms the very last
    // bytes of the state, where a reader looking from the end expects it.
    trailer << "JUCEPrivateData";
    state.append (trailer.getData(), trailer.getDataSize());

    Zorna restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    CHECK (filesfixture::describeBank (restored) == filesfixture::describeBank (source));
}

TEST_CASE ("The plug-in state gives back the master state and what every host parameter showed", "[files]")
{
    for (int seed = 1; seed <= 5; ++seed)
    {
        INFO ("seed " << seed);
        Zorna source;
        fillBank (source);
        source.setCurrentProgram (5);

        // Every parameter to a random value, in a random order, as a host might.
        juce::Random random (seed);
        // The values and the order both come from the seed, so a failure can be repeated from the
        // seed that INFO prints. The shuffle makes sure that the result does not rest on
        // parameters being set by ascending index.
        std::vector<int> order (Zorna::numHostParameters);
        std::iota (order.begin(), order.end(), 0);
        std::shuffle (order.begin(), order.end(), std::mt19937 ((unsigned) seed));

        for (int index : order)
            source.setParameter (index, random.nextFloat());

        std::vector<float> shown;

        // The shown values are read only after the last parameter is set. The restored instance is
        // thus compared with the final state of the source and not with the numbers passed to
        // setParameter().
        for (int i = 0; i < Zorna::numHostParameters; ++i)
            shown.push_back (source.getParameterForHost (i));

        const auto state = stateOf (source);
        const auto status = bankXmlOf (state).getChildWithName ("status");
        // The attributes must hold the text formatReal() gives, and the exact comparisons after
        // the restore require that this text reads back as the very same number, with no tolerance
        // for rounding.
        CHECK (status["master_volume"].toString() == xmlvalue::formatReal (source.getMasterGain()));
        CHECK (status["master_pan"].toString() == xmlvalue::formatReal (source.getMasterPan()));
        CHECK (status["max_polyphony"].toString() == juce::String (source.getMaxPolyphony()));

        Zorna restored;
        restored.setStateInformation (state.getData(), (int) state.getSize());
        CHECK (restored.getMasterGain() == source.getMasterGain());
        CHECK (restored.getMasterPan() == source.getMasterPan());
        CHECK (restored.getMaxPolyphony() == source.getMaxPolyphony());
        // The live input is checked apart from the shown values, because a parameter could display
        // the right position while the voices still get the old one. Controller 1 is the
        // modulation wheel in MIDI.
        CHECK (restored.getLiveInput().pitch_bend == source.getLiveInput().pitch_bend);
        CHECK (restored.getLiveInput().controllers[1] == source.getLiveInput().controllers[1]);

        for (int i = 0; i < Zorna::numHostParameters; ++i)
        {
            INFO ("parameter " << i << " " << restored.getParameterName (i));
            CHECK (restored.getParameterForHost (i) == shown[(size_t) i]);
        }
    }
}

TEST_CASE ("A state of an unchanged instance is the same bytes whenever it is taken, also after a restore", "[files]")
{
    Zorna source;
    fillBank (source);
    source.setCurrentProgram (5);
    source.setParameter (0, 0.7f);
    const auto state = stateOf (source);

    Zorna restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    // The restored instance must write the same bytes as the source did, so nothing may depend on
    // how the bank came into memory. The source is then asked a second time, which shows that
    // taking a state does not alter the next one.
    CHECK (stateOf (restored) == state);
    CHECK (stateOf (source) == state);

    // No clock time: every local entry header carries 1 January 2000, 00:00.
    int entries = 0;
    size_t at = 0;
    const auto* archive = static_cast<const juce::uint8*> (state.getData());

    // Walks the ZIP local headers from the start of the data. Each has 30 fixed bytes beginning
    // with this signature, then the name, the extra field and the compressed data. The central
    // directory has another signature, so the walk ends there. It needs the compressed size in the
    // local header itself; an entry that gave it only after its data would lead the walk astray.
    while (at + 30 <= state.getSize() && juce::ByteOrder::littleEndianInt (archive + at) == 0x04034b50)
    {
        const auto* header = archive + at;
        ++entries;
        CHECK (juce::ByteOrder::littleEndianShort (header + 10) == 0);                                  // 00:00:00
        // A ZIP date holds the years since 1980 from bit 9 up, the month in bits 5 to 8 and the
        // day in bits 0 to 4. For 1 January 2000 that is 20 * 512 + 32 + 1 = 10273.
        CHECK (juce::ByteOrder::littleEndianShort (header + 12) == ((2000 - 1980) << 9 | 1 << 5 | 1));  // 2000-01-01
        // The next header follows the 30 fixed bytes, the name (length at 26), the extra field
        // (length at 28) and the compressed data (size at 18). An 8-character name with no extra
        // field and 100 bytes of data moves the position on by 138.
        at += 30 + juce::ByteOrder::littleEndianShort (header + 26) + juce::ByteOrder::littleEndianShort (header + 28)
                 + juce::ByteOrder::littleEndianInt (header + 18);
    }

    CHECK (entries == 3 * 3 + 2);   // the samples of three programs, bank.xml and the (empty) hosted setup
}

TEST_CASE ("A state without the master state or the shown values gives a new processor's", "[files]")
{
    const auto programs = juce::String ("<programs><program num_zones='0' efx_chr='0' ply_mode='1'><zones/></program></programs>");

    // Two ways of lacking the values: a status element that has only the current program, and no
    // status element at all. Both must lead to the same result.
    for (const auto* status : { "<status current_program='0'/>", "" })
    {
        INFO ((*status != 0 ? "a status without them" : "no status"));
        const auto data = bankArchive (juce::String ("<bank>") + status + programs + "</bank>");

        Zorna fresh;
        REQUIRE (loadBankData (fresh, data, true).wasOk());

        Zorna used;
        // Every parameter is moved first, so one that the restore forgot would still show 0.3. The
        // fresh processor, given the same data, supplies the expected values, which saves listing
        // them here.
        for (int i = 0; i < Zorna::numHostParameters; ++i)
            used.setParameter (i, 0.3f);

        REQUIRE (loadBankData (used, data, true).wasOk());
        CHECK (used.getMasterGain() == HostParameterDefaults::masterVolume);
        CHECK (used.getMasterPan() == HostParameterDefaults::masterPan);
        CHECK (used.getMaxPolyphony() == HostParameterDefaults::maxPolyphony);
        CHECK (used.getLiveInput().pitch_bend == 0);

        for (int i = 0; i < Zorna::numHostParameters; ++i)
        {
            INFO ("parameter " << i);
            CHECK (used.getParameterForHost (i) == fresh.getParameterForHost (i));
        }

        // The chorus switch shows the restored program's "off", the play mode its Legato.
        CHECK (used.getParameterForHost (25) == 0.0f);
        CHECK (used.getParameterText (24) == "Legato");
    }
}

TEST_CASE ("After a per-program restore the parameters show the restored program", "[files]")
{
    Zorna source;
    filesfixture::fillProgram (*source.getProgramRecord (0));   // chorus off, reverb off, Legato
    juce::MemoryBlock programState;
    source.getCurrentProgramStateInformation (programState);

    Zorna restored;
    restored.setParameter (25, 0.3f);     // chorus switch off, shown as the host's 0.3
    restored.setParameter (40, 0.7f);     // reverb switch on, shown as 0.7
    // The switch is off before the restore and off after it, so its state alone gives no sign of a
    // change. The host's 0.3 must still give way to the program's own 0.0, which the checks at the
    // end confirm. This line makes sure that 0.3 was really shown to begin with.
    REQUIRE (restored.getParameterForHost (25) == 0.3f);

    restored.setCurrentProgramStateInformation (programState.getData(), (int) programState.getSize());

    for (int i = 5; i < Zorna::numHostParameters; ++i)
    {
        INFO ("parameter " << i << " " << restored.getParameterName (i));
        CHECK (restored.getParameterForHost (i) == source.getParameterForHost (i));
    }

    CHECK (restored.getParameterForHost (25) == 0.0f);
    CHECK (restored.getParameterForHost (40) == 0.0f);
}

TEST_CASE ("A state whose VST3 trailer states a size that does not fit still restores its bank", "[files]")
{
    Zorna source;
    fillBank (source);
    const auto state = stateOf (source);

    // Several of these sit at the edges of 32-bit and 64-bit arithmetic. The two with the top bit
    // set turn negative when read as signed numbers, the one with all bits set becoming -1, so a
    // reader that only compared against an upper limit would accept them.
    for (juce::uint64 statedSize : { (juce::uint64) 99636, ((juce::uint64) 1 << 31) - 1, ((juce::uint64) 1 << 32) - 1,
                                     (juce::uint64) 1 << 62, (juce::uint64) 1 << 63, ~(juce::uint64) 0,
                                     (juce::uint64) state.getSize() + 1 })
    {
        INFO (statedSize);
        juce::MemoryOutputStream withTrailer;
        withTrailer.write (state.getData(), state.getSize());
        withTrailer.writeInt64 (0);
        withTrailer.writeInt64 ((juce::int64) statedSize);
        withTrailer << "JUCEPrivateData";

        // The size is left alone (it would lead before the data); the archive is found all the same.
        Zorna restored;
        restored.setStateInformation (withTrailer.getData(), (int) withTrailer.getDataSize());
        CHECK (filesfixture::describeBank (restored) == filesfixture::describeBank (source));
    }
}

TEST_CASE ("A bank status is applied by its setters' rules, or not at all for a bank file", "[files]")
{
    Zorna processor;
    filesfixture::fillProgram (*processor.getProgramRecord (0));

    const auto programs = juce::String ("<programs>") + juce::String::repeatedString ("<program><zones/></program>", 3) + "</programs>";

    // Catch runs the whole case again for each section, so every section starts with a new
    // processor and the checks after the last section are made each time.
    SECTION ("values are limited")
    {
        REQUIRE (loadBankData (processor, bankArchive ("<bank><status oversample='3' gui_scale='5.0' current_program='200' "
                                                       "current_zone='7'/>" + programs + "</bank>"), true).wasOk());
        // An oversample of 3 is not refused but becomes 4, and a scale of 5.0 becomes 2.0. Program
        // 200 does not exist, so 0 is selected, and since program 0 has no zones, zone 7 becomes 0
        // too.
        CHECK (processor.getOversample() == 4);
        CHECK (processor.getGuiScale() == 2.0f);
        // The status names no theme, yet the theme reads "default" afterwards. An applied status
        // thus touches the theme even when it is silent about it, which is why the sections that
        // apply one set the theme again at their end.
        CHECK (processor.getGuiTheme() == "default");
        CHECK (processor.getCurrentProgram() == 0);
        CHECK (processor.getCurrentZone() == 0);
        processor.setOversample (1);
        processor.setGuiScale (1.0f);
        processor.setGuiTheme ("Default");
    }

    SECTION ("a negative program selects program 0")
    {
        processor.setCurrentProgram (9);
        REQUIRE (loadBankData (processor, bankArchive ("<bank><status current_program='-5'/>" + programs + "</bank>"), true).wasOk());
        CHECK (processor.getCurrentProgram() == 0);
        processor.setGuiTheme ("Default");
    }

    SECTION ("a bank file's status changes nothing but the selection")
    {
        processor.setCurrentProgram (9);
        REQUIRE (loadBankData (processor, bankArchive ("<bank><status oversample='4' current_program='2'/>" + programs + "</bank>"), false).wasOk());
        CHECK (processor.getOversample() == 1);
        // The selection is neither the 9 from before nor the 2 in the status. Loading a bank file
        // starts again at the first program and zone.
        CHECK (processor.getCurrentProgram() == 0);
        CHECK (processor.getCurrentZone() == 0);
    }

    // Three programs replace slots 0 to 2 only.
    CHECK (processor.getProgramRecord (0)->get_num_zones() == 0);
    CHECK (processor.getProgramRecord (2)->get_name() == "---");
    CHECK (processor.getProgramRecord (3)->get_name() == "---");
}

TEST_CASE ("A damaged bank or state is refused and the bank stays as it was", "[files]")
{
    Zorna processor;
    fillBank (processor);
    processor.setCurrentProgram (5);
    const auto before = filesfixture::describeBank (processor);
    const auto good = stateOf (processor);

    auto damaged = [&] (size_t offset)
    {
        juce::MemoryBlock copy (good);
        // Exclusive-or with a value other than 0 always changes the byte, whatever it was, so the
        // copy is certain to differ from the good state in exactly one byte.
        static_cast<char*> (copy.getData())[offset] ^= 0x21;
        return copy;
    };

    // Used with the name "Bank.xml", whose capital letter must be enough to make the archive one
    // without a bank.xml. The length 7 leaves out the terminating zero of the text.
    auto onlyEntry = [] (const juce::String& name)
    {
        ArchiveWriter archive;
        archive.addEntry (name, juce::MemoryBlock ("<bank/>", 7), 9, juce::Time::getCurrentTime());
        juce::MemoryBlock data;
        {
            juce::MemoryOutputStream out (data, false);
            REQUIRE (archive.writeTo (out).wasOk());
        }
        return data;
    };

    const auto validProgram = juce::String ("<program><zones/></program>");
    // A parser that calls itself for each level would need 100000 nested calls here and could run
    // out of stack. The depth has to end in an ordinary parse error.
    const auto deep = juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000);

    struct Case { const char* what; juce::MemoryBlock data; const char* error; };
    // An empty error text means that only the failure is required, not a certain message. The
    // damaged bank.xml is hit 100 bytes after its 8-character name in the local header, which is
    // inside its compressed data. In "third program broken" two valid programs come first, so a
    // loader that replaced slots while still reading would already have changed slots 0 and 1 and
    // would fail the comparison with the earlier description.
    const Case cases[] = {
        { "truncated", juce::MemoryBlock (good.getData(), good.getSize() - 100), "" },
        { "first half", juce::MemoryBlock (good.getData(), good.getSize() / 2), "No valid bank.xml file found in bank" },
        { "damaged sample", damaged (good.getSize() / 3), "" },
        { "damaged bank.xml", damaged (filesfixture::findBytes (good, "bank.xml") + 8 + 100), "Cannot read bank xml" },
        { "no bank.xml", onlyEntry ("Bank.xml"), "No valid bank.xml file found in bank" },
        { "not a bank", bankArchive ("<program/>"), "Invalid bank xml definition" },
        { "not XML", bankArchive ("bank"), "Cannot parse bank xml" },
        { "deeply nested", bankArchive ("<bank>" + deep + "</bank>"), "Cannot parse bank xml" },
        { "third program broken", bankArchive ("<bank><programs>" + validProgram + validProgram
                                               + "<program version='99999'><zones/></program></programs></bank>"),
          "Program has been created with a newer version of the plugin" },
        { "not a program", bankArchive ("<bank><programs><zone/></programs></bank>"), "Invalid program xml definitions" },
        { "missing sample file", bankArchive ("<bank><programs><program num_zones='1'><zones><zone path='/nonexistent/x.flac'/>"
                                              "</zones></program></programs></bank>"), "Cannot read sample file" },
        { "too many zones", bankArchive ("<bank><programs><program num_zones='70000'><zones/></program></programs></bank>"),
          "Invalid zones in program xml" },
    };

    for (const auto& c : cases)
    {
        INFO (c.what);
        // The same processor takes every case in turn, with the status to be applied. A refused
        // load must therefore leave the selection alone as well as the programs, or the checks of
        // the following cases would fail too.
        const auto result = loadBankData (processor, c.data, true);
        CHECK (result.failed());

        if (juce::String (c.error).isNotEmpty())
            CHECK (result.getErrorMessage() == c.error);

        CHECK (filesfixture::describeBank (processor) == before);
        CHECK (processor.getCurrentProgram() == 5);
        CHECK (processor.getSuspensionDepth() == 0);
    }

    // Ogg Vorbis sample entries that are cut short or damaged.
    const auto oneZoneWith = [] (const juce::MemoryBlock& sample)
    {
        // The entry is named .flac although it holds Ogg Vorbis data. That the undamaged stream
        // loads under this name shows that the format is taken from the content and not from the
        // name.
        return bankArchive ("<bank><programs><program num_zones='1'><zones><zone/></zones></program></programs></bank>",
                            { { "program_000/zone_000.flac", sample } });
    };

    const auto ogg = samplefiles::makeOggVorbis (1, 88200);

    for (const auto& [what, bytes] : samplefiles::damagedOggVorbis (ogg))
    {
        INFO (what);
        CHECK (loadBankData (processor, oneZoneWith (bytes), true).getErrorMessage() == "Sample data incomplete or damaged");
        CHECK (filesfixture::describeBank (processor) == before);
        CHECK (processor.getCurrentProgram() == 5);
    }

    {
        // The same archive with the undamaged stream has to load, so the refusals above come from
        // the damage and not from the way the archive is built. A second processor is used because
        // the first must keep its bank for the comparison at the end.
        Zorna other;
        REQUIRE (loadBankData (other, oneZoneWith (ogg), true).wasOk());
        CHECK (other.getProgramRecord (0)->get_zone_unchecked (0).num_samples == 88200);
    }

    // The host's restore reports nothing and keeps the bank too.
    processor.setStateInformation (damaged (good.getSize() / 2).getData(), (int) good.getSize());
    // A null pointer with no bytes and a negative size must both be harmless.
    // setStateInformation() returns nothing, so the unchanged description is the only evidence
    // that the calls were refused.
    processor.setStateInformation (nullptr, 0);
    processor.setStateInformation (good.getData(), -5);
    CHECK (filesfixture::describeBank (processor) == before);
}

TEST_CASE ("Damaged values in a bank are read as 0 or brought into range, each named in the log, and never kept", "[files]")
{
    struct Case
    {
        const char* what;
        juce::String bank;                              // the inside of the bank element
        std::function<void (Zorna&)> check;
        std::vector<juce::String> logged;               // lines after "Zorna> ", without their "..."
    };

    const auto program = [] (const juce::String& element) { return "<programs>" + element + "</programs>"; };
    const auto oneZone = [&] (const juce::String& zone, const juce::String& attributes = {})
    {
        return program ("<program num_zones='1'" + attributes + "><zones>" + zone + "</zones></program>");
    };
    const auto record = [] (Zorna& p) -> const Program& { return *p.getProgramRecord (0); };
    const auto zone = [] (Zorna& p) -> const Zone& { return p.getProgramRecord (0)->get_zone_unchecked (0); };

    // A value can earn both of these lines. Letters in sample_rate are first read as 0, and as 0
    // is no valid rate either, it is then brought to 44100 and logged a second time.
    const juce::String inRange ("Plugin: Program 0: out of range, brought into range: ");
    const juce::String notANumber ("Plugin: Program 0: not a finite number, read as 0: ");

    const Case cases[] = {
        { "a zone selection past the program's zones", program ("<program zone_selection='128'><zones/></program>"),
          [&] (Zorna& p) { CHECK (record (p).zone_selection == 0.0f); }, { inRange + "zone_selection" } },
        { "a zone selection within the program's zones",
          program ("<program num_zones='2' zone_selection='1'><zones><zone num_samples='0'/><zone num_samples='0'/></zones></program>"),
          [&] (Zorna& p) { CHECK (record (p).zone_selection == 1.0f); }, {} },
        { "a solo zone the program does not have", program ("<program solo_zone='3'><zones/></program>"),
          [&] (Zorna& p) { CHECK (record (p).solo_zone == -1); }, { inRange + "solo_zone" } },
        { "slice positions below the int range and below 0",
          oneZone ("<zone num_samples='0' num_cues='1'><cue_pos val0='-2147483649' val1='-5' val2='7'/></zone>"),
          [&] (Zorna& p)
          {
              // The first position is one below the lowest 32-bit int. Cut down to 32 bits it
              // would wrap round to 2147483647; it has to end at 0 like the -5 beside it. Two
              // damaged positions give a single log line for the whole element.
              CHECK (zone (p).cue_pos[0] == 0);
              CHECK (zone (p).cue_pos[1] == 0);
              CHECK (zone (p).cue_pos[2] == 7);
          }, { inRange + "zone 0 cue_pos" } },
        { "a gain past its range", oneZone ("<zone num_samples='0' mp_gain='500'/>"),
          [&] (Zorna& p) { CHECK (zone (p).mp_gain == 96); }, { inRange + "zone 0 mp_gain" } },
        { "a link count on an empty links element",
          program ("<program><macros><macro1 num_links='127'><links/></macro1></macros><zones/></program>"),
          [&] (Zorna& p) { CHECK (record (p).macros[0].get_num_links() == 0); }, { inRange + "macro1 num_links" } },
        { "a link count past the links held",
          program ("<program><macros><macro2 num_links='3'><links><link1 zone_index='-1' param_index='4'/>"
                   "<link3 zone_index='-1' param_index='5'/></links></macro2></macros><zones/></program>"),
          [&] (Zorna& p)
          {
              const auto& macro = record (p).macros[1];
              // The count says 3, but only link1 and link3 are there. The count becomes 2 and
              // link3 moves up to index 1, so no empty link is left in the gap.
              REQUIRE (macro.get_num_links() == 2);
              CHECK (macro.get_link_unchecked (0).parameter_index == 4);
              CHECK (macro.get_link_unchecked (1).parameter_index == 5);
          }, { inRange + "macro2 num_links" } },
        { "a link to a zone the program does not have",
          program ("<program><macros><macro1 num_links='1'><links><link1 zone_index='4'/></links></macro1></macros><zones/></program>"),
          [&] (Zorna& p) { CHECK (record (p).macros[0].get_num_links() == 0); }, { inRange + "macro1 link1 zone_index" } },
        { "inf", program ("<program efx_chr_del='inf'><zones/></program>"),
          [&] (Zorna& p) { CHECK (record (p).efx_chr_del == 0.0f); }, { notANumber + "efx_chr_del" } },
        { "nan", program ("<program efx_rev_dec='nan'><zones/></program>"),
          [&] (Zorna& p) { CHECK (record (p).efx_rev_dec == 0.0f); }, { notANumber + "efx_rev_dec" } },
        { "a whole number with a plus sign", program ("<program ply_mode='+1'><zones/></program>"),
          [&] (Zorna& p) { CHECK (record (p).ply_mode == 1); }, {} },
        { "letters", program (juce::String (juce::CharPointer_UTF8 ("<program ply_mode='\xc3\xa9\xc3\xa9'><zones/></program>"))),
          [&] (Zorna& p) { CHECK (record (p).ply_mode == 0); }, { notANumber + "ply_mode" } },
        { "a real too large for a double", oneZone ("<zone num_samples='0' loop_crossfade_len='1e400'/>"),
          [&] (Zorna& p) { CHECK (zone (p).loop_crossfade_len == 0.0f); }, { notANumber + "zone 0 loop_crossfade_len" } },
        { "nan in a value with its sense", oneZone ("<zone num_samples='0'><flt1_cut_frq value='nan' sense='0.5'/></zone>"),
          [&] (Zorna& p)
          {
              // Only the damaged half of the pair is replaced by 0. The sense next to it is valid
              // and must come through unchanged.
              CHECK (zone (p).flt1_cut_frq.value == 0.0f);
              CHECK (zone (p).flt1_cut_frq.sense == 0.5f);
          }, { notANumber + "zone 0 flt1_cut_frq" } },
        { "letters where 0 is out of range too",
          oneZone (juce::String (juce::CharPointer_UTF8 ("<zone num_samples='0' sample_rate='\xc3\xa9\xc3\xa9'/>"))),
          [&] (Zorna& p) { CHECK (zone (p).sample_rate == 44100); },
          { notANumber + "zone 0 sample_rate", inRange + "zone 0 sample_rate" } },
        { "a current program and zone that do not exist",
          "<status current_program='128' current_zone='3'/>" + program ("<program><zones/></program>"),
          [&] (Zorna& p)
          {
              // 128 is one past the last slot. The status is judged against the bank just loaded:
              // its program 0 has no zones, so zone 3 cannot be selected either.
              CHECK (p.getCurrentProgram() == 0);
              CHECK (p.getCurrentZone() == 0);
          }, { "Plugin: Bank status: current_program 128 does not exist, program 0 selected",
               "Plugin: Bank status: current_zone 3 does not exist, zone 0 selected" } },
    };

    // Either reader: the file's text read directly, or (a base64 attribute sends it
    // there) the framework's parser and value tree.
    const char* const openings[] = { "<bank>", "<bank base64:note='QUJD'>" };

    Zorna processor;

    for (const auto& c : cases)
    {
        for (auto* opening : openings)
        {
            INFO (c.what << " " << opening);
            {
                // The capture lives in an inner scope, so it has ended before the second one
                // starts and each sees only the lines of its own load.
                LogCapture capture;
                REQUIRE (loadBankData (processor, bankArchive (opening + c.bank + "</bank>"), true).wasOk());
                c.check (processor);

                const auto log = capture.text();
                INFO (log);

                // Each expected line is looked for from its prefix to its line end, so text added
                // after the named value would fail. Further lines are not refused here; only a
                // case that expects none checks that the program logged nothing.
                for (const auto& line : c.logged)
                    CHECK (log.contains ("Zorna> " + line + "...\r\n"));

                if (c.logged.empty())
                    CHECK_FALSE (log.contains ("Plugin: Program 0: "));
            }

            // What was kept is in range: saved and read again, nothing is repaired.
            const auto state = stateOf (processor);
            LogCapture again;
            REQUIRE (loadBankData (processor, state, true).wasOk());
            CHECK_FALSE (again.text().contains ("Plugin: Program 0: "));
            CHECK_FALSE (again.text().contains ("Plugin: Bank status: "));
        }
    }

    // A bank as the instrument writes it is taken without a word.
    Zorna source;
    fillBank (source);
    LogCapture capture;
    REQUIRE (loadBankData (processor, stateOf (source), true).wasOk());
    CHECK (filesfixture::describeBank (processor) == filesfixture::describeBank (source));
    const auto log = capture.text();
    INFO (log);
    CHECK_FALSE (log.contains ("brought into range"));
    CHECK_FALSE (log.contains ("not a finite number"));
}

TEST_CASE ("A program's version above the reader's is refused however it is written and a damaged one is named in the log", "[files]")
{
    // With loads, the program is read and no line is logged. With newer, the load fails and the
    // bank stays. With logged and notANumber the program is still read, but one line names the
    // version as out of range or as not a finite number.
    enum class Outcome { loads, newer, logged, notANumber };

    struct Case { const char* text; Outcome outcome; };
    // 67584 is the highest version that loads. Anything above it is refused in any decimal
    // notation, so 6.7585e4 and 67584.5 count as newer, and so does 1e400, which no double can
    // hold. Hexadecimal is not read as a number: 0x10801 would be 67585, yet it is only logged.
    // Among the values that are not above the limit, plain digits alone pass without a line, which
    // is why "+5" is named although 5 is a valid version.
    const Case cases[] = {
        { nullptr,                 Outcome::loads },        // written before versions were
        { "67584",                 Outcome::loads },
        { "0",                     Outcome::loads },
        { "1",                     Outcome::loads },
        { "067584",                Outcome::loads },
        { "67585",                 Outcome::newer },
        { "1e9",                   Outcome::newer },
        { "6.7585e4",              Outcome::newer },
        { "67584.5",               Outcome::newer },
        { "+67585",                Outcome::newer },
        { " 99999 ",               Outcome::newer },
        { "2147483648",            Outcome::newer },
        { "99999999999999999999",  Outcome::newer },
        { "&#54;7585",             Outcome::newer },        // 67585 with a character reference
        { "1e400",                 Outcome::newer },
        { "-1",                    Outcome::logged },
        { "-2147483649",           Outcome::logged },
        { "100.5",                 Outcome::logged },
        { "0x10801",               Outcome::logged },
        { "12abc",                 Outcome::logged },
        { "+5",                    Outcome::logged },       // a number, but not plain digits
        { "-1e400",                Outcome::logged },
        { "abc",                   Outcome::notANumber },
        { "",                      Outcome::notANumber },
    };

    const auto programArchive = [] (const juce::String& xml)
    {
        ArchiveWriter archive;
        archive.addEntry ("program.xml", juce::MemoryBlock (xml.toRawUTF8(), xml.getNumBytesAsUTF8()), 9, juce::Time::getCurrentTime());
        juce::MemoryBlock data;
        {
            juce::MemoryOutputStream out (data, false);
            REQUIRE (archive.writeTo (out).wasOk());
        }
        return data;
    };

    // Either reader: the file's text read directly, or (a base64 attribute sends it
    // there) the framework's parser and value tree.
    const char* const extras[] = { "", " base64:note='QUJD'" };

    Zorna processor;
    filesfixture::fillProgram (*processor.getProgramRecord (0), "Before");
    filesfixture::fillProgram (*processor.getProgramRecord (3), "Before");

    for (const auto& c : cases)
    {
        for (auto* extra : extras)
        {
            // The text goes into the attribute without escaping, so "&#54;7585" reaches the parser
            // as a character reference and has to be resolved to 67585 before the comparison. A
            // null text leaves the attribute out altogether.
            const auto version = c.text != nullptr ? " version='" + juce::String (c.text) + "'" : juce::String();
            const auto element = "<program" + juce::String (extra) + version + " name='Read'><zones/></program>";

            const auto bank = bankArchive ("<bank" + juce::String (extra) + "><programs>" + element + "</programs></bank>");
            const auto program = programArchive (element);

            // The bank's log names the slot; a program file's does not.
            struct Read { juce::MemoryBlock archive; int slot; juce::String prefix; };
            // The bank holds one program and so replaces slot 0, while the program file is loaded
            // into slot 3. Keeping them apart lets the slot number also choose the loading
            // function below.
            const Read reads[] = { { bank, 0, "Zorna> Plugin: Program 0: " }, { program, 3, "Zorna> Plugin: Program: " } };

            for (const auto& read : reads)
            {
                INFO ((c.text != nullptr ? c.text : "(none)") << " " << extra << (read.slot == 0 ? " bank" : " program file"));
                const auto before = filesfixture::describeBank (processor);

                LogCapture capture;
                juce::MemoryInputStream in (read.archive, false);
                const auto result = read.slot == 0 ? processor.loadBank (&in, true) : processor.loadCompressedProgram (read.slot, &in);
                const auto log = capture.text();
                INFO (log);

                if (c.outcome == Outcome::newer)
                {
                    CHECK (result.getErrorMessage() == "Program has been created with a newer version of the plugin");
                    CHECK (filesfixture::describeBank (processor) == before);
                    // A refused version changes nothing, so there is no loaded program to look at.
                    // Both slots keep the name "Before", and the next reader starts from the same
                    // bank.
                    continue;
                }

                REQUIRE (result.wasOk());
                const auto& loaded = *processor.getProgramRecord (read.slot);
                CHECK (loaded.get_name() == "Read");
                // Whatever the text said, and even without one, the program in memory carries the
                // reader's own version. Saving it again therefore writes a version that loads.
                CHECK (loaded.version == programFormatVersion);

                const auto damaged = capture.linesStartingWith (read.prefix);

                switch (c.outcome)
                {
                    case Outcome::loads:
                        CHECK (damaged.isEmpty());
                        break;
                    case Outcome::logged:
                        REQUIRE (damaged.size() == 1);
                        CHECK (damaged[0].trimEnd() == read.prefix + "out of range, brought into range: version...");
                        break;
                    case Outcome::notANumber:
                        REQUIRE (damaged.size() == 1);
                        CHECK (damaged[0].trimEnd() == read.prefix + "not a finite number, read as 0: version...");
                        break;
                    case Outcome::newer:
                        break;
                }

                // Saved and read again, the version is the reader's and nothing is named.
                processor.setCurrentProgram (read.slot);
                const auto state = stateOf (processor);
                LogCapture again;
                REQUIRE (loadBankData (processor, state, true).wasOk());
                // The prefix stops before the slot number, so a line about any of the 128 programs
                // in the state would be found, not just one about the slot read last.
                CHECK (again.linesStartingWith ("Zorna> Plugin: Program ").isEmpty());
            }

            // A successful load has left programs named "Read" behind. Filling the slots anew
            // means that the name check of the next round cannot pass on what this round loaded.
            filesfixture::fillProgram (*processor.getProgramRecord (0), "Before");
            filesfixture::fillProgram (*processor.getProgramRecord (3), "Before");
        }
    }
}

TEST_CASE ("A state whose sample entry inflates to a gigabyte is refused after its first bytes, the bank unchanged", "[files]")
{
    Zorna processor;
    fillBank (processor);
    processor.setCurrentProgram (5);
    const auto before = filesfixture::describeBank (processor);

    // A complete and valid FLAC stream, so its header states a believable length of 1000 frames.
    // What is wrong with the entry is only the mass of zeros that follows it.
    juce::MemoryBlock flacHead;
    {
        Zone zone;
        filesfixture::fillSamples (zone, 2, 1000, 16, 3);
        juce::MemoryOutputStream out (flacHead, false);
        REQUIRE (writeZoneFlac (zone, out).wasOk());
    }

    samplefiles::Recipe wavRecipe;
    wavRecipe.frames = 1000;

    const auto xml = juce::String ("<bank><programs><program num_zones='1'><zones><zone/></zones></program></programs></bank>");
    constexpr juce::int64 gigabyte = (juce::int64) 1 << 30;

    struct Case { const char* what; juce::MemoryBlock prefix; const char* error; };
    // Zeros alone have no header of a known format, so the sample cannot be read at all. In the
    // other two the header is valid and promises 1000 frames, which cannot fill a gigabyte, so the
    // entry counts as damaged.
    const Case cases[] = {
        { "zeros", {}, "Cannot read sample data" },
        { "a FLAC stream of 1000 frames, then zeros", flacHead, "Sample data incomplete or damaged" },
        { "a WAV file of 1000 frames, then zeros", samplefiles::makeWav (wavRecipe), "Sample data incomplete or damaged" },
    };

    for (const auto& c : cases)
    {
        INFO (c.what);
        const auto bomb = samplefiles::makeInflatingArchive (xml, "program_000/zone_000.flac", c.prefix, gigabyte);
        // Deflate shrinks a run of zeros by about a thousand to one, so the gigabyte takes up
        // roughly one megabyte. The small archive gives no hint of the size it unpacks to.
        CHECK (bomb.getSize() < ((size_t) 4 << 20));

        // The reader inflates the entry's head and stops: its header bounds the entry far below its size.
        {
            juce::MemoryInputStream in (bomb, false);
            ZipArchiveReader archive (in);
            REQUIRE (archive.getUncompressedSize (archive.indexOf ("program_000/zone_000.flac")) == gigabyte);
            // The source is asked directly for the first zone of the first program, without a bank
            // load around it, so getBytesRead() counts the work of this one read.
            const auto data = zipSampleSource (archive, 0) (0);
            CHECK (data.status.getErrorMessage() == c.error);
            CHECK (archive.getBytesRead() <= (juce::int64) sampleStreamHeadBytes);
        }

        // The host's restore refuses it without taking the memory, the bank as it was.
        allocationcounter::PeakWatch heap;
        CHECK (loadBankData (processor, bomb, true).getErrorMessage() == c.error);
        processor.setStateInformation (bomb.getData(), (int) bomb.getSize());

        // The limit of 64 MiB is a sixteenth of what the entry claims. It leaves room for ordinary
        // loading work, while unpacking the entry into memory would go far past it. The growth
        // covers both restores above and is checked only where allocations can be counted.
        if (allocationcounter::PeakWatch::isAvailable())
            CHECK (heap.getPeakGrowth() < ((long long) 64 << 20));

        CHECK (filesfixture::describeBank (processor) == before);
        CHECK (processor.getCurrentProgram() == 5);
    }
}

TEST_CASE ("A state saved without its samples loads them from the files it names", "[files]")
{
    Zorna source;
    fillBank (source);
    source.setSaveSamplesPlugin (false);
    const auto state = stateOf (source);
    // With the samples left out, a zone's path is all that leads back to its audio. An empty path
    // would make the restore below impossible.
    CHECK (bankXmlOf (state).getChildWithName ("programs").getChild (5).getChildWithName ("zones").getChild (0)["path"].toString().isNotEmpty());

    Zorna restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    CHECK (filesfixture::describeBank (restored) == filesfixture::describeBank (source));
    CHECK (filesfixture::sameBankSamples (source, restored));

    // The option is put back and the sample files are removed only now, since the restore above
    // read its samples from files on disk and not from the state.
    source.setSaveSamplesPlugin (true);
    source.getDataDirectory().getChildFile ("Samples").deleteRecursively();
}

TEST_CASE ("The per-program state is the current program as a program file", "[files]")
{
    Zorna source;
    filesfixture::fillProgram (*source.getProgramRecord (7));
    source.setCurrentProgram (7);
    juce::MemoryBlock state;
    source.getCurrentProgramStateInformation (state);
    // A ZIP archive begins with the letters PK, so the state has the form of a compressed program
    // file and not of bare XML.
    CHECK (juce::String::fromUTF8 ((const char*) state.getData(), 2) == "PK");

    Zorna restored;
    restored.setCurrentProgram (3);
    restored.setCurrentZone (1);
    restored.setCurrentProgramStateInformation (state.getData(), (int) state.getSize());
    // Saved from slot 7 and restored into slot 3: the receiving processor's current program
    // decides where the data goes. The zone selection goes from 1 back to 0 with the new program.
    CHECK (filesfixture::describe (*restored.getProgramRecord (3)) == filesfixture::describe (*source.getProgramRecord (7)));
    CHECK (filesfixture::sameSamples (*restored.getProgramRecord (3), *source.getProgramRecord (7)));
    CHECK (restored.getCurrentZone() == 0);
    pump();
}

TEST_CASE ("Restoring states while the audio thread renders never lets it see a half-replaced bank", "[files]")
{
    Zorna processor;
    fillBank (processor);
    processor.setCurrentProgram (5);
    const auto state = stateOf (processor);
    const auto before = filesfixture::describeBank (processor);

    processor.prepareToPlay (44100.0, 256);
    // Both variables are shared with the audio thread and therefore atomic. The thread makes no
    // checks itself, because Catch2's assertions may not be used from several threads at once; the
    // results are checked after it has ended.
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (10, 256);
        juce::MidiBuffer midi;

        for (int i = 0; ! stop; ++i)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + i % 24, (juce::uint8) 100), i % 200);
            // Each note is held for twelve blocks: block 0 starts note 48, and block 12 ends it,
            // as (12 + 12) % 24 is 0. About twelve notes are thus held at any time, so voices are
            // reading samples while the bank is replaced. The offsets stay below the block's 256
            // samples.
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (i + 12) % 24), 250);

            // As the plug-in wrappers call the render: under the callback lock, silent while suspended.
            const juce::ScopedLock sl (processor.getCallbackLock());

            if (processor.isSuspended())
                buffer.clear();
            else
                processor.processBlock (buffer, midi);

            ++blocks;
        }
    });

    for (int i = 0; i < 20; ++i)
    {
        processor.setStateInformation (state.getData(), (int) state.getSize());
        // Slots 0 and 5 are both filled, so notes find zones after either choice. Whenever 0 was
        // chosen, the next restore also has to move the selection back to 5.
        processor.setCurrentProgram (i % 2 == 0 ? 0 : 5);
    }

    // The restores may finish before the audio thread has done much. Waiting for 100 blocks makes
    // sure that it really ran, and also that it goes on rendering after the last restore.
    while (blocks < 100)
        juce::Thread::sleep (1);

    stop = true;
    // The thread must have ended before the resources are released, or a block could still be
    // rendering with them. It also leaves the processor to this thread alone for the checks below.
    audio.join();
    processor.releaseResources();

    CHECK (filesfixture::describeBank (processor) == before);
    CHECK (processor.getSuspensionDepth() == 0);
}
