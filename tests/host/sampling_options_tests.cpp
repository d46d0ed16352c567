/*
 * Checks how the sampling options travel to and from a property set: defaults for missing keys,
 * the older normalise flag as a fallback, a full write and read, and limits on stored values.
 * Reading is the step that makes a record valid, so the tests put raw text or numbers into a set
 * and look at the record that comes out. The record's name is not part of the stored state and
 * survives a read.
 */
#include "host/sampling/HostSamplingOptions.h"

#include <catch2/catch.hpp>

#include <functional>

namespace
{
    // Reads into a fresh record, so a value in the result comes from the set or from a default and
    // not from an earlier read.
    HostSamplingOptions readFrom (const juce::PropertySet& set)
    {
        HostSamplingOptions options;
        options.read_properties (set);
        return options;
    }
}

TEST_CASE ("Sampling options read from an empty set are the documented defaults", "[host][sampling]")
{
    juce::PropertySet empty;
    HostSamplingOptions options;
    // These two start away from their defaults, to show that a read resets fields whose keys are
    // missing instead of leaving them alone.
    options.note_min = 60;
    options.program_count = 5;
    options.read_properties (empty);

    CHECK (options.program_count == 1);
    CHECK (options.channels == 0);
    CHECK ((options.note_min == 0 && options.note_max == 119 && options.note_step == 12));
    CHECK ((options.velo_min == 0 && options.velo_max == 127 && options.velo_step == 1));
    CHECK ((options.sync == 1 && options.sync_tempo == 120));
    CHECK ((options.duration == 1.0 && options.duration_sync == 0));
    CHECK ((options.tail == 1.0 && options.tail_sync == 0));
    CHECK (options.normalize_mode == 0);
    CHECK ((options.crossfade && options.snap_loop_to_zero));
    CHECK (options.default_loop_length == 50.0);
    CHECK ((! options.fadeout && ! options.append && options.unload && ! options.oversample));
}

TEST_CASE ("The legacy normalise flag decides only while no mode is stored", "[host][sampling]")
{
    // A null pointer means that the key is left out of the set, which is a different case from a
    // stored value.
    struct Case { const char* legacy; const char* mode; int expected; };
    const Case cases[] = {
        { "0",     nullptr, 1 },   // normalise off meant "0 dB"
        { "1",     nullptr, 0 },   // and on meant "Off"
        { nullptr, nullptr, 0 },
        { "0",     "3",     3 },
        { "0",     "-1",    1 },   // a stored -1 counts as missing
        { nullptr, "4",     4 },
    };

    for (const auto& c : cases)
    {
        juce::PropertySet set;
        if (c.legacy != nullptr) set.setValue ("host_normalize", juce::String (c.legacy));
        if (c.mode != nullptr)   set.setValue ("host_normalize_mode", juce::String (c.mode));
        // The dash stands in for a null pointer, which must not be streamed as a C string.
        INFO ((c.legacy ? c.legacy : "-") << " / " << (c.mode ? c.mode : "-"));
        CHECK (readFrom (set).normalize_mode == c.expected);
    }
}

TEST_CASE ("Sampling options written and read back give the same record, keeping the reader's name", "[host][sampling]")
{
    HostSamplingOptions written;
    written.channels = 4; written.note_step = 3; written.note_min = 21; written.note_max = 108;
    written.velo_step = 4; written.velo_min = 10; written.velo_max = 120;
    written.sync = 0; written.sync_tempo = 97;
    written.duration = 2.25; written.duration_sync = 1; written.tail = 3.0; written.tail_sync = 1;
    written.normalize_mode = 2; written.crossfade = false; written.snap_loop_to_zero = false;
    written.default_loop_length = 33.0; written.fadeout = true; written.append = true;
    written.unload = false; written.oversample = true; written.name = "Written";

    juce::PropertySet set;
    // The older flag is stored as off, which alone would give mode 1; the written mode 2 has to
    // win when the set is read back.
    set.setValue ("host_normalize", false);
    written.write_properties (set);

    // 21 keys come from the write and one is the flag set above, so a newly stored option changes
    // this number.
    CHECK (set.getAllProperties().size() == 22);
    CHECK (set.containsKey ("host_normalize"));   // never written, never removed

    HostSamplingOptions read;
    read.name = "Reader";
    // The program count is not taken from the writer: a read puts it back to 1, whatever the
    // record held.
    read.program_count = 7;
    read.read_properties (set);

    // The name is the one field expected to differ from what was written.
    auto expected = written;
    expected.name = "Reader";
    CHECK (read == expected);
    CHECK (read.program_count == 1);
}

TEST_CASE ("Stored sampling options outside the page's ranges are clamped when read", "[host][sampling]")
{
    struct Case { const char* key; const char* stored; std::function<bool (const HostSamplingOptions&)> holds; };
    // Each row stores one key, so the other fields keep their defaults. Numbers outside a range go
    // to its nearest end, but nan has no nearest end and gives the default of 1.0 instead.
    const Case cases[] = {
        { "host_note_min",    "200",   [] (auto& o) { return o.note_min == 119; } },
        { "host_note_max",    "-5",    [] (auto& o) { return o.note_max == 0; } },
        { "host_note_step",   "0",     [] (auto& o) { return o.note_step == 1; } },
        { "host_velo_step",   "-3",    [] (auto& o) { return o.velo_step == 1; } },
        { "host_velo_max",    "300",   [] (auto& o) { return o.velo_max == 127; } },
        { "host_sync_tempo",  "0",     [] (auto& o) { return o.sync_tempo == 1; } },
        { "host_channels",    "9",     [] (auto& o) { return o.channels == 4; } },
        { "host_normalize_mode", "7",  [] (auto& o) { return o.normalize_mode == 4; } },
        { "host_duration",    "-4",    [] (auto& o) { return o.duration == 0.001; } },
        { "host_duration",    "3600",  [] (auto& o) { return o.duration == 30.0; } },
        { "host_duration",    "nan",   [] (auto& o) { return o.duration == 1.0; } },
        { "host_tail",        "1e300", [] (auto& o) { return o.tail == 20.0; } },
        { "host_default_loop_length", "150", [] (auto& o) { return o.default_loop_length == 100.0; } },
    };

    for (const auto& c : cases)
    {
        juce::PropertySet set;
        set.setValue (c.key, juce::String (c.stored));
        INFO (c.key << " = " << c.stored);
        CHECK (c.holds (readFrom (set)));
    }

    // Lengths in ticks have a range of their own.
    juce::PropertySet ticks;
    // The sync flag selects the range the length is held to: 500 comes down to 128 as ticks, where
    // as seconds it would come down to 30.
    ticks.setValue ("host_duration_sync", 1);
    ticks.setValue ("host_duration", 500);
    ticks.setValue ("host_tail_sync", 1);
    ticks.setValue ("host_tail", 0.25);
    const auto inTicks = readFrom (ticks);
    CHECK (inTicks.duration == 128.0);
    CHECK (inTicks.tail == 1.0);
}
