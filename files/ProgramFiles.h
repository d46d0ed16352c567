#pragma once

#include "engine/records/Program.h"
#include "files/ArchiveWriter.h"
#include "files/FileLimits.h"
#include "files/XmlRecordText.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <mutex>
#include <vector>

class Zorna;
class ZipArchiveReader;

/*  Program files: a zip archive ("*.mqr") holding "program.xml" and, with the
    samples embedded, one FLAC entry per zone ("program_000/zone_007.flac"); or a
    program folder of the same name holding "program.xml" and the FLAC files.
    Bank files and the host state reuse the entry names, the embedded writer and
    readProgram.

    Every reader fills a new Program and only a completely read, sanitised
    program replaces anything; every writer reports a failed write.
*/

/** The program format version, 1.8.0. */
constexpr int programFormatVersion = 0x10800;

/** One zone's sample data as a source gives it: a stream with its size in
    bytes, nothing (no entry or file for that zone), or an error. */
struct SampleData
{
    std::unique_ptr<juce::InputStream> stream;
    juce::int64 size = 0;
    juce::Result status { juce::Result::ok() };
    std::function<juce::Result()> check;   // when set, run before the stream is read (SampleReads::fetch runs it)
};

/** From a zone index to that zone's sample data. */
using SampleSource = std::function<SampleData (int zoneIndex)>;

/** "program_" + program + "/zone_" + zone + "." + extension, each number at least three digits. */
juce::String makeSampleEntryName (int programNumber, int zoneNumber, const juce::String& extension);

/** One zone's FLAC data with its archive checksum, both made on the worker that encoded it. */
struct EncodedSample
{
    juce::MemoryBlock data;     // the FLAC stream in its first `size` bytes
    size_t size = 0;
    juce::uint32 checksum = 0;
};

/** Takes one zone's encoded data (program, zone, data) as soon as it and every
    zone before it are encoded, one call at a time, on a worker thread. The data
    is lent: once the call returns, its block is reused for a zone still to come. */
using EncodedSampleSink = std::function<juce::Result (size_t, int, EncodedSample&)>;

/** The FLAC data of every zone of the programs (null entries allowed), encoded in
    parallel on the shared worker pool: one list per program, one entry per zone
    (empty for a zone without sample data). whenReady, when given, gets the zones
    in program and zone order while the rest are still encoding (none after a
    zone that failed, or after it failed itself), and the lists keep no data:
    every block goes back to the encoders once it has been handed over, so a save
    holds about one block per thread, written again where its pages already are.
    Without whenReady every zone keeps its own block, cut to its data. Fails with
    the error of the first zone, in order, that could not be encoded, else with
    whenReady's first failure. alongside, when given, runs once on one of the
    pool's threads while the zones encode (work of the same save that needs no
    encoded data); it must not throw. */
juce::Result encodeProgramFlacs (const std::vector<const Program*>& programs,
                                 std::vector<std::vector<EncodedSample>>& flacs,
                                 const EncodedSampleSink& whenReady = {},
                                 const std::function<void()>& alongside = {});

/** Sets the version, builds the program tree with its "zones" and adds one FLAC
    entry per zone that holds sample data: the program's blocks of
    encodeProgramFlacs when given (they are moved into the archive), else its
    zones are encoded here. */
juce::Result writeProgramEmbedded (Program& program, int programNumber, ArchiveWriter& archive,
                                   juce::ThreadWithProgressWindow* progress, juce::ValueTree& tree,
                                   std::vector<EncodedSample>* encoded = nullptr);

/** Sets the version and builds the program tree with its "zones", for a program
    whose sample entries the caller writes itself (a bank save writes them as
    they are encoded, under the same names). */
juce::Result writeProgramTreeOnly (Program& program, juce::ValueTree& tree);

/** Sets the version and builds the program tree with its "zones"; every zone
    that has sample data but no path gets a FLAC file of its own in
    <data folder>/Samples/<program name>/<zone name>.flac (names made safe, an
    existing file never touched: a free name is chosen) and its path is set to it. */
juce::Result writeProgramWithSampleFiles (Zorna& processor, Program& program, const juce::File& folder,
                                          juce::ThreadWithProgressWindow* progress, juce::ValueTree& tree);

/** Adds "program.xml" (the tree's XML document, deflated at level 9). */
void addProgramXmlEntry (const juce::ValueTree& tree, ArchiveWriter& archive);

/** Builds one program file and writes the archive to the stream: the work that
    the program save runs (in the background when it likes). */
