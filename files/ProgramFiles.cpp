/*
 * Saves programs as zip archives or with FLAC files beside them, and loads them back from an
 * archive, a folder or an XML stream. On saving, writeProgramTree walks the zones and lets a
 * callback store each zone's samples before the zone's element is made, so a path set by the
 * callback reaches the XML. On loading, the XML is checked and parsed, then readStructure fills in
 * the settings and queues one sample read per zone, and SampleReads::run carries the reads out on
 * the shared worker pool. The queued reads hold references to the zones, so the program must keep
 * its zones in place until run has returned. Sanitising comes last, after the samples are in.
 */
#include "files/ProgramFiles.h"
#include "engine/log/ActivityLog.h"
#include "files/ProgramXml.h"
#include "files/XmlTextGuard.h"
#include "files/XmlValues.h"
#include "files/ZipArchiveReader.h"
#include "files/ZoneSamples.h"
#include "files/ZoneXml.h"
#include "platform/Platform.h"
#include "processor/Zorna.h"

#include "files/OwnedBlockInputStream.h"
#include "files/WorkerPool.h"
#include "platform/Platform.h"

#include <atomic>
#include <functional>

namespace
{
    void setProgress (juce::ThreadWithProgressWindow* progress, int done, int total)
    {
        // A null window is allowed, and the total is tested so that an empty program does not
        // divide by zero. writeProgramTree passes the number of zones before the current one: four
        // zones show 0, 0.25, 0.5 and 0.75.
        if (progress != nullptr && total > 0)
            progress->setProgress ((double) done / (double) total);
    }

    /** A name from a record made into one plain file or folder name: no separators,
        no characters the file system refuses, never "." or "..", never empty. */
    juce::String makeSafeFileName (const juce::String& name)
    {
        // Removing both separators first keeps the result a single path component: "../kick"
        // becomes "..kick", not a step up into another folder.
        auto legal = juce::File::createLegalFileName (name.removeCharacters ("/\\")).trim();

        if (legal.isEmpty() || legal.containsOnly ("."))
            return "Untitled";

        return legal;
    }

    // Resolving relative zone paths and saving new sample files both take the folder from here, so
    // a change of place applies to both.
    juce::File getSamplesRoot (Zorna& processor)
    {
        return processor.getDataDirectory().getChildFile ("Samples");
    }

    /** The file a zone's path names. A path written by the instrument is absolute;
        a relative one is taken inside the Samples folder and may not leave it. */
    juce::Result resolveZonePath (Zorna& processor, const juce::String& path, juce::File& file)
    {
        // Lets a path with backslashes resolve on every platform: "kit\snare.wav" becomes
        // "kit/snare.wav", the file snare.wav in the folder kit.
        const auto cleaned = path.replaceCharacter ('\\', '/');

        if (juce::File::isAbsolutePath (cleaned))
        {
            file = juce::File (cleaned);
            return juce::Result::ok();
        }

        const auto root = getSamplesRoot (processor);
        // getChildFile resolves a leading "../", so "../other.wav" names a file beside Samples;
        // the test below then refuses it because the resulting file is no longer a child of the
        // root.
        file = root.getChildFile (cleaned);

        if (! file.isAChildOf (root))
            return juce::Result::fail ("Invalid sample path");

        return juce::Result::ok();
    }

    /** True when the zone element says the zone holds no sample data. */
    template <typename Tree>
    bool isDeclaredEmpty (const Tree& zoneTree)
    {
        // A missing attribute does not count as zero. A zone with num_samples="0" is empty, while
        // one with neither attribute is expected to have data, and readStructure fails when none
        // is found.
        return (zoneTree.hasProperty ("num_samples") && xmlvalue::readInt (zoneTree, "num_samples", 0) <= 0)
            || (zoneTree.hasProperty ("num_channels") && xmlvalue::readInt (zoneTree, "num_channels", 0) <= 0);
    }

    // Reads the stream into dest, refusing more than maxBytes. The length test is an early way
    // out, since a stream may not know its length and report -1; the size test after reading is
    // the one that holds in that case.
    juce::Result readWholeStream (juce::InputStream& in, juce::MemoryBlock& dest, juce::int64 maxBytes)
    {
        const auto length = in.getTotalLength();

        if (length > maxBytes)
            return juce::Result::fail ("too large");

        try
        {
            // Asking for one byte more than allowed tells an exact fit from an excess. With a
            // limit of 100, a stream of 100 bytes gives 100 and passes, while one of 150 gives 101
            // and is refused.
            in.readIntoMemoryBlock (dest, (ssize_t) (maxBytes + 1));
        }
        catch (const std::bad_alloc&)
        {
            return juce::Result::fail ("too large");
        }

        if ((juce::int64) dest.getSize() > maxBytes)
            return juce::Result::fail ("too large");

        return juce::Result::ok();
    }
}

//==============================================================================
juce::String makeSampleEntryName (int programNumber, int zoneNumber, const juce::String& extension)
{
    // Program 2, zone 17 gives "program_002/zone_017.flac"; the padding does not cut longer
    // numbers, so zone 1234 gives "zone_1234". Saving and both sample sources build the name here,
    // so another pattern would leave the samples of existing files unfound.
    return "program_" + juce::String (programNumber).paddedLeft ('0', 3)
         + "/zone_" + juce::String (zoneNumber).paddedLeft ('0', 3)
         + "." + extension;
}

