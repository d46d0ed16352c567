// Bank and program loads decode their zones on the shared worker pool: the records
// must not depend on the number of threads, and a load stays staged (a fault
// anywhere, or a stop request, leaves the bank as it was).
#include <catch2/catch.hpp>

#include "support/FilesFixture.h"
#include "processor/Zorna.h"
#include "files/BankFiles.h"
#include "files/ProgramFiles.h"
#include "files/WorkerPool.h"
#include "files/ZipArchiveReader.h"
#include "files/ZoneSamples.h"
#include "support/BackgroundWorkFixture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

namespace
{
    /** Sets the pool's parallelism for one scope. */
    struct ScopedParallelism
    {
        // previous is read in the initialiser list, before the body changes the pool. The
        // destructor puts the old value back even when a failed REQUIRE leaves the scope by an
        // exception.
        explicit ScopedParallelism (int threads) : previous (WorkerPool::getShared().getParallelism())
        {
            WorkerPool::getShared().setParallelism (threads);
        }

        ~ScopedParallelism() { WorkerPool::getShared().setParallelism (previous); }

        int previous;
    };

    /** The slots fillManyZones fills. */
    const int manyZoneSlots[] = { 0, 1, 2, 40, 90, 127 };

    /** Six programs of many zones each (16 and 24-bit, mono and stereo, several rates). */
    void fillManyZones (Zorna& processor, int seed)
    {
        for (int slot : manyZoneSlots)
        {
            auto& program = *processor.getProgramRecord (slot);
            filesfixture::fillProgram (program, "Slot " + juce::String (slot));

            for (int i = 0; i < 9; ++i)
            {
                auto& zone = program.add_zone();
                filesfixture::fillZone (zone, i % 3);
                // Mono and stereo alternate, one zone in three is 24-bit, and lengths grow with i.
                // Seeds of different slots lie at least 31 apart, more than the nine zones use, so
                // no two of these zones share one. With seed 7, slot 2 and i 4 the zone is mono,
                // 16-bit, 690 frames long and seeded with 73.
                filesfixture::fillSamples (zone, 1 + i % 2, 300 + 97 * i + slot, i % 3 == 0 ? 24 : 16, seed + slot * 31 + i);
            }
        }
    }

    juce::MemoryBlock saveBankData (Zorna& processor)
    {
        juce::MemoryBlock data;
        juce::MemoryOutputStream out (data, false);
        REQUIRE (processor.saveBank (out, true, true).wasOk());
        return data;
    }

    juce::Result loadBankData (Zorna& processor, const juce::MemoryBlock& data)
    {
        juce::MemoryInputStream in (data, false);
        return processor.loadBank (&in, true);
    }

    /** A bank of one program whose zones' FLAC entries are given. */
    juce::MemoryBlock bankOfEntries (const std::vector<juce::MemoryBlock>& flacs)
    {
        // The zone elements carry no attributes, so the entry names, built from program 0 and the
        // zone's index, are what ties samples to zones. num_zones and the number of elements both
        // come from flacs.size().
        juce::String zones;

        for (size_t i = 0; i < flacs.size(); ++i)
            zones << "<zone/>";

        const auto xml = "<bank><programs><program num_zones='" + juce::String ((int) flacs.size()) + "'><zones>"
                         + zones + "</zones></program></programs></bank>";
        ArchiveWriter archive;

        // Level 0 stores the FLAC bytes as they are, which the checksum test needs to find an
        // entry inside the finished archive.
        for (size_t i = 0; i < flacs.size(); ++i)
            archive.addEntry (makeSampleEntryName (0, (int) i, "flac"), flacs[i], 0, juce::Time());

        archive.addEntry ("bank.xml", juce::MemoryBlock (xml.toRawUTF8(), xml.getNumBytesAsUTF8()), 9, juce::Time());
        juce::MemoryBlock data;
        juce::MemoryOutputStream out (data, false);
        REQUIRE (archive.writeTo (out).wasOk());
        return data;
    }

    /** The nearest N-bit value of a sample, as files hold it (NaN as 0). */
    int integerOf (float sample, int bits)
    {
        // Full scale is 32768 at 16 bits and the range is -32768 to 32767, so 1.5 gives 32767 and
        // -3 gives -32768. nearbyint rounds ties to even in the default rounding mode: 2.5 steps
        // become 2. NaN is taken out first, as converting it to int is undefined.
        const double scale = (double) (1 << (bits - 1));
        return std::isnan (sample) ? 0 : (int) juce::jlimit (-scale, scale - 1.0, std::nearbyint ((double) sample * scale));
    }

