#include <catch2/catch.hpp>

#include "support/FilesFixture.h"
#include "support/SampleFileFixtures.h"
#include "support/LogCapture.h"
#include "processor/Zorna.h"
#include "files/ProgramFiles.h"
#include "files/ZipArchiveReader.h"
#include "files/ZoneSamples.h"

namespace
{
    juce::MemoryBlock saveProgramArchive (Zorna& processor, Program& program, bool embed)
    {
        juce::MemoryBlock data;
        juce::MemoryOutputStream out (data, false);
        REQUIRE (writeProgramArchive (nullptr, embed, processor, program, 0, out).wasOk());
        out.flush();
        return juce::MemoryBlock (out.getData(), out.getDataSize());
    }

    juce::Result loadArchive (Zorna& processor, int slot, const juce::MemoryBlock& data)
    {
        juce::MemoryInputStream in (data, false);
        return processor.loadCompressedProgram (slot, &in);
    }

    juce::StringArray entryNames (const juce::MemoryBlock& data)
    {
        juce::MemoryInputStream in (data, false);
        ZipArchiveReader archive (in);
        juce::StringArray names;

        for (int i = 0; i < archive.getNumEntries(); ++i)
            names.add (archive.getEntryName (i));

        return names;
    }

    juce::String entryText (const juce::MemoryBlock& data, const juce::String& name)
    {
        juce::MemoryInputStream in (data, false);
        ZipArchiveReader archive (in);
        juce::MemoryBlock bytes;
        REQUIRE (archive.readEntry (archive.indexOf (name), bytes, 1 << 28).wasOk());
        return bytes.toString();
    }

    /** An archive of the given entries, built as the instrument writes them. */
    juce::MemoryBlock makeArchive (const std::vector<std::pair<juce::String, juce::MemoryBlock>>& entries)
    {
        ArchiveWriter archive;

        for (const auto& [name, bytes] : entries)
            archive.addEntry (name, bytes, name.endsWith (".flac") ? 0 : 9, juce::Time::getCurrentTime());

        juce::MemoryBlock data;
        juce::MemoryOutputStream out (data, false);
        REQUIRE (archive.writeTo (out).wasOk());
        out.flush();
        return juce::MemoryBlock (out.getData(), out.getDataSize());
    }

    using filesfixture::textBlock;
    using filesfixture::flacOf;

    /** Puts the fixture in a slot and returns its description. */
    juce::String prepareSlot (Zorna& processor, int slot)
    {
        auto& program = *processor.getProgramRecord (slot);
        filesfixture::fillProgram (program, "Previous " + juce::String (slot));
        program.version = programFormatVersion;
        return filesfixture::describe (program);
    }

    juce::File freshFolder (const juce::String& name)
    {
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, "", false);
        REQUIRE (folder.createDirectory().wasOk());
        return folder;
    }

    /** A stream that accepts a number of bytes and then fails, like a full disk. */
    class FailingOutputStream final : public juce::OutputStream
    {
    public:
        explicit FailingOutputStream (size_t capacity) : room (capacity) {}
        void flush() override {}
        bool setPosition (juce::int64) override      { return false; }
        juce::int64 getPosition() override           { return (juce::int64) written; }

        bool write (const void*, size_t n) override
        {
            if (written + n > room)
                return false;

            written += n;
            return true;
        }

    private:
        size_t room, written = 0;
    };
}

TEST_CASE ("Sample entry names pad their numbers to three digits", "[files]")
{
    CHECK (makeSampleEntryName (0, 7, "flac") == "program_000/zone_007.flac");
    CHECK (makeSampleEntryName (0, 1234, "flac") == "program_000/zone_1234.flac");
    CHECK (makeSampleEntryName (5, 2, "flac") == "program_005/zone_002.flac");
}

