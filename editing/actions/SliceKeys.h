#pragma once

/*  Which key plays which slice of a sliced zone, for the edits that turn slices
    into zones or notes: slice k sits k semitones above the root key, or on the
    k-th white key above it when the zone spreads its slices over white keys. */
constexpr int sliceKeyOffset (int slice, bool whiteKeys) noexcept
{
    constexpr int whiteSteps[] = { 0, 2, 4, 5, 7, 9, 11 };
    return whiteKeys && slice >= 0 ? 12 * (slice / 7) + whiteSteps[slice % 7] : slice;
}