    /** The zone's FLAC stream as the framework's FLAC writer gives it at level 5:
        the bytes every saved sample entry has always had. */
    juce::MemoryBlock frameworkFlacOf (const Zone& zone)
    {
        const int bits = chooseFlacBitDepth (zone);
        juce::MemoryBlock flac;
        juce::FlacAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (flac, false),
                                                                                (double) zone.sample_rate,
                                                                                (unsigned int) zone.num_channels, bits, {}, 5));
        REQUIRE (writer != nullptr);
        std::vector<std::vector<int>> integers ((size_t) zone.num_channels);
        std::vector<const int*> channels;

        for (int ch = 0; ch < zone.num_channels; ++ch)
        {
            // JUCE writers take integers aligned to the top of 32 bits, so 16-bit values are
            // multiplied by 65536 and 24-bit ones by 256. The product stays in range: -32768 gives
            // exactly the lowest int.
            for (int i = 0; i < zone.num_samples; ++i)
                integers[(size_t) ch].push_back (integerOf (zone.get_channel_data (ch)[i], bits) * (1 << (32 - bits)));

            // The pointer is taken after the channel is filled, since push_back may move its
            // storage. The outer vector has its full size from the start, so earlier pointers stay
            // valid.
            channels.push_back (integers[(size_t) ch].data());
        }

        // AudioFormatWriter::write expects the channel list to end with a null pointer.
        channels.push_back (nullptr);
        REQUIRE (writer->write (channels.data(), zone.num_samples));
        // Destroying the writer finishes the FLAC stream and deletes its output stream, which
        // trims flac to the bytes written. Returning earlier would give an incomplete block.
        writer.reset();
        return flac;
    }

    juce::MemoryBlock flacOf (int channels, int frames, int bits, int seed)
    {
        Zone zone;
        filesfixture::fillSamples (zone, channels, frames, bits, seed);
        juce::MemoryBlock flac;
        juce::MemoryOutputStream out (flac, false);
        REQUIRE (writeZoneFlac (zone, out).wasOk());
        // flush() cuts the block down to the bytes written, as the stream reserves more than it
        // needs while it grows.
        out.flush();
        return flac;
    }
}

TEST_CASE ("The same bank bytes load into the same records on 1 and on 8 threads", "[files][parallel]")
{
    juce::MemoryBlock data;
    juce::StringArray original;

    {
        Zorna source;
        fillManyZones (source, 7);
        original = filesfixture::describeBank (source);
        data = saveBankData (source);
    }

    // On the heap: two processors outgrow a default 8 MiB stack under AddressSanitizer.
    const auto onePointer = std::make_unique<Zorna>(), eightPointer = std::make_unique<Zorna>();
    auto& one = *onePointer;
    auto& eight = *eightPointer;

    {
        ScopedParallelism threads (1);
        REQUIRE (loadBankData (one, data).wasOk());
    }

    {
        ScopedParallelism threads (8);
        REQUIRE (loadBankData (eight, data).wasOk());
    }

    CHECK (filesfixture::describeBank (one) == original);
    CHECK (filesfixture::describeBank (eight) == filesfixture::describeBank (one));
    CHECK (filesfixture::sameBankSamples (one, eight));
}