TEST_CASE ("A program file round trip keeps every field and every sample bit", "[files]")
{
    Zorna processor;
    Program source;
    filesfixture::fillProgram (source);

    const auto archive = saveProgramArchive (processor, source, true);
    CHECK (source.version == programFormatVersion);
    CHECK (entryNames (archive) == juce::StringArray { "program_000/zone_000.flac", "program_000/zone_001.flac",
                                                       "program_000/zone_002.flac", "program.xml" });

    const auto xml = entryText (archive, "program.xml");
    CHECK (xml.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    REQUIRE (loadArchive (processor, 9, archive).wasOk());
    const auto& loaded = *processor.getProgramRecord (9);
    CHECK (filesfixture::describe (loaded) == filesfixture::describe (source));
    CHECK (filesfixture::sameSamples (loaded, source));
    CHECK (loaded.get_zone_unchecked (1).sample_rate == 48000);

    // Saving what was loaded and loading it again changes nothing: no step is lost per save.
    Program again;
    Program::copy_from (again, loaded);
    const auto second = saveProgramArchive (processor, again, true);
    REQUIRE (loadArchive (processor, 10, second).wasOk());
    CHECK (filesfixture::sameSamples (*processor.getProgramRecord (10), source));
    CHECK (entryText (second, "program.xml") == entryText (archive, "program.xml"));
}

TEST_CASE ("Sample data is written with 16 bits when it fits, else 24, and read back exactly", "[files]")
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (int bits : { 16, 24 })
    {
        Zone zone;
        filesfixture::fillSamples (zone, 2, 5000, bits, bits);
        zone.sample_rate = 44100;
        CHECK (chooseFlacBitDepth (zone) == bits);

        const auto flac = flacOf (zone);
        juce::FlacAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (flac, false), true));
        REQUIRE (reader != nullptr);
        CHECK ((int) reader->bitsPerSample == bits);
        CHECK (reader->lengthInSamples == 5000);
        CHECK (reader->metadataValues.size() == 0);

        Zone copy;
        copy.sample_rate = 44100;
        REQUIRE (readZoneSamples (copy, std::make_unique<juce::MemoryInputStream> (flac, false), (juce::int64) flac.getSize(),
                                  formats, false).wasOk());
        REQUIRE (copy.num_samples == 5000);

        for (int ch = 0; ch < 2; ++ch)
            CHECK (std::memcmp (copy.get_channel_data (ch), zone.get_channel_data (ch), 5000 * sizeof (float)) == 0);
    }

    // A zone with more channels is read as its first two.
    Zone six;
    filesfixture::fillSamples (six, 6, 300, 16, 6);
    six.sample_rate = 22050;
    Zone two;
    const auto flac = flacOf (six);
    REQUIRE (readZoneSamples (two, std::make_unique<juce::MemoryInputStream> (flac, false), (juce::int64) flac.getSize(),
                              formats, true).wasOk());
    CHECK (two.num_channels == 2);
    CHECK (two.sample_rate == 22050);
    CHECK (std::memcmp (two.get_channel_data (1), six.get_channel_data (1), 300 * sizeof (float)) == 0);
}

TEST_CASE ("A program folder is read, its file names in any case", "[files]")
{
    Zorna processor;
    Program source;
    filesfixture::fillProgram (source);
    const auto archive = saveProgramArchive (processor, source, true);

    auto folder = freshFolder ("Folder.mqr");
    folder.getChildFile ("program.xml").replaceWithText (entryText (archive, "program.xml"));

    for (int i = 0; i < 3; ++i)
    {
        auto file = folder.getChildFile ("PROGRAM_000").getChildFile ("ZONE_00" + juce::String (i) + ".FLAC");
        REQUIRE (file.getParentDirectory().createDirectory().wasOk());
        REQUIRE (file.replaceWithData (flacOf (source.get_zone_unchecked (i)).getData(),
                                       flacOf (source.get_zone_unchecked (i)).getSize()));
    }

    // Not inside a program_000 folder: never taken for zone 0.
    folder.getChildFile ("zone_000.flac").replaceWithText ("not a sample");

    REQUIRE (processor.loadFolderProgram (3, folder).wasOk());
    CHECK (filesfixture::describe (*processor.getProgramRecord (3)) == filesfixture::describe (source));
    CHECK (filesfixture::sameSamples (*processor.getProgramRecord (3), source));

    // program.xml only in a subfolder is not a program folder.
    auto other = freshFolder ("Nested.mqr");
    other.getChildFile ("sub").getChildFile ("program.xml").create();
    other.getChildFile ("sub").getChildFile ("program.xml").replaceWithText (entryText (archive, "program.xml"));
    CHECK (processor.loadFolderProgram (3, other).getErrorMessage() == "No valid program.xml file found in program");

    folder.deleteRecursively();
    other.deleteRecursively();
}