juce::MemoryBlock treeToXmlBytes (const juce::ValueTree& tree)
{
    const auto text = tree.toXmlString();
    // The byte count leaves out the string's terminating zero, so the block holds the text alone.
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// The caller gets the general parseError, while the particular reason for a refusal goes to the
// log. On failure tree is left as it was.
juce::Result parseXmlDocument (const juce::MemoryBlock& bytes, juce::ValueTree& tree, const juce::String& parseError)
{
    const auto text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
    juce::String whyRefused;
    auto xml = xmlvalue::parseUntrustedXml (text, filelimits::maxXmlDepth, &whyRefused);

    if (xml == nullptr)
    {
        if (whyRefused.isNotEmpty())
            logLine ("Plugin: XML refused: " + whyRefused + "...");

        return juce::Result::fail (parseError);
    }

    tree = juce::ValueTree::fromXml (*xml);
    return juce::Result::ok();
}

// Leaves the result in one of two places: parsed.text when plain is true, otherwise parsed.tree.
// Callers must look at plain before they read either. The text has to pass the guard before a
// parser sees it, on both the ASCII and the converted path.
juce::Result parseRecordXml (juce::MemoryBlock& bytes, ParsedRecordXml& parsed, const juce::String& parseError)
{
    parsed.plain = false;
    parsed.tree = {};

    XmlTextGuard::Limits limits;
    limits.maxDepth = filelimits::maxXmlDepth;

    // Returns true when the guard turned the text down, and logs why; the callers of this lambda
    // then return the general parseError.
    const auto refused = [] (const XmlTextGuard& guard)
    {
        if (guard.getResult().wasOk())
            return false;

        logLine ("Plugin: XML refused: " + guard.getResult().getErrorMessage() + "...");
        return true;
    };

    // ASCII text, which is what the instrument writes, is checked and read where
    // it lies: a bank of many zones holds hundreds of megabytes of it.
    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    unsigned char allBits = 0;

    // Combining the bytes with OR leaves the top bit set exactly when some byte has it: 0x41 and
    // 0x42 give 0x43, which is ASCII, while adding 0xC3 gives 0xC3, which is not. ASCII needs no
    // conversion, so a large text is spared a second copy.
    for (size_t i = 0; i < bytes.getSize(); ++i)
        allBits |= data[i];

    if ((allBits & 0x80) == 0)
    {
        bytes.append ("", 1);   // the zero the readers stop at

        if (refused (XmlTextGuard (static_cast<const char*> (bytes.getData()), limits)))
            return juce::Result::fail (parseError);

        if (parsed.text.parse (bytes))
        {
            parsed.plain = true;
            return juce::Result::ok();
        }

        // Takes the added zero off again, so that parseXmlDocument gets the bytes at their
        // original length.
        bytes.setSize (bytes.getSize() - 1);
    }
    else
    {
        // Text with bytes above 0x7F is converted to a string first, and the guard and the reader
        // then both work on that converted text, so what was checked is what is read.
        const auto text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());

        if (refused (XmlTextGuard (text, limits)))
            return juce::Result::fail (parseError);

        if (parsed.text.parse (text))
        {
            parsed.plain = true;
            return juce::Result::ok();
        }
    }

    // Reached by text that the guard accepted but the plain reader did not take. plain is still
    // false here, which sends the caller to parsed.tree.
    return parseXmlDocument (bytes, parsed.tree, parseError);
}

//==============================================================================
namespace
{
    /** The program's tree with one element per zone; storeSamples (index, zone)
        puts each zone's data where the format keeps it before its element is
        made (it may set the zone's path). */
    juce::Result writeProgramTree (Program& program, juce::ThreadWithProgressWindow* progress, juce::ValueTree& tree,
                                   const std::function<juce::Result (int, Zone&)>& storeSamples)
    {
        // Set before the tree is made, so that programToValueTree works from the current version.
        // This changes the caller's program, not just the saved copy.
        program.version = programFormatVersion;
        tree = programToValueTree ("program", program);
        juce::ValueTree zones ("zones");
        const int numZones = program.get_num_zones();

        for (int i = 0; i < numZones; ++i)
        {
            setProgress (progress, i, numZones);
            auto& zone = program.get_zone_unchecked (i);
            const auto stored = storeSamples (i, zone);

            // On this return tree has no "zones" child yet, so a caller must not save it after a
            // failure.
            if (stored.failed())
                return stored;

            // Every zone gets an element, empty ones too, and in index order: the loader pairs
            // elements with zones by position, so leaving one out would shift the settings of
            // those after it.
            zones.appendChild (zoneToValueTree ("zone", zone), nullptr);
        }

        tree.appendChild (zones, nullptr);
        return juce::Result::ok();
    }
}