TEST_CASE ("A damaged sample entry anywhere refuses the whole bank on any number of threads", "[files][parallel]")
{
    constexpr int numZones = 24;
    std::vector<juce::MemoryBlock> flacs;

    for (int i = 0; i < numZones; ++i)
        flacs.push_back (flacOf (1 + i % 2, 4000 + 50 * i, i % 2 == 0 ? 16 : 24, i));

    Zorna processor;
    filesfixture::fillProgram (*processor.getProgramRecord (0), "Before");
    const auto before = filesfixture::describeBank (processor);

    // The first zone, one in the middle and the last. One processor serves for the whole test, so
    // a partial commit by an earlier load would show in later checks too.
    for (int damagedZone : { 0, 11, numZones - 1 })
    {
        for (bool cut : { true, false })
        {
            // A fresh copy each time, so that a bank has just one damaged entry.
            auto entries = flacs;
            auto& entry = entries[(size_t) damagedZone];

            if (cut)
                entry.setSize (entry.getSize() / 2);
            else
                static_cast<char*> (entry.getData())[entry.getSize() - 20] ^= 0x5a;   // inside the last frame

            // The damage is done before the archive is built, so the entry's checksum matches its
            // bytes and the fault has to be found by decoding. That gives another message than a
            // checksum mismatch does.
            const auto bank = bankOfEntries (entries);

            for (int threads : { 1, 8 })
            {
                INFO ("zone " << damagedZone << (cut ? " cut" : " flipped") << " on " << threads << " threads");
                ScopedParallelism parallelism (threads);
                const auto result = loadBankData (processor, bank);
                CHECK (result.getErrorMessage() == "Sample data incomplete or damaged");
                CHECK (filesfixture::describeBank (processor) == before);
                // A refused load must have ended any suspension it began, or the depth would stay
                // above zero.
                CHECK (processor.getSuspensionDepth() == 0);
            }
        }
    }

    // The first of two faults, in file order, is the one reported on any number of threads.
    auto twoFaults = flacs;
    // Seven bytes cannot hold a FLAC stream header, while the halved entry 20 starts well and
    // fails later, so the two faults give different messages. Entry 3 must win even if another
    // thread finds the fault in entry 20 first.
    twoFaults[3].setSize (7);
    twoFaults[20].setSize (twoFaults[20].getSize() / 2);
    const auto twoFaultsBank = bankOfEntries (twoFaults);

    for (int threads : { 1, 8 })
    {
        ScopedParallelism parallelism (threads);
        CHECK (loadBankData (processor, twoFaultsBank).getErrorMessage() == "Cannot read sample data");
        CHECK (filesfixture::describeBank (processor) == before);
    }

    // The undamaged entries load.
    ScopedParallelism parallelism (8);
    // The same entries, undamaged, now replace the "Before" program, which shows that the refusals
    // came from the damage and not from how bankOfEntries builds a bank.
    REQUIRE (loadBankData (processor, bankOfEntries (flacs)).wasOk());
    CHECK (processor.getProgramRecord (0)->get_num_zones() == numZones);
}

TEST_CASE ("A sample entry that does not match its checksum refuses the bank, read from memory or from a file", "[files][parallel]")
{
    // Entries of a state in memory are decoded where they lie and checked on the
    // reading thread; those of a file are copied out and checked at once.
    std::vector<juce::MemoryBlock> flacs;

    for (int i = 0; i < 12; ++i)
        flacs.push_back (flacOf (1 + i % 2, 3000 + 70 * i, 16, 100 + i));

    // One bit of zone 7's entry flipped inside the archive, after its checksum was written.
    auto bank = bankOfEntries (flacs);
    auto* bytes = static_cast<char*> (bank.getData());
    const auto* entry = static_cast<const char*> (flacs[7].getData());
    // The 64 bytes at offset 200 of the entry are looked up in the archive, where they lie
    // uncompressed. The start of the match is the byte to flip.
    auto* at = std::search (bytes, bytes + bank.getSize(), entry + 200, entry + 264);
    // Without a match, at is one past the end, and the flip would write outside the block.
    REQUIRE (at != bytes + bank.getSize());
    *at ^= 0x01;

    const juce::TemporaryFile file (".mqk");
    REQUIRE (file.getFile().replaceWithData (bank.getData(), bank.getSize()));

    Zorna processor;
    filesfixture::fillProgram (*processor.getProgramRecord (0), "Before");
    const auto before = filesfixture::describeBank (processor);

    for (int threads : { 1, 8 })
    {
        INFO (threads << " threads");
        ScopedParallelism parallelism (threads);
        CHECK (loadBankData (processor, bank).getErrorMessage() == "Cannot read sample data");
        CHECK (filesfixture::describeBank (processor) == before);

        juce::FileInputStream in (file.getFile());
        CHECK (processor.loadBank (&in, true).getErrorMessage() == "Cannot read sample data");
        CHECK (filesfixture::describeBank (processor) == before);
    }
}