TEST_CASE ("Samples saved as files stay in the Samples folder, never overwrite, and reload with the zone's settings", "[files]")
{
    Zorna processor;
    Program source;
    filesfixture::fillProgram (source, "../Escaping/Program");
    source.add_zone();   // one zone without sample data
    source.get_zone_unchecked (0).set_name ("Kick.wav");
    source.get_zone_unchecked (1).set_name ("Kick.wav");
    source.get_zone_unchecked (2).set_name ("../../evil");
    source.get_zone_unchecked (3).set_name ("/abs");

    const auto samples = processor.getDataDirectory().getChildFile ("Samples");
    const auto programFolder = samples.getChildFile ("..EscapingProgram");
    programFolder.deleteRecursively();
    REQUIRE (programFolder.createDirectory().wasOk());
    REQUIRE (programFolder.getChildFile ("Kick.flac").replaceWithText ("left from an earlier save"));

    const auto archive = saveProgramArchive (processor, source, false);
    CHECK (entryNames (archive) == juce::StringArray { "program.xml" });

    juce::StringArray paths;

    for (int i = 0; i < 3; ++i)
    {
        const juce::File file (source.get_zone_unchecked (i).get_path());
        CHECK (file.existsAsFile());
        CHECK (file.isAChildOf (samples));
        CHECK (file.getFileExtension() == ".flac");
        paths.addIfNotAlreadyThere (file.getFullPathName());
    }

    CHECK (paths.size() == 3);
    CHECK (programFolder.getChildFile ("Kick.flac").loadFileAsString() == "left from an earlier save");
    CHECK (source.get_zone_unchecked (3).path[0] == 0);

    // The paths are part of the file, and the zones keep their own root key, loop
    // and ranges when their samples come back from those files.
    REQUIRE (loadArchive (processor, 4, archive).wasOk());
    const auto& loaded = *processor.getProgramRecord (4);
    CHECK (filesfixture::describe (loaded) == filesfixture::describe (source));
    CHECK (filesfixture::sameSamples (loaded, source));
    CHECK (loaded.get_zone_unchecked (0).midi_root_key == 60);
    CHECK (loaded.get_zone_unchecked (0).loop_end == 300);
    CHECK (loaded.get_num_zones() == 4);

    programFolder.deleteRecursively();
}

TEST_CASE ("A program with empty zones saves and loads with the same zones", "[files]")
{
    Zorna processor;
    Program source;
    source.set_name ("Empty zones");
    source.add_zone();
    filesfixture::fillSamples (source.add_zone(), 1, 64, 16, 1);
    source.add_zone();

    const auto archive = saveProgramArchive (processor, source, true);
    CHECK (entryNames (archive) == juce::StringArray { "program_000/zone_001.flac", "program.xml" });
    REQUIRE (loadArchive (processor, 0, archive).wasOk());
    CHECK (processor.getProgramRecord (0)->get_num_zones() == 3);
    CHECK (filesfixture::sameSamples (*processor.getProgramRecord (0), source));

    // Without any zone the archive holds program.xml alone.
    Program none;
    const auto bare = saveProgramArchive (processor, none, true);
    CHECK (entryNames (bare) == juce::StringArray { "program.xml" });
    REQUIRE (loadArchive (processor, 0, bare).wasOk());
    CHECK (processor.getProgramRecord (0)->get_num_zones() == 0);
}