// Encodes the zones of several programs side by side. Without whenReady the data stays in
// flacs[program][zone] for the caller; with it, each block is handed over in zone order and then
// reused, so the data must be used or moved out during that call.
juce::Result encodeProgramFlacs (const std::vector<const Program*>& programs, std::vector<std::vector<EncodedSample>>& flacs,
                                 const EncodedSampleSink& whenReady, const std::function<void()>& alongside)
{
    // Each list gets its full size before the jobs start, with a slot for empty zones as well so
    // that indexes match the program's. The workers write through references into these lists, so
    // none may grow while they run. A null program keeps an empty list.
    flacs.assign (programs.size(), {});
    std::vector<std::pair<size_t, int>> zones;   // program, zone

    for (size_t p = 0; p < programs.size(); ++p)
    {
        if (programs[p] == nullptr)
            continue;

        const int numZones = programs[p]->get_num_zones();
        flacs[p].resize ((size_t) numZones);

        for (int z = 0; z < numZones; ++z)
        {
            const auto& zone = programs[p]->get_zone_unchecked (z);

            if (zone.has_samples() && zone.num_samples > 0)
                zones.emplace_back (p, z);
        }
    }

    std::vector<juce::Result> results (zones.size(), juce::Result::ok());

    // The zones encoded so far, handed to whenReady in order by one worker at a
    // time while the others go on encoding; the blocks handed over come back here
    // for the zones still to encode.
    std::mutex readyLock;
    std::vector<char> finished (zones.size(), 0);
    std::vector<juce::MemoryBlock> spareBlocks;
    // The first zone not yet handed over; those before it are done with. Like finished,
    // spareBlocks, handingOver and sinkResult, it is touched under readyLock while the workers
    // run.
    size_t nextReady = 0;
    bool handingOver = false;
    auto sinkResult = juce::Result::ok();

    // Marks a zone as finished and hands over what is next in order. If zone 1 finishes before
    // zone 0, the loop stops at zone 0 at once; when zone 0 finishes, its worker hands over 0 and
    // then 1. If zone 2 finishes meanwhile, its worker just marks it, and the loop picks it up.
    auto handOverReady = [&] (int index)
    {
        std::unique_lock<std::mutex> lock (readyLock);
        finished[(size_t) index] = 1;

        // Leaving early loses no zone: the mark was set under the lock, and the worker that is
        // handing over looks at the marks again under the same lock before it clears handingOver.
        if (handingOver || ! whenReady)
            return;

        handingOver = true;

        while (nextReady < zones.size() && finished[nextReady] != 0)
        {
            const auto i = nextReady++;
            const auto [p, z] = zones[i];
            auto& sample = flacs[p][(size_t) z];

            // After a failed encoding or a failed hand-over the sink is not called for this zone,
            // but the loop still moves on and collects the block for reuse.
            if (results[i].wasOk() && sinkResult.wasOk())
            {
                // The lock is open while whenReady runs, so that other workers can mark zones and
                // take spare blocks. handingOver stays true meanwhile, which keeps the calls one
                // at a time and in order.
                lock.unlock();
                auto handed = juce::Result::ok();

                // An exception leaving this point would skip the reset of handingOver, and no
                // later zone would be handed over. Lack of memory is therefore turned into a
                // result.
                try
                {
                    handed = whenReady (p, z, sample);
                }
                catch (const std::bad_alloc&)
                {
                    handed = juce::Result::fail ("Not enough memory to save the samples");
                }

                lock.lock();

                // The first failure is kept; later ones do not replace it.
                if (handed.failed() && sinkResult.wasOk())
                    sinkResult = handed;
            }

            // The block goes back with its memory, which saves the next encoder an allocation. The
            // slot is left with size 0, so after a run with a sink flacs holds no sample data.
            spareBlocks.push_back (std::move (sample.data));
            sample.data = {};
            sample.size = 0;
        }

        handingOver = false;
    };

    // Gives an empty block when there is no spare one. A reused block may still hold bytes of an
    // earlier zone, so its length says nothing about the new data; encoded.size does.
    auto takeSpareBlock = [&]
    {
        const std::lock_guard<std::mutex> lock (readyLock);
        juce::MemoryBlock block;

        if (whenReady && ! spareBlocks.empty())
        {
            block = std::move (spareBlocks.back());
            spareBlocks.pop_back();
        }

        return block;
    };

    // The other work is the first job, so that it starts at once beside the first zones.
    const int otherJobs = alongside ? 1 : 0;

    // With other work present, job 0 is that work and job 3 is entry 2 of zones; without it, job 3
    // is entry 3. The results are read without a lock further down, which relies on run returning
    // after the last job has ended.
    WorkerPool::getShared().run ((int) zones.size() + otherJobs, [&] (int job)
    {
        if (job < otherJobs)
        {
            // The other work has no result here, so it must keep its own errors and report them to
            // whoever passed it in.
            alongside();
            return;
        }

        const int index = job - otherJobs;
        const auto [p, z] = zones[(size_t) index];
        auto& encoded = flacs[p][(size_t) z];

        try
        {
            const auto& zone = programs[p]->get_zone_unchecked (z);
            encoded.data = takeSpareBlock();
            const auto result = encodeZoneFlac (zone, chooseFlacBitDepth (zone), encoded.data, encoded.size);

            if (result.failed())
            {
                results[(size_t) index] = juce::Result::fail (result.getErrorMessage() + " (zone " + juce::String (z) + ")");
            }
            else
            {
                // Taken over encoded.size bytes and not over the whole block, because a reused
                // block may be longer than the data in it. Doing it here spreads the work over the
                // workers.
                encoded.checksum = zipChecksum (encoded.data.getData(), encoded.size);

                if (! whenReady)
                    encoded.data.setSize (encoded.size);   // kept until the archive writes it: only its data
            }
        }
        catch (const std::bad_alloc&)
        {
            results[(size_t) index] = juce::Result::fail ("Not enough memory to encode the samples");
        }

        // Called after a failure too: a zone that was not marked would stop the hand-over of every
        // zone after it.
        handOverReady (index);
    });

    // Goes through the zones in order, so the message names the first zone that failed whatever
    // the timing was. An encoding error takes precedence over an error from the sink.
    for (const auto& result : results)
        if (result.failed())
            return result;

    return sinkResult;
}

juce::Result writeProgramEmbedded (Program& program, int programNumber, ArchiveWriter& archive,
                                   juce::ThreadWithProgressWindow* progress, juce::ValueTree& tree,
                                   std::vector<EncodedSample>* encoded)
{
    std::vector<std::vector<EncodedSample>> own;

    // Without ready-made samples the program is encoded here. No sink is passed, so the data stays
    // in own, which must live until the end of the function because encoded then points into it.
    if (encoded == nullptr)
    {
        const auto result = encodeProgramFlacs ({ &program }, own);

        if (result.failed())
            return result;

        encoded = &own.front();
    }

    // The callback indexes the list by zone number, so a list made for another number of zones
    // would be read out of range.
    if ((int) encoded->size() != program.get_num_zones())
        return juce::Result::fail ("Cannot encode sample data");

    return writeProgramTree (program, progress, tree, [&] (int i, Zone& zone)
    {
        // A zone without sample data gets no entry; its element says it is empty.
        if (! (zone.has_samples() && zone.num_samples > 0))
            return juce::Result::ok();

        auto& sample = (*encoded)[(size_t) i];
        // The data is moved into the archive, so the list serves for one save. FLAC data is
        // already compressed, which is why it is stored as it is, with the checksum worked out
        // during encoding.
        archive.addStoredEntry (makeSampleEntryName (programNumber, i, "flac"), std::move (sample.data), sample.checksum,
                                juce::Time::getCurrentTime());
        return juce::Result::ok();
    });
}