TEST_CASE ("A load asked to stop commits nothing, and two loads at once both complete", "[files][parallel]")
{
    juce::MemoryBlock first, second;

    {
        // Processors on the heap: two of them outgrow a default 8 MiB stack under
        // AddressSanitizer.
        const auto a = std::make_unique<Zorna>(), b = std::make_unique<Zorna>();
        fillManyZones (*a, 1);
        fillManyZones (*b, 2);
        first = saveBankData (*a);
        second = saveBankData (*b);
    }

    ScopedParallelism parallelism (8);

    SECTION ("stop requested")
    {
        Zorna processor;
        fillManyZones (processor, 3);
        const auto before = filesfixture::describeBank (processor);

        /** A loading thread whose stop was requested, as the progress window's Cancel does. */
        struct Loader final : juce::Thread
        {
            Loader (Zorna& p, const juce::MemoryBlock& d) : juce::Thread ("loader"), processor (p), data (d) {}

            void run() override
            {
                // The thread requests its own stop before the load starts, so the outcome does not
                // hang on timing: the request is already there when the load first looks.
                signalThreadShouldExit();
                juce::MemoryInputStream in (data, false);
                result = processor.loadBank (&in, true);
            }

            Zorna& processor;
            const juce::MemoryBlock& data;
            juce::Result result { juce::Result::ok() };
        };

        Loader loader (processor, first);
        REQUIRE (loader.startThread());
        // Once the thread has exited, result can be read without a lock. The wait gives up after a
        // minute.
        REQUIRE (loader.waitForThreadToExit (60000));
        CHECK (loader.result.getErrorMessage() == "Loading cancelled");
        CHECK (filesfixture::describeBank (processor) == before);
    }

    SECTION ("two at once")
    {
        // The references are loaded one after the other, so the concurrent loads are measured
        // against loads that had no rival.
        const auto expectedFirst = std::make_unique<Zorna>(), expectedSecond = std::make_unique<Zorna>();
        REQUIRE (loadBankData (*expectedFirst, first).wasOk());
        REQUIRE (loadBankData (*expectedSecond, second).wasOk());

        for (int round = 0; round < 4; ++round)
        {
            StagedBank stagedFirst, stagedSecond;
            juce::Result resultFirst { juce::Result::ok() }, resultSecond { juce::Result::ok() };
            // Both threads read with the same processor but stage into separate StagedBank
            // objects. A zone that ended up in the wrong load would show as a mismatch below. The
            // rounds repeat because the two reads may interleave differently.
            const auto reader = std::make_unique<Zorna>();

            // The lambda holds no REQUIRE, because an exception leaving a std::thread ends the
            // program. The result is stored instead and tested after the join.
            std::thread other ([&]
            {
                juce::MemoryInputStream in (second, false);
                resultSecond = readBankArchive (*reader, in, true, nullptr, stagedSecond);
            });

            {
                juce::MemoryInputStream in (first, false);
                resultFirst = readBankArchive (*reader, in, true, nullptr, stagedFirst);
            }

            // The join comes before the first REQUIRE, since a throw past a joinable std::thread
            // calls std::terminate, and before resultSecond and stagedSecond are read.
            other.join();
            REQUIRE (resultFirst.wasOk());
            REQUIRE (resultSecond.wasOk());

            for (int slot = 0; slot < Zorna::numPrograms; ++slot)
            {
                const auto& a = stagedFirst.programs[(size_t) slot];
                const auto& b = stagedSecond.programs[(size_t) slot];
                // A staged bank has a record for each slot, also for those that fillManyZones left
                // alone.
                REQUIRE (a != nullptr);
                REQUIRE (b != nullptr);
                CHECK (filesfixture::describe (*a) == filesfixture::describe (*expectedFirst->getProgramRecord (slot)));
                CHECK (filesfixture::describe (*b) == filesfixture::describe (*expectedSecond->getProgramRecord (slot)));
                CHECK (filesfixture::sameSamples (*a, *expectedFirst->getProgramRecord (slot)));
                CHECK (filesfixture::sameSamples (*b, *expectedSecond->getProgramRecord (slot)));
            }
        }
    }
}

TEST_CASE ("A state saved on 1 and on 8 threads is the same bytes and loads back", "[files][parallel]")
{
    Zorna source;
    fillManyZones (source, 11);
    juce::MemoryBlock one, eight;

    {
        ScopedParallelism threads (1);
        source.getStateInformation (one);
    }

    {
        ScopedParallelism threads (8);
        source.getStateInformation (eight);
    }

    // Two empty blocks would compare equal, so the size is tested first.
    REQUIRE (one.getSize() > 0);
    CHECK (one == eight);

    Zorna restored;
    restored.setStateInformation (eight.getData(), (int) eight.getSize());
    CHECK (filesfixture::describeBank (restored) == filesfixture::describeBank (source));
    CHECK (filesfixture::sameBankSamples (restored, source));
}

