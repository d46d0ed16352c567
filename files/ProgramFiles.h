#pragma once

#include "engine/records/Program.h"
#include "files/ArchiveWriter.h"
#include "files/FileLimits.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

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
};

/** From a zone index to that zone's sample data. */
using SampleSource = std::function<SampleData (int zoneIndex)>;

/** "program_" + program + "/zone_" + zone + "." + extension, each number at least three digits. */
juce::String makeSampleEntryName (int programNumber, int zoneNumber, const juce::String& extension);

/** Sets the version, builds the program tree with its "zones" and adds one FLAC
    entry per zone that holds sample data. */
juce::Result writeProgramEmbedded (Program& program, int programNumber, ArchiveWriter& archive,
                                   juce::ThreadWithProgressWindow* progress, juce::ValueTree& tree);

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
