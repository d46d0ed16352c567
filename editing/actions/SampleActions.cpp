/*
 * Loads sample files into zones, over an existing one or as new ones at the end of a program, and
 * undoes that. A replacement works on the live zone, so it first sets the old buffers and fields
 * aside and puts them back if the read fails. The appends read into a separate zone and move it
 * into the program only when the read succeeded. The two list imports run appendFiles, then
 * spreadKeys, and undo through removeAppendedZones; firstAppended, set before the first file is
 * read, tells these steps where the old zones end.
 */
#include "editing/actions/SampleActions.h"
#include "editing/commands/CommandRunner.h"
#include "processor/Zorna.h"
#include "files/SampleFileImport.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace
{
    /** The path into the zone's 255-byte field; a longer one is stored empty
        rather than cut (a cut path names another file), and the log says so. */
    void storePath (Zone& zone, const juce::String& path)
    {
        // The strict comparison leaves a byte for the terminating zero, which getNumBytesAsUTF8
        // does not count.
        if (path.getNumBytesAsUTF8() < sizeof (zone.path))
        {
            zone.set_path (path);
            return;
        }

        zone.set_path ("");
        editing::logPlugin ("Sample path too long to keep with the zone: " + path + "...");
    }

    /** A zone named after the file and holding it, or the reader's error. */
    juce::String readNewZone (Zorna& processor, Zone& zone, const juce::String& path)
    {
        zone.set_name (sampleimport::fileNameOfPath (path));
        storePath (zone, path);
        return readSampleFileIntoZone (processor, zone, path, true);
    }
}

// Returns an empty string on success. The raw loader is a fallback: it runs only when the normal
// reader failed and isRawPath accepts the path, and its result then replaces the first error.
juce::String readSampleFileIntoZone (Zorna& processor, Zone& zone, const juce::String& path, bool readMetadata)
{
    auto error = processor.loadSampleFile (zone, path, -1, -1, readMetadata);

    if (error.isNotEmpty() && sampleimport::isRawPath (path))
        error = sampleimport::loadRawSampleFile (zone, path);

    return error;
}

//==============================================================================
ActionReplaceSample::ActionReplaceSample (Zorna& p, int programIndex, int zoneIndex, const juce::String& file)
    : ActionGenericZone (p, programIndex, zoneIndex), path (file)
{
}

// Covers what a replacement may overwrite besides the sample buffers. A further zone field changed
// by the load has to be added both here and in restore, or a failed load and an undo would leave
// it changed.
void ActionReplaceSample::ReaderFields::save (const Zone& zone) noexcept
{
    sample_rate = zone.sample_rate;
    midi_root_key = zone.midi_root_key;
    lo_midi_vel = zone.lo_input_range.midi_vel;
    hi_midi_vel = zone.hi_input_range.midi_vel;
    loop_start = zone.loop_start;
    loop_end = zone.loop_end;
    num_cues = zone.num_cues;
    std::copy (std::begin (zone.cue_pos), std::end (zone.cue_pos), cue_pos);
    std::copy (std::begin (zone.name), std::end (zone.name), name);
    std::copy (std::begin (zone.path), std::end (zone.path), path);
}

// The arrays go back whole, cue positions past num_cues included, so the zone gets exactly what it
// held.
void ActionReplaceSample::ReaderFields::restore (Zone& zone) const noexcept
{
    zone.sample_rate = sample_rate;
    zone.midi_root_key = midi_root_key;
    zone.lo_input_range.midi_vel = lo_midi_vel;
    zone.hi_input_range.midi_vel = hi_midi_vel;
    zone.loop_start = loop_start;
    zone.loop_end = loop_end;
    zone.num_cues = num_cues;
    std::copy (std::begin (cue_pos), std::end (cue_pos), zone.cue_pos);
    std::copy (std::begin (name), std::end (name), zone.name);
    std::copy (std::begin (path), std::end (path), zone.path);
}

bool ActionReplaceSample::apply()
{
    auto* live = getProgram();
    auto* z = live != nullptr ? live->get_zone (zone) : nullptr;

    if (z == nullptr)
        return false;

    editing::logPlugin ("Loading sample from " + path + "...");

    // The fields are saved first because the name and path are overwritten just below. The buffers
    // are moved rather than copied, so from here on a failure has to hand them back before
    // returning.
    previous.save (*z);
    backup.take_samples (*z);
    z->set_name (sampleimport::fileNameOfPath (path));
    storePath (*z, path);

    const auto error = readSampleFileIntoZone (processor, *z, path, false);

    if (error.isNotEmpty())
    {
        // The zone keeps its sample and settings: a failed replacement changes nothing.
        z->take_samples (backup);
        previous.restore (*z);
        setFailure (error);
        return false;
    }

    editing::logPlugin ("Loading sample " + path + " was successful...");
    processor.addRecentSample (juce::File (path));
    processor.notifyZoneWaveChanged (program, zone);
    return true;
}

