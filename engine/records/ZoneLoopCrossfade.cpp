// The loop crossfade baked into sample data (the zone's own part of the
// sample editor's "Apply Crossfade").

#include "engine/records/Zone.h"

#include <cstring>

int Zone::get_loop_crossfade_length() const noexcept
{
    const double span = (double) loop_end - (double) loop_start;

    if (! (span > 0.0))
        return 0;

    const double length = ((1.0 - (double) loop_crossfade_len) * 0.4 + 0.1) * span;
    return length >= 1.0 ? (int) juce::jmin (length, (double) Zone::maxFrames) : 0;
}

void Zone::render_loop_crossfade (int first, int count, float* const* out) const noexcept
{
    const int n = has_samples() ? num_samples : 0;
    const int from = juce::jlimit (0, n, first);
    const int to = (int) juce::jlimit ((juce::int64) from, (juce::int64) n, (juce::int64) first + juce::jmax (0, count));

    if (to <= from)
        return;

    const int s = loop_start, e = loop_end;
    const int length = loop_mode == (int) LoopMode::Crossfade ? get_loop_crossfade_length() : 0;
    // A loop whose points do not lie inside the sample blends nothing: every
    // frame it would read or write must exist.
    const bool blend = length >= 1 && s >= 0 && e <= n;
    const double L = (double) length;

    for (int ch = 0; ch < num_channels; ++ch)
    {
        const float* x = get_channel_data (ch);
        float* dest = out[ch];     // dest[i - first] is frame i
        std::memcpy (dest + (from - first), x + from, sizeof (float) * (size_t) (to - from));

        if (! blend)
            continue;

        // e - L <= i <= e: the sample fades into the audio after the loop start.
        const juce::int64 fadeStart = (juce::int64) e - length;

        for (juce::int64 i = juce::jmax ((juce::int64) from, fadeStart); i <= juce::jmin ((juce::int64) to - 1, (juce::int64) e); ++i)
        {
            const juce::int64 source = s + (i - fadeStart);
            const double t = (double) (i - fadeStart) / L;

            if (source < n)
                dest[i - first] = (float) ((double) x[source] * t + (double) x[i] * (1.0 - t));
        }

        // e < i <= e + L: that continuation fades back into the sample.
        for (juce::int64 i = juce::jmax ((juce::int64) from, (juce::int64) e + 1); i <= juce::jmin ((juce::int64) to - 1, (juce::int64) e + length); ++i)
        {
            const juce::int64 source = (juce::int64) s + length + (i - e);
            const double t = (double) (i - e) / L;

            if (source < n)
                dest[i - first] = (float) ((double) x[source] * (1.0 - t) + (double) x[i] * t);
        }
    }
}
