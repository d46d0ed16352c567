/*
 * Checks how the processor finds, sorts, imports and remembers files. Real files and folders are
 * made first, either in the processor's own banks folder or in a scratch folder, and the results
 * are compared as ordered lists. The import test works on program records in memory instead and
 * uses bank images to show that a refused import changes nothing. The library test relies on its
 * scan outlasting the processor: a second one, created while the files still exist, must come up
 * with the same banks.
 */
#include "support/EditingFixture.h"

using namespace editingfixture;

TEST_CASE ("The bank library lists bank files and folders once, and logs each finding with its programs", "[editing][files]")
{
    Zorna processor;
    const auto banks = processor.getBanksDirectory();

    // The data folder is shared by the tests of one run: leave no library behind.
    const juce::ScopeGuard removeLibrary { [&]
    {
        // The guard is set before the first file is made and runs on every way out, including the
        // exception a failed REQUIRE throws.
        for (auto* name : { "Live.mqk", ".hidden.mqk", "Studio.MQK", "sub" })
            banks.getChildFile (name).deleteRecursively();
    } };

    // A bank or program may be a folder as well as a file, as Live.mqk and B.MQR are here.
    // Extensions match without regard to case and hidden files count, but notes.txt is no program,
    // and sub/deep.mqk must not be found because the scan doesn't descend into plain folders.
    REQUIRE (banks.getChildFile ("Live.mqk").createDirectory().wasOk());
    REQUIRE (banks.getChildFile ("Live.mqk/a.mqr").replaceWithText ("x"));
    REQUIRE (banks.getChildFile ("Live.mqk/B.MQR").createDirectory().wasOk());
    REQUIRE (banks.getChildFile ("Live.mqk/notes.txt").replaceWithText ("x"));
    REQUIRE (banks.getChildFile (".hidden.mqk").replaceWithText ("x"));
    REQUIRE (banks.getChildFile ("Studio.MQK").replaceWithText ("x"));
    REQUIRE (banks.getChildFile ("sub").createDirectory().wasOk());
    REQUIRE (banks.getChildFile ("sub/deep.mqk").replaceWithText ("x"));
    processor.getBankLocations().addFile (banks);   // the same folder again

    juce::Array<juce::File> found;
    const auto lines = pluginLogLinesOf ([&] { found = processor.scanBanks(); });

    const juce::Array<juce::File> expected { banks.getChildFile (".hidden.mqk"), banks.getChildFile ("Live.mqk"),
                                             banks.getChildFile ("Studio.MQK") };
    CHECK (found == expected);
    // The three banks and two programs are logged once for each of the two entries of the same
    // folder, ten lines in all, while the returned list names each bank once.
    CHECK (lines.size() == 2 * (3 + 2));
    CHECK (lines.contains ("Zorna> Plugin: Scanning banks... " + banks.getChildFile ("Live.mqk").getFullPathName() + "..."));
    CHECK (lines.contains ("Zorna> Plugin: Scanning programs... " + banks.getChildFile ("Live.mqk/a.mqr").getFullPathName() + "..."));
    CHECK (lines.contains ("Zorna> Plugin: Scanning programs... " + banks.getChildFile ("Live.mqk/B.MQR").getFullPathName() + "..."));

    // B.MQR comes first because the order respects case, and a capital B sorts before a small a.
    CHECK (processor.scanPrograms (banks.getChildFile ("Live.mqk"))
           == juce::Array<juce::File> { banks.getChildFile ("Live.mqk/B.MQR"), banks.getChildFile ("Live.mqk/a.mqr") });
    CHECK (processor.scanPrograms (banks.getChildFile ("missing")).isEmpty());

    // A new processor keeps the library the settings loader scanned, the first bank selected.
    Zorna next;
    CHECK (next.getBankFiles().contains (banks.getChildFile ("Live.mqk")));
    CHECK (next.getCurrentBankFile() == next.getBankFiles().getFirst().getFullPathName());
}