juce::Result writeProgramTreeOnly (Program& program, juce::ValueTree& tree)
{
    // The callback stores nothing and leaves the paths alone, so keeping the sample data is up to
    // the caller.
    return writeProgramTree (program, nullptr, tree, [] (int, Zone&) { return juce::Result::ok(); });
}

juce::Result writeProgramWithSampleFiles (Zorna& processor, Program& program, const juce::File& folder,
                                          juce::ThreadWithProgressWindow* progress, juce::ValueTree& tree)
{
    return writeProgramTree (program, progress, tree, [&] (int, Zone& zone)
    {
        // A zone that already names a file keeps it and is not written again. Just zones with
        // samples and no path get a new file.
        if (! (zone.path[0] == 0 && zone.has_samples() && zone.num_samples > 0))
            return juce::Result::ok();

        auto target = folder;
        juce::File root;

        // Without a given folder the files go to a folder named after the program inside Samples,
        // and Samples is the boundary for the check below. A given folder is used directly and is
        // its own boundary.
        if (target.getFullPathName().isEmpty())
        {
            root = getSamplesRoot (processor);
            target = root.getChildFile (makeSafeFileName (program.get_name()));
        }
        else
        {
            root = target;
        }

        if (! target.isDirectory() && target.createDirectory().failed())
            return juce::Result::fail ("Cannot create sample folder " + target.getFullPathName());

        // Never extend or replace an existing file: a second zone of the same
        // name, or an earlier save, keeps its own file.
        auto baseName = makeSafeFileName (zone.get_name());

        // Drops an old extension, so that "snare.wav" becomes "snare.flac" and not
        // "snare.wav.flac". The second call covers names with nothing before the dot: ".wav"
        // leaves an empty text, which becomes "Untitled".
        if (baseName.containsChar ('.'))
            baseName = makeSafeFileName (baseName.upToLastOccurrenceOf (".", false, false));

        // If "snare.flac" exists, the next free name with a number in brackets is taken, such as
        // "snare (2).flac".
        const auto file = target.getNonexistentChildFile (baseName, ".flac", true);

        if (! (file.isAChildOf (root) || (target == root && file.getParentDirectory() == root)))
            return juce::Result::fail ("Invalid sample file name");

        // The path is kept in a fixed array that also needs room for the terminating zero, so an
        // array of N bytes takes at most N - 1. The count is in UTF-8 bytes, where an accented
        // letter takes more than one. Testing before writing avoids a file that no zone could
        // name.
        if (file.getFullPathName().getNumBytesAsUTF8() >= sizeof (zone.path))
            return juce::Result::fail ("Sample file path too long: " + file.getFullPathName());

        juce::Result written = juce::Result::ok();

        {
            // The inner scope closes the stream before a failed file is deleted; Windows does not
            // delete a file that is still open this way.
            juce::FileOutputStream out (file, 32768);

            if (out.failedToOpen())
                return juce::Result::fail ("Cannot create sample file " + file.getFullPathName());

            written = writeZoneFlac (zone, out);
            // The stream buffers its output, so a full disk may not show until the buffer is
            // written. The status is therefore asked for after the flush.
            out.flush();

            if (written.wasOk() && out.getStatus().failed())
                written = juce::Result::fail ("Cannot write sample file " + file.getFullPathName());
        }

        if (written.failed())
        {
            file.deleteFile();
            return written;
        }

        // Set once the file is complete, and before writeProgramTree makes the zone's element, so
        // the saved XML names the file. The zone in memory keeps the path as well, so a later save
        // does not write the file again.
        zone.set_path (file.getFullPathName());
        return juce::Result::ok();
    });
}

void addProgramXmlEntry (const juce::ValueTree& tree, ArchiveWriter& archive)
{
    // Both loaders look for exactly this entry or file name.
    archive.addEntry ("program.xml", treeToXmlBytes (tree), 9, juce::Time::getCurrentTime());
}

juce::Result writeProgramArchive (juce::ThreadWithProgressWindow* progress, bool embedSamples, Zorna& processor,
                                  Program& program, int programNumber, juce::OutputStream& target)
{
    try
    {
        ArchiveWriter archive;
        juce::ValueTree tree;

        const auto result = embedSamples
                              ? writeProgramEmbedded (program, programNumber, archive, progress, tree)
                              : writeProgramWithSampleFiles (processor, program, juce::File(), progress, tree);
        if (result.failed())
            return result;

        // The XML comes after the samples because the tree is finished only when each zone has
        // been stored. target is first used by writeTo, so an error before that leaves it
        // untouched.
        addProgramXmlEntry (tree, archive);
        return archive.writeTo (target);
    }
    catch (const std::bad_alloc&)
    {
        return juce::Result::fail ("Not enough memory to save the program");
    }
}

//==============================================================================
SampleData SampleReads::fetch (const SampleSource& source, int zoneIndex)
{
    SampleData data;

    {
        // The reads run side by side but share one source, which may work on a single archive, so
        // the source is called by one thread at a time.
        const std::lock_guard<std::mutex> sl (fetchLock);

        // Without a source the data stays without a stream, just as when an entry is missing; the
        // queued read then turns to the zone's own file or to its declared emptiness.
        if (source != nullptr)
            data = source (zoneIndex);
    }

    // The check runs after the lock is released, so checksums of several zones are worked out at
    // the same time. If it fails, the stream is dropped and the status tells the read to stop.
    if (data.check != nullptr && data.status.wasOk())
    {
        data.status = data.check();

        if (data.status.failed())
            data.stream.reset();
    }

    return data;
}