TEST_CASE ("A saved bank's sample entries are the framework FLAC writer's streams, on any number of threads", "[files][parallel]")
{
    // Zones of many shapes, small before large (a block kept from a small zone must
    // grow for a large one), and values a file cannot hold as they are.
    Zorna source;
    fillManyZones (source, 23);
    auto& odd = *source.getProgramRecord (60);
    odd.set_name ("Odd values");

    struct Shape { int channels, frames, bits, rate; };
    // Lengths run from one frame up to 150000 and end with three, so small zones also follow large
    // ones. Six channels are more than the loader gives back.
    const Shape shapes[] = { { 1, 1, 16, 44100 }, { 2, 4095, 24, 48000 }, { 2, 4097, 16, 96000 }, { 6, 700, 16, 22050 },
                             { 1, 150000, 24, 44100 }, { 2, 90000, 16, 192000 }, { 2, 3, 24, 8000 } };

    for (const auto& shape : shapes)
    {
        auto& zone = odd.add_zone();
        filesfixture::fillSamples (zone, shape.channels, shape.frames, shape.bits, shape.frames);
        zone.sample_rate = shape.rate;
    }

    // Off the 16-bit grid, beyond full scale, not numbers, and ties to round to even.
    auto& extremes = odd.add_zone();
    REQUIRE (extremes.allocate_samples (2, 9, true));
    extremes.sample_rate = 44100;
    // At 24 bits, where one step is 1/8388608, values past full scale and the infinities are
    // limited to 8388607 or -8388608, 2.5 steps round to 2, and both -0.5 steps and 1e-30 to 0.
    // The nine values fill the nine frames allocated above.
    const float values[] = { std::numeric_limits<float>::quiet_NaN(), 1.5f, -3.0f, 0.3333333f, std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 2.5f / 8388608.0f, -0.5f / 8388608.0f, 1.0e-30f };

    for (int ch = 0; ch < 2; ++ch)
        std::copy (std::begin (values), std::end (values), extremes.get_channel_data (ch));

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("saved-entries", "", false);
    REQUIRE (folder.createDirectory().wasOk());
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (int threads : { 1, 3, 8 })
    {
        ScopedParallelism parallel (threads);
        const auto bankFile = folder.getChildFile ("bank-" + juce::String (threads) + ".mqk");
        REQUIRE (waitfor::saveBankFile (source, bankFile, true).isEmpty());

        juce::FileInputStream in (bankFile);
        ZipArchiveReader archive (in);
        int entries = 0;

        for (int p = 0; p < Zorna::numPrograms; ++p)
        {
            const auto& program = *source.getProgramRecord (p);

            for (int z = 0; z < program.get_num_zones(); ++z)
            {
                const auto& zone = program.get_zone_unchecked (z);

                if (! zone.has_samples())
                    continue;

                INFO ("threads " << threads << ", program " << p << ", zone " << z);
                const int index = archive.indexOf (makeSampleEntryName (p, z, "flac"));
                REQUIRE (index >= 0);
                juce::MemoryBlock entry;
                REQUIRE (archive.readEntry (index, entry, (juce::int64) 1 << 28).wasOk());
                // The compressed bytes are compared, so a stream that decodes to the same samples
                // but is packed otherwise fails too.
                CHECK (entry == frameworkFlacOf (zone));
                ++entries;

                // What the loader reads back is the nearest value the file holds.
                Zone loaded;
                REQUIRE (readZoneSamples (loaded, std::make_unique<juce::MemoryInputStream> (entry, false), (juce::int64) entry.getSize(),
                                          formats, true).wasOk());
                REQUIRE (loaded.num_samples == zone.num_samples);
                // The loader keeps two channels at most: the six-channel zone comes back as
                // stereo.
                REQUIRE (loaded.num_channels == juce::jmin (2, zone.num_channels));
                CHECK (loaded.sample_rate == zone.sample_rate);
                const int bits = chooseFlacBitDepth (zone);
                bool same = true;

                // Exact comparison works here: an integer of up to 24 bits fits a float, and
                // dividing by a power of two loses nothing. One flag gathers the results, which
                // makes one check per zone instead of one per sample.
                for (int ch = 0; ch < loaded.num_channels; ++ch)
                    for (int i = 0; i < zone.num_samples; ++i)
                        same = same && loaded.get_channel_data (ch)[i] == (float) integerOf (zone.get_channel_data (ch)[i], bits) / (float) (1 << (bits - 1));

                CHECK (same);
            }
        }

        CHECK (archive.getNumEntries() == entries + 1);   // and bank.xml

        Zorna restored;
        juce::FileInputStream again (bankFile);
        REQUIRE (restored.loadBank (&again, false).wasOk());

        // Slot 60 is not in this list: its NaN, its out-of-range values and its six channels
        // cannot come back as they were. Its entries were compared one by one above.
        for (int slot : manyZoneSlots)
        {
            CHECK (filesfixture::describe (*restored.getProgramRecord (slot)) == filesfixture::describe (*source.getProgramRecord (slot)));
            CHECK (filesfixture::sameSamples (*restored.getProgramRecord (slot), *source.getProgramRecord (slot)));
        }
    }

    folder.deleteRecursively();
}