TEST_CASE ("Dropped files are sorted into banks, programs and samples", "[editing][files]")
{
    ScratchFolder scratch;
    Zorna processor;

    for (auto name : { "a.WAV", "b.mqr", "c.mqk", "d.flac", "e.txt", "noextension" })
        REQUIRE (scratch[name].replaceWithText ("x"));

    // Has a program's extension but is a folder, which this sorting leaves out, unlike
    // scanPrograms.
    REQUIRE (scratch["folder.mqr"].createDirectory().wasOk());

    // Besides one real file of each kind, the list holds a repeated path, a URL, a missing file, a
    // folder, unknown extensions, an empty string and a relative path. All of these must drop out
    // without an error, and a.WAV must be taken once.
    const juce::StringArray paths { scratch["a.WAV"].getFullPathName(), scratch["b.mqr"].getFullPathName(),
                                    scratch["c.mqk"].getFullPathName(), scratch["folder.mqr"].getFullPathName(),
                                    "vstsound://x/y.wav", scratch["missing.wav"].getFullPathName(),
                                    scratch["e.txt"].getFullPathName(), scratch["noextension"].getFullPathName(),
                                    scratch["d.flac"].getFullPathName(), scratch["a.WAV"].getFullPathName(),
                                    "", "relative.wav" };

    juce::Array<juce::File> banks, programs, samples;
    processor.sortFilesByKind (paths, banks, programs, samples);
    CHECK (banks == juce::Array<juce::File> { scratch["c.mqk"] });
    CHECK (programs == juce::Array<juce::File> { scratch["b.mqr"] });
    // The samples keep the order in which they were dropped: a.WAV stands before d.flac in the
    // paths.
    CHECK (samples == juce::Array<juce::File> { scratch["a.WAV"], scratch["d.flac"] });
}

TEST_CASE ("Imported programs are moved into the bank only within its 128 slots", "[editing]")
{
    Zorna processor;
    fillBank (processor);
    const auto before = imageOf (processor);

    Program records[10];

    for (int i = 0; i < 10; ++i)
        fillProgram (records[i], "Imported " + juce::String (i), 1, 20 + i);

    // Taken before any import, because a successful one moves the contents out of the records.
    const auto expectedFirst = imageOf (records[0]);

    // Each pair breaks the range 0 to 127 in its own way: 120 + 10 ends at 130, -1 starts too
    // early, 0 copies nothing, 129 exceeds the whole bank, and 127 + 2 runs one slot over.
    for (auto [first, count] : { std::pair { 120, 10 }, { -1, 2 }, { 0, 0 }, { 0, 129 }, { 127, 2 } })
    {
        const auto lines = pluginLogLinesOf ([&] { processor.copyPrograms (records, first, count); });
        CHECK (lines == juce::StringArray { "Zorna> Plugin: Error copying programs because of invalid indexes..." });
        CHECK (imageOf (processor) == before);
    }

    // A null source is refused even though slot and count are valid.
    processor.copyPrograms (nullptr, 0, 1);
    CHECK (imageOf (processor) == before);

    // The tightest fit at the end: 118 + 10 is exactly 128, so the tenth record lands in slot 127.
    processor.copyPrograms (records, 118, 10);
    CHECK (imageOf (*processor.getProgramRecord (118)) == expectedFirst);
    CHECK (processor.getProgramRecord (127)->get_name() == "Imported 9");
    // The source record is left empty, which shows that its zones were moved and not copied.
    CHECK (records[0].get_num_zones() == 0);
    CHECK (processor.getSuspensionDepth() == 0);
}

TEST_CASE ("Recent-file lists put the newest first, once, and keep ten", "[editing]")
{
    ScratchFolder scratch;
    Zorna processor;

    using Adder = void (Zorna::*) (const juce::File&);
    using Getter = juce::RecentlyOpenedFilesList& (Zorna::*)();
    // Pointers to the member functions let one loop hold all five lists to the same rules.
    const std::vector<std::pair<Adder, Getter>> lists {
        { &Zorna::addRecentSample, &Zorna::getRecentSamples },
        { &Zorna::addRecentProgram, &Zorna::getRecentPrograms },
        { &Zorna::addRecentBank, &Zorna::getRecentBanks },
        { &Zorna::addRecentInstrument, &Zorna::getRecentPlugins },
        { &Zorna::addRecentEffect, &Zorna::getRecentEffects },
    };

    for (const auto& [add, get] : lists)
    {
        // Twelve additions leave f2 to f11. Adding f5 again only moves it to the front, and F5
        // then counts as new and pushes out f2, the oldest. The list ends as F5, f5, f11 down to
        // f6, f4, f3.
        for (int i = 0; i < 12; ++i)
            (processor.*add) (scratch["f" + juce::String (i)]);

        (processor.*add) (scratch["f5"]);
        (processor.*add) (scratch["F5"]);   // another path: compared with case

        auto& list = (processor.*get)();
        CHECK (list.getNumFiles() == 10);
        CHECK (list.getFile (0) == scratch["F5"]);
        CHECK (list.getFile (1) == scratch["f5"]);
        CHECK (list.getFile (2) == scratch["f11"]);
        CHECK (list.getFile (9) == scratch["f3"]);
        CHECK_FALSE (list.getAllFilenames().contains (scratch["f2"].getFullPathName()));
    }
}
