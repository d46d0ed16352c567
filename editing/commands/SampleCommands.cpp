// The sample commands of the processor: the sample readers on the processor's
// audio formats, the undoable sample loads, the folder in which sample dialogs
// open and the stepping of a zone through the audio files of its folder.

#include "processor/Zorna.h"
#include "editing/actions/SampleActions.h"
#include "editing/commands/CommandRunner.h"
#include "files/SampleFileImport.h"

namespace
{
    /** The audio files directly inside a folder (hidden ones included, extensions
        matched in any case), full paths in natural order. */
    juce::StringArray audioFilesIn (const juce::File& folder, juce::AudioFormatManager& formats)
    {
        juce::StringArray patterns;
        patterns.addTokens (formats.getWildcardForAllFormats(), ";", {});
        patterns.trim();

        juce::StringArray paths;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        {
            const auto extension = entry.getFile().getFileExtension();

            // A name without an extension is skipped. "Snare.AIF" is looked up as "*.AIF", which
            // matches "*.aif" because case is ignored.
            if (extension.isNotEmpty() && patterns.contains ("*" + extension, true))
                paths.add (entry.getFile().getFullPathName());
        }

        struct NaturalOrder
        {
            // Compares runs of digits as numbers and ignores case: "kick2.wav" comes before
            // "Kick10.wav".
            static int compareElements (const juce::String& a, const juce::String& b) { return a.compareNatural (b, false); }
        };

        NaturalOrder order;
        // Stepping through a folder follows this order; true keeps names that compare equal in
        // listing order.
        paths.strings.sort (order, true);
        return paths;
    }
}

// Works on the zone it is given without creating an action, so this call by itself makes no undo
// step; the undoable way is loadSample.
juce::String Zorna::loadSampleFile (Zone& zone, const juce::String& path, int first, int last, bool readMetadata)
{
    return sampleimport::loadSampleFile (zone, path, first, last, readMetadata, formatManager);
}

juce::String Zorna::readSampleStream (Zone& zone, std::unique_ptr<juce::InputStream> stream, int first, int last,
                                      bool readMetadata, const juce::String& name)
{
    return sampleimport::readSampleStream (zone, std::move (stream), first, last, readMetadata, name, formatManager);
}

//==============================================================================
juce::String Zorna::loadSample (int program, int zone, const juce::String& path)
{
    return editing::runActionForFailure (*this, std::make_unique<ActionReplaceSample> (*this, program, zone, path), "load sample");
}

juce::String Zorna::appendSample (int program, const juce::String& path)
{
    return editing::runActionForFailure (*this, std::make_unique<ActionAppendSample> (*this, program, path), "append sample");
}

juce::String Zorna::loadMultipleSamples (int program, const juce::Array<juce::File>& files, bool spreadKeys, int startKey)
{
    auto action = std::make_unique<ActionLoadMultipleSamples> (*this, program, files, spreadKeys, startKey);
    // Shared with the action, which is moved away below and may live on in the undo history. The
    // string must be attached before that move and stays readable after it.
    auto unread = std::make_shared<juce::String>();
    action->reportUnreadTo (unread);

    // As for appendSamples: the files that could not be read are named also when
    // the others were added, so that a partly failed import never looks whole.
    const auto failure = editing::runActionForFailure (*this, std::move (action), "load multiple samples");
    // Unread files take precedence: the failure text is returned only when no unread file was
    // reported.
    return unread->isNotEmpty() ? *unread : failure;
}

juce::String Zorna::appendSamples (int program, const juce::Array<juce::File>& files, bool spreadKeys, int startKey)
{
    auto action = std::make_unique<ActionAppendMultipleSamples> (*this, program, files, spreadKeys, startKey);
    auto unread = std::make_shared<juce::String>();
    action->reportUnreadTo (unread);

    // The files that could not be read are named also when the others were appended.
    const auto failure = editing::runActionForFailure (*this, std::move (action), "append samples");
    return unread->isNotEmpty() ? *unread : failure;
}

//==============================================================================
juce::File Zorna::getSampleBrowseDirectory()
{
    // Stays an empty File when there is no program, no zone or no existing absolute path, which
    // leads to the data directory below.
    juce::File folder;

    if (auto* program = getCurrentProgramRecord())
        if (auto* zone = program->get_zone (getCurrentZone()))
            if (const auto path = zone->get_path(); juce::File::isAbsolutePath (path) && juce::File (path).exists())
                folder = juce::File (path);

    // The zone path may name a file or a folder; a file gives way to its parent.
    if (folder.existsAsFile())
        folder = folder.getParentDirectory();

    if (folder == juce::File() || ! folder.exists())
        folder = getDataDirectory();

    // Remembers the folder on every call, the fallback included, so this getter changes state.
    sampleBrowseDirectory = folder.getFullPathName();
    return folder;
}

// Loads the neighbour of the zone's file, step places away in natural order, as an ordinary
// undoable loadSample. Each check before that returns its own text and leaves the zone as it was.
juce::String Zorna::loadSampleInFolder (int program, int zone, int step)
{
    auto* record = getProgramRecord (program);
    auto* z = record != nullptr ? record->get_zone (zone) : nullptr;

    if (z == nullptr)
        return "Invalid zone specified";

    const auto path = z->get_path();

    if (! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile())
        return "Zone file does not exists";

    const auto folder = juce::File (path).getParentDirectory();

    if (! folder.isDirectory())
        return "Cannot find parent directory of zone file";

    const auto files = audioFilesIn (folder, formatManager);

    // A single file would step onto itself, so two are needed.
    if (files.size() < 2)
        return "Only this sample in path";

    // The listing holds full paths of supported formats only, so a zone file with another
    // extension is not found here.
    const int index = files.indexOf (juce::File (path).getFullPathName());

    if (index < 0)
        return "Cannot find zone file in path";

    // Wraps at both ends: with 5 files, index 4 and step 1 give 10 % 5 = 0, and index 0 with step
    // -1 gives 4. The size is added because % of a negative number is not positive in C++; it is
    // added once, so step must not go below minus the file count.
    const int next = (index + step + files.size()) % files.size();
    return loadSample (program, zone, files[next]);
}

juce::String Zorna::loadNextSampleInFolder (int program, int zone)       { return loadSampleInFolder (program, zone, 1); }
juce::String Zorna::loadPreviousSampleInFolder (int program, int zone)   { return loadSampleInFolder (program, zone, -1); }

//==============================================================================
bool Zorna::startPreview (const juce::File& file)
{
    // Takes a file alone: no zone is named and no action is created.
    return prelisten.start (file, formatManager);
}

void Zorna::stopPreview()
{
    prelisten.stop();
}