juce::Result SampleReads::run (filelimits::LoadBudget& budget, juce::ThreadWithProgressWindow* progress)
{
    const int numReads = size();
    // Cancelling is asked of the thread that called run, so it has to be found here: inside a job
    // the current thread would be a worker. It is null when the caller is not a JUCE thread, and
    // then there is no cancelling.
    auto* caller = juce::Thread::getCurrentThread();
    std::vector<juce::Result> results ((size_t) numReads, juce::Result::ok());
    // The number of reads stands for no failure, since it is above every index.
    std::atomic<int> firstFailed { numReads };
    std::atomic<int> done { 0 };
    std::mutex budgetLock;

    // Lowers firstFailed to the smallest failing index. If reads 4 and 3 fail together, 3 replaces
    // 4, while 4 arriving after 3 finds index < seen false and stops. Reads before the lowest
    // failure still run, as one of them may fail too and would then be the one reported.
    const auto fail = [&] (int index, const juce::Result& error)
    {
        results[(size_t) index] = error;

        for (int seen = firstFailed.load(); index < seen && ! firstFailed.compare_exchange_weak (seen, index);)
        {
        }
    };

    WorkerPool::getShared().run (numReads, [&] (int index)
    {
        // A read after one that failed cannot change the outcome.
        if (index > firstFailed.load())
            return;

        if (caller != nullptr && caller->threadShouldExit())
        {
            fail (index, juce::Result::fail ("Loading cancelled"));
            return;
        }

        // Each read works on its own copy of the remaining bytes, so it can be limited while
        // decoding without holding the lock for that time.
        filelimits::LoadBudget own;

        {
            const std::lock_guard<std::mutex> sl (budgetLock);
            own.sampleBytesLeft = budget.sampleBytesLeft;
        }

        const auto allowed = own.sampleBytesLeft;
        // The result starts as the memory error, so the empty catch below needs to do nothing: an
        // interrupted assignment leaves this message in place.
        auto result = juce::Result::fail ("Not enough memory to load the samples");

        try
        {
            result = reads[(size_t) index] (own);
        }
        catch (const std::bad_alloc&)
        {
        }

        if (result.wasOk())
        {
            // Reads running side by side each saw the whole rest of the budget.
            const auto taken = allowed - own.sampleBytesLeft;
            const std::lock_guard<std::mutex> sl (budgetLock);

            // With 100 bytes left, two reads of 60 can both succeed against their copies. The
            // first to get here leaves 40, and the second, with 60 taken, fails. Without this
            // second test the two together would pass the budget.
            if (taken > budget.sampleBytesLeft)
                result = juce::Result::fail ("Sample data too long");
            else
                budget.takeSampleBytes (taken);
        }

        if (result.failed())
            fail (index, result);

        // Reads finish in any order, so the bar shows how many are done and not which. Reads
        // skipped after a failure are not counted.
        if (progress != nullptr)
            progress->setProgress ((double) ++done / (double) numReads);
    });

    const int failed = firstFailed.load();
    return failed < numReads ? results[(size_t) failed] : juce::Result::ok();
}

namespace
{
    // This overload and the next give both kinds of tree one name, so that the readStructure
    // template can serve either.
    juce::Result readSettings (const juce::ValueTree& tree, Program& program, filelimits::LoadBudget& budget, FieldNotes* notes)
    {
        return valueTreeToProgram (tree, program, budget, notes);
    }

    juce::Result readSettings (const XmlRecordText::Node& element, Program& program, filelimits::LoadBudget& budget,
                               FieldNotes* notes)
    {
        return readProgramElement (element, program, budget, notes);
    }

    /** What the zones' reads noted, zone by zone, after the program's own notes. */
    void addZoneNotes (FieldNotes* notes, const std::vector<ZoneReadNotes>& zoneNotes)
    {
        if (notes == nullptr)
            return;

        // Adding the notes afterwards, in zone order, keeps their order the same however the zones
        // were read. A key "pan" in zone 3 reads "zone 3 pan". The key is copied by name because a
        // C++17 lambda cannot capture a structured binding directly.
        for (size_t i = 0; i < zoneNotes.size(); ++i)
            for (const auto& [kind, key] : zoneNotes[i])
                notes->add (kind, [i, key = key] { return "zone " + juce::String ((int) i) + " " + key; });
    }

    /** Every zone's settings from its element of zones (one per zone), and
        whether each element says its zone holds no sample data. */
    std::vector<char> readZoneSettings (const juce::ValueTree& zones, Program& program, FieldNotes* notes)
    {
        // The number of zones comes from the program, so the program's own settings must have been
        // read before this is called.
        std::vector<char> declaredEmpty ((size_t) program.get_num_zones());
        std::vector<ZoneReadNotes> zoneNotes ((size_t) program.get_num_zones());

        for (int i = 0; i < program.get_num_zones(); ++i)
        {
            const auto element = zones.getChild (i);
            valueTreeToZone (element, program.get_zone_unchecked (i), notes != nullptr ? &zoneNotes[(size_t) i] : nullptr);
            declaredEmpty[(size_t) i] = isDeclaredEmpty (element);
        }

        addZoneNotes (notes, zoneNotes);
        return declaredEmpty;
    }