TEST_CASE ("Bad program files are refused and the slot keeps its program", "[files]")
{
    Zorna processor;
    const auto previous = prepareSlot (processor, 6);

    Program source;
    filesfixture::fillProgram (source);
    const auto good = saveProgramArchive (processor, source, true);
    const auto goodXml = entryText (good, "program.xml");
    const auto zone0 = flacOf (source.get_zone_unchecked (0));

    auto withXml = [&] (const juce::String& xml, const juce::String& name = "program.xml")
    {
        return makeArchive ({ { name, textBlock (xml) } });
    };

    auto corrupted = [&] (const juce::String& entry)
    {
        // Flip one byte in the middle of the entry's data.
        juce::MemoryBlock copy (good);
        const auto at = filesfixture::findBytes (good, entry.toRawUTF8());
        REQUIRE (at < good.getSize());
        static_cast<char*> (copy.getData())[at + (size_t) entry.length() + 40] ^= 0x55;
        return copy;
    };

    auto deep = juce::String ("<program><zones>") + juce::String::repeatedString ("<a>", 100000)
              + juce::String::repeatedString ("</a>", 100000) + "</zones></program>";

    struct Case { const char* what; juce::MemoryBlock archive; const char* error; };
    const Case cases[] = {
        { "capital P", withXml (goodXml, "Program.xml"), "No valid program.xml file found in program" },
        { "not XML", withXml ("this is not xml"), "Cannot parse program xml" },
        { "another root", withXml ("<bank/>"), "Invalid program xml definitions" },
        { "newer version", withXml ("<program version='67585'><zones/></program>"),
          "Program has been created with a newer version of the plugin" },
        { "no zones", withXml ("<program version='67584'/>"), "Invalid zones in program xml" },
        { "zone without data or path", withXml ("<program num_zones='1'><zones><zone num_samples='100'/></zones></program>"),
          "Invalid sample zone index" },
        { "sample not audio", makeArchive ({ { "program_000/zone_000.flac", textBlock ("not flac at all") },
                                             { "program.xml", textBlock ("<program num_zones='1'><zones><zone/></zones></program>") } }),
          "Cannot read sample data" },
        { "deeply nested", withXml (deep), "Cannot parse program xml" },
        { "too many zones", withXml ("<program num_zones='100000000'><zones/></program>"), "Invalid zones in program xml" },
        { "too many links", withXml ("<program><macros><macro1 num_links='2000000000'/></macros><zones/></program>"),
          "Invalid macro links in program xml" },
        { "truncated", juce::MemoryBlock (good.getData(), good.getSize() / 2), "No valid program.xml file found in program" },
        { "damaged sample entry", corrupted ("program_000/zone_001.flac"), "Cannot read sample data" },
        { "damaged program.xml", corrupted ("program.xml"), "Cannot read program xml" },
        { "empty", juce::MemoryBlock(), "No valid program.xml file found in program" },
    };

    for (const auto& c : cases)
    {
        INFO (c.what);
        CHECK (loadArchive (processor, 6, c.archive).getErrorMessage() == c.error);
        CHECK (filesfixture::describe (*processor.getProgramRecord (6)) == previous);
    }

    // Ogg Vorbis sample entries that are cut short or damaged.
    const auto oneZoneWith = [] (const juce::MemoryBlock& sample)
    {
        return makeArchive ({ { "program_000/zone_000.flac", sample },
                              { "program.xml", textBlock ("<program num_zones='1'><zones><zone/></zones></program>") } });
    };

    const auto ogg = samplefiles::makeOggVorbis (2, 88200);

    for (const auto& [what, bytes] : samplefiles::damagedOggVorbis (ogg))
    {
        INFO (what);
        CHECK (loadArchive (processor, 6, oneZoneWith (bytes)).getErrorMessage() == "Sample data incomplete or damaged");
        CHECK (filesfixture::describe (*processor.getProgramRecord (6)) == previous);
    }

    REQUIRE (loadArchive (processor, 7, oneZoneWith (ogg)).wasOk());
    CHECK (processor.getProgramRecord (7)->get_zone_unchecked (0).num_samples == 88200);

    // A program file without a version loads and holds the current version.
    REQUIRE (loadArchive (processor, 6, makeArchive ({ { "program_000/zone_000.flac", zone0 },
                                                       { "program.xml", textBlock ("<program num_zones='1'><zones><zone/></zones></program>") } })).wasOk());
    CHECK (processor.getProgramRecord (6)->version == programFormatVersion);
    CHECK (processor.getProgramRecord (6)->get_zone_unchecked (0).get_name() == "Untitled");
}

TEST_CASE ("A failed write is reported and never replaces a file", "[files]")
{
    Zorna processor;
    Program source;
    filesfixture::fillProgram (source);

    FailingOutputStream full (4000);
    CHECK (writeProgramArchive (nullptr, true, processor, source, 0, full).failed());
    CHECK (processor.saveProgram (source, full, true).failed());

    auto folder = freshFolder ("SafeSave");
    const auto target = folder.getChildFile ("Keep.mqr");
    REQUIRE (target.replaceWithText ("the good old file"));

    const auto failed = writeFileSafely (target, [] (juce::OutputStream& out)
    {
        out << "half written";
        return juce::Result::fail ("Disk full");
    });
    CHECK (failed.failed());
    CHECK (target.loadFileAsString() == "the good old file");
    CHECK (folder.getNumberOfChildFiles (juce::File::findFiles) == 1);

    const auto saved = writeFileSafely (target, [&] (juce::OutputStream& out)
    {
        return writeProgramArchive (nullptr, true, processor, source, 0, out);
    });
    REQUIRE (saved.wasOk());
    juce::FileInputStream in (target);
    REQUIRE (processor.loadCompressedProgram (1, &in).wasOk());
    CHECK (filesfixture::sameSamples (*processor.getProgramRecord (1), source));

    folder.deleteRecursively();
}

