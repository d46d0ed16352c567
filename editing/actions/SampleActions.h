#pragma once

#include "editing/actions/ZoneActions.h"

#include <juce_core/juce_core.h>
#include <vector>

/*  The edits that bring audio files into a program: replacing one zone's
    sample, appending one file as a new zone, appending several files as new
    zones (optionally spread over the keyboard from a start key), and loading
    several files as a named import.

    Files are decoded into zones of their own before anything live changes, so
    a file that cannot be read leaves the program as it was. Undo gives back
    exactly what was there: the replaced sample with every zone setting the
    reader touched, and the keys that spreading gave to zones that were already
    there. A redo reads the files again.
*/

/** Reads the whole file into the zone (from its metadata when readMetadata is set);
    a file that no audio format reads but whose extension ends in "raw" is read
    as raw samples. Returns the error text, empty on success. */
juce::String readSampleFileIntoZone (Zorna& processor, Zone& zone, const juce::String& path, bool readMetadata);

/** Replaces one zone's sample by a file, named after it; the zone keeps its
    settings apart from what the reader sets without metadata (root key and
    velocities from the name, loop and slices kept inside the new length).
    Undo gives back the sample and only those fields: the zone's parameters
    may have been turned since the load (they are not undoable), and undo must
    not take those changes back with it. */
class ActionReplaceSample final : public ActionGenericZone
{
public:
    ActionReplaceSample (Zorna& processor, int programIndex, int zoneIndex, const juce::String& path);

    /** What a replacement writes into a zone besides its sample data. */
    struct ReaderFields
    {
        int sample_rate = 0;
        int midi_root_key = 0;
        int lo_midi_vel = 0, hi_midi_vel = 0;
        int loop_start = 0, loop_end = 0;
        int num_cues = 0;
        int cue_pos[Zone::maxCues] = {};
        char name[sizeof (ZoneSettings::name)] = {};
        char path[sizeof (ZoneSettings::path)] = {};

        void save (const Zone& zone) noexcept;
        void restore (Zone& zone) const noexcept;
    };

protected:
    bool apply() override;
    bool revert() override;
    int getHeldUnits() const override;

private:
    juce::String path;
    ReaderFields previous;
};

/** Appends one file as a new zone, with its mapping, and makes it current. */
class ActionAppendSample final : public ActionGenericZone
{
public:
    ActionAppendSample (Zorna& processor, int programIndex, const juce::String& path);

protected:
    bool apply() override;
    bool revert() override;

private:
    juce::String path;
    int appendedIndex = -1;
};

/** What the multiple-file actions share: appending the listed files as zones
    (files that cannot be read are skipped), spreading the program's zones over
    single keys, and taking both back. */
class ActionAppendSampleList : public ActionGenericZone
{
public:
    ActionAppendSampleList (Zorna& processor, int programIndex, const juce::Array<juce::File>& files,
                            bool spreadKeys, int startKey);

    /** The files the last perform could not read, each named in one message:
        "Cannot read these sample files:" and a line per file with its reason;
        empty when every file was read. Also after a perform that failed. */
    void reportUnreadTo (std::shared_ptr<juce::String> sink)    { unreadSink = std::move (sink); }

protected:
    /** Appends every readable file; returns how many zones were appended. A file
        that cannot be read is skipped, with a log line, and named in the message. */
    int appendFiles (Program& program);

    /** The message naming the files the last appendFiles could not read. */
    const juce::String& getUnreadMessage() const noexcept       { return unreadMessage; }

    /** The path of the first file the last appendFiles read; empty when none. */
    const juce::String& getFirstReadPath() const noexcept       { return firstReadPath; }

    /** With spreading on: zone i answers only key start + i (limited to 0..119),
        its root key too; the start key -1 gives min (60, 120 - zones), at least 0.
        The keys of the zones before firstAppended are kept for undo. */
    void spreadKeys (Program& program);

    /** Deletes the appended zones and gives the earlier zones their keys back;
        false when the program no longer has them. */
    bool removeAppendedZones (Program& program);

    juce::Array<juce::File> files;
    bool spread;
    int startKey;
    int firstAppended = -1;

private:
    struct Keys { int low, high, root; };
    std::vector<Keys> keptKeys;
    juce::String unreadMessage, firstReadPath;
    std::shared_ptr<juce::String> unreadSink;
};

/** Appends the listed files as new zones; the last becomes current. Fails (and
    changes nothing) when no file could be read. */
class ActionAppendMultipleSamples final : public ActionAppendSampleList
{
public:
    using ActionAppendSampleList::ActionAppendSampleList;

protected:
    bool apply() override;
    bool revert() override;
};

/** Appends the listed files as an import: the program is named after the first
    file that could be read. Fails (and changes nothing, the name included) when
    no file could be read: an import of damaged files alone is no edit. */
class ActionLoadMultipleSamples final : public ActionAppendSampleList
{
public:
    using ActionAppendSampleList::ActionAppendSampleList;

protected:
    bool apply() override;
    bool revert() override;

private:
    ProgramSettings previousSettings;
};