bool ActionReplaceSample::revert()
{
    auto* live = getProgram();
    auto* z = live != nullptr ? live->get_zone (zone) : nullptr;

    if (z == nullptr)
        return false;

    // The loaded sample is not kept for a redo, which reads the file again.
    z->take_samples (backup);
    previous.restore (*z);
    processor.notifyZoneWaveChanged (program, zone);
    return true;
}

int ActionReplaceSample::getHeldUnits() const
{
    // Multiplied in 64 bits before dividing: 2 channels of 441000 frames make 882 units.
    return (int) juce::jmin ((juce::int64) INT_MAX, (juce::int64) backup.num_channels * backup.num_samples / 1000);
}

//==============================================================================
ActionAppendSample::ActionAppendSample (Zorna& p, int programIndex, const juce::String& file)
    : ActionGenericZone (p, programIndex, -1), path (file)
{
}

bool ActionAppendSample::apply()
{
    auto* live = getProgram();

    if (live == nullptr || live->get_num_zones() >= Program::maxZones)
        return false;

    savedZone = processor.getCurrentZone();
    editing::logPlugin ("Loading sample from " + path + "...");

    // Read outside the program, so a failure leaves the zone list untouched.
    Zone fresh;
    const auto error = readNewZone (processor, fresh, path);

    if (error.isNotEmpty())
    {
        setFailure (error);
        return false;
    }

    // The count before adding is the new zone's index: a program with zones 0 to 4 gets zone 5.
    appendedIndex = live->get_num_zones();
    live->add_zone() = std::move (fresh);

    editing::logPlugin ("Loading sample " + path + " was successful...");
    processor.addRecentSample (juce::File (path));
    // The zone is announced before its wave and before it becomes current, since both later calls
    // refer to its index.
    processor.notifyZoneAdded (program, appendedIndex);
    processor.notifyZoneWaveChanged (program, appendedIndex);
    processor.setCurrentZone (appendedIndex);
    return true;
}

bool ActionAppendSample::revert()
{
    // A negative index stands for no appended zone, so there is nothing to undo.
    return appendedIndex >= 0 && removeAppendedZone (appendedIndex);
}

//==============================================================================
ActionAppendSampleList::ActionAppendSampleList (Zorna& p, int programIndex, const juce::Array<juce::File>& list,
                                                bool spreadKeys, int key)
    : ActionGenericZone (p, programIndex, -1), files (list), spread (spreadKeys), startKey (key)
{
}

// Returns how many zones were added; the path of the first file read and the message about unread
// ones stay in members for the caller. A file that fails does not stop the rest, so only a result
// of 0 means the program is unchanged.
int ActionAppendSampleList::appendFiles (Program& live)
{
    int appended = 0;
    juce::StringArray unread;
    firstReadPath.clear();

    for (const auto& file : files)
    {
        // A full program ends the import here; the files after this point are not tried and do not
        // appear in the unread message.
        if (live.get_num_zones() >= Program::maxZones)
            break;

        const auto path = file.getFullPathName();
        Zone fresh;

        // A file that cannot be read (a pipe, a damaged file) is skipped, and named.
        if (const auto error = readNewZone (processor, fresh, path); error.isNotEmpty())
        {
            editing::logPlugin ("Loading sample " + path + " failed: " + error + "...");
            unread.add (path + ": " + error);
            continue;
        }

        live.add_zone() = std::move (fresh);

        // True only for the first file that was read, which need not be the first in the list.
        if (appended++ == 0)
            firstReadPath = path;

        editing::logPlugin ("Loading sample " + path + " was successful...");
        processor.addRecentSample (file);
        processor.notifyZoneAdded (program, live.get_num_zones() - 1);
    }

    // Built anew on each run, so a redo that reads everything clears the message of an earlier
    // run, in the sink as well.
    unreadMessage = unread.isEmpty() ? juce::String()
                                     : juce::translate ("Cannot read these sample files:") + "\n" + unread.joinIntoString ("\n");

    if (unreadSink != nullptr)
        *unreadSink = unreadMessage;

    return appended;
}

