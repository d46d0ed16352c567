/*
 * Moves a sampling run's options between a property set and the plain record, and keeps them
 * within fixed ranges. Tables that pair a key with a member pointer drive both reading and writing
 * for the integer and boolean fields, while the lengths, their sync flags and the normalisation
 * mode are handled by hand. Reading fills the fields first and clamps them last, so raw stored
 * values do not outlast the call. Writing stores the fields as they stand, without clamping.
 */
#include "host/sampling/HostSamplingOptions.h"

#include <cmath>

namespace
{
    // The keyed integer fields, in the order they are read and written.
    struct IntKey { const char* key; int HostSamplingOptions::* field; int fallback; };

    // The fallbacks repeat the member defaults in the header, so an empty set reads as a default
    // record; change both together. A field added here is read and written without further code,
    // but still needs its own line in the clamp and in the comparison.
    const IntKey leadingIntKeys[] = {
        { "host_channels",   &HostSamplingOptions::channels,   0 },
        { "host_note_step",  &HostSamplingOptions::note_step,  12 },
        { "host_note_min",   &HostSamplingOptions::note_min,   0 },
        { "host_note_max",   &HostSamplingOptions::note_max,   119 },
        { "host_velo_step",  &HostSamplingOptions::velo_step,  1 },
        { "host_velo_min",   &HostSamplingOptions::velo_min,   0 },
        { "host_velo_max",   &HostSamplingOptions::velo_max,   127 },
        { "host_sync",       &HostSamplingOptions::sync,       1 },
        { "host_sync_tempo", &HostSamplingOptions::sync_tempo, 120 },
    };

    struct BoolKey { const char* key; bool HostSamplingOptions::* field; bool fallback; };

    const BoolKey loopBoolKeys[] = {
        { "host_crossfade",         &HostSamplingOptions::crossfade,         true },
        { "host_snap_loop_to_zero", &HostSamplingOptions::snap_loop_to_zero, true },
    };

    const BoolKey trailingBoolKeys[] = {
        { "host_fadeout",    &HostSamplingOptions::fadeout,    false },
        { "host_append",     &HostSamplingOptions::append,     false },
        { "host_unload",     &HostSamplingOptions::unload,     true },
        { "host_oversample", &HostSamplingOptions::oversample, false },
    };
}

void HostSamplingOptions::read_properties (const juce::PropertySet& set)
{
    // The count has no key of its own, so a value left from earlier use is reset here.
    program_count = 1;

    for (const auto& k : leadingIntKeys)
        this->*k.field = set.getIntValue (k.key, k.fallback);

    duration      = set.getDoubleValue ("host_duration", 1.0);
    duration_sync = set.getIntValue ("host_duration_sync", 0);
    tail          = set.getDoubleValue ("host_tail", 1.0);
    tail_sync     = set.getIntValue ("host_tail_sync", 0);

    // Older settings hold only the boolean "host_normalize", where true meant no
    // normalisation; a stored mode of -1 counts as missing.
    normalize_mode = set.getIntValue ("host_normalize_mode", -1);
    // With neither key present the boolean falls back to true and the mode becomes 0; a stored
    // false gives 1. Other values out of range do not count as missing: a stored 9 skips this step
    // and is clamped to 4.
    if (normalize_mode == -1)
        normalize_mode = set.getBoolValue ("host_normalize", true) ? 0 : 1;

    for (const auto& k : loopBoolKeys)
        this->*k.field = set.getBoolValue (k.key, k.fallback);

    default_loop_length = set.getDoubleValue ("host_default_loop_length", 50.0);

    for (const auto& k : trailingBoolKeys)
        this->*k.field = set.getBoolValue (k.key, k.fallback);

    clampToRanges();
}

// Each field is clamped by itself, and the low and high ends of a range are not compared with each
// other.
void HostSamplingOptions::clampToRanges()
{
    program_count = 1;
    channels   = juce::jlimit (0, 4, channels);
    note_step  = juce::jlimit (1, 48, note_step);
    note_min   = juce::jlimit (0, 119, note_min);
    note_max   = juce::jlimit (0, 119, note_max);
    velo_step  = juce::jlimit (1, 12, velo_step);
    velo_min   = juce::jlimit (0, 127, velo_min);
    velo_max   = juce::jlimit (0, 127, velo_max);
    sync       = juce::jlimit (0, 1, sync);
    sync_tempo = juce::jlimit (1, 999, sync_tempo);
    // The two sync flags must be settled before the lengths below, since a flag of exactly 1
    // selects the tick range.
    duration_sync = juce::jlimit (0, 1, duration_sync);
    tail_sync     = juce::jlimit (0, 1, tail_sync);
    normalize_mode = juce::jlimit (0, 4, normalize_mode);

    // Lengths are seconds, or quarter-beat ticks when their sync field is set.
    const auto clampLength = [] (double value, bool inTicks, double maxSeconds)
    {
        // Comparisons with NaN are false, so a plain clamp could let it through. Infinity is
        // caught here too and becomes 1.0 instead of the upper limit.
        if (! std::isfinite (value))
            value = 1.0;
        return inTicks ? juce::jlimit (1.0, 128.0, value)
                       : juce::jlimit (0.001, maxSeconds, value);
    };
    // A duration of 60 is cut to 30 when it means seconds but stays 60 when it means ticks. The
    // tail has the lower limit of 20 seconds and the same 128 ticks.
    duration = clampLength (duration, duration_sync == 1, 30.0);
    tail     = clampLength (tail, tail_sync == 1, 20.0);

    // Unlike the lengths above, zero is a valid value here.
    default_loop_length = std::isfinite (default_loop_length)
                              ? juce::jlimit (0.0, 100.0, default_loop_length) : 50.0;
}

// The name and the program count are not stored, so whoever reads the set back has to supply the
// name separately.
void HostSamplingOptions::write_properties (juce::PropertySet& set) const
{
    for (const auto& k : leadingIntKeys)
        set.setValue (k.key, this->*k.field);

    set.setValue ("host_duration", duration);
    set.setValue ("host_duration_sync", duration_sync);
    set.setValue ("host_tail", tail);
    set.setValue ("host_tail_sync", tail_sync);
    // A mode from 0 to 4 stored here takes precedence over an old boolean left in the same set at
    // the next read.
    set.setValue ("host_normalize_mode", normalize_mode);

    for (const auto& k : loopBoolKeys)
        set.setValue (k.key, this->*k.field);

    set.setValue ("host_default_loop_length", default_loop_length);

    for (const auto& k : trailingBoolKeys)
        set.setValue (k.key, this->*k.field);
}

// The name takes part, so two records with equal settings but different names are unequal. The
// doubles are compared exactly, without a tolerance.
bool HostSamplingOptions::operator== (const HostSamplingOptions& o) const
{
    return program_count == o.program_count && channels == o.channels
        && note_step == o.note_step && note_min == o.note_min && note_max == o.note_max
        && velo_step == o.velo_step && velo_min == o.velo_min && velo_max == o.velo_max
        && sync == o.sync && sync_tempo == o.sync_tempo
        && duration == o.duration && duration_sync == o.duration_sync
        && tail == o.tail && tail_sync == o.tail_sync
        && normalize_mode == o.normalize_mode && crossfade == o.crossfade
        && snap_loop_to_zero == o.snap_loop_to_zero && default_loop_length == o.default_loop_length
        && fadeout == o.fadeout && append == o.append && unload == o.unload
        && oversample == o.oversample && name == o.name;
}