TEST_CASE ("Values out of range in a program file are brought into range once it is read", "[files]")
{
    Zorna processor;
    Zone mono;
    filesfixture::fillSamples (mono, 1, 64, 16, 3);
    mono.sample_rate = 44100;

    const auto xml = juce::String ("<program num_zones='1' solo_zone='7' ply_mode='9' efx_chr_del='5' efx_stereo_rotation='-400'>"
                                   "<macros><macro1 num_links='3' name='M'><links>"
                                   "<link1 zone_index='5' param_index='3'/><link2 zone_index='0' param_index='500' max_value='2'/>"
                                   "<link3 zone_index='-1' param_index='-4'/></links><value value='3' sense='-7'/></macro1></macros>"
                                   "<zones><zone num_cues='500' loop_start='-5' loop_end='99999' midi_root_key='300' unison_voices='50'"
                                   " sample_rate='0' amp_env_dest1='7.5' audio_out='9'><cue_pos val0='999999' val1='-3'/>"
                                   "<glide value='4' sense='-2'/></zone></zones></program>");

    juce::MemoryBlock data;
    {
        ArchiveWriter archive;
        archive.addEntry ("program_000/zone_000.flac", flacOf (mono), 0, juce::Time::getCurrentTime());
        archive.addEntry ("program.xml", textBlock (xml), 9, juce::Time::getCurrentTime());
        juce::MemoryOutputStream out (data, false);
        REQUIRE (archive.writeTo (out).wasOk());
    }

    LogCapture capture;
    REQUIRE (loadArchive (processor, 2, data).wasOk());
    const auto& program = *processor.getProgramRecord (2);
    const auto& zone = program.get_zone_unchecked (0);

    // One line names what was brought into range: what the read itself limited,
    // then the rest, the first few by name.
    const auto lines = capture.linesStartingWith ("Zorna> Plugin: Program: out of range, brought into range: ");
    REQUIRE (lines.size() == 1);
    CHECK (lines[0].endsWith (": zone 0 amp_env_dest1, solo_zone, ply_mode, efx_chr_del, efx_stereo_rotation, macro1 value, "
                              "macro1 link1 zone_index, macro1 link2 param_index, macro1 link2 max_value, "
                              "macro1 link3 param_index, zone 0 midi_root_key, zone 0 audio_out and 6 more..."));

    CHECK (program.solo_zone == -1);
    CHECK (program.ply_mode == 2);
    CHECK (program.efx_chr_del == 1.0f);
    CHECK (program.efx_stereo_rotation == -90.0f);
    CHECK (program.macros[0].value == 1.0f);
    CHECK (program.macros[0].sense == -1.0f);
    REQUIRE (program.macros[0].get_num_links() == 2);   // the link to a zone that does not exist is gone
    CHECK (program.macros[0].get_link_unchecked (0).parameter_index == 136);
    CHECK (program.macros[0].get_link_unchecked (0).max_value == 1.0f);
    CHECK (program.macros[0].get_link_unchecked (1).parameter_index == 0);

    CHECK (zone.num_cues == 128);
    CHECK (zone.cue_pos[0] == 64);
    CHECK (zone.cue_pos[1] == 0);
    CHECK (zone.loop_start == 0);
    CHECK (zone.loop_end == 64);
    CHECK (zone.midi_root_key == 119);
    CHECK (zone.unison_voices == 8);
    CHECK (zone.sample_rate == 44100);   // the stream's own rate when the file's is impossible
    CHECK (zone.amp_env_dest1.index == 13);
    CHECK (zone.audio_out == 4);
    CHECK (zone.glide.value == 1.0f);
    CHECK (zone.glide.sense == -1.0f);
    CHECK (zone.num_samples == 64);
    CHECK (zone.num_channels == 1);
}