// Gives each zone of the program one key of its own, a semitone above the zone before it, up to
// the limit of 119. This includes the zones that were there before, so their ranges and roots are
// kept first. The new zones need no such record, because undo deletes them.
void ActionAppendSampleList::spreadKeys (Program& live)
{
    keptKeys.clear();

    if (! spread)
        return;

    for (int i = 0; i < juce::jmin (firstAppended, live.get_num_zones()); ++i)
    {
        const auto& z = live.get_zone_unchecked (i);
        keptKeys.push_back ({ z.lo_input_range.midi_key, z.hi_input_range.midi_key, z.midi_root_key });
    }

    // Without a start key the run begins at 60, or lower if it would pass 119: 40 zones take 60 to
    // 99, and 80 zones take 40 to 119. From 120 zones on it begins at 0.
    const int first = startKey != -1 ? startKey : juce::jmax (0, juce::jmin (60, 120 - live.get_num_zones()));

    for (int i = 0; i < live.get_num_zones(); ++i)
    {
        auto& z = live.get_zone_unchecked (i);
        // Keys past the top pile up on 119: from start key 110, zones 0 to 9 get 110 to 119 and
        // zones 10 to 14 get 119 too. The sum is made in 64 bits so that a huge start key cannot
        // overflow.
        const int key = (int) juce::jlimit ((juce::int64) 0, (juce::int64) 119, (juce::int64) first + i);
        z.lo_input_range.midi_key = z.hi_input_range.midi_key = z.midi_root_key = key;
    }
}

// The checks come before the first deletion, so a refusal changes nothing. The program must still
// have at least the zones it had before the import, which also keeps the unchecked access below
// within range.
bool ActionAppendSampleList::removeAppendedZones (Program& live)
{
    if (firstAppended < 0 || live.get_num_zones() < firstAppended || (int) keptKeys.size() > firstAppended)
        return false;

    // From the last one down, so that no deletion shifts the index of a zone still to go: with 3
    // old zones out of 6, it removes 5, 4 and 3.
    for (int index = live.get_num_zones() - 1; index >= firstAppended; --index)
    {
        live.delete_zone (index);
        processor.notifyZoneRemoved (program, index);
    }

    // The list is empty when the keys were not spread, and then no key is touched.
    for (size_t i = 0; i < keptKeys.size(); ++i)
    {
        auto& z = live.get_zone_unchecked ((int) i);
        z.lo_input_range.midi_key = keptKeys[i].low;
        z.hi_input_range.midi_key = keptKeys[i].high;
        z.midi_root_key = keptKeys[i].root;
    }

    return true;
}

//==============================================================================
bool ActionAppendMultipleSamples::apply()
{
    auto* live = getProgram();

    if (files.isEmpty() || live == nullptr)
        return false;

    editing::logPlugin ("Loading multiple samples...");
    // Has to be read before appendFiles adds anything: it is the border between old and new zones
    // for spreadKeys and for undo.
    firstAppended = live->get_num_zones();
    savedZone = processor.getCurrentZone();

    // Nothing read is no edit: the zones that were there keep their keys.
    if (appendFiles (*live) == 0)
    {
        setFailure (getUnreadMessage());
        return false;
    }

    spreadKeys (*live);
    processor.setCurrentZone (live->get_num_zones() - 1);
    return true;
}

bool ActionAppendMultipleSamples::revert()
{
    auto* live = getProgram();

    if (live == nullptr || ! removeAppendedZones (*live))
        return false;

    processor.setCurrentZone (savedZone);
    return true;
}

//==============================================================================
bool ActionLoadMultipleSamples::apply()
{
    auto* live = getProgram();

    if (files.isEmpty() || live == nullptr)
        return false;

    editing::logPlugin ("Loading multiple samples...");
    // Taken before the name changes. Undo writes only the ProgramSettings part back and leaves the
    // zones to removeAppendedZones.
    previousSettings = *live;
    savedZone = processor.getCurrentZone();
    firstAppended = live->get_num_zones();

    // An import that read nothing is no edit: the program keeps its name, zones,
    // keys and current zone, and the files are named as failing.
    if (appendFiles (*live) == 0)
    {
        setFailure (getUnreadMessage());
        return false;
    }

    // Named after what it holds: a file that could not be read gives no name.
    live->set_name (sampleimport::fileNameOfPath (getFirstReadPath()));
    spreadKeys (*live);
    // One file read is enough for success, so no failure text may remain; the unread files are
    // still named through the sink.
    resultText.clear();

    const int last = live->get_num_zones() - 1;

    if (last >= 0 && processor.getCurrentZone() != last)
        processor.setCurrentZone (last);

    processor.refreshViews();
    return true;
}

bool ActionLoadMultipleSamples::revert()
{
    auto* live = getProgram();

    if (live == nullptr || ! removeAppendedZones (*live))
        return false;

    // The added zones are gone by now, so savedZone is selected in the old zone list.
    static_cast<ProgramSettings&> (*live) = previousSettings;
    processor.setCurrentZone (savedZone);
    processor.refreshViews();
    return true;
}