juce::Result writeProgramArchive (juce::ThreadWithProgressWindow* progress, bool embedSamples, Zorna& processor,
                                  Program& program, int programNumber, juce::OutputStream& target);

/** The sample reads of one load, queued while its records are built and then
    run together on the shared worker pool, so the zones of a program or of a
    whole bank decode in parallel. Each read fills its own (staged) zone. */
class SampleReads
{
public:
    using Read = std::function<juce::Result (filelimits::LoadBudget& budget)>;

    void add (Read read)    { reads.push_back (std::move (read)); }
    int size() const noexcept { return (int) reads.size(); }

    /** Calls the source under a lock of this load (archive readers are not shared
        between threads, and only the entries being decoded are held in memory),
        then the data's check outside it. */
    SampleData fetch (const SampleSource& source, int zoneIndex);

    /** Runs every read. The result is that of the first read, in the order added,
        that failed (reads after it are skipped once it is known), or "Loading
        cancelled" when the calling thread is asked to stop; the same bytes give
        the same records and the same error on any number of threads. Sample memory
        is taken from the budget: a read that takes more than is left fails with
        "Sample data too long". */
    juce::Result run (filelimits::LoadBudget& budget, juce::ThreadWithProgressWindow* progress);

private:
    std::vector<Read> reads;
    std::mutex fetchLock;
};

/** Builds an empty program from its tree and queues the reads of its zones'
    samples; the program is complete (and must still be sanitised) once the reads
    have run. Fails with the texts of the program format. The notes, when given,
    name the values that were no finite number and those brought into range
    while read. */
juce::Result readProgramStructure (Zorna& processor, Program& program, const juce::ValueTree& tree,
                                   const SampleSource& source, filelimits::LoadBudget& budget, SampleReads& reads,
                                   FieldNotes* notes = nullptr);

/** The same from the program element of a file's text. */
juce::Result readProgramStructure (Zorna& processor, Program& program, const XmlRecordText::Node& element,
                                   const SampleSource& source, filelimits::LoadBudget& budget, SampleReads& reads,
                                   FieldNotes* notes = nullptr);

/** Sanitises a program whose reads have run, then logs what its read and the
    sanitising pass repaired, one line per kind, as "Plugin: " + what + ": ...". */
void sanitiseLoadedProgram (Program& program, FieldNotes& notes, const juce::String& what);

/** Fills an empty program from its tree and loads every zone's sample, then
    sanitises it. Fails with the texts of the program format. */
juce::Result readProgram (Zorna& processor, Program& program, const juce::ValueTree& tree, const SampleSource& source,
                          juce::ThreadWithProgressWindow* progress, filelimits::LoadBudget& budget);

/** Reads the XML text of a stream (none: "Cannot read program xml") and hands it to readProgram. */
juce::Result parseProgramXml (Zorna& processor, Program& program, juce::InputStream* xml, const SampleSource& source,
                              juce::ThreadWithProgressWindow* progress, filelimits::LoadBudget& budget);

/** Reads a program archive into the (empty) program. */
juce::Result readCompressedProgram (juce::InputStream& archive, Zorna& processor, Program& program,
                                    juce::ThreadWithProgressWindow* progress);

/** Reads a program folder into the (empty) program. */
juce::Result readFolderProgram (const juce::File& folder, Zorna& processor, Program& program);

/** The sample entries of one program of an open archive. */
SampleSource zipSampleSource (ZipArchiveReader& archive, int programNumber);

/** The FLAC files found in a program folder. */
SampleSource folderSampleSource (const juce::Array<juce::File>& flacFiles);

/** The XML document text the archives hold: UTF-8 with its declaration. */
juce::MemoryBlock treeToXmlBytes (const juce::ValueTree& tree);

/** Reads an XML entry or file as a value tree, refusing oversized and deeply
    nested text. Fails with readError or parseError. */
juce::Result parseXmlDocument (const juce::MemoryBlock& bytes, juce::ValueTree& tree, const juce::String& parseError);

/** A program or bank file's XML as the loaders read it: its text (plain) when
    XmlRecordText reads it, else the framework's value tree of it; both give the
    same records. */
struct ParsedRecordXml
{
    XmlRecordText text;
    bool plain = false;
    juce::ValueTree tree;
};

/** Refuses what parseXmlDocument refuses, with the same error and log line.
    Plain text moves from the block into parsed.text without a copy, leaving
    the block empty; otherwise the block is left as it was. */
juce::Result parseRecordXml (juce::MemoryBlock& bytes, ParsedRecordXml& parsed, const juce::String& parseError);