TEST_CASE ("A program archive made by another zip tool is read", "[files]")
{
    const juce::File zipTool ("/usr/bin/zip");

    if (! zipTool.existsAsFile())
    {
        WARN ("no zip tool at /usr/bin/zip: nothing to compare with");
        return;
    }

    Zorna processor;
    Program source;
    filesfixture::fillProgram (source);
    const auto archive = saveProgramArchive (processor, source, true);

    // The same entries, deflated and with the extra fields and directory entries zip writes.
    auto folder = freshFolder ("Rezipped");
    folder.getChildFile ("program.xml").replaceWithText (entryText (archive, "program.xml"));

    for (int i = 0; i < 3; ++i)
    {
        const auto flac = flacOf (source.get_zone_unchecked (i));
        auto file = folder.getChildFile (makeSampleEntryName (0, i, "flac"));
        REQUIRE (file.getParentDirectory().createDirectory().wasOk());
        REQUIRE (file.replaceWithData (flac.getData(), flac.getSize()));
    }

    const auto target = folder.getSiblingFile ("Rezipped.mqr");
    target.deleteFile();

    // zip packs the paths as given, relative to the folder it runs in.
    juce::ChildProcess zip;
    REQUIRE (zip.start (juce::StringArray { "/bin/sh", "-c", "cd '" + folder.getFullPathName() + "' && '"
                                              + zipTool.getFullPathName() + "' -q -r -9 '"
                                              + target.getFullPathName() + "' ." }));
    juce::ignoreUnused (zip.readAllProcessOutput());
    zip.waitForProcessToFinish (20000);

    REQUIRE (target.existsAsFile());
    juce::FileInputStream in (target);
    REQUIRE (processor.loadCompressedProgram (8, &in).wasOk());
    CHECK (filesfixture::describe (*processor.getProgramRecord (8)) == filesfixture::describe (source));
    CHECK (filesfixture::sameSamples (*processor.getProgramRecord (8), source));

    target.deleteFile();
    folder.deleteRecursively();
}

TEST_CASE ("An archive written entry by entry as it is filled is the same bytes as one written at once", "[files]")
{
    struct Case { const char* name; int bytes; int level; bool checksumGiven; };

    const Case cases[] =
    {
        { "program_000/zone_000.flac", 70000, 0, true },
        { "program_000/zone_001.flac", 1,     0, true },
        { "program_003/zone_000.flac", 0,     0, false },
        { "program_003/zone_007.flac", 4096,  0, false },
        { "bank.xml",                  20000, 9, false }
    };

    juce::Random random (5);
    std::vector<juce::MemoryBlock> blocks;

    for (const auto& c : cases)
    {
        juce::MemoryBlock block ((size_t) c.bytes);

        // Half noise, half a repeated pattern, so the deflated entry really shrinks.
        for (int i = 0; i < c.bytes; ++i)
            static_cast<char*> (block.getData())[i] = (char) (i < c.bytes / 2 ? random.nextInt (256) : i % 7);

        blocks.push_back (std::move (block));
    }

    const juce::Time time (2000, 0, 1, 0, 0, 0, 0, true);
    const juce::String prefix ("before");   // a stream that does not start at the archive
    juce::MemoryBlock atOnce, asFilled;

    {
        ArchiveWriter archive;
        archive.useTimeForEveryEntry (time);
        juce::MemoryOutputStream out (atOnce, false);
        out << prefix;

        for (size_t i = 0; i < std::size (cases); ++i)
            archive.addEntry (cases[i].name, blocks[i], cases[i].level, time);

        REQUIRE (archive.writeTo (out).wasOk());
    }

    {
        ArchiveWriter archive;
        archive.useTimeForEveryEntry (time);
        juce::MemoryOutputStream out (asFilled, false);
        out << prefix;

        for (size_t i = 0; i < std::size (cases); ++i)
        {
            juce::MemoryBlock copy (blocks[i]);

            if (cases[i].checksumGiven)
                archive.addStoredEntry (cases[i].name, std::move (copy), zipChecksum (blocks[i].getData(), blocks[i].getSize()), time);
            else
                archive.addEntry (cases[i].name, std::move (copy), cases[i].level, time);

            REQUIRE (archive.writeEntriesSoFar (out).wasOk());
        }

        REQUIRE (archive.writeTo (out).wasOk());
    }

    CHECK (atOnce == asFilled);

    const auto archiveBytes = (size_t) prefix.getNumBytesAsUTF8();
    juce::MemoryInputStream in (static_cast<const char*> (asFilled.getData()) + archiveBytes, asFilled.getSize() - archiveBytes, false);
    ZipArchiveReader reader (in);
    REQUIRE (reader.getNumEntries() == (int) std::size (cases));

    for (int i = 0; i < reader.getNumEntries(); ++i)
    {
        juce::MemoryBlock read;
        CHECK (reader.getEntryName (i) == cases[i].name);
        REQUIRE (reader.readEntry (i, read, (juce::int64) 1 << 20).wasOk());
        CHECK (read == blocks[(size_t) i]);
    }
}