    std::vector<char> readZoneSettings (const XmlRecordText::Node& zones, Program& program, FieldNotes* notes)
    {
        // Each zone reads its own element into its own record: side by side on
        // the pool, which a bank of thousands of zones notices.
        std::vector<char> declaredEmpty ((size_t) program.get_num_zones());
        std::vector<ZoneReadNotes> zoneNotes ((size_t) program.get_num_zones());
        std::atomic<bool> outOfMemory { false };

        WorkerPool::getShared().run (program.get_num_zones(), [&] (int i)
        {
            try
            {
                // Elements are matched to zones by position, and each job touches the zone, notes
                // and flag of its own index, so the jobs need no lock.
                const auto element = zones.getChild (i);
                readZoneElement (element, program.get_zone_unchecked (i), notes != nullptr ? &zoneNotes[(size_t) i] : nullptr);
                // A char per zone lets the workers write neighbouring flags at the same time;
                // vector<bool> packs several flags into one byte, and such writes would race.
                declaredEmpty[(size_t) i] = isDeclaredEmpty (element);
                // Must come last, as both calls above still read the attributes. Releasing them
                // zone by zone keeps the text's records from staying in memory beside the finished
                // zones.
                element.releaseAttributes();
            }
            catch (const std::bad_alloc&)
            {
                outOfMemory = true;
            }
        });

        // Lack of memory inside a job is noted and thrown again on the calling thread, where the
        // loading functions turn it into a result.
        if (outOfMemory)
            throw std::bad_alloc();

        addZoneNotes (notes, zoneNotes);
        return declaredEmpty;
    }

    /** The text of a program's version attribute; false when it has none. */
    bool findVersionText (const juce::ValueTree& tree, juce::String& text)
    {
        const auto* value = tree.getPropertyPointer ("version");

        if (value == nullptr)
            return false;

        text = value->toString();
        return true;
    }

    bool findVersionText (const XmlRecordText::Node& element, juce::String& text)
    {
        size_t length = 0;
        const auto* value = element.findValue ("version", &length);

        if (value == nullptr)
            return false;

        text = juce::String::fromUTF8 (value, (int) length);
        return true;
    }

    enum class VersionKind { known, newer, damaged };

    /** A version above the reader's is newer however it is written (67585, 1e9,
        67584.5, digits past the int range): reading it as the int it starts with
        would take it for an old one. Anything else that is not plain digits (a
        sign, a fraction, an exponent, text after the number) is damaged. */
    VersionKind classifyVersion (const juce::String& text)
    {
        const auto trimmed = text.trim();

        if (trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789"))
        {
            // Leading zeros do not count: "000123" is 123, and "000" becomes an empty text that
            // reads as 0. More than six digits is newer without converting, so the conversion
            // handles at most 999999 and cannot overflow an int.
            const auto digits = trimmed.trimCharactersAtStart ("0");
            return digits.length() > 6 || digits.getIntValue() > programFormatVersion ? VersionKind::newer
                                                                                      : VersionKind::known;
        }

        // "1e9" starts with a number above the current version and is newer; "12.5" and "-5" are
        // not above it and fall through to damaged.
        if (xmlvalue::startsWithReal (trimmed.getCharPointer()) && xmlvalue::parseReal (trimmed) > programFormatVersion)
            return VersionKind::newer;

        return VersionKind::damaged;
    }

    /** Refuses a newer program; a damaged version is noted under the field's name
        and the program is read as an old one. A text without a number is noted by
        the settings' reader, which reads it as 0. */
    template <typename Tree>
    juce::Result checkVersion (const Tree& tree, FieldNotes* notes)
    {
        juce::String text;

        // A program without a version is accepted, and no note is made.
        if (! findVersionText (tree, text))
            return juce::Result::ok();   // written before versions were

        switch (classifyVersion (text))
        {
            case VersionKind::newer:
                return juce::Result::fail ("Program has been created with a newer version of the plugin");

            case VersionKind::damaged:
                // The test for a leading integer prevents a second note on the same field, since
                // the settings' reader notes the other texts itself.
                if (notes != nullptr && xmlvalue::startsWithInt (text.getCharPointer()))
                    notes->add (FieldNotes::Kind::outOfRange, "version");
                break;

            case VersionKind::known:
                break;
        }

        return juce::Result::ok();
    }

    // A value tree and a node of the file's text are read alike.
    template <typename Tree>
    juce::Result readStructure (Zorna& processor, Program& program, const Tree& tree,
                                const SampleSource& source, filelimits::LoadBudget& budget, SampleReads& reads,
                                FieldNotes* notes)
    {
        if (! tree.isValid() || ! tree.hasType ("program"))
            return juce::Result::fail ("Invalid program xml definitions");

        // The version and the presence of the zones are tested before readSettings, the first step
        // that changes the program, so a file refused up to there leaves the program untouched.
        const auto version = checkVersion (tree, notes);

        if (version.failed())
            return version;

        const auto zones = tree.getChildWithName ("zones");

        if (! zones.isValid())
            return juce::Result::fail ("Invalid zones in program xml");

        const auto structure = readSettings (tree, program, budget, notes);

        if (structure.failed())
            return structure;

        // Older versions load as they stand; nothing needs converting.
        program.version = programFormatVersion;
        logLine ("Plugin: Deserializing program structure...");

        const int numZones = program.get_num_zones();
        auto& formats = processor.getFormatManager();
        // Follows readSettings, which gives the program its number of zones, and precedes the loop
        // below, which needs the zone paths that are read here.
        const auto emptyZones = readZoneSettings (zones, program, notes);

        for (int i = 0; i < numZones; ++i)
        {
            auto& zone = program.get_zone_unchecked (i);
            logLine ("Plugin: Deserializing zone structure " + juce::String (i) + "...");

            const bool declaredEmpty = emptyZones[(size_t) i] != 0;

            // A zone whose data lies in a file of its own: the path is resolved here,
            // on the loading thread; only the file is read with the other reads.
            juce::File file;
            const bool fromFile = zone.path[0] != 0;
            // A path that cannot be resolved is not an error yet. The result travels with the read
            // and counts only if the zone's data really has to come from that file.
            const auto resolved = fromFile ? resolveZonePath (processor, zone.get_path(), file) : juce::Result::ok();

            // The read runs after this function has returned. The source, the file and the resolve
            // result are therefore copied, while reads, the zone and the formats are held by
            // reference and must outlive SampleReads::run.
            reads.add ([&reads, &zone, &formats, source, i, declaredEmpty, fromFile, file, resolved] (filelimits::LoadBudget& own)
            {
                auto data = reads.fetch (source, i);

                if (data.status.failed())
                    return data.status;

                // Data from the source comes first, even for a zone that names a file. Next comes
                // a zone declared empty, and the named file is the last choice.
                if (data.stream != nullptr && data.size > 0)
                {
                    const auto result = readZoneSamples (zone, std::move (data.stream), data.size, formats, false, &own);

                    if (result.failed())
                        return result;

                    logLine ("Plugin: Wave " + juce::String (i) + " loaded...");
                    return juce::Result::ok();
                }

                if (data.stream != nullptr || declaredEmpty)
                {
                    // An empty entry holds no FLAC data: only a zone that says it is empty may have one.
                    if (! declaredEmpty)
                        return juce::Result::fail ("Cannot read sample data");

                    // Frees what the zone holds, so that a zone declared empty ends up without
                    // samples.
                    zone.free_samples();
                    return juce::Result::ok();
                }

                // Here the source had no entry, the zone is not declared empty and it names no
                // file, so its samples are missing and loading fails.
                if (! fromFile)
                    return juce::Result::fail ("Invalid sample zone index");

                // The zone's own settings stand; only the data and its rate come from the file.
                if (resolved.failed())
                    return resolved;

                return readZoneSampleFile (zone, file, formats, &own);
            });
        }

        return juce::Result::ok();
    }
}

juce::Result readProgramStructure (Zorna& processor, Program& program, const juce::ValueTree& tree,
                                   const SampleSource& source, filelimits::LoadBudget& budget, SampleReads& reads,
                                   FieldNotes* notes)
{
    return readStructure (processor, program, tree, source, budget, reads, notes);
}

juce::Result readProgramStructure (Zorna& processor, Program& program, const XmlRecordText::Node& element,
                                   const SampleSource& source, filelimits::LoadBudget& budget, SampleReads& reads,
                                   FieldNotes* notes)
{
    return readStructure (processor, program, element, source, budget, reads, notes);
}

void sanitiseLoadedProgram (Program& program, FieldNotes& notes, const juce::String& what)
{
    // Uses the same notes as the reading, so the log lists what the reader and the clean-up found
    // together, under one heading.
    program.sanitise (&notes);

    for (const auto& line : notes.describe())
        logLine ("Plugin: " + what + ": " + line + "...");
}

juce::Result readProgram (Zorna& processor, Program& program, const juce::ValueTree& tree, const SampleSource& source,
                          juce::ThreadWithProgressWindow* progress, filelimits::LoadBudget& budget)
{
    SampleReads reads;
    FieldNotes notes;
    auto result = readProgramStructure (processor, program, tree, source, budget, reads, &notes);

    if (result.wasOk())
        result = reads.run (budget, progress);

    // The settings are already in the program at this point, so after a failed sample read it may
    // be only partly filled.
    if (result.failed())
        return result;

    sanitiseLoadedProgram (program, notes, "Program");
    return juce::Result::ok();
}

namespace
{
    /** Parses a program's XML text and reads the program from it; the text is
        released before the samples are loaded. */
    juce::Result readProgramXmlBytes (Zorna& processor, Program& program, juce::MemoryBlock& bytes,
                                      const SampleSource& source, juce::ThreadWithProgressWindow* progress,
                                      filelimits::LoadBudget& budget)
    {
        ParsedRecordXml parsed;
        const auto result = parseRecordXml (bytes, parsed, "Cannot parse program xml");

        if (result.failed())
            return result;

        // From here on just parsed is read. Letting the bytes go now means that a large text does
        // not take up memory while the samples are decoded.
        bytes.reset();

        if (! parsed.plain)
            return readProgram (processor, program, parsed.tree, source, progress, budget);

        SampleReads reads;
        FieldNotes notes;
        auto read = readProgramStructure (processor, program, parsed.text.getRoot(), source, budget, reads, &notes);
        parsed = {};   // the records hold everything the reads need

        if (read.wasOk())
            read = reads.run (budget, progress);

        if (read.failed())
            return read;

        sanitiseLoadedProgram (program, notes, "Program");
        return juce::Result::ok();
    }
}

juce::Result parseProgramXml (Zorna& processor, Program& program, juce::InputStream* xml, const SampleSource& source,
                              juce::ThreadWithProgressWindow* progress, filelimits::LoadBudget& budget)
{
    // A stream that could not be opened arrives here as null, as from readFolderProgram, and is
    // reported like an unreadable one.
    if (xml == nullptr)
        return juce::Result::fail ("Cannot read program xml");

    juce::MemoryBlock bytes;

    if (readWholeStream (*xml, bytes, filelimits::maxXmlBytes).failed())
        return juce::Result::fail ("Cannot read program xml");

    return readProgramXmlBytes (processor, program, bytes, source, progress, budget);
}

//==============================================================================
SampleSource zipSampleSource (ZipArchiveReader& archive, int programNumber)
{
    // The archive is held by reference and has to stay alive until the reads have run, also
    // because data may be decoded straight from its memory.
    return [&archive, programNumber] (int zoneIndex)
    {
        SampleData data;
        const auto name = makeSampleEntryName (programNumber, zoneIndex, "flac");
        const int index = archive.indexOf (name);

        // A missing entry is no error here: the data goes back without a stream, and the queued
        // read decides whether the zone may do without it.
        if (index < 0)
            return data;

        logLine ("Plugin: Trying to read wave " + name + "...");
        const auto size = archive.getUncompressedSize (index);
        const auto cannotRead = juce::Result::fail ("Cannot read sample data");

        // A stored entry of an archive in memory is decoded where it lies; its
        // checksum is checked by the reading thread, not under the archive's lock.
        const char* inPlace = nullptr;
        size_t inPlaceSize = 0;

        if (archive.findStoredEntry (index, (juce::int64) 1 << 40, inPlace, inPlaceSize).failed())
        {
            data.status = cannotRead;
            return data;
        }

        if (inPlace != nullptr)
        {
            // The largest plausible size is worked out from the start of the data, and no more
            // than the entry holds is looked at. A limit of 0 means that the header gave no usable
            // answer, and an entry larger than the limit is refused. An empty entry skips the
            // test, and the queued read judges it.
            const auto limit = size > 0 ? maxSampleStreamBytes (inPlace, juce::jmin (inPlaceSize, sampleStreamHeadBytes)) : 0;

            if (size > 0 && (limit == 0 || size > limit))
            {
                data.status = juce::Result::fail (limit == 0 ? "Cannot read sample data" : "Sample data incomplete or damaged");
                return data;
            }

            data.size = (juce::int64) inPlaceSize;
            // The false keeps the stream from copying, so it reads the archive's own memory and
            // that memory must last until decoding ends.
            data.stream = std::make_unique<juce::MemoryInputStream> (inPlace, inPlaceSize, false);
            data.check = [&archive, index, inPlace, inPlaceSize, cannotRead]
            {
                // Called by SampleReads::fetch once the lock is released and before the stream is
                // handed to the decoder.
                return archive.checksumMatches (index, inPlace, inPlaceSize) ? juce::Result::ok() : cannotRead;
            };
            return data;
        }

        juce::MemoryBlock block;

        // The entry is inflated only as far as a sample with its header can reach:
        // a small entry that inflates to gigabytes is refused after its first bytes.
        if (archive.readEntryHead (index, block, sampleStreamHeadBytes).failed())
        {
            data.status = juce::Result::fail ("Cannot read sample data");
            return data;
        }

        // The head just read gives the limit for the whole entry; the same block is then used
        // again for the full read.
        const auto limit = size > 0 ? maxSampleStreamBytes (block.getData(), block.getSize()) : 0;

        if (size > 0 && (limit == 0 || size > limit))
        {
            data.status = juce::Result::fail (limit == 0 ? "Cannot read sample data" : "Sample data incomplete or damaged");
            return data;
        }

        if (archive.readEntry (index, block, limit).failed())
        {
            data.status = juce::Result::fail ("Cannot read sample data");
            return data;
        }

        // The size is taken before the block is moved into the stream, since a moved block no
        // longer tells its length. The stream then owns the data, so it does not depend on this
        // call's locals.
        data.size = (juce::int64) block.getSize();
        data.stream = std::make_unique<OwnedBlockInputStream> (std::move (block));
        return data;
    };
}

SampleSource folderSampleSource (const juce::Array<juce::File>& flacFiles)
{
    // The list is copied into the function, so the source stays usable after the caller's array is
    // gone.
    return [flacFiles] (int zoneIndex)
    {
        SampleData data;
        const auto name = makeSampleEntryName (0, zoneIndex, "flac");
        // The leading separator makes the folder name match in full: "/program_000/zone_005.flac"
        // fits a file in "program_000" but not one in "my_program_000".
        const auto ending = juce::File::getSeparatorString() + name.replace ("/", juce::File::getSeparatorString());

        for (const auto& file : flacFiles)
        {
            if (! file.getFullPathName().endsWithIgnoreCase (ending))
                continue;

            // The search ends at the first matching path. If that is not a regular file, the zone
            // counts as having no entry, and later matches are not tried.
            if (! platform::isRegularFile (file))
                break;

            logLine ("Plugin: Trying to read wave " + name + "...");
            auto in = file.createInputStream();

            if (in == nullptr)
            {
                data.status = juce::Result::fail ("Cannot read sample data");
                return data;
            }

            data.size = in->getTotalLength();
            data.stream = std::move (in);
            return data;
        }

        return data;
    };
}

//==============================================================================
juce::Result readCompressedProgram (juce::InputStream& archiveStream, Zorna& processor, Program& program,
                                    juce::ThreadWithProgressWindow* progress)
{
    try
    {
        ZipArchiveReader archive (archiveStream);
        logLine ("Plugin: Compressed program has " + juce::String (archive.getNumEntries()) + " files...");

        const int index = archive.indexOf ("program.xml");

        if (index < 0)
            return juce::Result::fail ("No valid program.xml file found in program");

        juce::MemoryBlock bytes;

        if (archive.readEntry (index, bytes, filelimits::maxXmlBytes).failed())
            return juce::Result::fail ("Cannot read program xml");

        filelimits::LoadBudget budget;
        // A lone program is looked up as number 0, so its samples are expected under
        // "program_000". The archive is a local that outlives the reads, because they have
        // finished when this call returns.
        return readProgramXmlBytes (processor, program, bytes, zipSampleSource (archive, 0), progress, budget);
    }
    catch (const std::bad_alloc&)
    {
        return juce::Result::fail ("Not enough memory to load the program");
    }
}

juce::Result readFolderProgram (const juce::File& folder, Zorna& processor, Program& program)
{
    const auto xmlFile = folder.getChildFile ("program.xml");

    if (! platform::isRegularFile (xmlFile))
        return juce::Result::fail ("No valid program.xml file found in program");

    // Every FLAC file below the folder, whatever the case of its name; links
    // are not followed, so nothing outside the folder is read.
    juce::Array<juce::File> flacFiles;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto file = entry.getFile();

        // Not following links keeps the search out of linked folders, but a link to a file can
        // still be listed, so links are left out here as well.
        if (! file.isSymbolicLink() && file.getFileExtension().equalsIgnoreCase (".flac"))
            flacFiles.add (file);
    }

    // The first match wins in folderSampleSource, and the order of a directory listing is not
    // fixed; sorting makes the choice the same on each load.
    flacFiles.sort();

    try
    {
        auto xml = xmlFile.createInputStream();
        filelimits::LoadBudget budget;
        return parseProgramXml (processor, program, xml.get(), folderSampleSource (flacFiles), nullptr, budget);
    }
    catch (const std::bad_alloc&)
    {
        return juce::Result::fail ("Not enough memory to load the program");
    }
}
